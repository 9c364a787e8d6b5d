// The send form driven through its controls, against the real local message center, a copy of the shipped
// database and a real mail store holding the SMS Outbox.

#include "dialogs/DialogTestSupport.h"
#include "dialogs/FormPlacement.h"

#include "CenterSupport.h"
#include "common/FormRegistry.h"
#include "dialogs/ClockTimer.h"
#include "gateway/RequestBodies.h"
#include "mailhost/store/MailStore.h"
#include "platform/db/Recordset.h"
#include "send/NumberBox.h"
#include "send/SendForms.h"
#include "send/SendPipeline.h"
#include "send/frmSender.h"
#include "send/frmTelDef.h"
#include "store/LocalStore.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <QElapsedTimer>
#include <QFrame>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using dialogtest::child;
using dialogtest::RecordedBox;
using sendtest::CenterFailure;

namespace dialogtest {

// Lets gtest compare recorded boxes, and vectors of them, with EXPECT_EQ; text, style and title
// must all match, so a box with the right text but the wrong icon or title still fails the
// comparison.
bool operator==(const RecordedBox& a, const RecordedBox& b) {
    return a.text == b.text && a.style == b.style && a.title == b.title;
}

// gtest finds this through argument-dependent lookup because it sits in RecordedBox's namespace,
// so a failed comparison prints each box as {"text", style, "title"} instead of its raw bytes.
void PrintTo(const RecordedBox& box, std::ostream* out) {
    *out << "{\"" << box.text << "\", " << box.style << ", \"" << box.title << "\"}";
}

} // namespace dialogtest

namespace {

// The regional formats the tests read are Turkish ones; set before Qt reads the system locale.
const bool g_turkishLocale = [] {
    ::setenv("LC_ALL", "tr_TR.UTF-8", 1);
    // The lambda runs once, when this file's statics are initialised, which is before any test
    // calls dialogtest::app(); SetUp asserts the flag, which also keeps the initialiser tied to
    // every fixture test.
    return true;
}();

// Must equal the password line in kAccounts: the center checks the form's credentials against that
// account, and expectedBody rebuilds the request with this value.
constexpr const char* kPassword = "Gizli'77";
// Account data for the test center: user and client code appear together as "demo-1234" in
// requests and in setCredit, the credit starts at 1000, and the two sender lines come back in this
// order, so the plain name is combo index 0 and the one with an apostrophe is index 1.
constexpr const char* kAccounts = "[account]\n"
                                  "user = demo\n"
                                  "client = 1234\n"
                                  "password = Gizli'77\n"
                                  "credit = 1000\n"
                                  "sender = TAVRILO\n"
                                  "sender = O'NEIL\n";

// One tbl_giden row read back as text; the member order matches the column order of the SELECT in
// logRows, which fills members by index.
struct LogRow {
    std::string msgid, msgTip, gateway, paketBoyut, mesaj, originator, tarih, gtarih;
};

// The box the form shows before an immediate send. count is the number of distinct recipients
// after duplicates are dropped, e.g. three numbers with one repeated give confirmation(2); a
// scheduled send shows a longer text with the date and time.
RecordedBox confirmation(int count) {
    return {"Mesajınız " + std::to_string(count) + " kişiye gönderilecektir. Devam etmek istiyor musunuz?",
            vbYesNo | vbQuestion, send::kConfirmTitle};
}

// One center serves the whole suite, while each test gets a fresh database copy, mail store, clock
// and form registration.
class SendFormTest : public ::testing::Test {
protected:
    // The center lives for the whole suite, so SetUp has to undo any failure mode or credit a
    // previous test left on it.
    static void SetUpTestSuite() { s_center = std::make_unique<sendtest::Center>(kAccounts); }
    static void TearDownTestSuite() { s_center.reset(); }

    // The order matters: the database copy and every global the form reads while loading must be
    // in place before RegisterSendForms and before any test opens the form.
    void SetUp() override {
        ASSERT_TRUE(g_turkishLocale);
        dialogtest::app();
        // Clears globals a previous test may have set before this test sets its own.
        mdlGenel::ResetState();
        // Each test gets its own copy of the shipped database in its temp dir, so rows logged by
        // one test never appear in another and the shipped file is never written.
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   m_dir / "bronteks.db");
        mdlGenel::SetAddinFolder(m_dir.path());
        // Undo what earlier tests configured on the shared center; 1000 is the credit
        // OpeningShowsCreditAndSenderNames expects to see in Text3.
        center().resetFailures();
        center().setCredit("demo-1234", 1000);
        // The store lives under the temp dir. The outbox is created under the sent-mail folder and
        // given to the form through SmsOutboxFolder; outboxItems reads the same folder back
        // through m_outbox.
        m_store = mailstore::MailStore::open(m_dir / "store");
        m_outbox = m_store->getDefaultFolder(host::FolderSentMail)->folders().add("SMS Outbox");
        mdlGenel::SmsOutboxFolder = m_outbox;
        // Points the form at the test center with the account from kAccounts.
        mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
        mdlGenel::GatewayUrl = center().url();
        mdlGenel::AccountUser = "demo";
        mdlGenel::AccountClientCode = "1234";
        mdlGenel::AccountPassword = kPassword;
        // Fixing the clock at 14.03.2026 09:05:07 makes the clock label, both log dates and the
        // pickers' default values predictable.
        Clock::setFixed(fromLocal({2026, 3, 14, 9, 5, 7}));
        send::RegisterSendForms();
    }

    // Tests that leave the form open, such as the refusals or the failed sends, rely on this loop
    // to close it.
    void TearDown() override {
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        // Unloaded forms still have to be destroyed; the tests that loop over cases call Unload
        // and then DestroyUnloadedForms for the same reason before they open the form again.
        forms::DestroyUnloadedForms();
        forms::UnregisterForm(send::kSenderFormName);
        // Restores the real clock and clears the temp-dir paths from the globals before m_dir, a
        // member, is removed after TearDown returns.
        Clock::reset();
        mdlGenel::ResetState();
        mdlGenel::SetAddinFolder({});
    }

    static sendtest::Center& center() { return *s_center; }

    // Opens the form as a command does and lets its activation run.
    send::frmSender* open() {
        // qobject_cast yields nullptr if the registered form is not a frmSender; EXPECT_NE reports
        // that and lets the test go on.
        auto* form = qobject_cast<send::frmSender*>(forms::Show(send::kSenderFormName));
        EXPECT_NE(form, nullptr);
        // A few rounds of event processing let the work queued by showing the form run, such as
        // fetching the credit and sender names from the center, before the test reads the
        // controls.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        return form;
    }

