// One answer of the message center, three readers: the shared report fetch, the report form and the
// tavrilo command. Each row makes the real local center give one answer to one fetch and checks what the
// fetch takes it for, the message box the form shows (and the rows it lists), and the command's exit status
// and message. Where the two sides part on purpose the row says so: a failed exchange of the by-number
// report or of the message texts is the form's unexpected failure and the command's unreachable center.

// Before any Qt header, which makes "signals" a keyword.
#include "../cli/RunProgram.h"

#include "dialogs/DialogTestSupport.h"

#include "ReportCenter.h"
#include "common/DoEvents.h"
#include "common/FormRegistry.h"
#include "dialogs/DialogForms.h"
#include "dialogs/frmBekle.h"
#include "gateway/Gateway.h"
#include "reports/MessageTexts.h"
#include "reports/ReportAnswers.h"
#include "reports/ReportFetch.h"
#include "reports/frmRapor.h"
#include "store/LocalStore.h"
#include "support/TempDir.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using dialogtest::child;
using dialogtest::RecordedBox;

namespace {

// Sets the process locale to Turkish UTF-8 during static initialisation, before any test runs.
// SetUp asserts the flag, and the command is started with the same LC_ALL.
const bool g_turkishLocale = [] {
    ::setenv("LC_ALL", "tr_TR.UTF-8", 1);
    return true;
}();

// Must match the password line in kAccounts, which the local center is created from. The same
// value goes to mdlGenel, to the command's login and to sendsms.
constexpr const char* kPassword = "Gizli'77";
// The account the local center is built from. Its user, client and password must match what SetUp
// stores in mdlGenel and passes to the command's login, or each side would be refused.
constexpr const char* kAccounts = "[account]\n"
                                  "user = demo\n"
                                  "client = 1234\n"
                                  "password = Gizli'77\n"
                                  "credit = 100000\n"
                                  "sender = TAVRILO\n";
constexpr const char* kNumber = "5321111111";

using Kind = reports::FetchOutcome::Kind;
using reports::FetchKind;

// Maps each fetch kind to the action number that the center's failure rule is tied to, so a rule
// set for a row reaches that row's own request. The final -1 is reached only for a value outside
// the four cases.
int actionOf(FetchKind kind) {
    switch (kind) {
    case FetchKind::Packet:
        return 11;
    case FetchKind::DateRange:
        return 17;
    case FetchKind::ByNumber:
        return 14;
    case FetchKind::Texts:
        return 15;
    }
    return -1;
}

class FetchOutcomeTest : public ::testing::Test {
protected:
    // The order matters: the global state is reset before the center starts, and the add-in folder
    // points at the copied database before the gateway and account settings are set. The forms are
    // registered before any test shows them, and the command is logged in last, once the center's
    // url is known.
    void SetUp() override {
        ASSERT_TRUE(g_turkishLocale);
        dialogtest::app();
        mdlGenel::ResetState();
        m_center = std::make_unique<reporttest::Center>(kAccounts);
        // The form works on a copy of the add-in database in the temporary folder, so the
        // tbl_giden rows that sendPacket writes stay out of the file under TAVRILO_ADDIN_DIR.
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   m_dir / "bronteks.db");
        mdlGenel::SetAddinFolder(m_dir.path());
        mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
        mdlGenel::GatewayUrl = m_center->url();
        mdlGenel::AccountUser = "demo";
        mdlGenel::AccountClientCode = "1234";
        mdlGenel::AccountPassword = kPassword;
        SetDoEventsSlice(std::chrono::milliseconds(0));
        dialogs::RegisterDialogForms();
        reports::RegisterReportForms();
        // The command keeps its own account, in folders of its own.
        std::filesystem::create_directories(m_dir / "cmd-data");
        std::filesystem::create_directories(m_dir / "cmd-config");
        // login reads the password from standard input, and --store-file keeps it under the
        // command's own XDG folders for the later report and texts runs.
        clitest::ProgramOptions login = commandOptions();
        login.input = std::string(kPassword) + "\n";
        const clitest::ProgramRun stored =
            command({"login", "--user", "demo", "--client", "1234", "--store-file"}, login);
        // On failure the command's standard error is printed with the assertion.
        ASSERT_EQ(stored.status, 0) << stored.err;
    }

