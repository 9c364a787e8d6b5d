#pragma once

// Servers on 127.0.0.1 for the transport tests: a real HTTP server that records what it receives, a raw
// socket server that misbehaves on purpose, a port that refuses, a listener that never answers.

#include "platform/http/HttpRequest.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

// Sets http::defaultLimits() for the life of the object, then puts the previous limits back.
class ScopedLimits {
public:
    explicit ScopedLimits(const http::Limits& limits) : m_saved(http::defaultLimits()) {
        http::setDefaultLimits(limits);
    }
    ~ScopedLimits() { http::setDefaultLimits(m_saved); }

private:
    http::Limits m_saved;
};

// Limits short enough for a test to wait them out.
http::Limits shortLimits();

// A loopback port nothing listens on: connecting is refused.
int refusedPort();

// A socket that listens but never accepts: the connection completes in the kernel and then hears nothing.
class SilentListener {
public:
    explicit SilentListener(int backlog = 16);
    ~SilentListener();
    int port() const { return m_port; }
    std::string url() const;

private:
    int m_fd = -1;
    int m_port = 0;
};

// Reads one HTTP request (head and a Content-Length body) through recv (which answers like ::recv); empty
// when the peer closed first.
std::string readRequest(const std::function<long(char*, size_t)>& recv);
std::string readRequest(int fd);
// Writes all bytes; false when the peer is gone.
bool writeAll(int fd, std::string_view bytes);
// Writes the bytes one at a time, `interval` apart; false as soon as the peer is gone.
bool drip(int fd, std::string_view bytes, std::chrono::milliseconds interval);
// Waits until the peer closes its side (or `longest` passes) without sending anything.
void waitForPeerClose(int fd, std::chrono::milliseconds longest);

// Accepts connections on a thread and runs a script on each: whatever bytes, pauses and closes it wants.
// The socket is closed after the script returns.
class ScriptedServer {
public:
    using Script = std::function<void(int fd)>;
    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    std::string url(const std::string& path = "/sms/com.korvan") const;
    int connections() const { return m_connections.load(); }

private:
    void run();

    Script m_script;
    int m_fd = -1;
    int m_port = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// A real HTTP server that records every request and answers with a fixed status, content type and body.
class RecordingServer {
public:
    struct Received {
        std::string method;
        std::string path;
        std::string body;
        std::multimap<std::string, std::string> headers;
        bool hasHeader(const std::string& name) const;
        std::string header(const std::string& name) const;
    };

    RecordingServer();
    ~RecordingServer();

    // Every following request gets this answer.
    void answerWith(std::string body, int status = 200, std::string contentType = "text/plain",
                    std::map<std::string, std::string> extraHeaders = {});
    std::vector<Received> received() const;
    std::string url(const std::string& path = "/sms/com.korvan") const;
    int port() const { return m_port; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
    std::string m_body = "OK";
    int m_status = 200;
    std::string m_contentType = "text/plain";
    std::map<std::string, std::string> m_extraHeaders;
};

} // namespace testsupport