    // Tells an outcome that closes the form (an accepted send, a failed account fetch, Command3)
    // from one that keeps it open.
    static bool loaded() { return forms::IsLoaded(send::kSenderFormName); }

    // Finds a child widget by object name; the names are the form's own control names, such as
    // Text1 or Command2.
    template <typename T> T* control(send::frmSender* form, const char* name) { return child<T>(form, name); }

    // Text1 holds the numbers, Text2 the message, and Text4 shows the count of distinct numbers as
    // text.
    send::NumberBox* numbers(send::frmSender* form) { return control<send::NumberBox>(form, "Text1"); }
    QPlainTextEdit* message(send::frmSender* form) { return control<QPlainTextEdit>(form, "Text2"); }
    QString count(send::frmSender* form) { return control<QLineEdit>(form, "Text4")->text(); }

    // Fills the form and clicks "Gönder".
    void sendWith(send::frmSender* form, const QString& numberText, const QString& messageText) {
        // setText and setPlainText change the text directly, so the number box's key filter and
        // the paste cut never see it. Every assertion after sendWith shows that the whole send
        // (confirmation, request, result box, log and outbox) is over by the time mouseClick
        // returns.
        numbers(form)->setText(numberText);
        message(form)->setPlainText(messageText);
        QTest::mouseClick(control<QPushButton>(form, "Command2"), Qt::LeftButton);
    }

    std::vector<LogRow> logRows() {
        // Opening the database before each query lets this work whether or not the form has opened
        // it; ordering by id keeps insertion order, so back() is the newest row.
        store::OpenLocalDatabase();
        db::Recordset rs;
        rs.open("SELECT msgid,msg_tip,gateway,paket_boyut,mesaj,originator,tarih,gtarih FROM tbl_giden ORDER "
                "BY id",
                mdlGenel::LocalDb());
        std::vector<LogRow> rows;
        for (; !rs.eof(); rs.moveNext()) {
            LogRow row;
            // Maps column index to member: the order must match the SELECT list, or values land in
            // the wrong fields.
            std::string* columns[] = {&row.msgid, &row.msgTip,     &row.gateway, &row.paketBoyut,
                                      &row.mesaj, &row.originator, &row.tarih,   &row.gtarih};
            for (int i = 0; i < 8; ++i) {
                *columns[i] = std::string(rs.field(i).text());
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Subject and body of each item in the SMS Outbox.
    std::vector<std::pair<std::string, std::string>> outboxItems() {
        std::vector<std::pair<std::string, std::string>> items;
        // The mail store's item collection is indexed from 1, so the loop runs from 1 through
        // count inclusive.
        for (int i = 1; i <= m_outbox->items().count(); ++i) {
            const auto mail = m_outbox->items().item(i)->asMail();
            items.emplace_back(mail->subject(), mail->body());
        }
        return items;
    }

    // The last body the center received, including the account fetch made on opening; tests save
    // it after open() and compare it after an attempt, so an unchanged value means no send reached
    // the center.
    std::string lastSend() { return center().lastRequest(); }

    testing_support::TempDir m_dir;
    std::shared_ptr<mailstore::MailStore> m_store;
    std::shared_ptr<host::Folder> m_outbox;
    // Collects every message box the form raises instead of showing it; onShow is called as a box
    // is recorded, which lets tests act at the moment of the confirmation.
    dialogtest::MsgBoxRecorder m_boxes;
    static inline std::unique_ptr<sendtest::Center> s_center;
};

// The request body of a send from this account with the first sender. sdate is empty for an
// immediate send and day, month, year, hour and minute run together for a scheduled one, e.g.
// 14.01.2027 09:05 gives "140120270905".
std::string expectedBody(const std::string& numberList, const std::string& text, const std::string& sdate) {
    return gateway::body::action0("demo-1234", kPassword, gateway::ClientID(), text, numberList, "TAVRILO",
                                  sdate);
}

TEST_F(SendFormTest, OpeningShowsCreditAndSenderNames) {
    send::frmSender* form = open();
    ASSERT_TRUE(loaded());
    // The credit shown is the one the center reports for the account, set to 1000 in SetUp.
    EXPECT_EQ(control<QLineEdit>(form, "Text3")->text(), "1000");
    auto* senders = control<QComboBox>(form, "Combo1");
    ASSERT_EQ(senders->count(), 2);
    EXPECT_EQ(senders->itemText(1), "O'NEIL");
    EXPECT_EQ(senders->currentText(), "TAVRILO");
    // The clock label uses dd.MM.yyyy HH:mm:ss and starts at the fixed clock.
    EXPECT_EQ(control<QLabel>(form, "Label8")->text(), "14.03.2026 09:05:07");
    EXPECT_EQ(control<QDateEdit>(form, "DTPicker1")->date(), QDate(2026, 3, 14));
    // The time picker shows hours and minutes: the seconds a send ignores are not there to be set.
    EXPECT_EQ(control<QTimeEdit>(form, "DTPicker2")->time(), QTime(9, 5, 0));
    EXPECT_FALSE(control<QTimeEdit>(form, "DTPicker2")->displayFormat().contains(u's'));
    // The form size is given in twips and converted by TwipsSize, so the check holds on any screen
    // resolution.
    EXPECT_EQ(form->size(), dialogs::TwipsSize(6735, 8115));
    EXPECT_EQ(form->focusWidget(), numbers(form));
    EXPECT_TRUE(m_boxes.boxes.empty());

    // The clock label follows the clock.
    Clock::setFixed(fromLocal({2026, 3, 14, 9, 5, 9}));
    // Calling poll directly advances the label without waiting for real timer ticks.
    control<dialogs::ClockTimer>(form, "Timer1")->poll();
    EXPECT_EQ(control<QLabel>(form, "Label8")->text(), "14.03.2026 09:05:09");

    // A maximised form comes back to its one size.
    form->showMaximized();
    QCoreApplication::processEvents();
    // The form undoes the maximise and keeps its single fixed size.
    EXPECT_FALSE(form->isMaximized());
    EXPECT_EQ(form->size(), dialogs::TwipsSize(6735, 8115));

    // Command3 closes the form.
    QTest::mouseClick(control<QPushButton>(form, "Command3"), Qt::LeftButton);
    EXPECT_FALSE(loaded());
}

TEST_F(SendFormTest, OpeningWithoutUsableAccountInformationClosesTheForm) {
    // Each failure targets the request with action 4, the one made on opening: a login error code,
    // a dropped connection and an empty answer all end in the same critical box and the form
    // unloading.
    const CenterFailure failures[] = {{"code", "01", 500, 4}, {"drop", "", 500, -1}, {"code", "", 500, 4}};
    for (const CenterFailure& failure : failures) {
        SCOPED_TRACE(failure.mode + " " + failure.body);
        center().fail(failure);
        m_boxes.boxes.clear();
        open();
        EXPECT_EQ(m_boxes.boxes,
                  (std::vector<RecordedBox>{{send::kNoConnectionMessage, vbCritical, "Uyarı"}}));
        EXPECT_FALSE(loaded());
        // The unloaded form is destroyed before the next round opens a new one.
        forms::DestroyUnloadedForms();
    }
}

TEST_F(SendFormTest, DuplicatesAreSentOnceLoggedAndFiled) {
    send::frmSender* form = open();
    QString boxAtConfirmation;
    QString countAtConfirmation;
    // The hook reads the box text at the first box shown, the confirmation, which proves
    // duplicates are removed from the box itself before the user is asked, and not only from the
    // request.
    m_boxes.onShow = [&] {
        if (boxAtConfirmation.isEmpty()) {
            boxAtConfirmation = numbers(form)->text();
            countAtConfirmation = count(form);
        }
    };
    sendWith(form, "5321234567,5321234567,5421234567,", "Merhaba");

    EXPECT_EQ(boxAtConfirmation, "5321234567,5421234567,");
    EXPECT_EQ(countAtConfirmation, "2");
    // The request carries each number once, with the trailing comma kept; an empty sdate means an
    // immediate send.
    EXPECT_EQ(lastSend(), expectedBody("5321234567,5421234567,", "Merhaba", ""));
    EXPECT_EQ(m_boxes.boxes,
              (std::vector<RecordedBox>{confirmation(2), {send::kSentMessage, vbInformation, "Uyarı"}}));
    // An accepted send closes the form.
    EXPECT_FALSE(loaded());

    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    const LogRow& row = rows[0];
    EXPECT_FALSE(row.msgid.empty());
    EXPECT_EQ(row.msgTip, "Adres defteri");
    EXPECT_EQ(row.gateway, "Tavrilo");
    // paket_boyut is the count of distinct recipients: three numbers entered, two sent.
    EXPECT_EQ(row.paketBoyut, "2");
    EXPECT_EQ(row.mesaj, "Merhaba");
    EXPECT_EQ(row.originator, "TAVRILO");
    // tarih uses an ISO form and gtarih the display form; for an immediate send both come from the
    // fixed clock.
    EXPECT_EQ(row.tarih, "2026-03-14 09:05:07");
    EXPECT_EQ(row.gtarih, "14.03.2026 09:05:07");

    const auto items = outboxItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, "Tavrilo - Giden mesaj");
    // Lines of the outbox body end in CR LF, and the MsgID line repeats the ID written to the log
    // row.
    EXPECT_EQ(items[0].second, "Gönderen : TAVRILO\r\nİşlem tarihi : 14.03.2026 09:05:07\r\n"
                               "Gönderim tarihi : 14.03.2026 09:05:07\r\nKime : 5321234567,5421234567,\r\n"
                               "MsgID : " +
                                   row.msgid + "\r\n\r\nMesaj : Merhaba");
}

TEST_F(SendFormTest, ScheduledSendCarriesThePickedMinute) {
    send::frmSender* form = open();
    control<QCheckBox>(form, "chkIleriTarih")->setChecked(true);
    control<QDateEdit>(form, "DTPicker1")->setDate(QDate(2027, 1, 14));
    // The seconds are set from code; the picker does not show them.
    control<QTimeEdit>(form, "DTPicker2")->setTime(QTime(9, 5, 30));
    sendWith(form, "5321234567,", "Yarın");

    // The request text has its Turkish letters swapped for plain ones (ı becomes i), and sdate
    // drops the seconds: 14.01.2027 09:05:30 gives "140120270905".
    EXPECT_EQ(lastSend(), expectedBody("5321234567,", "Yarin", "140120270905"));
    ASSERT_FALSE(m_boxes.boxes.empty());
    // The confirmation shows the picker's time with its 30 seconds, while the request, gtarih and
    // the outbox use the minute only; tarih stays the time the send was made.
    EXPECT_EQ(
        m_boxes.boxes[0].text,
        "Mesajınız 1 kişiye, 14.01.2027 saat 09:05:30 de gönderilecektir. Devam etmek istiyor musunuz?");
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tarih, "2026-03-14 09:05:07");
    EXPECT_EQ(rows[0].gtarih, "14.01.2027 09:05:00");
    const auto items = outboxItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0].second.find("Gönderim tarihi : 14.01.2027 09:05:00\r\n"), std::string::npos);
}

