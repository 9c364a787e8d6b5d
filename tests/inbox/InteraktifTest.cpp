// The incoming-SMS service client against the real smscenter: the list request as it goes out, the answers
// it returns, and the message list parsed out of them.

#include "addin/EnvOverride.h"
#include "inbox/mdlInteraktif.h"
#include "support/SmsCenterProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::EnvOverride;
using testsupport::SmsCenterFailure;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

// One parsed message row; the defaulted equality lets EXPECT_EQ compare whole vectors of rows
// field by field.
struct Message {
    std::string gsmNo, mesaj, tarih;
    bool operator==(const Message&) const = default;
};

// Googletest calls this to print a failing Message as its three texts instead of raw bytes.
void PrintTo(const Message& m, std::ostream* out) {
    *out << "{" << m.gsmNo << ", " << m.mesaj << ", " << m.tarih << "}";
}

// Walks the recordset from its first row until eof and copies the three named fields of each row.
// It takes the recordset by value, so callers can move a fresh parse result straight in.
std::vector<Message> messagesOf(db::Recordset list) {
    std::vector<Message> messages;
    for (list.moveFirst(); !list.eof(); list.moveNext()) {
        messages.push_back({std::string(list.field(mdlInteraktif::kFieldGsmNo).text()),
                            std::string(list.field(mdlInteraktif::kFieldMesaj).text()),
                            std::string(list.field(mdlInteraktif::kFieldTarih).text())});
    }
    return messages;
}

// One smscenter process serves the whole suite, and each test points the service address at it
// through an environment override.
class InteraktifCenterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_center = std::make_unique<SmsCenterProcess>(SmsCenterOptions().withAdmin());
    }
    static void TearDownTestSuite() { s_center.reset(); }
    // Clears failures configured by an earlier test, so every test starts with the center
    // answering normally.
    void SetUp() override { center().resetFailures(); }

    static SmsCenterProcess& center() { return *s_center; }
    // This member is constructed per test, after SetUpTestSuite has created the center, so
    // center() dereferences a live pointer here.
    EnvOverride m_colvane{"TAVRILO_COLVANE_URL", center().baseUrl()};

private:
    static inline std::unique_ptr<SmsCenterProcess> s_center;
};

