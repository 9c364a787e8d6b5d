/*
 * Runs the bridge as a child process connected by two pipes and plays the other side. next reads
 * length-prefixed frames and joins chunked messages; serveUntil loops over next, answering each
 * call through answer and perform until a chosen message arrives; waitExit and stop reap the
 * child. Calls act on the public folders, messages and books, which tests fill before start and
 * inspect afterwards, while ops, menu, notifications and the frame counters record what the bridge
 * did. start or attach must come before any send or read, and the destructor runs stop.
 */
#pragma once

// A small stand-in for the Thunderbird extension: starts tavrilo-bridge with the port on its standard input
// and output, reads and writes frames with bounded waits, and answers the bridge's calls from an in-memory
// account (folders, messages) and address book.

#include "tbhost/NativeMessaging.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tbtest {

using namespace std::chrono_literals;

class FakeExtension {
public:
    // id is the folder's path-like key and parent the id of the folder holding it, empty only for
    // the root.
    struct Folder {
        std::string id, name, parent;
    };
    // id counts from 1 in import order; raw is the whole message text as imported.
    struct Message {
        int id;
        std::string folder, subject, messageId, raw;
    };

    FakeExtension() { folders.push_back({"account1://", "Local Folders", ""}); }
    ~FakeExtension() { stop(); }

    // Starts the bridge with these extra NAME=VALUE settings.
    void start(const std::string& program, const std::vector<std::string>& environment = {}) {
        int toBridge[2];
        int fromBridge[2];
        // O_CLOEXEC keeps the pipe ends out of the bridge; dup2 gives the child copies on 0 and 1
        // without that flag, so only those survive exec.
        if (::pipe2(toBridge, O_CLOEXEC) != 0 || ::pipe2(fromBridge, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(toBridge[0], 0);
            ::dup2(fromBridge[1], 1);
            // putenv keeps the pointer rather than a copy; the strings stay valid because the
            // child execs right away while the caller's vector is still alive.
            for (const std::string& setting : environment) {
                ::putenv(const_cast<char*>(setting.c_str()));
            }
            ::execl(program.c_str(), program.c_str(), "/path/to/tavrilo_bridge.json",
                    "tavrilo@tavrilo.example", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toBridge[0]);
        ::close(fromBridge[1]);
        // m_out feeds the bridge's standard input and m_in reads its standard output.
        m_out = toBridge[1];
        m_in = fromBridge[0];
        ::signal(SIGPIPE, SIG_IGN);
    }

    // Plays the extension on descriptors of the test's own (a socket pair with an in-process link).
    void attach(int in, int out) {
        // No child is started here; stop still closes both descriptors, so the caller must not
        // close them itself.
        m_in = in;
        m_out = out;
    }

    void sendRaw(const std::string& bytes) { tbhost::writeFully(m_out, bytes); }
    void send(const QJsonObject& message) {
        sendRaw(tbhost::frame(QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString()));
    }
    void closePort() {
        // Closing the write end gives the bridge end of file on its standard input; a second call
        // does nothing.
        if (m_out >= 0) {
            ::close(m_out);
            m_out = -1;
        }
    }

    // The next message of the bridge (chunks joined), or nothing when none came in time or the port closed.
    std::optional<QJsonObject> next(std::chrono::milliseconds wait = 20s) {
        // One deadline covers every frame of a chunked message, not each frame on its own.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            std::optional<std::string> text = readFrame(deadline);
            if (!text) {
                return std::nullopt;
            }
            // Counted per frame, chunks included, so a message split in three adds 3 to
            // framesRead.
            ++framesRead;
            largestFrame = std::max(largestFrame, text->size());
            // Text that is not a JSON object gives an empty object, returned like any other
            // message.
            QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(*text)).object();
            if (message.contains("chunk")) {
                // Pieces are grouped by chunk id, so chunks of different messages may interleave;
                // the join happens when the count collected equals parts, e.g. the third piece of
                // a parts:3 message.
                auto& parts = m_chunks[message.value("chunk").toString().toStdString()];
                parts.push_back(message.value("data").toString().toStdString());
                if (static_cast<int>(parts.size()) == message.value("parts").toInt()) {
                    std::string joined;
                    for (const auto& part : parts) {
                        joined += part;
                    }
                    // Erasing the entry lets a later message reuse the same chunk id from scratch.
                    m_chunks.erase(message.value("chunk").toString().toStdString());
                    ++chunkedMessages;
                    return QJsonDocument::fromJson(QByteArray::fromStdString(joined)).object();
                }
                continue;
            }
            return message;
        }
    }

