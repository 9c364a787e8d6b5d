// The web login page the Support form's private page posts to.

#include "smscenter/LoginPage.h"
#include "support/SmsCenterProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

namespace {

// An internet account whose name, client code and password hold characters that need escaping both
// in a form and in HTML, and an intranet account without a client code.
const char* const accounts = R"([account]
user = ali<b>
client = 4711
password = p&ss=1+x
[account]
user = kurum
password = gizli
intranet = yes
)";

class LoginPageTest : public testing::Test {
protected:
    // Posts the body form-encoded, the way a browser submits the login form.
    testsupport::HttpReply login(const std::string& form) {
        return testsupport::rawHttpRequest(center.port(), "POST", "/sms/login.asp", form,
                                           {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

    SmsCenterProcess center{SmsCenterOptions().withAccounts(accounts)};
};

TEST_F(LoginPageTest, AValidAccountIsWelcomedByName) {
    // The welcome shows the user name HTML-escaped. The order of the fields does not matter, and
    // the intranet account logs in with an empty company.
    const struct {
        const char* what;
        std::string form;
        const char* welcome;
    } cases[] = {
        {"internet account, escaped values", "username=ali%3Cb%3E&password=p%26ss%3D1%2Bx&company=4711",
         "Hoş geldiniz, ali&lt;b&gt;"},
        {"fields in another order", "company=4711&password=p%26ss%3D1%2Bx&username=ali%3Cb%3E",
         "Hoş geldiniz, ali&lt;b&gt;"},
        {"intranet account without a company",
         "username=kurum&password=gizli&company=", "Hoş geldiniz, kurum"},
    };
    for (const auto& c : cases) {
        const auto reply = login(c.form);
        EXPECT_EQ(reply.status, 200) << c.what;
        EXPECT_NE(reply.body.find(c.welcome), std::string::npos) << c.what << ": " << reply.body;
    }
}

TEST_F(LoginPageTest, AnyOtherFormIsRefusedWithAShortPage) {
    // Each of these gets a 403 with the short failure page and no welcome. The cases are a wrong
    // client code, an empty or missing password, a client code given to the intranet account, and
    // empty or blank forms.
    for (const std::string form : {
             "username=ali%3Cb%3E&password=p%26ss%3D1+x&company=4711", // "+" is a blank, not a plus
             "username=ali%3Cb%3E&password=p%26ss%3D1%2Bx&company=4712",
             "username=ali%3Cb%3E&password=&company=4711",
             "username=ali%3Cb%3E&company=4711",
             "username=kurum&password=gizli&company=1",
             "username=&password=&company=",
             "",
         }) {
        const auto reply = login(form);
        EXPECT_EQ(reply.status, 403) << form;
        EXPECT_NE(reply.body.find("Giriş yapılamadı"), std::string::npos) << form;
        EXPECT_EQ(reply.body.find("Hoş geldiniz"), std::string::npos) << form;
    }
}

TEST_F(LoginPageTest, GetShowsAFormThatPostsToThePage) {
    // The GET page must hold a POST form back to the same path with the three field names the POST
    // handler reads.
    const auto reply = testsupport::rawHttpRequest(center.port(), "GET", "/sms/login.asp", "");
    EXPECT_EQ(reply.status, 200);
    for (const char* part : {"<form method=\"post\" action=\"/sms/login.asp\"", "name=\"username\"",
                             "name=\"password\"", "name=\"company\""}) {
        EXPECT_NE(reply.body.find(part), std::string::npos) << part;
    }
}

TEST(LoginForm, FieldsAreDecodedLikeABrowserEncodesThem) {
    // '+' becomes a blank and %XX becomes a byte, so a UTF-8 sequence decodes whole. An escape
    // that cannot be read stays as typed, and a field without '=' gets an empty value. When a name
    // repeats, the first value wins, and empty pieces between '&' are skipped.
    const std::vector<std::pair<std::string, std::map<std::string, std::string>>> cases = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=x+y%20z", {{"a", "x y z"}}},
        {"a=%C5%9Fifre%26%3D%2B", {{"a", "şifre&=+"}}},
        {"a=%zz%4", {{"a", "%zz%4"}}},
        {"a&b=&=c", {{"a", ""}, {"b", ""}, {"", "c"}}},
        {"a=1&a=2", {{"a", "1"}}},
        {"&&a=1&", {{"a", "1"}}},
        {"", {}},
    };
    for (const auto& [body, fields] : cases) {
        EXPECT_EQ(smscenter::parseFormFields(body), fields) << body;
    }
}

} // namespace
