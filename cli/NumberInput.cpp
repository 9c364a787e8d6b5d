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

DroppedEntries FindDroppedEntries(std::string_view numberText, std::size_t kept) {
    DroppedEntries dropped;
    std::size_t start = 0;
    while (start < numberText.size()) {
        std::size_t end = numberText.find(',', start);
        if (end == std::string_view::npos) {
            end = numberText.size();
        }
        std::string_view entry = numberText.substr(start, end - start);
        start = end + 1;
        while (!entry.empty() && entry.front() == ' ') {
            entry.remove_prefix(1);
        }
        while (!entry.empty() && entry.back() == ' ') {
            entry.remove_suffix(1);
        }
        if (entry.empty()) {
            continue;
        }
        // The last ten digits, as the preparation keeps them.
        char last[10];
        std::size_t digits = 0;
        for (const char c : entry) {
            if (c >= '0' && c <= '9') {
                last[digits % 10] = c;
                ++digits;
            }
        }
        bool accepted = false;
        if (digits >= 10) {
            const char first = last[digits % 10];
            const char second = last[(digits + 1) % 10];
            accepted = first == '5' && (second == '0' || second == '3' || second == '4' || second == '5');
        }
        if (!accepted) {
            ++dropped.count;
            if (dropped.first.size() < kept) {
                dropped.first.emplace_back(entry.substr(0, 40));
            }
        }
    }
    return dropped;
}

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