    // Answers calls until a message for which `until` is true comes (returned), or time runs out.
    template <class Predicate>
    std::optional<QJsonObject> serveUntil(Predicate until, std::chrono::milliseconds wait = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // The time left is recomputed each pass so the whole loop, not each message, is
            // bounded by `wait`.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) {
                return std::nullopt;
            }
            std::optional<QJsonObject> message = next(left);
            if (!message) {
                return std::nullopt;
            }
            // Recorded before the predicate runs, so menu holds the latest menu even when that
            // message is the one returned.
            if (message->value("op") == "menu.set") {
                menu = message->value("menu").toObject();
            }
            if (until(*message)) {
                return message;
            }
            // A message for which `until` is true is returned unanswered; among the rest, only
            // those with both id and op are calls, and replies or notices are read and dropped.
            if (message->contains("id") && message->contains("op")) {
                answer(*message);
            }
        }
    }

    // Sends exactly one reply echoing the call's id: result on success, or error with the
    // exception text, e.g. "unknown operation: x" for an op perform does not know.
    void answer(const QJsonObject& call) {
        const QString op = call.value("op").toString();
        ops.push_back(op.toStdString());
        QJsonObject reply{{"reply", call.value("id")}};
        try {
            reply.insert("result", perform(op, call));
        } catch (const std::exception& e) {
            reply.insert("error", e.what());
        }
        send(reply);
    }

    // Waits for the bridge to end; its exit status, or nothing when it is still running after `wait`.
    std::optional<int> waitExit(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG lets the loop check every 20 ms until the deadline; once reaped, m_pid is
            // cleared so stop neither waits nor kills again.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // Death by a signal is reported as 128 plus its number, e.g. SIGKILL (9) gives
                // 137, apart from ordinary exit codes below 128.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(20000);
        }
        return std::nullopt;
    }

    // Closes the port first so the bridge can end on its own, allows it 10 s, and only then kills
    // it; the descriptors are reset to -1, so calling stop twice is harmless.
    void stop() {
        closePort();
        if (m_pid > 0) {
            if (!waitExit(10s)) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
            m_pid = -1;
        }
        if (m_in >= 0) {
            ::close(m_in);
            m_in = -1;
        }
    }

    const Folder* folderByPath(const std::string& path) const {
        // "Inbox/SMS Inbox": names from the account's root down.
        std::string parent = "account1://";
        const Folder* found = nullptr;
        size_t at = 0;
        while (at <= path.size()) {
            const size_t slash = path.find('/', at);
            const std::string name =
                path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            found = nullptr;
            for (const Folder& f : folders) {
                if (f.parent == parent && f.name == name) {
                    found = &f;
                }
            }
            if (found == nullptr) {
                return nullptr;
            }
            parent = found->id;
            if (slash == std::string::npos) {
                break;
            }
            at = slash + 1;
        }
        return found;
    }

    std::vector<Folder> folders;
    std::vector<Message> messages;
    // Each address book is an id with its contact cards as text; one empty book, ab1, to start.
    std::vector<std::pair<std::string, std::vector<std::string>>> books{{"ab1", {}}};
    // Operation name of each call answered, in order.
    std::vector<std::string> ops;
    // When set, every messages.import fails with an error reply.
    bool refuseImports = false;
    bool answerDuplicate = false; // every import into a folder that holds a message is refused as a duplicate
    QJsonObject menu;
    // Frame counters from next: every frame read, messages rebuilt from chunks, and the largest
    // frame body in bytes.
    int framesRead = 0;
    int chunkedMessages = 0;
    size_t largestFrame = 0;

