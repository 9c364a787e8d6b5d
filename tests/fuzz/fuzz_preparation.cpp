// Text and number preparation against a plain reference of the same rules, written the slow and obvious
// way: replacements one after the other over the whole text, digits filtered into a new string, parts cut at
// each comma. Input: any text; on well-formed UTF-8 both must agree.

#include "FuzzCheck.h"
#include "send/Preparation.h"

#include <utf8.h>

#include <algorithm>
#include <string>
#include <vector>

namespace reference {

// Builds a new string rather than editing in place: the text before each hit is copied, then the
// replacement, and the search resumes after the hit, so a replacement is never searched again.
// Example: "a&b&" with "&" to "-" gives "a-b-".
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    out.append(text, at);
    return out;
}

// Each pair is applied to the whole result of the pairs before it, in table order, and on
// well-formed UTF-8 the implementation must give the same text.
std::string prepareMessageText(std::string text) {
    const std::pair<std::string_view, std::string_view> steps[] = {
        {"Ü", "U"},   {"ü", "u"}, {"Ğ", "G"}, {"ğ", "g"}, {"İ", "I"}, {"ı", "i"}, {"Ş", "S"},
        {"ş", "s"},   {"Ç", "C"}, {"ç", "c"}, {"Ö", "O"}, {"ö", "o"}, {"&", "-"}, {"é", "e"},
        {"\r\n", ""}, {"\r", ""}, {"\n", ""}, {">", "]"}, {"<", "["}, {"~", " "}};
    for (const auto& [from, to] : steps) {
        text = replaceAll(text, from, to);
    }
    return text;
}

std::string normaliseGsmDigits(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    // Keeps the last ten digits, or nothing when there are fewer than ten. Example: "+90 532 123
    // 45 67" has the digits 905321234567, so the result is 5321234567.
    return digits.size() >= 10 ? digits.substr(digits.size() - 10) : std::string();
}

bool acceptedPrefix(std::string_view number) {
    return number.starts_with("50") || number.starts_with("53") || number.starts_with("54") ||
           number.starts_with("55");
}

// Example: " (0532) 123-45-67" loses its blanks, brackets and dashes and becomes 05321234567,
// eleven digits whose last ten, 5321234567, start with 53 and are returned. Any non-digit left
// over, or fewer than ten digits, gives the empty string.
std::string cleanGsmNumber(std::string_view raw) {
    std::string text(raw);
    while (!text.empty() && text.front() == ' ') {
        text.erase(0, 1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    for (std::string_view removed : {" ", "(", ")", "[", "]", "{", "}", "-", ".", ",", "+"}) {
        text = replaceAll(text, removed, "");
    }
    bool numeric = !text.empty();
    for (char c : text) {
        numeric = numeric && c >= '0' && c <= '9';
    }
    if (text.size() > 9 && numeric) {
        const std::string last = text.substr(text.size() - 10);
        if (acceptedPrefix(last)) {
            return last;
        }
    }
    return {};
}

std::string prepareNumberList(std::string_view text) {
    // Without a comma the whole text is one number: it must be 10 to 20 characters counted as
    // UTF-8 code points, and its last ten digits must start with 5.
    if (text.find(',') == std::string_view::npos) {
        const auto characters = utf8::distance(text.begin(), text.end());
        if (characters >= 10 && characters <= 20) {
            const std::string number = normaliseGsmDigits(text);
            if (number.starts_with("5")) {
                return number;
            }
        }
        return {};
    }
    std::string out;
    // With commas, only pieces followed by a comma are read, so any text after the last comma is
    // dropped. Each accepted number is written with a trailing comma; "abc" yields no digits and
    // is left out.
    for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos;
         text.remove_prefix(comma + 1)) {
        const std::string number = normaliseGsmDigits(text.substr(0, comma));
        if (acceptedPrefix(number)) {
            out += number + ",";
        }
    }
    return out;
}

// The duplicate rule as written: an item is new when it occurs nowhere in the text accumulated so far.
std::string distinctNumbers(std::string_view list) {
    // Each item is stored after a comma and matched by a substring search. With 5321234567 already
    // taken, a later item 1234567 counts as seen and is left out. Empty items between two commas
    // are skipped.
    std::string accumulated;
    std::string out;
    for (std::size_t comma; (comma = list.find(',')) != std::string_view::npos;
         list.remove_prefix(comma + 1)) {
        const std::string item(list.substr(0, comma));
        if (!item.empty() && accumulated.find(item) == std::string::npos) {
            accumulated += "," + item;
            out += item + ",";
        }
    }
    return out;
}

} // namespace reference

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    // Every prepared value is built from the same input, and the prepared list feeds the duplicate
    // checks below.
    const std::string message = mdlGenel::PrepareMessageText(text);
    const std::string digits = mdlGenel::NormaliseGsmDigits(text);
    const std::string number = mdlGenel::CleanGsmNumber(text);
    const std::string list = mdlGenel::PrepareNumberList(text);
    const std::string distinct = mdlGenel::distinctNumbers(list);
    const std::size_t count = mdlGenel::countDistinctNumbers(list);

    FUZZ_CHECK(digits == reference::normaliseGsmDigits(text));
    FUZZ_CHECK(number == reference::cleanGsmNumber(text));
    // A message text goes into a request unescaped: nothing in it may start markup or an entity.
    FUZZ_CHECK(message.find_first_of("<>&\r\n") == std::string::npos);
    // The replacement and character-counting references are compared only on well-formed UTF-8;
    // all other checks run on any bytes.
    if (utf8::is_valid(text.begin(), text.end())) {
        FUZZ_CHECK(message == reference::prepareMessageText(std::string(text)));
        FUZZ_CHECK(list == reference::prepareNumberList(text));
    }
    FUZZ_CHECK(distinct == reference::distinctNumbers(list));
    // Each distinct item ends in exactly one comma, so the count must equal the number of commas
    // in the distinct list.
    FUZZ_CHECK(count == static_cast<std::size_t>(std::count(distinct.begin(), distinct.end(), ',')));
    // Starting from "x" shows that the append keeps what was already there and returns the same
    // count.
    std::string appended = "x";
    FUZZ_CHECK(mdlGenel::appendDistinctNumbers(appended, list) == count && appended == "x" + distinct);
    return 0;
}
