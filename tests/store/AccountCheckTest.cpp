/*
 * Tests store::ShowWithAccountCheck against the fixture's copied database, a real message center,
 * recorded message boxes and a recording login hook. Each test arranges stored settings, a center
 * failure or missing pieces, runs one command for a form, and checks which single outcome
 * followed: the target form shown, the login dialog given that form as its target, or one critical
 * message. The parameterized cases vary the center's answer to the Action 12 request and the step
 * that fails. The last tests check how the data-access version string is judged.
 */
#include "AccountFixture.h"

#include <QTimer>

#include <sqlite3.h>

#include <optional>

using accounttest::AccountFixture;
using testsupport::SmsCenterFailure;

namespace {

// What a command ended in.
enum class Outcome { TargetForm, LoginDialog, NoCenterMessage };

// Base for the tests that store passwords, so every test here is skipped outside the private
// keyring.
class AccountCheckTest : public AccountFixture {
public:
    // GTEST_SKIP in SetUp stops the test before its body, so prepare never clears the real desktop
    // keyring.
    void SetUp() override {
        if (!accounttest::privateKeyring()) {
            GTEST_SKIP() << "needs the private keyring of run-with-keyring.sh";
        }
        // Passing true clears the stored secrets of each gateway before the test, so no password
        // is left from an earlier test.
        prepare(true);
    }

    // Saves the internet account with client code 1234 and no intranet address. Another password
    // saves an account the center does not know.
    void storeDemoAccount(const std::string& password = accounttest::kDemoPassword) {
        store::SaveAccount("demo", password, "1234", "1", "Tavrilo", "");
    }

    // The outcome of one command for frmSender, checked to be the only thing that happened.
    Outcome run() {
        store::ShowWithAccountCheck("frmSender");
        const bool form = shown("frmSender");
        const bool login = shown("frmGiris");
        // Both visible would mean two outcomes at once, which no case allows.
        EXPECT_FALSE(form && login);
        if (form) {
            EXPECT_TRUE(m_boxes.empty());
            return Outcome::TargetForm;
        }
        if (login) {
            EXPECT_TRUE(m_boxes.empty());
            // The hook must have been called once, with the command's own form, so the dialog
            // knows what to open after login.
            EXPECT_EQ(m_loginTargets, std::vector<std::string>{"frmSender"});
            return Outcome::LoginDialog;
        }
        // Neither form visible leaves only the message outcome: exactly one box, checked under a
        // guard so an empty list is never indexed.
        EXPECT_EQ(m_boxes.size(), 1u);
        if (!m_boxes.empty()) {
            EXPECT_EQ(m_boxes[0].text, store::kMsgNoCenter);
            EXPECT_EQ(m_boxes[0].style, vbCritical);
            EXPECT_EQ(m_boxes[0].title, "Tavrilo");
        }
        return Outcome::NoCenterMessage;
    }
};

// --- the answer to the time request decides

struct AnswerCase {
    const char* name;
    std::optional<SmsCenterFailure> answer; // none: the center's real answer
    Outcome expected;
};

class AccountCheckAnswerTest : public AccountCheckTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AccountCheckAnswerTest, AnswerDecidesWhatOpens) {
    storeDemoAccount();
    if (GetParam().answer) {
        // The failure applies only to requests with Action 12, so any other request still gets the
        // center's real answer.
        m_center->fail(SmsCenterFailure(*GetParam().answer).onAction(12));
    }
    EXPECT_EQ(run(), GetParam().expected);
    // The time request goes out in every case, including those that end in the login dialog.
    EXPECT_NE(m_center->lastRequest().find("<Action>12</Action>"), std::string::npos);
}

