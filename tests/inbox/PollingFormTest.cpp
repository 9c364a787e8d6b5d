// The hidden polling form against the real smscenter, a copy of the shipped database and a real mail store
// holding "SMS Inbox": ticks, polls, the items filed, the beep, and answers kept across a killed run.

#include "addin/EnvOverride.h"
#include "common/DoEvents.h"
#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "hostapi/HostApi.h"
#include "inbox/InboxFiling.h"
#include "inbox/InboxForms.h"
#include "inbox/InboxSpool.h"
#include "inbox/frmSMSGelenKutusu.h"
#include "inbox/mdlInteraktif.h"
#include "mailhost/store/MailStore.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"
#include "support/DataHome.h"
#include "support/QtTestApplication.h"
#include "support/SmsCenterProcess.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using testing_support::EnvOverride;
using testsupport::SmsCenterFailure;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;
using Item = std::pair<std::string, std::string>; // subject, body

// No Secret Service: the interactive password is kept for the run, as the add-in does without one.
const bool g_noSecretService = [] {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrilo-no-bus", 1);
    return true;
}();

// Set in the child run of the crash test: where the parent's data home and mail store are.
constexpr const char* kCrashHomeVariable = "TAVRILO_TEST_INBOX_CRASH_HOME";
constexpr const char* kCrashStoreVariable = "TAVRILO_TEST_INBOX_CRASH_STORE";

Item inboxItem(const std::string& gsm, const std::string& date, const std::string& text) {
    return {"Tavrilo - Gelen mesaj", "Kimden : " + gsm + "\r\nTarih : " + date + "\r\n\r\nMesaj : " + text};
}

// A host that records the desktop notifications it is asked to show.
class NotifiedHost final : public host::Application {
public:
    std::shared_ptr<host::Namespace> getNamespace(const std::string&) override { return nullptr; }
    std::shared_ptr<host::Explorer> activeExplorer() override { return nullptr; }
    host::Explorers& explorers() override { throw host::HostError("none"); }
    host::SubscriptionPtr onOptionsPagesAdd(std::function<void(host::PropertyPages&)>) override {
        return nullptr;
    }
    void notify(const std::string& title, const std::string& text) override {
        shown.push_back(title + "|" + text);
    }
    std::vector<std::string> shown;
};

// Processes events until the condition holds; a hung poll fails here rather than hanging the run.
template <typename Condition> bool processUntil(Condition condition) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > guard) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The database, the account and the SMS Inbox a poll works with, in the test's data home.
void prepareAccount(const std::string& user, const std::string& password, const std::string& period) {
    store::OpenLocalDatabase();
    store::WriteParam("flg_interaktif_kullan", "1");
    store::WriteParam("interaktif_kontrol", period);
    store::SaveInteractiveAccount(user, password);
}

class PollingFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_noSecretService);
        mdlGenel::ResetState();
        store::ResetSecretSession();
        mdlGenel::SetAddinFolder(TAVRILO_ADDIN_DIR);
        SetDoEventsSlice(std::chrono::milliseconds(0));
        m_store = mailstore::MailStore::open(m_dir / "store");
        m_inbox = m_store->getDefaultFolder(host::FolderInbox)->folders().add("SMS Inbox");
        mdlGenel::SmsInboxFolder = m_inbox;
        prepareAccount("demo", "demo123", "3");
        inbox::SetBeepFunction([this] { ++m_beeps; });
        SetMsgBoxFunction([this](const std::string& text, int, const std::string&) {
            m_boxes.push_back(text);
            return static_cast<int>(vbOK);
        });
        inbox::RegisterInboxForms();
    }

    void TearDown() override {
        forms::Unload(inbox::kPollingFormName);
        forms::DestroyUnloadedForms();
        forms::UnregisterForm(inbox::kPollingFormName);
        inbox::SetBeepFunction({});
        SetMsgBoxFunction({});
        SetDoEventsSlice(std::chrono::milliseconds(8));
        mdlGenel::ResetState();
        store::ResetSecretSession();
        mdlGenel::SetAddinFolder({});
    }

    // Loads the form as the add-in does at start-up, and lets it file what the spool held.
    inbox::frmSMSGelenKutusu* load() {
        auto* form = qobject_cast<inbox::frmSMSGelenKutusu*>(forms::Load(inbox::kPollingFormName));
        EXPECT_NE(form, nullptr);
        bool ended = false;
        const QMetaObject::Connection connection =
            QObject::connect(form, &inbox::frmSMSGelenKutusu::pollEnded, [&ended] { ended = true; });
        EXPECT_TRUE(processUntil([&] { return ended; }));
        QObject::disconnect(connection);
        return form;
    }

    // Runs `ticks` ticks of Timer1 and waits for a poll one of them started.
    static void tick(inbox::frmSMSGelenKutusu* form, int ticks) {
        for (int i = 0; i < ticks && !form->polling(); ++i) {
            form->Timer1_Timer();
        }
        EXPECT_TRUE(processUntil([form] { return !form->polling(); }));
    }

    static void poll(inbox::frmSMSGelenKutusu* form) {
        form->CheckInbox();
        EXPECT_TRUE(processUntil([form] { return !form->polling(); }));
    }

    std::vector<Item> items() {
        std::vector<Item> found;
        host::Items& all = m_inbox->items();
        for (int i = 1; i <= all.count(); ++i) {
            const auto mail = all.item(i)->asMail();
            found.emplace_back(mail->subject(), mail->body());
        }
        return found;
    }

    static std::size_t spooled() { return inbox::InboxSpool(inbox::DefaultSpoolFolder()).pending().size(); }

    SmsCenterProcess m_center{SmsCenterOptions().withAdmin()};
    EnvOverride m_colvane{"TAVRILO_COLVANE_URL", m_center.baseUrl()};
    testing_support::TempDir m_dir;
    std::shared_ptr<mailstore::MailStore> m_store;
    std::shared_ptr<host::Folder> m_inbox;
    int m_beeps = 0;
    std::vector<std::string> m_boxes;
};

TEST_F(PollingFormTest, TwoMessagesFiledInOrderWithOneBeepAndOneNotification) {
    m_center.inject("demo", "5321234567", "Merhaba, nasılsın?", "14.03.2026 09:05:07");
    m_center.inject("demo", "5559876543", "İkinci mesaj", "14.03.2026 09:06:00");
    const auto host = std::make_shared<NotifiedHost>();
    mdlGenel::OutlookApp = host;
    inbox::frmSMSGelenKutusu* form = load();
    EXPECT_FALSE(form->isVisible());
    tick(form, 3);
    EXPECT_EQ(items(),
              (std::vector<Item>{inboxItem("5321234567", "14.03.2026 09:05:07", "Merhaba, nasılsın?"),
                                 inboxItem("5559876543", "14.03.2026 09:06:00", "İkinci mesaj")}));
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(host->shown,
              (std::vector<std::string>{"Tavrilo|2 yeni SMS geldi; ilki 5321234567 numarasından."}));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(spooled(), 0U);
    // The password came from the secret store; the parameter keeps the empty text.
    EXPECT_EQ(mdlInteraktif::InteraktifKullanici, "demo");
    EXPECT_EQ(mdlInteraktif::InteraktifSifre, "demo123");
    EXPECT_EQ(store::ReadParam("interaktif_sifre"), "");
    EXPECT_TRUE(form->timerEnabled());
    EXPECT_EQ(form->tickCount(), 0);
}

