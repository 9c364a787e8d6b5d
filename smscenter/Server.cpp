// Admin API (only with --admin, only for loopback peers, and only with the header "X-Admin-Token" holding the
// token printed at start; GET and POST alike). The token keeps out a web page that a browser on this machine
// points at the loopback port: the page cannot know it. Settings travel as URL query parameters, a text
// payload as the request body. Each call answers "ok ..." with status 200, 400 for a bad parameter, 403 when
// refused, 404 for what does not exist.
//
//   /admin/fail?mode=M[&count=N][&ms=D][&status=S][&path=P][&action=A]   body: the answer text
//       Makes the next N (default 1) protocol requests that match fail. Modes: delay (wait D ms, then answer
//       as usual), status (HTTP status S, default 500, with the body), html (an HTML proxy page, or the body
//       when given), drop (close the connection without answering), code (status 200 with the body, e.g.
//       "100"). D delays any mode. P limits the rule to one path ("/colvane.asp"), A to one message-center
//       Action. Rules queue; a request uses the oldest that matches.
//   /admin/reset                                forgets every queued failure
//   /admin/inject?user=U&gsmno=G[&msgdate=T]    body: the text; an unread message for interactive user U
//   /admin/advance?seconds=N                    moves the server clock by N seconds (kept across restarts)
//   /admin/credit?account=NAME&credit=N         sets the credit of account NAME ("user-clientcode")
//   /admin/status?msgid=M&gsm=G&digit=D         overrides the final status digit of G in message M
//   /admin/last-request[?path=P]                the body of the last protocol request (to path P)

#include "smscenter/Server.h"

#include "smscenter/Connections.h"
#include "smscenter/RequestBody.h"
#include "smscenter/TimeText.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace smscenter {

namespace {

constexpr std::string_view adminPrefix = "/admin/";
constexpr const char* colvanePath = "/colvane.asp";
constexpr const char* plainText = "text/plain; charset=UTF-8";
constexpr std::string_view advertPrefix = "/reklam/";
constexpr const char* advertPage =
    "<html><head><meta charset=\"utf-8\"><title>Tavrilo</title></head><body>"
    "<h3>Tavrilo SMS</h3><p>Bu sayfa yerel mesaj merkezinden geliyor: deneme hesabıyla gönderdiğiniz "
    "mesajlar buradan iletilir, raporları da buradan okunur.</p></body></html>";
constexpr const char* proxyPage = "<HTML><HEAD><TITLE>407 Proxy Authentication Required</TITLE></HEAD><BODY>"
                                  "<H1>Proxy Authentication Required</H1><P>The proxy needs your credentials "
                                  "before it lets this request through.</P></BODY></HTML>";

struct AdminError : std::runtime_error {
    AdminError(int status, const std::string& what) : std::runtime_error(what), status(status) {}
    int status;
};

std::string param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

std::string requiredParam(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) {
        throw AdminError(400, std::string("missing parameter ") + name);
    }
    return req.get_param_value(name);
}

std::int64_t intParam(const httplib::Request& req, const char* name, std::int64_t fallback, std::int64_t min,
                      std::int64_t max) {
    if (!req.has_param(name)) {
        if (fallback < min) {
            throw AdminError(400, std::string("missing parameter ") + name);
        }
        return fallback;
    }
    const std::string text = req.get_param_value(name);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
        throw AdminError(400, std::string("parameter ") + name + " must be a whole number from " +
                                  std::to_string(min) + " to " + std::to_string(max));
    }
    return value;
}

std::string numericHost(const sockaddr_storage& addr, socklen_t len, int& port) {
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return {};
    }
    port = std::atoi(service);
    return host;
}

// The HTTP layer hands a handler no socket, so the connection is found among the process's descriptors by its
// two ends and shut down; the client then reads end of stream where the answer should be.
bool shutDownConnection(const httplib::Request& req) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        int fd = -1;
        const auto name = it->path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{}) {
            continue;
        }
        sockaddr_storage local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) {
            continue;
        }
        int localPort = -1, peerPort = -1;
        numericHost(local, localLen, localPort);
        if (localPort != req.local_port || numericHost(peer, peerLen, peerPort) != req.remote_addr ||
            peerPort != req.remote_port) {
            continue;
        }
        return ::shutdown(fd, SHUT_RDWR) == 0;
    }
    return false;
}

} // namespace

