#include "smscenter/Connections.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace smscenter {

namespace {
// The pool whose worker runs on this thread.
thread_local ElasticPool* t_pool = nullptr;
} // namespace

ElasticPool::ElasticPool(std::size_t core, std::size_t ceiling, std::chrono::milliseconds idleEnd)
    : m_core(core), m_ceiling(std::max(core, ceiling)), m_idleEnd(idleEnd) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < core; ++i) {
        if (!startWorker(false)) {
            throw std::system_error(EAGAIN, std::generic_category(), "no thread for a connection worker");
        }
    }
}

ElasticPool::~ElasticPool() {
    shutdown();
}

bool ElasticPool::startWorker(bool extra) {
    try {
        std::thread([this, extra] { work(extra); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    ++m_live;
    return true;
}

void ElasticPool::enqueue(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        growForQueuedWork();
    }
    m_wake.notify_one();
}

void ElasticPool::growForQueuedWork() {
    // Every idle worker takes one queued job. A job beyond them waits for a worker to come free while enough
    // are working; when too many of them only wait, it gets a worker of its own. Should the system refuse a
    // thread, the job waits for the next worker that comes free.
    if (m_jobs.size() > m_idle && m_live - m_waiting < m_core && m_live < m_ceiling) {
        startWorker(true);
    }
}

void ElasticPool::waitBegins() {
    std::lock_guard lock(m_mutex);
    ++m_waiting;
    growForQueuedWork();
}

void ElasticPool::waitEnds() {
    std::lock_guard lock(m_mutex);
    --m_waiting;
}

WorkerWaiting::WorkerWaiting() : m_pool(t_pool) {
    if (m_pool != nullptr) {
        m_pool->waitBegins();
    }
}

WorkerWaiting::~WorkerWaiting() {
    if (m_pool != nullptr) {
        m_pool->waitEnds();
    }
}

void ElasticPool::shutdown() {
    std::unique_lock lock(m_mutex);
    m_shutdown = true;
    m_wake.notify_all();
    m_allEnded.wait(lock, [this] { return m_live == 0; });
}

std::size_t ElasticPool::workers() const {
    std::lock_guard lock(m_mutex);
    return m_live;
}

void ElasticPool::work(bool extra) {
    t_pool = this;
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return !m_jobs.empty() || m_shutdown; };
    for (;;) {
        ++m_idle;
        const bool woken = extra ? m_wake.wait_for(lock, m_idleEnd, ready) : (m_wake.wait(lock, ready), true);
        --m_idle;
        if (!woken || m_jobs.empty()) {
            break;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
    // Nothing of the pool is touched once the lock is given up: shutdown() may destroy it right after.
    if (--m_live == 0) {
        m_allEnded.notify_all();
    }
}

namespace {

thread_local bool t_deadlinePassed = false;

using Clock = std::chrono::steady_clock;

// The longest single wait before a waiting connection looks again whether the server is stopping.
constexpr auto kStopCheck = std::chrono::milliseconds(100);
// A client that keeps its worker waiting longer than this is a slow one (see WorkerWaiting).
constexpr auto kSlowClient = std::chrono::milliseconds(10);

std::chrono::microseconds timeout(time_t sec, time_t usec) {
    return std::chrono::seconds(sec) + std::chrono::microseconds(usec);
}

// A connection's socket as the HTTP layer reads and writes it, with reads bounded by the deadline of the
// request under way as well as by their own timeout.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, const std::atomic<socket_t>& listening,
                   std::chrono::microseconds readTimeout, std::chrono::microseconds writeTimeout)
        : m_sock(sock), m_listening(listening), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout) {}

    // Starts a request that must be read whole by `deadline`.
    void beginRequest(Clock::time_point deadline) {
        m_deadline = deadline;
        m_expired = false;
        t_deadlinePassed = false;
        m_wrote = false;
    }
    // Whether a read gave up because the request's deadline passed.
    bool expired() const { return m_expired; }
    // Whether anything of an answer was written since beginRequest().
    bool wrote() const { return m_wrote; }

    // Waits up to `limit`, and not past the deadline, for the next request's first byte.
    bool awaitRequest(std::chrono::microseconds limit) { return buffered() > 0 || waitReadable(limit); }

    bool is_readable() const override { return buffered() > 0 || waitReadable(m_readTimeout); }

    bool is_writable() const override { return waitFor(POLLOUT, Clock::now() + m_writeTimeout); }

    ssize_t read(char* ptr, size_t size) override {
        if (buffered() == 0) {
            if (!waitReadable(m_readTimeout)) {
                return -1;
            }
            // Header lines are read a byte at a time: take what has arrived in one call.
            if (size < m_buffer.size()) {
                const ssize_t n = receive(m_buffer.data(), m_buffer.size());
                if (n <= 0) {
                    return n;
                }
                m_begin = 0;
                m_end = static_cast<std::size_t>(n);
            } else {
                return receive(ptr, size);
            }
        }
        const std::size_t n = std::min(size, buffered());
        std::memcpy(ptr, m_buffer.data() + m_begin, n);
        m_begin += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        m_wrote = true;
        for (;;) {
            const ssize_t n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address(::getpeername, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address(::getsockname, ip, port);
    }

    socket_t socket() const override { return m_sock; }

private:
    std::size_t buffered() const { return m_end - m_begin; }

    ssize_t receive(char* into, std::size_t size) const {
        for (;;) {
            const ssize_t n = ::recv(m_sock, into, size, 0);
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }

    bool waitReadable(std::chrono::microseconds limit) const {
        const auto until = std::min(Clock::now() + limit, m_deadline);
        const bool ready = waitFor(POLLIN, until);
        if (!ready && until == m_deadline && Clock::now() >= m_deadline) {
            m_expired = true;
            t_deadlinePassed = true;
        }
        return ready;
    }

    // Polls in short turns so that a stop is noticed; false at `until`, on an error, or when stopping. Past
    // kSlowClient the worker counts as waiting.
    bool waitFor(short events, Clock::time_point until) const {
        std::optional<WorkerWaiting> waiting;
        for (;;) {
            if (m_listening.load() == INVALID_SOCKET) {
                return false;
            }
            const auto now = Clock::now();
            if (now >= until) {
                return false;
            }
            const auto turn = std::min<Clock::duration>(until - now, waiting ? kStopCheck : kSlowClient);
            // Rounded up, so that a wait shorter than a millisecond does not spin.
            const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(turn).count());
            pollfd p{m_sock, events, 0};
            const int ready = ::poll(&p, 1, ms);
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                return false;
            }
            if (!waiting) {
                waiting.emplace();
            }
        }
    }

    void address(int (*which)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        char host[NI_MAXHOST];
        char service[NI_MAXSERV];
        if (which(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
            ::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, service,
                          sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    socket_t m_sock;
    const std::atomic<socket_t>& m_listening;
    std::chrono::microseconds m_readTimeout;
    std::chrono::microseconds m_writeTimeout;
    Clock::time_point m_deadline = Clock::time_point::max();
    mutable bool m_expired = false;
    bool m_wrote = false;
    std::array<char, CPPHTTPLIB_RECV_BUFSIZ> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

} // namespace

bool requestDeadlinePassed() {
    return t_deadlinePassed;
}

DeadlineHttpServer::DeadlineHttpServer(std::chrono::milliseconds requestLimit)
    : m_requestLimit(requestLimit) {}

bool DeadlineHttpServer::process_and_close_socket(socket_t sock) {
    DeadlineStream stream(sock, svr_sock_, timeout(read_timeout_sec_, read_timeout_usec_),
                          timeout(write_timeout_sec_, write_timeout_usec_));
    bool served = false;
    // One stream for the life of the connection: bytes of the next request read along with this one stay.
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_.load() != INVALID_SOCKET; --left) {
        stream.beginRequest(Clock::now() + m_requestLimit);
        // A connection that sends nothing at all closes after the keep-alive timeout, as between requests.
        if (!stream.awaitRequest(std::chrono::seconds(keep_alive_timeout_sec_))) {
            break;
        }
        bool closed = false;
        served = process_request(stream, left == 1, closed, nullptr);
        if (stream.expired() && !stream.wrote()) {
            static constexpr std::string_view timedOut =
                "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
            stream.write(timedOut.data(), timedOut.size());
        }
        if (!served || closed || stream.expired()) {
            break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

} // namespace smscenter
