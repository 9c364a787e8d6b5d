/*
 * Keeps the add-in's command bars as plain objects in the bridge: CommandBarModel owns the menu
 * bar and any toolbars, each ModelBar owns a ModelControls list, and each pop-up control owns a
 * nested ModelControls for its children. Every change the extension can see ends in the model's
 * changed(), which calls the listener so a fresh view() can be sent. Each control takes a number
 * from the model's counter when made, and click(number) finds a live button by it and hands it to
 * dispatchClick. Removal retires a control and everything below it instead of freeing it, so
 * pointers the add-in still holds stay valid but throw HostError.
 */
#include "tbhost/CommandBarModel.h"

#include <QJsonArray>

#include <algorithm>

namespace tbhost {

using host::HostError;

namespace {

// Thunderbird's menu bar, as the add-in finds it by name.
const char* const kBuiltInMenus[] = {"File", "Edit", "View", "Go", "Message", "Tools", "Help"};
// item() answers this name with the menu bar itself rather than searching the toolbars.
const char* const kMenuBarName = "Menu Bar";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// ------------------------------------------------------------------------------------------ ModelControl

ModelControl::ModelControl(CommandBarModel& model, ModelControls& parent, int type, bool temporary,
                           bool builtIn, std::string caption)
    : m_model(&model), m_parent(&parent), m_type(type), m_temporary(temporary), m_builtIn(builtIn),
      m_number(model.nextNumber()), m_caption(std::move(caption)) {
    // Only a pop-up gets a child list; for a button m_children stays null, which is what makes
    // controls() throw and view() omit "children".
    if (type == host::ControlPopup) {
        m_children = std::make_unique<ModelControls>(model);
    }
}

// retire() sets m_deleted, so every accessor that starts with this check throws on a removed
// control instead of acting on it.
void ModelControl::requireAlive() const {
    if (m_deleted) {
        throw HostError("The control has been deleted");
    }
}

// Face, style, hyperlink type and Click exist only on buttons; a pop-up or a removed control
// throws here.
void ModelControl::requireButton() const {
    requireAlive();
    if (m_type != host::ControlButton) {
        throw HostError("A pop-up control has no such property");
    }
}

void ModelControl::changed() {
    m_model->changed();
}

std::string ModelControl::caption() const {
    requireAlive();
    return m_caption;
}

void ModelControl::setCaption(const std::string& caption) {
    requireAlive();
    m_caption = caption;
    changed();
}

std::string ModelControl::tag() const {
    requireAlive();
    return m_tag;
}

// The tag is not part of view(), so changing it does not call changed(); the same holds for face
// id, style and hyperlink type below.
void ModelControl::setTag(const std::string& tag) {
    requireAlive();
    m_tag = tag;
}

std::string ModelControl::tooltipText() const {
    requireAlive();
    return m_tooltip;
}

void ModelControl::setTooltipText(const std::string& text) {
    requireAlive();
    m_tooltip = text;
    changed();
}

bool ModelControl::beginGroup() const {
    requireAlive();
    return m_beginGroup;
}

void ModelControl::setBeginGroup(bool begin) {
    requireAlive();
    m_beginGroup = begin;
    changed();
}

bool ModelControl::enabled() const {
    requireAlive();
    return m_enabled;
}

void ModelControl::setEnabled(bool enabled) {
    requireAlive();
    m_enabled = enabled;
    changed();
}

bool ModelControl::temporary() const {
    requireAlive();
    return m_temporary;
}

void ModelControl::deleteControl() {
    requireAlive();
    // Removal goes through the parent so its vector drops the control and retires it; a second
    // delete throws at requireAlive because the first already marked it deleted.
    m_parent->remove(*this);
}

int ModelControl::faceId() const {
    requireButton();
    return m_faceId;
}

void ModelControl::setFaceId(int face) {
    requireButton();
    m_faceId = face;
}

int ModelControl::style() const {
    requireButton();
    return m_style;
}

void ModelControl::setStyle(int style) {
    requireButton();
    // Only styles from host::ButtonAutomatic to host::ButtonIconAndCaption are stored; anything
    // else throws and keeps the old style.
    if (style < host::ButtonAutomatic || style > host::ButtonIconAndCaption) {
        throw HostError("Invalid button style " + std::to_string(style));
    }
    m_style = style;
}

int ModelControl::hyperlinkType() const {
    requireButton();
    return m_hyperlinkType;
}

void ModelControl::setHyperlinkType(int type) {
    requireButton();
    // Only 0, 1 and 2 are accepted.
    if (type < 0 || type > 2) {
        throw HostError("Invalid hyperlink type " + std::to_string(type));
    }
    m_hyperlinkType = type;
}

host::SubscriptionPtr ModelControl::onClick(ClickHandler handler) {
    requireButton();
    return m_click.subscribe(std::move(handler));
}

void ModelControl::execute() {
    requireAlive();
    // Goes through the same dispatch as a user's click, so a disabled control does nothing and a
    // tagged one also fires its tag-mates.
    m_model->dispatchClick(*this);
}

host::CommandBarControls& ModelControl::controls() {
    requireAlive();
    if (!m_children) {
        throw HostError("A button has no controls");
    }
    return *m_children;
}

// Marks this control and its whole subtree dead without detaching anything; detaching from the
// parent's vector is remove()'s job.
void ModelControl::retire() {
    m_deleted = true;
    if (m_children) {
        m_children->retireAll();
    }
}

void ModelControl::raiseClick(host::CommandBarControl& clicked, bool& cancelDefault) {
    // The first argument receives the failure text of a handler that fails, and it reaches the
    // model's reporter prefixed "A command failed: ".
    m_click.raise([this](const std::string& failure) { m_model->report("A command failed: " + failure); },
                  clicked, cancelDefault);
}

QJsonObject ModelControl::view() const {
    // The id is the control's number, which the extension sends back to click(number).
    QJsonObject entry{{QStringLiteral("id"), m_number},
                      {QStringLiteral("caption"), qs(m_caption)},
                      {QStringLiteral("tooltip"), qs(m_tooltip)},
                      {QStringLiteral("enabled"), m_enabled},
                      {QStringLiteral("group"), m_beginGroup}};
    // Only pop-ups carry "children", filled recursively so nested pop-ups nest in the JSON too.
    if (m_children) {
        QJsonArray children;
        for (const auto& child : m_children->list()) {
            children.append(child->view());
        }
        entry.insert(QStringLiteral("children"), children);
    }
    return entry;
}

// ----------------------------------------------------------------------------------------- ModelControls

int ModelControls::count() {
    return static_cast<int>(m_controls.size());
}

std::shared_ptr<host::CommandBarControl> ModelControls::item(int index) {
    // Indexes are one-based: with three controls only 1 to 3 are valid.
    if (index < 1 || index > count()) {
        throw HostError("Invalid index " + std::to_string(index));
    }
    return m_controls[static_cast<size_t>(index - 1)];
}

std::shared_ptr<host::CommandBarControl>
ModelControls::add(int type, int /*id*/, const std::string& /*parameter*/, int before, bool temporary) {
    // Only buttons and pop-ups can be added; the id and parameter arguments are ignored.
    if (type != host::ControlButton && type != host::ControlPopup) {
        throw HostError("Unsupported control type " + std::to_string(type));
    }
    // A position of 0 appends; 1 to count()+1 makes the new control that index, so with two
    // controls 1 puts it first and 3 appends.
    if (before < 0 || before > count() + 1) {
        throw HostError("Invalid position " + std::to_string(before));
    }
    auto control = std::make_shared<ModelControl>(*m_model, *this, type, temporary, false, std::string());
    const auto at = before == 0 ? m_controls.end() : m_controls.begin() + (before - 1);
    m_controls.insert(at, control);
    m_model->changed();
    return control;
}

// Used only to build the seven built-in menus; it skips the checks and sends no change notice.
std::shared_ptr<ModelControl> ModelControls::addBuiltIn(int type, const std::string& caption) {
    auto control = std::make_shared<ModelControl>(*m_model, *this, type, false, true, caption);
    m_controls.push_back(control);
    return control;
}

void ModelControls::remove(ModelControl& control) {
    const auto found = std::find_if(m_controls.begin(), m_controls.end(),
                                    [&](const auto& c) { return c.get() == &control; });
    // A control not in this list is ignored.
    if (found == m_controls.end()) {
        return;
    }
    // The copy keeps the control alive after erase so retire() can still run on it.
    const std::shared_ptr<ModelControl> keep = *found;
    m_controls.erase(found);
    keep->retire();
    m_model->changed();
}

// Built-in controls stay and have their own pop-ups reset in turn; the add-in's controls are
// retired along with everything under them.
void ModelControls::resetToBuiltIn() {
    std::vector<std::shared_ptr<ModelControl>> kept;
    for (const auto& control : m_controls) {
        if (control->builtIn()) {
            if (control->children()) {
                control->children()->resetToBuiltIn();
            }
            kept.push_back(control);
        } else {
            control->retire();
        }
    }
    m_controls = std::move(kept);
    m_model->changed();
}

// The entries stay in the vector but are marked dead, so later walks skip them.
void ModelControls::retireAll() {
    for (const auto& control : m_controls) {
        control->retire();
    }
}

// ---------------------------------------------------------------------------------------------- ModelBar

ModelBar::ModelBar(CommandBarModel& model, std::string name, bool builtIn, bool menuBar)
    : m_model(&model), m_name(std::move(name)), m_builtIn(builtIn), m_menuBar(menuBar),
      m_controls(std::make_unique<ModelControls>(model)) {}

// This bar has no controls of its own; it shows the pop-up's children, and its name is the caption
// at the time it is made.
ModelBar::ModelBar(CommandBarModel& model, std::shared_ptr<ModelControl> popup)
    : m_model(&model), m_builtIn(true), m_menuBar(false), m_popup(std::move(popup)) {
    m_name = m_popup->caption();
}

// A bar seen over a pop-up dies with that pop-up.
bool ModelBar::alive() const {
    return !m_deleted && (!m_popup || m_popup->alive());
}

void ModelBar::requireAlive() const {
    if (!alive()) {
        throw HostError("The command bar has been deleted");
    }
}

std::string ModelBar::name() const {
    requireAlive();
    return m_name;
}

bool ModelBar::visible() const {
    requireAlive();
    return m_visible;
}

void ModelBar::setVisible(bool visible) {
    requireAlive();
    m_visible = visible;
    m_model->changed();
}

host::CommandBarControls& ModelBar::controls() {
    requireAlive();
    return m_popup ? m_popup->controls() : *m_controls;
}

void ModelBar::deleteBar() {
    requireAlive();
    // Built-in bars, which include the menu bar and any menu seen as a bar, cannot be deleted.
    if (m_builtIn) {
        throw HostError("The built-in command bar \"" + m_name + "\" cannot be deleted");
    }
    // The bar is marked dead and its controls retired before the model drops it and sends the
    // change notice.
    m_deleted = true;
    m_controls->retireAll();
    m_model->removeBar(*this);
}

void ModelBar::reset() {
    requireAlive();
    if (!m_builtIn) {
        throw HostError("Only a built-in command bar can be reset");
    }
    if (m_popup) {
        m_popup->children()->resetToBuiltIn();
    } else {
        m_controls->resetToBuiltIn();
    }
    m_model->changed();
}

// --------------------------------------------------------------------------------------- CommandBarModel

CommandBarModel::CommandBarModel() {
    // The menu bar comes first, then the seven built-in menus, which therefore take control
    // numbers 1 to 7.
    m_menuBar = std::make_shared<ModelBar>(*this, kMenuBarName, true, true);
    for (const char* menu : kBuiltInMenus) {
        m_menuBar->ownControls().addBuiltIn(host::ControlPopup, menu);
    }
}

CommandBarModel::~CommandBarModel() {
    // Retiring on destruction makes each call on a control the add-in still holds throw before it
    // could reach the model through its pointer.
    retireAll();
}

void CommandBarModel::retireAll() {
    m_menuBar->ownControls().retireAll();
    for (const auto& bar : m_toolbars) {
        bar->ownControls().retireAll();
    }
}

int CommandBarModel::count() {
    // Counts the menu bar, every control on it and each toolbar: a fresh model gives 1 + 7 + 0 =
    // 8.
    return 1 + static_cast<int>(m_menuBar->ownControls().list().size()) + static_cast<int>(m_toolbars.size());
}

std::shared_ptr<host::CommandBar> CommandBarModel::item(const std::string& name) {
    if (name == kMenuBarName) {
        return m_menuBar;
    }
    // The menu of actions on a message is Thunderbird's "Message" menu.
    if (name == "Actions") {
        // "Actions" is answered with the "Message" menu, seen as a bar.
        return item("Message");
    }
    for (const auto& bar : m_toolbars) {
        if (bar->alive() && bar->name() == name) {
            return bar;
        }
    }
    for (const auto& control : m_menuBar->ownControls().list()) {
        if (control->builtIn() && control->type() == host::ControlPopup && control->caption() == name) {
            // Each lookup wraps the menu in a new ModelBar, so two calls give different bar
            // objects over the same controls.
            return std::make_shared<ModelBar>(*this, control);
        }
    }
    throw HostError("No command bar named \"" + name + "\"");
}

std::shared_ptr<host::CommandBar> CommandBarModel::add(const std::string& name, int position, bool menuBar,
                                                       bool /*temporary*/) {
    if (menuBar) {
        throw HostError("Thunderbird has one menu bar; another cannot be added");
    }
    // Only positions from host::BarLeft to host::BarFloating are accepted.
    if (position < host::BarLeft || position > host::BarFloating) {
        throw HostError("Invalid command bar position " + std::to_string(position));
    }
    // Names must be unique among live toolbars, since item() returns the first toolbar with the
    // name.
    for (const auto& bar : m_toolbars) {
        if (bar->alive() && bar->name() == name) {
            throw HostError("A command bar named \"" + name + "\" exists already");
        }
    }
    auto bar = std::make_shared<ModelBar>(*this, name, false, false);
    m_toolbars.push_back(bar);
    changed();
    return bar;
}

void CommandBarModel::removeBar(ModelBar& bar) {
    std::erase_if(m_toolbars, [&](const auto& b) { return b.get() == &bar; });
    changed();
}

void CommandBarModel::report(const std::string& text) const {
    // Without a reporter, failure texts are dropped.
    if (m_reporter) {
        m_reporter(text);
    }
}

void CommandBarModel::changed() {
    if (m_listener) {
        m_listener();
    }
}

QJsonObject CommandBarModel::view() const {
    std::vector<std::shared_ptr<ModelControl>> popups;
    for (const auto& control : m_menuBar->ownControls().list()) {
        if (!control->builtIn() && control->alive()) {
            popups.push_back(control);
        }
    }
    QJsonArray entries;
    QString title = QStringLiteral("Tavrilo");
    // A single add-in pop-up becomes the whole menu, titled by its trimmed caption: " Tools "
    // gives "Tools". A lone button on the menu bar has no children and falls to the other branch,
    // shown as one entry under the title "Tavrilo".
    if (popups.size() == 1 && popups.front()->children()) {
        title = qs(popups.front()->caption()).trimmed();
        entries = popups.front()->view().value(QStringLiteral("children")).toArray();
    } else {
        for (const auto& popup : popups) {
            entries.append(popup->view());
        }
    }
    // Commands an add-in put into the menu of actions on a message: shown beside a displayed message.
    QJsonArray itemCommands;
    // Only live add-in buttons placed directly in the built-in "Message" menu are listed; buttons
    // inside pop-ups there are not.
    for (const auto& control : m_menuBar->ownControls().list()) {
        if (control->builtIn() && control->caption() == "Message" && control->children()) {
            for (const auto& command : control->children()->list()) {
                if (!command->builtIn() && command->alive() && command->type() == host::ControlButton) {
                    itemCommands.append(command->view());
                }
            }
        }
    }
    return QJsonObject{{QStringLiteral("title"), title},
                       {QStringLiteral("entries"), entries},
                       {QStringLiteral("itemCommands"), itemCommands}};
}

void CommandBarModel::forEachButton(
    const std::function<void(const std::shared_ptr<ModelControl>&)>& callback) const {
    // Walks depth first, menu bar before toolbars; dead controls and everything below them are
    // skipped, and pop-ups are entered but never passed to the callback.
    std::function<void(const ModelControls&)> walk = [&](const ModelControls& list) {
        for (const auto& control : list.list()) {
            if (!control->alive()) {
                continue;
            }
            if (control->type() == host::ControlButton) {
                callback(control);
            } else if (control->children()) {
                walk(*control->children());
            }
        }
    };
    walk(m_menuBar->ownControls());
    for (const auto& bar : m_toolbars) {
        walk(bar->ownControls());
    }
}

std::shared_ptr<ModelControl>
CommandBarModel::find(const std::function<bool(const ModelControl&)>& wanted) const {
    std::shared_ptr<ModelControl> found;
    // The walk cannot stop early, so it runs to the end and keeps only the first match.
    forEachButton([&](const std::shared_ptr<ModelControl>& control) {
        if (!found && wanted(*control)) {
            found = control;
        }
    });
    return found;
}

bool CommandBarModel::click(int number) {
    // Only buttons are searched, so a pop-up's number gives false.
    const auto control = find([number](const ModelControl& c) { return c.number() == number; });
    if (!control) {
        return false;
    }
    dispatchClick(*control);
    return true;
}

bool CommandBarModel::clickCaption(const std::string& caption) {
    const auto control = find([&caption](const ModelControl& c) { return c.caption() == caption; });
    if (!control) {
        return false;
    }
    dispatchClick(*control);
    return true;
}

void CommandBarModel::dispatchClick(ModelControl& clicked) {
    // Clicks on removed or disabled controls are silently dropped.
    if (!clicked.alive() || !clicked.enabled()) {
        return;
    }
    // Holding a reference keeps the clicked control alive even if a handler deletes it.
    const std::shared_ptr<ModelControl> hold = clicked.shared_from_this();
    const std::string tag = clicked.tag();
    // Targets are collected before any handler runs, so controls added by a handler are not called
    // this time, and one removed by an earlier handler is skipped by the check below.
    std::vector<std::shared_ptr<ModelControl>> targets{hold};
    if (!tag.empty()) {
        forEachButton([&](const std::shared_ptr<ModelControl>& control) {
            if (control != hold && control->tag() == tag) {
                targets.push_back(control);
            }
        });
    }
    // One flag is shared by every handler, so a later handler sees what an earlier one set.
    bool cancelDefault = false;
    for (const auto& target : targets) {
        if (target->alive()) {
            // Each target receives the clicked control, not itself, as the control that was
            // clicked.
            target->raiseClick(*hold, cancelDefault);
        }
    }
}

} // namespace tbhost
