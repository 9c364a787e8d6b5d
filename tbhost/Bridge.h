#pragma once

// The add-in inside Thunderbird: the bridge loads the plug-in library through the host's plug-in interface
// and hands it an application whose folders, items and address books are Thunderbird's (over the port) and
// whose command bars live here and are shown by the extension. The extension's greeting is the connection
// and the start-up completion; the port closing is the shutdown and disconnection.

#include "hostapi/HostApi.h"
#include "mailhost/AddInManager.h"
#include "mailhost/Events.h"
#include "tbhost/CommandBarModel.h"
#include "tbhost/ExtensionLink.h"
#include "tbhost/ThunderbirdStore.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tbhost {

class ThunderbirdExplorer final : public host::Explorer {
public:
    explicit ThunderbirdExplorer(CommandBarModel& bars) : m_bars(bars) {}
    host::CommandBars& commandBars() override { return m_bars; }
    host::SubscriptionPtr onClose(std::function<void()> handler) override {
        return m_close.subscribe(std::move(handler));
    }
    // The message displayed when the user chose a command on it.
    std::vector<std::shared_ptr<host::MailItem>> selection() override { return m_selection; }
    void setSelection(std::vector<std::shared_ptr<host::MailItem>> items) { m_selection = std::move(items); }
    void raiseClose() { m_close.raise({}); }

private:
    CommandBarModel& m_bars;
    mailhost::Event<> m_close;
    std::vector<std::shared_ptr<host::MailItem>> m_selection;
};

class ThunderbirdApplication final : public host::Application {
public:
    ThunderbirdApplication(std::shared_ptr<TbSession> session, CommandBarModel& bars);
    std::shared_ptr<host::Namespace> getNamespace(const std::string& type) override;
    std::shared_ptr<host::Explorer> activeExplorer() override;
    host::Explorers& explorers() override { return m_explorers; }
    host::SubscriptionPtr onOptionsPagesAdd(std::function<void(host::PropertyPages&)> handler) override;
    std::string name() const override { return "Thunderbird"; }
    // Through Thunderbird's notifications.
    void notify(const std::string& title, const std::string& text) override;
    std::shared_ptr<ThunderbirdExplorer> explorer() const { return m_explorer; }
    std::shared_ptr<TbSession> session() const { return m_session; }

    // The main window is gone: Close is raised while it still counts, then it counts no more.
    void closeWindow();
    std::shared_ptr<TbNamespace> mapi() const { return m_namespace; }

private:
    class WindowCount final : public host::Explorers {
    public:
        int count() override { return open ? 1 : 0; }
        bool open = true;
    };

    std::shared_ptr<TbSession> m_session;
    std::shared_ptr<TbNamespace> m_namespace;
    std::shared_ptr<ThunderbirdExplorer> m_explorer;
    WindowCount m_explorers;
    mailhost::Event<host::PropertyPages&> m_optionsPagesAdd;
};

struct BridgeOptions {
    std::filesystem::path plugin;        // tavrilo.so
    std::filesystem::path pendingFolder; // items saved while Thunderbird was gone
    std::chrono::milliseconds callTimeout{20000};
    std::chrono::milliseconds greetingTimeout{60000};
};

class Bridge final : public QObject {
    Q_OBJECT
public:
    Bridge(BridgeOptions options, int inFd, int outFd);
    ~Bridge() override;

    // Starts reading the port; the add-in is connected when the extension greets.
    void start();
    // Runs the add-in's shutdown and disconnection (once); the session ends after it.
    void shutdown();

    bool connected() const { return m_connected; }
    CommandBarModel& commandBars() { return m_bars; }
    ExtensionLink& link() { return *m_link; }
    std::shared_ptr<ThunderbirdApplication> application() const { return m_application; }
    // What went wrong, newest last (shown on the terminal, asked for by tests).
    const std::vector<std::string>& reports() const { return m_reports; }
    void report(const std::string& text);
    // Runs the add-in's command on a message (the first such command when control is 0) with the message as
    // the selection, as the extension's button beside a displayed message does; false when there is none.
    bool runItemCommand(int control, int messageId, const std::string& subject);

signals:
    // The session is over: the port closed, or the extension never greeted.
    void finished();

private:
    void onMessage(const QJsonObject& message);
    void connectAddIn(const QJsonObject& hello);
    void importPending();
    void publishMenu();

    BridgeOptions m_options;
    std::unique_ptr<ExtensionLink> m_link;
    std::shared_ptr<TbSession> m_session;
    std::unique_ptr<PendingItems> m_pending;
    CommandBarModel m_bars;
    std::shared_ptr<ThunderbirdApplication> m_application;
    std::unique_ptr<mailhost::AddInManager> m_manager;
    bool m_connected = false;
    bool m_greeted = false;
    bool m_shutDown = false;
    bool m_menuQueued = false;
    std::vector<std::string> m_reports;
};

} // namespace tbhost
