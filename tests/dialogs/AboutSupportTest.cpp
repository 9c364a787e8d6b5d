// The About and Support forms for both gateways.

#include "DialogTestSupport.h"

#include "common/FormRegistry.h"
#include "controls/ZOZXpButton.h"
#include "dialogs/DialogForms.h"
#include "dialogs/frmDestek.h"
#include "dialogs/frmHakkinda.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using dialogtest::child;
using dialogtest::EnvOverride;

namespace {

// Stands in for the desktop's browser: keeps every address handed to it.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogtest::app();
        dialogs::RegisterDialogForms();
        mdlGenel::AccountUser = "ali veli";
        mdlGenel::AccountPassword = "p&ss=1#x";
        mdlGenel::AccountClientCode = "4711";
        for (const char* scheme : {"http", "https"}) {
            QDesktopServices::setUrlHandler(scheme, &browser, "open");
        }
    }
    void TearDown() override {
        for (const char* scheme : {"http", "https"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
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

TEST_F(FormsTest, SupportLogsInOnTheInternetGatewayWithEveryValueEncoded) {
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
    EXPECT_EQ(url.toEncoded().toStdString(),
              "http://web.tavrilo.example:8080/sms/login.asp?username=ali%20veli&password=p%26ss%3D1%23x"
              "&company=4711");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("username", QUrl::FullyDecoded).toStdString(), "ali veli");
    EXPECT_EQ(query.queryItemValue("password", QUrl::FullyDecoded).toStdString(), "p&ss=1#x");
    EXPECT_EQ(query.queryItemValue("company", QUrl::FullyDecoded).toStdString(), "4711");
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
