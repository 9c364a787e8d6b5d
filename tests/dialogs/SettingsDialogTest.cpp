// The settings dialog, driven by clicks and keys, against the real local message center and its incoming-SMS
// page; passwords are kept in memory for the run (no Secret Service), and must never reach the database.

#include "DialogTestSupport.h"

#include "common/FormRegistry.h"
#include "dialogs/DialogForms.h"
#include "dialogs/SettingsLogic.h"
#include "dialogs/frmAyarlar.h"
#include "platform/db/Recordset.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"
#include "support/SmsCenterProcess.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <memory>
#include <stdexcept>

using dialogtest::child;
using testsupport::SmsCenterFailure;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

namespace {

// Accounts handed to the local message center: two under [account], the second marked intranet,
// and one under [interactive] for the incoming-SMS check. The tests later scan the database file
// for each of these three passwords with fileLacks, so a password changed here must change there
// too.
constexpr const char* kAccounts = "[account]\n"
                                  "user = demo\n"
                                  "client = 1234\n"
                                  "password = Gizli77\n"
                                  "credit = 1000\n"
                                  "[account]\n"
                                  "user = ali\n"
                                  "password = Intra55\n"
                                  "intranet = yes\n"
                                  "[interactive]\n"
                                  "user = gelen\n"
                                  "password = Etkilesim-Parola-91\n";

// The parameters of the incoming-SMS account, in the order the dialog writes them.
const std::vector<std::string> kInteractiveParams = {"flg_interaktif_kullan", "interaktif_kullanici",
                                                     "interaktif_sifre", "interaktif_kontrol"};

// Fixture for the dialog tests. One message-center process serves the whole suite. Each test gets
// its own temporary folder holding a fresh copy of the shipped database, and starts from reset
// global state. Outcomes are read through message boxes (shown()), stored parameters (param()) and
// raw tbl_ayarlar columns (setting()).
class SettingsDialogTest : public ::testing::Test {
protected:
    // Runs once, before any fixture object exists. The session bus variable points where no bus
    // listens, so the secret store cannot be reached for the whole suite. The center starts with
    // admin access, no settle delay and the kAccounts fixture.
    static void SetUpTestSuite() {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere/tavrilo-no-bus", 1);
        s_center = std::make_unique<SmsCenterProcess>(
            SmsCenterOptions().withAdmin().withSettleSeconds(0).withAccounts(kAccounts));
    }
    // Stops the center process after the last test; center() must not be called after this.
    static void TearDownTestSuite() { s_center.reset(); }

    // Order matters here. The application object comes first, then global and secret state are
    // cleared. Next the database copy goes into the temp folder, and the add-in folder is pointed
    // at it, so every store call in the test works on the copy. Failures queued on the shared
    // center by an earlier test are dropped before anything talks to it.
    void SetUp() override {
        dialogtest::app();
        mdlGenel::ResetState();
        store::ResetSecretSession();
        // copy_file without options throws if the target exists; m_dir is new for each test, so
        // the folder is always empty here.
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   m_dir / "bronteks.db");
        mdlGenel::SetAddinFolder(m_dir.path());
        center().resetFailures();
        dialogs::RegisterDialogForms();
        // A stand-in for the polling form: only its loads and unloads matter here.
        forms::RegisterForm("frmSMSGelenKutusu", [this] {
            // Counts loads, so a test can tell whether saving restarted polling: one restart moves
            // the count from 0 to 1.
            ++m_pollingLoads;
            return std::make_unique<QWidget>();
        });
        // The gateway in use before the dialog opens: the internet gateway on the center, with the
        // demo account, its client code and the save flag on. The dialog fills its _m boxes and
        // chkKaydet_m from these globals.
        mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
        mdlGenel::GatewayUrl = center().url();
        mdlGenel::AccountUser = "demo";
        mdlGenel::AccountPassword = "Gizli77";
        mdlGenel::AccountClientCode = "1234";
        mdlGenel::AccountSaveFlag = "1";
        // Turkish locale, so fractional periods show with a comma: 90 seconds reads 1,5.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    }

    void TearDown() override {
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        forms::DestroyUnloadedForms();
        forms::UnregisterForm("frmSMSGelenKutusu");
        QLocale::setDefault(QLocale::c());
        mdlGenel::ResetState();
        store::ResetSecretSession();
        mdlGenel::SetAddinFolder({});
    }

