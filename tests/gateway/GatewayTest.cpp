/*
 * These tests check the gateway client and the bare post against a local recording server that
 * answers with whatever each test sets. The fixture points GatewayUrl at that server in SetUp, its
 * saved-state member holds the earlier settings, and bodies() lists the received posts in order.
 * Parametrised cases pair each request method with the exact body it must post: the answer must
 * come back unchanged even under status 500, and a failed exchange must give -1. Basket tests
 * cover insertion order, emptying on any answer, keeping rows after a failed post, field length
 * limits, and -2 for an empty basket. The last tests show how the gateway kind chooses the account
 * name for GetServerTime.
 */
#include "gateway/Gateway.h"
#include "SavedGatewayState.h"
#include "common/State.h"
#include "gateway/PostRequest.h"
#include "gateway/RequestBodies.h"
#include "platform/db/DbError.h"
#include "platform/http/LoopbackServer.h"

#include <gtest/gtest.h>

#include <functional>

using gateway::Gateway;
using testsupport::RecordingServer;

namespace {

// Points GatewayUrl (and the account) where a test wants them, and puts them back afterwards.
class GatewayFixture : public ::testing::Test {
protected:
    // Every test starts aimed at the recording server. Tests that change GatewayUrl later leave
    // the restoring to the saved state.
    void SetUp() override { mdlGenel::GatewayUrl = server.url(); }

    // Returns the bodies of all requests the server has taken, in arrival order, so a test can
    // compare whole posts.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& received : server.received()) {
            out.push_back(received.body);
        }
        return out;
    }

    // An address the tests use for an exchange that fails. Its path is the same one the posting
    // test checks.
    static std::string refusedUrl() {
        return "http://127.0.0.1:" + std::to_string(testsupport::refusedPort()) + "/sms/com.korvan";
    }

    RecordingServer server;
    // The ClientID as the message center must see it; its form is checked in the body tests.
    const std::string id = gateway::ClientID();

private:
    // Built before SetUp runs, so it captures the settings as they were before this test changed
    // any of them.
    testsupport::SavedGatewayState m_saved;
};

} // namespace

// --- PostRequest

TEST_F(GatewayFixture, PostRequestSendsTheBodyToGatewayUrlAndReturnsTheAnswer) {
    // The body goes out exactly as given, and the answer comes back exactly as given, on the path
    // checked below.
    server.answerWith("ID:4711");
    EXPECT_EQ(mdlGenel::PostRequest("<MainmsgBody>x</MainmsgBody>"), "ID:4711");
    ASSERT_EQ(bodies(), std::vector<std::string>{"<MainmsgBody>x</MainmsgBody>"});
    EXPECT_EQ(server.received()[0].path, "/sms/com.korvan");
}

// Status and content type make no difference: an error status, a redirect, an HTML page and an
// empty body are each returned as the text received, never as -1.
TEST_F(GatewayFixture, PostRequestHandsBackWhateverPageComes) {
    const struct {
        int status;
        std::string body;
    } cases[] = {
        {500, "01"}, {200, "<HTML><BODY>Proxy</BODY></HTML>"}, {200, ""}, {302, "<html>moved</html>"}};
    for (const auto& c : cases) {
        server.answerWith(c.body, c.status, "text/html");
        EXPECT_EQ(mdlGenel::PostRequest("x"), c.body) << c.status;
    }
}

TEST_F(GatewayFixture, PostRequestFailureIsMinusOne) {
    // Short limits keep the case with the silent listener from holding up the test.
    testsupport::ScopedLimits limits(testsupport::shortLimits());
    testsupport::SilentListener silent;
    // An empty URL, a refused port, a host under .invalid that cannot resolve, a text that is no
    // URL, and a listener that stays silent must each end as -1.
    const std::string urls[] = {"", refusedUrl(), "http://mesaj-merkezi.invalid/sms/com.korvan", "yol yok",
                                silent.url()};
    for (const auto& url : urls) {
        mdlGenel::GatewayUrl = url;
        EXPECT_EQ(mdlGenel::PostRequest("x"), "-1") << url;
    }
}

// --- request methods: body, answer, failure

struct MethodCase {
    const char* name;
    // The call to make on a fresh Gateway; its result is the answer under test.
    std::function<std::string(Gateway&)> call;
    // Builds the expected body around the ClientID, which is only known at run time.
    std::function<std::string(const std::string& clientId)> expected;
    friend void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }
};

