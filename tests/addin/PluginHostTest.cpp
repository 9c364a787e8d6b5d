// The plug-in module as it ships, registered by its own entry point and loaded by the real host: the
// module keeps its own program-wide state, so everything here is seen through the host.

#include "HostSession.h"

#include "EnvOverride.h"

#include "mailhost/PluginLibrary.h"

#include <QMessageBox>
#include <QTimer>

using namespace testing_support;

namespace {

class PluginHostTest : public HostSession {
protected:
    void SetUp() override {
        HostSession::SetUp();
        m_config = std::make_unique<EnvOverride>("XDG_CONFIG_HOME", (dir() / "config").string());
        // The module finds its database beside itself: a copy of it lies beside the database copy.
        m_module = dir() / "addin" / "tavrilo.so";
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "tavrilo.so", m_module);
        // The module's message boxes are its own and cannot be replaced from here: one that comes up
        // is recorded and closed, so that a failure shows in the test instead of waiting for a click.
        m_boxWatch.setInterval(50);
        QObject::connect(&m_boxWatch, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_moduleBoxes.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        });
        m_boxWatch.start();
    }
    void TearDown() override {
        m_boxWatch.stop();
        m_manager.reset();
        m_config.reset();
        HostSession::TearDown();
    }

    void loadRegistered(long long startedFrom) {
        m_manager = std::make_unique<mailhost::AddInManager>(
            [this](const std::string& text) { m_app->report(text); });
        m_manager->loadRegistered(mailhost::addInsDirectory(), m_app, startedFrom);
    }

    std::filesystem::path m_module;
    std::unique_ptr<EnvOverride> m_config;
    std::unique_ptr<mailhost::AddInManager> m_manager;
    QTimer m_boxWatch;
    std::vector<std::string> m_moduleBoxes;
};

} // namespace

TEST_F(PluginHostTest, TheHostReadsTheRegistrationTheModuleWrites) {
    ASSERT_EQ(mailhost::registerPlugin(m_module), "");
    const auto registrations = mailhost::readRegistrations(mailhost::addInsDirectory());
    ASSERT_EQ(registrations.size(), 1u);
    const auto& r = registrations.front();
    EXPECT_EQ(r.progId, "Tavrilo.Client");
    EXPECT_EQ(r.friendlyName, "Tavrilo");
    EXPECT_EQ(r.description, "Microsoft Tavrilo Addin");
    EXPECT_EQ(r.loadBehavior, mailhost::kLoadAtStartup);
    EXPECT_FALSE(r.commandLineSafe);
    EXPECT_EQ(r.path, m_module.string());

    ASSERT_EQ(mailhost::unregisterPlugin(m_module), "");
    EXPECT_TRUE(mailhost::readRegistrations(mailhost::addInsDirectory()).empty());
}

TEST_F(PluginHostTest, TheRegisteredModuleConnectsAndDisconnectsInTheHost) {
    openHost(1);
    const auto builtInMenus = menuBarCaptions();
    ASSERT_EQ(mailhost::registerPlugin(m_module), "");
    loadRegistered(mailhost::kStartedFromUserInterface);

    ASSERT_EQ(m_manager->statuses().size(), 1u);
    EXPECT_EQ(m_manager->statuses().front().state, mailhost::AddInState::Connected);
    EXPECT_EQ(m_manager->statuses().front().problem, "");
    EXPECT_TRUE(hasBar(bars(), "SMS Toolbar"));
    EXPECT_EQ(menuBarCaptions().size(), builtInMenus.size() + 1);
    EXPECT_EQ(subfolderNames(defaultFolder(host::FolderInbox)), (std::vector<std::string>{"SMS Inbox"}));
    EXPECT_EQ(subfolderNames(defaultFolder(host::FolderSentMail)), (std::vector<std::string>{"SMS Outbox"}));
    // The module's state is its own: this program's copy of it never moved.
    EXPECT_FALSE(mdlGenel::AddinConnected);

    m_manager->shutdown();
    EXPECT_FALSE(hasBar(bars(), "SMS Toolbar"));
    EXPECT_EQ(menuBarCaptions(), builtInMenus);
    EXPECT_EQ(m_manager->statuses().front().problem, "");
    EXPECT_TRUE(m_moduleBoxes.empty());
    EXPECT_TRUE(m_app->reports().empty()) << m_app->reports().front();
}

