// The "Excel'e gönder" buttons of the report form, driven through its controls and its real save dialog,
// against the real local message center; the workbooks read back with openpyxl, cell by cell.

#include "dialogs/DialogTestSupport.h"

#include "ReportCenter.h"
#include "common/DoEvents.h"
#include "common/FormRegistry.h"
#include "common/RequestRunner.h"
#include "dialogs/DialogForms.h"
#include "dialogs/frmBekle.h"
#include "gateway/Gateway.h"
#include "platform/excel/WorkbookReader.h"
#include "reports/ExcelExport.h"
#include "reports/ExportToExcel.h"
#include "reports/ReportList.h"
#include "reports/frmRapor.h"
#include "send/SendForms.h"
#include "send/frmSender.h"
#include "store/LocalStore.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using dialogtest::child;
using dialogtest::RecordedBox;
using workbooktest::ReadWorkbook;
using workbooktest::Row;
using workbooktest::TextRow;

namespace dialogtest {

// Lets EXPECT_EQ compare recorded boxes and vectors of them by text, style and title; PrintTo
// makes failures show each box as text. Both sit in dialogtest so argument-dependent lookup finds
// them.
bool operator==(const RecordedBox& a, const RecordedBox& b) {
    return a.text == b.text && a.style == b.style && a.title == b.title;
}

void PrintTo(const RecordedBox& box, std::ostream* out) {
    *out << "{\"" << box.text << "\", " << box.style << ", \"" << box.title << "\"}";
}

} // namespace dialogtest

