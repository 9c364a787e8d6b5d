/*
 * Ties the store, the application object and the add-in manager together and runs them in a fixed
 * order. The constructor opens the store and wires the application's callbacks back to this host.
 * start() opens the windows before the add-ins load, so the add-ins find explorers when they
 * connect. shutdown() runs its work at most once, whether it is reached through the last window
 * closing or from the destructor.
 */
#include "mailhost/MailHost.h"

#include "mailhost/ExplorerWindow.h"
#include "mailhost/MailStoreView.h"
#include "mailhost/store/MailStore.h"

#include <QCoreApplication>
#include <QEvent>

namespace mailhost {

MailHost::MailHost(HostOptions options) : m_options(std::move(options)) {
    std::string storeProblem;
    // A store that fails to open is kept as text instead of thrown, so the host still starts
    // without one. The text is reported once the application object exists to show it.
    if (m_options.openStore) {
        try {
            m_store = mailstore::MailStore::open(m_options.storeDir.empty() ? mailstore::defaultStorePath()
                                                                            : m_options.storeDir);
        } catch (const std::exception& e) {
            storeProblem = std::string("The mail store cannot be opened: ") + e.what();
        }
    }
    m_application =
        std::make_shared<HostApplication>(m_store ? std::make_shared<MailStoreView>(m_store) : nullptr);
    if (!storeProblem.empty()) {
        m_application->report(storeProblem);
    }
    // The lambda holds the raw application pointer. That pointer stays valid because m_application
    // is a member declared before m_addIns, and the destructor resets m_addIns first.
    m_addIns = std::make_unique<AddInManager>(
        [app = m_application.get()](const std::string& text) { app->report(text); });
    m_application->setAddInLister([this] { return m_addIns->statuses(); });
    m_application->setLastExplorerClosed([this] { shutdown(); });
}

// exit() closes the windows, which normally reaches shutdown() through the last-closed callback.
// The second call covers a host that had no windows; otherwise it returns at once. The callbacks
// that capture this are cleared after the add-ins are released, because the application object can
// outlive this host through sharedApplication().
MailHost::~MailHost() {
    exit();
    shutdown();
    m_addIns.reset();
    m_application->setAddInLister({});
    m_application->setLastExplorerClosed({});
    flushDeferredDeletes();
}

long long MailHost::startedFrom() const {
    return m_options.automation ? kStartedByAutomation : kStartedFromUserInterface;
}

void MailHost::start() {
    // A second start() does nothing.
    if (m_started) {
        return;
    }
    m_started = true;
    for (int i = 0; i < m_options.explorers; ++i) {
        m_application->openExplorer();
    }
    if (m_options.loadRegisteredAddIns) {
        m_addIns->loadRegistered(m_options.addInsDir.empty() ? addInsDirectory() : m_options.addInsDir,
                                 m_application, startedFrom());
    }
    if (m_options.show) {
        for (ExplorerWindow* window : m_application->windows()) {
            window->show();
        }
        // Handles the events the newly shown windows queued before the add-ins are told start-up
        // is complete.
        QCoreApplication::processEvents();
    }
    m_addIns->startupComplete();
}

ExplorerWindow* MailHost::explorer(int index) const {
    const auto open = m_application->windows();
    // The index is 0-based here, unlike the 1-based collections of the object model. A negative
    // index or one past the end yields nullptr.
    return index >= 0 && index < static_cast<int>(open.size()) ? open[static_cast<size_t>(index)] : nullptr;
}

int MailHost::explorerCount() const {
    return static_cast<int>(m_application->windows().size());
}

ExplorerWindow* MailHost::openExplorer() {
    ExplorerWindow* window = m_application->openExplorer();
    if (m_options.show) {
        window->show();
    }
    return window;
}

void MailHost::closeExplorer(int index) {
    if (ExplorerWindow* window = explorer(index)) {
        window->close();
    }
}

void MailHost::exit() {
    m_application->closeAll();
}

// The flag makes repeated calls harmless. The last-closed callback and the destructor can both
// arrive here.
void MailHost::shutdown() {
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    m_addIns->shutdown();
    if (m_onShutdown) {
        m_onShutdown();
    }
}

void flushDeferredDeletes() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace mailhost