// Read together: code "01" opens the login dialog whatever the status; other codes, empty text, a
// page or a dropped connection give the no-center message; text with no code passes.
const AnswerCase kAnswerCases[] = {
    {"ServerTime", std::nullopt, Outcome::TargetForm},
    {"TextWithNoCode", SmsCenterFailure::code("tamam"), Outcome::TargetForm},
    // Only "HTML" and "html" count as a page; other spellings are accepted.
    {"MixedCaseHtml", SmsCenterFailure::code("<Html>"), Outcome::TargetForm},
    {"One", SmsCenterFailure::code("1"), Outcome::NoCenterMessage},
    {"Zero", SmsCenterFailure::code("0"), Outcome::NoCenterMessage},
    {"Empty", SmsCenterFailure::code(""), Outcome::NoCenterMessage},
    {"OtherCode", SmsCenterFailure::code("02"), Outcome::NoCenterMessage},
    {"FragmentOfTheCodeList", SmsCenterFailure::code(",0"), Outcome::NoCenterMessage},
    {"ProxyPage", SmsCenterFailure::html(), Outcome::NoCenterMessage},
    {"LowerCaseHtmlWord", SmsCenterFailure::code("bkz. html"), Outcome::NoCenterMessage},
    {"ConnectionDropped", SmsCenterFailure::drop(), Outcome::NoCenterMessage},
    {"WrongLogin", SmsCenterFailure::code("01"), Outcome::LoginDialog},
    // The status line does not matter, only the text.
    {"WrongLoginWithServerError", SmsCenterFailure::status(500, "01"), Outcome::LoginDialog},
};

