#include "smscenter/Server.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The queue length the kernel keeps for the socket of this process listening on 127.0.0.1:port; -1 when
// there is none. A listening socket reports it as tcpi_sacked.
int listenQueueLength(int port) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) {
            continue;
        }
        sockaddr_in addr{};
        socklen_t addrSize = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &addrSize) != 0 ||
            addr.sin_family != AF_INET || ntohs(addr.sin_port) != port) {
            continue;
        }
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0) {
            return static_cast<int>(info.tcpi_sacked);
        }
    }
    return -1;
}

} // namespace

// A burst of clients must find room in the listen queue rather than wait for the kernel to retry their
// connection attempts.
TEST(ServerListening, QueueHoldsABurstOfClients) {
    testing_support::TempDir dir;
    smscenter::Store store(dir / "smscenter.db");
    smscenter::ServerClock clock;
    smscenter::Server server(smscenter::ServerOptions{}, store, clock);
    const int port = server.bind();
    int systemMax = 0;
    std::ifstream("/proc/sys/net/core/somaxconn") >> systemMax;
    ASSERT_GT(systemMax, 0);
    EXPECT_EQ(listenQueueLength(port), std::min(smscenter::kListenBacklog, systemMax));
}
