// The web addresses of every service, and the pages the Support form opens.

#include "DialogTestSupport.h"

#include "common/WebAddresses.h"
#include "dialogs/WebPages.h"

#include <functional>
#include <optional>

using dialogtest::EnvOverride;

TEST(WebAddresses, EachVariableItsDefaultAndOneSlashBeforeThePath) {
    using Address = std::function<std::string()>;
    const Address center = mdlGenel::MessageCenterUrl, colvane = mdlGenel::ColvaneUrl,
                  site = mdlGenel::ProductWebUrl, shown = mdlGenel::ProductWebAddress,
                  login = mdlGenel::LoginPageUrl, advert = mdlGenel::AdvertPageUrl;
    const struct {
        const char* variable;
        std::optional<std::string> value;
        const char* what;
        Address address;
        const char* expected;
    } cases[] = {
        // Defaults under the reserved domain, for unset and empty alike.
        {"TAVRILO_CENTER_URL", std::nullopt, "center", center, "https://sms.tavrilo.example/sms/com.korvan"},
        {"TAVRILO_CENTER_URL", "", "center", center, "https://sms.tavrilo.example/sms/com.korvan"},
        {"TAVRILO_COLVANE_URL", std::nullopt, "colvane", colvane,
         "http://colvane.tavrilo.example/colvane.asp"},
        {"TAVRILO_COLVANE_URL", "", "colvane", colvane, "http://colvane.tavrilo.example/colvane.asp"},
        {"TAVRILO_WEB_URL", std::nullopt, "site", site, "https://www.tavrilo.example"},
        {"TAVRILO_WEB_URL", "", "site", site, "https://www.tavrilo.example"},
        {"TAVRILO_WEB_URL", std::nullopt, "shown", shown, "www.tavrilo.example"},
        {"TAVRILO_WEB_URL", std::nullopt, "login", login, "https://www.tavrilo.example/sms/login.asp"},
        {"TAVRILO_WEB_URL", std::nullopt, "advert", advert, "http://www.tavrilo.example/reklam/?prm=Tavrilo"},
        // A path joins its base with one slash, however many the base ends with.
        {"TAVRILO_CENTER_URL", "http://127.0.0.1:8080", "center", center,
         "http://127.0.0.1:8080/sms/com.korvan"},
        {"TAVRILO_CENTER_URL", "http://127.0.0.1:8080/", "center", center,
         "http://127.0.0.1:8080/sms/com.korvan"},
        {"TAVRILO_CENTER_URL", "http://127.0.0.1:8080//", "center", center,
         "http://127.0.0.1:8080/sms/com.korvan"},
        {"TAVRILO_CENTER_URL", "https://kurum.example/sms/", "center", center,
         "https://kurum.example/sms/sms/com.korvan"},
        {"TAVRILO_COLVANE_URL", "http://127.0.0.1:8080", "colvane", colvane,
         "http://127.0.0.1:8080/colvane.asp"},
        {"TAVRILO_COLVANE_URL", "http://127.0.0.1:8080/", "colvane", colvane,
         "http://127.0.0.1:8080/colvane.asp"},
        // The web site opens as given; its pages lie on its host, the login page over its own scheme.
        {"TAVRILO_WEB_URL", "https://web.example/destek/", "site", site, "https://web.example/destek/"},
        {"TAVRILO_WEB_URL", "http://127.0.0.1:8080", "login", login, "http://127.0.0.1:8080/sms/login.asp"},
        {"TAVRILO_WEB_URL", "http://127.0.0.1:8080/", "login", login, "http://127.0.0.1:8080/sms/login.asp"},
        {"TAVRILO_WEB_URL", "https://sms.tavrilo.example:8443/giris?x=1", "login", login,
         "https://sms.tavrilo.example:8443/sms/login.asp"},
        {"TAVRILO_WEB_URL", "https://user:pw@web.example/", "login", login,
         "https://web.example/sms/login.asp"},
        {"TAVRILO_WEB_URL", "web.example", "login", login, "https://web.example/sms/login.asp"},
        {"TAVRILO_WEB_URL", "https://sms.tavrilo.example:8443/giris?x=1", "advert", advert,
         "http://sms.tavrilo.example:8443/reklam/?prm=Tavrilo"},
        {"TAVRILO_WEB_URL", "http://127.0.0.1:8080/", "advert", advert,
         "http://127.0.0.1:8080/reklam/?prm=Tavrilo"},
        {"TAVRILO_WEB_URL", "http://127.0.0.1:8080", "shown", shown, "127.0.0.1:8080"},
        {"TAVRILO_WEB_URL", "https://sms.tavrilo.example:8443/giris?x=1", "shown", shown,
         "sms.tavrilo.example:8443"},
        {"TAVRILO_WEB_URL", "https://user:pw@web.example/", "shown", shown, "web.example"},
        {"TAVRILO_WEB_URL", "web.example", "shown", shown, "web.example"},
    };
    for (const auto& c : cases) {
        const EnvOverride variable(c.variable, c.value);
        EXPECT_EQ(c.address(), c.expected)
            << c.what << " with " << c.variable << "=" << c.value.value_or("(unset)");
    }
}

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

TEST(WebPages, SupportPageByGateway) {
    const EnvOverride web("TAVRILO_WEB_URL", "https://web.example/destek");
    EXPECT_EQ(dialogs::SupportPageUrl("Tavrilo", "ali veli", "p&ss#1", "47 11"),
              "https://web.example/sms/login.asp?username=ali%20veli&password=p%26ss%231&company=47%2011");
    EXPECT_EQ(dialogs::SupportPageUrl("Nettaro", "ali", "p&ss", ""), "https://web.example/destek");
}