class GatewayMethod : public GatewayFixture, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(GatewayMethod, PostsItsBodyAndReturnsTheAnswerUnchanged) {
    // Status 500 and embedded line feeds show that the answer is passed through as received.
    server.answerWith("cevap\n1 2 3\n", 500);
    Gateway gateway;
    EXPECT_EQ(GetParam().call(gateway), "cevap\n1 2 3\n");
    // Exactly one post must reach the server, equal byte for byte to the expected body.
    EXPECT_EQ(bodies(), std::vector<std::string>{GetParam().expected(id)});
}

TEST_P(GatewayMethod, AnswersMinusOneWhenTheExchangeFails) {
    testsupport::ScopedLimits limits(testsupport::shortLimits());
    // Both an empty URL and a refused address must give -1, each on a new Gateway.
    for (const std::string& url : {std::string(), refusedUrl()}) {
        mdlGenel::GatewayUrl = url;
        Gateway gateway;
        EXPECT_EQ(GetParam().call(gateway), "-1") << url;
    }
}

// Each method posts a root element with its own Action number and the ClientID. The report methods
// add MsgID or the date pair, and the send uses a different root that carries the basket's
// messages.
INSTANTIATE_TEST_SUITE_P(
    Requests, GatewayMethod,
    ::testing::Values(
        MethodCase{"GetInfo", [](Gateway& g) { return g.GetInfo("ali-1234", "gizli"); },
                   [](const std::string& id) {
                       return "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord>"
                              "<Action>4</Action><ClientID>" +
                              id + "</ClientID></MainReportRoot>";
                   }},
        MethodCase{"GetSystemTime", [](Gateway& g) { return g.GetSystemTime("ali", "gizli"); },
                   [](const std::string& id) {
                       return "<MainReportRoot><UserName>ali</UserName><PassWord>gizli</PassWord>"
                              "<Action>12</Action><ClientID>" +
                              id + "</ClientID></MainReportRoot>";
                   }},
        MethodCase{"getmsgstatus", [](Gateway& g) { return g.getmsgstatus("ali-1234", "gizli", "4711"); },
                   [](const std::string& id) {
                       return "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord>"
                              "<Action>11</Action><ClientID>" +
                              id + "</ClientID><MsgID>4711</MsgID></MainReportRoot>";
                   }},
        MethodCase{"getmsgstatusundelivered",
                   [](Gateway& g) { return g.getmsgstatusundelivered("ali-1234", "gizli", "4711"); },
                   [](const std::string& id) {
                       return "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord>"
                              "<Action>9</Action><ClientID>" +
                              id + "</ClientID><MsgID>4711</MsgID></MainReportRoot>";
                   }},
        MethodCase{
            "getmsgstatustodate",
            [](Gateway& g) { return g.getmsgstatustodate("ali-1234", "gizli", "2026-03-01", "2026-03-14"); },
            [](const std::string& id) {
                return "<MainReportRoot><UserName>ali-1234</UserName><PassWord>gizli</PassWord>"
                       "<Action>17</Action><ClientID>" +
                       id + "</ClientID><FDate>2026-03-01</FDate><LDate>2026-03-14</LDate></MainReportRoot>";
            }},
        MethodCase{"sendsms",
                   [](Gateway& g) {
                       // A send with an empty basket posts nothing, so this case first adds one
                       // row.
                       g.addtosmsbasket("Merhaba", "5321234567");
                       return g.sendsms("ali-1234", "gizli", "FIRMA", "");
                   },
                   [](const std::string& id) {
                       return "<MainmsgBody><UserName>ali-1234</UserName><PassWord>gizli</PassWord>"
                              "<Action>1</Action><ClientID>" +
                              id +
                              "</ClientID><Messages><Message><Mesgbody>Merhaba</Mesgbody><Number>5321234567"
                              "</Number></Message></Messages><Originator>FIRMA</Originator><SDate></SDate>"
                              "</MainmsgBody>";
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the basket

TEST_F(GatewayFixture, EmptyBasketAnswersMinusTwoWithoutARequest) {
    // An empty basket, or one that was just cleared, answers -2, and nothing reaches the server.
    Gateway gateway;
    EXPECT_EQ(gateway.sendsms("ali-1234", "gizli", "FIRMA", ""), "-2");
    gateway.addtosmsbasket("a", "5321234567");
    gateway.clearsmsbasket();
    EXPECT_EQ(gateway.sendsms("ali-1234", "gizli", "FIRMA", ""), "-2");
    EXPECT_TRUE(server.received().empty());
}

TEST_F(GatewayFixture, BasketSendsEveryRowInInsertionOrderThenEmpties) {
    server.answerWith("ID:4711");
    Gateway gateway;
    // The rows are added with the higher number first, and the body must keep that insertion order
    // rather than sort them.
    gateway.addtosmsbasket("ikinci sıra değil", "5421234567");
    gateway.addtosmsbasket("birinci de değil", "5321234567");
    // The fourth argument goes into SDate exactly as given.
    EXPECT_EQ(gateway.sendsms("ali-1234", "gizli", "FIRMA", "140320260905"), "ID:4711");
    EXPECT_EQ(bodies(),
              std::vector<std::string>{
                  "<MainmsgBody><UserName>ali-1234</UserName><PassWord>gizli</PassWord><Action>1</Action>"
                  "<ClientID>" +
                  id +
                  "</ClientID><Messages>"
                  "<Message><Mesgbody>ikinci sıra değil</Mesgbody><Number>5421234567</Number></Message>"
                  "<Message><Mesgbody>birinci de değil</Mesgbody><Number>5321234567</Number></Message>"
                  "</Messages><Originator>FIRMA</Originator><SDate>140320260905</SDate></MainmsgBody>"});
    EXPECT_EQ(gateway.basketCount(), 0);
    // After a successful send the basket is empty, so the next send answers -2 and the server
    // still holds only one request.
    EXPECT_EQ(gateway.sendsms("ali-1234", "gizli", "FIRMA", ""), "-2");
    EXPECT_EQ(server.received().size(), 1u);
}

// Markup, an ampersand, a quote and surrounding blanks go into the body unescaped and untrimmed.
// An empty message with an empty number still makes a row.
TEST_F(GatewayFixture, BasketValuesGoOutUnchanged) {
    Gateway gateway;
    gateway.addtosmsbasket("  <b>kalın</b> & ' ", "+90 532 123 45 67");
    gateway.addtosmsbasket("", "");
    gateway.sendsms("ali", "p", "O", "");
    ASSERT_EQ(server.received().size(), 1u);
    const std::string body = server.received()[0].body;
    EXPECT_NE(
        body.find("<Messages><Message><Mesgbody>  <b>kalın</b> & ' </Mesgbody><Number>+90 532 123 45 67"
                  "</Number></Message><Message><Mesgbody></Mesgbody><Number></Number></Message></Messages>"),
        std::string::npos)
        << body;
}

TEST_F(GatewayFixture, FailedPostKeepsTheBasketForTheNextSend) {
    testsupport::ScopedLimits limits(testsupport::shortLimits());
    Gateway gateway;
    gateway.addtosmsbasket("bir", "5321234567");
    gateway.addtosmsbasket("iki", "5421234567");
    // This first send fails, so it never reaches the server and both rows stay. The next send
    // carries both rows, and the server counts only that one request.
    mdlGenel::GatewayUrl = refusedUrl();
    EXPECT_EQ(gateway.sendsms("ali", "p", "O", ""), "-1");
    EXPECT_EQ(gateway.basketCount(), 2);

    mdlGenel::GatewayUrl = server.url();
    server.answerWith("ID 12");
    EXPECT_EQ(gateway.sendsms("ali", "p", "O", ""), "ID 12");
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_NE(server.received()[0].body.find(
                  "<Messages><Message><Mesgbody>bir</Mesgbody><Number>5321234567</Number></Message>"
                  "<Message><Mesgbody>iki</Mesgbody><Number>5421234567</Number></Message></Messages>"),
              std::string::npos);
}

TEST_F(GatewayFixture, ErrorCodeAnswerStillEmptiesTheBasket) {
    // Any answer means the exchange happened; only its failure keeps the rows.
    server.answerWith("02");
    Gateway gateway;
    gateway.addtosmsbasket("bir", "5321234567");
    EXPECT_EQ(gateway.sendsms("ali", "p", "O", ""), "02");
    EXPECT_EQ(gateway.basketCount(), 0);
}

TEST_F(GatewayFixture, ValueLongerThanItsFieldIsRefusedAndLeavesTheBasketAsItWas) {
    Gateway gateway;
    gateway.addtosmsbasket("önce", "5321234567");
    std::string msg160;
    for (int i = 0; i < 160; ++i) {
        msg160 += "ş"; // 160 characters, 320 bytes
    }
    // A message of 160 characters and a number of 20 characters are the longest values accepted.
    gateway.addtosmsbasket(msg160, "12345678901234567890");
    EXPECT_EQ(gateway.basketCount(), 2);
    // One character more in either field throws DbError and adds nothing, so the count stays at 2.
    EXPECT_THROW(gateway.addtosmsbasket(msg160 + "a", "5321234567"), db::DbError);
    EXPECT_THROW(gateway.addtosmsbasket("a", "123456789012345678901"), db::DbError);
    EXPECT_EQ(gateway.basketCount(), 2);
    Gateway fresh;
    // A refused first row leaves a fresh basket empty, so its send answers -2.
    EXPECT_THROW(fresh.addtosmsbasket(msg160 + "a", "5321234567"), db::DbError);
    EXPECT_EQ(fresh.sendsms("ali", "p", "O", ""), "-2");
    server.answerWith("ID:1");
    // The refusals did not disturb the earlier rows: both go out unchanged in the next post.
    EXPECT_EQ(gateway.sendsms("ali", "p", "O", ""), "ID:1");
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_NE(server.received()[0].body.find("<Messages><Message><Mesgbody>önce</Mesgbody><Number>5321234567"
                                             "</Number></Message><Message><Mesgbody>" +
                                             msg160 +
                                             "</Mesgbody><Number>12345678901234567890</Number></Message>"
                                             "</Messages>"),
              std::string::npos);
}

TEST_F(GatewayFixture, LargeBasketBecomesOneRequest) {
    server.answerWith("ID:9");
    Gateway gateway;
    std::string expected;
    // 5000 rows of about 110 bytes each, with numbers running from 5310000000 to 5310004999.
    for (int i = 0; i < 5000; ++i) {
        const std::string number = "53" + std::to_string(10000000 + i);
        const std::string msg = "Mesaj " + std::to_string(i) + std::string(100, 'x');
        gateway.addtosmsbasket(msg, number);
        expected += "<Message><Mesgbody>" + msg + "</Mesgbody><Number>" + number + "</Number></Message>";
    }
    // All rows must travel in one request, in order, without being split.
    EXPECT_EQ(gateway.sendsms("ali", "p", "O", ""), "ID:9");
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_NE(server.received()[0].body.find("<Messages>" + expected + "</Messages>"), std::string::npos);
}

TEST_F(GatewayFixture, ClearedBasketTakesNewRows) {
    Gateway gateway;
    gateway.addtosmsbasket("eski", "5321234567");
    gateway.clearsmsbasket();
    // Clearing a basket that is already empty does no harm, and new rows are taken as usual
    // afterwards.
    gateway.clearsmsbasket();
    EXPECT_EQ(gateway.basketCount(), 0);
    gateway.addtosmsbasket("yeni", "5421234567");
    gateway.sendsms("ali", "p", "O", "");
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_NE(
        server.received()[0].body.find(
            "<Messages><Message><Mesgbody>yeni</Mesgbody><Number>5421234567</Number></Message></Messages>"),
        std::string::npos);
}

// --- GetServerTime

TEST_F(GatewayFixture, GetServerTimeAsksWithTheAccountOfTheCurrentGateway) {
    // The kind is matched exactly. One spelling joins the user and client code with a hyphen, and
    // another sends the user alone. A lower-case spelling, an empty kind and an unknown kind post
    // nothing and answer the empty text.
    const struct {
        const char* kind;
        const char* user; // expected UserName, or nullptr when nothing is posted
    } cases[] = {
        {"Tavrilo", "ali-1234"}, {"Nettaro", "ali"}, {"", nullptr}, {"tavrilo", nullptr}, {"Başka", nullptr}};
    server.answerWith("2026-03-14 09:05:00");
    mdlGenel::AccountUser = "ali";
    mdlGenel::AccountClientCode = "1234";
    mdlGenel::AccountPassword = "gizli";
    // The number of posts expected so far; a case that posts nothing must leave the server's count
    // unchanged.
    size_t posts = 0;
    for (const auto& c : cases) {
        mdlGenel::GatewayKind = c.kind;
        const std::string answer = mdlGenel::GetServerTime();
        const auto received = server.received();
        if (c.user == nullptr) {
            EXPECT_EQ(answer, "") << c.kind;
            EXPECT_EQ(received.size(), posts) << c.kind;
            continue;
        }
        EXPECT_EQ(answer, "2026-03-14 09:05:00") << c.kind;
        ASSERT_EQ(received.size(), ++posts) << c.kind;
        EXPECT_EQ(received.back().body,
                  std::string("<MainReportRoot><UserName>") + c.user +
                      "</UserName><PassWord>gizli</PassWord><Action>12</Action><ClientID>" + id +
                      "</ClientID></MainReportRoot>");
    }
}

TEST_F(GatewayFixture, GetServerTimeFailureIsMinusOne) {
    mdlGenel::GatewayKind = "Nettaro";
    mdlGenel::AccountUser = "ali";
    // With a known kind but no URL, the exchange fails and the answer is -1, not the empty text
    // that an unknown kind gives.
    mdlGenel::GatewayUrl = "";
    EXPECT_EQ(mdlGenel::GetServerTime(), "-1");
}