std::string newAdminToken() {
    unsigned char bytes[32];
    for (std::size_t got = 0; got < sizeof bytes;) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("no random bytes for the admin token");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

bool sameToken(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return difference == 0;
}

bool isLoopbackAddress(std::string_view address) {
    const std::string text(address);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

Server::Server(ServerOptions options, Store& store, ServerClock& clock)
    : m_options(std::move(options)), m_store(store), m_clock(clock),
      m_center(store, clock, m_options.settleSeconds), m_colvane(store), m_login(store),
      m_http(std::make_unique<DeadlineHttpServer>(std::chrono::seconds(m_options.requestSeconds))) {
    if (m_options.admin && m_options.adminToken.empty()) {
        m_options.adminToken = newAdminToken();
    }
    // A connection holds its worker until its request is answered: an injected delay for as long as it lasts,
    // a client that sends slowly until the request deadline. More workers start while too many of them only
    // wait, so that the requests behind them still get through at once.
    m_http->new_task_queue = [] {
        return new ElasticPool(kCoreWorkers, kMostWorkers, std::chrono::seconds(kExtraWorkerIdleSeconds));
    };
    // How long a kept-alive connection may sit idle between requests.
    m_http->set_keep_alive_timeout(2);
    // The HTTP library listens with room for 5 pending connections; bind() raises that on the socket it
    // remembers here.
    m_http->set_socket_options([this](int sock) {
        httplib::default_socket_options(sock);
        m_listenSocket = sock;
    });
    m_http->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) { handlePost(req, res, reader); });
    m_http->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handleGet(req, res); });
    m_http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(code::internalError, plainText);
    });
    if (m_options.verbose) {
        m_http->set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s -> %d, %zu bytes\n", req.method.c_str(), req.path.c_str(), res.status,
                         res.body.size());
        });
    }
}

Server::~Server() = default;

int Server::bind() {
    int port = m_options.port;
    if (port == 0) {
        port = m_http->bind_to_any_port(m_options.host);
        if (port <= 0) {
            throw std::runtime_error("cannot listen on " + m_options.host);
        }
    } else if (!m_http->bind_to_port(m_options.host, port)) {
        throw std::runtime_error("cannot listen on " + m_options.host + ":" + std::to_string(port));
    }
    // With a queue of 5, a burst of clients loses connection attempts and waits a second or more for the
    // kernel to retry them. Listening again on a listening socket only changes its queue length.
    if (m_listenSocket < 0 || ::listen(m_listenSocket, kListenBacklog) != 0) {
        throw std::runtime_error("cannot listen on " + m_options.host + ":" + std::to_string(port) + " (" +
                                 std::strerror(errno) + ")");
    }
    return port;
}

bool Server::run() {
    return m_http->listen_after_bind();
}

void Server::stop() {
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_http->stop();
}

