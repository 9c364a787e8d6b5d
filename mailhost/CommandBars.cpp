/*
 * Maps the host's command-bar object model onto a Qt main window's menu bar and toolbars. A
 * CommandBarSet owns one Bar for the menu bar and one per toolbar; each Bar holds a ControlList
 * that mirrors its Control objects as QActions on the bar's widget, and a pop-up Control carries
 * its own ControlList on a QMenu. Built-in layouts are applied with resetTo, which reuses controls
 * by key, so handles already given out stay valid. A click goes from the QAction to the set's
 * dispatcher, then to raiseClick, which raises the handlers of the clicked button and of live
 * buttons sharing its tag before the built-in command runs. Objects are not destroyed while
 * handles exist: retire marks them deleted and schedules their Qt objects, orphan cuts them off
 * from a set or list that is going away, and public members check alive first.
 */
#include "mailhost/CommandBars.h"

#include "mailhost/FaceIcons.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace mailhost {

using host::HostError;

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// An unknown position throws before any bar is made, so add() creates nothing for it.
Qt::ToolBarArea areaFor(int position) {
    switch (position) {
    case host::BarLeft:
        return Qt::LeftToolBarArea;
    case host::BarTop:
    case host::BarFloating: // docked at the top: a toolbar cannot be made floating from code
        return Qt::TopToolBarArea;
    case host::BarRight:
        return Qt::RightToolBarArea;
    case host::BarBottom:
        return Qt::BottomToolBarArea;
    default:
        throw HostError("Invalid command bar position " + std::to_string(position));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------- Control

Control::Control(CommandBarSet& set, ControlList& parent, int type, bool temporary)
    : m_set(&set), m_parent(&parent), m_type(type), m_temporary(temporary) {
    // Every Qt object is parented to the window, not to the bar, so it survives removal from a
    // container and is freed by deleteLater in retire or with the window.
    QWidget* owner = set.window();
    if (type == host::ControlPopup) {
        m_menu = new QMenu(owner);
        m_menu->setToolTipsVisible(true);
        // For a pop-up the clickable action is the menu's own action, so showing, hiding and
        // placing the menu in its parent all go through it.
        m_action = m_menu->menuAction();
        m_children = std::make_unique<ControlList>(set, m_menu);
    } else {
        m_action = new QAction(owner);
    }
    // Each control owns its separator action, which relayout puts before the control when it
    // begins a group.
    m_separator = new QAction(owner);
    m_separator->setSeparator(true);
}

// The click connection needs a weak_ptr to the control, which cannot be made inside the
// constructor, so controls are made here.
std::shared_ptr<Control> Control::create(CommandBarSet& set, ControlList& parent, int type, bool temporary) {
    std::shared_ptr<Control> control(new Control(set, parent, type, temporary));
    // The action is the connection's context, so the connection ends with the action; the weak
    // pointer makes a click on a control with no handle left, or already retired, do nothing.
    QObject::connect(control->m_action, &QAction::triggered, control->m_action,
                     [weak = std::weak_ptr<Control>(control)] {
                         auto self = weak.lock();
                         if (self && self->alive()) {
                             self->m_set->dispatchClick(*self);
                         }
                     });
    return control;
}

Control::~Control() {
    // Children are orphaned, not retired: their Qt objects stay with the window, and handles still
    // held to them report the control as deleted.
    if (m_children) {
        m_children->orphanAll();
    }
}

bool Control::alive() const {
    // A control counts as dead once retired, once orphaned (no set) or when it has no action.
    return !m_deleted && m_set != nullptr && m_action != nullptr;
}

void Control::requireAlive() const {
    if (!alive()) {
        throw HostError("The control has been deleted");
    }
}

void Control::requireButton() const {
    requireAlive();
    // Face, style, hyperlink, click handlers and execute belong to buttons only; a pop-up throws.
    if (m_type != host::ControlButton) {
        throw HostError("A pop-up control has no such property");
    }
}

std::string Control::caption() const {
    requireAlive();
    return m_caption;
}

void Control::setCaption(const std::string& caption) {
    requireAlive();
    m_caption = caption;
    m_action->setText(qs(caption));
    // The caption can change an automatic-style button's look, so the look is applied again.
    m_parent->applyLook(*this);
}

std::string Control::tag() const {
    requireAlive();
    return m_tag;
}

void Control::setTag(const std::string& tag) {
    requireAlive();
    m_tag = tag;
}

std::string Control::tooltipText() const {
    requireAlive();
    return m_tooltip;
}

void Control::setTooltipText(const std::string& text) {
    requireAlive();
    m_tooltip = text;
    m_action->setToolTip(qs(text));
}

bool Control::beginGroup() const {
    requireAlive();
    return m_beginGroup;
}

void Control::setBeginGroup(bool begin) {
    requireAlive();
    m_beginGroup = begin;
    // The group flag decides where separators go, so the whole list is laid out again.
    m_parent->relayout();
}

bool Control::enabled() const {
    requireAlive();
    return m_action->isEnabled();
}

void Control::setEnabled(bool enabled) {
    requireAlive();
    m_action->setEnabled(enabled);
}

bool Control::temporary() const {
    requireAlive();
    return m_temporary;
}

void Control::deleteControl() {
    requireAlive();
    // The parent retires the control; this handle stays but is dead afterwards.
    m_parent->remove(*this);
}

int Control::faceId() const {
    requireButton();
    return m_faceId;
}

void Control::setFaceId(int face) {
    requireButton();
    m_faceId = face;
    refreshLook();
}

int Control::style() const {
    requireButton();
    return m_style;
}

void Control::setStyle(int style) {
    requireButton();
    // Only styles from ButtonAutomatic to ButtonIconAndCaption, inclusive, are accepted; the check
    // relies on their numeric order.
    if (style < host::ButtonAutomatic || style > host::ButtonIconAndCaption) {
        throw HostError("Invalid button style " + std::to_string(style));
    }
    m_style = style;
    refreshLook();
}

int Control::hyperlinkType() const {
    requireButton();
    return m_hyperlinkType;
}

void Control::setHyperlinkType(int type) {
    requireButton();
    // The hyperlink type only decides underlining: 0 plain, 1 or 2 underlined.
    if (type < 0 || type > 2) {
        throw HostError("Invalid hyperlink type " + std::to_string(type));
    }
    m_hyperlinkType = type;
    QFont font = m_action->font();
    font.setUnderline(type != 0);
    m_action->setFont(font);
}

host::SubscriptionPtr Control::onClick(ClickHandler handler) {
    requireButton();
    return m_click.subscribe(std::move(handler));
}

void Control::execute() {
    requireButton();
    // A disabled button throws instead of doing nothing; trigger then follows the same path as a
    // user's click.
    if (!m_action->isEnabled()) {
        throw HostError("The control is disabled");
    }
    m_action->trigger();
}

host::CommandBarControls& Control::controls() {
    requireAlive();
    // Only pop-ups have a child list.
    if (!m_children) {
        throw HostError("A button has no controls");
    }
    return *m_children;
}

int Control::toolButtonStyle() const {
    switch (m_style) {
    case host::ButtonIcon:
        return Qt::ToolButtonIconOnly;
    case host::ButtonCaption:
        return Qt::ToolButtonTextOnly;
    case host::ButtonIconAndCaption:
        return Qt::ToolButtonTextBesideIcon;
    default:
        // Automatic style shows the icon alone when there is one, otherwise the caption alone: a
        // button with face 0 and no built-in icon shows its text.
        return m_action != nullptr && !m_action->icon().isNull() ? Qt::ToolButtonIconOnly
                                                                 : Qt::ToolButtonTextOnly;
    }
}

void Control::refreshLook() {
    // Face 0 means the layout entry's built-in icon; a caption-only button shows no icon in menus.
    m_action->setIcon(m_faceId != 0 ? faceIcon(m_faceId) : m_builtInIcon);
    m_action->setIconVisibleInMenu(m_style != host::ButtonCaption);
    m_parent->applyLook(*this);
}

// Returns the control to its built-in state: key, caption, command, icon and shortcut come from
// the entry, while tag, tooltip, enabled and visible are reset, and a button also loses its face,
// style and hyperlink settings.
void Control::applyLayout(const ControlLayout& entry) {
    m_key = entry.key;
    m_caption = entry.caption.toStdString();
    m_tag.clear();
    m_tooltip.clear();
    m_beginGroup = entry.beginGroup;
    m_command = entry.command;
    m_builtInIcon = entry.icon;
    m_action->setText(entry.caption);
    m_action->setToolTip(QString());
    m_action->setShortcut(entry.shortcut);
    m_action->setEnabled(true);
    m_action->setVisible(true);
    m_action->setObjectName(qs(entry.key));
    if (m_menu) {
        m_menu->setObjectName(qs(entry.key));
    }
    if (m_type == host::ControlButton) {
        m_faceId = 0;
        m_style = host::ButtonAutomatic;
        m_hyperlinkType = 0;
        m_action->setFont(QFont());
    }
    // The icon is set last, so a face chosen before the reset does not survive it.
    m_action->setIcon(m_builtInIcon);
}

void Control::retire() {
    // A second retire returns at once.
    if (m_deleted) {
        return;
    }
    m_deleted = true;
    // Children are retired before the pop-up that holds them.
    if (m_children) {
        m_children->retireAll();
    }
    // Later, not now: the control may be going from inside its own click.
    if (m_menu) {
        // A pop-up's action belongs to its menu, so deleting the menu removes the action too.
        m_menu->deleteLater();
    } else if (m_action) {
        m_action->deleteLater();
    }
    if (m_separator) {
        m_separator->deleteLater();
    }
    // The parent link is cut while the set link stays; m_deleted alone keeps the control dead.
    m_parent = nullptr;
}

// Deletes no Qt objects; it only cuts the links upward, so nothing calls into a set or list that
// is being destroyed.
void Control::orphan() {
    if (m_children) {
        m_children->orphanAll();
    }
    m_set = nullptr;
    m_parent = nullptr;
}

void Control::raiseClick(host::CommandBarControl& clicked, bool& cancelDefault) {
    // Copied before the handlers run, so the failure reporter keeps the set it had at the start
    // even if a handler orphans this control.
    const CommandBarSet* set = m_set;
    m_click.raise(
        [set](const std::string& failure) {
            if (set != nullptr) {
                set->reportFailure("A command failed: " + failure);
            }
        },
        clicked, cancelDefault);
}

void Control::runBuiltInCommand() {
    if (m_command && alive()) {
        // A copy is called, so a command that resets the layout and replaces m_command does not
        // destroy the function while it runs.
        const auto command = m_command;
        command();
    }
}

// ------------------------------------------------------------------------------------------ ControlList

ControlList::ControlList(CommandBarSet& set, QWidget* container) : m_set(&set), m_container(container) {}

ControlList::~ControlList() {
    // Orphans its controls, so handles that outlive the list cannot reach it.
    orphanAll();
}

void ControlList::requireAlive() const {
    if (m_set == nullptr || m_container == nullptr) {
        throw HostError("The command bar is gone");
    }
}

int ControlList::count() {
    requireAlive();
    return static_cast<int>(m_controls.size());
}

std::shared_ptr<host::CommandBarControl> ControlList::item(int index) {
    requireAlive();
    // Places are 1-based: item(1) is the first control, and 0 or count+1 throws.
    if (index < 1 || index > static_cast<int>(m_controls.size())) {
        throw HostError("No control at place " + std::to_string(index));
    }
    return m_controls[static_cast<size_t>(index - 1)];
}

std::shared_ptr<host::CommandBarControl> ControlList::add(int type, int id, const std::string& parameter,
                                                          int before, bool temporary) {
    requireAlive();
    if (type != host::ControlButton && type != host::ControlPopup) {
        throw HostError("Control type " + std::to_string(type) + " is not supported");
    }
    // Only new custom controls can be added; any non-zero id throws, because no built-in controls
    // are looked up by id here.
    if (id != 0) {
        throw HostError("No built-in control has the id " + std::to_string(id));
    }
    const int count = static_cast<int>(m_controls.size());
    // 0 appends; 1 to count+1 makes the new control land at that place: in a bar of 3, before 1
    // puts it first and before 4 appends it.
    if (before < 0 || before > count + 1) {
        throw HostError("Invalid place " + std::to_string(before) + " in a bar of " + std::to_string(count) +
                        " controls");
    }
    auto control = Control::create(*m_set, *this, type, temporary);
    control->setParameter(parameter);
    const auto place = before == 0 ? m_controls.end() : m_controls.begin() + (before - 1);
    m_controls.insert(place, control);
    relayout();
    return control;
}

// An empty key never matches, so custom controls are never taken for built-in ones.
std::shared_ptr<Control> ControlList::builtIn(const std::string& key) const {
    for (const auto& control : m_controls) {
        if (control->alive() && !control->builtInKey().empty() && control->builtInKey() == key) {
            return control;
        }
    }
    return nullptr;
}

void ControlList::resetTo(const std::vector<ControlLayout>& entries) {
    requireAlive();
    std::vector<std::shared_ptr<Control>> kept;
    for (const ControlLayout& entry : entries) {
        // A live control with the same key and type is reused, so handles that add-ins hold stay
        // valid; a changed type gets a new control.
        auto control = builtIn(entry.key);
        if (!control || control->type() != entry.type) {
            control = Control::create(*m_set, *this, entry.type, false);
        }
        control->applyLayout(entry);
        // A pop-up's children are reset in turn to the entry's children.
        if (control->childList() != nullptr) {
            control->childList()->resetTo(entry.children);
        }
        kept.push_back(control);
    }
    // Everything not kept is retired: controls added by add-ins and built-ins that are no longer
    // in the layout.
    for (const auto& control : m_controls) {
        if (std::find(kept.begin(), kept.end(), control) == kept.end()) {
            control->retire();
        }
    }
    // The list now holds exactly the entries, in the entries' order.
    m_controls = std::move(kept);
    relayout();
}

void ControlList::remove(Control& control) {
    const auto found = std::find_if(m_controls.begin(), m_controls.end(),
                                    [&](const std::shared_ptr<Control>& c) { return c.get() == &control; });
    if (found == m_controls.end()) {
        return;
    }
    // The local copy keeps the control alive while it retires, even if the list held the last
    // reference.
    const auto keep = *found; // alive until it has retired
    m_controls.erase(found);
    keep->retire();
    relayout();
}

void ControlList::retireAll() {
    for (const auto& control : m_controls) {
        control->retire();
    }
    // Cleared only after every control has been marked dead.
    m_controls.clear();
}

void ControlList::orphanAll() {
    for (const auto& control : m_controls) {
        control->orphan();
    }
    // The container link is kept; with no set, requireAlive throws.
    m_set = nullptr;
}

void ControlList::relayout() {
    if (m_container == nullptr) {
        return;
    }
    QList<QAction*> wanted;
    for (const auto& control : m_controls) {
        if (control->action() == nullptr) {
            continue;
        }
        // A separator goes only between controls: a group start at the very beginning gets none.
        // For [A, B beginning a group] the actions are A, separator, B.
        if (control->startsGroup() && !wanted.isEmpty()) {
            wanted.append(control->separator());
        }
        wanted.append(control->action());
    }
    // Any action on the container that is not wanted is removed, including the separator of a
    // control whose group flag was cleared.
    for (QAction* present : m_container->actions()) {
        if (!wanted.contains(present)) {
            m_container->removeAction(present);
        }
    }
    // Moves only what is out of place, so the widgets of controls that stay are kept.
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        // Read again at each step because the previous insert changed it. With present [A, C] and
        // wanted [A, B, C], step 1 inserts B before C and step 2 matches.
        const QList<QAction*> present = m_container->actions();
        if (i < present.size() && present[i] == wanted[i]) {
            continue;
        }
        // A null "before" appends; inserting an action already present moves it.
        m_container->insertAction(i < present.size() ? present[i] : nullptr, wanted[i]);
    }
    // Looks are applied after the layout, since the toolbar may have made new buttons for the
    // actions.
    for (const auto& control : m_controls) {
        applyLook(*control);
    }
}

void ControlList::applyLook(const Control& control) {
    // Only toolbars have a button per action; for menus and the menu bar there is nothing to do.
    auto* toolbar = qobject_cast<QToolBar*>(m_container.data());
    if (toolbar == nullptr || control.action() == nullptr) {
        return;
    }
    if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(control.action()))) {
        button->setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(control.toolButtonStyle()));
        if (control.menu() != nullptr) {
            // A pop-up on a toolbar opens its menu on any press.
            button->setPopupMode(QToolButton::InstantPopup);
        }
    }
}