// A text longer than can be sent (put there by other means than typing or pasting) is sent cut, and the log
// row and the outbox item say what was sent, not what the box held.
TEST_F(SendFormTest, LongMessageIsSentLoggedAndFiledAsCut) {
    send::frmSender* form = open();
    // ş plus 199 a's is 200 characters, 40 more than the 160 that can be sent.
    const QString typed = QString::fromUtf8("ş") + QString(199, u'a');
    sendWith(form, "5321234567,", typed);

    // setPlainText bypasses the paste cut, so the counter can go below zero: 160 - 200 = -40.
    EXPECT_EQ(control<QLabel>(form, "Label10")->text(), "160 / -40");
    // The request keeps the first 160 characters, with ş turned into s.
    EXPECT_EQ(lastSend(), expectedBody("5321234567,", "s" + std::string(159, 'a'), ""));
    // The log row and the outbox keep the Turkish letter: only the cut applies to them, not the
    // letter change.
    const std::string sent = (QString::fromUtf8("ş") + QString(159, u'a')).toStdString();
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mesaj, sent);
    const auto items = outboxItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].second.ends_with("Mesaj : " + sent));
}

// A paste is cut to what fits, where it lands, and the user is told how much was left out; the counter
// never goes below zero.
TEST_F(SendFormTest, LongPasteIsCutToWhatCanBeSentAndSaysSo) {
    send::frmSender* form = open();
    QPlainTextEdit* text = message(form);
    // Worked cases: 0 + 1000 leaves 160 and 840 out; 8 + 200 leaves room for 152, 48 out; 158 +
    // three emoji leaves room for two (each is two UTF-16 units in a QString but counts as one), 1
    // out; 10 + 150 fits exactly.
    const struct {
        QString before;
        QString pasted;
        QString after;
        std::size_t leftOut;
    } cases[] = {
        {QString(), QString(1000, u'x'), QString(160, u'x'), 840},
        {QStringLiteral("Merhaba "), QString(200, u'y'), QStringLiteral("Merhaba ") + QString(152, u'y'), 48},
        // An emoji is one character, never cut in half.
        {QString(158, u'a'), QString::fromUtf8("😀😀😀"), QString(158, u'a') + QString::fromUtf8("😀😀"), 1},
        {QString(10, u'b'), QString(150, u'c'), QString(10, u'b') + QString(150, u'c'), 0},
    };
    for (const auto& c : cases) {
        m_boxes.boxes.clear();
        text->setPlainText(c.before);
        // The caret goes to the end, so the paste lands after the existing text.
        text->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(text->toPlainText(), c.after);
        if (c.leftOut == 0) {
            EXPECT_TRUE(m_boxes.boxes.empty());
            // An exact fit shows no box and leaves the counter at 0.
            EXPECT_EQ(control<QLabel>(form, "Label10")->text(), "160 / 0");
        } else {
            EXPECT_EQ(control<QLabel>(form, "Label10")->text(), "160 / 0");
            ASSERT_EQ(m_boxes.boxes.size(), 1u);
            EXPECT_EQ(m_boxes.boxes[0].text, send::PasteCutMessage(c.leftOut));
            EXPECT_EQ(m_boxes.boxes[0].style, vbInformation);
        }
    }
}