    static SmsCenterProcess& center() { return *s_center; }

    // Shows the settings form through the form registry and casts it; a failed cast records a
    // non-fatal failure and returns null.
    dialogs::frmAyarlar* open() {
        auto* form = qobject_cast<dialogs::frmAyarlar*>(forms::Show(dialogs::kSettingsFormName));
        EXPECT_NE(form, nullptr);
        return form;
    }

    static std::string param(const std::string& name) { return store::ReadParam(name); }
    // Reads the four interactive parameters in kInteractiveParams order. A save of user gelen with
    // 3 minutes compares as {"1", "gelen", "", "180"}; the password parameter stays empty because
    // the password is kept in the secret session.
    std::vector<std::string> interactiveParams() {
        std::vector<std::string> values;
        for (const std::string& name : kInteractiveParams) {
            values.push_back(param(name));
        }
        return values;
    }

    std::string setting(const std::string& column) {
        store::OpenLocalDatabase();
        db::Recordset rs;
        rs.open("SELECT " + column + " FROM tbl_ayarlar", mdlGenel::LocalDb());
        return rs.eof() || rs.field(0).isNull() ? std::string("<none>") : std::string(rs.field(0).text());
    }

    // Types through key events, so the dialog's key filters see each character, which setText
    // bypasses. A carriage return goes as Key_Return, ASCII as its upper-case code (Qt's letter
    // key codes), anything else as Key_unknown with the character in the event text. For "aş" that
    // is key 65 with text "a", then Key_unknown with text "ş". The box is cleared first.
    static void type(QWidget* form, const char* box, const std::string& text) {
        auto* edit = child<QLineEdit>(form, box);
        edit->clear();
        // Key by key, as a keyboard types them; the test library's own typing knows only ASCII.
        for (const QChar c : QString::fromStdString(text)) {
            const int key = c == u'\r'          ? static_cast<int>(Qt::Key_Return)
                            : c.unicode() < 128 ? static_cast<int>(c.toUpper().unicode())
                                                : static_cast<int>(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &release);
        }
    }
    // Bypasses key events and thus the account-box filter; this is how a test puts a lone blank
    // into a box that typing would refuse.
    static void setText(QWidget* form, const char* box, const std::string& text) {
        child<QLineEdit>(form, box)->setText(QString::fromStdString(text));
    }
    static std::string text(QWidget* form, const char* box) {
        return child<QLineEdit>(form, box)->text().toStdString();
    }
    static void click(QWidget* form, const char* button) {
        QTest::mouseClick(child<QAbstractButton>(form, button), Qt::LeftButton);
    }
    // Clicks only when the state differs, so a repeated call with the same value does nothing. The
    // click lands 4 pixels from the left edge at half height, over the indicator, not at the
    // widget's centre.
    static void check(QWidget* form, const char* box, bool on) {
        auto* button = child<QAbstractButton>(form, box);
        if (button->isChecked() != on) {
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
        }
    }

    // The message boxes of the dialog, without the notice that passwords are kept for this run only.
    std::vector<std::string> shown() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.boxes) {
            if (box.text != store::kSecretServiceUnavailableMessage) {
                texts.push_back(box.text + " | " + box.title);
            }
        }
        return texts;
    }

    // Turns the interactive account on with these values (the dialog stays on the internet gateway).
    void fillInteractive(QWidget* form, const std::string& user, const std::string& password,
                         const std::string& minutes) {
        // The minutes go in as text, so the dialog parses them on save: "3" is stored as 180
        // seconds.
        check(form, "chkIntKullan", true);
        setText(form, "txtIntKullanici", user);
        setText(form, "txtIntSifre", password);
        setText(form, "txtIntPeriyot", minutes);
    }

    static inline std::unique_ptr<SmsCenterProcess> s_center;
    dialogtest::SavedState m_state;
    testing_support::TempDir m_dir;
    dialogtest::MsgBoxRecorder boxes;
    // These initialisers read s_center. That works only because the test framework runs
    // SetUpTestSuite before it constructs any fixture object. Both service URLs point at the
    // shared center for one test.
    dialogtest::EnvOverride m_centerUrl{"TAVRILO_CENTER_URL", s_center->baseUrl()};
    dialogtest::EnvOverride m_colvaneUrl{"TAVRILO_COLVANE_URL", s_center->baseUrl()};
    int m_pollingLoads = 0;
};

} // namespace

