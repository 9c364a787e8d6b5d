// The incoming-SMS service at "/colvane.asp".

#include "Requests.h"
#include "support/SmsCenterProcess.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

namespace {

// The values are pasted in unescaped, so tests can send XML special characters exactly as given.
// action defaults to "0"; the tests show "1" is refused with err 06.
std::string listBody(const std::string& user, const std::string& password, const std::string& filter,
                     const std::string& action = "0") {
    return "<ColvaneMain><UserName>" + user + "</UserName><PassWord>" + password + "</PassWord><Action>" +
           action + "</Action><List>" + filter + "</List></ColvaneMain>";
}

// One listed message. The defaulted == and the operator<< below let EXPECT_EQ compare whole lists
// and print them when they differ.
struct Sms {
    std::string gsmno;
    std::string msgbody;
    std::string msgdate;
    bool operator==(const Sms&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sms& s) {
    return os << "{" << s.gsmno << ", " << s.msgbody << ", " << s.msgdate << "}";
}

// Reads a list the way the add-in does: the i-th gsmno, msgbody and msgdate anywhere in the document.
std::vector<Sms> parseList(const std::string& answer) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(answer.c_str())) << answer;
    const auto numbers = doc.select_nodes("//gsmno");
    const auto bodies = doc.select_nodes("//msgbody");
    const auto dates = doc.select_nodes("//msgdate");
    EXPECT_EQ(numbers.size(), bodies.size());
    EXPECT_EQ(dates.size(), bodies.size());
    std::vector<Sms> list;
    // Pairs the i-th element of each kind wherever it sits in the document. The loop stops at the
    // shortest list, so counts that differ, which the checks above already report, cannot read
    // past an end.
    for (std::size_t i = 0; i < bodies.size() && i < numbers.size() && i < dates.size(); ++i) {
        list.push_back(
            {numbers[i].node().child_value(), bodies[i].node().child_value(), dates[i].node().child_value()});
    }
    return list;
}

// One message-center account and two interactive accounts; the first interactive password holds a
// raw ampersand. With this file the built-in interactive demo account no longer exists.
const char* const accountsText = R"([account]
user = demo
client = 1234
password = demo123
credit = 10

[interactive]
user = ayse
password = gizli&1

[interactive]
user = mehmet
password = m
)";

class ColvaneTest : public testing::Test {
protected:
    // Every reply of this service must be HTTP 200 with a body, errors included, since errors come
    // back as codes in the body.
    std::string ask(const std::string& body) {
        const auto reply = center.post("/colvane.asp", body);
        EXPECT_TRUE(reply.answered);
        EXPECT_EQ(reply.status, 200);
        return reply.body;
    }
    std::string unread(const std::string& user = "demo", const std::string& password = "demo123") {
        return ask(listBody(user, password, "REC UNREAD"));
    }

    SmsCenterProcess center{SmsCenterOptions().withAdmin()};
};

TEST_F(ColvaneTest, NothingUnreadAnswersOk08) {
    // "ok 08" is the answer when there is nothing to list, for the unread filter and the read
    // filter alike.
    EXPECT_EQ(unread(), "ok 08");
    EXPECT_EQ(ask(listBody("demo", "demo123", "REC READ")), "ok 08");
}

TEST_F(ColvaneTest, UnreadMessagesComeOnceInArrivalOrderThenCountAsRead) {
    // The second text holds &, <, > and quotes to show the list escapes them and parseList gets
    // them back. Listing with REC UNREAD marks messages read, so the repeat is empty and REC READ
    // then shows both. REC ALL shows read and unread together.
    center.inject("demo", "5321234567", "Merhaba, nasılsın?", "14.03.2026 09:05:00");
    center.inject("demo", "+905421234567", "Çok iyi & <teşekkürler> \"sağ ol\"", "14.03.2026 09:06:00");
    const std::vector<Sms> both = {
        {"5321234567", "Merhaba, nasılsın?", "14.03.2026 09:05:00"},
        {"+905421234567", "Çok iyi & <teşekkürler> \"sağ ol\"", "14.03.2026 09:06:00"}};
    EXPECT_EQ(parseList(unread()), both);
    EXPECT_EQ(unread(), "ok 08");
    EXPECT_EQ(parseList(ask(listBody("demo", "demo123", "REC READ"))), both);

    center.inject("demo", "5051234567", "Üçüncü", "14.03.2026 10:00:00");
    EXPECT_EQ(parseList(unread()), (std::vector<Sms>{{"5051234567", "Üçüncü", "14.03.2026 10:00:00"}}));
    EXPECT_EQ(parseList(ask(listBody("demo", "demo123", "REC ALL"))).size(), 3u);
}

