/*
 * Tests that the mail host's command-line parser reads each option in both its spaced and its
 * equals form and refuses unknown or conflicting arguments, and that a display is reported when
 * any of three environment variables is set. Each test walks a table of cases. Parse results are
 * compared through a one-line rendering, so a failure shows the whole outcome at once.
 */
#include "mailhost/CommandLine.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace {

// What was read, in one line: the options given, in a fixed order, or the error.
std::string describe(const mailhost::CommandLine& line) {
    if (!line.error.empty()) {
        return "error: " + line.error;
    }
    std::string text;
    // Empty paths are skipped, so an option not given leaves no trace; each one given ends in a
    // blank, as in "store=/s ".
    const auto add = [&](const char* name, const std::filesystem::path& value) {
        if (!value.empty()) {
            text += std::string(name) + "=" + value.string() + " ";
        }
    };
    add("store", line.store);
    add("config", line.config);
    add("register", line.registerPath);
    add("unregister", line.unregisterPath);
    add("screenshot", line.screenshot);
    text += line.automation ? "automation " : "";
    text += line.help ? "help " : "";
    return text;
}

TEST(CommandLine, ReadsEveryOptionInBothFormsAndRefusesWhatItDoesNotKnow) {
    const struct {
        std::vector<std::string> arguments;
        std::string read;
    } cases[] = {
        {{}, ""},
        {{"--store", "/s"}, "store=/s "},
        {{"--store=/s", "--automation"}, "store=/s automation "},
        {{"--config", "/c", "--register", "build/addin/tavrilo.so"},
         "config=/c register=build/addin/tavrilo.so "},
        {{"--unregister=/p.so"}, "unregister=/p.so "},
        {{"--screenshot", "shot.png"}, "screenshot=shot.png "},
        {{"--help"}, "help "},
        {{"-h"}, "help "},
        {{"--store"}, "error: --store needs a value"},
        {{"--store="}, "error: --store needs a value"},
        {{"--automation=1"}, "error: --automation takes no value"},
        {{"--register", "a.so", "--unregister", "a.so"},
         "error: --register and --unregister cannot be given together"},
        {{"--stor", "/s"}, "error: unknown argument --stor"},
        {{"inbox"}, "error: unknown argument inbox"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& argument : c.arguments) {
            joined += argument + " ";
        }
        // The joined arguments are printed on failure, since the cases carry no names of their
        // own.
        EXPECT_EQ(describe(mailhost::parseCommandLine(c.arguments)), c.read) << joined;
    }
}

TEST(CommandLine, ADisplayIsAnyOfTheDisplayVariablesOrAnExplicitPlatform) {
    using mailhost_test::EnvOverride;
    const struct {
        std::optional<std::string> display, wayland, platform;
        bool available;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false}, {"", "", "", false},
        {":0", std::nullopt, std::nullopt, true},          {std::nullopt, "wayland-0", std::nullopt, true},
        {std::nullopt, std::nullopt, "offscreen", true},
    };
    // The case with all three variables set to empty strings expects no display, so an empty value
    // counts the same as an unset one.
    for (const auto& c : cases) {
        // Each override restores the variable's earlier value at the end of the iteration, so one
        // case does not leak into the next or into later tests.
        EnvOverride display("DISPLAY", c.display);
        EnvOverride wayland("WAYLAND_DISPLAY", c.wayland);
        EnvOverride platform("QT_QPA_PLATFORM", c.platform);
        EXPECT_EQ(mailhost::displayAvailable(), c.available)
            << c.display.value_or("-") << " " << c.wayland.value_or("-") << " " << c.platform.value_or("-");
    }
}

} // namespace