TEST_F(PluginHostTest, StartedByAutomationTheModuleBuildsNothing) {
    openHost(1);
    const auto builtInMenus = menuBarCaptions();
    ASSERT_EQ(mailhost::registerPlugin(m_module), "");
    loadRegistered(mailhost::kStartedByAutomation);

    ASSERT_EQ(m_manager->statuses().size(), 1u);
    EXPECT_EQ(m_manager->statuses().front().problem, "");
    EXPECT_FALSE(hasBar(bars(), "SMS Toolbar"));
    EXPECT_EQ(menuBarCaptions(), builtInMenus);
    EXPECT_TRUE(subfolderNames(defaultFolder(host::FolderInbox)).empty());
    m_manager->startupComplete();
    m_manager->shutdown();
    EXPECT_TRUE(m_app->reports().empty()) << m_app->reports().front();
    EXPECT_TRUE(m_moduleBoxes.empty());
}

TEST_F(PluginHostTest, AFailureRaisedInsideTheModuleIsCaughtByTheHostByItsType) {
    openHost(1);
    mailhost::PluginLibrary library(m_module);
    host::AddInConnection* connection = library.function<MailhostCreateAddInFn>(kMailhostCreateAddIn)();
    ASSERT_NE(connection, nullptr);
    // No element 1: the module's own code throws, twice, and the second one leaves it.
    EXPECT_THROW(connection->OnConnection(m_app, host::ConnectStartup, m_record, host::CustomArray{1, {}}),
                 host::HostError);
    library.function<MailhostDestroyAddInFn>(kMailhostDestroyAddIn)(connection);
    EXPECT_TRUE(m_moduleBoxes.empty());
}

TEST_F(PluginHostTest, WithoutItsDatabaseTheModuleShowsItsMessageAndTheHostReportsTheFailure) {
    openHost(1);
    std::filesystem::remove(dir() / "addin" / "bronteks.db");
    ASSERT_EQ(mailhost::registerPlugin(m_module), "");
    loadRegistered(mailhost::kStartedFromUserInterface);

    EXPECT_EQ(m_moduleBoxes,
              (std::vector<std::string>{
                  "Tavrilo bir hatayla karşılaştı. Şimdi program varsayılan menü ayarları yüklenecek."}));
    ASSERT_EQ(m_manager->statuses().size(), 1u);
    EXPECT_EQ(m_manager->statuses().front().state, mailhost::AddInState::Failed);
    EXPECT_NE(m_manager->statuses().front().problem, "");
    EXPECT_FALSE(hasBar(bars(), "SMS Toolbar"));
}

TEST_F(PluginHostTest, AFormTheModuleOpensIsGoneBeforeTheModuleIs) {
    openHost(1);
    ASSERT_EQ(mailhost::registerPlugin(m_module), "");
    loadRegistered(mailhost::kStartedFromUserInterface);
    const auto loginDialogs = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += widget->objectName() == "frmGiris" ? 1 : 0;
        }
        return count;
    };

    // No account is stored: "SMS Gönder" brings up the module's own login dialog.
    bars().item("SMS Toolbar")->controls().item(1)->execute();
    QCoreApplication::processEvents();
    EXPECT_EQ(loginDialogs(), 1);

    m_manager->shutdown();
    m_manager.reset();
    EXPECT_EQ(loginDialogs(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_moduleBoxes.empty());
    EXPECT_TRUE(m_app->reports().empty()) << m_app->reports().front();
}