TEST_F(ColvaneTest, AReadListMarksNothing) {
    // A REC READ list marks nothing, so the message still counts as unread.
    center.inject("demo", "5321234567", "Bir");
    EXPECT_EQ(ask(listBody("demo", "demo123", "REC READ")), "ok 08");
    EXPECT_EQ(parseList(unread()).size(), 1u);
}

TEST_F(ColvaneTest, AMessageWithoutADateGetsTheServerTime) {
    // A message injected without a date is listed with a date-time text from the server.
    center.inject("demo", "5321234567", "Saatsiz");
    const auto list = parseList(unread());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(smstest::isDateTimeText(list[0].msgdate)) << list[0].msgdate;
}

TEST_F(ColvaneTest, RequestsThatCannotBeListedGetTheirCode) {
    center.inject("demo", "5321234567", "Bekliyor");
    // err 01 means an unknown user; a message-center account name with its client code is no
    // interactive user name. err 02 is a wrong or empty password, and err 03 is XML that cannot be
    // read or has the wrong shape, very deep nesting included. err 04 is an empty body, and err 06
    // is Action 1 or a filter not spelled exactly.
    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"unknown user", listBody("ali", "demo123", "REC UNREAD"), "err 01"},
        {"message-center account name", listBody("demo-1234", "demo123", "REC UNREAD"), "err 01"},
        {"wrong password", listBody("demo", "demo12", "REC UNREAD"), "err 02"},
        {"empty password", listBody("demo", "", "REC UNREAD"), "err 02"},
        {"not XML", "merhaba", "err 03"},
        {"cut short", listBody("demo", "demo123", "REC UNREAD").substr(0, 30), "err 03"},
        {"message-center root",
         "<MainReportRoot><UserName>demo</UserName><PassWord>demo123</PassWord>"
         "<Action>0</Action><List>REC UNREAD</List></MainReportRoot>",
         "err 03"},
        {"no PassWord",
         "<ColvaneMain><UserName>demo</UserName><Action>0</Action><List>REC UNREAD</List>"
         "</ColvaneMain>",
         "err 03"},
        {"deep nesting inside the user name",
         "<ColvaneMain><UserName>" + smstest::nestedElements(300000) +
             "</UserName><PassWord>demo123</PassWord><Action>0</Action><List>REC UNREAD</List></ColvaneMain>",
         "err 03"},
        {"empty body", "", "err 04"},
        {"Action 1", listBody("demo", "demo123", "REC UNREAD", "1"), "err 06"},
        {"unknown filter", listBody("demo", "demo123", "REC NEW"), "err 06"},
        {"filter in other case", listBody("demo", "demo123", "rec unread"), "err 06"},
    };
    for (const auto& [what, body, code] : cases) {
        EXPECT_EQ(ask(body), code) << what;
    }
    // None of them took the waiting message.
    EXPECT_EQ(parseList(unread()).size(), 1u);
}

TEST(ColvaneAccounts, EachInteractiveAccountSeesOnlyItsOwnMessages) {
    // Each injected message reaches only the named account. The escaped &amp; form is accepted as
    // the same password; it answers ok 08 only because the first list already marked that
    // account's message read.
    SmsCenterProcess center(SmsCenterOptions().withAdmin().withAccounts(accountsText));
    center.inject("ayse", "5321234567", "Ayşe'ye");
    center.inject("mehmet", "5421234567", "Mehmet'e");
    // The add-in sends the password unescaped.
    const auto ayse = parseList(center.post("/colvane.asp", listBody("ayse", "gizli&1", "REC UNREAD")).body);
    ASSERT_EQ(ayse.size(), 1u);
    EXPECT_EQ(ayse[0].gsmno, "5321234567");
    EXPECT_EQ(ayse[0].msgbody, "Ayşe'ye");
    EXPECT_EQ(center.post("/colvane.asp", listBody("ayse", "gizli&amp;1", "REC UNREAD")).body, "ok 08");
    const auto mehmet = parseList(center.post("/colvane.asp", listBody("mehmet", "m", "REC UNREAD")).body);
    ASSERT_EQ(mehmet.size(), 1u);
    EXPECT_EQ(mehmet[0].msgbody, "Mehmet'e");
    // The demo interactive account exists only without an accounts file.
    EXPECT_EQ(center.post("/colvane.asp", listBody("demo", "demo123", "REC UNREAD")).body, "err 01");
}

TEST(ColvaneAccounts, InjectingForAnUnknownAccountIsRefused) {
    SmsCenterProcess center(SmsCenterOptions().withAdmin());
    // Injecting for an unknown user gets 404, and nothing appears for the demo account either.
    const auto reply = center.post("/admin/inject?user=nobody&gsmno=5321234567", "x");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(center.post("/colvane.asp", listBody("demo", "demo123", "REC UNREAD")).body, "ok 08");
}

} // namespace
