#include "platform/http/LoopbackServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// A TCP socket bound to 127.0.0.1 on a free port.
int boundSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port at bind time; getsockname below reads back which
    // one it chose.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Folds only ASCII A-Z, which is enough for HTTP header names.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

} // namespace

http::Limits shortLimits() {
    http::Limits limits;
    limits.connectTimeout = std::chrono::milliseconds(500);
    limits.idleTimeout = std::chrono::seconds(1);
    return limits;
}

int refusedPort() {
    int port = 0;
    const int fd = boundSocket(port);
    ::close(fd); // bound, never listened on, now closed: nothing answers there
    return port;
}

SilentListener::SilentListener(int backlog) {
    m_fd = boundSocket(m_port);
    if (::listen(m_fd, backlog) != 0) {
        ::close(m_fd);
        throw std::runtime_error("listen failed");
    }
}

SilentListener::~SilentListener() {
    ::close(m_fd);
}

std::string SilentListener::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/sms/com.korvan";
}

std::string readRequest(int fd) {
    return readRequest(
        [fd](char* buffer, size_t size) { return static_cast<long>(::recv(fd, buffer, size, 0)); });
}

// Reads until the head is complete and Content-Length bytes of body follow it. For example, with
// "\r\n\r\n" at offset 100 and Content-Length 5, it returns once 109 bytes have arrived. Bytes
// past that point that arrived in the same chunk are kept in the result.
std::string readRequest(const std::function<long(char*, size_t)>& recv) {
    std::string data;
    char chunk[4096];
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    for (;;) {
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + bodyLength) {
            return data;
        }
        const long n = recv(chunk, sizeof chunk);
        // Zero (peer closed) or an error before the request is complete gives an empty string,
        // even if part of a request was read.
        if (n <= 0) {
            return {};
        }
        data.append(chunk, static_cast<size_t>(n));
        if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = lower(data.substr(0, headEnd));
            // The leading CRLF keeps the match to the start of a header line, so the request line
            // can never match.
            const size_t at = head.find("\r\ncontent-length:");
            if (at != std::string::npos) {
                // 17 is the length of "\r\ncontent-length:". stoul skips the spaces after the
                // colon and stops at the CR.
                bodyLength = std::stoul(head.substr(at + 17));
            }
        }
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE and killing the test process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool drip(int fd, std::string_view bytes, std::chrono::milliseconds interval) {
    for (char c : bytes) {
        // One send per byte, so the client sees each byte as its own arrival, spaced by interval.
        if (!writeAll(fd, std::string_view(&c, 1))) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
    return true;
}

void waitForPeerClose(int fd, std::chrono::milliseconds longest) {
    const auto end = std::chrono::steady_clock::now() + longest;
    char buffer[256];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Polling in 100 ms slices lets the deadline end the wait. Data the peer sends is read and
        // discarded; only EOF or an error returns early.
        if (::poll(&p, 1, 100) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) {
            return;
        }
    }
}

ScriptedServer::ScriptedServer(Script script) : m_script(std::move(script)) {
    m_fd = boundSocket(m_port);
    if (::listen(m_fd, 16) != 0) {
        ::close(m_fd);
        throw std::runtime_error("listen failed");
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(m_fd);
        throw std::runtime_error("pipe failed");
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    // The thread starts last, once every descriptor run() uses is set.
    m_thread = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    const char stop = 's';
    // One byte on the pipe makes run()'s poll return, so the join below cannot hang on a blocked
    // poll.
    [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &stop, 1);
    m_thread.join();
    ::close(m_fd);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

std::string ScriptedServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void ScriptedServer::run() {
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        // The stop byte is checked before accept, so a pending connection does not delay shutdown.
        if (fds[1].revents != 0) {
            return;
        }
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // Counted before the script runs. Connections are served one at a time, so a slow script
        // holds up the next accept.
        ++m_connections;
        m_script(client);
        ::close(client);
    }
}

bool RecordingServer::Received::hasHeader(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (lower(key) == lower(name)) {
            return true;
        }
    }
    return false;
}

std::string RecordingServer::Received::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (lower(key) == lower(name)) {
            return value;
        }
    }
    return {};
}

// Every GET and POST on any path goes to one handler, which records the request and answers with
// whatever answerWith last set, all under m_mutex.
RecordingServer::RecordingServer() : m_server(std::make_unique<httplib::Server>()) {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        Received received;
        received.method = request.method;
        received.path = request.path;
        received.body = request.body;
        for (const auto& [key, value] : request.headers) {
            received.headers.emplace(key, value);
        }
        m_received.push_back(std::move(received));
        response.status = m_status;
        for (const auto& [key, value] : m_extraHeaders) {
            response.set_header(key, value);
        }
        response.set_content(m_body, m_contentType.c_str());
    };
    m_server->Post(".*", handler);
    m_server->Get(".*", handler);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("RecordingServer: bind failed");
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is ignored until the loop runs; the socket already listens, so only shutdown needs this.
    while (!m_server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

RecordingServer::~RecordingServer() {
    m_server->stop();
    m_thread.join();
}

void RecordingServer::answerWith(std::string body, int status, std::string contentType,
                                 std::map<std::string, std::string> extraHeaders) {
    std::lock_guard lock(m_mutex);
    m_body = std::move(body);
    m_status = status;
    m_contentType = std::move(contentType);
    m_extraHeaders = std::move(extraHeaders);
}

// Returns a copy taken under the lock, so the caller can read it while the server thread keeps
// appending.
std::vector<RecordingServer::Received> RecordingServer::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::string RecordingServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace testsupport
