// The report form driven through its controls, against the real local message center and a copy of the
// shipped database: packets sent for real, their statuses fixed through the center's admin API.

#include "dialogs/DialogTestSupport.h"
#include "dialogs/FormPlacement.h"

#include "ReportCenter.h"
#include "common/DoEvents.h"
#include "common/FormRegistry.h"
#include "common/RequestRunner.h"
#include "dialogs/DialogForms.h"
#include "dialogs/frmBekle.h"
#include "gateway/Gateway.h"
#include "platform/db/Recordset.h"
#include "reports/MessageTexts.h"
#include "reports/ReportAnswers.h"
#include "reports/StatusChart.h"
#include "reports/frmRapor.h"
#include "send/NumberBox.h"
#include "send/SendForms.h"
#include "send/frmSender.h"
#include "store/LocalStore.h"
#include "support/TempDir.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <map>
#include <string>
#include <utility>
#include <vector>

using dialogtest::child;
using dialogtest::RecordedBox;

namespace dialogtest {

// Compares text, style and title, so EXPECT_EQ can check whole vectors of recorded boxes. It sits
// in dialogtest beside RecordedBox, so argument-dependent lookup finds it from the anonymous
// namespace.
bool operator==(const RecordedBox& a, const RecordedBox& b) {
    return a.text == b.text && a.style == b.style && a.title == b.title;
}

// Lets gtest print a mismatched box as its text, style and title instead of raw bytes.
void PrintTo(const RecordedBox& box, std::ostream* out) {
    *out << "{\"" << box.text << "\", " << box.style << ", \"" << box.title << "\"}";
}

} // namespace dialogtest

namespace {

// Sets LC_ALL while statics are initialised, before any test runs, so the system short date format
// and the Turkish status texts are read under a Turkish locale. SetUp asserts the flag, which ties
// every test to this initializer.
const bool g_turkishLocale = [] {
    ::setenv("LC_ALL", "tr_TR.UTF-8", 1);
    return true;
}();

// Must equal the password in kAccounts, because both sendPacket and the form's globals log in with
// it.
constexpr const char* kPassword = "Gizli'77";
// A single account: user and client code joined by a dash ("demo-1234") is the login that sendsms
// takes. The credit covers the 5000-number packet of the cancel test.
constexpr const char* kAccounts = "[account]\n"
                                  "user = demo\n"
                                  "client = 1234\n"
                                  "password = Gizli'77\n"
                                  "credit = 100000\n"
                                  "sender = TAVRILO\n";

// Message-center Actions the failures are aimed at.
constexpr int kActionPacket = 11;
constexpr int kActionNumber = 14;
// Failures aimed at the texts Action leave the report fetch that comes before it untouched. The
// texts cases rely on this to have a row before they click.
constexpr int kActionTexts = 15;
constexpr int kActionDateRange = 17;

// Turns a fetch's message into the recorder's shape, so an expected message is built by the same
// code the form uses rather than copied as text.
RecordedBox boxOf(const reports::FetchMessage& message) {
    return {message.text, message.style, message.title};
}

// Each test gets its own center, a copy of the database in a fresh temporary folder, and a
// recorder that captures message boxes in place of showing them.
class ReportFormTest : public ::testing::Test {
protected:
    // Order matters: the state is reset before the globals are set, the center is started before
    // its url is read, and the database is copied before the addin folder points at it.
    void SetUp() override {
        ASSERT_TRUE(g_turkishLocale);
        dialogtest::app();
        mdlGenel::ResetState();
        m_center = std::make_unique<reporttest::Center>(kAccounts);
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
        send::RegisterSendForms();
        reports::RegisterReportForms();
    }

    // Every loaded form is unloaded and destroyed before its name is unregistered. Then the center
    // is stopped and the globals are cleared, so the next SetUp starts from nothing.
    void TearDown() override {
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        forms::DestroyUnloadedForms();
        for (const char* name : {reports::kReportFormName, send::kSenderFormName, dialogs::kWaitFormName}) {
            forms::UnregisterForm(name);
        }
        m_center.reset();
        SetDoEventsSlice(std::chrono::milliseconds(8));
        mdlGenel::ResetState();
        mdlGenel::SetAddinFolder({});
    }

    // Sends one packet for real with these numbers and final statuses, and logs it in tbl_giden as the
    // send form does; returns its packet identifier.
    std::string sendPacket(const std::vector<std::pair<std::string, int>>& numbers,
                           const std::string& text = "Merhaba",
                           const std::string& tarih = "2026-03-14 09:05:07") {
        // Sends through the gateway client directly rather than the send form. The center answers
        // "ID:" followed by the packet id, which is everything after the third character.
        gateway::Gateway client(m_center->url());
        for (const auto& [gsm, digit] : numbers) {
            client.addtosmsbasket(text, gsm);
        }
        const std::string answer = client.sendsms("demo-1234", kPassword, "TAVRILO", "");
        // A failed send only fails this expectation. The test still goes on with whatever text
        // follows the third character.
        EXPECT_EQ(answer.rfind("ID:", 0), 0U) << answer;
        const std::string msgId = answer.substr(3);
        // The statuses can only be fixed after the send, because they are keyed by the packet id
        // the center chose.
        for (const auto& [gsm, digit] : numbers) {
            m_center->setStatus(msgId, gsm, digit);
        }
        // Opens the database because the form has not run yet. The row mirrors the send form's
        // log, and paket_boyut is the number count, so the report form's sent list finds the
        // packet.
        store::OpenLocalDatabase();
        mdlGenel::LocalDb().execute(
            "INSERT INTO tbl_giden (msgid,msg_tip,gateway,paket_boyut,mesaj,originator,"
            "tarih,gtarih) VALUES ('" +
            msgId + "','Tekli','Tavrilo'," + std::to_string(numbers.size()) + ",'" + text + "','TAVRILO','" +
            tarih + "','14.03.2026 09:05:07')");
        return msgId;
    }