    void TearDown() override {
        // Every loaded form is unloaded and destroyed before the report and wait form names are
        // unregistered. The center is stopped, and the slice and global state are restored so that
        // the next test starts again from SetUp.
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        forms::DestroyUnloadedForms();
        for (const char* name : {reports::kReportFormName, dialogs::kWaitFormName}) {
            forms::UnregisterForm(name);
        }
        m_center.reset();
        SetDoEventsSlice(std::chrono::milliseconds(8));
        mdlGenel::ResetState();
        mdlGenel::SetAddinFolder({});
    }

    // With onlyEnvironment the command sees just these variables. HOME is kept, the XDG folders
    // point into the temporary folder that holds the stored login, and TAVRILO_CENTER_URL aims it
    // at the local center's baseUrl, while the form uses url().
    clitest::ProgramOptions commandOptions() const {
        clitest::ProgramOptions options;
        options.onlyEnvironment = true;
        options.environment = {std::string("HOME=") + std::getenv("HOME"),
                               "XDG_DATA_HOME=" + (m_dir / "cmd-data").string(),
                               "XDG_CONFIG_HOME=" + (m_dir / "cmd-config").string(),
                               "TAVRILO_CENTER_URL=" + m_center->baseUrl(), "LC_ALL=tr_TR.UTF-8"};
        return options;
    }

    clitest::ProgramRun command(std::vector<std::string> args, clitest::ProgramOptions options) const {
        // The built tavrilo binary becomes the first argument, ahead of the row's arguments.
        args.insert(args.begin(), TAVRILO_BINARY_DIR "/bin/tavrilo");
        return clitest::runProgram(args, options);
    }

    // Sends one packet for real to these numbers, all delivered, logged as the send form logs it.
    std::string sendPacket(const std::vector<std::string>& numbers, const std::string& text) {
        // Sends through the gateway client with the account's user and client joined by a hyphen.
        // The answer must start with "ID:", and the rest is the message id: "ID:4711" gives
        // "4711". Each number's status is then set to 3 on the center, and a tbl_giden row with a
        // fixed date is written the way the send form logs it.
        gateway::Gateway client(m_center->url());
        for (const std::string& gsm : numbers) {
            client.addtosmsbasket(text, gsm);
        }
        const std::string answer = client.sendsms("demo-1234", kPassword, "TAVRILO", "");
        EXPECT_EQ(answer.rfind("ID:", 0), 0U) << answer;
        const std::string msgId = answer.substr(3);
        for (const std::string& gsm : numbers) {
            m_center->setStatus(msgId, gsm, 3);
        }
        store::OpenLocalDatabase();
        mdlGenel::LocalDb().execute(
            "INSERT INTO tbl_giden (msgid,gateway,paket_boyut,mesaj,tarih) VALUES ('" + msgId +
            "','Tavrilo'," + std::to_string(numbers.size()) + ",'" + text + "','2026-03-14 09:05:07')");
        return msgId;
    }

    template <typename T> T* control(const char* name) { return child<T>(m_form, name); }
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    // The tab shown afresh: its list is a new, empty one.
    void freshTab(int index) {
        auto* tabs = control<QTabWidget>("SSTab1");
        tabs->setCurrentIndex((index + 1) % 3);
        tabs->setCurrentIndex(index);
    }
    long rows() { return m_form->reportList().recordCount(); }

    testing_support::TempDir m_dir;
    std::unique_ptr<reporttest::Center> m_center;
    dialogtest::MsgBoxRecorder m_boxes;
    reports::frmRapor* m_form = nullptr;
};

