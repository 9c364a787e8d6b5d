#pragma once

// The bridge's end of the extension's port. A reader thread takes the frames off the input; replies to the
// bridge's calls wake the call waiting for them, everything else (clicks, the greeting) is handed to the
// user-interface thread one message at a time, never inside a call. A call waits a bounded time; once the
// port has closed every call fails at once. Messages that are malformed, too long or unknown get an error
// message back and change nothing.

#include "hostapi/HostApi.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace tbhost {

// A call over the port that failed: no answer in time, the port closed, or the extension's own error.
class LinkError : public host::HostError {
public:
    using host::HostError::HostError;
};

class ExtensionLink final : public QObject {
    Q_OBJECT
public:
    // Reads from inFd and writes to outFd (standard input and output in the bridge).
    ExtensionLink(int inFd, int outFd, std::chrono::milliseconds callTimeout,
                  std::size_t maxIncoming = 64 * 1024 * 1024);
    ~ExtensionLink() override;
    ExtensionLink(const ExtensionLink&) = delete;
    ExtensionLink& operator=(const ExtensionLink&) = delete;

    // Starts reading. Messages the bridge handles (ops) are delivered through message(); any other op is
    // answered with an error.
    void start(std::set<QString> ops);

    // Sends {"id":n,"op":op,...args} and waits for {"reply":n,"result":...} or {"reply":n,"error":...}.
    QJsonValue call(const QString& op, const QJsonObject& args = {});
    QJsonValue call(const QString& op, const QJsonObject& args, std::chrono::milliseconds timeout);
    // Sends {"op":op,...args}; no answer is awaited. False when the port is closed.
    bool notify(const QString& op, const QJsonObject& args = {});
    // Answers a message of the extension that carried an id.
    void reply(const QJsonValue& id, const QJsonValue& result);
    void replyError(const QJsonValue& id, const QString& error);

    bool closed() const { return m_closed.load(); }
    std::chrono::milliseconds callTimeout() const { return m_timeout; }
    // Messages that got an error answer (malformed, oversized, unknown): for tests and the log.
    int rejectedCount() const { return m_rejected.load(); }

signals:
    // A message of the extension for the bridge, on the user-interface thread.
    void message(const QJsonObject& message);
    // The port has closed (end of input), on the user-interface thread; emitted once.
    void portClosed();

private:
    void readLoop();
    void handleText(const std::string& text);
    void dispatchPending();
    bool send(const QJsonObject& message);
    void sendError(const QJsonValue& id, const QString& error);

    int m_in;
    int m_out;
    int m_wake[2] = {-1, -1}; // written to end the reader early
    std::chrono::milliseconds m_timeout;
    std::size_t m_maxIncoming;
    std::set<QString> m_ops;
    std::thread m_reader;
    std::mutex m_writeMutex;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::int64_t, QJsonObject> m_replies;
    std::set<std::int64_t> m_waiting; // calls still waiting: a late reply to any other is dropped
    std::deque<QJsonObject> m_incoming;
    std::int64_t m_nextId = 1;
    std::uint64_t m_nextChunk = 1;
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_rejected{0};
};

} // namespace tbhost