    // Shows the form through the registry. processEvents lets the work started by show, such as
    // reading the sent list, finish before the test reads any control.
    reports::frmRapor* open() {
        auto* form = qobject_cast<reports::frmRapor*>(forms::Show(reports::kReportFormName));
        EXPECT_NE(form, nullptr);
        QCoreApplication::processEvents();
        return form;
    }

    // Looks children up by object name under m_form, so open() must have set it first.
    template <typename T> T* control(const char* name) { return child<T>(m_form, name); }
    QString text(const char* name) { return control<QLineEdit>(name)->text(); }
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    // Index 0 is the packet tab, 1 the date-range tab and 2 the by-number tab; their report
    // buttons end in _1, _2 and _3.
    void tab(int index) { control<QTabWidget>("SSTab1")->setCurrentIndex(index); }
    // Counts the report list after its filter. When boxes are ticked this is smaller than the
    // grid's full result, as the filter steps show.
    long rows() { return m_form->reportList().recordCount(); }

    // The four count boxes of the packet tab (firstBox 1) or of the date-range tab (firstBox 6).
    std::vector<QString> summary(int firstBox) {
        std::vector<QString> values;
        // Reads five boxes, TextN through TextN+4: the total first, then one count per status
        // class. The packet report, for example, gives 5, 1, 2, 1, 1.
        for (int i = 0; i < 5; ++i) {
            values.push_back(text(("Text" + std::to_string(firstBox + i)).c_str()));
        }
        return values;
    }

    // Rows of the report list as shown, GsmNo and Durum.
    std::map<std::string, std::string> shownRows() {
        std::map<std::string, std::string> shown;
        // Keyed by column 0 with emplace, so if two rows share a first column only the first one
        // read is kept.
        m_form->reportList().forEachRow([&](const db::RowRef& row) {
            shown.emplace(std::string(row.text(0)), std::string(row.text(1)));
        });
        return shown;
    }

    // Tab t owns Check(4t+1) to Check(4t+4); tab 1, for example, has Check5 to Check8. Only boxes
    // whose state differs are clicked, so a call sets the state rather than toggling it.
    void tick(int tabIndex, const std::array<bool, 4>& ticked) {
        for (int i = 0; i < 4; ++i) {
            auto* check = control<QCheckBox>(("Check" + std::to_string(tabIndex * 4 + 1 + i)).c_str());
            if (check->isChecked() != ticked[static_cast<std::size_t>(i)]) {
                // Clicks at the left edge, vertically centred. A QCheckBox only toggles when the
                // click lands on its indicator or label, and the default point, the widget's
                // centre, can fall past both.
                QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
            }
        }
    }

