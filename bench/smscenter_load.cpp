// smscenter under load: 200 clients at once, each sending account-information requests one after another on
// a fresh connection (as the add-in does) for 10 s. Prints the requests answered per second and the 99th
// percentile of the time from connect to the whole answer.
//
// And beside slow clients: a few clients sending the same requests, first alone, then while 40 connections
// send their headers one byte every 2 s (each opening a new connection when the server closes it). Prints the
// 99th percentile of both in the same run, and how many slow connections the server cut off.

#include "support/SmsCenterProcess.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 200;
constexpr auto kDuration = std::chrono::seconds(10);

const std::string kBody = "<MainReportRoot><UserName>demo-1234</UserName><PassWord>demo123</PassWord>"
                          "<Action>4</Action><ClientID>tavrilo1.1.0</ClientID></MainReportRoot>";

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request on a fresh connection; true when a whole 200 answer came back.
bool exchange(int port, const std::string& request) {
    const int fd = connectTo(port);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (std::size_t sent = 0; ok && sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        ok = n > 0;
        sent += ok ? static_cast<std::size_t>(n) : 0;
    }
    std::string answer;
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok && answer.starts_with("HTTP/1.1 200");
}

const std::string kRequest = "POST /sms/com.korvan HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: text/plain; charset=UTF-8\r\nConnection: close\r\n"
                             "Content-Length: " +
                             std::to_string(kBody.size()) + "\r\n\r\n" + kBody;

double percentile(std::vector<double>& all, int p) {
    if (all.empty()) {
        return 0;
    }
    std::sort(all.begin(), all.end());
    return all[all.size() * static_cast<std::size_t>(p) / 100];
}

void BM_TwoHundredClients(benchmark::State& state) {
    testsupport::SmsCenterProcess center;
    const std::string& request = kRequest;
    if (!exchange(center.port(), request)) {
        state.SkipWithError("smscenter did not answer");
        return;
    }
    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(kClients);
        std::atomic<long> failures{0};
        std::vector<std::thread> clients;
        const auto end = Clock::now() + kDuration;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&, i] {
                while (Clock::now() < end) {
                    const auto start = Clock::now();
                    const bool ok = exchange(center.port(), request);
                    const auto took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    if (ok) {
                        latencies[static_cast<std::size_t>(i)].push_back(took);
                    } else {
                        ++failures;
                    }
                }
            });
        }
        for (auto& client : clients) {
            client.join();
        }
        std::vector<double> all;
        for (const auto& one : latencies) {
            all.insert(all.end(), one.begin(), one.end());
        }
        std::sort(all.begin(), all.end());
        const double seconds = std::chrono::duration<double>(kDuration).count();
        state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
        state.counters["p50_ms"] = all.empty() ? 0 : all[all.size() / 2];
        state.counters["p99_ms"] = all.empty() ? 0 : all[all.size() * 99 / 100];
        state.counters["max_ms"] = all.empty() ? 0 : all.back();
        state.counters["failures"] = static_cast<double>(failures.load());
    }
}
BENCHMARK(BM_TwoHundredClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

constexpr int kNormalClients = 4;
constexpr int kSlowClients = 40;
constexpr auto kSlowByteEvery = std::chrono::seconds(2);
// Longer than the server's request deadline (10 s by default), so that slow clients are cut off and come
// back.
constexpr auto kPhase = std::chrono::seconds(14);

// kNormalClients clients sending kRequest one after another until `end`; the latency of each answer in ms.
std::vector<double> normalRequests(int port, Clock::time_point end, std::atomic<long>& failures) {
    std::vector<std::vector<double>> latencies(kNormalClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kNormalClients; ++i) {
        clients.emplace_back([&, i] {
            while (Clock::now() < end) {
                const auto start = Clock::now();
                const bool ok = exchange(port, kRequest);
                const auto took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (ok) {
                    latencies[static_cast<std::size_t>(i)].push_back(took);
                } else {
                    ++failures;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    std::vector<double> all;
    for (const auto& one : latencies) {
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// kSlowClients connections sending kRequest a byte every kSlowByteEvery until `end`; a connection the server
// closes is counted and opened again.
void slowClients(int port, Clock::time_point end, std::atomic<long>& cutOff) {
    struct Slow {
        int fd = -1;
        std::size_t next = 0;
    };
    std::vector<Slow> slow(kSlowClients);
    while (Clock::now() < end) {
        for (auto& s : slow) {
            if (s.fd >= 0) {
                pollfd p{s.fd, POLLIN, 0};
                char buffer[512];
                // An answer (408), the end of the stream or a reset: the server closed it.
                if (::poll(&p, 1, 0) > 0 &&
                    (::recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0 || errno != EAGAIN)) {
                    ++cutOff;
                    ::close(s.fd);
                    s.fd = -1;
                }
            }
            if (s.fd < 0) {
                s.fd = connectTo(port);
                s.next = 0;
            }
            // The first byte goes at once, so that the connection is never one that sends nothing.
            if (s.fd >= 0 && ::send(s.fd, kRequest.data() + s.next, 1, MSG_NOSIGNAL) == 1) {
                s.next = std::min(s.next + 1, kRequest.size() - kBody.size() - 5);
            }
        }
        std::this_thread::sleep_until(std::min(end, Clock::now() + kSlowByteEvery));
    }
    for (auto& s : slow) {
        if (s.fd >= 0) {
            ::close(s.fd);
        }
    }
}

void BM_NormalRequestsBesideSlowClients(benchmark::State& state) {
    testsupport::SmsCenterProcess center;
    if (!exchange(center.port(), kRequest)) {
        state.SkipWithError("smscenter did not answer");
        return;
    }
    for (auto _ : state) {
        std::atomic<long> failures{0};
        std::atomic<long> cutOff{0};
        auto alone = normalRequests(center.port(), Clock::now() + kPhase, failures);
        const auto end = Clock::now() + kPhase;
        std::thread slow([&] { slowClients(center.port(), end, cutOff); });
        // The slow clients connect and send their first bytes first.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto beside = normalRequests(center.port(), end, failures);
        slow.join();
        state.counters["requests_alone"] = static_cast<double>(alone.size());
        state.counters["requests_beside_slow"] = static_cast<double>(beside.size());
        state.counters["p99_ms_alone"] = percentile(alone, 99);
        state.counters["p99_ms_beside_slow"] = percentile(beside, 99);
        state.counters["max_ms_beside_slow"] = beside.empty() ? 0 : beside.back();
        state.counters["slow_cut_off"] = static_cast<double>(cutOff.load());
        state.counters["failures"] = static_cast<double>(failures.load());
    }
}
BENCHMARK(BM_NormalRequestsBesideSlowClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