// Backspace, ASCII digits and ASCII letters of either case pass. Carriage return, blank,
// punctuation and non-ASCII letters, Turkish or accented, are refused.
TEST(SettingsLogic, AccountBoxKeys) {
    for (const char32_t c : {U'\b', U'0', U'9', U'A', U'Z', U'a', U'z'}) {
        EXPECT_TRUE(dialogs::AccountBoxAccepts(c)) << static_cast<int>(c);
    }
    for (const char32_t c : {U'\r', U' ', U'-', U'_', U'.', U'@', U'ş', U'Ç', U'ı', U'/', U'é'}) {
        EXPECT_FALSE(dialogs::AccountBoxAccepts(c)) << static_cast<int>(c);
    }
}

// The text is seconds divided by 60 in the given locale. 90 gives 1.5, shown as "1,5" in Turkish,
// and 100 gives 1.666…, cut at 14 decimals. 32760 is 546 whole minutes, the most whose seconds
// stay within 32767.
TEST(SettingsLogic, PeriodTextInTheLocalesFormat) {
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const struct {
        std::int32_t seconds;
        const char* turkishText;
        const char* cText;
    } cases[] = {{60, "1", "1"},
                 {90, "1,5", "1.5"},
                 {100, "1,66666666666667", "1.66666666666667"},
                 {32760, "546", "546"},
                 {60000, "1000", "1000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(dialogs::PeriodMinutesText(c.seconds, turkish).toStdString(), c.turkishText);
        EXPECT_EQ(dialogs::PeriodMinutesText(c.seconds, QLocale::c()).toStdString(), c.cText);
    }
}

// Read-back of the typed box: empty text is 0, blanks around a number are dropped, negatives pass
// and 32767 is the largest value accepted. Text that is not a whole decimal number throws with
// kSettingsPeriodNotWhole; 32768 and longer numbers throw too. PeriodSeconds(546) is 32760, while
// 547 would be 32820, past 32767, and throws.
TEST(SettingsLogic, PeriodReadBack) {
    EXPECT_EQ(dialogs::PeriodMinutes(""), 0);
    EXPECT_EQ(dialogs::PeriodMinutes(" 5 "), 5);
    EXPECT_EQ(dialogs::PeriodMinutes("-3"), -3);
    EXPECT_EQ(dialogs::PeriodMinutes("32767"), 32767);
    EXPECT_EQ(dialogs::PeriodSeconds(546), 32760);
    for (const char* notWhole : {"1,5", "1.5", "abc", "5 dk", "-", "٣"}) {
        try {
            dialogs::PeriodMinutes(QString::fromUtf8(notWhole));
            ADD_FAILURE() << notWhole << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), dialogs::kSettingsPeriodNotWhole) << notWhole;
        }
    }
    for (const char* tooLong : {"32768", "99999999999999999999"}) {
        EXPECT_THROW(dialogs::PeriodMinutes(tooLong), std::runtime_error) << tooLong;
    }
    EXPECT_THROW(dialogs::PeriodSeconds(547), std::runtime_error);
}

// Codes 01 and 02 mean a wrong login, 03 to 05 a check that cannot be made, and 00 no service. Any
// other answer counts as accepted: err 06, an ok line, -1 or an XML list. Blanks around a code are
// trimmed, but the doubled blank inside "err  01" makes it unknown, hence accepted.
TEST(SettingsLogic, InteractiveAnswers) {
    using dialogs::InteractiveCheck;
    const std::pair<const char*, InteractiveCheck> cases[] = {
        {"err 01", InteractiveCheck::WrongLogin},
        {"err 02", InteractiveCheck::WrongLogin},
        {"err 03", InteractiveCheck::Uncheckable},
        {"err 04", InteractiveCheck::Uncheckable},
        {"err 05", InteractiveCheck::Uncheckable},
        {"err 00", InteractiveCheck::NoService},
        {"err 06", InteractiveCheck::Accepted},
        {"ok 08", InteractiveCheck::Accepted},
        {"-1", InteractiveCheck::Accepted},
        {"<?xml version=\"1.0\"?><ColvaneList/>", InteractiveCheck::Accepted},
        // A code with blanks or line breaks around it is that code.
        {"err 01\r\n", InteractiveCheck::WrongLogin},
        {" err 03 ", InteractiveCheck::Uncheckable},
        {"\r\nerr 00\r\n", InteractiveCheck::NoService},
        {"err  01", InteractiveCheck::Accepted},
    };
    for (const auto& [answer, expected] : cases) {
        EXPECT_EQ(dialogs::ClassifyInteractiveAnswer(answer), expected) << answer;
    }
}