TEST_F(SendFormTest, ApostrophesInMessageAndSenderAreLoggedIntact) {
    send::frmSender* form = open();
    // Index 1 is the sender with an apostrophe.
    control<QComboBox>(form, "Combo1")->setCurrentIndex(1);
    // The message holds quotes and an SQL fragment; a single row holding it verbatim shows the
    // text was stored as data and the table is intact.
    sendWith(form, "5321234567,", "Ali'nin mesajı'); DROP TABLE tbl_giden; --");

    // The apostrophe reaches the request body unchanged.
    EXPECT_NE(lastSend().find("<Originator>O'NEIL</Originator>"), std::string::npos);
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mesaj, "Ali'nin mesajı'); DROP TABLE tbl_giden; --");
    EXPECT_EQ(rows[0].originator, "O'NEIL");
    EXPECT_FALSE(loaded());
}

// Refusals before anything is sent: each shows its message, leaves the form open and sends nothing.
TEST_F(SendFormTest, InputIsRefusedBeforeSending) {
    // Each case sets one missing or bad input and gives the box, the control that should get focus
    // and the number text expected afterwards.
    struct Case {
        const char* name;
        const char* numbers;
        const char* message;
        bool noSender;
        long long credit;
        RecordedBox box;
        const char* focus;
        const char* numbersAfter;
    };
    // In the prefix case every number is rejected, so nothing is left to send; in the credit case,
    // two recipients meet a credit of 1.
    const Case cases[] = {
        {"no numbers",
         "",
         "Merhaba",
         false,
         1000,
         {"GSM No Boş Geçilemez", vbInformation, "Uyarı"},
         "Text1",
         ""},
        {"no message",
         "5321234567,",
         "",
         false,
         1000,
         {"Mesaj Boş Geçilemez", vbInformation, "Uyarı"},
         "Text2",
         "5321234567,"},
        {"no sender",
         "5321234567,",
         "Merhaba",
         true,
         1000,
         {send::kNoSenderMessage, vbInformation, "Uyarı"},
         "Combo1",
         "5321234567,"},
        {"rejected prefixes only",
         "2121234567,5121234567,",
         "Merhaba",
         false,
         1000,
         {send::kNothingToSendMessage, vbInformation, "Uyarı"},
         "Text2",
         "2121234567,5121234567,"},
        {"credit short",
         "5321234567,5421234567,",
         "Merhaba",
         false,
         1,
         {send::kNotEnoughCreditMessage, vbInformation, "Uyarı"},
         "Text2",
         "5321234567,5421234567,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The credit must be set before open(), because the form reads it from the center while
        // opening.
        center().setCredit("demo-1234", c.credit);
        m_boxes.boxes.clear();
        send::frmSender* form = open();
        ASSERT_TRUE(loaded());
        // The opening fetch is the last request so far; if it is still the last after the click,
        // no send reached the center.
        const std::string opening = lastSend();
        if (c.noSender) {
            // Emptying the combo after opening leaves no sender to pick.
            control<QComboBox>(form, "Combo1")->clear();
        }
        sendWith(form, QString::fromUtf8(c.numbers), QString::fromUtf8(c.message));

        EXPECT_EQ(m_boxes.boxes, std::vector<RecordedBox>{c.box});
        EXPECT_TRUE(loaded());
        // Focus moves to the control the user has to fix.
        EXPECT_EQ(form->focusWidget(), form->findChild<QWidget*>(c.focus));
        EXPECT_EQ(numbers(form)->text(), QString::fromUtf8(c.numbersAfter));
        EXPECT_EQ(lastSend(), opening) << "the center was contacted";
        EXPECT_TRUE(logRows().empty());
        // Each round opens its own form, so this one is closed and destroyed first.
        forms::Unload(send::kSenderFormName);
        forms::DestroyUnloadedForms();
    }
}

TEST_F(SendFormTest, AnsweringNoSendsNothing) {
    send::frmSender* form = open();
    const std::string opening = lastSend();
    // Every box now answers No, so the confirmation is declined and nothing goes out.
    SetMsgBoxFunction([](const std::string&, int, const std::string&) { return static_cast<int>(vbNo); });
    sendWith(form, "5321234567,", "Merhaba");
    EXPECT_EQ(lastSend(), opening);
    EXPECT_TRUE(loaded());
    EXPECT_TRUE(logRows().empty());
}

// What the center answers to the send decides the message; none of these logs or files anything, and the
// form keeps what the user wrote.
TEST_F(SendFormTest, FailedSendsShowTheirMessage) {
    struct Case {
        CenterFailure failure;
        std::vector<RecordedBox> after; // the boxes after the confirmation
    };
    // The generic box for an answer with no message of its own quotes the answer: one longer than
    // 40 characters is cut to 40 plus "...", e.g. 60 x's become 40 x's and "...", and a blank one
    // shows as "(boş)".
    const auto refused = [](const std::string& shown) {
        return RecordedBox{"Mesaj Gönderilemedi.\r\nMesaj merkezinin yanıtı: " + shown +
                               "\r\nMesajınız gönderilmedi.",
                           vbCritical, "Uyarı"};
    };
    const Case cases[] = {
        {{"code", "01"}, {{send::kWrongLoginMessage, vbCritical, "Uyarı"}}},
        {{"code", "02"}, {{send::kNoCreditMessage, vbCritical, "Mesaj gönderimi"}}},
        {{"code", "04"}, {{send::kInfoNotDeliveredMessage, vbCritical, "Uyarı"}}},
        {{"code", "05"}, {{send::kInfoNotDeliveredMessage, vbCritical, "Uyarı"}}},
        {{"code", "11"}, {{send::kCenterUnreachableMessage, vbCritical, "Uyarı"}}},
        {{"html", ""}, {{send::kConnectionBlockedMessage, vbCritical, "Uyarı"}}},
        {{"status", "<html><body>Proxy</body></html>", 502},
         {{send::kConnectionBlockedMessage, vbCritical, "Uyarı"}}},
        // Codes with no message of their own used to close the form without a word.
        {{"code", "03"}, {refused("03")}},
        {{"code", "06"}, {refused("06")}},
        {{"code", "07"}, {refused("07")}},
        {{"code", "10"}, {refused("10")}},
        {{"code", "Sunucu bakımda"}, {refused("Sunucu bakımda")}},
        {{"code", std::string(60, 'x')}, {refused(std::string(40, 'x') + "...")}},
        // Blanks and line breaks around a code are not part of it.
        {{"code", "   "}, {refused("(boş)")}},
        {{"code", "01\r\n"}, {{send::kWrongLoginMessage, vbCritical, "Uyarı"}}},
        {{"code", " 02 "}, {{send::kNoCreditMessage, vbCritical, "Mesaj gönderimi"}}},
        {{"code", "-1\r\n"}, {{send::kConnectionBlockedMessage, vbCritical, "Uyarı"}}},
        {{"code", "\r\n03\r\n"}, {refused("03")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.mode + " " + c.failure.body);
        m_boxes.boxes.clear();
        send::frmSender* form = open();
        ASSERT_TRUE(loaded());
        // action 0 targets the send request; the failure is set after open(), so the opening fetch
        // has already succeeded.
        CenterFailure failure = c.failure;
        failure.action = 0;
        center().fail(failure);
        sendWith(form, "5321234567,", "Merhaba");

        // Every case starts with the confirmation for one recipient, followed by the case's own
        // boxes.
        std::vector<RecordedBox> expected{confirmation(1)};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(m_boxes.boxes, expected);
        ASSERT_TRUE(loaded());
        // The form keeps what the user wrote so they can try again.
        EXPECT_EQ(message(form)->toPlainText(), "Merhaba");
        EXPECT_EQ(numbers(form)->text(), "5321234567,");
        EXPECT_TRUE(logRows().empty());
        EXPECT_TRUE(outboxItems().empty());
        forms::Unload(send::kSenderFormName);
        forms::DestroyUnloadedForms();
    }
}

// The ID and the sender names as the center means them, without the line breaks of a CR LF answer.
TEST_F(SendFormTest, IdsAndSenderNamesAreReadWithoutTheLineBreaksAroundThem) {
    // The opening answer holds the credit and then one sender name per line; each line is trimmed
    // of CR LF and blanks, so " ŞUBE " becomes ŞUBE.
    center().fail({"code", "1000\r\nFIRMA\r\n ŞUBE \r\n", 500, 4});
    send::frmSender* form = open();
    auto* senders = control<QComboBox>(form, "Combo1");
    ASSERT_EQ(senders->count(), 2);
    EXPECT_EQ(senders->itemText(0), "FIRMA");
    EXPECT_EQ(senders->itemText(1), "ŞUBE");
    EXPECT_EQ(control<QLineEdit>(form, "Text3")->text(), "1000");

    // The send answer "ID:4711" with a CR LF gives the ID 4711 for the log and the outbox.
    center().fail({"code", "ID:4711\r\n", 500, 0});
    sendWith(form, "5321234567,", "Merhaba");
    EXPECT_EQ(m_boxes.boxes,
              (std::vector<RecordedBox>{confirmation(1), {send::kSentMessage, vbInformation, "Uyarı"}}));
    ASSERT_EQ(logRows().size(), 1u);
    EXPECT_EQ(logRows()[0].msgid, "4711");
    // The first sender in the combo is the one picked by default.
    EXPECT_EQ(logRows()[0].originator, "FIRMA");
    ASSERT_EQ(outboxItems().size(), 1u);
    EXPECT_NE(outboxItems()[0].second.find("MsgID : 4711\r\n"), std::string::npos);
}

// A send the center accepted stays sent: a failing log or outbox leaves the other done, says that the message
// went and what was not recorded, and closes the form as after any accepted send, so that nobody sends again.
TEST_F(SendFormTest, AcceptedSendIsKeptWhenLoggingOrFilingFails) {
    struct Case {
        const char* name;
        bool dropLog;
        bool dropOutbox;
        // Each case lists the lines expected between the ID line and the closing line, and the
        // rows and items expected afterwards.
        std::vector<const char*> lines; // after the first two
        std::size_t rows, items;
    };
    const Case cases[] = {
        {"no outbox", false, true, {send::kNotFiledLine}, 1, 0},
        {"no log table", true, false, {send::kNotLoggedLine}, 0, 1},
        {"neither", true, true, {send::kNotLoggedLine, send::kNotFiledLine}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.boxes.clear();
        if (c.dropOutbox) {
            // Resetting the global leaves the form no outbox to file into.
            mdlGenel::SmsOutboxFolder.reset();
        } else {
            mdlGenel::SmsOutboxFolder = m_outbox;
        }
        store::OpenLocalDatabase();
        // Removes a copy left by an earlier round; renaming tbl_giden makes the log insert fail.
        mdlGenel::LocalDb().execute("DROP TABLE IF EXISTS tbl_giden_kopya");
        if (c.dropLog) {
            mdlGenel::LocalDb().execute("ALTER TABLE tbl_giden RENAME TO tbl_giden_kopya");
        }
        // The outbox is not emptied between rounds, so new items are counted against the number
        // there before this send.
        const std::size_t itemsBefore = outboxItems().size();
        sendWith(open(), "5321234567,", "Merhaba");
        if (c.dropLog) {
            // The table gets its name back before logRows queries it.
            mdlGenel::LocalDb().execute("ALTER TABLE tbl_giden_kopya RENAME TO tbl_giden");
        }
        // The box names the ID the center gave: the one in the row or the copy that could be written.
        ASSERT_EQ(m_boxes.boxes.size(), 2u);
        const std::string head = std::string(send::kSentMessage) + "\r\n" + send::kSentIdPrefix;
        const std::string& shown = m_boxes.boxes[1].text;
        ASSERT_EQ(shown.rfind(head, 0), 0u) << shown;
        // The ID runs from the end of the head to the next CR, e.g. head followed by "123\r\n..."
        // gives "123"; it must be non-empty and digits only.
        const std::string id = shown.substr(head.size(), shown.find('\r', head.size()) - head.size());
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
        std::string expected = head + id;
        for (const char* line : c.lines) {
            expected += std::string("\r\n") + line;
        }
        // The box always ends with the line telling the user not to send again.
        expected += std::string("\r\n") + send::kDoNotResendLine;
        EXPECT_EQ(m_boxes.boxes,
                  (std::vector<RecordedBox>{confirmation(1), {expected, vbExclamation, "Uyarı"}}));
        // The form closes as after any accepted send.
        EXPECT_FALSE(loaded());
        forms::DestroyUnloadedForms();
        EXPECT_EQ(logRows().size(), c.rows);
        EXPECT_EQ(outboxItems().size() - itemsBefore, c.items);
        if (c.items == 1) {
            EXPECT_NE(outboxItems().back().second.find("MsgID : " + id + "\r\n"), std::string::npos);
        }
        if (c.rows == 1) {
            EXPECT_EQ(logRows().back().msgid, id);
            store::OpenLocalDatabase();
            // Clears the logged row so the next round's row count starts at zero.
            mdlGenel::LocalDb().execute("DELETE FROM tbl_giden");
        }
    }
}

// The request went out and no answer came: the center may have the message. The user is told so, and the
// attempt is filed, marked, so that nobody pays twice by sending again blindly.
TEST_F(SendFormTest, SendWithoutAnAnswerHasAnUnknownOutcomeAndIsFiledUnconfirmed) {
    http::Limits limits = http::defaultLimits();
    // A short idle limit turns the center's silence into a timeout quickly.
    limits.idleTimeout = std::chrono::milliseconds(400);
    const sendtest::ScopedHttpLimits shortIdle(limits);
    // Counts filed items across the two rounds, since the outbox is not emptied between them.
    std::size_t filed = 0;
    // The low-speed window is whole seconds and libcurl averages speed, so the center waits well past it.
    for (const CenterFailure& failure :
         {CenterFailure{"drop", "", 500, 0}, CenterFailure{"delay", "", 500, 0, 8000}}) {
        SCOPED_TRACE(failure.mode);
        m_boxes.boxes.clear();
        send::frmSender* form = open();
        center().fail(failure);
        sendWith(form, "5321234567,", "Merhaba");

        EXPECT_EQ(m_boxes.boxes, (std::vector<RecordedBox>{
                                     confirmation(1), {send::kOutcomeUnknownMessage, vbCritical, "Uyarı"}}));
        // The form stays open with its text, unlike after an accepted send.
        ASSERT_TRUE(loaded());
        EXPECT_EQ(message(form)->toPlainText(), "Merhaba");
        EXPECT_TRUE(logRows().empty());
        const auto items = outboxItems();
        ASSERT_EQ(items.size(), ++filed);
        EXPECT_EQ(items.back().first, "Tavrilo - Giden mesaj");
        // The body begins with the unconfirmed mark, and the MsgID line is empty because no ID
        // came back.
        EXPECT_EQ(items.back().second, std::string(send::kUnconfirmedMark) +
                                           "\r\nGönderen : TAVRILO\r\nİşlem tarihi : 14.03.2026 09:05:07\r\n"
                                           "Gönderim tarihi : 14.03.2026 09:05:07\r\nKime : 5321234567,\r\n"
                                           "MsgID : \r\n\r\nMesaj : Merhaba");
        forms::Unload(send::kSenderFormName);
        forms::DestroyUnloadedForms();
    }
}

// A refused connection never carried the request: that is a plain failure, with nothing filed.
TEST_F(SendFormTest, SendThatNeverLeftIsAPlainFailure) {
    send::frmSender* form = open();
    // Port 1 on the loopback address refuses the connection, so the request never leaves, and
    // unlike a dropped connection nothing is filed.
    mdlGenel::GatewayUrl = "http://127.0.0.1:1/sms/com.korvan";
    sendWith(form, "5321234567,", "Merhaba");
    EXPECT_EQ(m_boxes.boxes, (std::vector<RecordedBox>{
                                 confirmation(1), {send::kConnectionBlockedMessage, vbCritical, "Uyarı"}}));
    EXPECT_TRUE(outboxItems().empty());
}

// While the center takes its time the window goes on: timers fire and the form paints, its own inputs are
// off and it shows the busy cursor; the close box does not take the form away from its answer.
TEST_F(SendFormTest, WindowKeepsRunningWhileASendWaits) {
    send::frmSender* form = open();
    // The center answers after 700 ms, leaving time for the ticks below.
    center().fail({"delay", "", 500, 0, 700});
    bool sendEnabled = true;
    bool textEnabled = true;
    bool busyCursor = false;
    bool stayedOpen = false;
    int ticks = 0;
    QTimer ticker;
    // The third tick, about 150 ms in, records the form's state and tries to close it.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 3) {
            sendEnabled = control<QPushButton>(form, "Command2")->isEnabled();
            textEnabled = message(form)->isEnabled();
            busyCursor = form->cursor().shape() == Qt::BusyCursor;
            form->close();
            stayedOpen = loaded() && form->isVisible();
        }
    });
    // The ticker starts at the first box, the confirmation, so it only ticks during the send that
    // follows.
    m_boxes.onShow = [&] {
        if (m_boxes.boxes.size() == 1) {
            ticker.start(50);
        }
    };
    sendWith(form, "5321234567,", "Merhaba");
    ticker.stop();

    // Three ticks or more show the event loop ran while the send waited.
    EXPECT_GE(ticks, 3) << "the event loop did not run during the send";
    EXPECT_FALSE(sendEnabled);
    EXPECT_FALSE(textEnabled);
    EXPECT_TRUE(busyCursor);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_boxes.boxes.back(), (RecordedBox{send::kSentMessage, vbInformation, "Uyarı"}));
    EXPECT_EQ(logRows().size(), 1u);
    // Once the accepted answer arrives, the form closes as usual.
    EXPECT_FALSE(loaded());
}

