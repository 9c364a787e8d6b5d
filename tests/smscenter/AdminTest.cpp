// The admin API: injected failures, and who may use it.

#include "Requests.h"
#include "smscenter/Server.h"
#include "support/SmsCenterProcess.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace smstest;
using testsupport::HttpHeaders;
using testsupport::HttpReply;
using testsupport::SmsCenterFailure;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

namespace {

// The answer to an info request on a fresh demo account: the credit, then each sender name, each
// followed by a line feed. A test that matches it shows that no failure rule is still waiting.
const std::string normalInfo = "1000\nTAVRILO\nDEMO\n";
// A list request for the unread incoming messages of the interactive demo account, in the form the
// incoming-SMS service expects. The tests use it to reach that service when aiming path-filtered
// failures at it.
const std::string colvaneList = "<ColvaneMain><UserName>demo</UserName><PassWord>demo123</"
                                "PassWord><Action>0</Action><List>REC UNREAD</List>"
                                "</ColvaneMain>";

// The fixture is built anew for each test, so each test starts its own server process with the
// admin API on and no settle delay.
class AdminTest : public testing::Test {
protected:
    // Posts an info request to the message-center path and returns the reply unchecked, so tests
    // can look at dropped or altered answers.
    HttpReply info() { return center.post("/sms/com.korvan", infoBody()); }

