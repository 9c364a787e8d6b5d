/*
 * Builds the XML request bodies the tests post, and checks the text that comes back. Every report
 * body goes through reportBody, which puts the user name, password and action number ahead of
 * fields given by the caller; the send and basket bodies write their own root element in the same
 * order. Values are spliced in as given, with no escaping, and the demo account fills in the
 * credentials unless a test passes others. The date helpers turn a day offset from now into the
 * two date layouts the bodies carry, and the answer helpers split replies into lines and test
 * their shape.
 */
#pragma once

// Request bodies as the add-in builds them, and small helpers around the answers.

#include <cstddef>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace smstest {

// Default credentials for every body builder below; a test passes its own user and password to use
// another account.
inline const std::string demoAccount = "demo-1234";
inline const std::string demoPassword = "demo123";
// Ready-made element added to most bodies; byNumberBody and textsBody leave it out.
inline const std::string clientId = "<ClientID>tavrilo1.1.5</ClientID>";

// `depth` elements, each inside the one before.
inline std::string nestedElements(int depth) {
    std::string text;
    // Each level costs three characters to open and four to close, so seven per level: depth 2
    // gives <a><a></a></a>, fourteen characters, and depth 0 gives an empty string.
    text.reserve(static_cast<std::size_t>(depth) * 7);
    for (int i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

inline std::string reportBody(int action, const std::string& fields, const std::string& user = demoAccount,
                              const std::string& password = demoPassword) {
    // Fields follow the action as given, so reportBody(4, "<X/>") ends with
    // <Action>4</Action><X/></MainReportRoot>.
    return "<MainReportRoot><UserName>" + user + "</UserName><PassWord>" + password + "</PassWord><Action>" +
           std::to_string(action) + "</Action>" + fields + "</MainReportRoot>";
}

inline std::string infoBody(const std::string& user = demoAccount,
                            const std::string& password = demoPassword) {
    return reportBody(4, clientId, user, password);
}

inline std::string timeBody(const std::string& user = demoAccount,
                            const std::string& password = demoPassword) {
    return reportBody(12, clientId, user, password);
}

inline std::string statusBody(const std::string& msgId, const std::string& user = demoAccount,
                              const std::string& password = demoPassword) {
    return reportBody(11, clientId + "<MsgID>" + msgId + "</MsgID>", user, password);
}

inline std::string undeliveredBody(const std::string& msgId, const std::string& user = demoAccount,
                                   const std::string& password = demoPassword) {
    return reportBody(9, clientId + "<MsgID>" + msgId + "</MsgID>", user, password);
}

inline std::string byDateBody(const std::string& first, const std::string& last,
                              const std::string& user = demoAccount,
                              const std::string& password = demoPassword) {
    return reportBody(17, clientId + "<FDate>" + first + "</FDate><LDate>" + last + "</LDate>", user,
                      password);
}

inline std::string byNumberBody(const std::string& gsm, const std::string& first, const std::string& last,
                                const std::string& user = demoAccount,
                                const std::string& password = demoPassword) {
    // Unlike the other report bodies, this one and textsBody carry no client element.
    return reportBody(14, "<GsmNo>" + gsm + "</GsmNo><FDate>" + first + "</FDate><LDate>" + last + "</LDate>",
                      user, password);
}

inline std::string textsBody(const std::string& gsm, const std::string& msgId,
                             const std::string& user = demoAccount,
                             const std::string& password = demoPassword) {
    return reportBody(15, "<GsmNo>" + gsm + "</GsmNo><MsgID>" + msgId + "</MsgID>", user, password);
}

inline std::string sendBody(const std::string& numbers, const std::string& text = "Merhaba",
                            const std::string& originator = "TAVRILO", const std::string& sdate = "",
                            const std::string& user = demoAccount,
                            const std::string& password = demoPassword) {
    // One text goes to everything in numbers; an empty sdate is still written, as an empty SDate
    // element.
    return "<MainmsgBody><UserName>" + user + "</UserName><PassWord>" + password +
           "</PassWord><Action>0</Action>" + clientId + "<Mesgbody>" + text + "</Mesgbody><Numbers>" +
           numbers + "</Numbers><Originator>" + originator + "</Originator><SDate>" + sdate +
           "</SDate></MainmsgBody>";
}

// (text, number) pairs in basket order.
inline std::string basketBody(const std::vector<std::pair<std::string, std::string>>& messages,
                              const std::string& originator = "TAVRILO", const std::string& sdate = "",
                              const std::string& user = demoAccount,
                              const std::string& password = demoPassword) {
    std::string body = "<MainmsgBody><UserName>" + user + "</UserName><PassWord>" + password +
                       "</PassWord><Action>1</Action>" + clientId + "<Messages>";
    // Each pair becomes its own Message element in vector order; an empty vector leaves an empty
    // Messages element.
    for (const auto& [text, gsm] : messages) {
        body += "<Message><Mesgbody>" + text + "</Mesgbody><Number>" + gsm + "</Number></Message>";
    }
    return body + "</Messages><Originator>" + originator + "</Originator><SDate>" + sdate +
           "</SDate></MainmsgBody>";
}

inline std::tm localDay(int daysFromToday) {
    // Shifts the current instant by whole 86400-second days, then splits the result into local
    // calendar fields with the POSIX localtime_r.
    std::time_t t = std::time(nullptr) + static_cast<std::time_t>(daysFromToday) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// yyyy-MM-dd of today plus `daysFromToday`, as FDate and LDate are written.
inline std::string day(int daysFromToday) {
    const std::tm tm = localDay(daysFromToday);
    char text[16];
    // Ten characters plus the terminator fit the 16-byte buffer; on 14 March 2026, day(1) gives
    // 2026-03-15.
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

// ddMMyyyyHHmm of today plus `daysFromToday` at hour:minute, as a scheduled SDate.
inline std::string scheduleDate(int daysFromToday, int hour, int minute) {
    std::tm tm = localDay(daysFromToday);
    // Only hour and minute are replaced and the format prints no seconds; on 14 March 2026,
    // scheduleDate(1, 9, 5) gives 150320260905, twelve characters within the buffer.
    tm.tm_hour = hour;
    tm.tm_min = minute;
    char text[16];
    std::strftime(text, sizeof text, "%d%m%Y%H%M", &tm);
    return text;
}

inline std::vector<std::string> lines(const std::string& answer) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A line ends at each newline, which is dropped; text after the last newline is not returned,
    // so "a", newline, "b", newline and the same followed by "c" both give {a, b}.
    for (auto lf = answer.find('\n'); lf != std::string::npos; lf = answer.find('\n', start)) {
        out.push_back(answer.substr(start, lf - start));
        start = lf + 1;
    }
    return out;
}

// Whether `text` has the shape dd.MM.yyyy HH:mm:ss.
inline bool isDateTimeText(const std::string& text) {
    // Each 9 marks a position that must hold a digit and every other character must match exactly;
    // 04.03.2026 09:05:07 passes, while 4.03.2026 09:05:07 fails on length alone.
    const std::string shape = "99.99.9999 99:99:99";
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '9' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// The error-code test the add-in applies: a substring of the list.
inline bool isErrorCode(const std::string& answer) {
    // The answer need not be a whole entry: any run of the list's characters is found, so 05 and
    // -2 match, and so does 1,0.
    return std::string("-2,-1,01,02,03,04,05,06,07,08,09,10,11,12,13").find(answer) != std::string::npos;
}

} // namespace smstest