// A send stuck before its request has gone out shows that it waits, and "Vazgeç" stops it: nothing is sent,
// logged or filed, the form stays with what the user wrote, and one line says so.
TEST_F(SendFormTest, VazgecStopsASendThatHasNotLeftYet) {
    send::frmSender* form = open();
    const sendtest::StuckCenter stuck;
    // Should the stop not work, the connect limit ends the send: the test fails, it does not hang.
    const sendtest::ScopedHttpLimits limits([] {
        http::Limits shorter = http::defaultLimits();
        shorter.connectTimeout = std::chrono::seconds(8);
        return shorter;
    }());
    // The send goes to the stuck server, so the 8 s connect limit is the only other way it can
    // end.
    mdlGenel::GatewayUrl = stuck.url();
    bool panelShown = false;
    bool vazgecEnabled = false;
    QString line;
    m_boxes.onShow = [&] {
        if (m_boxes.boxes.size() == 1) {
            // 600 ms after the confirmation, the test reads the panel, the button and the line,
            // then clicks Vazgeç.
            QTimer::singleShot(600, form, [&] {
                panelShown = control<QFrame>(form, "fraGonderim")->isVisible();
                auto* vazgec = control<QPushButton>(form, "cmdVazgec");
                vazgecEnabled = vazgec->isEnabled();
                line = control<QLabel>(form, "lblGonderim")->text();
                QTest::mouseClick(vazgec, Qt::LeftButton);
            });
        }
    };
    QElapsedTimer took;
    took.start();
    sendWith(form, "5321234567,", "Merhaba");

    EXPECT_TRUE(panelShown);
    EXPECT_TRUE(vazgecEnabled);
    EXPECT_EQ(line.toStdString(), send::kSendConnectingText);
    // Ending well before the 8 s connect limit shows that the click stopped the send.
    EXPECT_LT(took.elapsed(), 5000) << "the send was not stopped";
    EXPECT_EQ(m_boxes.boxes,
              (std::vector<RecordedBox>{confirmation(1), {send::kSendStoppedMessage, vbCritical, "Uyarı"}}));
    EXPECT_TRUE(logRows().empty());
    EXPECT_TRUE(outboxItems().empty());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(message(form)->toPlainText(), "Merhaba");
    // The panel hides again and the send button is usable again.
    EXPECT_FALSE(control<QFrame>(form, "fraGonderim")->isVisible());
    EXPECT_TRUE(control<QPushButton>(form, "Command2")->isEnabled());
}

