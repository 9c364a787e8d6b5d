/*
 * Keeps the mail store, the open explorer windows as `QPointer`s, the active window and every
 * reported problem. It routes add-in events and reports to the windows. Windows are registered by
 * `openExplorer` and leave through `forget`.
 */
#include "mailhost/HostApplication.h"

#include "mailhost/ExplorerWindow.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <iostream>

namespace mailhost {

HostApplication::HostApplication(std::shared_ptr<StoreView> store) : m_store(std::move(store)) {}

// The list is moved out first, so windows deleted here find nothing to remove when they report
// their destruction. Nothing is deleted once the Qt application object is gone.
HostApplication::~HostApplication() {
    const auto open = std::move(m_windows);
    m_windows.clear();
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    for (const auto& window : open) {
        delete window.data();
    }
}

// "MAPI" is the only namespace type accepted.
std::shared_ptr<host::Namespace> HostApplication::getNamespace(const std::string& type) {
    if (type != "MAPI") {
        throw host::HostError("Unknown namespace type \"" + type + "\"");
    }
    if (!m_store) {
        throw host::HostError("No mail store is open");
    }
    return m_store->mapiNamespace();
}

// Prefers the last activated window while it is still open, and otherwise the most recently opened
// one.
std::shared_ptr<host::Explorer> HostApplication::activeExplorer() {
    const auto open = windows();
    if (open.empty()) {
        throw host::HostError("No explorer window is open");
    }
    if (m_active != nullptr && std::find(open.begin(), open.end(), m_active.data()) != open.end()) {
        return m_active->explorer();
    }
    return open.back()->explorer();
}

host::SubscriptionPtr HostApplication::onOptionsPagesAdd(std::function<void(host::PropertyPages&)> handler) {
    return m_optionsPagesAdd.subscribe(std::move(handler));
}

// Posts a desktop notification through the session D-Bus notification service. Nothing happens
// when no session bus is connected.
void HostApplication::notify(const std::string& title, const std::string& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app name, replaces id, icon, summary, body, actions, hints, timeout (-1: the server's default)
    call << QStringLiteral("mailhost") << 0u << QStringLiteral("mail-message-new")
         << QString::fromStdString(title) << QString::fromStdString(text) << QStringList() << QVariantMap()
         << -1;
    // Not waited for: a missing or slow notification server must not hold the window up.
    bus.call(call, QDBus::NoBlock);
}

void HostApplication::raiseOptionsPagesAdd(host::PropertyPages& pages) {
    m_optionsPagesAdd.raise([this](const std::string& failure) { report("An add-in failed: " + failure); },
                            pages);
}

// Each new window becomes the active one. A click on any window's bar is dispatched with the bar
// sets of every window open at that moment. Earlier reports are replayed into the new window's
// status bar.
ExplorerWindow* HostApplication::openExplorer() {
    auto* window = new ExplorerWindow(*this);
    m_windows.emplace_back(window);
    m_active = window;
    window->commandBars().setClickDispatcher([this](Control& clicked) {
        std::vector<CommandBarSet*> sets;
        for (ExplorerWindow* open : windows()) {
            sets.push_back(&open->commandBars());
        }
        raiseClick(sets, clicked);
    });
    window->commandBars().setFailureReporter([this](const std::string& text) { report(text); });
    for (const std::string& text : m_reports) {
        window->showReport(QString::fromStdString(text));
    }
    return window;
}

// Skips windows whose `QPointer` has already been nulled by their destruction.
std::vector<ExplorerWindow*> HostApplication::windows() const {
    std::vector<ExplorerWindow*> open;
    for (const auto& window : m_windows) {
        if (window != nullptr) {
            open.push_back(window.data());
        }
    }
    return open;
}

// Iterates a copy, because each close removes the window from `m_windows`.
void HostApplication::closeAll() {
    for (ExplorerWindow* window : windows()) {
        window->close();
    }
}

// Keeps the text so that windows opened later can show it too.
void HostApplication::report(const std::string& text) {
    m_reports.push_back(text);
    std::cerr << "mailhost: " << text << "\n";
    for (ExplorerWindow* window : windows()) {
        window->showReport(QString::fromStdString(text));
    }
}

std::vector<AddInStatus> HostApplication::addIns() const {
    return m_addInLister ? m_addInLister() : std::vector<AddInStatus>{};
}

void HostApplication::windowActivated(ExplorerWindow& window) {
    m_active = &window;
}

// The closing window is forgotten only after Close has been raised. The last-window callback is
// copied and then called.
void HostApplication::windowClosing(ExplorerWindow& window) {
    // The closing window still counts and is still the active explorer while Close runs.
    window.explorer()->raiseClose(
        [this](const std::string& failure) { report("An add-in failed: " + failure); });
    forget(window);
    if (windows().empty() && m_lastExplorerClosed) {
        const auto callback = m_lastExplorerClosed;
        callback();
    }
}

void HostApplication::windowDestroyed(ExplorerWindow& window) {
    forget(window);
}

// Also drops any pointers already nulled; the active window falls back to the last remaining
// window, or to none.
void HostApplication::forget(ExplorerWindow& window) {
    std::erase_if(m_windows,
                  [&](const QPointer<ExplorerWindow>& w) { return w == nullptr || w.data() == &window; });
    if (m_active == &window) {
        m_active = m_windows.empty() ? nullptr : m_windows.back();
    }
}

} // namespace mailhost
