#pragma once

// Runs the built smscenter for a test: a fresh data directory, a free loopback port, the admin API at hand,
// and the process stopped and its directory removed when the object goes. Header-only; needs no library
// beyond libc.
//
// With --admin the server prints an admin token on its second line; the object reads it, and every admin
// call made here, or through httpRequest() to the server's port, carries it. rawHttpRequest() sends only
// what it is given.
//
//     testsupport::SmsCenterProcess center(SmsCenterOptions().withAdmin().withSettleSeconds(0));
//     setenv("TAVRILO_CENTER_URL", center.baseUrl().c_str(), 1);
//     center.fail(SmsCenterFailure::status(500, "01"));

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// What came back for one request; `answered` is false when the connection failed or closed before a whole
// answer arrived.
struct HttpReply {
    bool answered = false;
    int status = 0;
    std::string body;
};

// Percent-encodes a query value.
inline std::string urlEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Header lines added to a request, as name and value.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kAdminTokenHeader = "X-Admin-Token";

// The admin token of each running server started here, by port.
class AdminTokens {
public:
    static void set(int port, std::string token) {
        std::lock_guard lock(mutex());
        tokens()[port] = std::move(token);
    }
    static void forget(int port) {
        std::lock_guard lock(mutex());
        tokens().erase(port);
    }
    static std::optional<std::string> find(int port) {
        std::lock_guard lock(mutex());
        const auto it = tokens().find(port);
        return it == tokens().end() ? std::nullopt : std::optional<std::string>(it->second);
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::map<int, std::string>& tokens() {
        static std::map<int, std::string> t;
        return t;
    }
};

// One request on a fresh connection to 127.0.0.1, closed after the answer, with exactly the headers given
// besides Host, Content-Type, Content-Length and Connection. Written by hand rather than with an HTTP library
// so that a test sees exactly what the server sent, a dropped connection included.
inline HttpReply rawHttpRequest(int port, const std::string& method, const std::string& target,
                                const std::string& body, const HttpHeaders& headers = {}) {
    HttpReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return reply;
    }
    // Only a guard against a hung server; no test relies on it.
    timeval guard{120, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    std::string request =
        method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) {
        request += name + ": " + value + "\r\n";
    }
    request += "\r\n";
    request += body;
    // A server that answers early and closes may refuse the rest; its answer is still read below.
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);

    const auto headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos || raw.compare(0, 5, "HTTP/") != 0) {
        return reply;
    }
    const std::string head = raw.substr(0, headEnd);
    const auto space = head.find(' ');
    if (space == std::string::npos) {
        return reply;
    }
    reply.status = std::atoi(head.c_str() + space + 1);
    reply.body = raw.substr(headEnd + 4);
    std::string lower = head;
    for (auto& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto lengthAt = lower.find("\r\ncontent-length:");
    if (lengthAt != std::string::npos) {
        const auto length = std::strtoull(head.c_str() + lengthAt + 17, nullptr, 10);
        if (reply.body.size() < length) {
            return reply;
        }
        reply.body.resize(length);
    }
    reply.answered = true;
    return reply;
}

// As rawHttpRequest; a call under "/admin/" to a server started by SmsCenterProcess carries its admin token.
inline HttpReply httpRequest(int port, const std::string& method, const std::string& target,
                             const std::string& body) {
    HttpHeaders headers;
    if (target.rfind("/admin/", 0) == 0) {
        if (auto token = AdminTokens::find(port)) {
            headers.emplace_back(kAdminTokenHeader, std::move(*token));
        }
    }
    return rawHttpRequest(port, method, target, body, headers);
}

// How to start the server. Chain the setters: SmsCenterOptions().withAdmin().withSettleSeconds(0).
struct SmsCenterOptions {
    bool admin = false;
    // Passed as --settle-seconds when set; the server's default otherwise.
    std::optional<int> settleSeconds;
    // Written to a file beside the data directory and passed as --accounts when not empty.
    std::string accountsText;
    // Passed as --accounts as it is when not empty.
    std::string accountsFile;
    std::vector<std::string> extraArgs;
#ifdef TAVRILO_BINARY_DIR
    std::string program = TAVRILO_BINARY_DIR "/bin/smscenter";
#else
    std::string program;
#endif

    SmsCenterOptions& withAdmin() {
        admin = true;
        return *this;
    }
    SmsCenterOptions& withSettleSeconds(int seconds) {
        settleSeconds = seconds;
        return *this;
    }
    SmsCenterOptions& withAccounts(std::string text) {
        accountsText = std::move(text);
        return *this;
    }
    SmsCenterOptions& withAccountsFile(std::string path) {
        accountsFile = std::move(path);
        return *this;
    }
    SmsCenterOptions& withArgs(std::vector<std::string> args) {
        extraArgs.insert(extraArgs.end(), args.begin(), args.end());
        return *this;
    }
};