// An injected delay ends early when the server stops, so that a test's "server that never answers" does not
// hold up its shutdown.
void Server::pause(int ms) {
    const WorkerWaiting waiting;
    std::unique_lock lock(m_stopMutex);
    m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

bool Server::pauseUnlessStopping(int ms) {
    const WorkerWaiting waiting;
    std::unique_lock lock(m_stopMutex);
    return m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void Server::handlePost(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
    const ReadBody read = readRequestBody(req, reader, m_options.maxBody);
    if (!read.complete) {
        res.status = requestDeadlinePassed() ? 408 : 400;
        return;
    }
    if (std::string_view(req.path).starts_with(adminPrefix)) {
        serveAdmin(req, res, read.body.text(), read.body.oversized());
    } else if (req.path == kLoginPagePath) {
        // A page for a browser, not a protocol request: no failure rule applies and it is not remembered.
        const Answer answer = read.body.oversized() ? Answer{"body too large\n", plainText, 413}
                                                    : m_login.answer(read.body.text());
        res.status = answer.status;
        res.set_content(answer.body, answer.contentType);
    } else {
        serve(req, res, read.body.text(), read.body.oversized());
    }
}

void Server::handleGet(const httplib::Request& req, httplib::Response& res) {
    if (std::string_view(req.path).starts_with(adminPrefix)) {
        serveAdmin(req, res, {}, false);
    } else if (std::string_view(req.path).starts_with(advertPrefix)) {
        // Stands for the maker's advert page in the demo, where the web address points here as well.
        res.set_content(advertPage, "text/html; charset=UTF-8");
    } else if (req.path == kLoginPagePath) {
        const Answer answer = LoginPage::form();
        res.set_content(answer.body, answer.contentType);
    } else {
        res.status = 404;
        res.set_content("requests are POSTed\n", plainText);
    }
}

void Server::remember(const std::string& path, const std::string& body) {
    std::lock_guard lock(m_lastMutex);
    m_lastByPath[path] = body;
    m_lastPath = path;
}

void Server::serve(const httplib::Request& req, httplib::Response& res, const std::string& body,
                   bool oversized) {
    const bool isColvane = req.path == colvanePath;
    if (!oversized) {
        remember(req.path, body);
    }
    CenterRequest request;
    if (!isColvane && !oversized) {
        request = MessageCenter::read(body);
    }
    if (const auto rule = m_failures.take(req.path, request.action)) {
        if (rule->delayMs > 0) {
            pause(rule->delayMs);
        }
        switch (rule->mode) {
        case FailMode::Delay:
            break;
        case FailMode::Status:
            res.status = rule->status;
            res.set_content(rule->body, plainText);
            return;
        case FailMode::Html:
            res.set_content(rule->body.empty() ? proxyPage : rule->body, "text/html; charset=UTF-8");
            return;
        case FailMode::Code:
            res.set_content(rule->body, plainText);
            return;
        case FailMode::Trickle:
            // A server that never stops answering: a few bytes every tenth of a second, about 200 bytes a
            // second, so that no idle or low-speed limit of the client ends the exchange.
            res.set_chunked_content_provider(
                plainText, [this, text = rule->body.empty() ? std::string(20, '0') : rule->body](
                               std::size_t, httplib::DataSink& sink) {
                    if (pauseUnlessStopping(100)) {
                        return false;
                    }
                    return sink.write(text.data(), text.size());
                });
            return;
        case FailMode::Drop:
            shutDownConnection(req);
            // Should the socket not be found, a provider that fails makes the HTTP layer cut the answer
            // short.
            res.set_content_provider(1, plainText,
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
    }
    Answer answer;
    if (isColvane) {
        answer = oversized ? Answer{colvane::oversizedRequest} : m_colvane.answer(body);
    } else {
        answer = oversized ? Answer{code::oversizedRequest} : m_center.answer(request);
    }
    res.status = answer.status;
    // As set_content, without copying an answer that may be tens of megabytes.
    res.body = std::move(answer.body);
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", answer.contentType);
}

void Server::serveAdmin(const httplib::Request& req, httplib::Response& res, const std::string& body,
                        bool oversized) {
    Answer answer;
    if (!m_options.admin) {
        answer = {"admin endpoints are off; start the server with --admin\n", plainText, 403};
    } else if (!isLoopbackAddress(req.remote_addr)) {
        answer = {"admin endpoints answer loopback callers only\n", plainText, 403};
    } else if (!sameToken(req.get_header_value(kAdminTokenHeader), m_options.adminToken)) {
        answer = {std::string("admin calls need the header ") + kAdminTokenHeader +
                      " with the token the server printed at start\n",
                  plainText, 403};
    } else if (oversized) {
        answer = {"body too large\n", plainText, 400};
    } else {
        try {
            answer = admin(req, body);
        } catch (const AdminError& e) {
            answer = {std::string(e.what()) + "\n", plainText, e.status};
        } catch (const std::exception& e) {
            answer = {std::string(e.what()) + "\n", plainText, 500};
        }
    }
    res.status = answer.status;
    res.set_content(answer.body, answer.contentType);
}

Answer Server::admin(const httplib::Request& req, const std::string& body) {
    const std::string_view name = std::string_view(req.path).substr(adminPrefix.size());
    if (name == "fail") {
        const auto mode = failModeFromName(requiredParam(req, "mode"));
        if (!mode) {
            throw AdminError(400, "mode must be delay, status, html, drop, trickle or code");
        }
        FailRule rule;
        rule.mode = *mode;
        rule.remaining = static_cast<int>(intParam(req, "count", 1, 1, 1000000));
        rule.delayMs = static_cast<int>(intParam(req, "ms", 0, 0, 3600000));
        rule.status = static_cast<int>(intParam(req, "status", 500, 100, 599));
        rule.action = static_cast<int>(intParam(req, "action", -1, -1, 9999));
        rule.path = param(req, "path");
        rule.body = body;
        m_failures.add(std::move(rule));
        return {"ok\n"};
    }
    if (name == "reset") {
        m_failures.clear();
        return {"ok\n"};
    }
    if (name == "inject") {
        const std::string user = requiredParam(req, "user");
        const std::string gsmno = requiredParam(req, "gsmno");
        const std::string date =
            req.has_param("msgdate") ? param(req, "msgdate") : formatDateTime(m_clock.now());
        const auto id = m_store.addIncoming(user, gsmno, body, date, m_clock.now());
        if (!id) {
            throw AdminError(404, "no interactive account " + user);
        }
        return {"ok " + std::to_string(*id) + "\n"};
    }
    if (name == "advance") {
        const auto seconds =
            intParam(req, "seconds", INT64_MIN, -(std::int64_t{1} << 40), std::int64_t{1} << 40);
        m_store.setClockOffset(m_clock.advance(seconds));
        return {"ok " + formatDateTime(m_clock.now()) + "\n"};
    }
    if (name == "credit") {
        const std::string account = requiredParam(req, "account");
        if (!m_store.setCredit(account, intParam(req, "credit", -1, 0, INT64_MAX))) {
            throw AdminError(404, "no account " + account);
        }
        return {"ok\n"};
    }
    if (name == "status") {
        const auto msgId = intParam(req, "msgid", -1, 0, INT64_MAX);
        const auto digit = static_cast<int>(intParam(req, "digit", -1, 0, 9));
        const int changed = m_store.setFinalDigit(msgId, requiredParam(req, "gsm"), digit);
        if (changed == 0) {
            throw AdminError(404, "no such number in that message");
        }
        return {"ok " + std::to_string(changed) + "\n"};
    }
    if (name == "last-request") {
        std::lock_guard lock(m_lastMutex);
        const std::string path = req.has_param("path") ? param(req, "path") : m_lastPath;
        const auto it = m_lastByPath.find(path);
        if (it == m_lastByPath.end()) {
            throw AdminError(404, "no request yet");
        }
        return {it->second};
    }
    throw AdminError(404, "unknown admin endpoint " + std::string(name));
}

} // namespace smscenter