// Values go into the store before the form opens, so the form's load reads them back.
TEST_F(SettingsDialogTest, LoadShowsTheStoredSettings) {
    store::WriteParam("flg_interaktif_kullan", "1");
    store::SaveInteractiveAccount("gelen", "Etkilesim-Parola-91");
    store::WriteParam("interaktif_kontrol", "30");
    store::WriteParam("flg_teldef_kullan", "1");
    store::WriteParam("dalvesta_teldef_yolu", "/home/ali/rehber.db");

    dialogs::frmAyarlar* form = open();
    EXPECT_EQ(form->windowTitle().toStdString(), "Tavrilo - Ayarlar");
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    auto* tabs = child<QTabWidget>(form, "SSTab1");
    // ASSERT, since tabText(3) needs a fourth tab; only that last tab is disabled.
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(3).toStdString(), "Randevu Hatırlatma");
    EXPECT_FALSE(tabs->isTabEnabled(3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(tabs->isTabEnabled(i));
    }

    EXPECT_TRUE(child<QCheckBox>(form, "chkIntKullan")->isChecked());
    EXPECT_EQ(text(form, "txtIntKullanici"), "gelen");
    EXPECT_EQ(text(form, "txtIntSifre"), "Etkilesim-Parola-91");
    // A stored 30 seconds shows as 1 minute, and opening the form has already rewritten the
    // parameter as 60.
    EXPECT_EQ(text(form, "txtIntPeriyot"), "1");
    EXPECT_EQ(param("interaktif_kontrol"), "60");

    // With the internet gateway in use, the main-account option is chosen and its _m boxes carry
    // the global account. The intranet boxes and the address box are disabled.
    EXPECT_TRUE(child<QRadioButton>(form, "optAnaHesap")->isChecked());
    EXPECT_EQ(text(form, "txtUserName_m"), "demo");
    EXPECT_EQ(text(form, "txtPassWord_m"), "Gizli77");
    EXPECT_EQ(text(form, "txtClientKodu_m"), "1234");
    EXPECT_TRUE(child<QCheckBox>(form, "chkKaydet_m")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(form, "txtUserName_m")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(form, "txtUserName_i")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(form, "txtNettaroYolu")->isEnabled());

    EXPECT_TRUE(child<QCheckBox>(form, "chkTeldefKullan")->isChecked());
    EXPECT_EQ(text(form, "txtTeldefYolu"), "/home/ali/rehber.db");
    EXPECT_TRUE(child<QPushButton>(form, "cmdGozat")->isEnabled());

    // The option buttons swap which account boxes are open.
    click(form, "optNettaro");
    EXPECT_FALSE(child<QLineEdit>(form, "txtUserName_m")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(form, "txtUserName_i")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(form, "txtNettaroYolu")->isEnabled());
    EXPECT_TRUE(shown().empty());
}

// Intranet gateway in use: the intranet option and its _i boxes take the globals, and the _m boxes
// stay empty. 90 seconds shows as 1,5, and the stored 90 is left as it is. The telephone-book flag
// was never written, so its box is clear and the path and browse button are disabled.
TEST_F(SettingsDialogTest, LoadShowsAnIntranetAccountAndAPeriodInTheLocalesFormat) {
    store::WriteParam("flg_interaktif_kullan", "1");
    store::WriteParam("interaktif_kontrol", "90");
    mdlGenel::GatewayKind = mdlGenel::GatewayNettaro;
    mdlGenel::GatewayUrl = "http://nettaro.local/gw";
    mdlGenel::AccountUser = "ali";
    mdlGenel::AccountPassword = "Intra55";
    mdlGenel::AccountSaveFlag = "0";

    dialogs::frmAyarlar* form = open();
    EXPECT_EQ(text(form, "txtIntPeriyot"), "1,5");
    EXPECT_EQ(param("interaktif_kontrol"), "90");
    EXPECT_TRUE(child<QRadioButton>(form, "optNettaro")->isChecked());
    EXPECT_EQ(text(form, "txtNettaroYolu"), "http://nettaro.local/gw");
    EXPECT_EQ(text(form, "txtUserName_i"), "ali");
    EXPECT_EQ(text(form, "txtPassWord_i"), "Intra55");
    EXPECT_FALSE(child<QCheckBox>(form, "chkKaydet_i")->isChecked());
    EXPECT_EQ(text(form, "txtUserName_m"), "");
    EXPECT_FALSE(child<QCheckBox>(form, "chkTeldefKullan")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(form, "txtTeldefYolu")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "cmdGozat")->isEnabled());
}

