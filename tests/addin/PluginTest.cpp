// The plug-in module as the host sees it: a library opened by path, four entry points found by name.

#include "hostapi/HostApi.h"

#include "EnvOverride.h"
#include "support/TempDir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

using testing_support::EnvOverride;
using testing_support::TempDir;

namespace {

const std::filesystem::path kModule = std::filesystem::path(TAVRILO_ADDIN_DIR) / "tavrilo.so";

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Never unloaded, as the host never unloads a plug-in library.
        m_handle = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // RTLD_NOW makes any unresolved symbol fail the load here, and the test stops with
        // dlerror's text.
        ASSERT_NE(m_handle, nullptr) << ::dlerror();
    }
    void TearDown() override {
        // Under RTLD_NODELETE this only drops the handle: the module stays mapped, so its static
        // state carries over into the next test.
        if (m_handle != nullptr) {
            ::dlclose(m_handle);
        }
    }

    // Casts the raw dlsym result to the entry point's function type; a missing symbol comes back
    // as a null pointer, which callers assert against.
    template <class Fn> Fn entry(const char* name) { return reinterpret_cast<Fn>(::dlsym(m_handle, name)); }

    std::string registrationText() const {
        // The file sits under the XDG_CONFIG_HOME set by m_config; if it is absent, nothing is
        // read and this returns an empty string.
        std::ifstream in(m_dir / "mailhost" / "addins" / "Tavrilo.Client.ini");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void* m_handle = nullptr;
    TempDir m_dir;
    // Declared after m_dir, and members are built in declaration order, so the folder exists
    // before the variable is set to it.
    EnvOverride m_config{"XDG_CONFIG_HOME", m_dir.path().string()};
};

} // namespace

TEST_F(PluginTest, TheModuleIsNamedWithoutPrefixAndLiesBesideTheDatabase) {
    EXPECT_TRUE(std::filesystem::is_regular_file(kModule));
    EXPECT_TRUE(std::filesystem::is_regular_file(kModule.parent_path() / "bronteks.db"));
}

TEST_F(PluginTest, ExportsTheFourEntryPointsAndHidesTheRest) {
    for (const char* name :
         {kMailhostCreateAddIn, kMailhostDestroyAddIn, kMailhostRegister, kMailhostUnregister}) {
        EXPECT_NE(::dlsym(m_handle, name), nullptr) << name;
    }
    // Program-wide state and the connection class of the add-in are its own, never the host's.
    for (const char* name : {"_ZN8mdlGenel14AddinConnectedE", "_ZN8mdlGenel10OutlookAppE",
                             "_ZN5addin6Client12OnConnectionERKSt10shared_ptrIN4host11ApplicationEEiRNS2_"
                             "13AddInInstanceERKNS2_11CustomArrayE",
                             "_ZN5forms4LoadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"}) {
        // Each of these names must fail to resolve from outside the module.
        EXPECT_EQ(::dlsym(m_handle, name), nullptr) << name;
    }
}

TEST_F(PluginTest, RegisteringThroughTheEntryPointWritesTheModulesOwnPath) {
    const auto registerAddIn = entry<MailhostRegisterFn>(kMailhostRegister);
    const auto unregisterAddIn = entry<MailhostUnregisterFn>(kMailhostUnregister);
    ASSERT_NE(registerAddIn, nullptr);
    ASSERT_NE(unregisterAddIn, nullptr);
    std::array<char, 256> error{};
    // A non-empty start shows that success actively writes an empty message rather than leaving
    // the buffer untouched.
    error[0] = 'x';
    // A null path registers the module by its own location, and that location is written in
    // canonical form.
    ASSERT_EQ(registerAddIn(nullptr, error.data(), static_cast<int>(error.size())), 0) << error.data();
    EXPECT_STREQ(error.data(), "");
    const std::string expected = "FriendlyName=Tavrilo\nDescription=Microsoft Tavrilo Addin\nLoadBehavior=3\n"
                                 "CommandLineSafe=0\nPath=" +
                                 std::filesystem::canonical(kModule).string() + "\n";
    EXPECT_EQ(registrationText(), expected);

    // An explicit path is stored only lexically normalized, not canonicalized, so any symlinks in
    // it are kept as given.
    ASSERT_EQ(registerAddIn(kModule.c_str(), error.data(), static_cast<int>(error.size())), 0)
        << error.data();
    EXPECT_EQ(registrationText(),
              "FriendlyName=Tavrilo\nDescription=Microsoft Tavrilo Addin\nLoadBehavior=3\n"
              "CommandLineSafe=0\nPath=" +
                  kModule.lexically_normal().string() + "\n");

    // Unregistering takes no path: it removes the file by its fixed name.
    ASSERT_EQ(unregisterAddIn(error.data(), static_cast<int>(error.size())), 0) << error.data();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "mailhost" / "addins" / "Tavrilo.Client.ini"));
}

TEST_F(PluginTest, AFailedRegistrationReturnsNonZeroWithItsMessageCutToTheBuffer) {
    const auto registerAddIn = entry<MailhostRegisterFn>(kMailhostRegister);
    ASSERT_NE(registerAddIn, nullptr);
    const std::string missing = (m_dir / "missing.so").string();
    std::array<char, 256> full{};
    // A library that does not exist fails with a non-zero result and a message that names the
    // path.
    EXPECT_NE(registerAddIn(missing.c_str(), full.data(), static_cast<int>(full.size())), 0);
    EXPECT_NE(std::string(full.data()).find(missing), std::string::npos) << full.data();

    std::array<char, 8> small{};
    small.fill('#');
    // Only 5 of the 8 bytes are offered: the message is cut to 4 characters plus its terminator,
    // and byte 5 keeps its '#'.
    EXPECT_NE(registerAddIn(missing.c_str(), small.data(), 5), 0);
    EXPECT_EQ(std::string(small.data()), std::string(full.data(), 4));
    EXPECT_EQ(small[5], '#');
    // With a null buffer of size 0, failure still shows in the return value.
    EXPECT_NE(registerAddIn(missing.c_str(), nullptr, 0), 0);
}
