// Command bars of the explorer window, driven through the object model add-ins use and checked on the
// real menu bar, menus and toolbars.

#include "HostTestSupport.h"

#include <QLabel>

using namespace mailhost_test;
using host::HostError;

namespace {

// Captions of the built-in menus in menu-bar order; each menu is also a command bar of the same
// name.
const std::vector<std::string> kBuiltInMenus{"File", "Edit", "View", "Go", "Tools", "Actions", "Help"};

// Controls are numbered from 1, so the loop runs from 1 to count(). Every '&' is removed, so "&New
// Window" compares as "New Window".
std::vector<std::string> captions(host::CommandBarControls& controls) {
    std::vector<std::string> result;
    for (int i = 1; i <= controls.count(); ++i) {
        std::string caption = controls.item(i)->caption();
        std::erase(caption, '&');
        result.push_back(caption);
    }
    return result;
}

// Each test starts a host in SetUp, and the helpers below work on its window.
class CommandBars : public HostTest {
protected:
    void SetUp() override { startHost(); }

    // The controls of the "Menu Bar" bar are the top-level menus.
    host::CommandBarControls& menuBar() { return bars().item("Menu Bar")->controls(); }
    QMenuBar& menuBarWidget() { return *window().menuBar(); }
    // Throws with the menu's name instead of returning null, so a missing menu fails the test with
    // a clear reason.
    QMenu& menuWidget(const QString& name) {
        auto* menu = window().findChild<QMenu*>(name);
        if (menu == nullptr) {
            throw std::runtime_error("no menu " + name.toStdString());
        }
        return *menu;
    }
    // A new bar starts hidden, so this shows it for tests that click its buttons. The third
    // argument is false because asking for a menu bar is refused, as a later test shows.
    std::shared_ptr<host::CommandBar> addToolbar(const std::string& name = "SMS Toolbar") {
        auto bar = bars().add(name, host::BarTop, false, true);
        bar->setVisible(true);
        return bar;
    }
};

TEST_F(CommandBars, MenuBarHasTheSevenBuiltInMenusEachAlsoABar) {
    EXPECT_EQ(captions(menuBar()), kBuiltInMenus);
    EXPECT_EQ(actionTexts(menuBarWidget()), kBuiltInMenus);
    for (const std::string& name : kBuiltInMenus) {
        const auto bar = bars().item(name);
        EXPECT_EQ(bar->name(), name);
        EXPECT_GT(bar->controls().count(), 0) << name;
    }
}

// With n = 7, before = 6 inserts the pop-up at place 6, after Tools. Actions and Help move to 7
// and 8, and item(6) carries the tag.
TEST_F(CommandBars, PopupBeforePlaceNMinusOneLandsBeforeTheLastButOneMenu) {
    const int n = menuBar().count();
    ASSERT_EQ(n, 7);
    const auto popup = menuBar().add(host::ControlPopup, 0, "", n - 1, true);
    popup->setCaption("Tavrilo");
    popup->setTag("KorvanTag");

    const std::vector<std::string> expected{"File",  "Edit",    "View",    "Go",
                                            "Tools", "Tavrilo", "Actions", "Help"};
    EXPECT_EQ(captions(menuBar()), expected);
    EXPECT_EQ(actionTexts(menuBarWidget()), expected);
    EXPECT_EQ(menuBar().item(6)->tag(), "KorvanTag");
}

// In a bar of seven menus, before 1 through 8 inserts at that 1-based place, where 8 means the
// end. A before of 0 also appends, giving place 8. 9 and -1 throw HostError and leave the count at
// 7. Each added control is deleted again, so every case starts from the seven built-in menus.
TEST_F(CommandBars, BeforeIsAOneBasedPlaceAndOutOfRangeFails) {
    const struct {
        int before;
        int expectedPlace; // 0: refused
    } cases[] = {
        {1, 1}, {3, 3}, {7, 7}, {8, 8}, {0, 8}, {9, 0}, {-1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("before " + std::to_string(c.before));
        auto& tools = menuBar();
        if (c.expectedPlace == 0) {
            EXPECT_THROW(tools.add(host::ControlButton, 0, "", c.before, true), HostError);
            EXPECT_EQ(tools.count(), 7);
            continue;
        }
        const auto added = tools.add(host::ControlButton, 0, "", c.before, true);
        added->setCaption("Added");
        EXPECT_EQ(tools.item(c.expectedPlace)->caption(), "Added");
        // The place is 1-based, while the widget's action list is indexed from 0.
        EXPECT_EQ(actionTexts(menuBarWidget())[static_cast<size_t>(c.expectedPlace - 1)], "Added");
        added->deleteControl();
        EXPECT_EQ(captions(tools), kBuiltInMenus);
    }
}

TEST_F(CommandBars, ClickIsRaisedOnEveryButtonSharingTheClickedButtonsTag) {
    // Buttons in the File menu, a product menu and a toolbar; two tags shared, one alone, two untagged.
    auto& file = bars().item("File")->controls();
    const auto product = menuBar().add(host::ControlPopup, 0, "", 6, true);
    product->setCaption("Product");
    auto toolbarBar = addToolbar();
    struct Button {
        const char* caption;
        const char* tag;
        host::CommandBarControls* where;
    };
    const Button layout[] = {
        {"Send (File)", "Send", &file},
        {"Send (menu)", "Send", &product->controls()},
        {"Send (toolbar)", "Send", &toolbarBar->controls()},
        {"Settings", "Settings", &product->controls()},
        {"Plain A", "", &toolbarBar->controls()},
        {"Plain B", "", &toolbarBar->controls()},
    };
    std::vector<std::shared_ptr<host::CommandBarControl>> buttons;
    std::vector<std::pair<std::string, std::string>> raised; // receiving button, clicked button
    std::vector<host::SubscriptionPtr> subscriptions;
    // Each button goes to place 1, not temporary, and records its own caption with the clicked
    // one. The subscriptions are kept in the vector because an ended subscription stops its
    // handler.
    for (const Button& b : layout) {
        auto button = b.where->add(host::ControlButton, 0, "", 1, false);
        button->setCaption(b.caption);
        button->setTag(b.tag);
        subscriptions.push_back(button->onClick(
            [&raised, name = std::string(b.caption)](host::CommandBarControl& clicked, bool&) {
                raised.emplace_back(name, clicked.caption());
            }));
        buttons.push_back(button);
    }

    enum class How { MenuEntry, ToolButton, Execute };
    const struct {
        const char* clicked;
        How how;
        std::vector<std::string> receivers;
    } cases[] = {
        {"Send (File)", How::MenuEntry, {"Send (File)", "Send (menu)", "Send (toolbar)"}},
        {"Send (toolbar)", How::ToolButton, {"Send (toolbar)", "Send (File)", "Send (menu)"}},
        {"Settings", How::Execute, {"Settings"}},
        {"Plain A", How::ToolButton, {"Plain A"}},
    };
    // Clicking through a menu entry, a tool button or execute() raises Click on every button
    // sharing the clicked button's tag, across bars. An untagged button raises only its own
    // handler. Both lists are sorted because the test does not fix the order of the receivers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicked);
        raised.clear();
        switch (c.how) {
        case How::MenuEntry:
            clickMenuEntry(window(), "File", c.clicked);
            break;
        case How::ToolButton:
            click(toolButton(window(), "SMS Toolbar", c.clicked));
            break;
        case How::Execute:
            // Only the button whose caption matches is executed, here the one "Settings" button.
            for (const auto& button : buttons) {
                if (button->caption() == c.clicked) {
                    button->execute();
                }
            }
            break;
        }
        std::vector<std::string> receivers;
        for (const auto& [receiver, clicked] : raised) {
            EXPECT_EQ(clicked, c.clicked) << "each handler is told which button was clicked";
            receivers.push_back(receiver);
        }
        std::sort(receivers.begin(), receivers.end());
        auto expected = c.receivers;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(receivers, expected);
    }
}

// The fan-out crosses windows: clicking Send in the second explorer's File menu also raises the
// handler of the same-tagged button in the first explorer.
TEST_F(CommandBars, TagFanOutReachesButtonsInOtherExplorerWindows) {
    mailhost::ExplorerWindow* second = host->openExplorer();
    auto first = bars().item("File")->controls().add(host::ControlButton, 0, "", 1, true);
    auto other = second->commandBars().item("File")->controls().add(host::ControlButton, 0, "", 1, true);
    int firstRaised = 0;
    int otherRaised = 0;
    for (auto* b : {first.get(), other.get()}) {
        b->setCaption("Send");
        b->setTag("Send");
    }
    auto s1 = first->onClick([&](host::CommandBarControl&, bool&) { ++firstRaised; });
    auto s2 = other->onClick([&](host::CommandBarControl&, bool&) { ++otherRaised; });
    clickMenuEntry(*second, "File", "Send");
    EXPECT_EQ(firstRaised, 1);
    EXPECT_EQ(otherRaised, 1);
}

// The first handler throws and the second subscription is ended before the click, yet the third
// still runs. The thrown message ends up in the addInStatus label.
TEST_F(CommandBars, EndedSubscriptionsAndThrowingHandlersDoNotStopTheOthers) {
    auto bar = addToolbar();
    auto button = bar->controls().add(host::ControlButton, 0, "", 0, true);
    button->setCaption("Go");
    int kept = 0;
    int ended = 0;
    auto throwing =
        button->onClick([](host::CommandBarControl&, bool&) { throw std::runtime_error("handler broke"); });
    auto endedSubscription = button->onClick([&](host::CommandBarControl&, bool&) { ++ended; });
    auto keptSubscription = button->onClick([&](host::CommandBarControl&, bool&) { ++kept; });
    endedSubscription.reset();
    click(toolButton(window(), "SMS Toolbar", "Go"));
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(ended, 0);
    auto* status = window().findChild<QLabel*>("addInStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().contains("handler broke")) << status->text().toStdString();
}

TEST_F(CommandBars, CancelDefaultStopsTheHostsOwnCommand) {
    // View > New Window opens a second explorer unless a Click handler cancels it.
    auto newWindow = bars().item("View")->controls().item(1);
    ASSERT_EQ(newWindow->caption(), "&New Window");
    // Each pass subscribes afresh, and the cancelling subscription is destroyed at the end of its
    // pass, so only the current handler decides. Setting cancelDefault to true keeps the explorer
    // count unchanged, while false lets New Window add one.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "not cancelled");
        auto subscription = newWindow->onClick(
            [cancel](host::CommandBarControl&, bool& cancelDefault) { cancelDefault = cancel; });
        const int before = host->application().explorers().count();
        clickMenuEntry(window(), "View", "New Window");
        EXPECT_EQ(host->application().explorers().count(), before + (cancel ? 0 : 1));
    }
}

// Add-in changes are made first: a pop-up with a button in the menu bar, a pop-up with a button at
// the top of File, View renamed and Help (the last menu) deleted. reset() restores the seven
// menus. Every control the test added then throws, Help is a bar again, and the Edit bar held
// across the reset still counts the same controls.
TEST_F(CommandBars, ResetRestoresTheBuiltInMenusAndDropsWhatAddInsPutThere) {
    const auto product = menuBar().add(host::ControlPopup, 0, "", 6, true);
    product->setCaption("Tavrilo");
    const auto inProduct = product->controls().add(host::ControlButton);
    const auto filePopup = bars().item("File")->controls().add(host::ControlPopup, 0, "", 1, true);
    filePopup->setCaption("Tavrilo ");
    const auto fileButton = filePopup->controls().add(host::ControlButton);
    const auto editMenu = bars().item("Edit");
    const auto help = bars().item("Help");
    menuBar().item(3)->setCaption("Renamed View");
    menuBar().item(menuBar().count())->deleteControl();
    EXPECT_THROW(bars().item("Help"), HostError) << "a deleted menu is no bar any more";
    EXPECT_THROW(help->controls(), HostError);
    // Taken after the pop-up was inserted at place 1 of File, so the built-in entries are all but
    // the first.
    const auto builtInFile = actionTexts(menuWidget("File"));

    bars().item("Menu Bar")->reset();

    EXPECT_EQ(captions(menuBar()), kBuiltInMenus);
    EXPECT_EQ(actionTexts(menuBarWidget()), kBuiltInMenus);
    EXPECT_EQ(actionTexts(menuWidget("File")),
              std::vector<std::string>(builtInFile.begin() + 1, builtInFile.end()));
    for (const auto& gone : {product, inProduct, filePopup, fileButton}) {
        EXPECT_THROW(gone->caption(), HostError);
    }
    EXPECT_NO_THROW(bars().item("Help")->controls().count());
    EXPECT_EQ(editMenu->controls().count(), bars().item("Edit")->controls().count())
        << "a built-in menu held across the reset still works";
}

// Resetting File drops only the button added to File; the button added to Tools still works.
TEST_F(CommandBars, ResetOfOneBuiltInMenuRestoresOnlyThatMenu) {
    const auto inFile = bars().item("File")->controls().add(host::ControlButton, 0, "", 1, true);
    const auto inTools = bars().item("Tools")->controls().add(host::ControlButton, 0, "", 1, true);
    const int fileCount = bars().item("File")->controls().count();
    bars().item("File")->reset();
    EXPECT_EQ(bars().item("File")->controls().count(), fileCount - 1);
    EXPECT_THROW(inFile->caption(), HostError);
    EXPECT_NO_THROW(inTools->caption());
}

// Names match exactly, so "menu bar" and "file" fail although "Menu Bar" and "File" exist. An
// empty name and a toolbar not yet added fail too.
TEST_F(CommandBars, ItemOfAMissingNameFails) {
    for (const std::string name : {"SMS Toolbar", "menu bar", "", "file", "Tavrilo"}) {
        SCOPED_TRACE("\"" + name + "\"");
        EXPECT_THROW(bars().item(name), HostError);
    }
    addToolbar();
    EXPECT_EQ(bars().item("SMS Toolbar")->name(), "SMS Toolbar");
}

// A deleted control leaves the bar and the toolbar widget, and any later use of it throws,
// including a second delete. After deleteBar the widget is gone only once deferred deletes are
// flushed. The bar, its remaining controls and the name lookup then throw, and the name can be
// used again.
TEST_F(CommandBars, DeleteTakesControlsAndBarsOffTheWindow) {
    auto bar = addToolbar();
    auto first = bar->controls().add(host::ControlButton);
    first->setCaption("First");
    auto second = bar->controls().add(host::ControlButton);
    second->setCaption("Second");

    first->deleteControl();
    EXPECT_EQ(captions(bar->controls()), std::vector<std::string>{"Second"});
    EXPECT_EQ(actionTexts(*toolbar(window(), "SMS Toolbar")), std::vector<std::string>{"Second"});
    EXPECT_THROW(first->setCaption("again"), HostError);
    EXPECT_THROW(first->deleteControl(), HostError);

    bar->deleteBar();
    mailhost::flushDeferredDeletes();
    EXPECT_EQ(toolbar(window(), "SMS Toolbar"), nullptr);
    EXPECT_THROW(bars().item("SMS Toolbar"), HostError);
    EXPECT_THROW(bar->controls(), HostError);
    EXPECT_THROW(second->caption(), HostError);
    EXPECT_NO_THROW(addToolbar()) << "the name is free again";
}

// Built-in bars (the menu bar, Standard and each menu) refuse deleteBar, and a bar added by an
// add-in refuses reset.
TEST_F(CommandBars, BuiltInBarsRefuseDeleteAndCustomBarsRefuseReset) {
    for (const std::string name : {"Menu Bar", "Standard", "File"}) {
        EXPECT_THROW(bars().item(name)->deleteBar(), HostError) << name;
    }
    EXPECT_THROW(addToolbar()->reset(), HostError);
}

// The four Bar positions map to Qt's four toolbar areas, and each new bar is hidden until made
// visible. A name in use, position 5 and a request for a menu bar are refused. The total of 13
// counts the menu bar, Standard, the four added bars and the seven menus.
TEST_F(CommandBars, AddPlacesANewHiddenBarAtItsPositionAndRefusesWhatItCannotMake) {
    const struct {
        int position;
        Qt::ToolBarArea area;
    } placed[] = {
        {host::BarLeft, Qt::LeftToolBarArea},
        {host::BarTop, Qt::TopToolBarArea},
        {host::BarRight, Qt::RightToolBarArea},
        {host::BarBottom, Qt::BottomToolBarArea},
    };
    for (const auto& p : placed) {
        const std::string name = "Bar " + std::to_string(p.position);
        auto bar = bars().add(name, p.position, false, true);
        QToolBar* widget = toolbar(window(), QString::fromStdString(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(window().toolBarArea(widget), p.area) << name;
        EXPECT_FALSE(bar->visible()) << "a new bar shows once made visible";
        bar->setVisible(true);
        EXPECT_TRUE(widget->isVisible()) << name;
    }
    EXPECT_THROW(bars().add("Bar 1", host::BarTop, false, true), HostError) << "a name in use";
    EXPECT_THROW(bars().add("Popup bar", 5, false, true), HostError) << "no such position";
    EXPECT_THROW(bars().add("Second menu bar", host::BarTop, true, true), HostError);
    EXPECT_EQ(bars().count(), 1 + 1 + 4 + 7) << "menu bar, Standard, four added, seven menus";
}

// Caption, tooltip, face id and style all reach the QToolButton. ButtonAutomatic shows icon only,
// like ButtonIcon, while -1 and 4 are out of range. Hyperlink type 0 is accepted and 3 is refused.
// A disabled button disables its widget, ignores the click and throws on execute().
TEST_F(CommandBars, PropertiesAreShownOnTheToolbarButton) {
    auto bar = addToolbar();
    auto button = bar->controls().add(host::ControlButton, 0, "", 0, true);
    button->setCaption("SMS Gönder");
    button->setTooltipText("İnternet Üzerinden SMS Gönder");
    button->setFaceId(24);
    button->setStyle(host::ButtonIconAndCaption);
    QToolButton* widget = toolButton(window(), "SMS Toolbar", "SMS Gönder");
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->text(), "SMS Gönder");
    EXPECT_EQ(widget->toolTip(), "İnternet Üzerinden SMS Gönder");
    EXPECT_FALSE(widget->icon().isNull());
    EXPECT_EQ(widget->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    const struct {
        int style;
        Qt::ToolButtonStyle shown;
    } styles[] = {
        {host::ButtonIcon, Qt::ToolButtonIconOnly},
        {host::ButtonCaption, Qt::ToolButtonTextOnly},
        {host::ButtonIconAndCaption, Qt::ToolButtonTextBesideIcon},
        {host::ButtonAutomatic, Qt::ToolButtonIconOnly},
    };
    for (const auto& s : styles) {
        button->setStyle(s.style);
        EXPECT_EQ(button->style(), s.style);
        EXPECT_EQ(toolButton(window(), "SMS Toolbar", "SMS Gönder")->toolButtonStyle(), s.shown) << s.style;
    }
    for (const int bad : {-1, 4}) {
        EXPECT_THROW(button->setStyle(bad), HostError) << bad;
    }

    button->setHyperlinkType(0);
    EXPECT_EQ(button->hyperlinkType(), 0);
    EXPECT_THROW(button->setHyperlinkType(3), HostError);

    button->setEnabled(false);
    EXPECT_FALSE(widget->isEnabled());
    int clicks = 0;
    auto subscription = button->onClick([&](host::CommandBarControl&, bool&) { ++clicks; });
    click(widget);
    EXPECT_THROW(button->execute(), HostError);
    EXPECT_EQ(clicks, 0) << "a disabled button is not clicked";
    button->setEnabled(true);
    click(widget);
    EXPECT_EQ(clicks, 1);
}

TEST_F(CommandBars, FaceIdsGiveIconsAndZeroNone) {
    auto bar = addToolbar();
    auto button = bar->controls().add(host::ControlButton, 0, "", 0, true);
    button->setCaption("Face");
    // Every non-zero id in the list gives an icon, and 0 leaves the button without one.
    for (const int face : {24, 436, 548, 984, 1445, 7777, 0}) {
        button->setFaceId(face);
        EXPECT_EQ(button->faceId(), face);
        QToolButton* widget = toolButton(window(), "SMS Toolbar", "Face");
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->icon().isNull(), face == 0) << face;
    }
}

// The first control asks for a group but gets no separator because nothing comes before it; "|" in
// actionTexts marks a separator. The pop-up at place 6 is action index 5 of the menu bar. Turning
// the flag off on item 3 removes the separator before that entry only.
TEST_F(CommandBars, BeginGroupPutsASeparatorBeforeTheControlButNotAtTheTop) {
    auto product = menuBar().add(host::ControlPopup, 0, "", 6, true);
    product->setCaption("Tavrilo");
    const struct {
        const char* caption;
        bool beginGroup;
    } buttons[] = {{"SMS Gönder", true}, {"Ayarlar ...", false}, {"Raporlar", true}, {"Yardım", true}};
    for (const auto& b : buttons) {
        auto button = product->controls().add(host::ControlButton);
        button->setBeginGroup(b.beginGroup);
        button->setCaption(b.caption);
        EXPECT_EQ(button->beginGroup(), b.beginGroup);
    }
    QMenu* menu = window().menuBar()->actions()[5]->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->title(), "Tavrilo");
    EXPECT_EQ(actionTexts(*menu),
              (std::vector<std::string>{"SMS Gönder", "Ayarlar ...", "|", "Raporlar", "|", "Yardım"}));
    product->controls().item(3)->setBeginGroup(false);
    EXPECT_EQ(actionTexts(*menu),
              (std::vector<std::string>{"SMS Gönder", "Ayarlar ...", "Raporlar", "|", "Yardım"}));
}

// Pop-ups refuse face id, style and Click handlers, and buttons have no controls. add() accepts
// only the button and pop-up types, and only id 0.
TEST_F(CommandBars, PopupsRefuseButtonPropertiesAndButtonsHaveNoControls) {
    auto popup = menuBar().add(host::ControlPopup, 0, "", 6, true);
    auto button = popup->controls().add(host::ControlButton);
    EXPECT_THROW(popup->setFaceId(24), HostError);
    EXPECT_THROW(popup->setStyle(3), HostError);
    EXPECT_THROW(popup->onClick([](host::CommandBarControl&, bool&) {}), HostError);
    EXPECT_THROW(button->controls(), HostError);
    EXPECT_THROW(menuBar().add(2), HostError) << "only buttons and pop-ups";
    EXPECT_THROW(menuBar().add(host::ControlButton, 123), HostError) << "no built-in control ids";
}

// temporary() reads back the flag given to add(). After exit() the controls are gone with the
// window. A new host starts from the built-in layout, so neither the temporary toolbar nor the
// non-temporary File button survives, and File is back to its two built-in controls.
TEST_F(CommandBars, ControlsKeepTheirTemporaryFlagAndNothingAddInsAddedOutlivesTheRun) {
    auto bar = bars().add("SMS Toolbar", host::BarTop, false, true);
    auto temporary = bar->controls().add(host::ControlButton, 0, "", 0, true);
    auto kept = bars().item("File")->controls().add(host::ControlButton, 0, "", 1, false);
    EXPECT_TRUE(temporary->temporary());
    EXPECT_FALSE(kept->temporary());

    host->exit();
    EXPECT_THROW(temporary->caption(), HostError) << "the controls went with the window";
    host.reset();
    startHost();
    EXPECT_THROW(bars().item("SMS Toolbar"), HostError);
    EXPECT_EQ(bars().item("File")->controls().count(), 2) << "the next run starts from the built-in layout";
}

// clickControl returns false when the bar or the caption is not found. For View > New Window it
// runs the built-in command, which opens a second explorer.
TEST_F(CommandBars, ClickControlHelperClicksToolbarButtonsAndMenuEntries) {
    auto bar = addToolbar();
    auto button = bar->controls().add(host::ControlButton, 0, "", 0, true);
    button->setCaption("Record");
    int clicks = 0;
    auto subscription = button->onClick([&](host::CommandBarControl&, bool&) { ++clicks; });
    EXPECT_TRUE(window().clickControl("SMS Toolbar", "Record"));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(window().clickControl("SMS Toolbar", "Nothing"));
    EXPECT_FALSE(window().clickControl("No Bar", "Record"));
    EXPECT_TRUE(window().clickControl("View", "New Window"));
    EXPECT_EQ(host->explorerCount(), 2);
}

} // namespace
