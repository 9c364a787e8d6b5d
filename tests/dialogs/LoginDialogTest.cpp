// The login dialog, driven by real clicks and keys, against the real local message center.

#include "DialogTestSupport.h"

#include "common/FormRegistry.h"
#include "dialogs/DialogForms.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/LoginLogic.h"
#include "dialogs/frmGiris.h"
#include "platform/db/Recordset.h"
#include "store/AccountCheck.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"
#include "store/SecretStore.h"
#include "support/SmsCenterProcess.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>

using dialogtest::child;
using testsupport::SmsCenterFailure;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

namespace {

// One internet account and one intranet account (whose bare name is accepted).
constexpr const char* kAccounts = "[account]\n"
                                  "user = demo\n"
                                  "client = 1234\n"
                                  "password = Gizli-Demo-77\n"
                                  "credit = 1000\n"
                                  "sender = TAVRILO\n"
                                  "[account]\n"
                                  "user = ali\n"
                                  "password = p&ss\n"
                                  "credit = 10\n"
                                  "intranet = yes\n";

// The internet columns and flg_gw of the settings row as the database ships.
const std::vector<std::string> kShippedInternetRow = {"", "", "", "0", "0"};

// The moment a message box was up: whether the dialog looked busy.
struct BusyLook {
    bool hourVisible;
    bool infoVisible;
    bool loginEnabled;
    bool cancelEnabled;
};

// Fixture shared by every dialog test: one message center process lives for the whole suite, while
// each test gets fresh global state, its own copy of the shipped database, freshly registered
// forms and a recorder that captures message boxes.
class LoginDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No Secret Service: the desktop's own keyring is never touched, and a stored password stays in
        // memory for the run.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere/tavrilo-no-bus", 1);
        // The center is loaded with kAccounts, so "demo" (client 1234) and the intranet account
        // "ali" are the only credentials it accepts.
        s_center = std::make_unique<SmsCenterProcess>(
            SmsCenterOptions().withAdmin().withSettleSeconds(0).withAccounts(kAccounts));
    }
    // Destroying the unique_ptr ends the center process once all tests of the suite have run.
    static void TearDownTestSuite() { s_center.reset(); }

    // The order matters: the application must exist before any widget, global state is reset
    // before the gateway and account globals are set, and the database copy must be in place
    // before SetAddinFolder points the local store at it.
    void SetUp() override {
        dialogtest::app();
        mdlGenel::ResetState();
        store::ResetSecretSession();
        // std::filesystem::copy_file without overwrite options throws if the target already
        // exists; gtest builds a new fixture, and so a new m_dir, for each test, so the target is
        // always absent.
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   m_dir / "bronteks.db");
        mdlGenel::SetAddinFolder(m_dir.path());
        // Any failure scripted by the previous test is cleared, so the center answers normally
        // unless a test calls fail().
        center().resetFailures();
        dialogs::RegisterDialogForms();
        // Stand-ins for the forms a command asks for; only whether they open matters here.
        for (const char* name : {"frmSender", "frmRapor"}) {
            // Every registered factory returns a bare QWidget, so forms::IsLoaded and isVisible
            // can still be checked on these names.
            forms::RegisterForm(name, [] { return std::make_unique<QWidget>(); });
        }
        // These account values differ from every account the center accepts, so a test can tell
        // whether a login replaced them or left them as they were.
        mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
        mdlGenel::GatewayUrl = center().url();
        mdlGenel::AccountUser = "eski";
        mdlGenel::AccountPassword = "eskiparola";
        mdlGenel::AccountClientCode = "9999";
        // With "1" here the save box starts ticked, as TheSaveBoxStartsAsTheStoredFlagSays shows.
        mdlGenel::AccountSaveFlag = "1";
    }

    // Loaded forms are unloaded before DestroyUnloadedForms, so the destroy step finds every form
    // of the test, including the login dialog; the two registrations made in SetUp are then
    // removed.
    void TearDown() override {
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        forms::DestroyUnloadedForms();
        forms::UnregisterForm("frmSender");
        forms::UnregisterForm("frmRapor");
        mdlGenel::ResetState();
        store::ResetSecretSession();
        mdlGenel::SetAddinFolder({});
    }

    // One column of the settings row.
    std::string setting(const std::string& column) {
        // The local database is opened on every call, because a test may run this before the
        // dialog has opened it.
        store::OpenLocalDatabase();
        db::Recordset rs;
        rs.open("SELECT " + column + " FROM tbl_ayarlar", mdlGenel::LocalDb());
        return rs.eof() || rs.field(0).isNull() ? std::string("<none>") : std::string(rs.field(0).text());
    }

    // The settings row of one gateway: user, password column, client code, save flag, gateway flag.
    std::vector<std::string> internetRow() {
        // A saved login writes its user, client code and flags here but leaves the parola column
        // empty; the tests below expect "" in that place.
        return {setting("kullanici_adi"), setting("parola"), setting("ckey"), setting("flg_kaydet"),
                setting("flg_gw")};
    }
    std::vector<std::string> intranetRow() {
        // Only the intranet columns and flg_gw are read; the last entry is the intranet URL that
        // an intranet login stores.
        return {setting("kullanici_adi_i"), setting("parola_i"), setting("flg_kaydet_i"), setting("flg_gw"),
                setting("url_nettaro")};
    }

    // The message boxes of the dialog itself, without the notice that the password is kept for this run only.
    std::vector<dialogtest::RecordedBox> dialogBoxes() const {
        // Matching is on the exact text, so any other notice, or a variant of these two, still
        // counts as one of the dialog's boxes.
        std::vector<dialogtest::RecordedBox> own;
        for (const auto& box : boxes.boxes) {
            if (box.text != store::kSecretServiceUnavailableMessage &&
                box.text != dialogs::kLoginKeptForThisRunMessage) {
                own.push_back(box);
            }
        }
        return own;
    }

    static SmsCenterProcess& center() { return *s_center; }

    // As the account check opens it: shown, then handed the form asked for.
    dialogs::frmGiris* open(const std::string& target) {
        // EXPECT rather than ASSERT is used here, since gtest's ASSERT macros can only be used in
        // functions that return void.
        auto* dialog = qobject_cast<dialogs::frmGiris*>(forms::Show(dialogs::kLoginFormName));
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            // Setting the target after Show mirrors the account check, which opens the dialog
            // first and then tells it which form to show on success.
            dialog->SetTargetForm(target);
        }
        return dialog;
    }

    void type(QWidget* form, const char* box, const std::string& text) {
        // clear() comes first so that the new text replaces what an earlier case typed; keyClicks
        // sends real key events, which is what a user's typing produces.
        auto* edit = child<QLineEdit>(form, box);
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }

    void fill(QWidget* form, const std::string& user, const std::string& password,
              const std::string& clientCode = {}) {
        type(form, "txtUserName", user);
        type(form, "txtPassWord", password);
        // An empty client code leaves the box untouched, which the intranet test relies on, since
        // that box is hidden and disabled there.
        if (!clientCode.empty()) {
            type(form, "txtClientKodu", clientCode);
        }
    }

    void click(QWidget* form, const char* button) {
        // A real mouse click goes through Qt's event handling, so a disabled button stays
        // unclicked, just as it would for a user.
        QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
    }

    void recordBusyLook(QWidget* form) {
        // The look is taken at the moment a box is shown, while the login is still in progress;
        // isVisibleTo(form) checks each widget against the form rather than against the whole
        // screen.
        boxes.onShow = [this, form] {
            busy.push_back({child<QLabel>(form, "imgHour")->isVisibleTo(form),
                            child<QLabel>(form, "imgInfo")->isVisibleTo(form),
                            child<QPushButton>(form, "btnOturumAc")->isEnabled(),
                            child<QPushButton>(form, "btnVazgec")->isEnabled()});
        };
    }

    // A request the dialog did not make, to tell later whether it made one.
    void markLastRequest() { center().post("/sms/com.korvan", "isaret"); }

    // Suite-wide, created in SetUpTestSuite and reached through center().
    static inline std::unique_ptr<SmsCenterProcess> s_center;
    dialogtest::SavedState m_state;
    // Per-test directory holding the copied bronteks.db that the local store writes to.
    testing_support::TempDir m_dir;
    // Collects each message box's text, style and title, and runs onShow when a box appears.
    dialogtest::MsgBoxRecorder boxes;
    // One BusyLook per box shown while recordBusyLook was active; tests clear it before each case.
    std::vector<BusyLook> busy;
};

} // namespace