    testing_support::TempDir m_dir;
    std::unique_ptr<reporttest::Center> m_center;
    dialogtest::MsgBoxRecorder m_boxes;
    // Stays null until open(); control() and every helper built on it read through this pointer.
    reports::frmRapor* m_form = nullptr;
};

TEST_F(ReportFormTest, PacketReportCountsEveryStatusAndFiltersResendsAndShowsTheText) {
    // An older packet dated the day before, so the sent list holds two packets. The later
    // "Kampanya" packet must come first.
    sendPacket({{"5329999999", 3}}, "Eski", "2026-03-13 10:00:00");
    const std::string msgId = sendPacket(
        {{"5321111111", 3}, {"5322222222", 5}, {"5323333333", 2}, {"5324444444", 3}, {"5325555555", 1}},
        "Kampanya");
    // A row of another gateway, dated after both packets. The sent list's count of 2 shows it
    // keeps only the current gateway's rows.
    mdlGenel::LocalDb().execute("INSERT INTO tbl_giden (msgid,gateway,tarih) VALUES ('9999','Nettaro',"
                                "'2026-03-15 00:00:00')");
    m_form = open();
    EXPECT_EQ(m_form->windowTitle(), "Tavrilo - Rapor görüntüleme");
    EXPECT_EQ(m_form->size(), dialogs::TwipsSize(9015, 8145));
    EXPECT_EQ(control<QTabWidget>("SSTab1")->count(), 3);
    // The sent list holds the current gateway's packets, newest first.
    ASSERT_EQ(m_form->sentList().recordCount(), 2);
    // Column 1 of the top row is the msgid, and the top row is the newest send.
    EXPECT_EQ(control<QTableView>("DataGrid1")->model()->index(0, 1).data().toString().toStdString(), msgId);

    click("cmdRaporGoruntule_1");
    EXPECT_TRUE(m_boxes.boxes.empty());
    // Five lines in total, split 1, 2, 1, 1 across the four status boxes; the two "İletildi" rows
    // make up the 2.
    EXPECT_EQ(summary(1), (std::vector<QString>{"5", "1", "2", "1", "1"}));
    EXPECT_EQ(text("Text11").toStdString(), msgId);
    // The chart beside the boxes shows the same counts and their shares.
    auto* chart = control<reports::StatusChart>("StatusChart1");
    EXPECT_EQ(chart->counts(), (reports::StatusCounts{{1, 2, 1, 1}}));
    // 2 of the 5 lines is 40, written after a leading percent sign; the single pending line is 1
    // of 5, which is 20.
    EXPECT_EQ(chart->legend(reports::StatusClass::Delivered), "İletilen 2 (%40)");
    EXPECT_EQ(chart->legend(reports::StatusClass::Pending), "Bekleyen 1 (%20)");
    EXPECT_EQ(shownRows(), (std::map<std::string, std::string>{{"5321111111", "İletildi"},
                                                               {"5322222222", "Zaman Aşımı"},
                                                               {"5323333333", "Reddedildi"},
                                                               {"5324444444", "İletildi"},
                                                               {"5325555555", "Beklemede"}}));
    EXPECT_EQ(control<QTableView>("DataGrid2")->model()->rowCount(), 5);
    EXPECT_FALSE(forms::IsLoaded(dialogs::kWaitFormName));
    EXPECT_TRUE(control<QPushButton>("cmdRaporGoruntule_2")->isEnabled());
    EXPECT_TRUE(control<QTabWidget>("SSTab1")->tabBar()->isEnabled());

    // The filters: one box alone has no leading " OR"; all cleared shows every row; counts stay.
    tick(0, {false, false, true, false});
    EXPECT_EQ(m_form->reportList().filter(), "Durum = 'Zaman Aşımı'");
    EXPECT_EQ(control<QTableView>("DataGrid2")->model()->rowCount(), 1);
    tick(0, {false, true, false, true});
    EXPECT_EQ(m_form->reportList().filter(), "Durum = 'İletildi' OR Durum = 'Reddedildi'");
    EXPECT_EQ(rows(), 3);
    tick(0, {false, false, false, false});
    EXPECT_EQ(m_form->reportList().filter(), "");
    EXPECT_EQ(control<QTableView>("DataGrid2")->model()->rowCount(), 5);
    // The filter narrows only the list; the count boxes keep the whole report.
    EXPECT_EQ(text("Text3"), "2");

    // The texts sent to the number of the current report row.
    auto* grid = control<QTableView>("DataGrid2");
    // Row 1 is chosen and its number is read back from the same row, so the expectation does not
    // depend on the order the grid shows.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    const std::string gsm = grid->model()->index(1, 0).data().toString().toStdString();
    // The expected box comes from textsDisplay with the same packet id, number and text. The check
    // is that the form passes these through, not its wording.
    click("cmdMsgGoster");
    EXPECT_EQ(m_boxes.boxes,
              (std::vector<RecordedBox>{boxOf(reports::textsDisplay(msgId, gsm, {"Kampanya"}))}));

    // The resend hands over the rejected and timed-out numbers and closes the form.
    click("cmdRedZaGonder_1");
    auto* sender = forms::Find(send::kSenderFormName);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(child<send::NumberBox>(sender, "Text1")->text(), "5322222222,5323333333,");
    EXPECT_FALSE(forms::IsLoaded(reports::kReportFormName));
}

TEST_F(ReportFormTest, TheSentListTakesTheGatewayAsAValueNeverAsSql) {
    sendPacket({{"5321111111", 3}});
    // A gateway value that holds quotes. The sent list must match it as one literal string, so no
    // row of the other gateway is listed.
    mdlGenel::GatewayKind = "x' OR gateway <> '";
    m_form = open();
    EXPECT_EQ(m_form->sentList().recordCount(), 0);
    // The quotes are doubled in the SQL literal, so the stored gateway equals the value set above
    // character for character.
    mdlGenel::LocalDb().execute(
        "INSERT INTO tbl_giden (msgid,gateway,tarih) VALUES ('77','x'' OR gateway <> ''',"
        "'2026-03-14 09:05:07')");
    // The sent list is read when the form opens, so the form is unloaded and shown again to see
    // the new row.
    forms::Unload(reports::kReportFormName);
    m_form = open();
    EXPECT_EQ(m_form->sentList().recordCount(), 1);
}

// A log of thousands of sends, more pages than the list keeps: the form opens on the newest send having read
// one page, shows every row in the order and columns of the whole list read at once, and its last send is
// reached from the keyboard and reported.
TEST_F(ReportFormTest, ALongSentListOpensAtTheTopAndItsLastSendIsReachedAndReported) {
    // Dated years before the others, so it is the last row of a list ordered newest first.
    const std::string oldest =
        sendPacket({{"5321111111", 3}, {"5322222222", 2}}, "Eski", "2000-01-01 00:00:00");
    // Three sends share each time, so ties in tarih are ordered too; every tenth send went through the
    // other gateway, and some fields are Null.
    mdlGenel::LocalDb().execute(
        "INSERT INTO tbl_giden (msgid,msg_tip,gateway,paket_boyut,mesaj,originator,tarih,gtarih) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
        "SELECT 'P' || i, 'Adres defteri', CASE WHEN i % 10 = 0 THEN 'Nettaro' ELSE 'Tavrilo' END, i % 97, "
        "CASE WHEN i % 7 = 0 THEN NULL ELSE 'Metin ' || i END, 'TAVRILO', "
        "printf('2026-%02d-%02d %02d:%02d:00', "
        "1 + (i / 3) % 12, 1 + (i / 3) % 28, (i / 3) % 24, (i / 3) % 60), "
        "'01.01.2026 10:00:00' FROM n");
    // Of the 6000 generated rows, every tenth (600) goes through the other gateway. The one real
    // packet is added back: 1 + 6000 - 600 = 5401.
    const long count = 1 + 6000 - 600;

    m_form = open();
    auto* grid = control<QTableView>("DataGrid1");
    QAbstractItemModel* model = grid->model();
    ASSERT_EQ(m_form->sentList().recordCount(), count);
    ASSERT_EQ(model->rowCount(), count);
    ASSERT_EQ(model->columnCount(), 9);
    // Only one page has been read at open, even though the row count already covers every row.
    EXPECT_EQ(m_form->sentList().pagesRead(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->rowAt(0), 0);

    // A send logged while the form is open stays out, as it did when the list was read whole.
    mdlGenel::LocalDb().execute("INSERT INTO tbl_giden (msgid,gateway,tarih) VALUES ('Yeni','Tavrilo',"
                                "'2030-01-01 00:00:00')");
    // The same nine columns and order read in one go, leaving out the row logged after open, as
    // the reference for every cell.
    db::Recordset whole;
    whole.open("SELECT id,msgid,msg_tip,mesaj,tarih,gtarih,gateway,originator,paket_boyut FROM tbl_giden "
               "WHERE gateway = 'Tavrilo' AND msgid <> 'Yeni' ORDER BY tarih DESC",
               mdlGenel::LocalDb());
    ASSERT_EQ(whole.recordCount(), count);
    for (int c = 0; c < 9; ++c) {
        // The grid's header names must equal the query's field names, column by column.
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString().toStdString(), whole.fieldDef(c).name);
    }
    // Every cell, from the last row up and then from the top down, so pages are dropped and read again.
    const auto compare = [&](long position) {
        for (int c = 0; c < 9; ++c) {
            const QVariant shown = model->index(static_cast<int>(position - 1), c).data();
            const auto value = whole.valueAt(position, c);
            if (value ? shown.toString().toStdString() != *value : shown.isValid()) {
                ADD_FAILURE() << "row " << position - 1 << " column " << c << ": "
                              << shown.toString().toStdString();
                return false;
            }
        }
        return true;
    };
    // The loop bodies are empty; the condition runs the comparison and stops at the first
    // mismatch.
    for (long position = count; position >= 1 && compare(position); --position) {
    }
    for (long position = 1; position <= count && compare(position); ++position) {
    }
    // Paging back and forth must not change the row count.
    EXPECT_EQ(model->rowCount(), count);

    // Ctrl+End makes the oldest send current and shows it; its report is the one fetched.
    grid->setFocus();
    // processEvents lets the view scroll to the new current row before its position is checked.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->currentIndex().row(), count - 1);
    // The row at the bottom pixel of the viewport is the last row, so the oldest send is scrolled
    // into view, not only made current.
    EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 1), count - 1);
    EXPECT_EQ(grid->currentIndex().siblingAtColumn(1).data().toString().toStdString(), oldest);
    click("cmdRaporGoruntule_1");
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_EQ(text("Text11").toStdString(), oldest);
    // The oldest packet had two lines with statuses 3 and 2, giving a total of 2 and one line in
    // each of two status boxes.
    EXPECT_EQ(summary(1), (std::vector<QString>{"2", "0", "1", "0", "1"}));

    // Back to the top: the newest send again.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->rowAt(0), 0);
    EXPECT_EQ(grid->currentIndex().siblingAtColumn(1).data().toString().toStdString(),
              std::string(*whole.valueAt(1, 1)));
}