// Recurses into pop-ups and passes only their leaf buttons, never the pop-ups themselves; dead
// controls and everything under them are skipped.
void ControlList::forEachButton(const std::function<void(const std::shared_ptr<Control>&)>& callback) const {
    for (const auto& control : m_controls) {
        if (!control->alive()) {
            continue;
        }
        if (control->childList() != nullptr) {
            control->childList()->forEachButton(callback);
        } else {
            callback(control);
        }
    }
}

// -------------------------------------------------------------------------------------------------- Bar

Bar::Bar(CommandBarSet& set, Kind kind, const std::string& name, QWidget* widget, bool builtIn,
         bool temporary)
    : m_set(&set), m_kind(kind), m_name(name), m_builtIn(builtIn), m_temporary(temporary), m_widget(widget),
      m_controls(std::make_unique<ControlList>(set, widget)) {}

// A menu Bar is a view of a built-in pop-up in the menu bar: its widget is the pop-up's menu, it
// has no ControlList of its own, and item() makes a new one on each call.
Bar::Bar(CommandBarSet& set, std::shared_ptr<Control> popup)
    : m_set(&set), m_kind(Kind::Menu), m_name(popup->builtInKey()), m_builtIn(true), m_temporary(false),
      m_widget(popup->menu()), m_popup(std::move(popup)) {}