// One /admin/fail rule: SmsCenterFailure::status(500, "01"),
// SmsCenterFailure::code("100").onAction(17).times(2).
struct SmsCenterFailure {
    std::string mode = "code";
    int count = 1;
    int ms = 0;
    int httpStatus = 500;
    std::string body;
    std::string path;
    int action = -1;

    // Answers with HTTP status `statusCode` and `text`.
    static SmsCenterFailure status(int statusCode, std::string text = {}) {
        SmsCenterFailure f;
        f.mode = "status";
        f.httpStatus = statusCode;
        f.body = std::move(text);
        return f;
    }
    // Answers 200 with `text` in place of the real answer.
    static SmsCenterFailure code(std::string text) {
        SmsCenterFailure f;
        f.mode = "code";
        f.body = std::move(text);
        return f;
    }
    // Answers 200 with a proxy's HTML page, or with `page` when given.
    static SmsCenterFailure html(std::string page = {}) {
        SmsCenterFailure f;
        f.mode = "html";
        f.body = std::move(page);
        return f;
    }
    // Closes the connection without an answer.
    static SmsCenterFailure drop() {
        SmsCenterFailure f;
        f.mode = "drop";
        return f;
    }
    // Answers for ever, about 200 bytes a second, until the server stops.
    static SmsCenterFailure trickle() {
        SmsCenterFailure f;
        f.mode = "trickle";
        return f;
    }
    // Waits `milliseconds`, then answers as usual; a stop of the server ends the wait.
    static SmsCenterFailure delay(int milliseconds) {
        SmsCenterFailure f;
        f.mode = "delay";
        f.ms = milliseconds;
        return f;
    }
    SmsCenterFailure& times(int n) {
        count = n;
        return *this;
    }
    SmsCenterFailure& after(int milliseconds) {
        ms = milliseconds;
        return *this;
    }
    SmsCenterFailure& onPath(std::string p) {
        path = std::move(p);
        return *this;
    }
    SmsCenterFailure& onAction(int a) {
        action = a;
        return *this;
    }
};

class SmsCenterProcess {
public:
    explicit SmsCenterProcess(SmsCenterOptions options = {}) : m_options(std::move(options)) {
        char pattern[] = "/tmp/smscenter-test-XXXXXX";
        if (!::mkdtemp(pattern)) {
            throw std::runtime_error("cannot create a temporary directory");
        }
        m_root = pattern;
        if (!m_options.accountsText.empty()) {
            std::ofstream(m_root / "accounts.ini", std::ios::binary) << m_options.accountsText;
        }
        try {
            start(0);
        } catch (...) {
            std::error_code ec;
            std::filesystem::remove_all(m_root, ec);
            throw;
        }
    }

    ~SmsCenterProcess() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    SmsCenterProcess(const SmsCenterProcess&) = delete;
    SmsCenterProcess& operator=(const SmsCenterProcess&) = delete;

    int port() const { return m_port; }
    // The token the server printed for its admin API; empty without it.
    const std::string& adminToken() const { return m_adminToken; }
    // "http://127.0.0.1:PORT", what TAVRILO_CENTER_URL and TAVRILO_COLVANE_URL take.
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // The message center's address.
    std::string url() const { return baseUrl() + "/sms/com.korvan"; }
    // The incoming-SMS service's address.
    std::string colvaneUrl() const { return baseUrl() + "/colvane.asp"; }
    // The server's state directory.
    std::filesystem::path dataDir() const { return m_root / "data"; }
    bool running() const { return m_pid > 0; }

    // POSTs a body to a path of the server ("/sms/com.korvan", "/colvane.asp", any other).
    HttpReply post(const std::string& path, const std::string& body) const {
        return httpRequest(m_port, "POST", path, body);
    }

    // Calls /admin/<endpoint>; the answer's body. Throws unless the server answered 200.
    std::string admin(const std::string& endpoint,
                      const std::vector<std::pair<std::string, std::string>>& params = {},
                      const std::string& body = {}) const {
        std::string target = "/admin/" + endpoint;
        char separator = '?';
        for (const auto& [name, value] : params) {
            target += separator + name + "=" + urlEncode(value);
            separator = '&';
        }
        const HttpReply reply =
            rawHttpRequest(m_port, "POST", target, body, {{kAdminTokenHeader, m_adminToken}});
        if (!reply.answered || reply.status != 200) {
            throw std::runtime_error("admin " + endpoint + " failed: " + std::to_string(reply.status) + " " +
                                     reply.body);
        }
        return reply.body;
    }

