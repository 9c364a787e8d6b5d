/*
 * Carries JSON messages between the bridge and the extension over two file descriptors. A reader
 * thread takes frames from the input, routes replies to the call() waiting on their id, answers
 * bad input with an error message, and queues requests, which are emitted as message() on this
 * object's thread through queued invocations. Outgoing text goes through send(), which serializes
 * writers and splits long text into chunks. call() blocks its thread until its reply arrives, the
 * port closes or the timeout passes; m_mutex guards the waiting ids, replies, incoming queue and
 * closed flag shared with the reader.
 */
#include "tbhost/ExtensionLink.h"

#include "tbhost/NativeMessaging.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace tbhost {

ExtensionLink::ExtensionLink(int inFd, int outFd, std::chrono::milliseconds callTimeout,
                             std::size_t maxIncoming)
    : m_in(inFd), m_out(outFd), m_timeout(callTimeout), m_maxIncoming(maxIncoming) {
    // The pipe's read end is given to the FrameReader and its write end lets the destructor stop
    // the reader; if it cannot be made, both ends are -1 and the destructor waits for the end of
    // input.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_wake[0] = m_wake[1] = -1;
    }
}

ExtensionLink::~ExtensionLink() {
    if (m_reader.joinable()) {
        // The reader ends at the end of input, or now when the bridge leaves before that.
        if (m_wake[1] >= 0) {
            const char stop = 1;
            (void)!::write(m_wake[1], &stop, 1);
        }
        m_reader.join();
    }
    for (const int fd : m_wake) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// m_ops is set before the thread starts, and the reader then checks every request's op against it.
void ExtensionLink::start(std::set<QString> ops) {
    m_ops = std::move(ops);
    m_reader = std::thread([this] { readLoop(); });
}

void ExtensionLink::readLoop() {
    FrameReader reader(m_in, m_maxIncoming, m_wake[0]);
    for (;;) {
        FrameReader::Result frame = reader.next();
        if (frame.kind == FrameReader::Result::End) {
            break;
        }
        // An oversized frame is answered with an error and reading goes on with the next frame.
        if (frame.kind == FrameReader::Result::Oversized) {
            sendError(
                QJsonValue(),
                QStringLiteral("message too long (%1 bytes; at most %2)").arg(frame.size).arg(m_maxIncoming));
            continue;
        }
        handleText(frame.text);
    }
    {
        // Marking the link closed wakes every waiting call and makes later sends fail.
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
    QMetaObject::invokeMethod(
        this, [this] { emit portClosed(); }, Qt::QueuedConnection);
}

void ExtensionLink::handleText(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), &error);
    // A parse failure leaves the document null and reports the parser's text; valid JSON that is
    // not an object reports "not an object".
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        sendError(QJsonValue(),
                  QStringLiteral("malformed message: ") +
                      (document.isNull() ? error.errorString() : QStringLiteral("not an object")));
        return;
    }
    QJsonObject object = document.object();
    if (object.contains(QStringLiteral("reply"))) {
        const QJsonValue id = object.value(QStringLiteral("reply"));
        // A reply is stored only while a call still waits on its id, so a reply after a timeout is
        // dropped; the id 3.0 is looked up as 3.
        if (!id.isDouble()) {
            sendError(QJsonValue(), QStringLiteral("malformed reply: its id is no number"));
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            const auto key = static_cast<std::int64_t>(id.toDouble());
            if (m_waiting.count(key) != 0) {
                m_replies[key] = std::move(object);
            }
        }
        m_changed.notify_all();
        return;
    }
    const QString op = object.value(QStringLiteral("op")).toString();
    if (op.isEmpty()) {
        sendError(object.value(QStringLiteral("id")), QStringLiteral("malformed message: no op"));
        return;
    }
    // An unknown op is rejected here on the reader thread, echoing the request's id so the
    // extension can match the error.
    if (m_ops.count(op) == 0) {
        sendError(object.value(QStringLiteral("id")), QStringLiteral("unknown operation: ") + op);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_incoming.push_back(std::move(object));
    }
    // Each queued invocation takes one message from the front, so requests reach message() in
    // arrival order.
    QMetaObject::invokeMethod(
        this, [this] { dispatchPending(); }, Qt::QueuedConnection);
}

