// Message-center answers: the bytes decoded to text under a Content-Type, then every test the callers make
// on a text. Input: the Content-Type value, a line feed, the answer's bytes.

#include "FuzzCheck.h"
#include "gateway/Answers.h"
#include "platform/http/HttpRequest.h"

#include <utf8.h>

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::textOf(data, size);
    const std::string_view contentType = fuzz::firstLine(input);
    const std::string text = http::decodeAnswer(std::string(input), contentType);

    // Text for the rest of the program: well-formed UTF-8 without NUL.
    FUZZ_CHECK(utf8::is_valid(text.begin(), text.end()));
    FUZZ_CHECK(text.find('\0') == std::string::npos);

    gateway::isErrorCode(text);
    FUZZ_CHECK(gateway::containsHtmlTag(text) <= gateway::containsHtmlWord(text));
    FUZZ_CHECK(gateway::startsWithHtmlTag(text) <= gateway::containsHtmlTag(text));

    const auto id = gateway::messageIdOf(text);
    FUZZ_CHECK(id.has_value() == text.starts_with("ID"));
    if (id && !id->empty()) {
        FUZZ_CHECK(id->front() != ' ' && id->back() != ' ');
        FUZZ_CHECK(text.find(*id, 3) != std::string::npos);
    }

    const auto info = gateway::parseAccountInfo(text);
    const auto lineFeeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    FUZZ_CHECK(info.has_value() == (lineFeeds > 0));
    if (info) {
        FUZZ_CHECK(info->senders.size() == lineFeeds - 1);
        std::string joined = info->credit + "\n";
        for (const std::string& sender : info->senders) {
            joined += sender + "\n";
        }
        FUZZ_CHECK(text.starts_with(joined) && text.find('\n', joined.size()) == std::string::npos);
    }
    return 0;
}