TEST_F(SettingsDialogTest, AccountBoxesDropWhatTheInteractiveBoxKeeps) {
    dialogs::frmAyarlar* form = open();
    // Typed key by key, the account boxes drop ş, the hyphen, the blank and the carriage return,
    // keeping ab1 and Pw9. The interactive user box keeps the same text whole.
    type(form, "txtUserName_m", "aş- b1\r");
    EXPECT_EQ(text(form, "txtUserName_m"), "ab1");
    type(form, "txtPassWord_m", "Pş-w 9");
    EXPECT_EQ(text(form, "txtPassWord_m"), "Pw9");
    // Backspace still edits.
    QTest::keyClick(child<QLineEdit>(form, "txtUserName_m"), Qt::Key_Backspace);
    EXPECT_EQ(text(form, "txtUserName_m"), "ab");
    check(form, "chkIntKullan", true);
    type(form, "txtIntKullanici", "aş- b1");
    EXPECT_EQ(text(form, "txtIntKullanici"), "aş- b1");
}

// A lone blank user name is refused. The error box shows with the accounts title and the tab moves
// to index 1. kullanici_adi keeps the empty value the copied database holds, and polling is not
// restarted.
TEST_F(SettingsDialogTest, OneBlankUserNameIsRefusedOnTheAccountsTab) {
    dialogs::frmAyarlar* form = open();
    setText(form, "txtUserName_m", " ");
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(dialogs::kSettingsAccountError) +
                                                 " | Tavrilo Kullanıcı hesapları"}));
    EXPECT_EQ(child<QTabWidget>(form, "SSTab1")->currentIndex(), 1);
    EXPECT_EQ(setting("kullanici_adi"), "");
    EXPECT_EQ(m_pollingLoads, 0);
}