TEST_F(PollingFormTest, AnswersWithoutMessagesFileNothingAndShowNothing) {
    m_center.inject("demo", "5321234567", "Bekleyen");
    const std::vector<SmsCenterFailure> answers = {
        SmsCenterFailure::code("ok 08"),
        SmsCenterFailure::code("err 00"),
        SmsCenterFailure::code("err 01"),
        SmsCenterFailure::code("err 02"),
        SmsCenterFailure::code("err 03"),
        SmsCenterFailure::code("err 04"),
        SmsCenterFailure::code("err 05"),
        SmsCenterFailure::code("err 77"),
        SmsCenterFailure::code("err <msgbody>x</msgbody>"),
        SmsCenterFailure::drop(), // "-1"
        SmsCenterFailure::html(),
        SmsCenterFailure::code("<?xml version=\"1.0\"?><ColvaneList><sms><gsmno>5321234567</gsmno>"
                               "<msgdate>14.03.2026</msgdate></sms></ColvaneList>"),
    };
    inbox::frmSMSGelenKutusu* form = load();
    for (const SmsCenterFailure& answer : answers) {
        SCOPED_TRACE(answer.mode + " " + answer.body);
        m_center.fail(SmsCenterFailure(answer).onPath("/colvane.asp"));
        tick(form, 3);
        EXPECT_TRUE(items().empty());
        EXPECT_EQ(m_beeps, 0);
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(spooled(), 0U);
        EXPECT_TRUE(form->timerEnabled());
    }
    // The failed answers changed nothing at the service: the message is still there for the next poll.
    tick(form, 3);
    EXPECT_EQ(items().size(), 1U);
}

TEST_F(PollingFormTest, AccountFlagZeroAsksNothingAndAnAbsentFlagPolls) {
    m_center.inject("demo", "5321234567", "Açık mı?", "14.03.2026 10:00:00");
    store::WriteParam("flg_interaktif_kullan", "0");
    inbox::frmSMSGelenKutusu* form = load();
    tick(form, 3);
    EXPECT_TRUE(items().empty());
    // The service has had no request at all.
    EXPECT_THROW(m_center.lastRequest("/colvane.asp"), std::runtime_error);
    EXPECT_TRUE(form->timerEnabled());

    mdlGenel::LocalDb().execute("DELETE FROM tbl_param WHERE parametre = 'flg_interaktif_kullan'");
    tick(form, 3);
    EXPECT_EQ(items(), (std::vector<Item>{inboxItem("5321234567", "14.03.2026 10:00:00", "Açık mı?")}));
    EXPECT_EQ(m_beeps, 1);
}