TEST_F(LoginDialogTest, InternetGatewayLayout) {
    dialogs::frmGiris* form = open("frmSender");
    EXPECT_EQ(form->windowTitle().toStdString(), "Tavrilo - Kullanıcı girişi");
    // TwipsSize converts the form's size in twips to pixels; min equal to max means the user
    // cannot resize the dialog.
    EXPECT_EQ(form->size(), dialogs::TwipsSize(4935, 2715));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const struct {
        const char* name;
        const char* text;
    } labels[] = {
        {"lblUserName", "Kullanıcı adı:"}, {"lblPassWord", "Parola:"}, {"lblClientKodu", "Client kodu:"}};
    for (const auto& l : labels) {
        EXPECT_EQ(child<QLabel>(form, l.name)->text().toStdString(), l.text);
    }
    EXPECT_EQ(child<QCheckBox>(form, "chkKaydet")->text().toStdString(), "Kullanıcı bilgilerimi kaydet");
    EXPECT_EQ(child<QCheckBox>(form, "chkKaydet")->parentWidget(), child<QFrame>(form, "Frame1"));
    EXPECT_EQ(child<QPushButton>(form, "btnOturumAc")->text().toStdString(), "Oturum Aç");
    EXPECT_EQ(child<QPushButton>(form, "btnVazgec")->text().toStdString(), "Vazgeç");
    EXPECT_TRUE(child<QLineEdit>(form, "txtClientKodu")->isVisible());
    EXPECT_TRUE(child<QLineEdit>(form, "txtClientKodu")->isEnabled());
    EXPECT_TRUE(child<QLabel>(form, "lblClientKodu")->isVisible());
    EXPECT_TRUE(child<QLabel>(form, "imgInfo")->isVisible());
    EXPECT_FALSE(child<QLabel>(form, "imgHour")->isVisible());
    EXPECT_FALSE(child<QLabel>(form, "imgInfo")->pixmap().isNull());
    EXPECT_FALSE(child<QLabel>(form, "imgHour")->pixmap().isNull());
    EXPECT_EQ(form->focusWidget(), child<QLineEdit>(form, "txtUserName"));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // The frame's right edge equals the screen's right edge, so the dialog sits flush against the
    // right side.
    EXPECT_EQ(form->frameGeometry().right(), form->screen()->geometry().right());
    EXPECT_EQ(form->targetForm(), "frmSender");

    type(form, "txtPassWord", "gizli");
    // Five typed characters show as five mask characters, while text() still returns what was
    // typed.
    EXPECT_EQ(child<QLineEdit>(form, "txtPassWord")->displayText().toStdString(), "*****");
    EXPECT_EQ(child<QLineEdit>(form, "txtPassWord")->text().toStdString(), "gizli");
}

