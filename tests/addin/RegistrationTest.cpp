/*
 * Checks addin::RegisterAddin, UnregisterAddin, RegistrationFile and RegistrationFolder.
 * Registering writes key=value lines to Tavrilo.Client.ini under XDG_CONFIG_HOME/mailhost/addins,
 * or under HOME/.config when that variable is unset, empty or relative. The stored Path is the
 * library's absolute, normalized path. Each test points XDG_CONFIG_HOME into its own temporary
 * folder and creates a plain-text regular file to register. A failed registration must throw and
 * leave any earlier file byte for byte as it was, with no temporary file left behind.
 */
#include "addin/Registration.h"

#include "EnvOverride.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using testing_support::EnvOverride;
using testing_support::TempDir;

namespace {

// Binary mode keeps the bytes unchanged, so contents before and after a failed registration
// compare exactly.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Key=value lines; a line of any other shape is kept under the key "!" so that it shows in a comparison.
std::map<std::string, std::string> readIni(const std::filesystem::path& path) {
    std::map<std::string, std::string> values;
    std::istringstream lines(readFile(path));
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            // Lines without '=' are appended together under "!", so any stray line makes the map
            // differ from the expected one.
            values["!"] += line;
        } else {
            // Everything after the first '=' is the value, so a value may itself contain '='; a
            // repeated key keeps its last value.
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

class RegistrationTest : public ::testing::Test {
protected:
    // m_dir is declared first, so the temporary folder exists when these initializers use it.
    RegistrationTest()
        : m_config("XDG_CONFIG_HOME", (m_dir / "config").string()),
          m_library(m_dir / "lib dir" / "tavrilo.so") {
        // The folder name holds a space, so the stored Path must carry spaces through unchanged.
        std::filesystem::create_directories(m_library.parent_path());
        std::ofstream(m_library) << "not really a library";
    }

    std::filesystem::path addinsFolder() const { return m_dir / "config" / "mailhost" / "addins"; }

    TempDir m_dir;
    EnvOverride m_config;
    std::filesystem::path m_library;
};

} // namespace

TEST_F(RegistrationTest, WritesTheRegistrationValuesUnderTheProgId) {
    addin::RegisterAddin(m_library);
    const auto file = addinsFolder() / "Tavrilo.Client.ini";
    ASSERT_EQ(addin::RegistrationFile(), file);
    const std::map<std::string, std::string> expected = {
        {"FriendlyName", "Tavrilo"},  {"Description", "Microsoft Tavrilo Addin"},
        {"LoadBehavior", "3"},        {"CommandLineSafe", "0"},
        {"Path", m_library.string()},
    };
    EXPECT_EQ(readIni(file), expected);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only the permission bits are compared: the file must be written 0644, readable by all and
    // writable by its owner.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(RegistrationTest, ARelativeLibraryPathIsStoredAbsolute) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path());
    // The relative path with its "./" part is resolved against the working folder set just above;
    // matching m_library shows it is stored absolute and normalized.
    addin::RegisterAddin("lib dir/./tavrilo.so");
    // Restored at once, before any check, so later tests run in the original working folder.
    std::filesystem::current_path(previous);
    EXPECT_EQ(readIni(addin::RegistrationFile())["Path"], m_library.string());
}

TEST_F(RegistrationTest, RegisteringAgainReplacesTheFileWholeAndLeavesNothingElse) {
    addin::RegisterAddin(m_library);
    const auto other = m_dir / "tavrilo-other.so";
    std::ofstream(other) << "x";
    addin::RegisterAddin(other);
    EXPECT_EQ(readIni(addin::RegistrationFile())["Path"], other.string());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(addinsFolder())) {
        names.push_back(entry.path().filename().string());
    }
    // The second registration left exactly one file, with no temporary or backup file beside it.
    EXPECT_EQ(names, (std::vector<std::string>{"Tavrilo.Client.ini"}));
}

TEST_F(RegistrationTest, ALibraryThatIsNoFileIsRefusedAndTheOldRegistrationStays) {
    addin::RegisterAddin(m_library);
    const std::string before = readFile(addin::RegistrationFile());
    // A missing file, a folder and an empty path are each refused with some exception.
    for (const std::filesystem::path& bad : {m_dir / "missing.so", m_dir.path(), std::filesystem::path()}) {
        EXPECT_ANY_THROW(addin::RegisterAddin(bad)) << bad;
    }
    EXPECT_EQ(readFile(addin::RegistrationFile()), before);
}

TEST_F(RegistrationTest, APathThatWouldBreakItsLineIsRefused) {
    // The newline would split the Path line and add a second LoadBehavior line, so the name must
    // be refused before any file is written.
    const auto odd = m_dir / "odd\nLoadBehavior=0.so";
    std::ofstream(odd) << "x";
    EXPECT_THROW(addin::RegisterAddin(odd), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(addin::RegistrationFile()));
}

TEST_F(RegistrationTest, AFolderThatCannotBeMadeIsAFailure) {
    std::filesystem::create_directories(addinsFolder().parent_path());
    // A regular file where the addins folder belongs means that folder cannot be created.
    std::ofstream(addinsFolder()) << "a file where the folder belongs";
    EXPECT_ANY_THROW(addin::RegisterAddin(m_library));
    EXPECT_TRUE(std::filesystem::is_regular_file(addinsFolder()));
}

TEST_F(RegistrationTest, AFileThatCannotBeReplacedIsAFailureThatLeavesNoTemporaryFile) {
    // A non-empty folder in the file's place cannot be renamed over, whoever runs the test.
    std::filesystem::create_directories(addin::RegistrationFile() / "inside");
    EXPECT_ANY_THROW(addin::RegisterAddin(m_library));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(addinsFolder())) {
        names.push_back(entry.path().filename().string());
    }
    // The only entry left is the folder in the file's place, so the failed write left no temporary
    // file behind.
    EXPECT_EQ(names, (std::vector<std::string>{"Tavrilo.Client.ini"}));
}

TEST_F(RegistrationTest, UnregisterRemovesTheFileAndMayRunWhenThereIsNone) {
    addin::RegisterAddin(m_library);
    addin::UnregisterAddin();
    EXPECT_FALSE(std::filesystem::exists(addin::RegistrationFile()));
    // A second call, with no file present, must not throw.
    EXPECT_NO_THROW(addin::UnregisterAddin());
}

TEST(RegistrationFolderTest, FollowsXdgConfigHomeOrFallsBackToHome) {
    TempDir dir;
    const EnvOverride home("HOME", dir.path().string());
    const auto fallback = dir.path() / ".config" / "mailhost" / "addins";
    // XDG_CONFIG_HOME is used only when it holds an absolute path; unset, empty or relative values
    // all fall back to HOME/.config.
    const struct {
        std::optional<std::string> xdg;
        std::filesystem::path expected;
    } cases[] = {
        {dir.path().string() + "/xdg", dir.path() / "xdg" / "mailhost" / "addins"},
        {std::nullopt, fallback},
        {"", fallback},
        {"relative/config", fallback},
    };
    for (const auto& c : cases) {
        const EnvOverride xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(addin::RegistrationFolder(), c.expected) << c.xdg.value_or("(unset)");
    }
}
