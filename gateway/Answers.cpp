#include "gateway/Answers.h"

namespace gateway {

bool isErrorCode(std::string_view answer) {
    return ErrorCodeList.find(answer) != std::string_view::npos;
}

bool containsHtmlTag(std::string_view answer) {
    return answer.find("<HTML>") != std::string_view::npos || answer.find("<html>") != std::string_view::npos;
}

bool startsWithHtmlTag(std::string_view answer) {
    return answer.substr(0, 6) == "<HTML>";
}

bool containsHtmlWord(std::string_view answer) {
    return answer.find("HTML") != std::string_view::npos || answer.find("html") != std::string_view::npos;
}

std::optional<std::string> messageIdOf(std::string_view answer) {
    if (answer.substr(0, 2) != "ID") {
        return std::nullopt;
    }
    std::string_view id = answer.size() > 3 ? answer.substr(3) : std::string_view();
    const size_t first = id.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::string();
    }
    id = id.substr(first, id.find_last_not_of(' ') - first + 1);
    return std::string(id);
}

std::optional<AccountInfo> parseAccountInfo(std::string_view answer) {
    size_t end = answer.find('\n');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    AccountInfo info;
    info.credit = std::string(answer.substr(0, end));
    size_t start = end + 1;
    while ((end = answer.find('\n', start)) != std::string_view::npos) {
        info.senders.emplace_back(answer.substr(start, end - start));
        start = end + 1;
    }
    return info;
}

} // namespace gateway
