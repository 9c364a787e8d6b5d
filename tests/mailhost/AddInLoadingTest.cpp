// Add-in registrations, loading and the connection calls, with small test plug-ins built beside this test,
// and the program's --register and --unregister.

#include "HostTestSupport.h"

#include "mailhost/AddInRegistration.h"

#include <QLabel>
#include <QProcess>
#include <QTreeWidget>

using namespace mailhost_test;
using mailhost::AddInRegistration;
using mailhost::AddInState;

namespace {

// Folder of the test plug-ins, set by the build through MAILHOST_TEST_ADDINS.
const std::filesystem::path kPlugins = MAILHOST_TEST_ADDINS;

// Adds the ".so" suffix to a bare name, so plugin("recorder") gives the recorder.so file inside
// kPlugins.
std::filesystem::path plugin(const std::string& name) {
    return kPlugins / (name + ".so");
}

// Hosted tests whose registrations go into config/mailhost/addins under the test's temporary dir.
// The tests below expect the started host to read that folder and registerPlugin to write into it.
class AddIns : public HostTest {
protected:
    std::filesystem::path registrations() const { return dir / "config" / "mailhost" / "addins"; }

    // Writes one registration file that uses progId as both ProgId and friendly name, with
    // description "Test add-in" and command-line safe off. The default load behaviour 3 is loaded
    // at start; the first hosted test shows that 2 is not.
    void registerAddIn(const std::string& progId, const std::filesystem::path& library,
                       int loadBehavior = 3) {
        mailhost::writeRegistration(registrations(),
                                    {progId, progId, "Test add-in", loadBehavior, false, library.string()});
    }