Bar::~Bar() = default;

bool Bar::alive() const {
    if (m_deleted || m_set == nullptr) {
        return false;
    }
    // A menu view lives as long as its pop-up control; any other bar as long as its widget.
    return m_kind == Kind::Menu ? m_popup->alive() : m_widget != nullptr;
}

void Bar::requireAlive() const {
    if (!alive()) {
        throw HostError("The command bar is gone");
    }
}

std::string Bar::name() const {
    requireAlive();
    return m_name;
}

bool Bar::visible() const {
    requireAlive();
    if (m_kind == Kind::Menu) {
        // Visibility goes through the pop-up's action, which shows or hides the menu's title in
        // the menu bar; the QMenu's own visibility only says whether it is open.
        return m_popup->action()->isVisible();
    }
    // isHidden rather than isVisible, so a toolbar set visible reads as visible even before the
    // window is shown.
    return !m_widget->isHidden();
}

void Bar::setVisible(bool visible) {
    requireAlive();
    if (m_kind == Kind::Menu) {
        m_popup->action()->setVisible(visible);
    } else {
        m_widget->setVisible(visible);
    }
}

host::CommandBarControls& Bar::controls() {
    requireAlive();
    if (m_kind == Kind::Menu) {
        return m_popup->controls();
    }
    return *m_controls;
}