void ExtensionLink::dispatchPending() {
    QJsonObject next;
    {
        std::lock_guard lock(m_mutex);
        if (m_incoming.empty()) {
            return;
        }
        next = std::move(m_incoming.front());
        m_incoming.pop_front();
    }
    emit message(next);
}

bool ExtensionLink::send(const QJsonObject& message) {
    const std::string json = QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
    std::lock_guard lock(m_writeMutex);
    if (m_closed) {
        return false;
    }
    // Chunk ids run "b0", "b1" and so on, one per message.
    const std::string chunkId = "b" + std::to_string(m_nextChunk++);
    for (const std::string& part : splitMessage(json, chunkId)) {
        // The first failed write ends the send, with any earlier chunks already written.
        if (!writeFully(m_out, frame(part))) {
            return false;
        }
    }
    return true;
}

void ExtensionLink::sendError(const QJsonValue& id, const QString& error) {
    ++m_rejected;
    std::cerr << "tavrilo-bridge: " << error.toStdString() << "\n";
    QJsonObject message{{QStringLiteral("op"), QStringLiteral("error")}, {QStringLiteral("error"), error}};
    // With an id, the error becomes a reply to that request: "op" is removed, leaving {"reply":
    // id, "error": text}.
    if (!id.isUndefined() && !id.isNull()) {
        message.insert(QStringLiteral("reply"), id);
        message.remove(QStringLiteral("op"));
    }
    send(message);
}

void ExtensionLink::reply(const QJsonValue& id, const QJsonValue& result) {
    send(QJsonObject{{QStringLiteral("reply"), id}, {QStringLiteral("result"), result}});
}

void ExtensionLink::replyError(const QJsonValue& id, const QString& error) {
    send(QJsonObject{{QStringLiteral("reply"), id}, {QStringLiteral("error"), error}});
}

bool ExtensionLink::notify(const QString& op, const QJsonObject& args) {
    QJsonObject message = args;
    message.insert(QStringLiteral("op"), op);
    return send(message);
}

QJsonValue ExtensionLink::call(const QString& op, const QJsonObject& args) {
    return call(op, args, m_timeout);
}

QJsonValue ExtensionLink::call(const QString& op, const QJsonObject& args,
                               std::chrono::milliseconds timeout) {
    // The id is registered before sending, so a reply that comes back at once is not dropped by
    // handleText.
    std::int64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        m_waiting.insert(id);
    }
    // Forget clears the id and any stored reply on every way out, including each throw below.
    struct Forget {
        ExtensionLink* link;
        std::int64_t id;
        ~Forget() {
            std::lock_guard lock(link->m_mutex);
            link->m_waiting.erase(id);
            link->m_replies.erase(id);
        }
    } forget{this, id};
    QJsonObject message = args;
    message.insert(QStringLiteral("op"), op);
    message.insert(QStringLiteral("id"), static_cast<double>(id));
    if (!send(message)) {
        throw LinkError("Thunderbird is not connected (" + op.toStdString() + ")");
    }
    std::unique_lock lock(m_mutex);
    // The wait ends early when this id's reply arrives or the port closes; answered is false only
    // when neither happened in time.
    const bool answered =
        m_changed.wait_for(lock, timeout, [&] { return m_replies.count(id) != 0 || m_closed; });
    const auto found = m_replies.find(id);
    // A reply that came before the close is still used; with none, the error tells a timeout from
    // a close.
    if (found == m_replies.end()) {
        if (!answered) {
            throw LinkError("Thunderbird did not answer " + op.toStdString() + " within " +
                            std::to_string(timeout.count()) + " ms");
        }
        throw LinkError("Thunderbird closed the connection during " + op.toStdString());
    }
    const QJsonObject answer = std::move(found->second);
    lock.unlock();
    if (answer.contains(QStringLiteral("error"))) {
        throw LinkError(op.toStdString() + ": " +
                        answer.value(QStringLiteral("error")).toString().toStdString());
    }
    return answer.value(QStringLiteral("result"));
}

} // namespace tbhost