    // Both helpers look up the label named "addInStatus" and dereference it unchecked, so the
    // window must have that label.
    QString statusText() { return window().findChild<QLabel*>("addInStatus")->text(); }
    QString statusTooltip() { return window().findChild<QLabel*>("addInStatus")->toolTip(); }
};

// Each case overwrites Case.ini and reads it back, so the ProgId comes from the file name ("Case")
// and never from the text. An optional [AddIn] section, ';' comment lines, keys in any case,
// spaces around '=', CRLF endings and surrounding quotes are all accepted. A non-numeric
// LoadBehavior reads as 0, while "0x3" reads as 3. Lines without '=' are ignored, and an empty
// file gives every default.
TEST(AddInRegistrationFile, ReadsTheValuesWhateverTheSectionsCaseAndQuotes) {
    testing_support::TempDir dir;
    const struct {
        const char* text;
        AddInRegistration expected;
    } cases[] = {
        {"FriendlyName=Tavrilo\nDescription=Microsoft Tavrilo Addin\nLoadBehavior=3\nCommandLineSafe=0\n"
         "Path=/opt/tavrilo.so\n",
         {"Case", "Tavrilo", "Microsoft Tavrilo Addin", 3, false, "/opt/tavrilo.so"}},
        {"; written by hand\n[AddIn]\r\nfriendlyname = \"Spaced "
         "Name\"\r\nLOADBEHAVIOR=2\r\ncommandlinesafe=1\r\n"
         "path=\"/a b/c.so\"\r\n",
         {"Case", "Spaced Name", "", 2, true, "/a b/c.so"}},
        {"LoadBehavior=three\nPath=/x.so\nnot a line\n", {"Case", "", "", 0, false, "/x.so"}},
        {"LoadBehavior=0x3\n", {"Case", "", "", 3, false, ""}},
        {"", {"Case", "", "", 0, false, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Truncating keeps values from an earlier case out of the next read.
        std::ofstream(dir / "Case.ini", std::ios::trunc) << c.text;
        const AddInRegistration read = mailhost::readRegistration(dir / "Case.ini");
        EXPECT_EQ(read.progId, c.expected.progId);
        EXPECT_EQ(read.friendlyName, c.expected.friendlyName);
        EXPECT_EQ(read.description, c.expected.description);
        EXPECT_EQ(read.loadBehavior, c.expected.loadBehavior);
        EXPECT_EQ(read.commandLineSafe, c.expected.commandLineSafe);
        EXPECT_EQ(read.path, c.expected.path);
    }
    // A missing file throws instead of yielding a default registration.
    EXPECT_THROW(mailhost::readRegistration(dir / "Missing.ini"), std::runtime_error);
}

// Only regular files ending in ".ini" are taken, sorted by name, and the extension is cut off to
// give the ProgId. "notes.txt", "c.Third.ini.bak" and the directory "d.Folder.ini" are all
// skipped. A folder that does not exist gives an empty list rather than an error.
TEST(AddInRegistrationFile, FolderListsIniFilesByNameAndConfigHomeFollowsXdg) {
    testing_support::TempDir dir;
    for (const char* name : {"b.Second.ini", "a.First.ini", "notes.txt", "c.Third.ini.bak"}) {
        std::ofstream(dir / name) << "LoadBehavior=3\n";
    }
    std::filesystem::create_directory(dir / "d.Folder.ini");
    std::vector<std::string> progIds;
    for (const auto& registration : mailhost::readRegistrations(dir.path())) {
        progIds.push_back(registration.progId);
    }
    EXPECT_EQ(progIds, (std::vector<std::string>{"a.First", "b.Second"}));
    EXPECT_TRUE(mailhost::readRegistrations(dir / "none").empty());

    // XDG_CONFIG_HOME counts only when it holds an absolute path. A relative, empty or unset value
    // falls back to $HOME/.config, and mailhost/addins is appended in every case.
    const struct {
        std::optional<std::string> xdg;
        std::string expected;
    } homes[] = {
        {"/cfg", "/cfg/mailhost/addins"},
        {"relative/cfg", "/home/tester/.config/mailhost/addins"},
        {"", "/home/tester/.config/mailhost/addins"},
        {std::nullopt, "/home/tester/.config/mailhost/addins"},
    };
    EnvOverride home("HOME", "/home/tester");
    for (const auto& h : homes) {
        EnvOverride xdg("XDG_CONFIG_HOME", h.xdg);
        EXPECT_EQ(mailhost::addInsDirectory().string(), h.expected) << h.xdg.value_or("(unset)");
    }
}

// There are eight registrations, but Test.Dormant has load behaviour 2, so seven statuses come
// back, listed by ProgId. A missing file and a non-library both fail with "could not be loaded". A
// library without mailhost_create_addin fails, as does an empty path, and so does an add-in that
// refuses in OnConnection. A throw at start-up completion leaves the add-in connected, but the
// problem is still reported.
TEST_F(AddIns, RegisteredAddInsGetTheirCallsInOrderAndFailingOnesAreReported) {
    std::ofstream(dir / "not-a-library.so") << "text";
    registerAddIn("Test.Recorder", plugin("recorder"));
    registerAddIn("Test.Refuser", plugin("refuser"));
    registerAddIn("Test.OddThrower", plugin("oddthrower"));
    registerAddIn("Test.NoCreate", plugin("nocreate"));
    registerAddIn("Test.Missing", dir / "missing.so");
    registerAddIn("Test.NotALibrary", dir / "not-a-library.so");
    registerAddIn("Test.NoPath", "");
    registerAddIn("Test.Dormant", plugin("recorder"), 2);
    startHost();

    const struct {
        const char* progId;
        AddInState state;
        const char* problem; // part of the reported failure; empty: none
    } expected[] = {
        {"Test.Missing", AddInState::Failed, "could not be loaded"},
        {"Test.NoCreate", AddInState::Failed, "mailhost_create_addin"},
        {"Test.NoPath", AddInState::Failed, "names no library"},
        {"Test.NotALibrary", AddInState::Failed, "could not be loaded"},
        {"Test.OddThrower", AddInState::Connected, "failed at start-up completion"},
        {"Test.Recorder", AddInState::Connected, ""},
        {"Test.Refuser", AddInState::Failed, "refused by the test add-in"},
    };
    const auto statuses = host->addIns().statuses();
    ASSERT_EQ(statuses.size(), std::size(expected)) << "load behaviour 2 is not loaded at start";
    for (size_t i = 0; i < statuses.size(); ++i) {
        SCOPED_TRACE(expected[i].progId);
        EXPECT_EQ(statuses[i].registration.progId, expected[i].progId);
        EXPECT_EQ(statuses[i].state, expected[i].state);
        // find("") returns 0, so for rows with an empty expected problem this check passes
        // whatever the text is.
        EXPECT_NE(statuses[i].problem.find(expected[i].problem), std::string::npos) << statuses[i].problem;
        // Only rows with an expected problem must have their ProgId in the status-bar tooltip.
        if (*expected[i].problem != '\0') {
            EXPECT_TRUE(statusTooltip().contains(QString::fromStdString(expected[i].progId)))
                << "reported in the status bar: " << statusTooltip().toStdString();
        }
    }
    EXPECT_FALSE(statusText().isEmpty());
    // The refusing add-in was created and got OnConnection with mode 1 and custom1 1, and nothing
    // after the refusal.
    EXPECT_EQ(logOf("Test.Refuser"), (std::vector<std::string>{"create", "OnConnection mode=1 custom1=1"}));

    // The Tools > Add-ins... dialog shows the same seven rows in the same order, with the ProgId
    // in column 1 and the state in column 2. Test.OddThrower shows "connected" despite its
    // reported problem.
    clickMenuEntryForDialog(window(), "Tools", "Add-ins...", [&](QDialog& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>("addInList");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(std::size(expected)));
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            EXPECT_EQ(list->topLevelItem(row)->text(1).toStdString(), expected[row].progId);
            EXPECT_EQ(list->topLevelItem(row)->text(2),
                      expected[row].state == AddInState::Connected ? "connected" : "failed");
        }
    });

    // The window is up and the add-in that connected works in it.
    click(toolButton(window(), "Test.Recorder", "Record"));
    // On exit the single explorer's Close comes first, then OnBeginShutdown and OnDisconnection
    // with mode 0, after which the plug-in logs "no explorer". "destroy" is expected only once
    // reset() releases the host.
    host->exit();
    EXPECT_EQ(logOf("Test.Recorder"), (std::vector<std::string>{
                                          "create",
                                          "OnConnection mode=1 custom1=1",
                                          "OnStartupComplete",
                                          "Click Record",
                                          "Close explorers=1",
                                          "OnBeginShutdown",
                                          "OnDisconnection mode=0",
                                          "no explorer",
                                      }));
    // Releasing the host releases every created add-in object, including the one that refused its
    // connection.
    host.reset();
    EXPECT_EQ(logOf("Test.Recorder").back(), "destroy");
    EXPECT_EQ(logOf("Test.Refuser").back(), "destroy")
        << "a refusing add-in gets no more calls, but is released";
}

TEST_F(AddIns, Element1OfCustomTellsHowTheHostWasStarted) {
    const struct {
        bool automation;
        const char* connection;
    } cases[] = {{false, "OnConnection mode=1 custom1=1"}, {true, "OnConnection mode=1 custom1=2"}};
    registerAddIn("Test.Recorder", plugin("recorder"));
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "Test.Recorder.log");
        startHost(1, c.automation);
        host.reset();
        const auto lines = logOf("Test.Recorder");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.connection);
    }
}