private:
    QJsonValue perform(const QString& op, const QJsonObject& call) {
        if (op == "account") {
            return QJsonObject{{"id", "account1"}, {"name", "Local Folders"}, {"rootId", "account1://"}};
        }
        if (op == "folders.list") {
            QJsonArray list;
            for (const Folder& f : folders) {
                if (f.parent == call.value("folderId").toString().toStdString()) {
                    list.append(QJsonObject{{"id", QString::fromStdString(f.id)},
                                            {"name", QString::fromStdString(f.name)}});
                }
            }
            return list;
        }
        if (op == "folders.create") {
            const std::string parent = call.value("parentId").toString().toStdString();
            const std::string name = call.value("name").toString().toStdString();
            const std::string id = parent + (parent.ends_with("//") ? "" : "/") + name;
            folders.push_back({id, name, parent});
            return QJsonObject{{"id", QString::fromStdString(id)}, {"name", QString::fromStdString(name)}};
        }
        if (op == "messages.import") {
            if (refuseImports) {
                throw std::runtime_error("Error: the folder cannot take the message");
            }
            const std::string folder = call.value("folderId").toString().toStdString();
            const std::string raw = call.value("raw").toString().toStdString();
            // "Message-Id: <" is tried before the all-capitals form; 13 is the length of that
            // prefix, so the id is the text between it and the next '>'.
            const size_t at = raw.find("Message-Id: <") != std::string::npos ? raw.find("Message-Id: <")
                                                                             : raw.find("Message-ID: <");
            std::string messageId;
            if (at != std::string::npos) {
                messageId = raw.substr(at + 13, raw.find('>', at) - at - 13);
            }
            for (const Message& m : messages) {
                // A match is an earlier message in the same folder with the same id, or any
                // earlier message there when answerDuplicate is set; two imports without a
                // Message-Id header into one folder also match, both ids being empty.
                if (m.folder == folder && (m.messageId == messageId || answerDuplicate)) {
                    return QJsonObject{
                        {"id", m.id}, {"messageId", QString::fromStdString(messageId)}, {"duplicate", true}};
                }
            }
            // Messages are never removed here, so size plus 1 gives ids 1, 2, 3 in import order.
            const int id = static_cast<int>(messages.size()) + 1;
            // 9 is the length of "Subject: "; the subject runs to the next '\n', so a CRLF header
            // keeps its '\r'.
            const size_t subject = raw.find("Subject: ");
            messages.push_back(
                {id, folder, raw.substr(subject + 9, raw.find('\n', subject) - subject - 9), messageId, raw});
            return QJsonObject{
                {"id", id}, {"messageId", QString::fromStdString(messageId)}, {"duplicate", false}};
        }
        if (op == "messages.list") {
            QJsonArray list;
            for (const Message& m : messages) {
                if (m.folder == call.value("folderId").toString().toStdString()) {
                    list.append(QJsonObject{{"id", m.id},
                                            {"subject", QString::fromStdString(m.subject)},
                                            {"messageId", QString::fromStdString(m.messageId)}});
                }
            }
            return list;
        }
        if (op == "messages.raw") {
            const int id = call.value("messageId").toInt();
            for (const Message& m : messages) {
                if (m.id == id) {
                    // The raw text is returned base64-encoded in a string, e.g. "Hi" becomes
                    // "SGk=".
                    return QString::fromLatin1(QByteArray::fromStdString(m.raw).toBase64());
                }
            }
            throw std::runtime_error("no such message");
        }
        if (op == "books.list") {
            QJsonArray list;
            for (const auto& book : books) {
                list.append(QJsonObject{{"id", QString::fromStdString(book.first)},
                                        {"name", "Kişisel Adres Defteri"}});
            }
            return list;
        }
        if (op == "contacts.list") {
            QJsonArray list;
            for (const auto& book : books) {
                if (book.first == call.value("bookId").toString().toStdString()) {
                    for (const std::string& card : book.second) {
                        list.append(QString::fromStdString(card));
                    }
                }
            }
            return list;
        }
        if (op == "notify") {
            // Stored as title and text joined by "|", e.g. "Sent|2 messages".
            notifications.push_back(call.value("title").toString().toStdString() + "|" +
                                    call.value("text").toString().toStdString());
            return true;
        }
        // answer turns this exception into an error reply carrying the text.
        throw std::runtime_error("unknown operation: " + op.toStdString());
    }

public:
    std::vector<std::string> notifications;

private:
    // Reads one 4-byte native-order length and then exactly that many bytes, with both reads
    // sharing the caller's deadline.
    std::optional<std::string> readFrame(std::chrono::steady_clock::time_point deadline) {
        std::string header;
        if (!readBytes(header, 4, deadline)) {
            return std::nullopt;
        }
        std::uint32_t length = 0;
        std::memcpy(&length, header.data(), 4);
        std::string text;
        if (!readBytes(text, length, deadline)) {
            return std::nullopt;
        }
        return text;
    }

    // Appends until into holds `size` bytes, never reading into the next frame; it gives up when
    // the deadline passes, poll times out or fails, or read reports end of file or an error, so a
    // closed port ends next with nothing.
    bool readBytes(std::string& into, size_t size, std::chrono::steady_clock::time_point deadline) {
        while (into.size() < size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) {
                return false;
            }
            pollfd fd{m_in, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[65536];
            const ssize_t got = ::read(m_in, buffer, std::min(sizeof buffer, size - into.size()));
            if (got <= 0) {
                return false;
            }
            into.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    // Pieces of chunked messages not yet complete, keyed by chunk id.
    std::map<std::string, std::vector<std::string>> m_chunks;
};

} // namespace tbtest
