// The web addresses of every service, and the private page the Support form opens.

#include "DialogTestSupport.h"

#include "common/WebAddresses.h"
#include "dialogs/WebPages.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

using dialogtest::EnvOverride;

namespace {

// Returns the permission bits of the path itself, setuid, setgid and sticky included. lstat does
// not follow a symlink, so a link reports its own mode and not its target's. A failed lstat is
// recorded as a test failure, and the zeroed stat then yields 0.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, which
// the callers' comparisons then reject.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Each case either sets one variable or, with nullopt, leaves it unset, then compares the whole
// string returned by one address function. For example, a center base ending in two slashes still
// gives exactly one slash before the path.
TEST(WebAddresses, EachVariableItsDefaultAndOneSlashBeforeThePath) {
    using Address = std::function<std::string()>;
    // Holding the builders as std::function lets one table pair any of the six address functions
    // with the variable that drives it.
    const Address center = mdlGenel::MessageCenterUrl, colvane = mdlGenel::ColvaneUrl,
                  site = mdlGenel::ProductWebUrl, shown = mdlGenel::ProductWebAddress,
                  login = mdlGenel::LoginPageUrl, advert = mdlGenel::AdvertPageUrl;
    // Each case holds the variable to set, its value (nullopt for unset), a label for the failure
    // message, the function under test and the exact string it must return.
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
    // Cases run in table order. Each override's lifetime ends with its iteration, before the next
    // case sets the variable again.
    for (const auto& c : cases) {
        const EnvOverride variable(c.variable, c.value);
        // The failure message prints "(unset)" for nullopt, so an unset case and an empty-string
        // case stay distinguishable.
        EXPECT_EQ(c.address(), c.expected)
            << c.what << " with " << c.variable << "=" << c.value.value_or("(unset)");
    }
}

// An ampersand is escaped even inside an existing entity, so escaping twice doubles it. Both quote
// kinds are escaped, so the result can go into a quoted attribute. Non-ASCII text and the empty
// string pass through unchanged.
TEST(WebPages, HtmlEscapingCoversTextAndAttributeValues) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"abc şifre 1", "abc şifre 1"}, {"p&ss", "p&amp;ss"},   {"<b>", "&lt;b&gt;"},
        {"\"'", "&quot;&#39;"},         {"&amp;", "&amp;amp;"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dialogs::HtmlEscape(c.text), c.escaped) << c.text;
    }
}

// The page is only searched for fragments, so attribute order and the surrounding markup may
// change without failing this test. What must hold is the form action, each escaped value, the
// submit on load and a visible submit button.
TEST(WebPages, TheLoginPagePostsEveryValueEscapedToTheLoginAddress) {
    // The base's own path is dropped: the expected action keeps only the scheme, host and port,
    // then adds the login path.
    const EnvOverride web("TAVRILO_WEB_URL", "http://127.0.0.1:8080/ana");
    const std::string page = dialogs::LoginFormPage("ali \"veli\"", "p&ss<1>'x", "47&11");
    for (const char* part : {
             "<form id=\"login\" method=\"post\" action=\"http://127.0.0.1:8080/sms/login.asp\"",
             "name=\"username\" value=\"ali &quot;veli&quot;\"",
             "name=\"password\" value=\"p&amp;ss&lt;1&gt;&#39;x\"",
             "name=\"company\" value=\"47&amp;11\"",
             "onload=\"document.getElementById('login').submit()\"",
             "<button type=\"submit\">",
         }) {
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    }
    // This rules out the raw password appearing anywhere unescaped, which the fragment search
    // alone would not catch.
    EXPECT_EQ(page.find("p&ss<1>"), std::string::npos);
}

// Two pages written under the same runtime directory must get distinct names. Each must lie
// directly in that directory, be readable and writable by its owner alone, and hold exactly the
// given text.
TEST(WebPages, APrivatePageIsANewFileOnlyItsOwnerCanRead) {
    const testing_support::TempDir runtime;
    const EnvOverride runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());
    const auto first = dialogs::WritePrivatePage("<p>bir</p>");
    const auto second = dialogs::WritePrivatePage("<p>iki</p>");
    EXPECT_NE(first, second);
    for (const auto& [page, text] : {std::pair{first, "<p>bir</p>"}, std::pair{second, "<p>iki</p>"}}) {
        EXPECT_EQ(page.parent_path(), runtime.path());
        EXPECT_EQ(page.extension(), ".html");
        EXPECT_EQ(modeOf(page), 0600u);
        EXPECT_EQ(contentOf(page), text);
    }
}