// The add-in watches explorer 1, the last one opened. Closing it while both windows are open logs
// explorers=2. shutDown() reports false while explorer 0 is still open, and after the second close
// only the shutdown calls follow. Index 3 skips create, OnConnection and OnStartupComplete.
TEST_F(AddIns, ClosingOneOfTwoExplorersLeavesTheAddInsConnected) {
    registerAddIn("Test.Recorder", plugin("recorder"));
    startHost(2);
    host->closeExplorer(1); // the add-in watches the active explorer, the last opened
    EXPECT_FALSE(host->shutDown());
    host->closeExplorer(0);
    EXPECT_TRUE(host->shutDown());
    const auto lines = logOf("Test.Recorder");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
              (std::vector<std::string>{"Close explorers=2", "OnBeginShutdown", "OnDisconnection mode=0",
                                        "no explorer"}));
}

// An empty string means success, and any other value is the message. The recorder's own entry
// registers it as Test.Recorder with load behaviour 3 and its absolute path. A second unregister
// finds nothing to remove, and registering a missing library returns a message.
TEST_F(AddIns, RegisterPluginCallsThePluginsOwnEntry) {
    EXPECT_EQ(mailhost::registerPlugin(plugin("recorder")), "");
    const auto registered = mailhost::readRegistrations(registrations());
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].progId, "Test.Recorder");
    EXPECT_EQ(registered[0].loadBehavior, 3);
    EXPECT_EQ(registered[0].path, std::filesystem::absolute(plugin("recorder")).string());

    EXPECT_EQ(mailhost::unregisterPlugin(plugin("recorder")), "");
    EXPECT_TRUE(mailhost::readRegistrations(registrations()).empty());
    EXPECT_EQ(mailhost::unregisterPlugin(plugin("recorder")), "no registration to remove");
    EXPECT_NE(mailhost::registerPlugin(dir / "missing.so"), "");
}

