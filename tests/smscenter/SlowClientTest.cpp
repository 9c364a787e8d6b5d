// Clients that send their request a byte at a time: each is cut off once its request deadline passes, and the
// requests of everyone else are answered meanwhile.

#include "Requests.h"
#include "support/SmsCenterProcess.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace smstest;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kRequestSeconds = 2;
// More slow clients than the server keeps workers for, so that holding one worker each would stall the rest.
constexpr int kSlowClients = 40;
// A byte this often: well inside the timeout of a single read, so only the whole-request deadline ends them.
constexpr auto kByteEvery = std::chrono::milliseconds(200);
// A slow client still open this long was never cut off.
constexpr auto kGiveUpAfter = std::chrono::seconds(kRequestSeconds + 8);

struct SlowClient {
    int fd = -1;
    Clock::time_point connected;
    std::string sent;
    std::size_t next = 0;
    bool open = true;
    bool cutOff = false; // closed by the server rather than given up here
    Seconds lasted{};
    std::string answer;
};

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends each client's next byte every kByteEvery and reads what comes back, until every client is closed.
void trickle(std::vector<SlowClient>& clients, std::atomic<int>& openCount) {
    for (;;) {
        bool anyOpen = false;
        for (auto& c : clients) {
            if (!c.open) {
                continue;
            }
            pollfd p{c.fd, POLLIN, 0};
            while (::poll(&p, 1, 0) > 0) {
                char buffer[512];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0) {
                    c.cutOff = true;
                    break;
                }
                c.answer.append(buffer, static_cast<std::size_t>(n));
            }
            const bool givenUp = Clock::now() - c.connected > kGiveUpAfter;
            if (!c.cutOff && !givenUp && c.next < c.sent.size()) {
                c.cutOff = ::send(c.fd, c.sent.data() + c.next, 1, MSG_NOSIGNAL) != 1;
                ++c.next;
            }
            if (c.cutOff || givenUp) {
                c.lasted = Clock::now() - c.connected;
                c.open = false;
                ::close(c.fd);
                --openCount;
                continue;
            }
            anyOpen = true;
        }
        if (!anyOpen) {
            return;
        }
        std::this_thread::sleep_for(kByteEvery);
    }
}

struct SlowCase {
    const char* what;
    // What a slow client sends, a byte at a time once `prefix` has gone at once.
    std::string prefix;
    std::string rest;
};

void PrintTo(const SlowCase& slow, std::ostream* out) {
    *out << slow.what;
}

class SlowClients : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowClients, AreCutOffAtTheDeadlineWhileOthersAreAnswered) {
    SmsCenterProcess center(
        SmsCenterOptions().withArgs({"--request-seconds", std::to_string(kRequestSeconds)}));
    const SlowCase& slow = GetParam();

    std::vector<SlowClient> clients(kSlowClients);
    std::atomic<int> openCount{0};
    for (auto& c : clients) {
        c.fd = connectTo(center.port());
        ASSERT_GE(c.fd, 0);
        c.connected = Clock::now();
        ASSERT_EQ(::send(c.fd, slow.prefix.data(), slow.prefix.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(slow.prefix.size()));
        c.sent = slow.rest;
        ++openCount;
    }
    std::thread trickler([&] { trickle(clients, openCount); });

    // Some bytes in, every slow client holds whatever the server gave it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto reply = center.post("/sms/com.korvan", infoBody());
    const int stillOpen = openCount.load();
    trickler.join();

    EXPECT_TRUE(reply.answered);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(stillOpen, kSlowClients) << "the request was answered only once slow clients had gone";
    for (const auto& c : clients) {
        EXPECT_TRUE(c.cutOff) << "a slow client was never cut off";
        EXPECT_LT(c.next, c.sent.size()) << "a slow client got its whole request in";
        EXPECT_TRUE(c.answer.starts_with("HTTP/1.1 408 ")) << c.answer;
        // The deadline counts from when the server takes the connection, a moment after it is made.
        EXPECT_GE(c.lasted.count(), kRequestSeconds - 0.1);
        EXPECT_LE(c.lasted.count(), kRequestSeconds + 3.0);
    }
    // The server is whole afterwards.
    EXPECT_EQ(center.post("/sms/com.korvan", infoBody()).status, 200);
}

// The head of a POST of `body`, its blank line included.
std::string postHead(const std::string& body) {
    return "POST /sms/com.korvan HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n";
}

INSTANTIATE_TEST_SUITE_P(Requests, SlowClients,
                         testing::Values(
                             // Headers that never end.
                             SlowCase{"headers", "", postHead(infoBody()) + infoBody()},
                             // The head at once, then a body that comes too slowly to finish in time.
                             SlowCase{"body", postHead(infoBody()), infoBody()}),
                         [](const testing::TestParamInfo<SlowCase>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