namespace {

// The same password as the account line in kAccounts; sendPacket and mdlGenel::AccountPassword
// both rely on the two matching.
constexpr const char* kPassword = "Gizli'77";
constexpr const char* kAccounts = "[account]\n"
                                  "user = demo\n"
                                  "client = 1234\n"
                                  "password = Gizli'77\n"
                                  "credit = 100000\n"
                                  "sender = TAVRILO\n";

// The two boxes a successful export shows, in this order: the confirmation it asks and the message
// when it is done.
const RecordedBox kConfirm{reports::kMsgConfirmExport, vbYesNo + vbQuestion, "Uyarı"};
const RecordedBox kDone{reports::kMsgExportDone, vbInformation, "Vovu Rireri Zazezeravu"};

// Reads the whole file as raw bytes, with no line-end translation.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names directly in the folder, sorted by the set; tests use it to prove that no extra or
// temporary file was left behind.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// What the save dialog was set up with.
struct SaveDialogSeen {
    QString title;
    QString suffix;
    QStringList filters;
    // True when the dialog was in save mode rather than open mode.
    bool saving = false;
    // Taken from the DontConfirmOverwrite option being off.
    bool confirmsOverwrite = false;
    QString directory;
};

class ExcelExportFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogtest::app();
        mdlGenel::ResetState();
        m_center = std::make_unique<reporttest::Center>(kAccounts);
        // The database is copied into the temporary folder before the add-in folder points there,
        // so the code under test works on its own copy.
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   m_dir / "bronteks.db");
        mdlGenel::SetAddinFolder(m_dir.path());
        mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
        mdlGenel::GatewayUrl = m_center->url();
        mdlGenel::AccountUser = "demo";
        mdlGenel::AccountClientCode = "1234";
        mdlGenel::AccountPassword = kPassword;
        // TearDown sets the slice back to 8 ms.
        SetDoEventsSlice(std::chrono::milliseconds(0));
        dialogs::RegisterDialogForms();
        send::RegisterSendForms();
        reports::RegisterReportForms();
        // The desktop's opener: records the file it was asked to open.
        std::filesystem::create_directory(m_dir / "bin");
        std::filesystem::create_directory(m_out);
        // The fake opener writes the path to a ".part" file and then renames it, so openedFile
        // never reads a half-written name.
        std::ofstream(m_dir / "bin" / "xdg-open")
            << "#!/bin/sh\nprintf '%s' \"$1\" > '" << m_opened.string() << ".part' && mv '"
            << m_opened.string() << ".part' '" << m_opened.string() << "'\n";
        std::filesystem::permissions(m_dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
        // The temporary bin folder comes first in PATH, so this script is found before any
        // xdg-open in the system folders.
        m_path.emplace("PATH", (m_dir / "bin").string() + ":/usr/bin:/bin");
        // Every box is recorded in order; at the done message the wait form's state is captured as
        // it was then. The low four bits of the style pick the buttons, so vbYesNo + vbQuestion
        // masks to vbYesNo and gets m_answer, while every other box gets vbOK.
        m_previousBox =
            SetMsgBoxFunction([this](const std::string& text, int style, const std::string& title) {
                m_boxes.push_back({text, style, title});
                if (text == reports::kMsgExportDone) {
                    m_waitAtDone = waitState();
                }
                return (style & 0x0F) == vbYesNo ? m_answer : vbOK;
            });
    }

    // Unloads every form still loaded, destroys them, then unregisters the three form names SetUp
    // registered, so the next test starts from an empty registry.
    void TearDown() override {
        SetMsgBoxFunction(m_previousBox);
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

    // Sends one packet for real with these numbers and final statuses and logs it in tbl_giden as the send
    // form does; returns its packet identifier.
    std::string sendPacket(const std::vector<std::pair<std::string, int>>& numbers) {
        // The gateway client talks to the local center, so the packet is really sent and stored
        // there.
        gateway::Gateway client(m_center->url());
        for (const auto& [gsm, digit] : numbers) {
            client.addtosmsbasket("Kampanya", gsm);
        }
        const std::string answer = client.sendsms("demo-1234", kPassword, "TAVRILO", "");
        // A good answer starts with "ID:" and the rest is the packet identifier, so "ID:123" gives
        // "123".
        EXPECT_EQ(answer.rfind("ID:", 0), 0U) << answer;
        const std::string msgId = answer.substr(3);
        for (const auto& [gsm, digit] : numbers) {
            // Each number's final status is set on the center after the send, so a later fetch
            // reads these digits.
            m_center->setStatus(msgId, gsm, digit);
        }
        store::OpenLocalDatabase();
        // The row is written into the local database, as the send form does, so the report form
        // finds the packet.
        mdlGenel::LocalDb().execute(
            "INSERT INTO tbl_giden (msgid,msg_tip,gateway,paket_boyut,mesaj,originator,"
            "tarih,gtarih) VALUES ('" +
            msgId + "','Tekli','Tavrilo'," + std::to_string(numbers.size()) +
            ",'Kampanya','TAVRILO','2026-03-14 09:05:07','14.03.2026 09:05:07')");
        return msgId;
    }

    reports::frmRapor* open() {
        // Shows the report form through the registry; processing events lets it finish showing
        // before its controls are used, and m_form is what control() searches.
        auto* form = qobject_cast<reports::frmRapor*>(forms::Show(reports::kReportFormName));
        EXPECT_NE(form, nullptr);
        QCoreApplication::processEvents();
        m_form = form;
        return form;
    }

    template <typename T> T* control(const char* name) { return child<T>(m_form, name); }
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    void tab(int index) { control<QTabWidget>("SSTab1")->setCurrentIndex(index); }

    // The status boxes are Check1 to Check12, four per tab: tab t uses Check(4t+1) to Check(4t+4),
    // so tab 1 uses Check5 to Check8. Only boxes whose state differs are clicked, near their left
    // edge and level with their middle.
    void tick(int tabIndex, const std::array<bool, 4>& ticked) {
        for (int i = 0; i < 4; ++i) {
            auto* check = control<QCheckBox>(("Check" + std::to_string(tabIndex * 4 + 1 + i)).c_str());
            if (check->isChecked() != ticked[static_cast<std::size_t>(i)]) {
                QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
            }
        }
    }

    // Sets the first tab's status boxes as a click would, from any tab, and filters the list by them.
    void setFirstTabBoxes(const std::array<bool, 4>& ticked) {
        // check->click() toggles the box and sends its signals just as a mouse click would,
        // without needing the first tab to be visible.
        for (int i = 0; i < 4; ++i) {
            auto* check = control<QCheckBox>(("Check" + std::to_string(i + 1)).c_str());
            if (check->isChecked() != ticked[static_cast<std::size_t>(i)]) {
                check->click();
            }
        }
        // Two more clicks on one box leave it as it is and filter by all four.
        control<QCheckBox>("Check1")->click();
        control<QCheckBox>("Check1")->click();
    }

    // Report rows of n numbers put straight into the form's report list, as a fetch leaves them.
    void fillReportList(long n) {
        // Numbers count up from 5300000000, and even rows get "İletildi" while odd rows get
        // "Reddedildi", so n = 3 gives 5300000000, 5300000001 and 5300000002 with the statuses
        // alternating; updateBatch commits them to the list.
        db::Recordset& list = m_form->reportList();
        for (long i = 0; i < n; ++i) {
            list.addNew({std::to_string(5300000000L + i), i % 2 == 0 ? "İletildi" : "Reddedildi"});
        }
        list.updateBatch();
    }

    // The rows the report list shows, as text cells in their order.
    std::vector<Row> shownRows() {
        std::vector<Row> rows;
        // Walks the list as the form holds it, so rows hidden by the status filter are not
        // included.
        m_form->reportList().forEachRow([&](const db::RowRef& row) {
            rows.push_back(TextRow({row.text(0), row.text(1)}));
        });
        return rows;
    }

    // The wait form as the completion message finds it: its status line, whether its rate shows and whether
    // its progress timer runs; nullopt when it is not loaded.
    struct WaitState {
        QString status;
        bool rateShown;
        bool timerOn;
        bool operator==(const WaitState&) const = default;
    };
    static std::optional<WaitState> waitState() {
        // The wait form is looked up by name in the registry; the rate counts as shown only when
        // Label2 and lblIslemHiz are both visible.
        auto* wait = qobject_cast<dialogs::frmBekle*>(forms::Find(dialogs::kWaitFormName));
        if (wait == nullptr) {
            return std::nullopt;
        }
        return WaitState{wait->Label1->text(), !wait->Label2->isHidden() && !wait->lblIslemHiz->isHidden(),
                         wait->Timer1->isEnabled()};
    }

    // Answers the save dialog with file (a cancel for nullopt) and its overwrite question with "Yes".
    void answerSaveDialog(std::optional<std::filesystem::path> file) {
        // A new timer replaces any earlier one, and m_seen is cleared so that the first save
        // dialog of this export is the one recorded.
        m_dialogTimer = std::make_unique<QTimer>();
        m_seen.reset();
        m_overwriteAsked = false;
        // Every 5 ms the timer looks at the active modal widget. The first file dialog is recorded
        // and answered, and the !m_seen check keeps it from being answered again while the queued
        // accept is still pending. A message box seen after that is taken as the overwrite
        // question.
        QObject::connect(m_dialogTimer.get(), &QTimer::timeout, [this, file] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog != nullptr && !m_seen) {
                m_seen = SaveDialogSeen{dialog->windowTitle(),
                                        dialog->defaultSuffix(),
                                        dialog->nameFilters(),
                                        dialog->acceptMode() == QFileDialog::AcceptSave,
                                        !dialog->testOption(QFileDialog::DontConfirmOverwrite),
                                        dialog->directory().absolutePath()};
                if (file) {
                    dialog->selectFile(QString::fromStdString(file->string()));
                }
                // Queued, so that this timer is free to answer the question accepting may ask.
                QMetaObject::invokeMethod(dialog, file ? "accept" : "reject", Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && m_seen) {
                m_overwriteAsked = true;
                QMetaObject::invokeMethod(box->button(QMessageBox::Yes), "click", Qt::QueuedConnection);
            }
        });
        m_dialogTimer->start(5);
    }

    // The file the desktop's opener was given, once it has run.
    std::string openedFile() {
        // The opener runs as a separate process, so events keep flowing for up to 30 s while
        // waiting for its file.
        const QDeadlineTimer patience(30000);
        while (!std::filesystem::exists(m_opened) && !patience.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return contents(m_opened);
    }

    // m_dir is declared before m_out and m_opened, so it already exists when they are built from
    // it.
    testing_support::TempDir m_dir;
    const std::filesystem::path m_out = m_dir / "out";
    const std::filesystem::path m_opened = m_dir / "opened";
    std::unique_ptr<reporttest::Center> m_center;
    std::optional<dialogtest::EnvOverride> m_path;
    MsgBoxFunction m_previousBox;
    std::vector<RecordedBox> m_boxes;
    // The answer given to Yes/No boxes; tests that need a refusal set vbNo.
    int m_answer = vbYes;
    std::unique_ptr<QTimer> m_dialogTimer;
    std::optional<SaveDialogSeen> m_seen;
    bool m_overwriteAsked = false;
    std::optional<WaitState> m_waitAtDone;
    // Points to the form last opened; the registry owns it, and it is used to find controls.
    reports::frmRapor* m_form = nullptr;
};