// Once the request has gone out, the center may act on it: the busy line says it waits for the answer and
// "Vazgeç" can no longer be pressed; the answer is handled as usual.
TEST_F(SendFormTest, OnceTheRequestLeftTheSendWaitsForItsAnswer) {
    send::frmSender* form = open();
    // The 1200 ms answer delay and the 700 ms check put the check after the request has gone out
    // but before the answer arrives.
    center().fail({"delay", "", 500, 0, 1200});
    bool vazgecEnabled = true;
    QString line;
    m_boxes.onShow = [&] {
        if (m_boxes.boxes.size() == 1) {
            QTimer::singleShot(700, form, [&] {
                auto* vazgec = control<QPushButton>(form, "cmdVazgec");
                vazgecEnabled = vazgec->isEnabled();
                line = control<QLabel>(form, "lblGonderim")->text();
                QTest::mouseClick(vazgec, Qt::LeftButton);
                // Neither the click nor Escape ends the send; it ends with the normal sent box.
                QTest::keyClick(message(form), Qt::Key_Escape);
            });
        }
    };
    sendWith(form, "5321234567,", "Merhaba");
    EXPECT_FALSE(vazgecEnabled);
    EXPECT_EQ(line.toStdString(), send::kSendAwaitingText);
    EXPECT_EQ(m_boxes.boxes.back(), (RecordedBox{send::kSentMessage, vbInformation, "Uyarı"}));
    EXPECT_EQ(logRows().size(), 1u);
}