// Three packets of two lines each, with one number appearing in all three.
TEST_F(ReportFormTest, DateRangeReportAndItsResendHandAnEachNumberOverOnce) {
    // 5323333333 rejected twice and timed out once, across three packets.
    sendPacket({{"5323333333", 2}, {"5329999999", 3}});
    sendPacket({{"5323333333", 4}, {"5321111111", 5}});
    sendPacket({{"5323333333", 5}, {"5328888888", 0}});
    m_form = open();
    tab(1);
    click("cmdRaporGoruntule_2");
    EXPECT_TRUE(m_boxes.boxes.empty());
    // Six lines split 1, 1, 2, 2. Their shares are 16.67, 16.67, 33.33 and 33.33, which round down
    // to 98. The two missing points go to the largest remainders, the two .67s, giving 17, 17, 33,
    // 33.
    EXPECT_EQ(summary(6), (std::vector<QString>{"6", "1", "1", "2", "2"}));
    EXPECT_EQ(reports::StatusShares(control<reports::StatusChart>("StatusChart2")->counts()),
              (std::array<int, 4>{17, 17, 33, 33}));
    // The date-range report leaves the packet tab's chart empty.
    EXPECT_EQ(control<reports::StatusChart>("StatusChart1")->counts(), reports::StatusCounts{});
    // Both date boxes start at today, in the system's short date format under the Turkish locale.
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_EQ(text("Text12"), today);
    EXPECT_EQ(text("Text13"), today);
    EXPECT_TRUE(control<QCheckBox>("Check5")->isEnabled());
    EXPECT_EQ(control<QTableView>("DataGrid3")->model()->rowCount(), 6);

    // A tab change empties the list; the boxes keep the counts.
    tab(0);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(text("Text6"), "6");
    tab(1);
    // With an empty list there is nothing to hand over: the form stays loaded and its buttons stay
    // usable.
    click("cmdRedZaGonder_2");
    EXPECT_TRUE(forms::IsLoaded(reports::kReportFormName));
    EXPECT_TRUE(control<QPushButton>("cmdVazgec_2")->isEnabled());

    // The resend takes the rejected and timed-out rows whatever the boxes show.
    click("cmdRaporGoruntule_2");
    // With only the first two boxes ticked, 2 rows are shown. The resend still takes every
    // rejected and timed-out line, and lists a number found in several lines once.
    tick(1, {true, true, false, false});
    EXPECT_EQ(rows(), 2);
    click("cmdRedZaGonder_2");
    auto* sender = forms::Find(send::kSenderFormName);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(child<send::NumberBox>(sender, "Text1")->text(), "5321111111,5323333333,");
    EXPECT_FALSE(forms::IsLoaded(reports::kReportFormName));
    EXPECT_TRUE(m_boxes.boxes.empty());
}