// Each case starts from interactive use off, no account and a 60-second period, then enters the
// account with 3 minutes and saves. A wrong password shows its message, stores nothing and empties
// both boxes. A correct one, or an unreachable check service, stores the account with 180 seconds
// and shows only the saved notice.
TEST_F(SettingsDialogTest, InteractiveCheckAnswers) {
    const struct {
        const char* name;
        std::string user;
        std::string password;
        bool serviceDown;
        std::vector<std::string> messages;
        bool stored;
        std::string userBoxAfter;
    } cases[] = {
        {"wrong password",
         "gelen",
         "yanlis",
         false,
         {std::string(dialogs::kSettingsInteractiveWrongLogin) + " | SMS Gelen Kutusu"},
         false,
         ""},
        {"nothing read yet", "gelen", "Etkilesim-Parola-91", false, {}, true, "gelen"},
        {"service unreachable", "gelen", "Etkilesim-Parola-91", true, {}, true, "gelen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        store::WriteParam("flg_interaktif_kullan", "0");
        store::ClearInteractiveAccount();
        store::WriteParam("interaktif_kontrol", "60");
        // Overrides the check-service URL for this case only; leaving the loop body destroys it
        // and restores the fixture's value.
        std::optional<dialogtest::EnvOverride> down;
        if (c.serviceDown) {
            down.emplace("TAVRILO_COLVANE_URL", "http://127.0.0.1:9");
        }
        dialogs::frmAyarlar* form = open();
        fillInteractive(form, c.user, c.password, "3");
        click(form, "cmdKaydet");
        std::vector<std::string> expected = c.messages;
        if (c.stored) {
            expected.push_back(std::string(dialogs::kSettingsAccountSaved) +
                               " | Tavrilo Kullanıcı hesapları");
            EXPECT_EQ(interactiveParams(), (std::vector<std::string>{"1", c.user, "", "180"}));
            EXPECT_EQ(store::InteractivePassword(), c.password);
        } else {
            EXPECT_EQ(interactiveParams(), (std::vector<std::string>{"0", "", "", "60"}));
            EXPECT_EQ(text(form, "txtIntSifre"), "");
        }
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(text(form, "txtIntKullanici"), c.userBoxAfter);
        // Unloaded so the next case opens the dialog again from the values it has just reset.
        forms::Unload(dialogs::kSettingsFormName);
    }
    EXPECT_TRUE(dialogtest::fileLacks(store::LocalDatabasePath(), "Etkilesim-Parola-91"));
}

// 547 minutes is 32820 seconds, past 32767, so PeriodSeconds throws. The box shows the error text
// plus mdlGenel::HataAdimi, and polling is not restarted. The flag and user are already written by
// then, while the period keeps 120.
TEST_F(SettingsDialogTest, APeriodBeyondSixteenBitsKeepsWhatWasWritten) {
    store::WriteParam("interaktif_kontrol", "120");
    dialogs::frmAyarlar* form = open();
    fillInteractive(form, "gelen", "Etkilesim-Parola-91", "547");
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(dialogs::kSettingsPeriodTooLong) + " " +
                                                 mdlGenel::HataAdimi + " | Tavrilo"}));
    EXPECT_EQ(interactiveParams(), (std::vector<std::string>{"1", "gelen", "", "120"}));
    EXPECT_EQ(m_pollingLoads, 0);

    // Zero minutes is refused before anything of the account is written.
    boxes.boxes.clear();
    setText(form, "txtIntPeriyot", "0");
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(dialogs::kSettingsPeriodTooShort) +
                                                 " | SMS Gelen kutusu ayarları"}));
}

TEST_F(SettingsDialogTest, ARefusedAccountIsNotStoredButPollingRestarts) {
    center().fail(SmsCenterFailure::code("02").onAction(4));
    dialogs::frmAyarlar* form = open();
    setText(form, "txtUserName_m", "yeni");
    click(form, "cmdKaydet");
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(setting("kullanici_adi"), "");
    EXPECT_EQ(child<QPushButton>(form, "cmdVazgec")->text().toStdString(), "Vazgeç");
    EXPECT_EQ(m_pollingLoads, 1);
    EXPECT_TRUE(forms::IsLoaded("frmSMSGelenKutusu"));

    // "01" stops on the accounts tab; polling is not restarted.
    child<QTabWidget>(form, "SSTab1")->setCurrentIndex(2);
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(dialogs::kSettingsAccountError) +
                                                 " | Tavrilo Kullanıcı hesapları"}));
    EXPECT_EQ(child<QTabWidget>(form, "SSTab1")->currentIndex(), 1);
    EXPECT_EQ(m_pollingLoads, 1);
}