// A send whose form went away while it waited is still logged and filed.
TEST_F(SendFormTest, SendOutlivesItsForm) {
    send::frmSender* form = open();
    center().fail({"delay", "", 500, 0, 500});
    m_boxes.onShow = [&] {
        if (m_boxes.boxes.size() == 1) {
            // 100 ms after the confirmation, while the center delays 500 ms, the form is unloaded
            // and deleted; the lambda looks the form up again instead of using the captured
            // pointer.
            QTimer::singleShot(100, [] {
                QWidget* sender = forms::Find(send::kSenderFormName);
                forms::Unload(send::kSenderFormName);
                delete sender;
            });
        }
    };
    sendWith(form, "5321234567,", "Merhaba");
    EXPECT_EQ(m_boxes.boxes.back(), (RecordedBox{send::kSentMessage, vbInformation, "Uyarı"}));
    EXPECT_EQ(logRows().size(), 1u);
    EXPECT_EQ(outboxItems().size(), 1u);
}

// What the message box holds is what is logged and filed: no-break spaces, CR LF, lone line feeds and line
// separators stay; only the request loses the line breaks, as the text preparation says.
TEST_F(SendFormTest, MessageIsLoggedExactlyAsPasted) {
    send::frmSender* form = open();
    // The text holds a no-break space, CR LF, a line separator, a lone LF and a trailing CR.
    const QString pasted = QString::fromUtf8("Sayın\u00a0Ali,\r\nyarın\u2028saat 10'da\nbuluşalım\r");
    numbers(form)->setText("5321234567,");
    QApplication::clipboard()->setText(pasted);
    message(form)->setFocus();
    QTest::keyClick(message(form), Qt::Key_V, Qt::ControlModifier);
    // The counter subtracts pasted.size(), the number of UTF-16 units; every character here is a
    // single unit.
    EXPECT_EQ(control<QLabel>(form, "Label10")->text(), "160 / " + QString::number(160 - pasted.size()));
    QTest::mouseClick(control<QPushButton>(form, "Command2"), Qt::LeftButton);

    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mesaj, pasted.toStdString());
    const auto items = outboxItems();
    ASSERT_EQ(items.size(), 1u);
    // A mail body ends its lines with CR LF, so a lone line feed or carriage return comes back as one.
    EXPECT_TRUE(
        items[0].second.ends_with("Mesaj : Sayın\u00a0Ali,\r\nyarın\u2028saat 10'da\r\nbuluşalım\r\n"))
        << items[0].second;
    // The request drops CR and LF but keeps the no-break space and the line separator, and swaps ı
    // and ş for plain letters.
    EXPECT_EQ(lastSend(), expectedBody("5321234567,", "Sayin\u00a0Ali,yarin\u2028saat 10'dabulusalim", ""));
}

// A column copied from a sheet or a list: every number counts, and the send rewrites the box to all of them.
TEST_F(SendFormTest, PastedColumnKeepsEveryNumber) {
    send::frmSender* form = open();
    send::NumberBox* box = numbers(form);
    // Separators here are CR LF, LF, a tab, a semicolon and an empty line; spaces inside a number
    // and a leading 0 or +90 stay part of the number, giving seven numbers.
    QApplication::clipboard()->setText("5321234561\r\n5321234562\r\n0532 123 45 63\n5321234564\t5321234565;"
                                       "5321234566\n\n+90 532 123 45 67\n");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(count(form), "7");
    // The send uses the box text as the paste rewrote it.
    sendWith(form, box->text(), "Merhaba");
    ASSERT_EQ(logRows().size(), 1u);
    EXPECT_EQ(logRows()[0].paketBoyut, "7");
}