TEST_F(ReportFormTest, EachRefusedAnswerShowsItsMessage) {
    sendPacket({{"5321111111", 3}}, "Tek");
    struct Case {
        const char* button;
        int tabIndex;
        int action;
        const char* mode;
        const char* answer;
        // No text: a failed exchange of a request the form drives itself, which shows the fetch's
        // unexpected-failure message, carrying HataAdimi as the fetch leaves it.
        RecordedBox box;
    };
    // Expected messages for refused answers, built by the same functions the form uses for each
    // tab.
    const auto packet = [](const char* a) { return boxOf(reports::packetRefusal(a)->message); };
    const auto range = [](const char* a) { return boxOf(reports::dateRangeRefusal(a)->message); };
    const auto number = [](const char* a) { return boxOf(reports::numberRefusal(a)->message); };
    const std::vector<Case> cases = {
        {"cmdRaporGoruntule_1", 0, kActionPacket, "drop", "", packet("-1")},
        // A packet the center does not know: no status line, and the form says so.
        {"cmdRaporGoruntule_1",
         0,
         kActionPacket,
         "code",
         "08",
         {"Mesaj merkezinden bu gönderime ait rapor alınamadı. Mesaj merkezinin yanıtı: 08", vbInformation,
          "Uyarı"}},
        {"cmdRaporGoruntule_2", 1, kActionDateRange, "drop", "", range("-1")},
        {"cmdRaporGoruntule_2",
         1,
         kActionDateRange,
         "code",
         "100",
         {"Server Yoğun Lütfen Daha Sonra Tekrar Deneyiniz", vbCritical, "Uyar"}},
        {"cmdRaporGoruntule_2", 1, kActionDateRange, "code", "17", range("17")},
        {"cmdRaporGoruntule_2", 1, kActionDateRange, "code", "18", range("18")},
        {"cmdRaporGoruntule_2", 1, kActionDateRange, "code", "19", range("19")},
        {"cmdRaporGoruntule_3", 2, kActionNumber, "drop", "", {"", 0, ""}},
        {"cmdRaporGoruntule_3", 2, kActionNumber, "code", "-1", number("-1")},
        {"cmdRaporGoruntule_3", 2, kActionNumber, "html", "", number("<HTML>")},
        {"cmdRaporGoruntule_3",
         2,
         kActionNumber,
         "code",
         "01",
         {"Hatalı Kullanıcı Adı veya Parola", vbCritical, "Uyarı"}},
        {"cmdRaporGoruntule_3", 2, kActionNumber, "code", "03", number("03")},
        {"cmdRaporGoruntule_3", 2, kActionNumber, "code", "04", number("04")},
        {"cmdRaporGoruntule_3", 2, kActionNumber, "code", "05", number("05")},
        {"cmdRaporGoruntule_3", 2, kActionNumber, "code", "08", number("08")},
    };
    // One form serves every case. The number is typed once because only the by-number tab reads
    // it.
    m_form = open();
    control<QLineEdit>("txtGSMNo")->setText("5321111111");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.mode + " " + c.answer);
        tab(c.tabIndex);
        m_boxes.boxes.clear();
        // Queues one failure per case, aimed at the Action of the button clicked next.
        m_center->fail(c.mode, c.answer, c.action);
        click(c.button);
        // A case with no text expects numberFailure built from HataAdimi as it stands after the
        // click, so the message carries the step at which the fetch stopped.
        const bool failure = c.box.text.empty();
        EXPECT_EQ(m_boxes.boxes, std::vector<RecordedBox>{
                                     failure ? boxOf(reports::numberFailure(mdlGenel::HataAdimi)) : c.box});
        // The unexpected-failure message must differ from the "-1" message, so a dropped by-number
        // exchange is not shown as an unreachable center.
        if (failure && !m_boxes.boxes.empty()) {
            EXPECT_NE(m_boxes.boxes.front().text, number("-1").text);
        }
        // After every outcome the wait form is gone and the clicked button works again.
        EXPECT_FALSE(forms::IsLoaded(dialogs::kWaitFormName));
        EXPECT_TRUE(control<QPushButton>(c.button)->isEnabled());
    }

    // The message texts of each tab, after a report that has a row.
    struct TextsCase {
        int tabIndex;
        const char* mode;
        const char* answer;
        reports::TextsTab textsTab;
    };
    const std::vector<TextsCase> textCases = {
        {0, "code", "01", reports::TextsTab::Packet},   {0, "code", "04", reports::TextsTab::Packet},
        {0, "code", "08", reports::TextsTab::Packet},   {2, "html", "", reports::TextsTab::ByNumber},
        {2, "code", "03", reports::TextsTab::ByNumber}, {2, "code", "08", reports::TextsTab::ByNumber},
        {0, "code", "-1", reports::TextsTab::Packet},   {2, "code", "-1", reports::TextsTab::ByNumber},
        {0, "drop", "", reports::TextsTab::Packet},     {2, "drop", "", reports::TextsTab::ByNumber},
    };
    // Each case first runs a report that must give one row, because the texts need a current row.
    // The failure is queued only afterwards, so it hits the texts fetch alone.
    for (const TextsCase& c : textCases) {
        SCOPED_TRACE(std::to_string(c.tabIndex) + " " + c.mode + " " + c.answer);
        tab(c.tabIndex);
        click(c.tabIndex == 0 ? "cmdRaporGoruntule_1" : "cmdRaporGoruntule_3");
        ASSERT_EQ(rows(), 1);
        m_boxes.boxes.clear();
        m_center->fail(c.mode, c.answer, kActionTexts);
        // The packet tab's texts button is cmdMsgGoster; the by-number tab's is cmdMesajGoster.
        click(c.tabIndex == 0 ? "cmdMsgGoster" : "cmdMesajGoster");
        const std::string mode = c.mode;
        if (mode == "drop") {
            // A failed exchange is the fetch's unexpected failure: the packet tab's context message, the
            // by-number tab's undefined failure with the failure's own description.
            ASSERT_EQ(m_boxes.boxes.size(), 1u);
            if (c.textsTab == reports::TextsTab::Packet) {
                EXPECT_EQ(
                    m_boxes.boxes.front(),
                    (RecordedBox{"Bağlantı Hatası! Mesaj merkezine bağlanılamıyor", vbCritical, "Uyarı"}));
            } else {
                const std::string head = "Tanımlanamayan hata oluştu\r\nSistemin ürettiği hata mesajı : ";
                EXPECT_EQ(m_boxes.boxes.front().text.rfind(head, 0), 0u) << m_boxes.boxes.front().text;
                EXPECT_GT(m_boxes.boxes.front().text.size(), head.size());
                EXPECT_EQ(m_boxes.boxes.front().style, vbCritical);
                EXPECT_EQ(m_boxes.boxes.front().title, "Uyarı");
            }
            continue;
        }
        // The "html" mode sends a page; the form is expected to treat it as the answer "<HTML>".
        const std::string sent = mode == "html" ? "<HTML>" : c.answer;
        EXPECT_EQ(m_boxes.boxes,
                  std::vector<RecordedBox>{boxOf(reports::textsRefusal(sent, c.textsTab)->message)});
    }
    // An answer without any text is an unexpected failure with the packet tab's context message.
    tab(0);
    click("cmdRaporGoruntule_1");
    m_boxes.boxes.clear();
    m_center->fail("code", "<MsgReport></MsgReport>", kActionTexts);
    click("cmdMsgGoster");
    EXPECT_EQ(m_boxes.boxes, (std::vector<RecordedBox>{
                                 {"Bağlantı Hatası! Mesaj merkezine bağlanılamıyor", vbCritical, "Uyarı"}}));
}