TEST_F(PollingFormTest, FirstPollAfterPeriodTicksAndNoneBelowOne) {
    struct Case {
        std::string stored;
        std::int32_t period;
    };
    const std::vector<Case> cases = {{"1", 1},   {"3", 3}, {"60", 60}, {"0", 0},
                                     {"-5", -5}, {"", 60}, {"1.5", 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE("interaktif_kontrol \"" + c.stored + "\"");
        store::WriteParam("interaktif_kontrol", c.stored);
        inbox::RestartPollingForm();
        inbox::frmSMSGelenKutusu* form = load();
        ASSERT_EQ(form->pollPeriod(), c.period);
        if (c.period < 1) {
            for (int i = 0; i < 500; ++i) {
                form->Timer1_Timer();
                ASSERT_FALSE(form->polling());
            }
            continue;
        }
        for (int round = 0; round < 2; ++round) {
            for (int i = 1; i < c.period; ++i) {
                form->Timer1_Timer();
                ASSERT_FALSE(form->polling()) << "tick " << i;
                EXPECT_EQ(form->tickCount(), i);
            }
            form->Timer1_Timer();
            EXPECT_TRUE(form->polling());
            // While the poll waits for the service, Timer1 is off: no tick is counted.
            EXPECT_FALSE(form->timerEnabled());
            EXPECT_TRUE(processUntil([form] { return !form->polling(); }));
            EXPECT_TRUE(form->timerEnabled());
            EXPECT_EQ(form->tickCount(), 0);
        }
    }
}

TEST_F(PollingFormTest, PollWaitsOffTheUserInterfaceThreadAndPollsNeverOverlap) {
    m_center.inject("demo", "5321234567", "Yavaş", "14.03.2026 11:00:00");
    m_center.fail(SmsCenterFailure::delay(1500).onPath("/colvane.asp"));
    inbox::frmSMSGelenKutusu* form = load();
    form->CheckInbox();
    // Back at once, the answer still to come; a second poll meanwhile does nothing.
    EXPECT_TRUE(form->polling());
    EXPECT_TRUE(items().empty());
    form->CheckInbox();
    bool eventRan = false;
    QMetaObject::invokeMethod(
        form, [&eventRan] { eventRan = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(processUntil([&] { return eventRan; }));
    EXPECT_TRUE(form->polling());
    EXPECT_TRUE(processUntil([form] { return !form->polling(); }));
    EXPECT_EQ(items().size(), 1U);
    EXPECT_EQ(m_beeps, 1);
}

TEST_F(PollingFormTest, UserNameGoesOutUnescaped) {
    store::SaveInteractiveAccount("a<b&c", "demo123");
    inbox::frmSMSGelenKutusu* form = load();
    poll(form);
    EXPECT_EQ(m_center.lastRequest("/colvane.asp"),
              "<ColvaneMain><UserName>a<b&c</UserName><PassWord>demo123</PassWord><Action>0</Action>"
              "<List>REC UNREAD</List></ColvaneMain>");
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PollingFormTest, MessagesFetchedWhileTheFolderIsGoneAreFiledOnceItIsBack) {
    m_center.inject("demo", "5321234567", "Klasör yok", "14.03.2026 12:00:00");
    mdlGenel::SmsInboxFolder.reset();
    inbox::frmSMSGelenKutusu* form = load();
    poll(form);
    EXPECT_EQ(spooled(), 1U);
    EXPECT_EQ(m_beeps, 0);

    mdlGenel::SmsInboxFolder = m_inbox;
    poll(form); // the service has nothing new; the spool's message is filed
    EXPECT_EQ(items(), (std::vector<Item>{inboxItem("5321234567", "14.03.2026 12:00:00", "Klasör yok")}));
    EXPECT_EQ(spooled(), 0U);
    EXPECT_EQ(m_beeps, 1);
    poll(form);
    EXPECT_EQ(items().size(), 1U);
}

TEST_F(PollingFormTest, RunKilledBetweenFetchAndFilingFilesTheMessageOnceAtNextStart) {
    m_center.inject("demo", "5321234567", "Çökmeden önce", "14.03.2026 13:00:00");
    const std::string home = std::getenv("XDG_DATA_HOME");
    mdlGenel::LocalDb().close(); // the child opens the same database

    // The child polls with the real form, then is killed once the answer is in the spool, before the
    // event loop could file it.
    pid_t child = -1;
    {
        EnvOverride crashHome(kCrashHomeVariable, home);
        EnvOverride crashStore(kCrashStoreVariable, (m_dir / "store").string());
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=PollingCrashChild.*";
        char* argv[] = {program.data(), filter.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    EXPECT_EQ(spooled(), 1U);
    EXPECT_TRUE(items().empty());
    // The service has marked it read: only the spool holds it now.
    EXPECT_EQ(mdlInteraktif::InteraktifList("demo", "demo123", mdlInteraktif::kListUnread), "ok 08");

    store::OpenLocalDatabase();
    inbox::frmSMSGelenKutusu* form = load();
    EXPECT_EQ(items(), (std::vector<Item>{inboxItem("5321234567", "14.03.2026 13:00:00", "Çökmeden önce")}));
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(spooled(), 0U);
    poll(form);
    inbox::RestartPollingForm();
    load();
    EXPECT_EQ(items().size(), 1U);
    EXPECT_EQ(m_beeps, 1);
}

TEST_F(PollingFormTest, WindowClosedDuringADelayedPollFilesTheMessageAtTheNextStart) {
    m_center.inject("demo", "5321234567", "Geç gelen", "14.03.2026 14:00:00");
    // The service answers (and marks the message read) a while after the request arrived.
    m_center.fail(SmsCenterFailure::delay(1500).onPath("/colvane.asp"));
    inbox::frmSMSGelenKutusu* form = load();
    form->CheckInbox();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(form->polling());
    // The add-in's teardown: the forms go, then every exchange in flight is cancelled and joined.
    forms::Unload(inbox::kPollingFormName);
    forms::DestroyUnloadedForms();
    requests::CancelAndJoinAll();
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(spooled(), 1U);
    EXPECT_EQ(mdlInteraktif::InteraktifList("demo", "demo123", mdlInteraktif::kListUnread), "ok 08");

    load();
    EXPECT_EQ(items(), (std::vector<Item>{inboxItem("5321234567", "14.03.2026 14:00:00", "Geç gelen")}));
    EXPECT_EQ(spooled(), 0U);
}

TEST_F(PollingFormTest, PollSkipsItsRoundWhileAnotherFilerHoldsTheSpool) {
    m_center.inject("demo", "5321234567", "Sırada", "14.03.2026 15:00:00");
    inbox::frmSMSGelenKutusu* form = load();
    {
        // Another process (the tavrilo command) is filing: the form neither asks the service nor files.
        const auto other =
            inbox::SpoolLock::acquire(inbox::DefaultSpoolFolder(), std::chrono::milliseconds(0));
        ASSERT_TRUE(other);
        poll(form);
        EXPECT_TRUE(items().empty());
        EXPECT_EQ(m_beeps, 0);
    }
    poll(form);
    EXPECT_EQ(items(), (std::vector<Item>{inboxItem("5321234567", "14.03.2026 15:00:00", "Sırada")}));
}

TEST_F(PollingFormTest, FormAndCommandAtOnceFileEachMessageOnce) {
    // Only the polls started here: a tick's poll would take the password meant for the command.
    store::WriteParam("interaktif_kontrol", "100000");
    inbox::frmSMSGelenKutusu* form = load();
    const std::string store = (m_dir / "store").string();
    std::size_t injected = 0;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 120; ++i) {
            // Every text twice: two messages each.
            m_center.inject("demo", "5321234567",
                            "Tur " + std::to_string(round) + " " + std::to_string(i / 2),
                            "14.03.2026 16:00:00");
            ++injected;
        }
        // The command runs in a keyring of its own (this process has no Secret Service), where it moves the
        // password it finds where older versions kept it; with this test's data home.
        store::WriteParam("interaktif_sifre", "demo123");
        pid_t child = -1;
        std::string program = "/bin/sh";
        std::vector<std::string> args = {program,
                                         TAVRILO_TEST_DATA "/../store/run-with-keyring.sh",
                                         "env",
                                         std::string("XDG_DATA_HOME=") + std::getenv("XDG_DATA_HOME"),
                                         TAVRILO_BINARY_DIR "/bin/tavrilo",
                                         "inbox",
                                         "--store",
                                         store,
                                         "--wait",
                                         "60"};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        // Once the command has taken the password, the form polls too (it would otherwise take it first).
        EXPECT_TRUE(processUntil([] { return store::ReadParam("interaktif_sifre").empty(); }));
        poll(form);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "command status " << status;
    }
    poll(form);
    // Read afresh: the command's items are not in this process's listing.
    const auto fresh = mailstore::MailStore::open(m_dir / "store");
    host::Items& all = fresh->getDefaultFolder(host::FolderInbox)->folders().item(1)->items();
    std::map<std::string, int> counts;
    for (int i = 1; i <= all.count(); ++i) {
        ++counts[all.item(i)->asMail()->body()];
    }
    EXPECT_EQ(static_cast<std::size_t>(all.count()), injected);
    for (const auto& [body, count] : counts) {
        EXPECT_EQ(count, 2) << body;
    }
}

// The child run of the test above; does nothing in a plain run.
TEST(PollingCrashChild, PollsAndIsKilledBeforeFiling) {
    const char* home = std::getenv(kCrashHomeVariable);
    const char* storePath = std::getenv(kCrashStoreVariable);
    if (home == nullptr || storePath == nullptr) {
        GTEST_SKIP() << "only run by the crash test";
    }
    testing_support::DataHome dataHome(home);
    mdlGenel::SetAddinFolder(TAVRILO_ADDIN_DIR);
    store::OpenLocalDatabase();
    std::shared_ptr<mailstore::MailStore> mailStore = mailstore::MailStore::open(storePath);
    mdlGenel::SmsInboxFolder = mailStore->getDefaultFolder(host::FolderInbox)->folders().item(1);
    // The password lives in the parent's memory only; the child finds it as an older database held it.
    store::WriteParam("interaktif_sifre", "demo123");

    inbox::frmSMSGelenKutusu form;
    form.CheckInbox();
    const inbox::InboxSpool spool(inbox::DefaultSpoolFolder());
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (spool.pending().empty() && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(::getpid(), SIGKILL);
}

} // namespace
