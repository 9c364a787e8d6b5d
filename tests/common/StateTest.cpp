/*
 * Checks the shared state in mdlGenel and the Clock helpers: account names by gateway, ResetState
 * returning every field set here to empty or zero with the local database closed, the add-in and
 * user data folders, and a fixed clock with its database format. The tests write the globals
 * directly, so most of them put back what they change, by reset, by clearing the folder or by
 * restoring environment variables.
 */
#include "common/State.h"
#include "common/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

TEST(State, AccountNameByGateway) {
    const struct {
        const char* gateway;
        const char* user;
        const char* code;
        const char* expected;
    } cases[] = {
        {"Tavrilo", "ali", "1234", "ali-1234"},
        {"Tavrilo", "ali", "", "ali-"},
        {"Nettaro", "ali", "1234", "ali"},
        {"", "ali", "1234", "ali"},
    };
    // Only the first gateway in the table joins user and code with a dash, keeping the dash when
    // the code is empty; the other and an empty gateway give the user alone.
    for (const auto& c : cases) {
        mdlGenel::GatewayKind = c.gateway;
        mdlGenel::AccountUser = c.user;
        mdlGenel::AccountClientCode = c.code;
        EXPECT_EQ(mdlGenel::AccountName(), c.expected) << c.gateway;
    }
    mdlGenel::ResetState();
}

TEST(State, ResetPutsEverythingBack) {
    mdlGenel::GatewayKind = "Nettaro";
    mdlGenel::AccountPassword = "secret";
    mdlGenel::IptalIstendi = true;
    mdlGenel::ToplamKayit = 5;
    mdlGenel::IslenenKayit = 3;
    mdlGenel::HataAdimi = "1";
    mdlGenel::ErrorContextMessage = "x";
    mdlGenel::ResetState();
    EXPECT_EQ(mdlGenel::GatewayKind, "");
    EXPECT_EQ(mdlGenel::AccountPassword, "");
    EXPECT_FALSE(mdlGenel::IptalIstendi);
    EXPECT_EQ(mdlGenel::ToplamKayit, 0);
    EXPECT_EQ(mdlGenel::IslenenKayit, 0);
    EXPECT_EQ(mdlGenel::HataAdimi, "");
    EXPECT_EQ(mdlGenel::ErrorContextMessage, "");
    EXPECT_EQ(mdlGenel::LocalDb().state(), db::ObjectState::Closed);
}

TEST(State, AddinFolderIsTheModuleFolderUnlessSet) {
    // An empty path clears any folder set before, so AddinFolder falls back to the running
    // module's folder.
    mdlGenel::SetAddinFolder({});
    // In this test program the code lives in the executable itself.
    EXPECT_TRUE(std::filesystem::exists(mdlGenel::AddinFolder() / "test_common"));
    mdlGenel::SetAddinFolder("/opt/x");
    EXPECT_EQ(mdlGenel::AddinFolder(), "/opt/x");
    mdlGenel::SetAddinFolder({});
}

// The user's data folder: an absolute XDG_DATA_HOME, otherwise ~/.local/share.
TEST(State, UserDataFolderFollowsXdgDataHome) {
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // Keeps unset apart from empty so restore can put back exactly what the caller had,
        // unsetting where nothing was set.
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    };
    const std::optional<std::string> dataHome = saved("XDG_DATA_HOME");
    const std::optional<std::string> home = saved("HOME");
    const struct {
        std::optional<std::string> dataHome;
        const char* expected;
    } cases[] = {
        {"/srv/veri", "/srv/veri/tavrilo"},
        {"/srv/veri/", "/srv/veri/tavrilo"},
        {std::nullopt, "/home/ayse/.local/share/tavrilo"},
        {"", "/home/ayse/.local/share/tavrilo"},
        {"relative/data", "/home/ayse/.local/share/tavrilo"},
    };
    // HOME is fixed so the fallback paths are known; an empty or relative XDG_DATA_HOME falls back
    // like an unset one, and lexically_normal lets the trailing-slash case match.
    setenv("HOME", "/home/ayse", 1);
    for (const auto& c : cases) {
        restore("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(mdlGenel::UserDataFolder().lexically_normal(), std::filesystem::path(c.expected))
            << c.dataHome.value_or("(unset)");
    }
    restore("XDG_DATA_HOME", dataHome);
    restore("HOME", home);
}

TEST(Clock, InjectedTimeAndDatabaseFormat) {
    setenv("TZ", "Europe/Istanbul", 1);
    // tzset makes the new TZ take effect, so the local conversions below use one fixed zone on any
    // machine.
    tzset();
    const auto instant = fromLocal(LocalDateTime{2026, 3, 14, 9, 5, 7});
    Clock::setFixed(instant);
    EXPECT_EQ(Clock::now(), instant);
    EXPECT_EQ(formatDbDateTime(Clock::now()), "2026-03-14 09:05:07");
    const LocalDateTime back = toLocal(instant);
    EXPECT_EQ(back.hour, 9);
    EXPECT_EQ(back.day, 14);
    Clock::reset();
    EXPECT_NE(Clock::now(), instant);
}
