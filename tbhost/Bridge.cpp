/*
 * Connects a Thunderbird extension, reached through an ExtensionLink over two descriptors, to the
 * add-in and its command bars. The constructor hands the link and pending items to a shared
 * TbSession and ties bar changes to menu publishing. start() waits for a "hello", which loads the
 * add-in, publishes the menu, files the pending items and then reports startup as complete. After
 * that, "click" and "itemCommand" messages run commands through the bars. shutdown runs only once,
 * and the destructor calls it before detaching the link from the session.
 */
#include "tbhost/Bridge.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTimer>

#include <iostream>

namespace tbhost {

// --------------------------------------------------------------------------------- ThunderbirdApplication

ThunderbirdApplication::ThunderbirdApplication(std::shared_ptr<TbSession> session, CommandBarModel& bars)
    : m_session(std::move(session)), m_namespace(std::make_shared<TbNamespace>(m_session)),
      m_explorer(std::make_shared<ThunderbirdExplorer>(bars)) {}

std::shared_ptr<host::Namespace> ThunderbirdApplication::getNamespace(const std::string& type) {
    if (type != "MAPI") {
        throw host::HostError("Unknown namespace type \"" + type + "\"");
    }
    return m_namespace;
}

std::shared_ptr<host::Explorer> ThunderbirdApplication::activeExplorer() {
    if (!m_explorers.open) {
        throw host::HostError("No Thunderbird window is open");
    }
    return m_explorer;
}

host::SubscriptionPtr
ThunderbirdApplication::onOptionsPagesAdd(std::function<void(host::PropertyPages&)> handler) {
    return m_optionsPagesAdd.subscribe(std::move(handler));
}

// Does nothing once the session's link has been cleared, which the Bridge's destructor does.
void ThunderbirdApplication::notify(const std::string& title, const std::string& text) {
    if (m_session && m_session->link != nullptr) {
        m_session->link->notify(QStringLiteral("notify"),
                                QJsonObject{{QStringLiteral("title"), QString::fromStdString(title)},
                                            {QStringLiteral("text"), QString::fromStdString(text)}});
    }
}

void ThunderbirdApplication::closeWindow() {
    if (!m_explorers.open) {
        return;
    }
    m_explorer->raiseClose();
    m_explorers.open = false;
}

// ------------------------------------------------------------------------------------------------ Bridge

Bridge::Bridge(BridgeOptions options, int inFd, int outFd)
    : m_options(std::move(options)),
      m_link(std::make_unique<ExtensionLink>(inFd, outFd, m_options.callTimeout)),
      m_session(std::make_shared<TbSession>()),
      m_pending(std::make_unique<PendingItems>(m_options.pendingFolder)) {
    // The session keeps plain pointers to the link and the pending items, both owned by the
    // Bridge. Anything that holds the session, such as the application, reaches them through these
    // pointers.
    m_session->link = m_link.get();
    m_session->pending = m_pending.get();
    m_application = std::make_shared<ThunderbirdApplication>(m_session, m_bars);
    m_bars.setFailureReporter([this](const std::string& text) { report(text); });
    // Changes come in runs (a menu is built control by control): the extension hears of them once the run
    // is over.
    m_bars.setChangeListener([this] {
        // Combines a run of changes into one message. The first change queues a zero-delay
        // publishMenu, later changes in the same turn of the event loop find the flag set, and
        // publishMenu clears it. A menu built from five controls in one turn therefore sends one
        // menu.set.
        if (!m_menuQueued) {
            m_menuQueued = true;
            QTimer::singleShot(0, this, [this] { publishMenu(); });
        }
    });
    connect(m_link.get(), &ExtensionLink::message, this, &Bridge::onMessage);
    connect(m_link.get(), &ExtensionLink::portClosed, this, [this] { emit finished(); });
}

// shutdown runs while the link still exists. Clearing the link afterwards means anything still
// holding the shared session finds no link, instead of a destroyed one.
Bridge::~Bridge() {
    shutdown();
    m_session->link = nullptr;
}

void Bridge::start() {
    m_link->start({QStringLiteral("hello"), QStringLiteral("click"), QStringLiteral("itemCommand"),
                   QStringLiteral("ping")});
    // If no hello arrives within greetingTimeout, the bridge reports it and finishes. The timer is
    // bound to this object, so it never fires after the bridge is gone.
    QTimer::singleShot(m_options.greetingTimeout, this, [this] {
        if (!m_greeted) {
            report("the extension did not greet the bridge in time");
            emit finished();
        }
    });
}

void Bridge::report(const std::string& text) {
    m_reports.push_back(text);
    std::cerr << "tavrilo-bridge: " << text << "\n";
}

// Dispatches on "op". Only messages carrying an "id" get a reply, and an unknown op is ignored.
void Bridge::onMessage(const QJsonObject& message) {
    const QString op = message.value(QStringLiteral("op")).toString();
    const QJsonValue id = message.value(QStringLiteral("id"));
    if (op == QStringLiteral("ping")) {
        if (!id.isUndefined()) {
            m_link->reply(id, QStringLiteral("pong"));
        }
    } else if (op == QStringLiteral("hello")) {
        if (m_greeted) {
            if (!id.isUndefined()) {
                m_link->replyError(id, QStringLiteral("the bridge was greeted already"));
            }
            return;
        }
        m_greeted = true;
        if (!id.isUndefined()) {
            m_link->reply(id, QStringLiteral("ok"));
        }
        connectAddIn(message);
    } else if (op == QStringLiteral("itemCommand")) {
        const QJsonValue control = message.value(QStringLiteral("control"));
        const bool clicked =
            control.isDouble() &&
            runItemCommand(control.toInt(), message.value(QStringLiteral("messageId")).toInt(),
                           message.value(QStringLiteral("subject")).toString().toStdString());
        if (!clicked && !id.isUndefined()) {
            m_link->replyError(id, QStringLiteral("no such command"));
        }
    } else if (op == QStringLiteral("click")) {
        const QJsonValue control = message.value(QStringLiteral("control"));
        // After a failed click, the current menu is sent again, so the extension's copy matches
        // the bars.
        if (!control.isDouble() || !m_bars.click(control.toInt())) {
            if (!id.isUndefined()) {
                m_link->replyError(id, QStringLiteral("no such command"));
            }
            publishMenu();
        }
    }
}

bool Bridge::runItemCommand(int control, int messageId, const std::string& subject) {
    // Control 0 stands for the first item command in the current view. For itemCommands [{id: 7},
    // …], it runs control 7.
    if (control == 0) {
        const QJsonArray commands = m_bars.view().value(QStringLiteral("itemCommands")).toArray();
        if (commands.isEmpty()) {
            return false;
        }
        control = commands.first().toObject().value(QStringLiteral("id")).toInt();
    }
    // The message is the selection while the command runs.
    const auto shown =
        std::make_shared<TbMailItem>(m_session, std::string(), messageId, subject, std::string());
    m_application->explorer()->setSelection({shown});
    const bool clicked = m_bars.click(control);
    m_application->explorer()->setSelection({});
    return clicked;
}

void Bridge::connectAddIn(const QJsonObject& /*hello*/) {
    m_manager = std::make_unique<mailhost::AddInManager>([this](const std::string& text) { report(text); });
    mailhost::AddInRegistration registration;
    registration.progId = "Tavrilo.Client";
    registration.friendlyName = "Tavrilo";
    registration.loadBehavior = mailhost::kLoadAtStartup;
    registration.path = m_options.plugin.string();
    m_manager->load(registration, m_application, mailhost::kStartedFromUserInterface);
    // Each status overwrites the flag, so it ends up holding the state of the last status listed.
    for (const auto& status : m_manager->statuses()) {
        m_connected = status.state == mailhost::AddInState::Connected;
    }
    // The menu goes out and the pending items are filed before the manager hears that startup is
    // complete.
    publishMenu();
    importPending();
    m_manager->startupComplete();
}

void Bridge::importPending() {
    // Each entry is removed only after messages.import has returned. The first failure stops the
    // loop, leaving that entry and every later one for the next start.
    for (const PendingItems::Entry& entry : m_pending->list()) {
        try {
            const QJsonObject answer =
                m_link
                    ->call(QStringLiteral("messages.import"),
                           QJsonObject{{QStringLiteral("folderId"), QString::fromStdString(entry.folderId)},
                                       {QStringLiteral("raw"), QString::fromStdString(entry.message)}})
                    .toObject();
            (void)answer;
            m_pending->remove(entry);
        } catch (const std::exception& failure) {
            report(std::string("an item kept while Thunderbird was closed could not be filed: ") +
                   failure.what());
            return;
        }
    }
}

void Bridge::publishMenu() {
    m_menuQueued = false;
    m_link->notify(QStringLiteral("menu.set"), QJsonObject{{QStringLiteral("menu"), m_bars.view()}});
}

void Bridge::shutdown() {
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    // The window is closed before the manager shuts down, and only when an add-in was loaded. The
    // bars are retired in either case.
    if (m_manager) {
        m_application->closeWindow();
        m_manager->shutdown();
    }
    m_bars.retireAll();
}

} // namespace tbhost