// Each case is reported under its name field.
INSTANTIATE_TEST_SUITE_P(Answers, AccountCheckAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what is stored decides whether the center is asked at all

TEST_F(AccountCheckTest, NoSettingsRowOpensLoginWithoutRequest) {
    storeDemoAccount();
    // With no settings row there is nothing to log in with, so the dialog opens before any
    // request.
    sql("DELETE FROM tbl_ayarlar");
    EXPECT_EQ(run(), Outcome::LoginDialog);
    EXPECT_FALSE(centerAsked());
}

TEST_F(AccountCheckTest, AccountNotMarkedStoredOpensLoginWithoutRequest) {
    storeDemoAccount();
    // A '0' save flag counts as no stored account even though user and password were saved.
    sql("UPDATE tbl_ayarlar SET flg_kaydet = '0'");
    EXPECT_EQ(run(), Outcome::LoginDialog);
    EXPECT_FALSE(centerAsked());
}

TEST_F(AccountCheckTest, NoStoredPasswordOpensLoginWithoutRequest) {
    // User and client code are set but no password was saved, and prepare cleared the keyring.
    sql("UPDATE tbl_ayarlar SET kullanici_adi = 'demo', ckey = '1234', flg_kaydet = '1'");
    EXPECT_EQ(run(), Outcome::LoginDialog);
    EXPECT_FALSE(centerAsked());
}

TEST_F(AccountCheckTest, WrongStoredPasswordOpensLoginWithTarget) {
    // run also checks that the dialog was handed frmSender as its target.
    storeDemoAccount("yanlis");
    EXPECT_EQ(run(), Outcome::LoginDialog);
}

TEST_F(AccountCheckTest, CenterDownShowsNoCenterMessage) {
    storeDemoAccount();
    // A stopped center ends like a dropped connection.
    m_center->stop();
    EXPECT_EQ(run(), Outcome::NoCenterMessage);
}

// --- the state loaded from the row

TEST_F(AccountCheckTest, InternetAccountLoadsState) {
    storeDemoAccount();
    ASSERT_EQ(run(), Outcome::TargetForm);
    EXPECT_EQ(mdlGenel::GatewayKind, "Tavrilo");
    EXPECT_EQ(mdlGenel::GatewayUrl, m_center->baseUrl() + "/sms/com.korvan");
    EXPECT_EQ(mdlGenel::AccountUser, "demo");
    EXPECT_EQ(mdlGenel::AccountPassword, accounttest::kDemoPassword);
    EXPECT_EQ(mdlGenel::AccountClientCode, "1234");
    EXPECT_EQ(mdlGenel::AccountSaveFlag, "1");
    // The advert address takes the host and port of TAVRILO_WEB_URL but neither its scheme nor its
    // path.
    EXPECT_EQ(mdlGenel::AdvertUrl, "http://web.tavrilo.example:8443/reklam/?prm=Tavrilo");
    // The internet login name joins user and client code with a hyphen: demo and 1234 give
    // demo-1234.
    EXPECT_NE(m_center->lastRequest().find(std::string("<UserName>demo-1234</UserName><PassWord>") +
                                           accounttest::kDemoPassword + "</PassWord>"),
              std::string::npos);
}

TEST_F(AccountCheckTest, IntranetAccountUsesItsOwnAddressAndBareName) {
    // Set beforehand to show that loading an intranet account leaves the client code as it was.
    mdlGenel::AccountClientCode = "kalir";
    store::SaveAccount("ic", "icpass", "", "1", "Nettaro", m_center->url());
    ASSERT_EQ(run(), Outcome::TargetForm);
    EXPECT_EQ(mdlGenel::GatewayKind, "Nettaro");
    EXPECT_EQ(mdlGenel::GatewayUrl, m_center->url());
    EXPECT_EQ(mdlGenel::AccountUser, "ic");
    EXPECT_EQ(mdlGenel::AccountPassword, "icpass");
    EXPECT_EQ(mdlGenel::AccountClientCode, "kalir");
    // The intranet name goes out bare, with no client code joined on.
    EXPECT_NE(m_center->lastRequest().find("<UserName>ic</UserName>"), std::string::npos);
}

TEST_F(AccountCheckTest, UnknownGatewayValueChangesNoState) {
    storeDemoAccount();
    // '2' is neither gateway value the check knows. The state set just below must survive
    // untouched.
    sql("UPDATE tbl_ayarlar SET flg_gw = '2'");
    mdlGenel::GatewayKind = "Nettaro";
    mdlGenel::AccountUser = "onceki";
    EXPECT_EQ(run(), Outcome::LoginDialog);
    EXPECT_EQ(mdlGenel::GatewayKind, "Nettaro");
    EXPECT_EQ(mdlGenel::AccountUser, "onceki");
    EXPECT_FALSE(centerAsked());
}

TEST_F(AccountCheckTest, NullTextsLoadAsEmpty) {
    // NULL columns load as empty texts and overwrite the previous user.
    sql("UPDATE tbl_ayarlar SET kullanici_adi = NULL, ckey = NULL, flg_kaydet = '1'");
    mdlGenel::AccountUser = "onceki";
    EXPECT_EQ(run(), Outcome::LoginDialog);
    EXPECT_EQ(mdlGenel::AccountUser, "");
    EXPECT_EQ(mdlGenel::AccountClientCode, "");
}

// --- forms exist once

TEST_F(AccountCheckTest, OpenFormIsBroughtForwardNotMadeAgain) {
    storeDemoAccount();
    store::ShowWithAccountCheck("frmSender");
    // Hiding the form leaves it loaded, so the second command must show that instance again.
    forms::Find("frmSender")->hide();
    store::ShowWithAccountCheck("frmSender");
    EXPECT_TRUE(shown("frmSender"));
    EXPECT_EQ(m_made["frmSender"], 1);
}

// The check asks the center off the user-interface thread: the window goes on meanwhile, and a second
// command clicked while the first waits is not run inside it.
TEST_F(AccountCheckTest, WindowRunsWhileTheCenterIsAsked) {
    storeDemoAccount();
    // The 600 ms delay against the 50 ms ticker allows about twelve ticks, and at least three are
    // required to prove the event loop ran during the wait.
    m_center->fail(SmsCenterFailure::delay(600).onAction(12));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 2) {
            // The second tick, at about 100 ms, falls inside the wait, so this command must
            // neither run nor show frmRapor.
            store::ShowWithAccountCheck("frmRapor");
        }
    });
    ticker.start(50);
    store::ShowWithAccountCheck("frmSender");
    ticker.stop();
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(shown("frmSender"));
    EXPECT_FALSE(shown("frmRapor"));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AccountCheckTest, SecondCommandReplacesLoginTarget) {
    // With no account stored, both commands reach the one login dialog. The later target is
    // recorded after the first, and neither form opens.
    store::ShowWithAccountCheck("frmSender");
    store::ShowWithAccountCheck("frmRapor");
    EXPECT_EQ(m_made["frmGiris"], 1);
    EXPECT_EQ(m_loginTargets, (std::vector<std::string>{"frmSender", "frmRapor"}));
    EXPECT_FALSE(shown("frmSender"));
    EXPECT_FALSE(shown("frmRapor"));
}

TEST_F(AccountCheckTest, EveryFormIsBehindTheCheck) {
    storeDemoAccount();
    m_center->stop();
    // With the center stopped, each form gets its own message, one box apiece.
    for (const std::string& form : accounttest::kTargetForms) {
        store::ShowWithAccountCheck(form);
        EXPECT_FALSE(shown(form)) << form;
    }
    EXPECT_EQ(m_boxes.size(), accounttest::kTargetForms.size());
}

