// The About and Support forms for both gateways.

#include "DialogTestSupport.h"

#include "common/FormRegistry.h"
#include "controls/ZOZXpButton.h"
#include "dialogs/DialogForms.h"
#include "dialogs/WebPages.h"
#include "dialogs/frmDestek.h"
#include "dialogs/frmHakkinda.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <iterator>

using dialogtest::child;
using dialogtest::EnvOverride;

namespace {

// The desktop's opener (xdg-open, found on PATH as the add-in finds it): a script that keeps every address
// handed to it and, for a local file, the file's mode and content as the browser would find them, then
// ends with the status it is given (0 a program took the address, 3 none was found).
class OpenerRecorder {
public:
    // The script answers 0 until answerWith changes it.
    explicit OpenerRecorder(const std::filesystem::path& folder) : m_folder(folder) { answerWith(0); }

    // Rewrites the whole script on each call, so the status set last is the one the next run
    // returns.
    void answerWith(int status) {
        std::filesystem::create_directories(m_folder / "bin");
        // The file's mode and content first, each under its final name only once whole; the address last.
        const std::string mode = (m_folder / "mode").string();
        const std::string content = (m_folder / "content").string();
        std::ofstream(m_folder / "bin" / "xdg-open", std::ios::trunc)
            << "#!/bin/sh\n"
            << "case \"$1\" in file://*) f=\"${1#file://}\"; stat -c %a \"$f\" > '" << mode
            << ".part'; cat \"$f\" > '" << content << ".part'; mv '" << mode << ".part' '" << mode
            << "'; mv '" << content << ".part' '" << content << "';; esac\n"
            << "printf '%s\\n' \"$1\" >> '" << (m_folder / "opened").string() << "'\n"
            << "exit " << status << "\n";
        // owner_all gives the owner read, write and execute, and without execute the script could
        // not be run from PATH.
        std::filesystem::permissions(m_folder / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    }

    std::string binFolder() const { return (m_folder / "bin").string(); }

    // The addresses handed over so far, once the opener has had up to a few seconds to run.
    std::vector<std::string> opened(std::size_t expected) const {
        // Rereads the whole file on each pass and stops once it holds the expected number of lines
        // or 10 s have passed, running the event loop for 20 ms between reads. With expected 0 it
        // returns after the first read.
        const QDeadlineTimer patience(10000);
        std::vector<std::string> lines;
        while (!patience.hasExpired()) {
            lines.clear();
            std::ifstream in(m_folder / "opened");
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            if (lines.size() >= expected) {
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return lines;
    }
    std::string fileMode() const { return read(m_folder / "mode"); }
    std::string fileContent() const { return read(m_folder / "content"); }

private:
    // Reads the whole file as bytes; a missing file gives an empty string.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path m_folder;
};

class FormsTest : public ::testing::Test {
protected:
    // Puts account values in the globals the forms read; the password mixes &, <, " and ' so that
    // the page's HTML escaping can be checked.
    void SetUp() override {
        dialogtest::app();
        dialogs::RegisterDialogForms();
        mdlGenel::AccountUser = "ali veli";
        mdlGenel::AccountPassword = "p&ss=1#x<\"'";
        mdlGenel::AccountClientCode = "4711";
    }
    // Removes the private pages and both forms after each test, so the next test starts with none
    // of them loaded.
    void TearDown() override {
        dialogs::RemovePrivatePages();
        forms::Unload(dialogs::kAboutFormName);
        forms::Unload(dialogs::kSupportFormName);
        forms::DestroyUnloadedForms();
    }

    // Shows the Support form and lets it run until it has gone.
    void runSupport() {
        QWidget* form = forms::Show(dialogs::kSupportFormName);
        ASSERT_NE(form, nullptr);
        // Runs the event loop up to 100 times for the form to unload itself; the check after the
        // loop fails if it did not.
        for (int i = 0; i < 100 && forms::IsLoaded(dialogs::kSupportFormName); ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(forms::IsLoaded(dialogs::kSupportFormName));
    }

    dialogtest::SavedState m_state;
    // Members are built in declaration order, so the runtime folder exists before XDG_RUNTIME_DIR
    // points at it and browser exists before path reads its bin folder. Destruction runs in
    // reverse, restoring both variables before their folders go.
    testing_support::TempDir runtime;
    EnvOverride runtimeDir{"XDG_RUNTIME_DIR", runtime.path().string()};
    testing_support::TempDir openerHome;
    OpenerRecorder browser{openerHome.path()};
    // With the recorder's folder first on PATH, its script is the opener that is found.
    EnvOverride path{"PATH", browser.binFolder() + ":/usr/bin:/bin"};
    dialogtest::MsgBoxRecorder boxes;
};

} // namespace

// With this gateway, the About form shows its title, version, user and client code, has a fixed
// size, and its button reads Kapat.
TEST_F(FormsTest, AboutShowsTheInternetAccount) {
    mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
    QWidget* form = forms::Show(dialogs::kAboutFormName);
    EXPECT_EQ(form->windowTitle().toStdString(), "Tavrilo Hakkında");
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(child<QLabel>(form, "Label1")->text().toStdString(), "Tavrilo 1.1");
    EXPECT_EQ(child<QLabel>(form, "lblKullaniciAdi")->text().toStdString(), "Kullanıcı adı :");
    EXPECT_EQ(child<QLabel>(form, "lblKullanici")->text().toStdString(), "ali veli");
    EXPECT_EQ(child<QLabel>(form, "lblBayiKodu")->text().toStdString(), "Client kodu :");
    EXPECT_EQ(child<QLabel>(form, "lblBayi")->text().toStdString(), "4711");
    EXPECT_TRUE(child<QLabel>(form, "lblBayiKodu")->isVisible());
    EXPECT_TRUE(child<QLabel>(form, "lblBayi")->isVisible());
    EXPECT_FALSE(child<QLabel>(form, "Image1")->pixmap().isNull());
    EXPECT_NE(form->findChild<QWidget*>("Frame1"), nullptr);
    EXPECT_EQ(child<ZOZXpButton>(form, "ZOZXpButton1")->Caption().toStdString(), "Kapat");
}

// This gateway hides both client-code labels but keeps the user-name row.
TEST_F(FormsTest, AboutWithTheIntranetGatewayHidesTheClientCodeRow) {
    mdlGenel::GatewayKind = mdlGenel::GatewayNettaro;
    QWidget* form = forms::Show(dialogs::kAboutFormName);
    EXPECT_EQ(child<QLabel>(form, "lblKullanici")->text().toStdString(), "ali veli");
    EXPECT_FALSE(child<QLabel>(form, "lblBayiKodu")->isVisible());
    EXPECT_FALSE(child<QLabel>(form, "lblBayi")->isVisible());
    EXPECT_TRUE(child<QLabel>(form, "lblKullaniciAdi")->isVisible());
}

TEST_F(FormsTest, AboutClosesWithItsButton) {
    mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
    QWidget* form = forms::Show(dialogs::kAboutFormName);
    // Showing a form that is already loaded returns the same instance.
    EXPECT_EQ(forms::Show(dialogs::kAboutFormName), form);
    QTest::mouseClick(child<ZOZXpButton>(form, "ZOZXpButton1"), Qt::LeftButton);
    EXPECT_FALSE(forms::IsLoaded(dialogs::kAboutFormName));
}

TEST_F(FormsTest, SupportLogsInThroughAPrivatePageThatPostsTheAccount) {
    const EnvOverride web("TAVRILO_WEB_URL", "http://web.tavrilo.example:8080/ana");
    mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
    {
        // Loading alone shows the host and port taken from TAVRILO_WEB_URL but opens nothing yet.
        QWidget* form = forms::Load(dialogs::kSupportFormName);
        EXPECT_EQ(child<QLabel>(form, "Label1")->text().toStdString(),
                  "web.tavrilo.example:8080 sayfası açılıyor. Lütfen bekleyiniz...");
        EXPECT_TRUE(browser.opened(0).empty()) << "nothing opens before the form is shown";
    }
    runSupport();
    const std::vector<std::string> opened = browser.opened(1);
    ASSERT_EQ(opened.size(), 1u);
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(opened[0]));
    ASSERT_TRUE(url.isLocalFile()) << opened[0];
    const std::filesystem::path page = url.toLocalFile().toStdString();
    EXPECT_EQ(page.parent_path(), runtime.path());
    // The address handed over must contain the password neither raw nor percent-encoded, nor the
    // word password.
    for (const std::string& secret : {std::string("p&ss"), std::string("p%26ss"), std::string("password")}) {
        EXPECT_EQ(opened[0].find(secret), std::string::npos) << secret;
    }

    // What the browser found: a page only the user can read that posts the account to the login page.
    EXPECT_EQ(browser.fileMode(), "600\n");
    // The page posts to the login page on the configured host, with each value HTML-escaped.
    const std::string content = browser.fileContent();
    for (const char* part :
         {"method=\"post\" action=\"http://web.tavrilo.example:8080/sms/login.asp\"",
          "name=\"username\" value=\"ali veli\"", "name=\"password\" value=\"p&amp;ss=1#x&lt;&quot;&#39;\"",
          "name=\"company\" value=\"4711\""}) {
        EXPECT_NE(content.find(part), std::string::npos) << part << "\n" << content;
    }

    // The page stays for the browser to read, and goes with the add-in at the latest.
    EXPECT_TRUE(std::filesystem::exists(page));
    dialogs::RemovePrivatePages();
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FormsTest, SupportOpensTheWebSiteOnTheIntranetGateway) {
    // With TAVRILO_WEB_URL unset, this gateway hands the opener the fixed web-site address itself.
    const EnvOverride web("TAVRILO_WEB_URL", std::nullopt);
    mdlGenel::GatewayKind = mdlGenel::GatewayNettaro;
    runSupport();
    const std::vector<std::string> opened = browser.opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://www.tavrilo.example");
}

// Without a program for web pages (xdg-open ends with 3, "no method available"), "Web" says so in one line
// and the private page, which nobody will read, goes at once.
TEST_F(FormsTest, SupportWithoutABrowserSaysSo) {
    const EnvOverride web("TAVRILO_WEB_URL", "http://web.tavrilo.example:8080/ana");
    browser.answerWith(3);
    // The same check runs for both gateways, each against a fresh message list.
    for (const std::string& kind :
         {std::string(mdlGenel::GatewayTavrilo), std::string(mdlGenel::GatewayNettaro)}) {
        SCOPED_TRACE(kind);
        boxes.boxes.clear();
        mdlGenel::GatewayKind = kind;
        runSupport();
        // One deadline covers both waits: the one for the message box and the one for the emptied
        // runtime folder.
        const QDeadlineTimer patience(10000);
        while (boxes.boxes.empty() && !patience.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, dialogs::kNoBrowserMessage);
        EXPECT_EQ(boxes.boxes[0].style, vbInformation);
        // The page's removal is awaited separately from the message.
        while (!std::filesystem::is_empty(runtime.path()) && !patience.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_TRUE(std::filesystem::is_empty(runtime.path())) << "the private page is left behind";
    }
}

// Each dialog form name is registered and loads a widget with that object name, and a second Load
// returns the same widget.
TEST_F(FormsTest, EveryDialogFormIsRegisteredUnderItsName) {
    for (const char* name : {"frmBekle", "frmGiris", "frmHakkinda", "frmDestek"}) {
        ASSERT_TRUE(forms::IsRegistered(name)) << name;
        QWidget* form = forms::Load(name);
        EXPECT_EQ(form->objectName().toStdString(), name);
        EXPECT_EQ(forms::Load(name), form) << "each form exists once at a time";
        forms::Unload(name);
    }
    // Frees the forms unloaded in the loop.
    forms::DestroyUnloadedForms();
}
