#pragma once

// The command bars of one explorer window over real Qt widgets: the menu bar is a QMenuBar, a pop-up a
// QMenu, a toolbar a QToolBar, every control a QAction in them. Objects handed out live on after the
// window or the control is gone; every call on them then fails with host::HostError.

#include "hostapi/HostApi.h"
#include "mailhost/Events.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMainWindow;
class QToolBar;
class QWidget;

namespace mailhost {

// One control of a bar's built-in layout, which Reset restores.
struct ControlLayout {
    std::string key; // names the built-in control; a menu's key is also the name of its command bar
    int type = host::ControlButton;
    QString caption;
    QIcon icon;
    QKeySequence shortcut;
    bool beginGroup = false;
    std::function<void()> command;       // what the host does on a click nobody cancelled
    std::vector<ControlLayout> children; // a pop-up's menu
};

class CommandBarSet;
class ControlList;

// A button or a pop-up.
class Control final : public host::CommandBarControl, public std::enable_shared_from_this<Control> {
public:
    static std::shared_ptr<Control> create(CommandBarSet& set, ControlList& parent, int type, bool temporary);
    ~Control() override;

    int type() const override { return m_type; }
    std::string caption() const override;
    void setCaption(const std::string& caption) override;
    std::string tag() const override;
    void setTag(const std::string& tag) override;
    std::string tooltipText() const override;
    void setTooltipText(const std::string& text) override;
    bool beginGroup() const override;
    void setBeginGroup(bool begin) override;
    bool enabled() const override;
    void setEnabled(bool enabled) override;
    bool temporary() const override;
    void deleteControl() override;
    int faceId() const override;
    void setFaceId(int face) override;
    int style() const override;
    void setStyle(int style) override;
    int hyperlinkType() const override;
    void setHyperlinkType(int type) override;
    host::SubscriptionPtr onClick(ClickHandler handler) override;
    void execute() override;
    host::CommandBarControls& controls() override;

    // False once deleted, or once its window is gone.
    bool alive() const;
    const std::string& builtInKey() const { return m_key; }
    bool startsGroup() const { return m_beginGroup; }
    const std::string& parameter() const { return m_parameter; }
    QAction* action() const { return m_action; }
    QAction* separator() const { return m_separator; }
    QMenu* menu() const { return m_menu; }
    ControlList* childList() const { return m_children.get(); }
    // The toolbar look its style and icon ask for.
    int toolButtonStyle() const;

    void applyLayout(const ControlLayout& entry);
    void setParameter(const std::string& parameter) { m_parameter = parameter; }
    // Takes the control off its bar for good: its widgets go, later calls fail.
    void retire();
    // Its window is going: later calls fail, the widgets are Qt's to delete.
    void orphan();
    // Raises this control's Click handlers for a click on `clicked`.
    void raiseClick(host::CommandBarControl& clicked, bool& cancelDefault);
    void runBuiltInCommand();

private:
    Control(CommandBarSet& set, ControlList& parent, int type, bool temporary);
    void requireAlive() const;
    void requireButton() const;
    void refreshLook();

    CommandBarSet* m_set;
    ControlList* m_parent;
    const int m_type;
    const bool m_temporary;
    std::string m_key;
    std::string m_parameter;
    std::string m_caption;
    std::string m_tag;
    std::string m_tooltip;
    bool m_beginGroup = false;
    int m_faceId = 0;
    int m_style = host::ButtonAutomatic;
    int m_hyperlinkType = 0;
    QIcon m_builtInIcon;
    std::function<void()> m_command;
    bool m_deleted = false;
    QPointer<QAction> m_action;
    QPointer<QAction> m_separator;
    QPointer<QMenu> m_menu;
    std::unique_ptr<ControlList> m_children;
    Event<host::CommandBarControl&, bool&> m_click;
};

// The controls of a menu bar, a pop-up's menu or a toolbar, in order.
class ControlList final : public host::CommandBarControls {
public:
    ControlList(CommandBarSet& set, QWidget* container);
    ~ControlList() override;
    ControlList(const ControlList&) = delete;
    ControlList& operator=(const ControlList&) = delete;

    int count() override;
    std::shared_ptr<host::CommandBarControl> item(int index) override;
    std::shared_ptr<host::CommandBarControl> add(int type, int id = 0, const std::string& parameter = "",
                                                 int before = 0, bool temporary = false) override;

