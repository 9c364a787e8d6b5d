#include "cli/NumberInput.h"

#include <array>

namespace cli {

namespace {

// The bytes that begin a separator: LF, CR, tab, semicolon, and the first byte of U+2028 and U+2029.
constexpr std::array<bool, 256> kSeparatorStart = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'\n', '\r', '\t', ';', '\xE2'}) {
        table[c] = true;
    }
    return table;
}();

// U+2028 and U+2029 in UTF-8: E2 80 A8 and E2 80 A9.
bool isLineOrParagraphSeparator(const char* at, const char* end) {
    return end - at >= 3 && static_cast<unsigned char>(at[0]) == 0xE2 &&
           static_cast<unsigned char>(at[1]) == 0x80 &&
           (static_cast<unsigned char>(at[2]) == 0xA8 || static_cast<unsigned char>(at[2]) == 0xA9);
}

bool hasNumberCharacter(std::string_view text) {
    for (const char c : text) {
        if (c != ',' && c != ' ') {
            return true;
        }
    }
    return false;
}

// Turns the separators of out[start...] into commas in place (the text only shrinks) and closes it with a
// comma unless it ends in one.
void separate(ByteBuffer& out, std::size_t start) {
    out.room(1);
    char* const begin = out.data() + start;
    const char* const end = out.data() + out.size();
    char* write = begin;
    for (const char* read = begin; read != end; ++read) {
        const char c = *read;
        if (!kSeparatorStart[static_cast<unsigned char>(c)]) {
            *write++ = c;
        } else if (c != '\xE2') {
            *write++ = ',';
        } else if (isLineOrParagraphSeparator(read, end)) {
            *write++ = ',';
            read += 2;
        } else {
            *write++ = c;
        }
    }
    // An empty part between two commas is no number: the preparation passes over it.
    if (write == begin || write[-1] != ',') {
        *write++ = ',';
    }
    out.truncate(static_cast<std::size_t>(write - out.data()));
}

} // namespace

void AppendNumberText(ByteBuffer& out, std::string_view input) {
    const std::size_t start = out.size();
    out.append(input);
    separate(out, start);
}

ByteBuffer NumberText(const std::vector<std::string>& operands,
                      const std::function<void(ByteBuffer&)>& readInput) {
    ByteBuffer text;
    bool inputRead = false;
    for (const std::string& operand : operands) {
        if (operand == "-") {
            if (!inputRead) {
                inputRead = true;
                const std::size_t start = text.size();
                readInput(text);
                separate(text, start);
            }
        } else {
            AppendNumberText(text, operand);
        }
    }
    if (!hasNumberCharacter(text.view())) {
        text.release();
    }
    return text;
}

} // namespace cli