TEST_F(LoginDialogTest, IntranetGatewayHidesTheClientCode) {
    mdlGenel::GatewayKind = mdlGenel::GatewayNettaro;
    dialogs::frmGiris* form = open("frmSender");
    EXPECT_FALSE(child<QLabel>(form, "lblClientKodu")->isVisible());
    EXPECT_FALSE(child<QLineEdit>(form, "txtClientKodu")->isVisible());
    EXPECT_FALSE(child<QLineEdit>(form, "txtClientKodu")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(form, "txtUserName")->isVisible());
}

TEST_F(LoginDialogTest, KeepsItsSizeWhenMaximized) {
    dialogs::frmGiris* form = open("frmSender");
    // Even when maximizing is requested, the fixed size must hold; processEvents lets the
    // window-state change be handled before the check.
    form->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), dialogs::TwipsSize(4935, 2715));
    EXPECT_FALSE(form->isMaximized());
}

TEST_F(LoginDialogTest, MissingNameOrPasswordIsRefusedBeforeAnyRequest) {
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{"", "Gizli-Demo-77"}, {" ", "Gizli-Demo-77"}, {"demo", ""}, {"demo", " "}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("user \"") + c.user + "\" password \"" + c.password + "\"");
        // "isaret" is posted before each case, so if it is still the last request after the click,
        // the dialog sent nothing.
        markLastRequest();
        boxes.boxes.clear();
        dialogs::frmGiris* form = open("frmSender");
        fill(form, c.user, c.password, "1234");
        // Focus is placed on the password box so the test can check that the refusal moves it back
        // to the user name.
        child<QLineEdit>(form, "txtPassWord")->setFocus();
        click(form, "btnOturumAc");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Eksik bilgi girişi yaptınız.Lütfen bilgilerinizi kontrol ediniz.");
        EXPECT_EQ(boxes.boxes[0].style, 16);
        EXPECT_EQ(boxes.boxes[0].title, "Tavrilo Kullanıcı girişi");
        EXPECT_EQ(center().lastRequest("/sms/com.korvan"), "isaret");
        EXPECT_EQ(form->focusWidget(), child<QLineEdit>(form, "txtUserName"));
        EXPECT_TRUE(child<QPushButton>(form, "btnOturumAc")->isEnabled());
        EXPECT_TRUE(forms::IsLoaded(dialogs::kLoginFormName));
        // Nothing reaches the settings row on a refusal; it still holds the shipped values.
        EXPECT_EQ(internetRow(), kShippedInternetRow);
    }
}