// Each row drives one answer through three readers in turn: the shared Fetch, the report form, and
// the tavrilo command run as a separate process. The answer is installed again before each reader.
TEST_F(FetchOutcomeTest, TheSameAnswerGivesTheSameOutcomeOnTheFormAndOnTheCommand) {
    // Two numbers, both delivered. The packet and texts rows ask for this id, and the by-number
    // rows expect to find it.
    const std::string msgId = sendPacket({kNumber, "5322222222"}, "Merhaba");
    // The command takes dates as dd.MM.yyyy, while FetchRequest takes yyyy-MM-dd. Both are today's
    // date, which should cover the fixed date sendPacket logs only if the center reports by its
    // own clock.
    const std::string today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    const std::string day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const auto packetOffline = reports::packetRefusal("-1")->message.text;
    // The command writes a message's line breaks as LF.
    const std::string packetOfflineLine = packetOffline.substr(0, packetOffline.find('\r'));
    const auto numberOffline = reports::numberRefusal("-1")->message.text;
    const std::string noCenter = "Mesaj merkeziyle bağlantı kurulamıyor.";
    const std::string unreadable = "Mesaj merkezinin rapor yanıtı okunamadı: 1. satır";

    struct Row {
        const char* name;
        FetchKind fetch;
        // The center's answer: a failure rule (mode and body), or none for the real answer.
        const char* mode;
        const char* body;
        Kind outcome;
        // The form: the start of the one box it shows (nothing: no box), and the rows it lists.
        std::function<std::string()> formBox;
        long formRows;
        // The command: its exit status and a part of what it writes on standard error (or, when it
        // succeeds, of what it writes on standard output).
        int status;
        std::string said;
    };
    // none means that no box is expected. text wraps a fixed value. formBox is a function so that
    // the rows built on numberFailure read mdlGenel::HataAdimi only after the click has set it.
    const auto none = [] { return std::string(); };
    const auto text = [](std::string value) { return [value] { return value; }; };
    const std::vector<Row> table = {
        {"packet with rows", FetchKind::Packet, "", "", Kind::Lines, none, 2, 0,
         std::string(kNumber) + "\tİletildi"},
        {"packet -1", FetchKind::Packet, "code", "-1", Kind::Offline, text(packetOffline), 0, 3,
         packetOfflineLine},
        {"packet dropped", FetchKind::Packet, "drop", "", Kind::Offline, text(packetOffline), 0, 3,
         packetOfflineLine},
        {"packet page", FetchKind::Packet, "html", "", Kind::Page,
         text(std::string(reports::kNoPacketReport)), 0, 3, noCenter},
        {"packet code", FetchKind::Packet, "code", "08\r\n", Kind::Code,
         text(std::string(reports::kNoPacketReport) + " Mesaj merkezinin yanıtı: 08"), 0, 2,
         "08: Bu mesaj kimliğiyle gönderilmiş bir paket bulunamadı."},
        {"packet unreadable line", FetchKind::Packet, "code", "  5321111111 x\n5322222222 3\n", Kind::Lines,
         text("Bir Hata Oluştu. Lütfen İnternet Bağlantınızı Kontrol Ediniz"), 0, 6, unreadable},
        {"range refused", FetchKind::DateRange, "code", "17", Kind::Refused,
         text(reports::dateRangeRefusal("17")->message.text), 0, 2, "17: Hatalı Tarih Girişi"},
        {"range -1", FetchKind::DateRange, "code", "-1", Kind::Offline,
         text(reports::dateRangeRefusal("-1")->message.text), 0, 3,
         reports::dateRangeRefusal("-1")->message.text},
        {"range page", FetchKind::DateRange, "html", "", Kind::Page, none, 0, 3, noCenter},
        {"range code", FetchKind::DateRange, "code", "01\r\n", Kind::Code, none, 0, 2,
         "01: Hatalı Kullanıcı Adı veya Parola"},
        {"number refused", FetchKind::ByNumber, "code", "01", Kind::Refused,
         text(reports::numberRefusal("01")->message.text), 0, 2, "01: Hatalı Kullanıcı Adı veya Parola"},
        {"number -1", FetchKind::ByNumber, "code", "-1", Kind::Offline, text(numberOffline), 0, 3,
         numberOffline},
        {"number page", FetchKind::ByNumber, "html", "", Kind::Offline, text(numberOffline), 0, 3,
         numberOffline},
        // The form takes a dropped connection for its unexpected failure; the command for an unreachable
        // center, as its documentation says.
        {"number dropped", FetchKind::ByNumber, "drop", "", Kind::Dropped,
         [] { return reports::numberFailure(mdlGenel::HataAdimi).text; }, 0, 3, numberOffline},
        {"number unreadable line", FetchKind::ByNumber, "code", "12345\n", Kind::Lines,
         [] { return reports::numberFailure(mdlGenel::HataAdimi).text; }, 0, 6, unreadable},
        {"number with rows", FetchKind::ByNumber, "", "", Kind::Lines, none, 1, 0, msgId + "\t"},
        {"texts", FetchKind::Texts, "", "", Kind::Texts,
         text(reports::textsDisplay(msgId, kNumber, {"Merhaba"}).text), 1, 0, "Merhaba\n"},
        {"texts refused", FetchKind::Texts, "code", "08", Kind::Refused,
         text(reports::textsRefusal("08", reports::TextsTab::ByNumber)->message.text), 1, 2, "08: "},
        {"texts -1", FetchKind::Texts, "code", "-1", Kind::Offline,
         text(reports::textsRefusal("-1", reports::TextsTab::ByNumber)->message.text), 1, 3,
         reports::textsRefusal("-1", reports::TextsTab::ByNumber)->message.text},
        {"texts dropped", FetchKind::Texts, "drop", "", Kind::Dropped,
         text("Tanımlanamayan hata oluştu\r\nSistemin ürettiği hata mesajı : "), 1, 3,
         reports::textsRefusal("-1", reports::TextsTab::ByNumber)->message.text},
        {"texts without a text", FetchKind::Texts, "code", "<MsgReport></MsgReport>", Kind::NoTexts,
         text("Tanımlanamayan hata oluştu\r\nSistemin ürettiği hata mesajı : "), 1, 2,
         "<MsgReport></MsgReport>: "},
    };

    // The form is shown once and the GSM number is typed once. Each row then empties its tab
    // through freshTab instead of reopening the form.
    m_form = qobject_cast<reports::frmRapor*>(forms::Show(reports::kReportFormName));
    ASSERT_NE(m_form, nullptr);
    control<QLineEdit>("txtGSMNo")->setText(kNumber);
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // A row with an empty mode installs no rule and gets the center's real answer. Otherwise
        // the row's mode and body are tied to the action of its fetch kind.
        const auto answer = [&] {
            if (*row.mode != '\0') {
                m_center->fail(row.mode, row.body, actionOf(row.fetch));
            }
        };
        reports::FetchRequest request;
        std::vector<std::string> args;
        const char* button = nullptr;
        int tab = 0;
        // Each kind picks the shared request, the command's arguments, and the form's button and
        // tab. The texts rows use the by-number tab, index 2, and its show button.
        switch (row.fetch) {
        case FetchKind::Packet:
            request = reports::FetchRequest::packet(msgId);
            args = {"report", "packet", msgId};
            button = "cmdRaporGoruntule_1";
            break;
        case FetchKind::DateRange:
            request = reports::FetchRequest::dateRange(day, day);
            args = {"report", "range", today, today};
            button = "cmdRaporGoruntule_2";
            tab = 1;
            break;
        case FetchKind::ByNumber:
            request = reports::FetchRequest::byNumber(kNumber, day, day);
            args = {"report", "number", kNumber, today, today};
            button = "cmdRaporGoruntule_3";
            tab = 2;
            break;
        case FetchKind::Texts:
            request = reports::FetchRequest::texts(kNumber, msgId, reports::TextsTab::ByNumber);
            args = {"texts", kNumber, msgId};
            button = "cmdMesajGoster";
            tab = 2;
            break;
        }

        // The shared fetch.
        answer();
        EXPECT_EQ(reports::Fetch(reports::FetchAccount::current(), request).kind, row.outcome);

        // The form.
        freshTab(tab);
        // The by-number report runs before answer() and before the boxes are cleared. That gives
        // the list the single row whose packet the texts are asked for, and keeps this click's
        // boxes out of the check.
        if (row.fetch == FetchKind::Texts) {
            // The texts are asked for the packet of the current row of a by-number report.
            click("cmdRaporGoruntule_3");
            ASSERT_EQ(rows(), 1);
        }
        m_boxes.boxes.clear();
        answer();
        click(button);
        // Evaluated after the click, because some expected texts depend on state that the click
        // leaves behind.
        const std::string box = row.formBox();
        if (box.empty()) {
            EXPECT_TRUE(m_boxes.boxes.empty()) << m_boxes.boxes.front().text;
        } else {
            ASSERT_EQ(m_boxes.boxes.size(), 1U);
            // rfind(box, 0) == 0 is a prefix test. Only the start is compared, since some boxes
            // end in a system error text.
            EXPECT_EQ(m_boxes.boxes.front().text.rfind(box, 0), 0U) << m_boxes.boxes.front().text;
        }
        EXPECT_EQ(rows(), row.formRows);
        // Whatever the outcome, the button must be enabled again afterwards.
        EXPECT_TRUE(control<QPushButton>(button)->isEnabled());

        // The command.
        answer();
        const clitest::ProgramRun run = command(args, commandOptions());
        EXPECT_EQ(run.status, row.status) << run.err;
        // On status 0 the expected part is looked for on standard output; otherwise it is looked
        // for on standard error.
        const std::string& said = row.status == 0 ? run.out : run.err;
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
    }
}

} // namespace