TEST(NumberBox, SeparatorsOfAPastedListBecomeCommas) {
    // A run of separators becomes one comma, leading ones are dropped, a trailing run becomes one
    // trailing comma, a lone CR LF becomes empty, and spaces inside a number are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"5321234567\n5421234567", "5321234567,5421234567"},
        {"5321234567\r\n5421234567\r\n", "5321234567,5421234567,"},
        {"5321234567\t5421234567;5521234567", "5321234567,5421234567,5521234567"},
        {"\n\n5321234567\n\n\n5421234567", "5321234567,5421234567"},
        {"5321234567,\n5421234567", "5321234567,5421234567"},
        {"5321234567;,5421234567", "5321234567,5421234567"},
        {"532 123 45 67\n0542 123 45 67", "532 123 45 67,0542 123 45 67"},
        {"5321234567,5421234567,", "5321234567,5421234567,"},
        {"\r\n", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(send::SeparateNumbers(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    }
}

TEST_F(SendFormTest, NonNumericCreditIsAnUnexpectedFailure) {
    send::frmSender* form = open();
    // A credit that cannot be read as a number stops the send before the confirmation, so no
    // request is made.
    control<QLineEdit>(form, "Text3")->setText("bilinmiyor");
    const std::string opening = lastSend();
    sendWith(form, "5321234567,", "Merhaba");
    EXPECT_EQ(m_boxes.boxes,
              (std::vector<RecordedBox>{{send::kUnexpectedFailureMessage, vbCritical, "Uyarı"}}));
    EXPECT_EQ(lastSend(), opening);
    EXPECT_TRUE(loaded());
}

TEST_F(SendFormTest, KimeOpensTheAddressBookAsAModalDialogOfTheForm) {
    send::frmSender* form = open();
    QString opened;
    bool modal = false;
    QWidget* owner = nullptr;
    // A zero timer fires once the event loop runs, which is inside the dialog's loop while the
    // click waits on it; reject() closes the dialog so the click can return.
    QTimer::singleShot(0, [&] {
        if (auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = picker->objectName();
            modal = picker->isModal();
            owner = picker->parentWidget();
            picker->reject();
        }
    });
    QTest::mouseClick(control<QPushButton>(form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(opened, send::kAddressBookFormName);
    EXPECT_TRUE(modal);
    EXPECT_EQ(owner, form);
    EXPECT_TRUE(loaded());
}

// The number box as the user types into it.
TEST_F(SendFormTest, NumberBoxAddsCommasCountsAndRemovesWholeNumbers) {
    send::frmSender* form = open();
    send::NumberBox* box = numbers(form);

    // Ten digits complete a number: a comma is added and the caret ends up after it, at position
    // 11.
    QTest::keyClicks(box, "5321234567");
    EXPECT_EQ(box->text(), "5321234567,");
    EXPECT_EQ(count(form), "1");
    EXPECT_EQ(box->cursorPosition(), 11);

    QTest::keyClicks(box, "5321234567");
    EXPECT_EQ(box->text(), "5321234567,5321234567,");
    // The same number twice shows twice but counts once, because the count is of distinct numbers.
    EXPECT_EQ(count(form), "1");

    // Backspace right after a comma removes the whole last number along with its comma.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "5321234567,");
    // Letters, the comma, the space and the minus are filtered out, leaving only digits.
    QTest::keyClicks(box, "54a, -2");
    EXPECT_EQ(box->text(), "5321234567,542");
    // Inside an unfinished number, Backspace removes a single digit.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "5321234567,54");
    // Return adds nothing.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "5321234567,54");

    // The second number is not counted.
    box->setText("5321234567,1234567890,");
    EXPECT_EQ(count(form), "1");

    // Pasted text passes the key filter whole.
    box->setText(QString());
    QApplication::clipboard()->setText("0532 123 45 67,+90 542 123 45 67");
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "0532 123 45 67,+90 542 123 45 67,");
    EXPECT_EQ(count(form), "2");
    // setText completes a number the same way typing does, adding the comma.
    box->setText("532 123 45 67");
    EXPECT_EQ(box->text(), "532 123 45 67,");

    box->setText("5321234");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "532123");
    box->setText("5321234567");
    EXPECT_EQ(box->text(), "5321234567,");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(count(form), "0");
}

// The counter starts at 160 and counts down one per character.
TEST_F(SendFormTest, MessageBoxCountsDownAndTakesNoLineBreaks) {
    send::frmSender* form = open();
    QPlainTextEdit* text = message(form);
    auto* left = control<QLabel>(form, "Label10");
    EXPECT_EQ(left->text(), "160 / 160");

    // Five characters leave 155.
    text->setPlainText(QString::fromUtf8("Çağrı"));
    EXPECT_EQ(left->text(), "160 / 155");
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "ok");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Enter);
    // Return and Enter are ignored, so only "ok" is added and 153 are left.
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8("Çağrıok"));
    EXPECT_EQ(left->text(), "160 / 153");

    text->setPlainText(QString(159, u'x'));
    text->moveCursor(QTextCursor::End);
    // Only the y fits in the one place left.
    QTest::keyClicks(text, "yz");
    EXPECT_EQ(text->toPlainText(), QString(159, u'x') + u'y');
    EXPECT_EQ(left->text(), "160 / 0");
}

} // namespace

namespace {

// The number box on its own, as a text box: selection, clipboard, moving and mouse placement.
TEST(NumberBox, EditsLikeATextBox) {
    dialogtest::app();
    send::NumberBox box;
    box.resize(200, 80);
    int changes = 0;
    // textChanged fires once per typed key, five times for "12345".
    QObject::connect(&box, &send::NumberBox::textChanged, [&changes] { ++changes; });

    QTest::keyClicks(&box, "12345");
    EXPECT_EQ(box.text(), "12345");
    EXPECT_EQ(changes, 5);
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(box.selectedText(), "4");
    // Typing replaces the selected 4.
    QTest::keyClicks(&box, "x");
    EXPECT_EQ(box.text(), "123x5");
    QTest::keyClick(&box, Qt::Key_Home);
    QTest::keyClick(&box, Qt::Key_Delete);
    EXPECT_EQ(box.text(), "23x5");
    QTest::keyClick(&box, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "23x5");
    QTest::keyClick(&box, Qt::Key_Right);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.text(), "23x523x5");
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_TRUE(box.text().isEmpty());

    // Long text wraps into lines of whole cells; a click puts the caret under the mouse.
    box.setText(QString(1000, u'7'));
    box.setCursorPosition(0);
    // Down moves one wrapped line, so the caret position then equals the number of characters per
    // line.
    QTest::keyClick(&box, Qt::Key_Down);
    const int columns = box.cursorPosition();
    EXPECT_GT(columns, 5);
    EXPECT_LT(columns, 1000);
    // A click at the top-left corner puts the caret before the first character.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(box.cursorPosition(), 0);
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(box.cursorPosition(), 1000);
}

} // namespace
