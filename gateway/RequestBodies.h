#pragma once

// The request bodies of the message-center protocol. Built by plain concatenation: no declaration, no white
// space, no escaping. Values go in exactly as given; only the message text is made XML-safe beforehand, by
// PrepareMessageText.

#include <array>
#include <string>
#include <string_view>

namespace gateway {

// The add-in's module name and version as the message center sees them: "tavrilo1.1.0".
std::string ClientID();
// The version alone, major.minor.revision: "1.1.0".
std::string clientVersion();
// Module name immediately followed by major.minor.revision in plain decimal.
std::string makeClientID(std::string_view moduleName, int major, int minor, int revision);

// SDate of a scheduled send: ddMMyyyyHHmm, every part zero-padded (14 March 2026 09:05 is "140320260905").
std::string scheduledSDate(int year, int month, int day, int hour, int minute);
// FDate and LDate of a date-range request: yyyy-MM-dd.
std::string rangeDate(int year, int month, int day);

namespace body {

// Action 0, the send form's send. An empty sdate is an immediate send ("<SDate></SDate>"). numberList is the
// comma-terminated list of distinct numbers.
std::string action0(std::string_view accountName, std::string_view password, std::string_view clientId,
                    std::string_view messageText, std::string_view numberList, std::string_view originator,
                    std::string_view sdate);

// One message element of Action 1, appended to out.
void appendMessageElement(std::string& out, std::string_view msg, std::string_view gsm);
// The markup of a message element: before the message, between message and number, after the number.
inline constexpr std::string_view messageElementOpen = "<Message><Mesgbody>";
inline constexpr std::string_view messageElementMiddle = "</Mesgbody><Number>";
inline constexpr std::string_view messageElementClose = "</Number></Message>";
// The markup between the number of one element and the message of the next.
inline constexpr std::string_view messageElementsBetween = "</Number></Message><Message><Mesgbody>";
// The same element as the five texts that joined make it, for appending without a joined copy.
inline std::array<std::string_view, 5> messageElementParts(std::string_view msg, std::string_view gsm) {
    return {messageElementOpen, msg, messageElementMiddle, gsm, messageElementClose};
}

// Action 1, the basket send; messages is the run of message elements in basket order.
std::string action1(std::string_view userName, std::string_view password, std::string_view clientId,
                    std::string_view messages, std::string_view originator, std::string_view sdate);
// Action 1 in the two parts that go around the message elements.
std::string action1Head(std::string_view userName, std::string_view password, std::string_view clientId);
std::string action1Tail(std::string_view originator, std::string_view sdate);

// Action 4, account information (credit and sender names).
std::string action4(std::string_view userName, std::string_view password, std::string_view clientId);

// Action 9, the undelivered numbers of one package.
std::string action9(std::string_view userName, std::string_view password, std::string_view clientId,
                    std::string_view msgId);

// Action 11, the status of one package.
std::string action11(std::string_view userName, std::string_view password, std::string_view clientId,
                     std::string_view msgId);

// Action 12, server time, the account check.
std::string action12(std::string_view userName, std::string_view password, std::string_view clientId);

// Action 14, the packages sent to one number in a date range (no ClientID).
std::string action14(std::string_view accountName, std::string_view password, std::string_view gsmNo,
                     std::string_view firstDay, std::string_view lastDay);

// Action 15, the texts of one package sent to one number (no ClientID).
std::string action15(std::string_view accountName, std::string_view password, std::string_view gsmNo,
                     std::string_view msgId);

// Action 17, the statuses of every package in a date range.
std::string action17(std::string_view userName, std::string_view password, std::string_view clientId,
                     std::string_view firstDay, std::string_view lastDay);

} // namespace body

} // namespace gateway
