// Message-center answers: the bytes decoded to text under a Content-Type, then every test the callers make
// on a text. Input: the Content-Type value, a line feed, the answer's bytes.

#include "FuzzCheck.h"
#include "gateway/Answers.h"
#include "platform/http/HttpRequest.h"

#include <utf8.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::textOf(data, size);
    const std::string_view contentType = fuzz::firstLine(input);
    const std::string text = http::decodeAnswer(std::string(input), contentType);

    // Text for the rest of the program: well-formed UTF-8 without NUL.
    FUZZ_CHECK(utf8::is_valid(text.begin(), text.end()));
    FUZZ_CHECK(text.find('\0') == std::string::npos);

    // A code is read without what surrounds it: the trimmed answer is a code exactly when the answer is.
    const std::string_view code = gateway::trimmedAnswer(text);
    FUZZ_CHECK(gateway::isErrorCode(text) == gateway::isErrorCode(code));
    FUZZ_CHECK(gateway::trimmedAnswer(code) == code);
    FUZZ_CHECK(text.find(code) != std::string::npos);
    FUZZ_CHECK(gateway::containsHtmlTag(text) <= gateway::containsHtmlWord(text));
    FUZZ_CHECK(gateway::startsWithHtmlTag(text) <= gateway::containsHtmlTag(text));

    const auto blankAround = [](std::string_view value) {
        return !value.empty() && (std::string_view(" \t\r\n").find(value.front()) != std::string_view::npos ||
                                  std::string_view(" \t\r\n").find(value.back()) != std::string_view::npos);
    };
    const auto id = gateway::messageIdOf(text);
    FUZZ_CHECK(id.has_value() == code.starts_with("ID"));
    if (id && !id->empty()) {
        FUZZ_CHECK(!blankAround(*id));
        FUZZ_CHECK(text.find(*id, 3) != std::string::npos);
    }

    const auto info = gateway::parseAccountInfo(text);
    const auto lineFeeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // No line feed, or only line breaks around a code: no account information.
    FUZZ_CHECK(info.has_value() <= (lineFeeds > 0));
    if (info) {
        FUZZ_CHECK(info->senders.size() == lineFeeds - 1);
        // Each piece, up to its line feed, holds its value with nothing but blanks and line breaks around it.
        std::size_t start = 0;
        std::vector<std::string> values{info->credit};
        values.insert(values.end(), info->senders.begin(), info->senders.end());
        for (const std::string& value : values) {
            const std::size_t end = text.find('\n', start);
            FUZZ_CHECK(end != std::string::npos);
            const std::string_view piece = std::string_view(text).substr(start, end - start);
            FUZZ_CHECK(!blankAround(value) && value.find('\n') == std::string::npos);
            FUZZ_CHECK(piece.find(value) != std::string_view::npos);
            start = end + 1;
        }
    } else if (lineFeeds > 0) {
        FUZZ_CHECK(code.find('\n') == std::string_view::npos && (code.empty() || gateway::isErrorCode(code)));
    }
    return 0;
}