void Bar::deleteBar() {
    requireAlive();
    // Only bars made by add() are not built-in.
    if (m_builtIn) {
        throw HostError("The built-in command bar \"" + m_name + "\" cannot be deleted");
    }
    m_set->removeBar(*this);
    m_deleted = true;
}

void Bar::reset() {
    requireAlive();
    if (!m_builtIn) {
        throw HostError("The command bar \"" + m_name + "\" has no built-in layout to reset to");
    }
    if (m_kind == Kind::Menu) {
        // A name missing from the layout leaves the menu unchanged.
        if (const ControlLayout* entry = m_set->builtInMenu(m_name)) {
            m_popup->childList()->resetTo(entry->children);
        }
        return;
    }
    // builtInLayout gives the Standard layout to any bar other than the menu bar.
    m_controls->resetTo(m_set->builtInLayout(*this));
}

void Bar::orphan() {
    // Menu views have no list; only their set link is cut.
    if (m_controls) {
        m_controls->orphanAll();
    }
    m_set = nullptr;
}

// -------------------------------------------------------------------------------------- CommandBarSet

namespace {
constexpr const char* kMenuBarName = "Menu Bar";
constexpr const char* kStandardName = "Standard";
} // namespace

CommandBarSet::CommandBarSet(QMainWindow& window, std::vector<ControlLayout> menuBarLayout,
                             std::vector<ControlLayout> standardLayout)
    : m_window(&window), m_menuBarLayout(std::move(menuBarLayout)),
      m_standardLayout(std::move(standardLayout)) {
    QMenuBar* menuBar = window.menuBar();
    menuBar->setObjectName(kMenuBarName);
    m_menuBar = std::make_shared<Bar>(*this, Bar::Kind::MenuBar, kMenuBarName, menuBar, true, false);
    // The menu bar is filled from its layout first, then the Standard toolbar from its own.
    m_menuBar->ownControls()->resetTo(m_menuBarLayout);

    auto* standard = new QToolBar(QString::fromLatin1(kStandardName), &window);
    standard->setObjectName(kStandardName);
    window.addToolBar(Qt::TopToolBarArea, standard);
    auto bar = std::make_shared<Bar>(*this, Bar::Kind::Toolbar, kStandardName, standard, true, false);
    bar->ownControls()->resetTo(m_standardLayout);
    m_toolbars.push_back(bar);
}

