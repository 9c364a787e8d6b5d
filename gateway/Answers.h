#pragma once

// The tests callers make on a message-center answer. Each caller applies them in its own order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

// The literal the error-code test searches in.
inline constexpr std::string_view ErrorCodeList = "-2,-1,01,02,03,04,05,06,07,08,09,10,11,12,13";

// Codes compared exactly.
namespace code {
inline constexpr std::string_view Failed = "-1";            // local: the exchange failed
inline constexpr std::string_view EmptyBasket = "-2";       // local: nothing in the SMS basket
inline constexpr std::string_view WrongLogin = "01";        // wrong user name or password
inline constexpr std::string_view NoCredit = "02";          // not enough credit
inline constexpr std::string_view WrongUser = "03";         // wrong user information
inline constexpr std::string_view NotDelivered4 = "04";     // user information blocked on the way
inline constexpr std::string_view NotDelivered5 = "05";     // user information blocked on the way
inline constexpr std::string_view NothingInRange = "08";    // nothing sent in the date range
inline constexpr std::string_view CenterUnreachable = "11"; // the message center cannot be reached
inline constexpr std::string_view BadDates = "17";          // Action 17: the dates are wrong
inline constexpr std::string_view NoReport = "18";          // Action 17: no report in the range
inline constexpr std::string_view Undefined = "19";         // Action 17: undefined error
inline constexpr std::string_view Busy = "100";             // Action 17: the server is busy
} // namespace code

// An answer that stands for a code or an ID as the center meant it: blanks, tabs and carriage returns
// around it removed, line feeds before it and CR LF pairs after it too, so that "01\r\n" and " 01 " are
// the code 01. A lone line feed at the end stays: it ends a piece of data ("10\n" is a credit of 10 without
// sender names, never the code 10). Codes and IDs are read through it before they are classified; a message
// text keeps its own.
std::string_view trimmedAnswer(std::string_view answer);

// True when the answer, trimmed, occurs anywhere inside ErrorCodeList: a substring test, so the empty answer
// and a lone digit count as error codes too.
bool isErrorCode(std::string_view answer);

// The three ways callers recognise an HTML page in place of an answer.
// "<HTML>" or "<html>" anywhere (send form).
bool containsHtmlTag(std::string_view answer);
// The first six characters are "<HTML>", upper case only (login dialog, report forms).
bool startsWithHtmlTag(std::string_view answer);
// "HTML" or "html" anywhere (account check).
bool containsHtmlWord(std::string_view answer);

// Action 0 success: an answer starting with "ID" (once trimmed) carries the message ID from its fourth
// character on, trimmed too. nullopt for any other answer.
std::optional<std::string> messageIdOf(std::string_view answer);

// Action 4 answer: the credit, then each sender name, every piece ending in a line feed.
struct AccountInfo {
    std::string credit;
    std::vector<std::string> senders;
};
// nullopt when the answer holds no line feed ("-1", "01", the empty answer), or is a code with line breaks
// around it ("01\r\n"). Text after the last line feed is no sender name; the credit and each name are
// trimmed (a CR LF answer gives names without CR).
std::optional<AccountInfo> parseAccountInfo(std::string_view answer);

} // namespace gateway