    // Makes the next matching protocol answers fail.
    void fail(const SmsCenterFailure& f) const {
        std::vector<std::pair<std::string, std::string>> params = {{"mode", f.mode},
                                                                   {"count", std::to_string(f.count)},
                                                                   {"ms", std::to_string(f.ms)},
                                                                   {"status", std::to_string(f.httpStatus)}};
        if (!f.path.empty()) {
            params.emplace_back("path", f.path);
        }
        if (f.action >= 0) {
            params.emplace_back("action", std::to_string(f.action));
        }
        admin("fail", params, f.body);
    }
    void resetFailures() const { admin("reset"); }

    // Delivers an unread incoming SMS to interactive account `user`; `msgdate` empty means the server's now.
    void inject(const std::string& user, const std::string& gsmno, const std::string& text,
                const std::string& msgdate = {}) const {
        std::vector<std::pair<std::string, std::string>> params = {{"user", user}, {"gsmno", gsmno}};
        if (!msgdate.empty()) {
            params.emplace_back("msgdate", msgdate);
        }
        admin("inject", params, text);
    }

    // Moves the server's clock, to reach scheduled sends and settled statuses without waiting.
    void advanceClock(std::int64_t seconds) const {
        admin("advance", {{"seconds", std::to_string(seconds)}});
    }

    void setCredit(const std::string& account, std::int64_t credit) const {
        admin("credit", {{"account", account}, {"credit", std::to_string(credit)}});
    }

    // Fixes the final status digit of `gsm` in message `msgId`.
    void setFinalStatus(const std::string& msgId, const std::string& gsm, int digit) const {
        admin("status", {{"msgid", msgId}, {"gsm", gsm}, {"digit", std::to_string(digit)}});
    }

    // The body of the last protocol request the server received (to `path`, when given).
    std::string lastRequest(const std::string& path = {}) const {
        return path.empty() ? admin("last-request") : admin("last-request", {{"path", path}});
    }

    // Stops the server (SIGTERM, then SIGKILL if it lingers) and waits for it.
    void stop() {
        if (m_pid <= 0) {
            return;
        }
        AdminTokens::forget(m_port);
        ::kill(m_pid, SIGTERM);
        int status = 0;
        bool gone = false;
        for (int i = 0; i < 1000 && !gone; ++i) {
            gone = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!gone) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!gone) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

    // Stops the server and starts it again on the same port with the same state.
    void restart() {
        stop();
        start(m_port);
    }

private:
    void start(int port) {
        if (m_options.program.empty()) {
            throw std::runtime_error("no smscenter program given");
        }
        std::vector<std::string> args = {m_options.program, "--port", std::to_string(port), "--data",
                                         dataDir().string()};
        if (m_options.admin) {
            args.emplace_back("--admin");
        }
        if (m_options.settleSeconds) {
            args.emplace_back("--settle-seconds");
            args.push_back(std::to_string(*m_options.settleSeconds));
        }
        if (!m_options.accountsText.empty()) {
            args.emplace_back("--accounts");
            args.push_back((m_root / "accounts.ini").string());
        } else if (!m_options.accountsFile.empty()) {
            args.emplace_back("--accounts");
            args.push_back(m_options.accountsFile);
        }
        args.insert(args.end(), m_options.extraArgs.begin(), m_options.extraArgs.end());
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(out[0]);
            ::close(out[1]);
            throw std::runtime_error("fork failed");
        }
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec. The server dies with the thread that
            // started it, so a crashed test leaves no server behind; start it on a thread that outlives the
            // object.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_pid = pid;

        const std::string line = readLine(out[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.compare(0, prefix.size(), prefix) != 0) {
            ::close(out[0]);
            stop();
            throw std::runtime_error("smscenter did not start (" + args[0] + "): \"" + line + "\"");
        }
        m_port = std::atoi(line.c_str() + prefix.size());
        m_adminToken.clear();
        if (std::find(args.begin(), args.end(), "--admin") != args.end()) {
            const std::string tokenLine = readLine(out[0]);
            const std::string tokenPrefix = "admin token ";
            if (tokenLine.compare(0, tokenPrefix.size(), tokenPrefix) != 0) {
                ::close(out[0]);
                stop();
                throw std::runtime_error("smscenter printed no admin token: \"" + tokenLine + "\"");
            }
            m_adminToken = tokenLine.substr(tokenPrefix.size());
            AdminTokens::set(m_port, m_adminToken);
        }
        ::close(out[0]);
    }

    // The server's next line of output, or what there was when it ended without one.
    static std::string readLine(int fd) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            char c;
            const ssize_t n = ::read(fd, &c, 1);
            if (n <= 0 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }

    SmsCenterOptions m_options;
    std::filesystem::path m_root;
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_adminToken;
};

} // namespace testsupport
