#pragma once

// The HTTP side: the message center at every POST path, the incoming-SMS service at "/colvane.asp", the web
// login page at "/sms/login.asp", and, when enabled, the admin API under "/admin/" (documented in Server.cpp
// and README.md).

#include "smscenter/Colvane.h"
#include "smscenter/FailureRules.h"
#include "smscenter/LoginPage.h"
#include "smscenter/MessageCenter.h"
#include "smscenter/ServerClock.h"
#include "smscenter/Store.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

namespace smscenter {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    bool admin = false;
    // What admin requests must carry in the X-Admin-Token header; a fresh random one when left empty.
    std::string adminToken;
    std::size_t maxBody = std::size_t{64} << 20;
    std::int64_t settleSeconds = 5;
    // How long a connection has to send a whole request, headers and body, before it is closed.
    std::int64_t requestSeconds = 10;
    bool verbose = false;
};

// How many connections may wait for the server to accept them.
inline constexpr int kListenBacklog = 1024;

// Connection workers: those that always run, the most there may be, and how long an extra one stays idle.
inline constexpr std::size_t kCoreWorkers = 16;
inline constexpr std::size_t kMostWorkers = 512;
inline constexpr int kExtraWorkerIdleSeconds = 5;

// The header that carries the admin token.
inline constexpr const char* kAdminTokenHeader = "X-Admin-Token";

// 32 random bytes from the kernel as 64 hexadecimal digits. Throws std::runtime_error.
std::string newAdminToken();

// Whether `given` equals `expected` (a token or a password), in a time that depends on their lengths only,
// not on where they differ.
bool sameToken(std::string_view given, std::string_view expected);

// Whether a peer address as the HTTP layer writes it ("127.0.0.1", "::1", "::ffff:127.0.0.1") is loopback.
bool isLoopbackAddress(std::string_view address);

class Server {
public:
    Server(ServerOptions options, Store& store, ServerClock& clock);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the listening socket; the port bound. Throws std::runtime_error.
    int bind();
    // Serves until stop(); returns false when serving failed.
    bool run();
    // Safe from any thread.
    void stop();
    // The token admin requests must carry; empty without --admin.
    const std::string& adminToken() const { return m_options.adminToken; }

private:
    void handlePost(const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader);
    void handleGet(const httplib::Request& req, httplib::Response& res);
    void serve(const httplib::Request& req, httplib::Response& res, const std::string& body, bool oversized);
    void serveAdmin(const httplib::Request& req, httplib::Response& res, const std::string& body,
                    bool oversized);
    Answer admin(const httplib::Request& req, const std::string& body);
    void remember(const std::string& path, const std::string& body);
    void pause(int ms);
    // Waits up to ms, or less when the server stops; whether it is stopping.
    bool pauseUnlessStopping(int ms);

    ServerOptions m_options;
    Store& m_store;
    ServerClock& m_clock;
    MessageCenter m_center;
    Colvane m_colvane;
    LoginPage m_login;
    FailureRules m_failures;
    std::mutex m_lastMutex;
    std::map<std::string, std::string> m_lastByPath;
    std::string m_lastPath;
    std::mutex m_stopMutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::unique_ptr<httplib::Server> m_http;
    int m_listenSocket = -1; // the last socket the HTTP library made to listen on
};

} // namespace smscenter