CommandBarSet::~CommandBarSet() {
    // Everything is orphaned, so handles that add-ins hold after the set is gone throw "gone"
    // instead of reaching it.
    m_menuBar->orphan();
    for (const auto& bar : m_toolbars) {
        bar->orphan();
    }
}

int CommandBarSet::count() {
    if (m_window == nullptr) {
        throw HostError("The explorer is closed");
    }
    int menus = 0;
    for (const auto& control : m_menuBar->ownControls()->controls()) {
        if (control->alive() && builtInMenu(control->builtInKey()) != nullptr) {
            ++menus;
        }
    }
    // The count is the menu bar, plus each toolbar, plus each built-in menu now in the menu bar:
    // Standard alone with File and Edit menus gives 1+1+2 = 4.
    return 1 + static_cast<int>(m_toolbars.size()) + menus;
}

std::shared_ptr<host::CommandBar> CommandBarSet::item(const std::string& name) {
    if (m_window == nullptr) {
        throw HostError("The explorer is closed");
    }
    // Names are matched exactly, the menu bar first, then the toolbars, then the built-in menus.
    if (name == kMenuBarName) {
        return m_menuBar;
    }
    for (const auto& bar : m_toolbars) {
        if (bar->alive() && bar->name() == name) {
            return bar;
        }
    }
    if (builtInMenu(name) != nullptr) {
        if (auto popup = m_menuBar->ownControls()->builtIn(name)) {
            return std::make_shared<Bar>(*this, popup);
        }
    }
    throw HostError("No command bar is named \"" + name + "\"");
}