    const std::vector<std::shared_ptr<Control>>& controls() const { return m_controls; }
    QWidget* container() const { return m_container; }
    // The control with that built-in key, or nullptr.
    std::shared_ptr<Control> builtIn(const std::string& key) const;
    // Puts back the built-in controls in their order and state and drops every other one.
    void resetTo(const std::vector<ControlLayout>& entries);
    void remove(Control& control);
    void retireAll();
    void orphanAll();
    // Lays the widget out anew from the list: separators before group starts, toolbar looks.
    void relayout();
    void applyLook(const Control& control);
    // Calls back for every live button here and in pop-ups below.
    void forEachButton(const std::function<void(const std::shared_ptr<Control>&)>& callback) const;

private:
    void requireAlive() const;

    CommandBarSet* m_set;
    QPointer<QWidget> m_container;
    std::vector<std::shared_ptr<Control>> m_controls;
};

// One command bar: the menu bar, a toolbar, or a built-in menu of the menu bar seen as a bar.
class Bar final : public host::CommandBar {
public:
    enum class Kind { MenuBar, Toolbar, Menu };

    // The menu bar or a toolbar, with its own controls.
    Bar(CommandBarSet& set, Kind kind, const std::string& name, QWidget* widget, bool builtIn,
        bool temporary);
    // A built-in menu of the menu bar.
    Bar(CommandBarSet& set, std::shared_ptr<Control> popup);
    ~Bar() override;
    Bar(const Bar&) = delete;
    Bar& operator=(const Bar&) = delete;

    std::string name() const override;
    bool visible() const override;
    void setVisible(bool visible) override;
    host::CommandBarControls& controls() override;
    void deleteBar() override;
    void reset() override;

    Kind kind() const { return m_kind; }
    bool builtIn() const { return m_builtIn; }
    bool temporary() const { return m_temporary; }
    bool alive() const;
    QWidget* widget() const { return m_widget; }
    ControlList* ownControls() const { return m_controls.get(); }
    void orphan();

private:
    void requireAlive() const;

    CommandBarSet* m_set;
    const Kind m_kind;
    std::string m_name;
    const bool m_builtIn;
    const bool m_temporary;
    bool m_deleted = false;
    QPointer<QWidget> m_widget;
    std::unique_ptr<ControlList> m_controls; // the menu bar's or a toolbar's
    std::shared_ptr<Control> m_popup;        // a menu's
};

// Every command bar of one explorer window (host::CommandBars). Owned by the window.
class CommandBarSet final : public host::CommandBars {
public:
    // Builds the built-in menu bar and toolbar of the window from their layouts.
    CommandBarSet(QMainWindow& window, std::vector<ControlLayout> menuBarLayout,
                  std::vector<ControlLayout> standardLayout);
    ~CommandBarSet() override;
    CommandBarSet(const CommandBarSet&) = delete;
    CommandBarSet& operator=(const CommandBarSet&) = delete;

    int count() override;
    std::shared_ptr<host::CommandBar> item(const std::string& name) override;
    std::shared_ptr<host::CommandBar> add(const std::string& name, int position, bool menuBar,
                                          bool temporary) override;

    QMainWindow* window() const { return m_window; }
    // The built-in layout of the bar with that name (a menu's is its pop-up's), or nullptr.
    const ControlLayout* builtInMenu(const std::string& name) const;
    const std::vector<ControlLayout>& builtInLayout(const Bar& bar) const;
    void removeBar(Bar& bar);
    // The toolbars, built-in and added, in the order they were made.
    std::vector<std::shared_ptr<Bar>> toolbars() const;

    // Calls back for every live button of every bar.
    void forEachButton(const std::function<void(const std::shared_ptr<Control>&)>& callback) const;

    // How a click travels: by default to the buttons of this window that share the tag; the application
    // widens it to every window.
    using ClickDispatcher = std::function<void(Control& clicked)>;
    void setClickDispatcher(ClickDispatcher dispatcher) { m_dispatcher = std::move(dispatcher); }
    void dispatchClick(Control& clicked);

    // Where a failing handler is reported.
    using FailureReporter = std::function<void(const std::string&)>;
    void setFailureReporter(FailureReporter reporter) { m_reporter = std::move(reporter); }
    void reportFailure(const std::string& text) const;

private:
    QPointer<QMainWindow> m_window;
    std::vector<ControlLayout> m_menuBarLayout;
    std::vector<ControlLayout> m_standardLayout;
    std::shared_ptr<Bar> m_menuBar;
    std::vector<std::shared_ptr<Bar>> m_toolbars;
    ClickDispatcher m_dispatcher;
    FailureReporter m_reporter;
};

// Raises Click on the clicked button and on every live button of the given sets that shares its non-empty
// tag, then runs the host's own command of the clicked control unless a handler cancelled it. A handler
// that throws is reported and the others still run.
void raiseClick(const std::vector<CommandBarSet*>& sets, Control& clicked);

} // namespace mailhost