TEST_F(ReportFormTest, ByNumberTabChecksTheNumberAndListsThePacketsSentToIt) {
    const std::string first = sendPacket({{"5321111111", 3}}, "Birinci");
    const std::string second = sendPacket({{"5321111111", 3}, {"5322222222", 3}}, "İkinci");
    m_form = open();
    tab(2);
    auto* number = control<QLineEdit>("txtGSMNo");
    const RecordedBox checkFails{reports::kMsgCheckGsmNo, vbInformation, "Uyarı"};
    // An empty entry, eleven digits starting with 0, and nine digits all fail. Both buttons check
    // the number before anything else, so each entry gives two identical boxes.
    for (const char* typed : {"", "05321111111", "532111111"}) {
        SCOPED_TRACE(typed);
        number->setText(QString::fromUtf8(typed));
        m_boxes.boxes.clear();
        for (const char* button : {"cmdRaporGoruntule_3", "cmdMesajGoster"}) {
            click(button);
        }
        EXPECT_EQ(m_boxes.boxes, (std::vector<RecordedBox>{checkFails, checkFails}));
    }
    // A ten-character entry starting with 5 passes even though the rest are letters.
    EXPECT_TRUE(reports::GsmNoPasses("5abcdefghi"));

    number->setText("5321111111");
    m_boxes.boxes.clear();
    // Asking for texts before any by-number report shows kMsgFetchFirst.
    click("cmdMesajGoster");
    EXPECT_EQ(m_boxes.boxes, (std::vector<RecordedBox>{{reports::kMsgFetchFirst, vbInformation, "Uyarı"}}));
    m_boxes.boxes.clear();
    click("cmdRaporGoruntule_3");
    EXPECT_TRUE(m_boxes.boxes.empty());
    // After a successful by-number fetch, HataAdimi holds "1".
    EXPECT_EQ(mdlGenel::HataAdimi, "1");
    const auto shown = shownRows();
    ASSERT_EQ(shown.size(), 2U);
    // In this tab the first column is the packet id, so both packets sent to the number appear
    // once each.
    EXPECT_TRUE(shown.count(first) == 1 && shown.count(second) == 1);
    auto* grid = control<QTableView>("DataGrid4");
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "MsgID");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Tarih");

    // The grid's row order is not assumed; the row holding the second packet is found by its id.
    const int secondRow = grid->model()->index(0, 0).data().toString().toStdString() == second ? 0 : 1;
    grid->setCurrentIndex(grid->model()->index(secondRow, 0));
    click("cmdMesajGoster");
    EXPECT_EQ(m_boxes.boxes,
              (std::vector<RecordedBox>{boxOf(reports::textsDisplay(second, "5321111111", {"İkinci"}))}));

    // A packet that carried two texts to the number shows both, numbered.
    gateway::Gateway client(m_center->url());
    // Two texts to the same number in one packet. The display lists both under the plural
    // "mesajlar :" heading.
    client.addtosmsbasket("Bir", "5327777777");
    client.addtosmsbasket("İki", "5327777777");
    const std::string twoTexts = client.sendsms("demo-1234", kPassword, "TAVRILO", "").substr(3);
    number->setText("5327777777");
    click("cmdRaporGoruntule_3");
    ASSERT_EQ(rows(), 1);
    m_boxes.boxes.clear();
    click("cmdMesajGoster");
    ASSERT_EQ(m_boxes.boxes.size(), 1U);
    EXPECT_EQ(m_boxes.boxes[0], boxOf(reports::textsDisplay(twoTexts, "5327777777", {"Bir", "İki"})));
    EXPECT_NE(m_boxes.boxes[0].text.find("mesajlar :"), std::string::npos);
}