// The account's answer is read as the login dialog reads it: a code with blanks or a line break around it
// is that code, and a page is a failed connection whatever the case of its tag.
TEST_F(SettingsDialogTest, AccountAnswersAreCodesWithoutTheirBlanksAndPagesInEitherCase) {
    // In every case the center's answer is set before the save and nothing is stored; only the
    // boxes shown differ. 01 with blanks is a refusal, -1 and HTML pages of any case are a failed
    // connection, and 02 or a blank answer shows nothing.
    const std::string refused =
        std::string(dialogs::kSettingsAccountError) + " | Tavrilo Kullanıcı hesapları";
    const std::string noConnection =
        std::string(dialogs::kSettingsNoConnection) + " | Tavrilo Kullanıcı hesapları";
    const struct {
        const char* answer;
        std::vector<std::string> shown;
    } cases[] = {
        {"01\r\n", {refused}},
        {" 01 ", {refused}},
        {"-1\r\n", {noConnection}},
        {"<HTML><BODY>Vekil</BODY></HTML>", {noConnection}},
        {"<html><body>vekil</body></html>", {noConnection}},
        {"\r\n<html><body>vekil</body></html>", {noConnection}},
        {"02\r\n", {}},
        {" \r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        boxes.boxes.clear();
        center().fail(SmsCenterFailure::code(c.answer).onAction(4));
        dialogs::frmAyarlar* form = open();
        setText(form, "txtUserName_m", "yeni");
        click(form, "cmdKaydet");
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(setting("kullanici_adi"), "");
        EXPECT_EQ(child<QPushButton>(form, "cmdVazgec")->text().toStdString(), "Vazgeç");
        forms::Unload(dialogs::kSettingsFormName);
    }
}

// A stored period the box shows as a fraction of a minute saves unchanged when the box is not edited; an
// edited box takes whole minutes as before.
TEST_F(SettingsDialogTest, AShownPeriodSavesAsItWasStored) {
    // Left unedited, the box's fractional text is not parsed back: 90, 100 and 32760 seconds save
    // unchanged. Typing 2 saves 120. Typing 1,50 is not a whole number, so the error shows with
    // HataAdimi appended and 90 stays.
    const struct {
        const char* stored;
        const char* typed; // nullptr: the box is left as it opened
        std::vector<std::string> shown;
        const char* saved;
    } cases[] = {
        {"90", nullptr, {}, "90"},
        {"100", nullptr, {}, "100"},
        {"32760", nullptr, {}, "32760"},
        {"90", "2", {}, "120"},
        {"90",
         "1,50",
         {std::string(dialogs::kSettingsPeriodNotWhole) + " " + mdlGenel::HataAdimi + " | Tavrilo"},
         "90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + (c.typed != nullptr ? c.typed : "-"));
        boxes.boxes.clear();
        store::WriteParam("flg_interaktif_kullan", "1");
        store::WriteParam("interaktif_kullanici", "gelen");
        store::SaveInteractiveAccount("gelen", "Etkilesim-Parola-91");
        store::WriteParam("interaktif_kontrol", c.stored);
        dialogs::frmAyarlar* form = open();
        // ASSERT, since the steps below need the interactive section on after load.
        ASSERT_TRUE(child<QCheckBox>(form, "chkIntKullan")->isChecked());
        setText(form, "txtIntKullanici", "gelen");
        setText(form, "txtIntSifre", "Etkilesim-Parola-91");
        if (c.typed != nullptr) {
            setText(form, "txtIntPeriyot", c.typed);
        }
        click(form, "cmdKaydet");
        std::vector<std::string> expected = c.shown;
        if (expected.empty()) {
            expected.push_back(std::string(dialogs::kSettingsAccountSaved) +
                               " | Tavrilo Kullanıcı hesapları");
        }
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(param("interaktif_kontrol"), c.saved);
        forms::Unload(dialogs::kSettingsFormName);
    }
}

// Saving with the save box checked stores the user and client code, sets flg_gw to 0 and leaves
// parola empty; the password never reaches the file. The cancel button becomes Kapat and polling
// restarts.
TEST_F(SettingsDialogTest, TheInternetAccountIsTriedAndStored) {
    dialogs::frmAyarlar* form = open();
    check(form, "chkKaydet_m", true);
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(dialogs::kSettingsAccountSaved) +
                                                 " | Tavrilo Kullanıcı hesapları"}));
    EXPECT_EQ(setting("kullanici_adi"), "demo");
    EXPECT_EQ(setting("ckey"), "1234");
    EXPECT_EQ(setting("flg_gw"), "0");
    EXPECT_EQ(setting("parola"), "");
    EXPECT_EQ(child<QPushButton>(form, "cmdVazgec")->text().toStdString(), "Kapat");
    EXPECT_EQ(m_pollingLoads, 1);
    EXPECT_TRUE(dialogtest::fileLacks(store::LocalDatabasePath(), "Gizli77"));

    // A center that cannot be reached: M8, and the pass goes on to restart polling.
    boxes.boxes.clear();
    // Unreachable center for the rest of the test; the save still restarts polling, so the count
    // reaches 2.
    dialogtest::EnvOverride down("TAVRILO_CENTER_URL", "http://127.0.0.1:9");
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(dialogs::kSettingsNoConnection) +
                                                 " | Tavrilo Kullanıcı hesapları"}));
    EXPECT_EQ(m_pollingLoads, 2);
}

