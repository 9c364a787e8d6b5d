// The About and Support forms for both gateways.

#include "DialogTestSupport.h"

#include "common/FormRegistry.h"
#include "controls/ZOZXpButton.h"
#include "dialogs/DialogForms.h"
#include "dialogs/WebPages.h"
#include "dialogs/frmDestek.h"
#include "dialogs/frmHakkinda.h"
#include "support/TempDir.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

using dialogtest::child;
using dialogtest::EnvOverride;

namespace {

// Stands in for the desktop's opener: keeps every address handed to it and, for a local file, the file's
// mode and content as the browser would find them.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
    mode_t fileMode = 0;
    std::string fileContent;
public slots:
    void open(const QUrl& url) {
        opened.push_back(url);
        if (url.isLocalFile()) {
            const std::string path = url.toLocalFile().toStdString();
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0) {
                fileMode = st.st_mode & 07777;
            }
            std::ifstream in(path, std::ios::binary);
            fileContent.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogtest::app();
        dialogs::RegisterDialogForms();
        mdlGenel::AccountUser = "ali veli";
        mdlGenel::AccountPassword = "p&ss=1#x<\"'";
        mdlGenel::AccountClientCode = "4711";
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(scheme, &browser, "open");
        }
    }
    void TearDown() override {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
        dialogs::RemovePrivatePages();
        forms::Unload(dialogs::kAboutFormName);
        forms::Unload(dialogs::kSupportFormName);
        forms::DestroyUnloadedForms();
    }

    // Shows the Support form and lets it run until it has gone.
    void runSupport() {
        QWidget* form = forms::Show(dialogs::kSupportFormName);
        ASSERT_NE(form, nullptr);
        for (int i = 0; i < 100 && forms::IsLoaded(dialogs::kSupportFormName); ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(forms::IsLoaded(dialogs::kSupportFormName));
    }

    dialogtest::SavedState m_state;
    UrlRecorder browser;
    testing_support::TempDir runtime;
    EnvOverride runtimeDir{"XDG_RUNTIME_DIR", runtime.path().string()};
};

} // namespace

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
    EXPECT_EQ(forms::Show(dialogs::kAboutFormName), form);
    QTest::mouseClick(child<ZOZXpButton>(form, "ZOZXpButton1"), Qt::LeftButton);
    EXPECT_FALSE(forms::IsLoaded(dialogs::kAboutFormName));
}

TEST_F(FormsTest, SupportLogsInThroughAPrivatePageThatPostsTheAccount) {
    const EnvOverride web("TAVRILO_WEB_URL", "http://web.tavrilo.example:8080/ana");
    mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
    {
        QWidget* form = forms::Load(dialogs::kSupportFormName);
        EXPECT_EQ(child<QLabel>(form, "Label1")->text().toStdString(),
                  "web.tavrilo.example:8080 sayfası açılıyor. Lütfen bekleyiniz...");
        EXPECT_TRUE(browser.opened.empty()) << "nothing opens before the form is shown";
    }
    runSupport();
    ASSERT_EQ(browser.opened.size(), 1u);
    const QUrl& url = browser.opened[0];
    ASSERT_TRUE(url.isLocalFile()) << url.toEncoded().toStdString();
    const std::filesystem::path page = url.toLocalFile().toStdString();
    EXPECT_EQ(page.parent_path(), runtime.path());
    for (const std::string& secret : {std::string("p&ss"), std::string("p%26ss"), std::string("password")}) {
        EXPECT_EQ(url.toEncoded().toStdString().find(secret), std::string::npos) << secret;
    }

    // What the browser found: a page only the user can read that posts the account to the login page.
    EXPECT_EQ(browser.fileMode, 0600u);
    for (const char* part :
         {"method=\"post\" action=\"http://web.tavrilo.example:8080/sms/login.asp\"",
          "name=\"username\" value=\"ali veli\"", "name=\"password\" value=\"p&amp;ss=1#x&lt;&quot;&#39;\"",
          "name=\"company\" value=\"4711\""}) {
        EXPECT_NE(browser.fileContent.find(part), std::string::npos) << part << "\n" << browser.fileContent;
    }

    // The page stays for the browser to read, and goes with the add-in at the latest.
    EXPECT_TRUE(std::filesystem::exists(page));
    dialogs::RemovePrivatePages();
    EXPECT_FALSE(std::filesystem::exists(page));
}

TEST_F(FormsTest, SupportOpensTheWebSiteOnTheIntranetGateway) {
    const EnvOverride web("TAVRILO_WEB_URL", std::nullopt);
    mdlGenel::GatewayKind = mdlGenel::GatewayNettaro;
    runSupport();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0].toEncoded().toStdString(), "https://www.tavrilo.example");
    EXPECT_FALSE(browser.opened[0].hasQuery());
}

TEST_F(FormsTest, EveryDialogFormIsRegisteredUnderItsName) {
    for (const char* name : {"frmBekle", "frmGiris", "frmHakkinda", "frmDestek"}) {
        ASSERT_TRUE(forms::IsRegistered(name)) << name;
        QWidget* form = forms::Load(name);
        EXPECT_EQ(form->objectName().toStdString(), name);
        EXPECT_EQ(forms::Load(name), form) << "each form exists once at a time";
        forms::Unload(name);
    }
    forms::DestroyUnloadedForms();
}

#include "AboutSupportTest.moc"
