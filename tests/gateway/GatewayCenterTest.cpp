// The gateway client against the real local message center, started for each test.

#include "SavedGatewayState.h"
#include "common/State.h"
#include "gateway/Answers.h"
#include "gateway/Gateway.h"
#include "gateway/PostRequest.h"
#include "gateway/RequestBodies.h"
#include "platform/http/LoopbackServer.h"
#include "support/SmsCenterProcess.h"

#include <gtest/gtest.h>

using gateway::Gateway;
using testsupport::SmsCenterFailure;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

namespace {

// The demo account the center starts with.
constexpr const char* DemoName = "demo-1234";
constexpr const char* DemoPassword = "demo123";

// Each test gets its own center process, started with an admin and no settle delay, together with
// short network limits and saved gateway settings.
class CenterFixture : public ::testing::Test {
protected:
    // SetUp runs after all members are built, so the saved state holds the settings from before
    // GatewayUrl is changed here.
    void SetUp() override { mdlGenel::GatewayUrl = center.url(); }

    SmsCenterProcess center{SmsCenterOptions().withAdmin().withSettleSeconds(0)};
    testsupport::ScopedLimits limits{testsupport::shortLimits()};

private:
    // Declared last, so it is destroyed first, before the limits and the center process.
    testsupport::SavedGatewayState m_saved;
};

} // namespace

// One way the center can fail, paired with the text that both request paths must hand back.
struct CenterFailureCase {
    const char* name;
    SmsCenterFailure failure;
    const char* answer;
    // Lets the test output name a case by its name instead of its bytes.
    friend void PrintTo(const CenterFailureCase& c, std::ostream* os) { *os << c.name; }
};

class CenterFailure : public CenterFixture, public ::testing::WithParamInterface<CenterFailureCase> {};

TEST_P(CenterFailure, PostRequestAndGatewayGiveTheAnswerOrMinusOne) {
    const std::string body = gateway::body::action4(DemoName, DemoPassword, gateway::ClientID());
    // The failure is set before each exchange, so the Gateway call meets it too, whether or not
    // the first request used it up.
    center.fail(GetParam().failure);
    EXPECT_EQ(mdlGenel::PostRequest(body), GetParam().answer);
    center.fail(GetParam().failure);
    Gateway gateway;
    EXPECT_EQ(gateway.GetInfo(DemoName, DemoPassword), GetParam().answer);
}