// One scripted answer from the center: with no failure, the center judges the given credentials
// itself; a null message means the dialog must show no box.
struct RejectionCase {
    const char* name;
    std::optional<SmsCenterFailure> failure;
    const char* user;
    const char* password;
    const char* clientCode;
    const char* message; // nullptr: no box
};

TEST_F(LoginDialogTest, RejectedAnswersLeaveTheDialogReadyForAnotherTry) {
    const RejectionCase cases[] = {
        {"wrong password", std::nullopt, "demo", "yanlis", "1234", dialogs::kLoginWrongCredentials},
        {"wrong client code", std::nullopt, "demo", "Gizli-Demo-77", "4321", dialogs::kLoginWrongCredentials},
        {"code 03", SmsCenterFailure::code("03"), "demo", "Gizli-Demo-77", "1234",
         dialogs::kLoginWrongCredentials},
        {"code 04", SmsCenterFailure::code("04"), "demo", "Gizli-Demo-77", "1234", dialogs::kLoginBlocked},
        {"code 05", SmsCenterFailure::status(500, "05"), "demo", "Gizli-Demo-77", "1234",
         dialogs::kLoginBlocked},
        {"connection dropped", SmsCenterFailure::drop(), "demo", "Gizli-Demo-77", "1234",
         dialogs::kLoginConnectionError},
        {"proxy page", SmsCenterFailure::html(), "demo", "Gizli-Demo-77", "1234",
         dialogs::kLoginConnectionError},
        {"code 02 says nothing", SmsCenterFailure::code("02"), "demo", "Gizli-Demo-77", "1234", nullptr},
        {"code 13 says nothing", SmsCenterFailure::code("13"), "demo", "Gizli-Demo-77", "1234", nullptr},
        {"empty answer says nothing", SmsCenterFailure::status(503, ""), "demo", "Gizli-Demo-77", "1234",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        busy.clear();
        if (c.failure) {
            center().fail(*c.failure);
        }
        dialogs::frmGiris* form = open("frmSender");
        recordBusyLook(form);
        fill(form, c.user, c.password, c.clientCode);
        child<QCheckBox>(form, "chkKaydet")->setChecked(true);
        child<QLineEdit>(form, "txtPassWord")->setFocus();
        click(form, "btnOturumAc");

        // The request is checked for every case, silent ones included, so even a login that ends
        // without a box has reached the center.
        EXPECT_NE(center().lastRequest("/sms/com.korvan").find("<Action>4</Action>"), std::string::npos);
        if (c.message != nullptr) {
            ASSERT_EQ(dialogBoxes().size(), 1u);
            EXPECT_EQ(dialogBoxes()[0].text, c.message);
            EXPECT_EQ(dialogBoxes()[0].style, 16);
            EXPECT_EQ(dialogBoxes()[0].title, "Tavrilo Kullanıcı girişi");
            // There is exactly one look, taken while the box was up: busy clock shown, info icon
            // hidden, both buttons disabled.
            ASSERT_EQ(busy.size(), 1u);
            EXPECT_TRUE(busy[0].hourVisible);
            EXPECT_FALSE(busy[0].infoVisible);
            EXPECT_FALSE(busy[0].loginEnabled);
            EXPECT_FALSE(busy[0].cancelEnabled);
        } else {
            EXPECT_TRUE(dialogBoxes().empty());
        }
        // The pointers are compared, not the texts; this works because the cases use the same
        // dialogs constant.
        if (c.message == dialogs::kLoginWrongCredentials) {
            EXPECT_EQ(form->focusWidget(), child<QLineEdit>(form, "txtUserName"));
        }
        // The dialog must stay open and be restored to its idle look, while the target form, the
        // settings row and the account globals stay untouched.
        EXPECT_TRUE(forms::IsLoaded(dialogs::kLoginFormName));
        EXPECT_TRUE(child<QLabel>(form, "imgInfo")->isVisible());
        EXPECT_FALSE(child<QLabel>(form, "imgHour")->isVisible());
        EXPECT_TRUE(child<QPushButton>(form, "btnOturumAc")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(form, "btnVazgec")->isEnabled());
        EXPECT_FALSE(forms::IsLoaded("frmSender"));
        EXPECT_EQ(internetRow(), kShippedInternetRow);
        EXPECT_EQ(mdlGenel::AccountUser, "eski");
        EXPECT_EQ(mdlGenel::AccountPassword, "eskiparola");
        EXPECT_EQ(mdlGenel::AccountClientCode, "9999");
        // The failure is cleared here, so the next case starts with a center that answers
        // normally.
        center().resetFailures();
    }
}

TEST_F(LoginDialogTest, InternetLoginStoredWhenTickedThenShowsTheTarget) {
    // The account in use is a stored one: the box starts ticked.
    dialogs::frmGiris* form = open("frmSender");
    fill(form, "demo", "Gizli-Demo-77", "1234");
    ASSERT_TRUE(child<QCheckBox>(form, "chkKaydet")->isChecked());
    click(form, "btnOturumAc");

    EXPECT_TRUE(dialogBoxes().empty());
    const std::string request = center().lastRequest("/sms/com.korvan");
    // The user name goes out as name, hyphen and client code, as LoginRequestName builds it for
    // the Tavrilo gateway.
    EXPECT_NE(request.find("<UserName>demo-1234</UserName>"), std::string::npos) << request;
    EXPECT_NE(request.find("Gizli-Demo-77"), std::string::npos);
    // The row holds user, an empty parola column, the client code, save flag "1" and gateway flag
    // "0"; fileLacks checks that the password appears nowhere in the database file.
    EXPECT_EQ(internetRow(), (std::vector<std::string>{"demo", "", "1234", "1", "0"}));
    EXPECT_TRUE(dialogtest::fileLacks(store::LocalDatabasePath(), "Gizli-Demo-77"));
    EXPECT_EQ(mdlGenel::AccountUser, "demo");
    EXPECT_EQ(mdlGenel::AccountPassword, "Gizli-Demo-77");
    EXPECT_EQ(mdlGenel::AccountClientCode, "1234");
    EXPECT_EQ(mdlGenel::AccountSaveFlag, "1");
    // After a successful login, the target form is loaded and visible and the dialog is unloaded.
    ASSERT_TRUE(forms::IsLoaded("frmSender"));
    EXPECT_TRUE(forms::Find("frmSender")->isVisible());
    EXPECT_FALSE(forms::IsLoaded(dialogs::kLoginFormName));
}

TEST_F(LoginDialogTest, UntickedLoginEmptiesTheStoredAccountButStillOpensTheTarget) {
    dialogs::frmGiris* form = open("frmRapor");
    fill(form, "demo", "Gizli-Demo-77", "1234");
    // The box is unticked by a real click, because it starts ticked from AccountSaveFlag "1".
    QTest::mouseClick(child<QCheckBox>(form, "chkKaydet"), Qt::LeftButton);
    ASSERT_FALSE(child<QCheckBox>(form, "chkKaydet")->isChecked());
    click(form, "btnOturumAc");

    // Unticking clears the whole internet part of the row, yet the globals still take the new
    // account for this run.
    EXPECT_EQ(internetRow(), (std::vector<std::string>{"", "", "", "0", "0"}));
    EXPECT_EQ(mdlGenel::AccountSaveFlag, "0");
    EXPECT_EQ(mdlGenel::AccountUser, "demo");
    EXPECT_EQ(mdlGenel::AccountPassword, "Gizli-Demo-77");
    EXPECT_EQ(mdlGenel::AccountClientCode, "1234");
    EXPECT_TRUE(forms::IsLoaded("frmRapor"));
    EXPECT_FALSE(forms::IsLoaded(dialogs::kLoginFormName));
}

TEST_F(LoginDialogTest, IntranetLoginSendsTheBareNameAndKeepsTheClientCode) {
    mdlGenel::GatewayKind = mdlGenel::GatewayNettaro;
    dialogs::frmGiris* form = open("frmSender");
    fill(form, "ali", "p&ss");
    child<QCheckBox>(form, "chkKaydet")->setChecked(true);
    click(form, "btnOturumAc");

    EXPECT_TRUE(dialogBoxes().empty());
    EXPECT_NE(center().lastRequest("/sms/com.korvan").find("<UserName>ali</UserName>"), std::string::npos);
    // The intranet columns hold user, an empty password column, save flag "1", gateway flag "1"
    // and the center's URL.
    EXPECT_EQ(intranetRow(), (std::vector<std::string>{"ali", "", "1", "1", center().url()}));
    EXPECT_EQ(mdlGenel::AccountUser, "ali");
    EXPECT_EQ(mdlGenel::AccountPassword, "p&ss");
    // The intranet login sends no client code, so the old global client code is kept.
    EXPECT_EQ(mdlGenel::AccountClientCode, "9999");
    EXPECT_TRUE(forms::IsLoaded("frmSender"));
}

TEST_F(LoginDialogTest, CancelAfterARejectedTryKeepsTheOldAccount) {
    dialogs::frmGiris* form = open("frmSender");
    fill(form, "demo", "yanlis", "1234");
    click(form, "btnOturumAc");
    ASSERT_EQ(dialogBoxes().size(), 1u);
    // Cancel works after a rejected try because the rejection re-enabled btnVazgec.
    click(form, "btnVazgec");

    EXPECT_FALSE(forms::IsLoaded(dialogs::kLoginFormName));
    EXPECT_FALSE(forms::IsLoaded("frmSender"));
    // Cancel neither opens the target nor changes the row or the globals, including the save flag.
    EXPECT_EQ(internetRow(), kShippedInternetRow);
    EXPECT_EQ(mdlGenel::AccountUser, "eski");
    EXPECT_EQ(mdlGenel::AccountPassword, "eskiparola");
    EXPECT_EQ(mdlGenel::AccountClientCode, "9999");
    EXPECT_EQ(mdlGenel::AccountSaveFlag, "1");
}

TEST_F(LoginDialogTest, SecondCommandBringsTheSameDialogAndReplacesTheTarget) {
    dialogs::frmGiris* first = open("frmSender");
    fill(first, "demo", "Gizli-Demo-77", "1234");
    dialogs::frmGiris* second = open("frmRapor");
    // A second open returns the same dialog instance, with the typed text kept; only the target
    // changes.
    ASSERT_EQ(first, second);
    EXPECT_EQ(child<QLineEdit>(second, "txtUserName")->text().toStdString(), "demo");
    click(second, "btnOturumAc");

    // Only the latest target opens; the earlier one is never shown.
    EXPECT_TRUE(forms::IsLoaded("frmRapor"));
    EXPECT_FALSE(forms::IsLoaded("frmSender"));
}

TEST_F(LoginDialogTest, FailingSaveIsShownPlainAndLeavesTheDialogBusy) {
    // A database whose settings table is gone: the update fails for real.
    store::OpenLocalDatabase();
    // Dropping the settings table makes the save after an accepted login fail inside the real
    // database.
    mdlGenel::LocalDb().execute("DROP TABLE tbl_ayarlar");
    dialogs::frmGiris* form = open("frmSender");
    fill(form, "demo", "Gizli-Demo-77", "1234");
    click(form, "btnOturumAc");

    ASSERT_EQ(dialogBoxes().size(), 1u);
    // The error box carries the database's own message, which names the missing table, with style
    // 0 and the plain title rather than the login title.
    EXPECT_NE(dialogBoxes()[0].text.find("tbl_ayarlar"), std::string::npos) << dialogBoxes()[0].text;
    EXPECT_EQ(dialogBoxes()[0].style, 0);
    EXPECT_EQ(dialogBoxes()[0].title, "Tavrilo");
    EXPECT_TRUE(forms::IsLoaded(dialogs::kLoginFormName));
    // After this failure the dialog keeps its busy look: clock shown, both buttons disabled.
    EXPECT_TRUE(child<QLabel>(form, "imgHour")->isVisible());
    EXPECT_FALSE(child<QLabel>(form, "imgInfo")->isVisible());
    EXPECT_FALSE(child<QPushButton>(form, "btnOturumAc")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "btnVazgec")->isEnabled());
    EXPECT_FALSE(forms::IsLoaded("frmSender"));
    EXPECT_EQ(mdlGenel::AccountUser, "eski");
}