TEST_F(ReportFormTest, VazgecStopsAWaitingAndARunningFetchAndTheNextFetchRunsWhole) {
    std::vector<std::pair<std::string, int>> numbers;
    // 5000 lines, so listing the answer takes long enough for a cancel to land partway through.
    for (int i = 0; i < 5000; ++i) {
        numbers.emplace_back(std::to_string(5300000000LL + i), 3);
    }
    gateway::Gateway client(m_center->url());
    for (const auto& [gsm, digit] : numbers) {
        client.addtosmsbasket("Toplu", gsm);
    }
    const std::string answer = client.sendsms("demo-1234", kPassword, "TAVRILO", "");
    ASSERT_EQ(answer.rfind("ID:", 0), 0U);
    store::OpenLocalDatabase();
    mdlGenel::LocalDb().execute("INSERT INTO tbl_giden (msgid,gateway,tarih) VALUES ('" + answer.substr(3) +
                                "','Tavrilo','2026-03-14 09:05:07')");
    m_form = open();

    // While the center keeps the answer back, the window runs: the tabs and the other report buttons are
    // off, "Vazgeç" is usable and ends the fetch at once without a message.
    m_center->fail("delay", "", kActionPacket, 30000);
    bool seenBusy = false;
    QTimer waiting;
    // Polls every 10 ms from the event loop the fetch keeps running. Once a request is under way
    // it records the busy state and clicks Vazgeç from inside that wait.
    QObject::connect(&waiting, &QTimer::timeout, m_form, [&] {
        if (requests::RunningCount() == 0) {
            return;
        }
        waiting.stop();
        seenBusy = m_form->cursor().shape() == Qt::BusyCursor &&
                   !control<QTabWidget>("SSTab1")->tabBar()->isEnabled() &&
                   !control<QPushButton>("cmdRaporGoruntule_2")->isEnabled() &&
                   !control<QPushButton>("cmdMsgGoster")->isEnabled() &&
                   control<QPushButton>("cmdVazgec_1")->isEnabled();
        click("cmdVazgec_1");
    });
    waiting.start(10);
    const auto started = std::chrono::steady_clock::now();
    click("cmdRaporGoruntule_1");
    // Well under the 30-second delay, so the cancel ended the wait rather than the delay running
    // out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(seenBusy);
    EXPECT_NE(m_form->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(m_boxes.boxes.empty());
    // Once the fetch ends the cancel button reads "Kapat", and the list stays empty because no
    // answer was read.
    EXPECT_EQ(control<QPushButton>("cmdVazgec_1")->text(), "Kapat");
    EXPECT_TRUE(control<QTabWidget>("SSTab1")->tabBar()->isEnabled());
    EXPECT_EQ(rows(), 0);

    // A click in the line loop leaves the rows so far; the total shows every line.
    QTimer poll;
    // A zero-interval timer sets the cancel flag once the first line has been processed, stopping
    // the listing partway through.
    QObject::connect(&poll, &QTimer::timeout, m_form, [&] {
        if (mdlGenel::IslenenKayit > 0 && !mdlGenel::IptalIstendi) {
            mdlGenel::IptalIstendi = true;
        }
    });
    poll.start(0);
    click("cmdRaporGoruntule_1");
    poll.stop();
    // The total still shows all 5000 lines, while the list and the four status counts cover only
    // the lines listed before the cancel.
    EXPECT_EQ(text("Text1"), "5000");
    EXPECT_GT(rows(), 0);
    EXPECT_LT(rows(), 5000);
    const auto counted = [&] {
        return text("Text2").toLong() + text("Text3").toLong() + text("Text4").toLong() +
               text("Text5").toLong();
    };
    EXPECT_EQ(counted(), rows());

    // The next fetch starts with the cancel cleared and lists every line.
    click("cmdRaporGoruntule_1");
    EXPECT_EQ(rows(), 5000);
    EXPECT_EQ(counted(), 5000);
    // "Kapat" closes the form.
    click("cmdVazgec_1");
    EXPECT_FALSE(forms::IsLoaded(reports::kReportFormName));
}

TEST_F(ReportFormTest, TheFormClosedWhileAFetchWaitsOrListsEndsTheFetchQuietly) {
    sendPacket({{"5321111111", 3}, {"5322222222", 5}});
    for (const bool duringWait : {true, false}) {
        SCOPED_TRACE(duringWait ? "waiting for the center" : "listing the lines");
        m_form = open();
        // QPointer becomes null once the form is destroyed, which is how the loop below sees the
        // close.
        const QPointer<reports::frmRapor> form(m_form);
        if (duringWait) {
            m_center->fail("delay", "", kActionPacket, 30000);
        }
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // Closes once a request is running (the waiting case) or once lines are being counted
            // (the listing case).
            if (duringWait ? requests::RunningCount() > 0 : mdlGenel::ToplamKayit > 0) {
                closer.stop();
                forms::Unload(reports::kReportFormName);
            }
        });
        closer.start(0);
        // Cleared before the click, so a count left by the previous pass cannot close the form
        // early.
        mdlGenel::ToplamKayit = 0;
        control<QPushButton>("cmdRaporGoruntule_1")->click();
        // Up to five event passes let the unload and deferred deletion finish.
        for (int i = 0; i < 5 && form; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(form);
        EXPECT_FALSE(forms::IsLoaded(reports::kReportFormName));
        EXPECT_FALSE(forms::IsLoaded(dialogs::kWaitFormName));
        EXPECT_TRUE(m_boxes.boxes.empty());
        // Destroys the unloaded form before the next pass opens a new one under the same name.
        forms::DestroyUnloadedForms();
    }
}

} // namespace