// Result of one run of the program, with both output streams captured in full.
struct ProgramRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Waits without a timeout. A run that did not exit normally gets -1, so a crash is never read as
// an exit code.
ProgramRun runMailhost(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(MAILHOST_EXECUTABLE, arguments);
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// XDG_CONFIG_HOME is removed so that only --config decides the folder. The steps run in order and
// each one sees the registrations left by the steps before it. The expected exit codes are 0 for
// success, 1 when register or unregister fails, and 2 when --register has no value. The value of
// --config may be separate or joined with '='. The nocreate registration from step four stays in
// place, so registeredAfter is true for the last two steps.
TEST_F(AddIns, TheProgramRegistersAndUnregistersAPlugin) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_CONFIG_HOME");
    const QString config = QString::fromStdString((dir / "config").string());
    const QString library = QString::fromStdString(plugin("recorder").string());
    const struct {
        QStringList arguments;
        int exitCode;
        bool registeredAfter;
        const char* said;
    } steps[] = {
        {{"--config", config, "--register", library}, 0, true, "registered"},
        {{"--config=" + config, "--unregister", library}, 0, false, "unregistered"},
        {{"--config", config, "--unregister", library}, 1, false, "no registration to remove"},
        {{"--config", config, "--register", QString::fromStdString(plugin("nocreate").string())},
         0,
         true,
         "registered"},
        {{"--config", config, "--register", QString::fromStdString((dir / "missing.so").string())},
         1,
         true,
         "missing.so"},
        {{"--register"}, 2, true, "needs a value"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.arguments.join(' ').toStdString());
        const ProgramRun run = runMailhost(step.arguments, environment);
        EXPECT_EQ(run.exitCode, step.exitCode) << run.err;
        EXPECT_NE((run.out + run.err).find(step.said), std::string::npos) << run.out << run.err;
        EXPECT_EQ(!mailhost::readRegistrations(registrations()).empty(), step.registeredAfter);
    }
}

// With the three display-related variables removed, the program must print "no display", exit
// non-zero and never create the folder given by --store.
TEST_F(AddIns, WithoutADisplayTheProgramSaysSoAndExits) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(variable);
    }
    const ProgramRun run =
        runMailhost({"--store", QString::fromStdString((dir / "store").string())}, environment);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "store")) << "nothing is touched before it gives up";
}

} // namespace