TEST_F(LoginDialogTest, AccountCheckOpensTheDialogWhoseLoginShowsTheLastRequestedForm) {
    // EnvOverride points TAVRILO_CENTER_URL at the test center while it is in scope, so the
    // account check asks the same center.
    const dialogtest::EnvOverride centerUrl("TAVRILO_CENTER_URL", center().baseUrl());
    // The globals from SetUp are not accepted by the center, so the check opens the login dialog
    // instead of the form.
    store::ShowWithAccountCheck("frmSender");
    auto* dialog = qobject_cast<dialogs::frmGiris*>(forms::Find(dialogs::kLoginFormName));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->targetForm(), "frmSender");

    // A second check while the dialog is open reuses it and swaps the target to frmRapor.
    store::ShowWithAccountCheck("frmRapor");
    EXPECT_EQ(forms::Find(dialogs::kLoginFormName), dialog);
    EXPECT_EQ(dialog->targetForm(), "frmRapor");

    fill(dialog, "demo", "Gizli-Demo-77", "1234");
    child<QCheckBox>(dialog, "chkKaydet")->setChecked(true);
    click(dialog, "btnOturumAc");
    EXPECT_TRUE(dialogBoxes().empty());
    EXPECT_TRUE(forms::IsLoaded("frmRapor"));
    EXPECT_FALSE(forms::IsLoaded("frmSender"));
    EXPECT_FALSE(forms::IsLoaded(dialogs::kLoginFormName));

    // The stored account now passes the check by itself.
    store::ShowWithAccountCheck("frmSender");
    EXPECT_TRUE(dialogBoxes().empty());
    EXPECT_TRUE(forms::IsLoaded("frmSender"));
    EXPECT_FALSE(forms::IsLoaded(dialogs::kLoginFormName));
}