std::shared_ptr<host::CommandBar> CommandBarSet::add(const std::string& name, int position, bool menuBar,
                                                     bool temporary) {
    if (m_window == nullptr) {
        throw HostError("The explorer is closed");
    }
    if (menuBar) {
        throw HostError("The explorer has one menu bar; another cannot be added");
    }
    // The position is checked before any name is made up, so an invalid one throws with nothing
    // changed.
    const Qt::ToolBarArea area = areaFor(position);
    std::string barName = name;
    // An empty name gets the first free "Custom n": "Custom 1" if no bar has it, otherwise "Custom
    // 2", and so on; a throwing item() marks a name as free.
    for (int n = 1; barName.empty(); ++n) {
        const std::string candidate = "Custom " + std::to_string(n);
        try {
            item(candidate);
        } catch (const HostError&) {
            barName = candidate;
        }
    }
    try {
        // Finding the name, a built-in menu's included, means a clash.
        item(barName);
    } catch (const HostError&) {
        auto* toolbar = new QToolBar(qs(barName), m_window);
        toolbar->setObjectName(qs(barName));
        m_window->addToolBar(area, toolbar);
        toolbar->hide(); // a new bar shows once it is made visible
        auto bar = std::make_shared<Bar>(*this, Bar::Kind::Toolbar, barName, toolbar, false, temporary);
        m_toolbars.push_back(bar);
        return bar;
    }
    throw HostError("A command bar named \"" + barName + "\" exists already");
}