    SmsCenterProcess center{SmsCenterOptions().withAdmin().withSettleSeconds(0)};
};

// One row of the failure table: the failure to queue and what the next reply must look like. When
// answered is false, status and body are not checked. bodyIsPrefix matches body against the start
// of the reply only.
struct FailureCase {
    const char* what;
    SmsCenterFailure failure;
    bool answered;
    int status;
    std::string body;
    bool bodyIsPrefix = false;
};

TEST_F(AdminTest, EachFailureModeReplacesOneAnswer) {
    using F = SmsCenterFailure;
    // Each rule replaces a single answer, so every case checks the failed reply and then a normal
    // one. The proxy page is matched by its start only, because the test does not fix its full
    // text. The delay-only case must still give the normal answer.
    const std::vector<FailureCase> cases = {
        {"status 500 with a code", F::status(500, "01"), true, 500, "01"},
        {"status 502, empty", F::status(502), true, 502, ""},
        {"status 200 with junk", F::status(200, "junk"), true, 200, "junk"},
        {"status after a delay", F::status(503, "x").after(20), true, 503, "x"},
        {"proxy page", F::html(), true, 200, "<HTML>", true},
        {"own page", F::html("<html><body>giriş</body></html>"), true, 200,
         "<html><body>giriş</body></html>"},
        {"code 100", F::code("100"), true, 200, "100"},
        {"code 11", F::code("11"), true, 200, "11"},
        {"empty answer", F::code(""), true, 200, ""},
        {"dropped connection", F::drop(), false, 0, ""},
        {"delay only", F::delay(30), true, 200, normalInfo},
    };
    for (const auto& c : cases) {
        center.fail(c.failure);
        const HttpReply failed = info();
        EXPECT_EQ(failed.answered, c.answered) << c.what;
        if (c.answered) {
            EXPECT_EQ(failed.status, c.status) << c.what;
            if (c.bodyIsPrefix) {
                // rfind with start position 0 can only match at index 0, so it returns 0 exactly
                // when the body begins with the expected text.
                EXPECT_EQ(failed.body.rfind(c.body, 0), 0u) << c.what << ": " << failed.body;
            } else {
                EXPECT_EQ(failed.body, c.body) << c.what;
            }
        }
        // The follow-up request proves the rule was used up. A rule that stayed queued would make
        // this reply differ from normalInfo.
        const HttpReply next = info();
        EXPECT_EQ(next.status, 200) << "after " << c.what;
        EXPECT_EQ(next.body, normalInfo) << "after " << c.what;
    }
}

TEST_F(AdminTest, AFailedSendIsNotRecorded) {
    // Each failure meets one send. The final info answer still shows the full starting credit, so
    // none of these sends was charged.
    for (const auto& failure : {SmsCenterFailure::status(500, "11"), SmsCenterFailure::html(),
                                SmsCenterFailure::code("11"), SmsCenterFailure::drop()}) {
        center.fail(failure);
        // The check passes as long as the reply does not begin with "ID:", whatever else it holds.
        EXPECT_NE(center.post("/sms/com.korvan", sendBody("5321234567,")).body.rfind("ID:", 0), 0u)
            << failure.mode;
    }
    EXPECT_EQ(info().body, normalInfo);
}

TEST_F(AdminTest, CountFailsThatManyAnswersInARow) {
    // times(3) lets one rule answer three requests in a row before it is used up.
    center.fail(SmsCenterFailure::code("05").times(3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(info().body, "05") << i;
    }
    EXPECT_EQ(info().body, normalInfo);
}

TEST_F(AdminTest, RulesQueueInTheOrderGiven) {
    // A second fail call queues behind the first instead of replacing it. The rules are used in
    // the order given, and times(2) makes the second one cover two answers.
    center.fail(SmsCenterFailure::code("first"));
    center.fail(SmsCenterFailure::code("second").times(2));
    EXPECT_EQ(info().body, "first");
    EXPECT_EQ(info().body, "second");
    EXPECT_EQ(info().body, "second");
    EXPECT_EQ(info().body, normalInfo);
}

TEST_F(AdminTest, AnActionFilterLetsOtherActionsThrough) {
    // onAction(17) hits only date-range reports. The info request (Action 4) and the time request
    // get through. The first by-date request gets "100" and the next gets the normal "18" for a
    // range without sends. POSTs to "/" reach the message center as well.
    center.fail(SmsCenterFailure::code("100").onAction(17));
    EXPECT_EQ(info().body, normalInfo);
    EXPECT_NE(center.post("/", timeBody()).body, "100");
    EXPECT_EQ(center.post("/", byDateBody(day(0), day(0))).body, "100");
    EXPECT_EQ(center.post("/", byDateBody(day(0), day(0))).body, "18");
}

TEST_F(AdminTest, APathFilterLetsOtherPathsThrough) {
    // onPath limits the rule to the incoming-SMS service, so the message-center info request
    // passes. After the one failed list, the next list answers "ok 08", meaning nothing is unread.
    // The drop rule behaves the same way.
    center.fail(SmsCenterFailure::code("err 00").onPath("/colvane.asp"));
    EXPECT_EQ(info().body, normalInfo);
    EXPECT_EQ(center.post("/colvane.asp", colvaneList).body, "err 00");
    EXPECT_EQ(center.post("/colvane.asp", colvaneList).body, "ok 08");

    center.fail(SmsCenterFailure::drop().onPath("/colvane.asp"));
    EXPECT_FALSE(center.post("/colvane.asp", colvaneList).answered);
    EXPECT_EQ(center.post("/colvane.asp", colvaneList).body, "ok 08");
}

TEST_F(AdminTest, ResetForgetsQueuedFailures) {
    // resetFailures clears the whole queue, including a rule that still had five answers left.
    center.fail(SmsCenterFailure::drop().times(5));
    center.resetFailures();
    EXPECT_EQ(info().body, normalInfo);
}

TEST_F(AdminTest, FailuresDoNotTouchAdminCalls) {
    // setCredit does not use up the queued drop. The drop takes the next info request, and the one
    // after it shows the credit set to 7.
    center.fail(SmsCenterFailure::drop());
    center.setCredit("demo-1234", 7);
    EXPECT_FALSE(info().answered);
    EXPECT_EQ(info().body, "7\nTAVRILO\nDEMO\n");
}

TEST_F(AdminTest, LastRequestGivesTheBodyAsReceived) {
    // Without a path, lastRequest gives the latest body on any path. With a path it gives the
    // latest body on that path, and it throws for a path that never received a request.
    const std::string body = sendBody("5321234567,", "Merhaba [b]", "DEMO", scheduleDate(1, 9, 5));
    center.post("/sms/com.korvan", body);
    center.post("/colvane.asp", colvaneList);
    EXPECT_EQ(center.lastRequest(), colvaneList);
    EXPECT_EQ(center.lastRequest("/sms/com.korvan"), body);
    EXPECT_THROW(center.lastRequest("/elsewhere"), std::runtime_error);
}

TEST_F(AdminTest, AdminCallsAnswerToGetAsWell) {
    // Admin calls work over GET as well; the credit set here shows up in the next info answer.
    const HttpReply reply =
        testsupport::httpRequest(center.port(), "GET", "/admin/credit?account=demo-1234&credit=5", "");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(info().body, "5\nTAVRILO\nDEMO\n");
}

TEST_F(AdminTest, GetServesTheAdvertPageAndNothingElse) {
    // The advert page is the only GET this test accepts. GET on the message-center path gets 404,
    // although a POST there works.
    const HttpReply advert = testsupport::httpRequest(center.port(), "GET", "/reklam/?prm=Tavrilo", "");
    EXPECT_EQ(advert.status, 200);
    EXPECT_NE(advert.body.find("<html>"), std::string::npos);
    EXPECT_EQ(testsupport::httpRequest(center.port(), "GET", "/sms/com.korvan", "").status, 404);
}

TEST_F(AdminTest, BadAdminCallsAreRefused) {
    // 400 means a parameter is missing, unreadable or out of range, such as count 0, status 99 or
    // 600, a negative delay, or a fractional action. 404 means the parameters are readable but
    // name something that does not exist: an unknown account, packet 1001 before any send, or an
    // unknown admin call.
    const std::vector<std::tuple<std::string, int>> cases = {
        {"/admin/fail", 400},
        {"/admin/fail?mode=explode", 400},
        {"/admin/fail?mode=code&count=0", 400},
        {"/admin/fail?mode=code&count=x", 400},
        {"/admin/fail?mode=status&status=99", 400},
        {"/admin/fail?mode=status&status=600", 400},
        {"/admin/fail?mode=delay&ms=-1", 400},
        {"/admin/fail?mode=code&action=1.5", 400},
        {"/admin/inject?user=demo", 400},
        {"/admin/advance", 400},
        {"/admin/advance?seconds=soon", 400},
        {"/admin/credit?account=demo-1234&credit=-1", 400},
        {"/admin/credit?account=nobody-1&credit=1", 404},
        {"/admin/status?msgid=1001&gsm=5321234567&digit=10", 400},
        {"/admin/status?msgid=1001&gsm=5321234567&digit=3", 404},
        {"/admin/explode", 404},
    };
    for (const auto& [target, status] : cases) {
        EXPECT_EQ(center.post(target, "").status, status) << target;
    }
    // None of them queued a failure.
    EXPECT_EQ(info().body, normalInfo);
}

TEST_F(AdminTest, AdminCallsWithoutThePrintedTokenAreForbidden) {
    // adminToken() gives the token the server printed at start. Every refused case below goes
    // through rawHttpRequest with exactly the listed headers, over both GET and POST.
    const std::string token = center.adminToken();
    std::string wrong = token;
    // Sets the last character to '0', or to '1' when it already is '0'. The wrong token then has
    // the same length and differs only in its final place.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const std::vector<std::pair<const char*, HttpHeaders>> refused = {
        {"no token", {}},
        {"empty token", {{"X-Admin-Token", ""}}},
        {"last digit wrong", {{"X-Admin-Token", wrong}}},
        {"token cut short", {{"X-Admin-Token", token.substr(0, token.size() - 1)}}},
        {"token and more", {{"X-Admin-Token", token + "0"}}},
        {"token in another header", {{"Authorization", "Bearer " + token}}},
    };
    const std::string credit = "/admin/credit?account=demo-1234&credit=5";
    for (const auto& [what, headers] : refused) {
        for (const char* method : {"GET", "POST"}) {
            EXPECT_EQ(testsupport::rawHttpRequest(center.port(), method, credit, "", headers).status, 403)
                << what << " " << method;
        }
    }
    // Even the right token is refused when it is sent as a query parameter.
    EXPECT_EQ(testsupport::rawHttpRequest(center.port(), "GET", credit + "&token=" + token, "").status, 403)
        << "the token counts only in its header";
    EXPECT_EQ(info().body, normalInfo);

    // The body of the last request holds a password; it stays with the server.
    const HttpReply last = testsupport::rawHttpRequest(center.port(), "GET", "/admin/last-request", "");
    EXPECT_EQ(last.status, 403);
    // The 403 page must not carry the password that the earlier info requests sent.
    EXPECT_EQ(last.body.find(smstest::demoPassword), std::string::npos);

    // Only the exact token in X-Admin-Token is accepted. The credit it sets shows in the next info
    // answer.
    EXPECT_EQ(
        testsupport::rawHttpRequest(center.port(), "GET", credit, "", {{"X-Admin-Token", token}}).status,
        200);
    EXPECT_EQ(info().body, "5\nTAVRILO\nDEMO\n");
}

TEST(AdminToken, EveryStartPrintsAFreshRandomToken) {
    // Each start must print 64 lowercase hex characters, different between two processes and after
    // a restart. After the restart the old token gets 403, while the helper's own resetFailures
    // still succeeds.
    SmsCenterProcess first(SmsCenterOptions().withAdmin());
    SmsCenterProcess second(SmsCenterOptions().withAdmin());
    const std::string before = first.adminToken();
    EXPECT_EQ(before.size(), 64u);
    EXPECT_EQ(before.find_first_not_of("0123456789abcdef"), std::string::npos) << before;
    EXPECT_NE(second.adminToken(), before);
    first.restart();
    EXPECT_NE(first.adminToken(), before);
    EXPECT_EQ(
        testsupport::rawHttpRequest(first.port(), "GET", "/admin/reset", "", {{"X-Admin-Token", before}})
            .status,
        403);
    EXPECT_NO_THROW(first.resetFailures());
}

TEST(AdminToken, ComparedWhole) {
    // Tokens match only when equal in full: a first or last character that differs, a prefix, a
    // longer string or an empty string all fail.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"abc123", "abc123", true}, {"abc124", "abc123", false},  {"bbc123", "abc123", false},
        {"abc12", "abc123", false}, {"abc1234", "abc123", false}, {"", "abc123", false},
    };
    for (const auto& [given, expected, same] : cases) {
        EXPECT_EQ(smscenter::sameToken(given, expected), same) << given;
    }
}

TEST(AdminOff, WithoutTheAdminSwitchAdminCallsAreForbidden) {
    // Without withAdmin, every admin call gets 403 over both POST and GET, while the message
    // center answers as usual.
    SmsCenterProcess center;
    for (const std::string target :
         {"/admin/fail?mode=drop", "/admin/reset", "/admin/credit?account=demo-1234&credit=1"}) {
        EXPECT_EQ(center.post(target, "").status, 403) << target;
        EXPECT_EQ(testsupport::httpRequest(center.port(), "GET", target, "").status, 403) << target;
    }
    EXPECT_EQ(center.post("/sms/com.korvan", infoBody()).body, normalInfo);
}

} // namespace
