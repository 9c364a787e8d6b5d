// smscenter under load: 200 clients at once, each sending account-information requests one after another on
// a fresh connection (as the add-in does) for 10 s. Prints the requests answered per second and the 99th
// percentile of the time from connect to the whole answer.

#include "support/SmsCenterProcess.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// One request on a fresh connection; true when a whole 200 answer came back.
bool exchange(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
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

void BM_TwoHundredClients(benchmark::State& state) {
    testsupport::SmsCenterProcess center;
    const std::string request = "POST /sms/com.korvan HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: text/plain; charset=UTF-8\r\nConnection: close\r\n"
                                "Content-Length: " +
                                std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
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

} // namespace

BENCHMARK_MAIN();
