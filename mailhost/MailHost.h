#pragma once

// The mail host as one object: the store, the application object with its explorer windows, and the
// add-ins, started and shut down in the order add-ins expect. The program's main() is a thin shell
// around it; tests make one in-process (a QApplication must exist).

#include "mailhost/AddInManager.h"
#include "mailhost/HostApplication.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace mailstore {
class MailStore;
}

namespace mailhost {

class ExplorerWindow;

struct HostOptions {
    std::filesystem::path storeDir;  // empty: the default store folder
    bool openStore = true;           // false: no store at all (the windows show no folders)
    std::filesystem::path addInsDir; // empty: addInsDirectory()
    bool loadRegisteredAddIns = true;
    bool automation = false; // started by automation: add-ins see another start than the user interface
    int explorers = 1;       // windows opened at start
    bool show = true;
};

class MailHost {
public:
    // Opens the store (a store that cannot be opened is reported in the windows and leaves none).
    explicit MailHost(HostOptions options);
    // Exits as the user would if that has not happened yet, then releases the add-ins.
    ~MailHost();
    MailHost(const MailHost&) = delete;
    MailHost& operator=(const MailHost&) = delete;

    // Opens the explorer windows, loads and connects the registered add-ins, shows the windows and tells
    // the add-ins start-up is complete.
    void start();

    HostApplication& application() const { return *m_application; }
    // The application object as add-ins are handed it.
    const std::shared_ptr<HostApplication>& sharedApplication() const { return m_application; }
    AddInManager& addIns() { return *m_addIns; }
    // The store, or nullptr when none is open.
    std::shared_ptr<mailstore::MailStore> store() const { return m_store; }
    long long startedFrom() const;

    // Open windows in opening order; nullptr for an index past the end.
    ExplorerWindow* explorer(int index) const;
    int explorerCount() const;
    ExplorerWindow* openExplorer();
    // Closes one window as the user would (Close is raised first); closing the last one shuts down.
    void closeExplorer(int index);
    // Closes every window; the add-ins are shut down with the last.
    void exit();
    bool shutDown() const { return m_shutDown; }
    // Called once the host has shut down (the program then leaves its event loop).
    void setOnShutdown(std::function<void()> callback) { m_onShutdown = std::move(callback); }

private:
    void shutdown();

    HostOptions m_options;
    std::shared_ptr<mailstore::MailStore> m_store;
    std::shared_ptr<HostApplication> m_application;
    std::unique_ptr<AddInManager> m_addIns;
    bool m_started = false;
    bool m_shutDown = false;
    std::function<void()> m_onShutdown;
};

// Deletes the objects whose deletion Qt has deferred (closed windows), outside any event loop.
void flushDeferredDeletes();

} // namespace mailhost