// The status code never reaches the caller: a 500 with the body 01 answers 01, and a 503 with an
// empty body answers the empty text. Only a dropped connection or a late answer gives -1.
INSTANTIATE_TEST_SUITE_P(
    Failures, CenterFailure,
    ::testing::Values(
        CenterFailureCase{"status_500_with_code", SmsCenterFailure::status(500, "01"), "01"},
        CenterFailureCase{"status_503_empty", SmsCenterFailure::status(503, ""), ""},
        CenterFailureCase{"proxy_page",
                          SmsCenterFailure::html("<HTML><BODY>Vekil sunucu girişi</BODY></HTML>"),
                          "<HTML><BODY>Vekil sunucu girişi</BODY></HTML>"},
        CenterFailureCase{"code", SmsCenterFailure::code("05"), "05"},
        CenterFailureCase{"dropped_connection", SmsCenterFailure::drop(), "-1"},
        CenterFailureCase{"no_answer_within_the_idle_time_out", SmsCenterFailure::delay(3000), "-1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CenterFixture, ProxyPageIsRecognisedByTheHtmlTests) {
    // With the default page, the test relies only on the HTML word test, and the answer must be
    // the page itself, not -1.
    center.fail(SmsCenterFailure::html());
    const std::string answer = Gateway().GetSystemTime(DemoName, DemoPassword);
    EXPECT_NE(answer, "-1");
    EXPECT_TRUE(gateway::containsHtmlWord(answer)) << answer;
}

TEST_F(CenterFixture, StoppedCenterIsMinusOne) {
    // Once the process is stopped nothing answers, so both the client and the bare post give -1.
    center.stop();
    EXPECT_EQ(Gateway().GetInfo(DemoName, DemoPassword), "-1");
    EXPECT_EQ(mdlGenel::PostRequest("x"), "-1");
}

TEST_F(CenterFixture, AccountInformationOfTheDemoAccount) {
    // The demo account starts with a credit of 1000 and two sender names in this order. A wrong
    // password answers 01 instead.
    const auto info = gateway::parseAccountInfo(Gateway().GetInfo(DemoName, DemoPassword));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->credit, "1000");
    EXPECT_EQ(info->senders, (std::vector<std::string>{"TAVRILO", "DEMO"}));
    EXPECT_EQ(Gateway().GetInfo(DemoName, "yanlış"), "01");
}

TEST_F(CenterFixture, ServerTimePassesTheAccountCheckOnlyWithTheRightAccount) {
    // The user and client code set here are joined into the demo name, so the post uses the right
    // account until the password is changed.
    mdlGenel::GatewayKind = "Tavrilo";
    mdlGenel::AccountUser = "demo";
    mdlGenel::AccountClientCode = "1234";
    mdlGenel::AccountPassword = DemoPassword;
    const std::string answer = mdlGenel::GetServerTime();
    EXPECT_FALSE(gateway::isErrorCode(answer)) << answer;
    EXPECT_FALSE(gateway::containsHtmlWord(answer)) << answer;
    mdlGenel::AccountPassword = "yanlış";
    EXPECT_EQ(mdlGenel::GetServerTime(), "01");
}

TEST_F(CenterFixture, BasketSendReachesTheCenterAsBuiltAndCanBeReportedOn) {
    Gateway gateway;
    gateway.addtosmsbasket("Toplanti saat 3te", "5321234567");
    gateway.addtosmsbasket("Kargonuz yola cikti", "5421234567");
    const std::string answer = gateway.sendsms(DemoName, DemoPassword, "TAVRILO", "");
    // The body is compared byte for byte: rows in the order they were added, the originator as
    // given, and an empty SDate when no time is passed.
    EXPECT_EQ(
        center.lastRequest("/sms/com.korvan"),
        "<MainmsgBody><UserName>demo-1234</UserName><PassWord>demo123</PassWord><Action>1</"
        "Action><ClientID>" +
            gateway::ClientID() +
            "</ClientID><Messages><Message><Mesgbody>Toplanti saat 3te</Mesgbody><Number>5321234567"
            "</Number></Message><Message><Mesgbody>Kargonuz yola cikti</Mesgbody><Number>5421234567"
            "</Number></Message></Messages><Originator>TAVRILO</Originator><SDate></SDate></MainmsgBody>");
    const auto id = gateway::messageIdOf(answer);
    ASSERT_TRUE(id.has_value()) << answer;
    // The successful send emptied the basket, so a second send answers -2 without posting
    // anything.
    EXPECT_EQ(gateway.sendsms(DemoName, DemoPassword, "TAVRILO", ""), "-2");

    // The message id read from the send answer finds both numbers in the status report.
    const std::string status = Gateway().getmsgstatus(DemoName, DemoPassword, *id);
    EXPECT_NE(status.find("5321234567"), std::string::npos) << status;
    EXPECT_NE(status.find("5421234567"), std::string::npos) << status;
}

TEST_F(CenterFixture, FailedBasketSendIsResentWholeOnceTheCenterAnswers) {
    Gateway gateway;
    gateway.addtosmsbasket("bir", "5321234567");
    gateway.addtosmsbasket("iki", "5421234567");
    // A dropped connection answers -1 and leaves both rows in the basket. The next send posts them
    // again in the same order and then empties the basket.
    center.fail(SmsCenterFailure::drop());
    EXPECT_EQ(gateway.sendsms(DemoName, DemoPassword, "DEMO", ""), "-1");
    EXPECT_EQ(gateway.basketCount(), 2);
    const auto id = gateway::messageIdOf(gateway.sendsms(DemoName, DemoPassword, "DEMO", ""));
    ASSERT_TRUE(id.has_value());
    EXPECT_NE(center.lastRequest("/sms/com.korvan")
                  .find("<Messages><Message><Mesgbody>bir</Mesgbody><Number>5321234567</Number></Message>"
                        "<Message><Mesgbody>iki</Mesgbody><Number>5421234567</Number></Message></Messages>"),
              std::string::npos);
    EXPECT_EQ(gateway.basketCount(), 0);
}