// --- failures show the message of the step that failed

struct FailureCase {
    const char* name;
    void (*arrange)(AccountCheckTest&);
    const char* message;
};

class AccountCheckFailureTest : public AccountCheckTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AccountCheckFailureTest, ShowsTheMessageOfTheFailedStep) {
    // Captureless lambdas in the table convert to this function pointer.
    GetParam().arrange(*this);
    store::ShowWithAccountCheck("frmSender");
    EXPECT_FALSE(shown("frmSender"));
    EXPECT_FALSE(shown("frmGiris"));
    // ASSERT, so the indexing below never runs on an empty list.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, GetParam().message);
    EXPECT_EQ(m_boxes[0].style, vbCritical);
    EXPECT_EQ(m_boxes[0].title, "Tavrilo");
}

const FailureCase kFailureCases[] = {
    {"DatabaseMissing", [](AccountCheckTest& t) { t.removeDatabase(); }, store::kMsgCannotCheck},
    {"SettingsTableMissing", [](AccountCheckTest& t) { t.sql("DROP TABLE tbl_ayarlar"); },
     store::kMsgCannotCheck},
    {"NullSaveFlag", [](AccountCheckTest& t) { t.sql("UPDATE tbl_ayarlar SET flg_kaydet = NULL"); },
     store::kMsgCannotStore},
    {"NullIntranetSaveFlag",
     [](AccountCheckTest& t) { t.sql("UPDATE tbl_ayarlar SET flg_gw = '1', flg_kaydet_i = NULL"); },
     store::kMsgCannotStore},
    {"LoginDialogMissing", [](AccountCheckTest&) { forms::UnregisterForm("frmGiris"); },
     store::kMsgCannotStore},
    {"LoginDialogTakesNoTarget", [](AccountCheckTest&) { store::SetLoginDialogHook({}); },
     store::kMsgCannotStore},
    {"TargetFormMissing",
     [](AccountCheckTest& t) {
         t.storeDemoAccount();
         forms::UnregisterForm("frmSender");
     },
     store::kMsgCannotStore},
};

INSTANTIATE_TEST_SUITE_P(Failures, AccountCheckFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the data-access version

TEST(DataAccessVersion, IsTheSqliteLibraryVersion) {
    // Cleared first, so the check below proves CheckMdacVersion sets it.
    mdlGenel::MdacChecked = false;
    store::CheckMdacVersion();
    EXPECT_TRUE(mdlGenel::MdacChecked);
    EXPECT_EQ(mdlGenel::MdacVersion, sqlite3_libversion());
    EXPECT_FALSE(store::DataAccessTooOld(mdlGenel::MdacVersion));
}

TEST(DataAccessVersion, JudgedOnFirstAndThirdCharacter) {
    // Only the first and third characters count, with 2.5 as the least accepted: "2.4.9" reads as
    // 2.4 and is too old, and "9.0" passes.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"3.40.1", false},
        {"2.8.1117.0", false},
        {"2.5", false},
        {"9.0", false},
        {"2.4.9", true},
        {"1.9", true},
        {"0.0", true},
        // The third character alone is the minor number: "2.10" reads as 2.1.
        {"2.10.0", true},
    };
    for (const auto& [version, tooOld] : cases) {
        EXPECT_EQ(store::DataAccessTooOld(version), tooOld) << version;
    }
    // Each of these throws: too short, a non-digit where a digit is read, or "25.0", whose third
    // character is a dot.
    for (const std::string version : {"", "2", "2.", "x.5", "2.x", "25.0"}) {
        EXPECT_THROW(store::DataAccessTooOld(version), std::exception) << version;
    }
}

TEST(DataAccessVersion, TooOldMessageNamesTheVersion) {
    // The version is written verbatim into the text, which ends in a download address.
    EXPECT_EQ(store::TooOldMessage("2.1.0"),
              "Dalvesta veritabanına ulaşılamıyor.\r\n"
              "Dalvesta veri tabanına bağlantı sağlayabilmek için bilgisayarınızda MDAC 2.8 yüklü olması "
              "gerekmektedir.\r\n"
              "Mevcut MDAC sürümünüz : 2.1.0\r\n"
              "https://www.sqlite.org/download.html adresinden en son MDAC sürümünü indirebilirsiniz");
}

} // namespace