// The builder inserts user, password and filter verbatim between fixed tags. So "<" and "&" appear
// raw, and empty credentials give empty elements rather than an error.
TEST(InteraktifBody, ListRequestIsTheConcatenationWithNothingEscaped) {
    struct Case {
        std::string user, password, filter, body;
    };
    const std::vector<Case> cases = {
        {"demo", "demo123", mdlInteraktif::kListUnread,
         "<ColvaneMain><UserName>demo</UserName><PassWord>demo123</PassWord><Action>0</Action>"
         "<List>REC UNREAD</List></ColvaneMain>"},
        {"a<b&c", "p&ss<", mdlInteraktif::kListRead,
         "<ColvaneMain><UserName>a<b&c</UserName><PassWord>p&ss<</PassWord><Action>0</Action>"
         "<List>REC READ</List></ColvaneMain>"},
        {"", "", mdlInteraktif::kListUnread,
         "<ColvaneMain><UserName></UserName><PassWord></PassWord><Action>0</Action>"
         "<List>REC UNREAD</List></ColvaneMain>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mdlInteraktif::ListRequestBody(c.user, c.password, c.filter), c.body) << c.user;
    }
}

// One injected message goes out as the exact builder body to /colvane.asp, and the answer parses
// back to that message's number, text and date unchanged.
TEST_F(InteraktifCenterTest, ListPostsTheBodyToTheColvanePageAndReturnsTheMessages) {
    center().inject("demo", "5321234567", "Merhaba dünya", "2026-03-14 09:05:07");
    const std::string answer = mdlInteraktif::InteraktifList("demo", "demo123", mdlInteraktif::kListUnread);
    EXPECT_EQ(center().lastRequest("/colvane.asp"),
              mdlInteraktif::ListRequestBody("demo", "demo123", mdlInteraktif::kListUnread));
    EXPECT_EQ(messagesOf(mdlInteraktif::InteraktifParse(answer)),
              (std::vector<Message>{{"5321234567", "Merhaba dünya", "2026-03-14 09:05:07"}}));
    // The service marked it read: the next unread list is empty.
    EXPECT_EQ(mdlInteraktif::InteraktifList("demo", "demo123", mdlInteraktif::kListUnread), "ok 08");
}

TEST_F(InteraktifCenterTest, UserNameWithMarkupCharactersGoesOutAsItIs) {
    const std::string answer = mdlInteraktif::InteraktifList("a<b&c", "demo123", mdlInteraktif::kListUnread);
    EXPECT_EQ(center().lastRequest("/colvane.asp"),
              "<ColvaneMain><UserName>a<b&c</UserName><PassWord>demo123</PassWord><Action>0</Action>"
              "<List>REC UNREAD</List></ColvaneMain>");
    // The unescaped "<" makes the body unreadable to the service.
    EXPECT_EQ(answer, "err 03");
}

// Each configured failure mode of the center comes back from InteraktifList as the raw answer
// text. A dropped connection shows up as "-1".
TEST_F(InteraktifCenterTest, AnswersComeBackUnchanged) {
    struct Case {
        SmsCenterFailure failure;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {SmsCenterFailure::code("err 00"), "err 00"},
        {SmsCenterFailure::status(500, "err 05"), "err 05"},
        {SmsCenterFailure::html("<HTML><body>proxy</body></HTML>"), "<HTML><body>proxy</body></HTML>"},
        {SmsCenterFailure::drop(), "-1"},
    };
    for (const Case& c : cases) {
        center().fail(SmsCenterFailure(c.failure).onPath("/colvane.asp"));
        EXPECT_EQ(mdlInteraktif::InteraktifList("demo", "demo123", mdlInteraktif::kListUnread), c.answer)
            << c.failure.mode;
    }
    // Without an injected failure, a wrong password gets the service's own answer, which is
    // likewise passed through untouched.
    EXPECT_EQ(mdlInteraktif::InteraktifList("demo", "wrong", mdlInteraktif::kListUnread), "err 02");
}

TEST(InteraktifPost, TransportFailureIsMinusOne) {
    // A port nobody listens on (the center is stopped), and an address that is no URL.
    std::string url;
    {
        // The process is destroyed when this block ends, so the remembered URL names a port with
        // no listener.
        SmsCenterProcess stopped;
        url = stopped.colvaneUrl();
    }
    EXPECT_EQ(mdlInteraktif::InteraktifPostTo(url, "<ColvaneMain/>"), "-1");
    // A string that is not a URL at all yields the same "-1" as a refused connection.
    EXPECT_EQ(mdlInteraktif::InteraktifPostTo("nota url", "<ColvaneMain/>"), "-1");
}

TEST(InteraktifPost, PageIsTheServiceAddressPlusColvaneAsp) {
    // The answer names the page it was posted to: the center answers every other path as the message
    // center, whose code for this body is "03".
    SmsCenterProcess center;
    // The base address is given with a trailing slash, and the "ok 08" answer shows the post still
    // reached the colvane page.
    EnvOverride colvane("TAVRILO_COLVANE_URL", center.baseUrl() + "/");
    EXPECT_EQ(mdlInteraktif::InteraktifPost(
                  mdlInteraktif::ListRequestBody("demo", "demo123", mdlInteraktif::kListUnread)),
              "ok 08");
}

// Message texts are paired with numbers and dates by their position among all msgbody, gsmno and
// msgdate elements, wherever they sit. Missing numbers or dates become empty strings. Answers
// without msgbody, or that are not well formed, yield no rows.
TEST(InteraktifParse, MessagesByPositionOfTheThreeLists) {
    struct Case {
        const char* name;
        std::string answer;
        std::vector<Message> messages;
    };
    // The long values check that parsing keeps them whole and does not let them disturb the
    // following message.
    const std::string longText(300, 'x');
    const std::string longNumber = "90532123456789012345678901"; // 26 characters
    const std::vector<Case> cases = {
        {"no messages", "ok 08", {}},
        {"error code", "err 01", {}},
        {"transport failure", "-1", {}},
        {"html page", "<HTML><body><p>Proxy error</p></body></HTML>", {}},
        {"xml without msgbody",
         "<?xml version=\"1.0\"?><ColvaneList><gsmno>5321234567</gsmno></ColvaneList>",
         {}},
        {"not well formed", "<ColvaneList><sms><msgbody>a</sms>", {}},
        {"two messages",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><ColvaneList>"
         "<sms><gsmno>5321234567</gsmno><msgbody>İlk ğüşıöç</msgbody><msgdate>14.03.2026 "
         "09:05</msgdate></sms>"
         "<sms><gsmno>5559876543</gsmno><msgbody>İkinci</msgbody><msgdate>14.03.2026 09:06</msgdate></sms>"
         "</ColvaneList>",
         {{"5321234567", "İlk ğüşıöç", "14.03.2026 09:05"}, {"5559876543", "İkinci", "14.03.2026 09:06"}}},
        {"any depth and order",
         "<a><msgdate>d1</msgdate><b><c><msgbody>m1</msgbody></c><gsmno>g1</gsmno></b>"
         "<msgbody>m2</msgbody><x><gsmno>g2</gsmno><msgdate>d2</msgdate></x></a>",
         {{"g1", "m1", "d1"}, {"g2", "m2", "d2"}}},
        {"entities and cdata",
         "<l><sms><gsmno>1</gsmno><msgbody>a &lt;&amp;&gt; "
         "<![CDATA[<b>]]></msgbody><msgdate>t</msgdate></sms></l>",
         {{"1", "a <&> <b>", "t"}}},
        {"fewer numbers and dates than texts",
         "<l><sms><gsmno>g1</gsmno><msgbody>m1</msgbody><msgdate>d1</msgdate></sms>"
         "<sms><msgbody>m2</msgbody></sms><sms><msgbody>m3</msgbody></sms></l>",
         {{"g1", "m1", "d1"}, {"", "m2", ""}, {"", "m3", ""}}},
        {"values longer than the service's limits",
         "<l><sms><gsmno>" + longNumber + "</gsmno><msgbody>" + longText + "</msgbody><msgdate>" +
             longNumber +
             "</msgdate></sms><sms><gsmno>g2</gsmno><msgbody>after</msgbody><msgdate>d2</msgdate></sms></l>",
         {{longNumber, longText, longNumber}, {"g2", "after", "d2"}}},
    };
    // Whatever the answer, including error codes and "-1", the parse returns an open recordset
    // with exactly three fields.
    for (const Case& c : cases) {
        db::Recordset list = mdlInteraktif::InteraktifParse(c.answer);
        EXPECT_TRUE(list.isOpen()) << c.name;
        EXPECT_EQ(list.fieldCount(), 3) << c.name;
        EXPECT_EQ(messagesOf(std::move(list)), c.messages) << c.name;
    }
}

// Field order and names are fixed, with "TARiH" spelled as shown, and they are present even when
// there are no rows.
TEST(InteraktifParse, FieldsInTheirOrder) {
    db::Recordset list = mdlInteraktif::InteraktifParse("ok 08");
    ASSERT_EQ(list.fieldCount(), 3);
    EXPECT_EQ(list.fieldDef(0).name, "GSMNO");
    EXPECT_EQ(list.fieldDef(1).name, "MESAJ");
    EXPECT_EQ(list.fieldDef(2).name, "TARiH");
    EXPECT_EQ(list.recordCount(), 0);
}

// Only the exact "ok 08" or answers beginning with lowercase "err" end a poll. For example, "error
// page" ends one, while "ok 08 " with a trailing space, " err 01" and "Err 01" do not. "-1", XML
// and empty answers go on to parsing, which yields no rows for them.
TEST(InteraktifAnswers, WhichAnswersEndAPollBeforeParsing) {
    struct Case {
        std::string answer;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"ok 08", true},      {"err 01", true},   {"err 99", true},  {"err", true},
        {"error page", true}, {"ok 08 ", false},  {"-1", false},     {"<x/>", false},
        {"", false},          {" err 01", false}, {"Err 01", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mdlInteraktif::EndsPoll(c.answer), c.ends) << c.answer;
    }
}

// Lines are joined with CRLF, and the empty third line separates the header lines from the message
// text.
TEST(InteraktifItem, BodyHasFourLinesTheThirdEmpty) {
    EXPECT_EQ(mdlInteraktif::InboxItemBody("5321234567", "14.03.2026 09:05", "Merhaba"),
              "Kimden : 5321234567\r\nTarih : 14.03.2026 09:05\r\n\r\nMesaj : Merhaba");
    EXPECT_STREQ(mdlInteraktif::kInboxSubject, "Tavrilo - Gelen mesaj");
}

} // namespace
