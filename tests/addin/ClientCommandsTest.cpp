// The toolbar and menu commands, clicked inside the real mail host with the add-in's real forms, against a
// real smscenter. No Secret Service is reachable: a stored password is kept for the run only.

#include "HostSession.h"

#include "EnvOverride.h"

#include "addin/HelpFile.h"
#include "common/WebAddresses.h"
#include "dialogs/frmDestek.h"
#include "dialogs/frmGiris.h"
#include "mailhost/ExplorerWindow.h"
#include "store/AccountCheck.h"
#include "store/AccountStore.h"

#include "support/SmsCenterProcess.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <QUrl>

#include <filesystem>
#include <fstream>

using namespace testing_support;

namespace {

// Where a command's button sits; button() turns each place into the control list it searches.
enum class Place { Toolbar, FileMenu, ProductMenu };

// One button the add-in adds: caption is compared exactly with the control's caption, and form is
// the form name a click should open, or the login dialog's target when no account is stored.
struct Command {
    Place place;
    const char* caption;
    const char* form; // nullptr: the help page
};

// Used for SCOPED_TRACE labels and failure messages; "?" is reached only by a value outside the
// three places.
const char* placeName(Place place) {
    switch (place) {
    case Place::Toolbar:
        return "toolbar";
    case Place::FileMenu:
        return "File menu";
    case Place::ProductMenu:
        return "product menu";
    }
    return "?";
}

// Every button the add-in puts in the window, and what a click on it opens.
const Command kCommands[] = {
    {Place::Toolbar, "SMS Gönder", "frmSender"},
    {Place::Toolbar, "Raporlar", "frmRapor"},
    {Place::Toolbar, "Ayarlar", "frmAyarlar"},
    {Place::Toolbar, "Yardım", nullptr},
    {Place::Toolbar, "Web", "frmDestek"},
    {Place::FileMenu, "SMS Gönder", "frmSender"},
    {Place::ProductMenu, "SMS Gönder", "frmSender"},
    {Place::ProductMenu, "Ayarlar ...", "frmAyarlar"},
    {Place::ProductMenu, "Raporlar", "frmRapor"},
    {Place::ProductMenu, "Yardım", nullptr},
    {Place::ProductMenu, "Web", "frmDestek"},
    {Place::ProductMenu, "Tavrilo Hakkında", "frmHakkinda"},
};

// The desktop's opener (xdg-open on PATH, as the add-in finds it): records the pages the Support form hands
// to the browser, so that no browser starts.
class BrowserRecorder {
public:
    // Writes a shell script named xdg-open that appends its first argument as one line to the file
    // "opened" and gives the owner every permission so it can run; SetUp puts this bin folder
    // first on PATH, so the add-in finds this script ahead of the system opener.
    BrowserRecorder() {
        std::filesystem::create_directories(m_dir.path() / "bin");
        std::ofstream(m_dir.path() / "bin" / "xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (m_dir.path() / "opened").string() << "'\n";
        std::filesystem::permissions(m_dir.path() / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    }
    std::string binFolder() const { return (m_dir.path() / "bin").string(); }
    // Drops the file, so the next opened() counts only the addresses handed over after this call.
    void clear() { std::filesystem::remove(m_dir.path() / "opened"); }
    // The addresses handed over, once there are `expected` of them or a few seconds have passed.
    std::vector<std::string> opened(std::size_t expected) const {
        // Re-reads the whole file on each pass and clears the lines first, so a line is never
        // counted twice; processes events for up to 10 ms and sleeps 5 ms between passes so the
        // add-in can finish the handoff, and after 10 s returns whatever it found, possibly fewer
        // than expected, leaving the check to the caller.
        std::vector<std::string> lines;
        const QDeadlineTimer patience(10000);
        while (!patience.hasExpired()) {
            lines.clear();
            std::ifstream in(m_dir.path() / "opened");
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            if (lines.size() >= expected) {
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return lines;
    }

private:
    testing_support::TempDir m_dir;
};

class ClientCommandsTest : public HostSession {
protected:
    // The order matters: the bus address names a socket that does not exist, so no Secret Service
    // answers; the center's URL and the web URL are exported, PATH is changed and the help opener
    // is swapped before openHost(1), so the add-in starts with all of them in place; m_realForms
    // must be set before the host opens.
    void SetUp() override {
        HostSession::SetUp();
        m_noBus =
            std::make_unique<EnvOverride>("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere/tavrilo-no-bus");
        m_center =
            std::make_unique<testsupport::SmsCenterProcess>(testsupport::SmsCenterOptions().withAdmin());
        m_centerUrl = std::make_unique<EnvOverride>("TAVRILO_CENTER_URL", m_center->baseUrl());
        m_webUrl = std::make_unique<EnvOverride>("TAVRILO_WEB_URL", m_center->baseUrl());
        m_path = std::make_unique<EnvOverride>("PATH", m_browser.binFolder() + ":/usr/bin:/bin");
        m_previousOpener = addin::SetHelpOpener([this](const std::filesystem::path& file) {
            m_helpOpened.push_back(file);
            return true;
        });
        m_realForms = true;
        openHost(1);
        connect();
        ASSERT_TRUE(mdlGenel::AddinConnected);
    }

    // Undone roughly in reverse: the help opener is restored before the host closes, and the login
    // hook and secret session are cleared so a password kept for this run does not reach the next
    // test.
    void TearDown() override {
        addin::SetHelpOpener(m_previousOpener);
        HostSession::TearDown();
        m_path.reset();
        store::SetLoginDialogHook({});
        store::ResetSecretSession();
        m_webUrl.reset();
        m_centerUrl.reset();
        m_center.reset();
        m_noBus.reset();
    }

    // The toolbar is the "SMS Toolbar" bar; the File menu's entries are the controls of the File
    // bar's first control; the product menu is the Menu Bar popup captioned "Tavrilo", and the
    // last match wins if several share that caption. On a miss it records a failure and returns
    // nullptr, so the test goes on.
    std::shared_ptr<host::CommandBarControl> button(const Command& command) {
        host::CommandBarControls* controls = nullptr;
        switch (command.place) {
        case Place::Toolbar:
            controls = &bars().item("SMS Toolbar")->controls();
            break;
        case Place::FileMenu:
            controls = &bars().item("File")->controls().item(1)->controls();
            break;
        case Place::ProductMenu:
            for (int i = 1; i <= bars().item("Menu Bar")->controls().count(); ++i) {
                const auto popup = bars().item("Menu Bar")->controls().item(i);
                if (popup->caption() == "Tavrilo") {
                    controls = &popup->controls();
                }
            }
            break;
        }
        if (controls == nullptr) {
            ADD_FAILURE() << "no " << placeName(command.place);
            return nullptr;
        }
        // Command bar collections count from 1, so index 1 is the first control and count() is the
        // last.
        for (int i = 1; i <= controls->count(); ++i) {
            if (controls->item(i)->caption() == command.caption) {
                return controls->item(i);
            }
        }
        ADD_FAILURE() << "no button " << command.caption << " in the " << placeName(command.place);
        return nullptr;
    }

    // Clicks the button as the user would and lets the forms it opens settle.
    void click(const Command& command) {
        const auto control = button(command);
        ASSERT_NE(control, nullptr);
        // One pass of processEvents handles what the click posted, such as showing the form it
        // opened.
        control->execute();
        QCoreApplication::processEvents();
    }

    // Closes every form between two clicks.
    void closeForms() {
        // Unloading may only schedule widgets for deletion; sending the DeferredDelete events now
        // destroys them, so the next click starts with no form loaded, and clearing m_boxes lets
        // each command's messages be counted alone.
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_boxes.clear();
    }

    // The message center's demo account, stored for this run.
    void storeAccount() {
        // Saved against the message center address the add-in reports, with the demo account's
        // name, password and other fields as shown.
        store::SaveAccount("demo", "demo123", "1234", "1", "Tavrilo", mdlGenel::MessageCenterUrl());
    }

    // The boxes shown, leaving out the one notice that no Secret Service keeps the password.
    std::vector<ShownBox> boxes() const {
        std::vector<ShownBox> shown;
        for (const ShownBox& box : m_boxes) {
            // That notice appears only because the bus is unreachable; dropping it lets each
            // comparison see only what the command itself showed.
            if (box.text != store::kSecretServiceUnavailableMessage) {
                shown.push_back(box);
            }
        }
        return shown;
    }

    bool visible(const std::string& form) {
        QWidget* widget = forms::Find(form);
        return widget != nullptr && widget->isVisible();
    }

    // Whether the message center received any protocol request.
    bool centerAsked() const {
        // Any status other than 404 from the admin endpoint, including an error status, counts as
        // the center having been asked.
        return testsupport::httpRequest(m_center->port(), "POST", "/admin/last-request", "").status != 404;
    }

    std::unique_ptr<EnvOverride> m_noBus;
    std::unique_ptr<testsupport::SmsCenterProcess> m_center;
    std::unique_ptr<EnvOverride> m_centerUrl;
    std::unique_ptr<EnvOverride> m_webUrl;
    BrowserRecorder m_browser;
    std::unique_ptr<EnvOverride> m_path;
    addin::FileOpener m_previousOpener;
    std::vector<std::filesystem::path> m_helpOpened;
};

} // namespace

// Help commands have no form and are skipped; for every other command, the login dialog stands in
// front with that form as its target, the form itself is not loaded, no message appears, and
// neither the center nor the help opener is used.
TEST_F(ClientCommandsTest, WithoutAStoredAccountEveryFormCommandOpensTheLoginDialogForItsForm) {
    for (const Command& command : kCommands) {
        if (command.form == nullptr) {
            continue;
        }
        SCOPED_TRACE(std::string(placeName(command.place)) + " " + command.caption);
        click(command);
        auto* login = qobject_cast<dialogs::frmGiris*>(forms::Find(dialogs::kLoginFormName));
        ASSERT_NE(login, nullptr);
        EXPECT_TRUE(login->isVisible());
        EXPECT_EQ(login->targetForm(), command.form);
        EXPECT_FALSE(forms::IsLoaded(command.form));
        EXPECT_TRUE(boxes().empty());
        closeForms();
    }
    EXPECT_FALSE(centerAsked());
    EXPECT_TRUE(m_helpOpened.empty());
}

TEST_F(ClientCommandsTest, WithAnAccountTheCenterAcceptsEveryFormCommandOpensItsForm) {
    storeAccount();
    for (const Command& command : kCommands) {
        if (command.form == nullptr) {
            continue;
        }
        SCOPED_TRACE(std::string(placeName(command.place)) + " " + command.caption);
        m_browser.clear();
        click(command);
        // The Support form closes itself after handing the page over, so it is checked by its one
        // recorded address rather than by being visible; up to 100 event passes give it time to
        // unload.
        if (std::string(command.form) == dialogs::kSupportFormName) {
            // The Support form hands the browser a private page that logs in, and goes at once.
            for (int i = 0; i < 100 && forms::IsLoaded(command.form); ++i) {
                QCoreApplication::processEvents();
            }
            const std::vector<std::string> opened = m_browser.opened(1);
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened.front().rfind("file://", 0), 0u) << opened.front();
        } else {
            EXPECT_TRUE(visible(command.form));
        }
        EXPECT_FALSE(forms::IsLoaded(dialogs::kLoginFormName));
        EXPECT_EQ(boxes(), std::vector<ShownBox>{});
        closeForms();
    }
    // The account check on each click reached the center.
    EXPECT_TRUE(centerAsked());
}

// With the account stored but the center stopped, each form command must show exactly one critical
// box titled "Tavrilo" and leave no form loaded.
TEST_F(ClientCommandsTest, WithTheCenterGoneEveryFormCommandShowsOneMessageAndOpensNothing) {
    storeAccount();
    m_center->stop();
    const std::vector<ShownBox> noCenter = {{store::kMsgNoCenter, vbCritical, "Tavrilo"}};
    for (const Command& command : kCommands) {
        if (command.form == nullptr) {
            continue;
        }
        SCOPED_TRACE(std::string(placeName(command.place)) + " " + command.caption);
        click(command);
        // One message: the File-menu entry and the product-menu entry share a tag, and still the command
        // runs once per click.
        EXPECT_EQ(boxes(), noCenter);
        EXPECT_TRUE(forms::LoadedForms().empty());
        closeForms();
    }
}

// Unregistering these two forms makes them impossible to build while every other form stays
// available.
TEST_F(ClientCommandsTest, AFormThatIsNotBuiltEndsInOnePlainMessageOrTheLoginDialog) {
    for (const char* form : {"frmAyarlar", "frmRapor"}) {
        forms::UnregisterForm(form);
    }
    const Command settings = {Place::Toolbar, "Ayarlar", "frmAyarlar"};
    const Command reports = {Place::ProductMenu, "Raporlar", "frmRapor"};

    // No account yet: the login dialog comes first and holds the form as its target.
    click(settings);
    // The login dialog is shown before any attempt to build the form, so it still holds the
    // unbuilt form as its target.
    auto* login = qobject_cast<dialogs::frmGiris*>(forms::Find(dialogs::kLoginFormName));
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->targetForm(), "frmAyarlar");
    closeForms();

    // An accepted account: the account check's own message, and the window goes on working.
    storeAccount();
    const std::vector<ShownBox> cannotShow = {{store::kMsgCannotStore, vbCritical, "Tavrilo"}};
    for (const Command& command : {settings, reports}) {
        SCOPED_TRACE(command.caption);
        click(command);
        EXPECT_EQ(boxes(), cannotShow);
        EXPECT_TRUE(forms::LoadedForms().empty());
        closeForms();
    }
    // A later command still opens its form, so the two failures left no form or message behind.
    click({Place::Toolbar, "SMS Gönder", "frmSender"});
    EXPECT_TRUE(visible("frmSender"));
    EXPECT_TRUE(boxes().empty());
}

// The page is written in the addin folder of the session directory; each help click must record
// exactly that path. After the page is removed, a click records nothing more and shows no box. The
// check reads m_boxes directly, so even the Secret Service notice must not appear. The page is
// rewritten before the next help command.
TEST_F(ClientCommandsTest, HelpOpensThePageBesideTheLibraryAndAMissingPageSaysNothing) {
    const std::filesystem::path page = dir() / "addin" / "tavrilo.html";
    std::ofstream(page) << "<html></html>";
    for (const Command& command : kCommands) {
        if (command.form != nullptr) {
            continue;
        }
        SCOPED_TRACE(placeName(command.place));
        m_helpOpened.clear();
        click(command);
        EXPECT_EQ(m_helpOpened, std::vector<std::filesystem::path>{page});
        EXPECT_TRUE(forms::LoadedForms().empty());

        std::filesystem::remove(page);
        click(command);
        EXPECT_EQ(m_helpOpened.size(), 1u);
        EXPECT_TRUE(m_boxes.empty());
        std::ofstream(page) << "<html></html>";
    }
    // Help needs no account: the message center was never asked.
    EXPECT_FALSE(centerAsked());
}

TEST_F(ClientCommandsTest, TheHelpPageShipsBesideTheBuiltLibrary) {
    // TAVRILO_ADDIN_DIR names the built library's folder; the page must be a regular file there.
    const std::filesystem::path shipped = std::filesystem::path(TAVRILO_ADDIN_DIR) / addin::kHelpFileName;
    ASSERT_TRUE(std::filesystem::is_regular_file(shipped));
    std::ifstream in(shipped);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
    // A caption such as "Yardım" matches only if the page stores it in the same UTF-8 bytes as
    // this source.
    for (const char* caption : {"SMS Gönder", "Raporlar", "Ayarlar", "Yardım", "Web"}) {
        EXPECT_NE(text.find(caption), std::string::npos) << caption;
    }
}

// The incoming SMS is saved in the Inbox's first subfolder with a "Kimden : <number>" body line,
// and the window is refreshed so that the new message is listed before it is selected.
TEST_F(ClientCommandsTest, SmsReplyOnTheSelectedIncomingSmsOpensTheSendFormWithItsSender) {
    storeAccount();
    host::Folder& smsInbox = *defaultFolder(host::FolderInbox).folders().item(1);
    ASSERT_EQ(smsInbox.name(), "SMS Inbox");
    const auto incoming = smsInbox.items().addMail();
    incoming->setSubject("Tavrilo - Gelen mesaj");
    incoming->setBody("Kimden : 5321234567\r\nTarih : 13.12.2026 10:00:00\r\n\r\nMesaj : Merhaba");
    incoming->save();
    mailhost::ExplorerWindow* window = m_app->windows().front();
    window->refresh();
    ASSERT_TRUE(window->selectFolder({"Inbox", "SMS Inbox"}));

    // Nothing selected: nobody to answer.
    ASSERT_TRUE(window->clickControl("Actions", "SMS ile yanıtla"));
    EXPECT_FALSE(visible("frmSender"));

    ASSERT_TRUE(window->selectItem(0));
    ASSERT_TRUE(window->clickControl("Actions", "SMS ile yanıtla"));
    ASSERT_TRUE(visible("frmSender"));
    QWidget* numbers = forms::Find("frmSender")->findChild<QWidget*>("Text1");
    ASSERT_NE(numbers, nullptr);
    // The send form's number field receives the sender's number followed by a comma.
    EXPECT_EQ(numbers->property("text").toString(), "5321234567,");
    EXPECT_TRUE(boxes().empty());
}