// The login asks the center off the user-interface thread: the window goes on, the dialog looks busy.
TEST_F(LoginDialogTest, WindowRunsWhileTheLoginIsChecked) {
    dialogs::frmGiris* form = open("frmSender");
    fill(form, "demo", "Gizli-Demo-77", "1234");
    // Only requests with action 4 are delayed, by 600 ms; with a 50 ms ticker, the timer can fire
    // only if the event loop keeps running during the click.
    center().fail(SmsCenterFailure::delay(600).onAction(4));
    int ticks = 0;
    bool busyWhileWaiting = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The state is sampled on the second tick, well inside the delay, when the dialog should
        // still be waiting.
        if (++ticks == 2) {
            busyWhileWaiting = child<QLabel>(form, "imgHour")->isVisibleTo(form) &&
                               !child<QPushButton>(form, "btnOturumAc")->isEnabled() &&
                               !child<QLineEdit>(form, "txtPassWord")->isEnabled();
        }
    });
    ticker.start(50);
    click(form, "btnOturumAc");
    ticker.stop();
    // At least three ticks mean the event loop kept running while the login was pending.
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(busyWhileWaiting);
    EXPECT_TRUE(forms::IsLoaded("frmSender"));
}

// Without a Secret Service the password of a stored account is gone at the next start; the dialog brings
// back the user name and client code, never a password.
TEST_F(LoginDialogTest, NextStartWithoutSecretServiceFillsNameAndClientCode) {
    // The account is saved as it would be after a ticked login; the next three calls then repeat
    // the state of a fresh start.
    store::SaveAccount("demo", "Gizli-Demo-77", "1234", "1", "Tavrilo", "");
    mdlGenel::ResetState();
    store::ResetSecretSession();
    mdlGenel::SetAddinFolder(m_dir.path());
    // The secret session was reset, so no password is available; the check cannot pass and opens
    // the dialog.
    store::ShowWithAccountCheck("frmSender");
    auto* dialog = qobject_cast<dialogs::frmGiris*>(forms::Find(dialogs::kLoginFormName));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(child<QLineEdit>(dialog, "txtUserName")->text(), "demo");
    EXPECT_EQ(child<QLineEdit>(dialog, "txtClientKodu")->text(), "1234");
    EXPECT_TRUE(child<QLineEdit>(dialog, "txtPassWord")->text().isEmpty());
}