// An unset, empty or relative runtime directory is each treated as unusable. Pages then go into a
// per-user directory under TMPDIR, named with the effective user id and holding mode 0700.
TEST(WebPages, WithoutARuntimeDirectoryPagesGoToOurOwnPrivateTemporaryDirectory) {
    const testing_support::TempDir temp;
    const EnvOverride tmp("TMPDIR", temp.path().string());
    // For example, with TMPDIR at /x and an effective user id of 1000, the expected directory is
    // /x/tavrilo-1000.
    const std::filesystem::path own = temp.path() / ("tavrilo-" + std::to_string(::geteuid()));
    const std::optional<std::string> unusableRuntimeDirs[] = {std::nullopt, "", "relative/dir"};
    for (const auto& runtime : unusableRuntimeDirs) {
        const EnvOverride runtimeDir("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(dialogs::PrivatePageDirectory(), own);
        const auto page = dialogs::WritePrivatePage("x");
        EXPECT_EQ(page.parent_path(), own);
        EXPECT_EQ(modeOf(own), 0700u);
        EXPECT_EQ(modeOf(page), 0600u);
    }

    // A directory of that name that others can enter, or that is no directory, is not ours to use.
    const EnvOverride runtimeDir("XDG_RUNTIME_DIR", std::nullopt);
    ::chmod(own.c_str(), 0755);
    // Once chmod has opened the directory to 0755, the existing directory is refused with
    // runtime_error, not reused.
    EXPECT_THROW(dialogs::PrivatePageDirectory(), std::runtime_error);
    std::filesystem::remove_all(own);
    std::filesystem::create_directory_symlink(temp.path(), own);
    // A symlink of that name pointing at a real directory is refused as well.
    EXPECT_THROW(dialogs::PrivatePageDirectory(), std::runtime_error);
}

// Removals are scheduled through the Qt event loop, so an application object is needed first. The
// loop is then pumped for up to 100 rounds until the zero-delay page disappears.
TEST(WebPages, PrivatePagesAreRemovedOnceTheirTimeIsUpOrAllAtOnce) {
    dialogtest::app();
    const testing_support::TempDir runtime;
    const EnvOverride runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());

    const auto soon = dialogs::WritePrivatePage("soon");
    const auto later = dialogs::WritePrivatePage("later");
    dialogs::RemovePrivatePageLater(soon, std::chrono::milliseconds(0));
    // With no delay given, the page must survive the pumping above. RemovePrivatePages then
    // deletes it at once, without waiting for its time.
    dialogs::RemovePrivatePageLater(later);
    for (int i = 0; i < 100 && std::filesystem::exists(soon); ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(std::filesystem::exists(soon));
    EXPECT_TRUE(std::filesystem::exists(later)) << "a minute has not passed";

    dialogs::RemovePrivatePages();
    EXPECT_FALSE(std::filesystem::exists(later));
}

// A gateway other than Tavrilo gets the web address unchanged and no file. For Tavrilo the account
// goes into a private login page opened by a file URL, so the password appears in the file but
// never in the URL.
TEST(WebPages, SupportPageByGateway) {
    const testing_support::TempDir runtime;
    const EnvOverride runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());
    const EnvOverride web("TAVRILO_WEB_URL", "https://web.example/destek");

    const auto site = dialogs::SupportPageFor("Nettaro", "ali", "p&ss", "");
    EXPECT_EQ(site.url, "https://web.example/destek");
    EXPECT_TRUE(site.file.empty());

    const auto login = dialogs::SupportPageFor("Tavrilo", "ali veli", "gizli-şifre", "4711");
    ASSERT_FALSE(login.file.empty());
    EXPECT_EQ(login.url, "file://" + login.file.string());
    EXPECT_EQ(login.url.find("gizli"), std::string::npos);
    EXPECT_NE(contentOf(login.file).find("value=\"gizli-şifre\""), std::string::npos);
    // The file is removed here by hand, since no timed removal was scheduled for it.
    std::filesystem::remove(login.file);

    // Where no private page can be written, the login page itself opens, with nothing of the account.
    const EnvOverride nowhere("XDG_RUNTIME_DIR", (runtime.path() / "missing").string());
    // With the runtime directory pointing at a path that does not exist, the page cannot be
    // written. The result is then the bare login address with an empty file path.
    const auto bare = dialogs::SupportPageFor("Tavrilo", "ali veli", "gizli-şifre", "4711");
    EXPECT_EQ(bare.url, "https://web.example/sms/login.asp");
    EXPECT_TRUE(bare.file.empty());
}