TEST_F(ExcelExportFormTest, EachTabExportsTheRowsShownAsTextUnderItsHeaderWhileTheWindowRuns) {
    // Five numbers in one packet, each with its own final status digit, so the tabs have something
    // to fetch.
    const std::string msgId = sendPacket(
        {{"5321111111", 3}, {"5322222222", 5}, {"5323333333", 2}, {"5324444444", 3}, {"5325555555", 1}});
    struct Case {
        int tabIndex;
        const char* fetch;
        const char* excel;
        std::array<bool, 4> ticked; // the tab's status boxes after the fetch
        Row header;
        std::size_t rows;
    };
    // On the first two tabs each case leaves one of the five numbers hidden by the filter, so 4
    // rows are shown. The third tab lists the packet itself as one row.
    const std::vector<Case> cases = {
        // "Beklemede" unticked: the pending number is not exported.
        {0,
         "cmdRaporGoruntule_1",
         "cmdExceleGonder_1",
         {false, true, true, true},
         TextRow({"GsmNo", "Durum"}),
         4},
        {1,
         "cmdRaporGoruntule_2",
         "cmdExceleGonder_2",
         {true, true, false, true},
         TextRow({"GsmNo", "Durum"}),
         4},
        {2,
         "cmdRaporGoruntule_3",
         "cmdExceleGonder_3",
         {true, true, true, true},
         TextRow({"MSGID", "Tarih"}),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.excel);
        open();
        tab(c.tabIndex);
        control<QLineEdit>("txtGSMNo")->setText("5321111111");
        click(c.fetch);
        // Only the first two tabs have their status boxes set by the test.
        if (c.tabIndex < 2) {
            tick(c.tabIndex, c.ticked);
        }
        const std::vector<Row> shown = shownRows();
        ASSERT_EQ(shown.size(), c.rows);
        if (c.tabIndex == 0) {
            EXPECT_EQ(std::count(shown.begin(), shown.end(), TextRow({"5325555555", "Beklemede"})), 0);
        }
        if (c.tabIndex == 2) {
            // On the third tab the packet's row begins with "s" followed by its identifier.
            EXPECT_EQ(shown[0][0], "s" + msgId);
        }
        m_boxes.clear();
        // The old opener file is removed so that openedFile waits for this export's own run.
        std::filesystem::remove(m_opened);
        const std::filesystem::path file = m_out / ("rapor" + std::to_string(c.tabIndex) + ".xlsx");
        answerSaveDialog(file);
        // The window keeps running while the workbook is written.
        bool ranWhileWriting = false;
        // With an interval of 0 the watch fires on each pass of the event loop while the click is
        // still running. It sees a running request only if the export lets the window run in the
        // meantime.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { ranWhileWriting |= requests::RunningCount() > 0; });
        watch.start(0);
        // The guarded pointer turns null once the form is destroyed, which the end of the case
        // checks.
        const QPointer<reports::frmRapor> form(m_form);
        click(c.excel);
        watch.stop();

        EXPECT_EQ(m_boxes, (std::vector<RecordedBox>{kConfirm, kDone}));
        EXPECT_TRUE(ranWhileWriting);
        // The wait form showed the export's last stage, its rate, and its timer stopped after the first page.
        EXPECT_EQ(m_waitAtDone, (WaitState{"Sayfa başlık bilgileri ekleniyor...", true, false}));
        const auto sheets = ReadWorkbook(file);
        ASSERT_EQ(sheets.size(), 1U);
        EXPECT_EQ(sheets[0].name, "Sayfa1");
        // Each export must hold the header and then exactly the shown rows, in order and as text.
        std::vector<Row> expected{c.header};
        expected.insert(expected.end(), shown.begin(), shown.end());
        EXPECT_EQ(sheets[0].rows, expected);
        // Both counters end at the number of rows exported.
        EXPECT_EQ(mdlGenel::ToplamKayit, static_cast<std::int32_t>(c.rows));
        EXPECT_EQ(mdlGenel::IslenenKayit, static_cast<std::int32_t>(c.rows));
        EXPECT_EQ(mdlGenel::ErrorContextMessage, reports::kContextNotShown);
        EXPECT_EQ(openedFile(), file.string());
        // The export ends with the report form and the wait form unloaded.
        EXPECT_FALSE(forms::IsLoaded(reports::kReportFormName));
        EXPECT_FALSE(forms::IsLoaded(dialogs::kWaitFormName));
        // Destroying the unloaded forms is what clears the guarded pointer checked next.
        forms::DestroyUnloadedForms();
        EXPECT_FALSE(form);
    }
    // The save dialog asks for a workbook, from the home folder, and asks before replacing a file.
    ASSERT_TRUE(m_seen);
    EXPECT_EQ(m_seen->title, "Farklı Kaydet");
    EXPECT_EQ(m_seen->suffix, "xlsx");
    EXPECT_EQ(m_seen->filters, QStringList{"Microsoft Excel Dosyaları (*.xlsx)"});
    EXPECT_TRUE(m_seen->saving);
    EXPECT_TRUE(m_seen->confirmsOverwrite);
    // m_seen holds the dialog of the last export, so these checks are about the third tab's
    // dialog.
    EXPECT_EQ(m_seen->directory, QDir::homePath());
    EXPECT_EQ(namesIn(m_out), (std::set<std::string>{"rapor0.xlsx", "rapor1.xlsx", "rapor2.xlsx"}));
}