const ControlLayout* CommandBarSet::builtInMenu(const std::string& name) const {
    for (const ControlLayout& entry : m_menuBarLayout) {
        // Only pop-up entries of the menu-bar layout count as menus.
        if (entry.type == host::ControlPopup && entry.key == name) {
            return &entry;
        }
    }
    return nullptr;
}

const std::vector<ControlLayout>& CommandBarSet::builtInLayout(const Bar& bar) const {
    return &bar == m_menuBar.get() ? m_menuBarLayout : m_standardLayout;
}

void CommandBarSet::removeBar(Bar& bar) {
    const auto found = std::find_if(m_toolbars.begin(), m_toolbars.end(),
                                    [&](const std::shared_ptr<Bar>& b) { return b.get() == &bar; });
    if (found == m_toolbars.end()) {
        return;
    }
    // Keeps the bar alive while it is torn down.
    const auto keep = *found;
    m_toolbars.erase(found);
    // Its controls are retired before the widget leaves the window, so their handles report
    // deletion.
    bar.ownControls()->retireAll();
    if (auto* toolbar = qobject_cast<QToolBar*>(bar.widget())) {
        m_window->removeToolBar(toolbar);
        // Deleted later, since the removal may come from a click on one of the bar's own buttons.
        toolbar->deleteLater();
    }
}

std::vector<std::shared_ptr<Bar>> CommandBarSet::toolbars() const {
    return m_toolbars;
}

void CommandBarSet::forEachButton(
    const std::function<void(const std::shared_ptr<Control>&)>& callback) const {
    m_menuBar->ownControls()->forEachButton(callback);
    for (const auto& bar : m_toolbars) {
        bar->ownControls()->forEachButton(callback);
    }
}

void CommandBarSet::dispatchClick(Control& clicked) {
    if (m_dispatcher) {
        // Called through a copy, so the dispatcher can be replaced while it runs.
        const auto dispatcher = m_dispatcher;
        dispatcher(clicked);
    } else {
        // With no dispatcher, tag matching covers this set's buttons only.
        raiseClick({this}, clicked);
    }
}

void CommandBarSet::reportFailure(const std::string& text) const {
    if (m_reporter) {
        m_reporter(text);
    }
}

void raiseClick(const std::vector<CommandBarSet*>& sets, Control& clicked) {
    // The shared handle keeps the control alive while handlers run, even if one of them deletes
    // it.
    const auto self = clicked.shared_from_this();
    std::vector<std::shared_ptr<Control>> targets{self};
    const std::string tag = clicked.tag();
    // An untagged button raises only its own handlers; with a tag, every other live button of the
    // given sets with the same tag is raised too, after the clicked one.
    if (!tag.empty()) {
        for (CommandBarSet* set : sets) {
            set->forEachButton([&](const std::shared_ptr<Control>& button) {
                if (button != self && button->tag() == tag) {
                    targets.push_back(button);
                }
            });
        }
    }
    bool cancelDefault = false;
    for (const auto& target : targets) {
        // Every target's handlers get the clicked control and share one cancel flag, so any of
        // them can stop the built-in command.
        target->raiseClick(clicked, cancelDefault);
    }
    if (!cancelDefault) {
        // Only the clicked control's built-in command runs, once, and runBuiltInCommand skips it
        // if a handler deleted the control.
        self->runBuiltInCommand();
    }
}

} // namespace mailhost