TEST_F(SettingsDialogTest, TheIntranetAccountIsTriedOnTheTypedAddress) {
    // The gateway in use points nowhere: the check must go to the server typed in the dialog.
    mdlGenel::GatewayUrl = "http://127.0.0.1:9/sms/com.korvan";
    dialogs::frmAyarlar* form = open();
    // The intranet option with no address typed: saving stops on the general tab (index 0) with
    // its own message.
    click(form, "optNettaro");
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(dialogs::kSettingsNettaroMissing) +
                                                 " | Tavrilo Genel ayarlar"}));
    EXPECT_EQ(child<QTabWidget>(form, "SSTab1")->currentIndex(), 0);

    boxes.boxes.clear();
    // The typed address is the center's own gateway path, so the check reaches a live server even
    // though the global gateway does not.
    const std::string address = center().baseUrl() + "/nettaro/gateway.asp";
    setText(form, "txtNettaroYolu", address);
    type(form, "txtUserName_i", "ali");
    type(form, "txtPassWord_i", "Intra55");
    check(form, "chkKaydet_i", true);
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(dialogs::kSettingsAccountSaved) +
                                                 " | Tavrilo Kullanıcı hesapları"}));
    // flg_gw 1 marks the intranet gateway; the typed address is stored as url_nettaro and parola_i
    // stays empty.
    EXPECT_EQ(setting("flg_gw"), "1");
    EXPECT_EQ(setting("kullanici_adi_i"), "ali");
    EXPECT_EQ(setting("url_nettaro"), address);
    EXPECT_EQ(setting("parola_i"), "");
    EXPECT_EQ(child<QPushButton>(form, "cmdVazgec")->text().toStdString(), "Kapat");
    EXPECT_EQ(m_pollingLoads, 1);
    EXPECT_TRUE(dialogtest::fileLacks(store::LocalDatabasePath(), "Intra55"));

    // A wrong password says so and goes on, on the same tab.
    boxes.boxes.clear();
    // type clears the box first, so this replaces the password.
    type(form, "txtPassWord_i", "Yanlis");
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(), (std::vector<std::string>{std::string(dialogs::kSettingsAccountError) +
                                                 " | Tavrilo Kullanıcı hesapları"}));
    EXPECT_EQ(m_pollingLoads, 2);
}

TEST_F(SettingsDialogTest, DalvestaBook) {
    store::WriteParam("flg_teldef_kullan", "1");
    store::WriteParam("dalvesta_teldef_yolu", "/home/ali/rehber.db");
    std::vector<std::string> asked;
    std::string answer = " ";
    // The file picker becomes a lambda that records its arguments and returns answer;
    // SetFileOpenFunction hands back the previous one, which is put back at the end.
    const dialogs::FileOpenFunction previous = dialogs::SetFileOpenFunction(
        [&](const std::string& title, const std::string& folder, const std::string& filter) {
            asked = {title, folder, filter};
            return answer;
        });
    dialogs::frmAyarlar* form = open();
    click(form, "cmdGozat");
    EXPECT_EQ(asked, (std::vector<std::string>{"Aç", "/", "Dalvesta telefon defteri (*.db)"}));
    // The single-blank answer left the path as it was; a real path replaces it.
    EXPECT_EQ(text(form, "txtTeldefYolu"), "/home/ali/rehber.db");
    answer = "/tmp/baska.db";
    click(form, "cmdGozat");
    EXPECT_EQ(text(form, "txtTeldefYolu"), "/tmp/baska.db");

    // An empty path is refused while the book is in use.
    setText(form, "txtTeldefYolu", "");
    click(form, "cmdKaydet");
    EXPECT_EQ(shown(),
              (std::vector<std::string>{std::string(dialogs::kSettingsDalvestaPathMissing) + " | tavrilo"}));
    // The refused save leaves the stored path as it was before the dialog opened.
    EXPECT_EQ(param("dalvesta_teldef_yolu"), "/home/ali/rehber.db");

    // The box cleared: the flag goes off and the path text is kept as it stands.
    setText(form, "txtTeldefYolu", "/tmp/baska.db");
    check(form, "chkTeldefKullan", false);
    EXPECT_FALSE(child<QPushButton>(form, "cmdGozat")->isEnabled());
    click(form, "cmdKaydet");
    EXPECT_EQ(param("flg_teldef_kullan"), "0");
    EXPECT_EQ(param("dalvesta_teldef_yolu"), "/tmp/baska.db");
    dialogs::SetFileOpenFunction(previous);
}
