#include "cli/NumberInput.h"

#include <cstring>

namespace cli {

namespace {

// U+2028 and U+2029 in UTF-8: E2 80 A8 and E2 80 A9.
bool isLineOrParagraphSeparator(std::string_view text, std::size_t at) {
    return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
           static_cast<unsigned char>(text[at + 1]) == 0x80 &&
           (static_cast<unsigned char>(text[at + 2]) == 0xA8 ||
            static_cast<unsigned char>(text[at + 2]) == 0xA9);
}

bool hasNumberCharacter(std::string_view text) {
    for (const char c : text) {
        if (c != ',' && c != ' ') {
            return true;
        }
    }
    return false;
}

} // namespace

void AppendNumberText(std::string& out, std::string_view input) {
    const std::size_t start = out.size();
    out.resize(start + input.size() + 1);
    char* write = out.data() + start;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '\n' || c == '\r' || c == '\t' || c == ';') {
            *write++ = ',';
        } else if (c == '\xE2' && isLineOrParagraphSeparator(input, i)) {
            *write++ = ',';
            i += 2;
        } else {
            *write++ = c;
        }
    }
    // An empty part between two commas is no number: the preparation passes over it.
    if (write == out.data() + start || write[-1] != ',') {
        *write++ = ',';
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
}

std::string NumberText(const std::vector<std::string>& operands,
                       const std::function<std::string()>& readInput) {
    std::string text;
    bool inputRead = false;
    for (const std::string& operand : operands) {
        if (operand == "-") {
            if (!inputRead) {
                inputRead = true;
                AppendNumberText(text, readInput());
            }
        } else {
            AppendNumberText(text, operand);
        }
    }
    return hasNumberCharacter(text) ? text : std::string();
}

} // namespace cli
