// The connection object driven through its lifecycle inside the real mail host.

#include "HostSession.h"

#include "EnvOverride.h"

#include "platform/db/Connection.h"

#include <QCoreApplication>

using namespace testing_support;

namespace {

// The one message box that every start-up failure below is expected to show. Tests compare m_boxes
// with this whole list, so an extra box, a missing box or a changed field fails them.
const std::vector<ShownBox> kStartupFailureBox = {
    {"Tavrilo bir hatayla karşılaştı. Şimdi program varsayılan menü ayarları yüklenecek.", 16, "Tavrilo"}};

class ClientLifecycleTest : public HostSession {
protected:
    // Another add-in's entry in the menu bar: only a reset of the bar removes it.
    void addMarkerToMenuBar() {
        // The marker is added to the host's real menu bar. A reset of the bar drops it, while
        // removing only the add-in's own menu leaves it, so its presence tells the two outcomes
        // apart.
        auto marker = bars().item("Menu Bar")->controls().add(host::ControlPopup, 0, "", 0, true);
        marker->setCaption("Marker");
    }
    bool menuBarHasMarker() {
        // The check matches captions only, so any top-level menu-bar control captioned "Marker"
        // counts, whatever its position.
        const auto names = menuBarCaptions();
        return std::find(names.begin(), names.end(), "Marker") != names.end();
    }
    // This asks the form registry, not the window. A loaded but hidden form counts as loaded.
    bool pollingFormLoaded() { return forms::IsLoaded(addin::kPollingForm); }
};

} // namespace

// --- start

TEST_F(ClientLifecycleTest, ConnectingBuildsMenusToolbarAndFoldersAndHandsItselfToTheHost) {
    // The built-in captions are read before connect() so that later comparisons are against the
    // host's own bar, not one the add-in already changed.
    openHost(1);
    const auto builtInMenus = menuBarCaptions();
    connect();

    EXPECT_TRUE(mdlGenel::AddinConnected);
    EXPECT_TRUE(m_boxes.empty());
    // During connection the client hands itself to the host's add-in record, so the record's
    // object is the fixture's own client.
    EXPECT_EQ(m_record.object(), m_client.get());
    EXPECT_EQ(mdlGenel::OutlookApp, m_app);
    EXPECT_TRUE(mdlGenel::LocalDb().isOpen());
    EXPECT_EQ(mdlGenel::LocalDb().dataSource(), userDatabase().string());
    ASSERT_TRUE(hasBar(bars(), "SMS Toolbar"));
    EXPECT_TRUE(bars().item("SMS Toolbar")->visible());
    // Seven built-in menus: the product menu goes before place 6, just before the last-but-one.
    auto expectedMenus = builtInMenus;
    ASSERT_EQ(expectedMenus.size(), 7u);
    // With seven built-in menus, inserting at begin() + 5 gives eight entries with the product
    // menu at zero-based index 5. That is item(6) in the host's one-based numbering, which the
    // controls test below also relies on.
    expectedMenus.insert(expectedMenus.begin() + 5, "Tavrilo");
    EXPECT_EQ(menuBarCaptions(), expectedMenus);
    // item(1) is the first control of the File menu in one-based numbering. Its caption ends in a
    // blank, which sets it apart from the menu-bar entry that has no blank.
    EXPECT_EQ(bars().item("File")->controls().item(1)->caption(), "Tavrilo ");
    ASSERT_NE(mdlGenel::SmsInboxFolder, nullptr);
    ASSERT_NE(mdlGenel::SmsOutboxFolder, nullptr);
    EXPECT_EQ(mdlGenel::SmsInboxFolder->name(), "SMS Inbox");
    EXPECT_EQ(mdlGenel::SmsOutboxFolder->name(), "SMS Outbox");
}

