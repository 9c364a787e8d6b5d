// Memory held by one exchange whose answer is 200 MiB, in each encoding a message center may use: the
// most bytes held at once through operator new while the request reads and decodes the answer, above what
// was held before, and that peak as a multiple of the answer's size. The server runs in this process and
// sends from a buffer made before the count starts. Beside each, the baseline: the same answer received
// whole and then decoded.

#include "AnswerSamples.h"
#include "platform/http/HttpRequest.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr size_t kAnswerBytes = size_t{200} << 20;

// Answers one request on 127.0.0.1 with the head and the body, then closes.
class OneAnswerServer {
public:
    OneAnswerServer(const std::string& head, const std::string& body) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), size);
        ::listen(m_fd, 1);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &size);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this, &head, &body] {
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            char buffer[4096];
            std::size_t seen = 0;
            char last[4] = {};
            // The request is small: its head ends with a blank line and its body is one byte.
            while (seen < 5) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                for (ssize_t i = 0; i < n; ++i) {
                    last[0] = last[1], last[1] = last[2], last[2] = last[3], last[3] = buffer[i];
                    seen = seen == 4 ? 5 : (std::string_view(last, 4) == "\r\n\r\n" ? 4 : seen);
                }
            }
            for (const std::string* part : {&head, &body}) {
                for (std::size_t sent = 0; sent < part->size();) {
                    const ssize_t n = ::send(client, part->data() + sent, part->size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) {
                        break;
                    }
                    sent += static_cast<std::size_t>(n);
                }
            }
            ::close(client);
        });
    }
    ~OneAnswerServer() {
        m_thread.join();
        ::close(m_fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/sms/com.korvan"; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

// How the answer is read: decoded as its body streams in (what every exchange does), or, as the baseline,
// the whole body received into room for its announced length and then decoded.
enum class Reading { Streamed, WholeThenDecoded };

std::string exchange(const std::string& url, Reading reading, std::size_t announced) {
    if (reading == Reading::Streamed) {
        return http::post(url, "x");
    }
    std::string bytes;
    bool reserved = false;
    http::Request request;
    request.open("POST", url);
    request.setKeepBody(false);
    request.setBodyObserver([&](std::string_view piece) {
        if (!reserved) {
            bytes.reserve(announced);
            reserved = true;
        }
        bytes.append(piece);
    });
    request.send("x");
    return http::decodeAnswer(std::move(bytes), request.contentType());
}

void BM_AnswerPeakMemory(benchmark::State& state, const std::string& encoding, Reading reading) {
    const testsupport::AnswerSample sample = testsupport::answerSample(encoding, kAnswerBytes);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + sample.contentType +
                             "\r\nContent-Length: " + std::to_string(sample.bytes.size()) +
                             "\r\nConnection: close\r\n\r\n";
    http::Limits limits = http::defaultLimits();
    http::setDefaultLimits(limits);
    std::size_t peak = 0;
    std::size_t textBytes = 0;
    for (auto _ : state) {
        OneAnswerServer server(head, sample.bytes);
        const std::size_t before = testsupport::allocatedBytes();
        testsupport::resetAllocationPeak();
        {
            const std::string text = exchange(server.url(), reading, sample.bytes.size());
            textBytes = text.size();
        }
        peak = testsupport::allocationPeak() - before;
    }
    const double mib = 1024.0 * 1024.0;
    const auto answer = static_cast<double>(sample.bytes.size());
    state.counters["answer_MiB"] = answer / mib;
    state.counters["text_MiB"] = static_cast<double>(textBytes) / mib;
    state.counters["peak_MiB"] = static_cast<double>(peak) / mib;
    state.counters["peak_x_answer"] = static_cast<double>(peak) / answer;
    // The text alone may be longer than the answer (each byte of Windows-1254 text outside ASCII becomes two
    // bytes of UTF-8, an invalid byte three): the peak over the larger of the two is what decoding adds.
    state.counters["peak_x_larger"] =
        static_cast<double>(peak) / std::max(answer, static_cast<double>(textBytes));
}

const bool registered = [] {
    for (const std::string& encoding : testsupport::answerEncodings()) {
        for (const auto& [name, reading] :
             {std::pair{"BM_AnswerPeakMemory/", Reading::Streamed},
              std::pair{"BM_AnswerPeakMemoryWholeThenDecoded/", Reading::WholeThenDecoded}}) {
            benchmark::RegisterBenchmark((name + encoding).c_str(), BM_AnswerPeakMemory, encoding, reading)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
