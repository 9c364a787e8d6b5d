/*
 * Builds each message-center request body as one string by joining fixed markup with the caller's
 * values. Through concat, each body is sized before it is copied, so it is allocated once. The
 * report actions 4, 9, 11, 12 and 17 share reportBody's layout and differ only in the action
 * number and the tail. Action 1 is split into a head and a tail, so a caller can write the message
 * elements between them with appendMessageElement without a joined copy.
 */
#include "gateway/RequestBodies.h"

#include <cstdio>
#include <initializer_list>

namespace gateway {

namespace {

// One allocation for the whole body, however long the number list or the message run.
std::string concat(std::initializer_list<std::string_view> pieces) {
    // The first pass sums the piece sizes so the reserve below makes the single allocation and the
    // appends never regrow.
    size_t size = 0;
    for (std::string_view piece : pieces) {
        size += piece.size();
    }
    std::string out;
    out.reserve(size);
    for (std::string_view piece : pieces) {
        out.append(piece);
    }
    return out;
}

// The tail is placed right after ClientID, before the closing root tag; it is empty for actions 4
// and 12.
std::string reportBody(std::string_view action, std::string_view userName, std::string_view password,
                       std::string_view clientId, std::string_view tail) {
    return concat({"<MainReportRoot><UserName>", userName, "</UserName><PassWord>", password,
                   "</PassWord><Action>", action, "</Action><ClientID>", clientId, "</ClientID>", tail,
                   "</MainReportRoot>"});
}

} // namespace

std::string ClientID() {
    return makeClientID("tavrilo", TAVRILO_VERSION_MAJOR, TAVRILO_VERSION_MINOR, TAVRILO_VERSION_PATCH);
}

std::string clientVersion() {
    return makeClientID("", TAVRILO_VERSION_MAJOR, TAVRILO_VERSION_MINOR, TAVRILO_VERSION_PATCH);
}

// For example, ("tavrilo", 1, 1, 0) gives "tavrilo1.1.0", and an empty module name gives "1.1.0".
std::string makeClientID(std::string_view moduleName, int major, int minor, int revision) {
    return std::string(moduleName) + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(revision);
}

std::string scheduledSDate(int year, int month, int day, int hour, int minute) {
    char text[32];
    // The arguments go in day, month, year order to match the output, not the parameter order;
    // snprintf cuts a text longer than the buffer instead of writing past it.
    std::snprintf(text, sizeof text, "%02d%02d%04d%02d%02d", day, month, year, hour, minute);
    return text;
}

std::string rangeDate(int year, int month, int day) {
    char text[24];
    // For example, (2026, 3, 14) gives "2026-03-14".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

namespace body {

std::string action0(std::string_view accountName, std::string_view password, std::string_view clientId,
                    std::string_view messageText, std::string_view numberList, std::string_view originator,
                    std::string_view sdate) {
    return concat({"<MainmsgBody>", "<UserName>",
                   accountName,     "</UserName>",
                   "<PassWord>",    password,
                   "</PassWord>",   "<Action>0</Action><ClientID>",
                   clientId,        "</ClientID><Mesgbody>",
                   messageText,     "</Mesgbody><Numbers>",
                   numberList,      "</Numbers>",
                   "<Originator>",  originator,
                   "</Originator>", "<SDate>",
                   sdate,           "</SDate>",
                   "</MainmsgBody>"});
}

// For example, msg "Hi" and gsm "5551234" append
// "<Message><Mesgbody>Hi</Mesgbody><Number>5551234</Number></Message>", written part by part
// straight into out.
void appendMessageElement(std::string& out, std::string_view msg, std::string_view gsm) {
    for (const std::string_view part : messageElementParts(msg, gsm)) {
        out.append(part);
    }
}

std::string action1(std::string_view userName, std::string_view password, std::string_view clientId,
                    std::string_view messages, std::string_view originator, std::string_view sdate) {
    // The result matches writing action1Head, then the elements, then action1Tail into one buffer,
    // which is how a large basket can be built without this copy.
    return concat({action1Head(userName, password, clientId), messages, action1Tail(originator, sdate)});
}

std::string action1Head(std::string_view userName, std::string_view password, std::string_view clientId) {
    // The head ends by opening Messages and the tail starts by closing it, so the element run must
    // go between them.
    return concat({"<MainmsgBody><UserName>", userName, "</UserName><PassWord>", password,
                   "</PassWord><Action>1</Action><ClientID>", clientId, "</ClientID><Messages>"});
}

std::string action1Tail(std::string_view originator, std::string_view sdate) {
    return concat(
        {"</Messages><Originator>", originator, "</Originator><SDate>", sdate, "</SDate></MainmsgBody>"});
}

std::string action4(std::string_view userName, std::string_view password, std::string_view clientId) {
    return reportBody("4", userName, password, clientId, {});
}

std::string action9(std::string_view userName, std::string_view password, std::string_view clientId,
                    std::string_view msgId) {
    // The inner concat builds the MsgID element as a temporary, which reportBody then copies into
    // the body.
    return reportBody("9", userName, password, clientId, concat({"<MsgID>", msgId, "</MsgID>"}));
}

std::string action11(std::string_view userName, std::string_view password, std::string_view clientId,
                     std::string_view msgId) {
    return reportBody("11", userName, password, clientId, concat({"<MsgID>", msgId, "</MsgID>"}));
}

std::string action12(std::string_view userName, std::string_view password, std::string_view clientId) {
    return reportBody("12", userName, password, clientId, {});
}

std::string action14(std::string_view accountName, std::string_view password, std::string_view gsmNo,
                     std::string_view firstDay, std::string_view lastDay) {
    // This is written out in full because there is no ClientID, and GsmNo comes right after
    // Action, which reportBody's layout cannot express.
    return concat({"<MainReportRoot><UserName>", accountName, "</UserName><PassWord>", password,
                   "</PassWord><Action>14</Action><GsmNo>", gsmNo, "</GsmNo><FDate>", firstDay,
                   "</FDate><LDate>", lastDay, "</LDate></MainReportRoot>"});
}

std::string action15(std::string_view accountName, std::string_view password, std::string_view gsmNo,
                     std::string_view msgId) {
    return concat({"<MainReportRoot><UserName>", accountName, "</UserName><PassWord>", password,
                   "</PassWord><Action>15</Action><GsmNo>", gsmNo, "</GsmNo><MsgID>", msgId,
                   "</MsgID></MainReportRoot>"});
}

std::string action17(std::string_view userName, std::string_view password, std::string_view clientId,
                     std::string_view firstDay, std::string_view lastDay) {
    // The dates go in as given; rangeDate gives them the yyyy-MM-dd form.
    return reportBody("17", userName, password, clientId,
                      concat({"<FDate>", firstDay, "</FDate><LDate>", lastDay, "</LDate>"}));
}

} // namespace body

} // namespace gateway
