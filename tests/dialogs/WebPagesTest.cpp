// The addresses the Support form opens.

#include "DialogTestSupport.h"

#include "dialogs/WebPages.h"

using dialogtest::EnvOverride;

TEST(WebPages, PercentEncodingKeepsOnlyUnreservedCharacters) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"}, {"p&ss=1", "p%26ss%3D1"}, {"a b+c", "a%20b%2Bc"},
        {"#?/%", "%23%3F%2F%25"},           {"şifre", "%C5%9Fifre"},  {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dialogs::PercentEncode(c.text), c.encoded) << c.text;
    }
}

TEST(WebPages, DefaultsLieUnderTheReservedDomain) {
    const EnvOverride web("TAVRILO_WEB_URL", std::nullopt);
    EXPECT_EQ(dialogs::ProductWebUrl(), "https://www.tavrilo.example");
    EXPECT_EQ(dialogs::ProductWebAddress(), "www.tavrilo.example");
    EXPECT_EQ(dialogs::LoginPageUrl("ali", "x", "4711"),
              "https://www.tavrilo.example/sms/login.asp?username=ali&password=x&company=4711");
}

TEST(WebPages, AnEmptyOverrideCountsAsNone) {
    const EnvOverride web("TAVRILO_WEB_URL", "");
    EXPECT_EQ(dialogs::ProductWebUrl(), "https://www.tavrilo.example");
}

TEST(WebPages, LoginPageTakesTheHostOfTheOverrideAndAlwaysHttps) {
    const struct {
        const char* site;
        const char* loginBase;
        const char* address;
    } cases[] = {
        {"http://127.0.0.1:8080", "https://127.0.0.1:8080/sms/login.asp", "127.0.0.1:8080"},
        {"https://sms.tavrilo.example:8443/giris?x=1", "https://sms.tavrilo.example:8443/sms/login.asp",
         "sms.tavrilo.example:8443"},
        {"https://user:pw@web.example/", "https://web.example/sms/login.asp", "web.example"},
        {"web.example", "https://web.example/sms/login.asp", "web.example"},
    };
    for (const auto& c : cases) {
        const EnvOverride web("TAVRILO_WEB_URL", std::string(c.site));
        EXPECT_EQ(dialogs::LoginPageUrl("a", "b", "c"),
                  std::string(c.loginBase) + "?username=a&password=b&company=c")
            << c.site;
        EXPECT_EQ(dialogs::ProductWebAddress(), c.address) << c.site;
    }
}

TEST(WebPages, SupportPageByGateway) {
    const EnvOverride web("TAVRILO_WEB_URL", "https://web.example/destek");
    EXPECT_EQ(dialogs::SupportPageUrl("Tavrilo", "ali veli", "p&ss#1", "47 11"),
              "https://web.example/sms/login.asp?username=ali%20veli&password=p%26ss%231&company=47%2011");
    EXPECT_EQ(dialogs::SupportPageUrl("Nettaro", "ali", "p&ss", ""), "https://web.example/destek");
}