TEST_F(LoginDialogTest, StoredAccountRejectedByTheCenterLeadsToTheDialog) {
    const dialogtest::EnvOverride centerUrl("TAVRILO_CENTER_URL", center().baseUrl());
    // A saved account with a password the center rejects: the check asks the center, fails and
    // falls back to the dialog.
    store::SaveAccount("demo", "eskimis", "1234", "1", "Tavrilo", "");
    store::ShowWithAccountCheck("frmSender");
    auto* dialog = qobject_cast<dialogs::frmGiris*>(forms::Find(dialogs::kLoginFormName));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->targetForm(), "frmSender");
    EXPECT_FALSE(forms::IsLoaded("frmSender"));

    // The stored account was marked to be kept: the dialog offers to keep the new one too.
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkKaydet")->isChecked());
    fill(dialog, "demo", "Gizli-Demo-77", "1234");
    // Because the box started ticked, the new login is saved with flag "1".
    click(dialog, "btnOturumAc");
    EXPECT_TRUE(forms::IsLoaded("frmSender"));
    EXPECT_EQ(mdlGenel::AccountPassword, "Gizli-Demo-77");
    EXPECT_EQ(mdlGenel::AccountSaveFlag, "1");
}

// Without a Secret Service that keeps the password, the login says so once, in its own box, after the login
// has worked; the store layer's own notice is not shown on top of it, and nothing is said before the login.
TEST_F(LoginDialogTest, APasswordKeptForThisRunIsToldOnceByTheLogin) {
    store::ResetSecretSession();
    // A probe secret tells whether a Secret Service answers; only when it reports Unavailable does
    // the one-time notice apply, otherwise the test is skipped.
    if (store::StoreSecret({"Tavrilo", "yoklama", "0"}, "x").status != store::SecretStatus::Unavailable) {
        GTEST_SKIP() << "a Secret Service answers here";
    }
    // Two successful logins in a row: only the first may show the notice, using the unfiltered box
    // list so the store layer's own notice would also count.
    for (int attempt = 0; attempt < 2; ++attempt) {
        boxes.boxes.clear();
        dialogs::frmGiris* form = open("frmSender");
        fill(form, "demo", "Gizli-Demo-77", "1234");
        child<QCheckBox>(form, "chkKaydet")->setChecked(true);
        click(form, "btnOturumAc");
        EXPECT_TRUE(forms::IsLoaded("frmSender"));
        if (attempt == 0) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, dialogs::kLoginKeptForThisRunMessage);
            EXPECT_EQ(boxes.boxes[0].style, vbExclamation);
            EXPECT_EQ(boxes.boxes[0].title, dialogs::kLoginTitle);
        } else {
            EXPECT_TRUE(boxes.boxes.empty()) << "told a second time";
        }
        // The target is unloaded so that the second attempt can open it again.
        forms::Unload("frmSender");
    }
    // The secret session is reset again so that the password kept in memory does not outlast this
    // test.
    store::ResetSecretSession();
}

// The box "Kullanıcı bilgilerimi kaydet" shows what the settings row says, so that a stored account stays
// stored across a restart unless the user unticks it.
TEST_F(LoginDialogTest, TheSaveBoxStartsAsTheStoredFlagSays) {
    // An empty flag ticks nothing, just like "0"; only "1" starts the box ticked.
    for (const auto& [flag, ticked] : {std::pair{"1", true}, std::pair{"0", false}, std::pair{"", false}}) {
        mdlGenel::AccountSaveFlag = flag;
        dialogs::frmGiris* form = open("frmSender");
        EXPECT_EQ(child<QCheckBox>(form, "chkKaydet")->isChecked(), ticked) << flag;
        // Unloading and destroying the dialog makes the next open build a new one that reads the
        // flag again; a loaded dialog would simply be reused.
        forms::Unload(dialogs::kLoginFormName);
        forms::DestroyUnloadedForms();
    }
}
