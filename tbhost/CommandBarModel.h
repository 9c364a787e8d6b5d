#pragma once

// Command bars without widgets: the bars, pop-ups and buttons the add-in makes live here, in the bridge;
// the extension is sent what they look like after every change and sends clicks back by control number.
// The built-in bars are Thunderbird's menu bar ("Menu Bar") with its menus ("File", "Edit", "View", "Go",
// "Message", "Tools", "Help"); an add-in may add toolbars of its own. Objects handed out live on after
// their control or bar is gone; every call on them then fails with host::HostError.

#include "hostapi/HostApi.h"
#include "mailhost/Events.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tbhost {

class CommandBarModel;
class ModelControls;

class ModelControl final : public host::CommandBarControl, public std::enable_shared_from_this<ModelControl> {
public:
    ModelControl(CommandBarModel& model, ModelControls& parent, int type, bool temporary, bool builtIn,
                 std::string caption);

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

    int number() const { return m_number; }
    bool alive() const { return !m_deleted; }
    bool builtIn() const { return m_builtIn; }
    ModelControls* children() const { return m_children.get(); }
    void retire();
    void raiseClick(host::CommandBarControl& clicked, bool& cancelDefault);
    // What the extension shows of it: {"id","caption","tooltip","enabled","group","children"}.
    QJsonObject view() const;

private:
    void requireAlive() const;
    void requireButton() const;
    void changed();

    CommandBarModel* m_model;
    ModelControls* m_parent;
    const int m_type;
    const bool m_temporary;
    const bool m_builtIn;
    const int m_number;
    std::string m_caption;
    std::string m_tag;
    std::string m_tooltip;
    bool m_beginGroup = false;
    bool m_enabled = true;
    bool m_deleted = false;
    int m_faceId = 0;
    int m_style = host::ButtonAutomatic;
    int m_hyperlinkType = 0;
    std::unique_ptr<ModelControls> m_children;
    mailhost::Event<host::CommandBarControl&, bool&> m_click;
};

class ModelControls final : public host::CommandBarControls {
public:
    explicit ModelControls(CommandBarModel& model) : m_model(&model) {}
    int count() override;
    std::shared_ptr<host::CommandBarControl> item(int index) override;
    std::shared_ptr<host::CommandBarControl> add(int type, int id = 0, const std::string& parameter = "",
                                                 int before = 0, bool temporary = false) override;

    std::shared_ptr<ModelControl> addBuiltIn(int type, const std::string& caption);
    const std::vector<std::shared_ptr<ModelControl>>& list() const { return m_controls; }
    void remove(ModelControl& control);
    // Drops every control an add-in put here, in pop-ups below too.
    void resetToBuiltIn();
    void retireAll();

private:
    CommandBarModel* m_model;
    std::vector<std::shared_ptr<ModelControl>> m_controls;
};

class ModelBar final : public host::CommandBar {
public:
    // A bar with controls of its own (the menu bar, a toolbar).
    ModelBar(CommandBarModel& model, std::string name, bool builtIn, bool menuBar);
    // A built-in menu of the menu bar, seen as a bar.
    ModelBar(CommandBarModel& model, std::shared_ptr<ModelControl> popup);

    std::string name() const override;
    bool visible() const override;
    void setVisible(bool visible) override;
    host::CommandBarControls& controls() override;
    void deleteBar() override;
    void reset() override;

    bool alive() const;
    bool builtIn() const { return m_builtIn; }
    bool isMenuBar() const { return m_menuBar; }
    ModelControls& ownControls() { return *m_controls; }

private:
    void requireAlive() const;

    CommandBarModel* m_model;
    std::string m_name;
    const bool m_builtIn;
    const bool m_menuBar;
    bool m_visible = true;
    bool m_deleted = false;
    std::unique_ptr<ModelControls> m_controls;
    std::shared_ptr<ModelControl> m_popup;
};

class CommandBarModel final : public host::CommandBars {
public:
    CommandBarModel();
    ~CommandBarModel() override;
    CommandBarModel(const CommandBarModel&) = delete;
    CommandBarModel& operator=(const CommandBarModel&) = delete;

    int count() override;
    std::shared_ptr<host::CommandBar> item(const std::string& name) override;
    std::shared_ptr<host::CommandBar> add(const std::string& name, int position, bool menuBar,
                                          bool temporary) override;

    // Told after every change of what the extension shows.
    void setChangeListener(std::function<void()> listener) { m_listener = std::move(listener); }
    void changed();
    int nextNumber() { return ++m_lastNumber; }
    void removeBar(ModelBar& bar);

    // What the extension shows: {"title": caption, "entries": [...]}. The entries are the add-in's pop-ups on
    // the menu bar (the contents of the only one, or one sub-menu each); the menu bar is where an add-in
    // puts its whole menu.
    QJsonObject view() const;
    // Clicks the live control with that number as a user would; false when there is none.
    bool click(int number);
    // Clicks the first live button whose caption is that text, searching the menu bar then the toolbars.
    bool clickCaption(const std::string& caption);
    // Raises Click on the clicked button and every live button sharing its non-empty tag. A handler that
    // throws is reported and the others still run.
    void dispatchClick(ModelControl& clicked);
    void setFailureReporter(std::function<void(const std::string&)> reporter) {
        m_reporter = std::move(reporter);
    }
    void report(const std::string& text) const;
    // Every bar's controls gone: at the end of the session.
    void retireAll();

private:
    void forEachButton(const std::function<void(const std::shared_ptr<ModelControl>&)>& callback) const;
    std::shared_ptr<ModelControl> find(const std::function<bool(const ModelControl&)>& wanted) const;

    std::shared_ptr<ModelBar> m_menuBar;
    std::vector<std::shared_ptr<ModelBar>> m_toolbars;
    std::function<void()> m_listener;
    std::function<void(const std::string&)> m_reporter;
    int m_lastNumber = 0;
};

} // namespace tbhost