namespace {

// The chart's shares always add up to 100: rounded down, the missing points to the largest remainders.
TEST(StatusSharesTest, SharesAddUpToAHundred) {
    // {1,1,1,0} gives 33.33 each and 99 after rounding down, so the tie goes to the first.
    // All-zero counts give all-zero shares. With {1,2,3,1000000} the three small classes round to
    // 0 and the last, with the largest remainder, gets 100.
    const struct {
        std::array<std::int64_t, 4> counts;
        std::array<int, 4> shares;
    } cases[] = {
        {{5, 1, 2, 0}, {63, 12, 25, 0}}, // 62.5, 12.5, 25: the first of the tied halves gets the point
        {{1, 1, 1, 0}, {34, 33, 33, 0}},  {{2, 1, 0, 0}, {67, 33, 0, 0}},
        {{1, 0, 0, 299}, {0, 0, 0, 100}}, // 0.33 and 99.67: the larger remainder gets the missing point
        {{2, 0, 0, 298}, {1, 0, 0, 99}},  // 0.67 and 99.33
        {{1, 1, 1, 1}, {25, 25, 25, 25}}, {{0, 0, 0, 7}, {0, 0, 0, 100}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},     {{1, 2, 3, 1000000}, {0, 0, 0, 100}},
    };
    for (const auto& c : cases) {
        reports::StatusCounts counts;
        counts.byClass = c.counts;
        const std::array<int, 4> shares = reports::StatusShares(counts);
        EXPECT_EQ(shares, c.shares) << c.counts[0] << " " << c.counts[1] << " " << c.counts[2] << " "
                                    << c.counts[3];
    }
}

} // namespace
