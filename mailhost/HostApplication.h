#pragma once

// The application object the add-ins are handed: the store's namespace, the explorer windows and the
// application events.

#include "hostapi/HostApi.h"
#include "mailhost/AddInManager.h"
#include "mailhost/Events.h"
#include "mailhost/StoreView.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mailhost {

class ExplorerWindow;

class HostApplication final : public host::Application, public std::enable_shared_from_this<HostApplication> {
public:
    // store may be null: the windows then show no folders and GetNamespace fails.
    explicit HostApplication(std::shared_ptr<StoreView> store);
    // Deletes the windows still open, without Close events.
    ~HostApplication() override;
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    std::shared_ptr<host::Namespace> getNamespace(const std::string& type) override;
    std::shared_ptr<host::Explorer> activeExplorer() override;
    host::Explorers& explorers() override { return m_explorers; }
    host::SubscriptionPtr onOptionsPagesAdd(std::function<void(host::PropertyPages&)> handler) override;
    std::string name() const override { return "mailhost"; }
    // Through the desktop's notification service (org.freedesktop.Notifications on the session bus); nothing
    // when there is none.
    void notify(const std::string& title, const std::string& text) override;

    // Opens a new explorer window, not yet shown, and makes it the active one.
    ExplorerWindow* openExplorer();
    // The open windows, in opening order.
    std::vector<ExplorerWindow*> windows() const;
    // Closes every window, each raising its Close event first.
    void closeAll();

    // Shows a problem in the status bar of every window, those opened later included.
    void report(const std::string& text);
    const std::vector<std::string>& reports() const { return m_reports; }

    StoreView* store() const { return m_store.get(); }
    void raiseOptionsPagesAdd(host::PropertyPages& pages);

    // Called once the last explorer window has closed (the host then shuts down).
    void setLastExplorerClosed(std::function<void()> callback) { m_lastExplorerClosed = std::move(callback); }
    // What the Add-ins dialog lists.
    void setAddInLister(std::function<std::vector<AddInStatus>()> lister) {
        m_addInLister = std::move(lister);
    }
    std::vector<AddInStatus> addIns() const;

    // From the windows.
    void windowActivated(ExplorerWindow& window);
    void windowClosing(ExplorerWindow& window);
    void windowDestroyed(ExplorerWindow& window);

private:
    class ExplorerList final : public host::Explorers {
    public:
        explicit ExplorerList(HostApplication& application) : m_application(application) {}
        int count() override { return static_cast<int>(m_application.windows().size()); }

    private:
        HostApplication& m_application;
    };

    void forget(ExplorerWindow& window);

    std::shared_ptr<StoreView> m_store;
    std::vector<QPointer<ExplorerWindow>> m_windows;
    QPointer<ExplorerWindow> m_active;
    ExplorerList m_explorers{*this};
    Event<host::PropertyPages&> m_optionsPagesAdd;
    std::vector<std::string> m_reports;
    std::function<void()> m_lastExplorerClosed;
    std::function<std::vector<AddInStatus>()> m_addInLister;
};

} // namespace mailhost