// Element one of the custom array decides the start. Only the number 1 or the text "1" connects,
// and every other value, empty included, leaves the add-in dormant without a message box.
TEST_F(ClientLifecycleTest, ElementOneDecidesBetweenConnectingAndStayingDormant) {
    const struct {
        const char* name;
        host::Variant elementOne;
        bool connects;
    } cases[] = {
        {"number 1", 1LL, true},
        {"text 1", std::string("1"), true},
        {"number 2 (automation)", 2LL, false},
        {"number 0", 0LL, false},
        {"text 2", std::string("2"), false},
        {"empty", std::monostate{}, false},
        {"number -1", -1LL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from restart() and a fresh host. The mdlGenel values are globals that
        // the previous case would otherwise leave set.
        restart();
        openHost(1);
        connect(c.elementOne);
        EXPECT_EQ(mdlGenel::AddinConnected, c.connects);
        EXPECT_EQ(hasBar(bars(), "SMS Toolbar"), c.connects);
        EXPECT_EQ(mdlGenel::LocalDb().isOpen(), c.connects);
        EXPECT_TRUE(m_boxes.empty());
    }
}

TEST_F(ClientLifecycleTest, AutomationStartLeavesEverythingAloneUntilUnloaded) {
    openHost(1);
    const auto builtInMenus = menuBarCaptions();
    const auto builtInFileMenu = captions(bars().item("File")->controls());
    // Element one is 2 here, the automation start, so the checks that follow expect nothing of the
    // add-in to be built.
    connect(2LL);

    EXPECT_FALSE(mdlGenel::AddinConnected);
    EXPECT_FALSE(mdlGenel::LocalDb().isOpen());
    EXPECT_EQ(mdlGenel::OutlookApp, nullptr);
    EXPECT_EQ(m_record.object(), nullptr);
    EXPECT_EQ(menuBarCaptions(), builtInMenus);
    EXPECT_EQ(captions(bars().item("File")->controls()), builtInFileMenu);
    EXPECT_FALSE(hasBar(bars(), "SMS Toolbar"));
    EXPECT_TRUE(subfolderNames(defaultFolder(host::FolderInbox)).empty());
    EXPECT_TRUE(subfolderNames(defaultFolder(host::FolderSentMail)).empty());
    EXPECT_EQ(mdlGenel::SmsInboxFolder, nullptr);

    // A dormant add-in still receives start-up complete from the host, and it must not load the
    // polling form.
    m_client->OnStartupComplete(m_none);
    EXPECT_FALSE(pollingFormLoaded());

    // What the disconnection would remove is there, and stays.
    bars().add("SMS Toolbar", host::BarTop, false, true);
    addMarkerToMenuBar();
    m_client->OnBeginShutdown(m_none);
    m_client->OnDisconnection(host::DisconnectHostShutdown, m_none);
    EXPECT_TRUE(hasBar(bars(), "SMS Toolbar"));
    EXPECT_TRUE(menuBarHasMarker());
    EXPECT_TRUE(formEvents().empty());
    EXPECT_TRUE(m_boxes.empty());
}

// The first CustomArray field is the array's lower bound. With bound 0 and one value there is no
// index 1, so all three cases lack a usable element one.
TEST_F(ClientLifecycleTest, ACustomArrayWithoutElementOneFailsToTheHostWithoutAMessage) {
    const struct {
        const char* name;
        host::CustomArray custom;
    } cases[] = {
        {"empty", host::CustomArray{1, {}}},
        {"zero-based with one element", host::CustomArray{0, {1LL}}},
        {"text that is no number", host::CustomArray{1, {std::string("yes")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        openHost(1);
        const auto builtInMenus = menuBarCaptions();
        // A separate Client is called directly rather than through connect(), so that EXPECT_THROW
        // sees the HostError the host would get.
        addin::Client client;
        EXPECT_THROW(client.OnConnection(m_app, host::ConnectStartup, m_record, c.custom), host::HostError);
        EXPECT_FALSE(mdlGenel::AddinConnected);
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(menuBarCaptions(), builtInMenus);
        EXPECT_FALSE(hasBar(bars(), "SMS Toolbar"));
    }
}

// --- failures while connecting

TEST_F(ClientLifecycleTest, AMissingDatabaseShowsTheMessageAndFailsToTheHostOnTheMissingToolbar) {
    // The database file is removed before the host opens, so the add-in meets the missing file
    // during connection.
    std::filesystem::remove(dir() / "addin" / "bronteks.db");
    openHost(1);
    addMarkerToMenuBar();
    const auto menusBefore = menuBarCaptions();

    // The message box is shown and the exception still reaches the host, unlike the toolbar-clash
    // case further down.
    EXPECT_THROW(connect(), host::HostError);
    EXPECT_EQ(m_boxes, kStartupFailureBox);
    EXPECT_FALSE(mdlGenel::AddinConnected);
    // Nothing was built, and the menu bar was not reset: the failure came at the toolbar's lookup.
    EXPECT_EQ(menuBarCaptions(), menusBefore);
    EXPECT_FALSE(hasBar(bars(), "SMS Toolbar"));
    // No user database is created when its source file is missing.
    EXPECT_FALSE(std::filesystem::exists(userDatabase()));

    // After a failed connection, start-up complete loads nothing. Disconnection does not reset the
    // menu bar either, so the marker survives.
    m_client->OnStartupComplete(m_none);
    EXPECT_FALSE(pollingFormLoaded());
    m_client->OnDisconnection(host::DisconnectHostShutdown, m_none);
    EXPECT_TRUE(menuBarHasMarker());
}

TEST_F(ClientLifecycleTest, AMissingFileMenuFailsBeforeTheToolbarAndLeavesTheMenuBarAsItWas) {
    openHost(1);
    // Deleting the first top-level control removes the File popup, as the assertion that follows
    // confirms.
    bars().item("Menu Bar")->controls().item(1)->deleteControl();
    ASSERT_FALSE(hasBar(bars(), "File"));
    const auto menusBefore = menuBarCaptions();

    EXPECT_THROW(connect(), host::HostError);
    EXPECT_EQ(m_boxes, kStartupFailureBox);
    EXPECT_FALSE(mdlGenel::AddinConnected);
    EXPECT_EQ(menuBarCaptions(), menusBefore);
    EXPECT_FALSE(hasBar(bars(), "File"));
}

TEST_F(ClientLifecycleTest, AFailureOnceTheToolbarExistsDeletesItAndResetsTheMenuBar) {
    openHost(1);
    const auto builtInMenus = menuBarCaptions();
    // A toolbar of that name left in the window: the add-in's own cannot be added beside it, so the
    // connection fails after the menus are built, while a "SMS Toolbar" exists.
    bars().add("SMS Toolbar", host::BarTop, false, true);
    addMarkerToMenuBar();

    // Unlike the earlier failures, this one is absorbed. No exception reaches the host, but the
    // same box is shown and the partly built menus and toolbar are undone.
    EXPECT_NO_THROW(connect());
    EXPECT_EQ(m_boxes, kStartupFailureBox);
    EXPECT_FALSE(mdlGenel::AddinConnected);
    EXPECT_FALSE(hasBar(bars(), "SMS Toolbar"));
    // The result equals the built-in captions, so the marker is gone too, which proves the bar was
    // reset rather than having only the product menu removed.
    EXPECT_EQ(menuBarCaptions(), builtInMenus);
    EXPECT_NE(bars().item("File")->controls().item(1)->caption(), "Tavrilo ");

    m_client->OnStartupComplete(m_none);
    EXPECT_FALSE(pollingFormLoaded());
}

TEST_F(ClientLifecycleTest, FolderFailuresDoNotStopTheConnection) {
    // Without a mail store the folder lookups fail. Connection carries on and only leaves both
    // folder references null.
    openHost(1, /*withStore=*/false);
    connect();
    EXPECT_TRUE(mdlGenel::AddinConnected);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(mdlGenel::SmsInboxFolder, nullptr);
    EXPECT_EQ(mdlGenel::SmsOutboxFolder, nullptr);
    EXPECT_TRUE(hasBar(bars(), "SMS Toolbar"));

    // The steps after the failed ones ran: the explorer's Close still reaches the add-in.
    m_client->OnStartupComplete(m_none);
    ASSERT_TRUE(pollingFormLoaded());
    // Closing the only window is closing the last explorer. Its Close handler, hooked up after the
    // folder steps, releases the add-in and unloads the polling form.
    m_app->windows().front()->close();
    EXPECT_FALSE(pollingFormLoaded());
}

// --- start-up complete, shutdown, disconnection

TEST_F(ClientLifecycleTest, StartupCompleteLoadsThePollingFormHidden) {
    openHost(1);
    connect();
    m_client->OnStartupComplete(m_none);
    ASSERT_TRUE(pollingFormLoaded());
    EXPECT_FALSE(forms::Find(addin::kPollingForm)->isVisible());
    // formEvents records each load and unload. Exactly one load shows that start-up complete made
    // the polling form once and did not show it.
    EXPECT_EQ(formEvents(), (std::vector<std::string>{"load frmSMSGelenKutusu"}));
}

TEST_F(ClientLifecycleTest, ShutdownReleasesFormsAndDisconnectionThenTakesTheBarsDown) {
    openHost(1);
    const auto builtInMenus = menuBarCaptions();
    connect();
    m_client->OnStartupComplete(m_none);
    // A second form is shown so that the shutdown can be seen unloading every loaded form, not
    // just the polling one.
    forms::Show("frmSender");
    formEvents().clear();

    m_client->OnBeginShutdown(m_none);
    EXPECT_EQ(formEvents(), (std::vector<std::string>{"unload frmSender", "unload frmSMSGelenKutusu"}));
    EXPECT_TRUE(forms::LoadedForms().empty());
    // The toolbar and the menus are left to the disconnection.
    EXPECT_TRUE(hasBar(bars(), "SMS Toolbar"));
    EXPECT_NE(menuBarCaptions(), builtInMenus);
    EXPECT_TRUE(mdlGenel::AddinConnected);

    formEvents().clear();
    // No form events follow, because the shutdown already unloaded everything and disconnection
    // unloads nothing twice.
    EXPECT_NO_THROW(m_client->OnDisconnection(host::DisconnectHostShutdown, m_none));
    EXPECT_TRUE(formEvents().empty());
    EXPECT_FALSE(hasBar(bars(), "SMS Toolbar"));
    EXPECT_EQ(menuBarCaptions(), builtInMenus);
    EXPECT_NE(bars().item("File")->controls().item(1)->caption(), "Tavrilo ");
    EXPECT_FALSE(mdlGenel::AddinConnected);
    // The database stays open until the library goes; the folder references stay too.
    EXPECT_TRUE(mdlGenel::LocalDb().isOpen());
    EXPECT_NE(mdlGenel::SmsInboxFolder, nullptr);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ClientLifecycleTest, EveryReleaseUnloadsTheFormsInTheirOrder) {
    openHost(1);
    connect();
    // Loaded in the reverse order, so that the unload order is the add-in's and not the loading's.
    for (auto name = addin::kFormUnloadOrder.rbegin(); name != addin::kFormUnloadOrder.rend(); ++name) {
        forms::Load(*name);
    }
    formEvents().clear();
    m_client->OnDisconnection(host::DisconnectHostShutdown, m_none);
    std::vector<std::string> expected;
    for (const char* name : addin::kFormUnloadOrder) {
        expected.push_back(std::string("unload ") + name);
    }
    EXPECT_EQ(formEvents(), expected);
    // Pinning the first and last names makes the test fail when the list itself changes at either
    // end, not only when the add-in stops following it.
    EXPECT_EQ(expected.front(), "unload frmAyarlar");
    EXPECT_EQ(expected.back(), "unload frmTelDef");
}

TEST_F(ClientLifecycleTest, TheHostDrivesTheWholeLifecycleWithoutAProblem) {
    openHost(1);
    const auto builtInMenus = menuBarCaptions();
    // Problems the manager meets are passed to the host's report list, which must stay empty at
    // the end.
    mailhost::AddInManager manager([this](const std::string& problem) { m_app->report(problem); });
    mailhost::AddInRegistration registration;
    registration.progId = "Tavrilo.Client";
    registration.friendlyName = "Tavrilo";
    registration.loadBehavior = mailhost::kLoadAtStartup;
    // The host's own manager drives connect, start-up complete and shutdown in its own order,
    // instead of the test calling the client's methods one by one.
    manager.connect(registration, std::make_unique<addin::Client>(), m_app,
                    mailhost::kStartedFromUserInterface);
    EXPECT_TRUE(mdlGenel::AddinConnected);
    manager.startupComplete();
    EXPECT_TRUE(pollingFormLoaded());
    manager.shutdown();

    EXPECT_FALSE(mdlGenel::AddinConnected);
    EXPECT_FALSE(pollingFormLoaded());
    EXPECT_FALSE(hasBar(bars(), "SMS Toolbar"));
    EXPECT_EQ(menuBarCaptions(), builtInMenus);
    // gtest evaluates the streamed message only when the expectation fails, so front() is read
    // only when reports is not empty.
    EXPECT_TRUE(m_app->reports().empty()) << m_app->reports().front();
    ASSERT_EQ(manager.statuses().size(), 1u);
    EXPECT_TRUE(manager.statuses().front().problem.empty()) << manager.statuses().front().problem;
}

// --- explorer windows closing

TEST_F(ClientLifecycleTest, ClosingTheAddInsExplorerReleasesOnlyWhenItIsTheLastOne) {
    const struct {
        const char* name;
        int explorers;
        bool closeOthersFirst;
        bool releases;
    } cases[] = {
        {"one window", 1, false, true},
        {"one of two", 2, false, false},
        {"the last of two", 2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        openHost(c.explorers);
        connect();
        m_client->OnStartupComplete(m_none);
        // The active explorer is the window whose closing may release the add-in. The other
        // windows are told apart by comparing explorers.
        const std::shared_ptr<host::Explorer> explorer = m_app->activeExplorer();
        const auto windows = m_app->windows();
        if (c.closeOthersFirst) {
            for (auto* window : windows) {
                if (window->explorer() != explorer) {
                    window->close();
                }
            }
            // Closing the other windows first must not release anything, since at least one
            // explorer remains.
            ASSERT_TRUE(pollingFormLoaded());
        }

        // Seen from a handler that runs after the add-in's, while the window is still there.
        bool toolbarLeft = true;
        bool productMenuLeft = true;
        // This handler is hooked up after connect(), so it runs after the add-in's handler while
        // the bars still exist. The returned watch stays alive until the end of the iteration.
        const auto watch = explorer->onClose([&] {
            toolbarLeft = hasBar(explorer->commandBars(), "SMS Toolbar");
            const auto names = captions(explorer->commandBars().item("Menu Bar")->controls());
            productMenuLeft = std::find(names.begin(), names.end(), "Tavrilo") != names.end();
        });
        for (auto* window : m_app->windows()) {
            if (window->explorer() == explorer) {
                window->close();
            }
        }
        // The toolbar and the product menu come down only when the closed explorer was the last
        // one. With a second window still open, both stay.
        EXPECT_EQ(toolbarLeft, !c.releases);
        EXPECT_EQ(productMenuLeft, !c.releases);
        EXPECT_EQ(pollingFormLoaded(), !c.releases);
        // The flag is the disconnection's to clear; it releases (again) without a failure.
        EXPECT_TRUE(mdlGenel::AddinConnected);
        EXPECT_NO_THROW(m_client->OnDisconnection(host::DisconnectHostShutdown, m_none));
        EXPECT_FALSE(mdlGenel::AddinConnected);
        EXPECT_FALSE(pollingFormLoaded());
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_TRUE(m_app->reports().empty()) << m_app->reports().front();
    }
}

TEST_F(ClientLifecycleTest, ClosingAnExplorerAfterShutdownReachesTheAddInNoMore) {
    openHost(1);
    connect();
    m_client->OnStartupComplete(m_none);
    m_client->OnBeginShutdown(m_none);
    // The polling form is loaded again by hand, so a Close handler still attached after shutdown
    // would show itself by unloading it.
    forms::Load(addin::kPollingForm);
    const std::shared_ptr<host::Explorer> explorer = m_app->activeExplorer();
    bool toolbarLeft = false;
    const auto watch =
        explorer->onClose([&] { toolbarLeft = hasBar(explorer->commandBars(), "SMS Toolbar"); });
    m_app->windows().front()->close();
    EXPECT_TRUE(toolbarLeft);
    EXPECT_TRUE(pollingFormLoaded());
}

// --- the menu and the toolbar

TEST_F(ClientLifecycleTest, MenuAndToolbarControlsCarryTheirCaptionsTagsFacesAndTips) {
    // The URL set here carries a scheme, a path and a query. The expected Web tip below keeps only
    // its host and port.
    const EnvOverride web("TAVRILO_WEB_URL", "https://sms.tavrilo.example:8443/giris?x=1");
    openHost(1);
    connect();
    const std::string site = "sms.tavrilo.example:8443";
    const int button = host::ControlButton;

    const auto fileMenu = viewControls(bars().item("File")->controls());
    ASSERT_FALSE(fileMenu.empty());
    // Whole ControlView values are compared, so a change in any single field of a control fails
    // the test.
    EXPECT_EQ(fileMenu.front(),
              (ControlView{host::ControlPopup, "Tavrilo ", "Actions", 0, false, "", 0, 0, true, true}));
    EXPECT_EQ(viewControls(bars().item("File")->controls().item(1)->controls()),
              (std::vector<ControlView>{
                  {button, "SMS Gönder", "SMSGonder", 24, false, "SMS Gönder", 3, 0, true, false}}));

    const auto menuBar = bars().item("Menu Bar");
    // item(6) in the host's one-based numbering is index 5 of the viewControls vector checked
    // next.
    const auto productMenu = menuBar->controls().item(6);
    EXPECT_EQ(viewControls(menuBar->controls())[5],
              (ControlView{host::ControlPopup, "Tavrilo", "KorvanTag", 0, false, "", 0, 0, true, true}));
    const std::vector<ControlView> productButtons = {
        {button, "SMS Gönder", "SMSGonder", 24, false, "SMS Gönder", 3, 0, true, false},
        {button, "Ayarlar ...", "Ayarlar", 548, false, "Ayarlar", 3, 0, true, false},
        {button, "Raporlar", "Raporlar", 436, true, "SMS Gönderim raporları", 3, 0, true, false},
        {button, "Yardım", "Yardim", 984, true, "Tavrilo Yardımı", 3, 0, true, false},
        {button, "Web", "Web", 1445, true, site, 3, 0, true, false},
        {button, "Tavrilo Hakkında", "Hakkinda", 0, true, "Tavrilo Hakkında", 3, 0, true, false},
    };
    EXPECT_EQ(viewControls(productMenu->controls()), productButtons);

    const std::vector<ControlView> toolbarButtons = {
        {button, "SMS Gönder", "", 24, false, "İnternet Üzerinden SMS Gönder", 3, 0, true, true},
        {button, "Raporlar", "", 436, false, "SMS Gönderim raporları", 3, 0, true, true},
        {button, "Ayarlar", "", 548, false, "Tavrilo ayarları", 3, 0, true, true},
        {button, "Yardım", "", 984, false, "Tavrilo Yardımı", 3, 0, true, true},
        {button, "Web", "", 1445, false, site, 3, 0, true, true},
    };
    EXPECT_EQ(viewControls(bars().item("SMS Toolbar")->controls()), toolbarButtons);
}

TEST_F(ClientLifecycleTest, TheWebTipIsTheDefaultSiteWhenNoneIsGiven) {
    const EnvOverride web("TAVRILO_WEB_URL", std::nullopt);
    openHost(1);
    connect();
    auto& toolbar = bars().item("SMS Toolbar")->controls();
    // item(count()) is the last toolbar button, the Web one. With the variable removed, its tip
    // falls back to the default site.
    EXPECT_EQ(toolbar.item(toolbar.count())->tooltipText(), "www.tavrilo.example");
}

// --- the SMS folders

TEST_F(ClientLifecycleTest, SmsFoldersAreFoundByExactNameOrMade) {
    struct FolderCase {
        const char* name;
        std::vector<std::string> existing; // subfolders of the parent before the start
        std::vector<std::string> after;
        bool referenceSet;
    };
    // Both folders get the same five cases in the same order, so index i pairs an inbox case with
    // the matching outbox case.
    const auto casesFor = [](const std::string& target,
                             const std::string& otherCase) -> std::vector<FolderCase> {
        return {
            {"no subfolders", {}, {target}, true},
            {"other subfolders only", {"Arşiv"}, {"Arşiv", target}, true},
            {"existing one reused", {"Arşiv", target}, {"Arşiv", target}, true},
            {"blanks count",
             {target + " ", " " + target, target},
             {target, target + " ", " " + target},
             true},
            {"case differs: the host refuses the new one", {otherCase}, {otherCase}, false},
        };
    };
    const auto inboxCases = casesFor("SMS Inbox", "sms inbox");
    const auto outboxCases = casesFor("SMS Outbox", "SMS OUTBOX");
    for (size_t i = 0; i < inboxCases.size(); ++i) {
        SCOPED_TRACE(inboxCases[i].name);
        restart();
        openHost(1);
        const struct {
            int parent;
            // These are references to the globals and cases, not copies. The checks after
            // connect() therefore read the folder pointers that connection set.
            const FolderCase& c;
            const std::shared_ptr<host::Folder>& reference;
            const char* target;
        } folders[] = {
            {host::FolderInbox, inboxCases[i], mdlGenel::SmsInboxFolder, "SMS Inbox"},
            {host::FolderSentMail, outboxCases[i], mdlGenel::SmsOutboxFolder, "SMS Outbox"},
        };
        for (const auto& f : folders) {
            for (const std::string& name : f.c.existing) {
                defaultFolder(f.parent).folders().add(name);
            }
        }
        connect();
        EXPECT_TRUE(mdlGenel::AddinConnected);
        for (const auto& f : folders) {
            SCOPED_TRACE(f.target);
            auto names = subfolderNames(defaultFolder(f.parent));
            // Both lists are sorted because only which subfolders exist is under test, not their
            // order.
            std::sort(names.begin(), names.end());
            auto expected = f.c.after;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names, expected);
            if (f.c.referenceSet) {
                ASSERT_NE(f.reference, nullptr);
                EXPECT_EQ(f.reference->name(), f.target);
            } else {
                EXPECT_EQ(f.reference, nullptr);
            }
        }
    }
}

TEST_F(ClientLifecycleTest, TheSameSmsFoldersServeEveryStart) {
    openHost(1);
    connect();
    m_client->OnDisconnection(host::DisconnectHostShutdown, m_none);
    // Clearing the references makes the second connect() look the folders up again. The single
    // subfolder names that follow show it found them and made no duplicates.
    mdlGenel::SmsInboxFolder.reset();
    mdlGenel::SmsOutboxFolder.reset();
    connect();
    ASSERT_TRUE(mdlGenel::AddinConnected);
    EXPECT_EQ(subfolderNames(defaultFolder(host::FolderInbox)), (std::vector<std::string>{"SMS Inbox"}));
    EXPECT_EQ(subfolderNames(defaultFolder(host::FolderSentMail)), (std::vector<std::string>{"SMS Outbox"}));
    // An item filed through the reference lands in the folder the store shows.
    ASSERT_NE(mdlGenel::SmsOutboxFolder, nullptr);
    auto item = mdlGenel::SmsOutboxFolder->items().addMail();
    item->setSubject("Tavrilo - Giden mesaj");
    item->save();
    // item(1) is the only subfolder of the sent-mail folder. One item there shows that the
    // reference and the store's folder are the same.
    EXPECT_EQ(defaultFolder(host::FolderSentMail).folders().item(1)->items().count(), 1);
}
