/*
 * Classifies the raw answer text from the message center. The trimming helpers reduce an answer to
 * a code, an ID or data lines, and the tests and parsers build on them. isListedCode splits
 * ErrorCodeList on commas for exact matches, while isErrorCode searches the whole literal.
 */
#include "gateway/Answers.h"

namespace gateway {

namespace {

constexpr std::string_view kAround = " \t\r\n";

// One of the codes of ErrorCodeList exactly.
bool isListedCode(std::string_view text) {
    std::string_view list = ErrorCodeList;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        // Each item up to the next comma is compared whole; with "-2,-1,01,…", the first pass
        // compares "-2", so "1" never matches.
        if (list.substr(0, comma) == text) {
            return true;
        }
        // The last item has no comma, so substr(0, npos) takes it whole and the list then empties.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

// Blanks, tabs, CR and LF on both sides: the value of a piece that is itself no line.
std::string_view trimmedPiece(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kAround);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kAround) - first + 1);
}

} // namespace

std::string_view trimmedAnswer(std::string_view answer) {
    const std::size_t first = answer.find_first_not_of(kAround);
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t end = answer.size();
    while (end > first) {
        const char last = answer[end - 1];
        // Example "01\r\n": the LF has a CR before it, so both go, leaving "01". For "10\n", the
        // LF follows '0' and stays.
        if (last == ' ' || last == '\t' || last == '\r') {
            --end;
        } else if (last == '\n' && end - 1 > first && answer[end - 2] == '\r') {
            end -= 2;
        } else {
            break;
        }
    }
    return answer.substr(first, end - first);
}

bool isErrorCode(std::string_view answer) {
    return ErrorCodeList.find(trimmedAnswer(answer)) != std::string_view::npos;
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
    answer = trimmedAnswer(answer);
    if (answer.substr(0, 2) != "ID") {
        return std::nullopt;
    }
    // Example "ID 42": the fourth character onward gives "42"; an answer of three characters or
    // fewer gives an empty ID.
    return std::string(trimmedPiece(answer.size() > 3 ? answer.substr(3) : std::string_view()));
}

std::optional<AccountInfo> parseAccountInfo(std::string_view answer) {
    size_t end = answer.find('\n');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view bare = trimmedAnswer(answer);
    // "01\r\n" trims to "01", which is listed, giving nullopt; "10\n" keeps its LF and parses as
    // credit 10 with no senders.
    if (bare.find('\n') == std::string_view::npos && (bare.empty() || isListedCode(bare))) {
        return std::nullopt;
    }
    AccountInfo info;
    info.credit = std::string(trimmedPiece(answer.substr(0, end)));
    size_t start = end + 1;
    while ((end = answer.find('\n', start)) != std::string_view::npos) {
        info.senders.emplace_back(trimmedPiece(answer.substr(start, end - start)));
        start = end + 1;
    }
    return info;
}

} // namespace gateway