TEST_F(ExcelExportFormTest, OneSheetPerPageOf65535RecordsEachUnderTheHeader) {
    struct Case {
        long records;
        std::vector<std::size_t> perSheet;
    };
    // 70 000 records fill Sayfa1 with 65 535 and put 70 000 − 65 535 = 4 465 on Sayfa2. Exactly 65
    // 535 records fit on one sheet, with no empty second sheet after it.
    for (const Case& c : {Case{70'000, {65'535, 4'465}}, Case{65'535, {65'535}}}) {
        SCOPED_TRACE(c.records);
        open();
        tab(1);
        fillReportList(c.records);
        const std::vector<Row> shown = shownRows();
        const std::filesystem::path file = m_out / ("rapor" + std::to_string(c.records) + ".xlsx");
        answerSaveDialog(file);
        m_boxes.clear();
        click("cmdExceleGonder_2");
        EXPECT_EQ(m_boxes, (std::vector<RecordedBox>{kConfirm, kDone}));
        const auto sheets = ReadWorkbook(file);
        ASSERT_EQ(sheets.size(), c.perSheet.size());
        std::size_t next = 0;
        for (std::size_t s = 0; s < sheets.size(); ++s) {
            EXPECT_EQ(sheets[s].name, "Sayfa" + std::to_string(s + 1));
            // Each sheet holds its header plus its slice, so its row count is one more than its
            // share.
            ASSERT_EQ(sheets[s].rows.size(), c.perSheet[s] + 1);
            EXPECT_EQ(sheets[s].rows[0], TextRow({"GsmNo", "Durum"}));
            // next is the offset into the shown rows where this sheet's slice starts.
            EXPECT_TRUE(std::equal(sheets[s].rows.begin() + 1, sheets[s].rows.end(), shown.begin() + next));
            next += c.perSheet[s];
        }
        EXPECT_EQ(next, shown.size());
        EXPECT_EQ(mdlGenel::IslenenKayit, c.records);
        // The form is unloaded by the export; destroying it here lets the next case open a fresh
        // one.
        forms::DestroyUnloadedForms();
    }
}

TEST_F(ExcelExportFormTest, RefusalsShowTheirMessagesWriteNothingAndKeepTheForm) {
    const RecordedBox fetchFirst{reports::kMsgFetchFirst, vbInformation, "Uyarı"};
    const RecordedBox selectStatuses{reports::kMsgSelectStatuses, vbInformation, "Dalvesta"};
    struct Case {
        const char* name;
        long rows;                  // rows put into the report list
        std::array<bool, 4> ticked; // the first tab's status boxes
        int answer;                 // to the confirmation
        bool dialogCancelled;
        std::vector<RecordedBox> boxes;
    };
    // The filtered case fills rows only with the two statuses fillReportList writes, and the first
    // box alone lets neither through. So its list is empty and it gets the same message as no
    // report at all.
    const std::vector<Case> cases = {
        {"no report", 0, {true, true, true, true}, vbYes, false, {fetchFirst}},
        {"every row hidden by the filter", 4, {true, false, false, false}, vbYes, false, {fetchFirst}},
        {"no status box ticked", 4, {false, false, false, false}, vbYes, false, {selectStatuses}},
        {"not confirmed", 4, {true, true, true, true}, vbNo, false, {kConfirm}},
        {"dialog cancelled", 4, {true, true, true, true}, vbYes, true, {kConfirm}},
    };
    open();
    // Every case is run with all three export buttons on one open form.
    for (const Case& c : cases) {
        for (int button = 1; button <= 3; ++button) {
            SCOPED_TRACE(std::string(c.name) + " button " + std::to_string(button));
            // A new, empty report list on the button's tab, then its rows and the first tab's filter.
            tab(button % 3);
            tab(button - 1);
            fillReportList(c.rows);
            setFirstTabBoxes(c.ticked);
            m_answer = c.answer;
            m_boxes.clear();
            answerSaveDialog(c.dialogCancelled ? std::nullopt : std::optional(m_out / "rapor.xlsx"));
            click(("cmdExceleGonder_" + std::to_string(button)).c_str());
            EXPECT_EQ(m_boxes, c.boxes);
            // The save dialog opens only after the confirmation is answered Yes, so m_seen is set
            // only in the case that cancels it.
            EXPECT_EQ(m_seen.has_value(), c.dialogCancelled);
            EXPECT_TRUE(forms::IsLoaded(reports::kReportFormName));
            EXPECT_TRUE(
                control<QPushButton>(("cmdExceleGonder_" + std::to_string(button)).c_str())->isEnabled());
            EXPECT_TRUE(namesIn(m_out).empty());
        }
    }
}

TEST_F(ExcelExportFormTest, VazgecDuringTheCopyWritesNothingKeepsTheOldFileAndClosesTheForm) {
    open();
    // The file already exists, so accepting the dialog asks the overwrite question, which the
    // dialog timer answers Yes.
    fillReportList(5'000);
    const std::filesystem::path file = m_out / "rapor.xlsx";
    std::ofstream(file) << "eski rapor";
    answerSaveDialog(file);
    // The copy begins once the database context is set; the click lands between two of its rows.
    int clicks = 0;
    QTimer vazgec;
    // The timer clicks the Vazgec button once, at the first moment the database context is set;
    // clicks keeps it to a single click.
    QObject::connect(&vazgec, &QTimer::timeout, [&] {
        if (clicks == 0 && mdlGenel::ErrorContextMessage == reports::kContextDatabase) {
            ++clicks;
            click("cmdVazgec_1");
        }
    });
    vazgec.start(0);
    click("cmdExceleGonder_1");
    vazgec.stop();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(m_overwriteAsked);
    // Only the confirmation shows: with the copy cancelled there is no done message.
    EXPECT_EQ(m_boxes, std::vector<RecordedBox>{kConfirm});
    // The old file keeps its bytes and no other file is left beside it, so nothing was written
    // over it or next to it.
    EXPECT_EQ(contents(file), "eski rapor");
    EXPECT_EQ(namesIn(m_out), std::set<std::string>{"rapor.xlsx"});
    EXPECT_FALSE(forms::IsLoaded(reports::kReportFormName));
    EXPECT_FALSE(forms::IsLoaded(dialogs::kWaitFormName));
    EXPECT_FALSE(std::filesystem::exists(m_opened));
}

TEST_F(ExcelExportFormTest, TheByNumberTabWithoutItsDatabaseSaysSoAndKeepsTheForm) {
    open();
    tab(2);
    fillReportList(3);
    // The database is closed, its file gone and no template left to make it from.
    mdlGenel::LocalDb().close();
    std::filesystem::remove(store::LocalDatabasePath());
    std::filesystem::create_directory(m_dir / "bos");
    mdlGenel::SetAddinFolder(m_dir / "bos");
    answerSaveDialog(m_out / "rapor.xlsx");
    click("cmdExceleGonder_3");
    ASSERT_EQ(m_boxes.size(), 2U);
    EXPECT_EQ(m_boxes[0], kConfirm);
    const std::string context = reports::kContextDatabase;
    // The failure box starts with the database context text and then carries more text of its own.
    EXPECT_GT(m_boxes[1].text.size(), context.size());
    EXPECT_EQ(m_boxes[1].text.substr(0, context.size()), context);
    EXPECT_EQ(m_boxes[1].style, vbCritical);
    EXPECT_EQ(m_boxes[1].title, "Uyarı");
    // A failure outside the engine leaves the form as it was.
    EXPECT_TRUE(forms::IsLoaded(reports::kReportFormName));
    // The list keeps its 3 rows and the button stays enabled, so the export can be tried again.
    EXPECT_EQ(m_form->reportList().recordCount(), 3);
    EXPECT_TRUE(control<QPushButton>("cmdExceleGonder_3")->isEnabled());
    EXPECT_TRUE(namesIn(m_out).empty());
}

TEST_F(ExcelExportFormTest, AWorkbookThatCannotBeWrittenShowsTheFailureAndLeavesNoFile) {
    // Through the form: a folder that cannot be written (the kernel's own folder, for the superuser).
    const std::filesystem::path readOnly = m_dir / "salt-okunur";
    std::filesystem::create_directory(readOnly);
    std::filesystem::permissions(readOnly,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // When the folder is still writable (access ignores permissions for the superuser), /sys is
    // used as the folder that cannot be written.
    const std::filesystem::path folder = ::access(readOnly.c_str(), W_OK) == 0 ? "/sys" : readOnly;
    const std::set<std::string> before = namesIn(folder);
    open();
    fillReportList(3);
    answerSaveDialog(folder / "tavrilo-rapor.xlsx");
    click("cmdExceleGonder_1");
    ASSERT_EQ(m_boxes.size(), 2U);
    EXPECT_EQ(m_boxes[0], kConfirm);
    // The failure message ends with CRLF and then the target context text.
    const std::string ending = std::string("\r\n") + reports::kContextTarget;
    EXPECT_GT(m_boxes[1].text.size(), ending.size());
    EXPECT_EQ(m_boxes[1].text.substr(m_boxes[1].text.size() - ending.size()), ending);
    EXPECT_EQ(m_boxes[1].style, vbCritical);
    EXPECT_EQ(m_boxes[1].title, "Uyarı");
    EXPECT_EQ(mdlGenel::ErrorContextMessage, reports::kContextTarget);
    EXPECT_EQ(namesIn(folder), before);
    // The form closes after a failed export too; nothing was opened.
    EXPECT_FALSE(forms::IsLoaded(reports::kReportFormName));
    EXPECT_FALSE(std::filesystem::exists(m_opened));
    // Gives the owner full access to the folder again.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);

    // The engine alone: a value no cell holds, met on the second sheet, leaves the old file as it was.
    const std::filesystem::path file = m_out / "eski.xlsx";
    std::ofstream(file) << "eski rapor";
    db::Recordset copy;
    // One short text field and one wide text field, with the same names as the export's headers.
    copy.appendField("GsmNo", db::DataType::VarChar, 50);
    copy.appendField("Not", db::DataType::LongVarWChar, 0);
    copy.open();
    // Only the last record, i = 65 999, carries the 40 000-character value. The first sheet takes
    // records 0 to 65 534, so it falls on the second sheet as its 465th record.
    for (long i = 0; i < 66'000; ++i) {
        copy.addNew({std::to_string(5300000000L + i), i == 65'999 ? std::string(40'000, 'x') : "kısa"});
    }
    m_boxes.clear();
    mdlGenel::ExportToExcel(copy, file.string(), {"GsmNo", "Not"});
    ASSERT_EQ(m_boxes.size(), 1U);
    const std::string workbookEnding = std::string("\r\n") + reports::kContextWorkbook;
    EXPECT_EQ(m_boxes[0].text.substr(m_boxes[0].text.size() - workbookEnding.size()), workbookEnding);
    EXPECT_EQ(m_boxes[0].style, vbCritical);
    EXPECT_EQ(mdlGenel::ToplamKayit, 66'000);
    // 66 000 records to export and 65 999 handled before the one that failed.
    EXPECT_EQ(mdlGenel::IslenenKayit, 65'999);
    EXPECT_EQ(contents(file), "eski rapor");
    EXPECT_EQ(namesIn(m_out), std::set<std::string>{"eski.xlsx"});
    EXPECT_FALSE(std::filesystem::exists(m_opened));
}

} // namespace

namespace {

// Where no program takes a workbook (xdg-open ends with status 3, "no tool found"), the saved file is
// not left unmentioned: one line says where it is.
TEST_F(ExcelExportFormTest, AWorkbookNoProgramOpensIsToldWhereItIs) {
    sendPacket({{"5321111111", 3}});
    // The opener is replaced by one that only fails with status 3, as described above the test.
    std::ofstream(m_dir / "bin" / "xdg-open", std::ios::trunc)
        << "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n";
    m_form = open();
    click("cmdRaporGoruntule_1");
    m_boxes.clear();
    const std::filesystem::path file = m_out / "rapor.xlsx";
    answerSaveDialog(file);
    click("cmdExceleGonder_1");
    const QDeadlineTimer patience(30000);
    // The third box comes from the opener's result, which is asynchronous, so events run for up to
    // 30 s until it appears.
    while (m_boxes.size() < 3 && !patience.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(
        m_boxes,
        (std::vector<RecordedBox>{
            kConfirm, kDone, {reports::WorkbookNotOpenedMessage(file.string()), vbInformation, "Uyarı"}}));
    // The workbook written before the opener failed stays where the message says it is.
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
