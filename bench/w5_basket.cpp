// W5: the 100,000 "<number>\t<message>" lines of pairs.tsv read, put into a gateway SMS basket and built into
// the one Action 1 body a send posts; compared with one memchr pass over the same bytes.
//
// usage: bench_w5_basket [RUNS | --benchmark_repetitions=RUNS]   (default 15; medians are printed; other
// --benchmark_ options are accepted and ignored, so the same command line serves every benchmark)

#include "BenchData.h"
#include "gateway/Gateway.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

// Page faults so far: a first touch of fresh memory can cost more than the work on it.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// CPU time of this thread: on a machine shared with other work the wall time also counts the time the
// thread waited for a core.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Phases {
    std::vector<double> fill, body, total, cpu, faults;
};

std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

struct Result {
    std::string body;
    double seconds = 0;
    long faults = 0;
};

// Adds the lines of text to the basket; the text after the last LF stays unread, and its length is returned.
std::size_t addLines(gateway::Gateway& gateway, std::string_view text) {
    const char* line = text.data();
    const char* const end = text.data() + text.size();
    while (const char* newline =
               static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)))) {
        const char* tab =
            static_cast<const char*>(std::memchr(line, '\t', static_cast<size_t>(newline - line)));
        if (tab == nullptr) {
            throw std::runtime_error("pairs.tsv: a line without a tab");
        }
        gateway.addtosmsbasket(std::string_view(tab + 1, static_cast<size_t>(newline - tab - 1)),
                               std::string_view(line, static_cast<size_t>(tab - line)));
        line = newline + 1;
    }
    return static_cast<std::size_t>(end - line);
}

Result runOnce(const std::filesystem::path& input, Phases& phases) {
    const long faults = pageFaults();
    const double cpu = cpuSeconds();
    const auto t0 = Clock::now();
    // The file is read a piece at a time, each piece's lines added while it is still in the cache.
    constexpr std::size_t kPiece = 256 * 1024;
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot read " + input.string());
    }
    const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
    gateway::Gateway gateway;
    std::size_t kept = 0; // the start of a line carried over from the previous piece
    for (;;) {
        const ssize_t got = ::read(fd, piece.get() + kept, kPiece - kept);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + input.string());
        }
        if (got == 0) {
            if (kept > 0) {
                piece[kept] = '\n'; // the last line, without its LF (kept < kPiece, or it would not fit)
                addLines(gateway, {piece.get(), kept + 1});
            }
            break;
        }
        const std::size_t have = kept + static_cast<std::size_t>(got);
        kept = addLines(gateway, {piece.get(), have});
        std::memmove(piece.get(), piece.get() + have - kept, kept);
        if (kept == kPiece) {
            ::close(fd);
            throw std::runtime_error("pairs.tsv: a line longer than a piece");
        }
    }
    ::close(fd);
    const auto t2 = Clock::now();
    std::string body = gateway.basketRequestBody("ali-1234", "parola", "FIRMA", "");
    const auto t3 = Clock::now();
    phases.cpu.push_back(cpuSeconds() - cpu);
    benchmark::DoNotOptimize(body.data());

    phases.fill.push_back(seconds(t0, t2));
    phases.body.push_back(seconds(t2, t3));
    phases.total.push_back(seconds(t0, t3));
    phases.faults.push_back(static_cast<double>(pageFaults() - faults));
    return {std::move(body), seconds(t0, t3), pageFaults() - faults};
}

} // namespace

int main(int argc, char** argv) {
    const int runs = bench::runsFrom(argc, argv, 15);
    const std::filesystem::path input = bench::benchDataDir() / "pairs.tsv";

    const std::string text = bench::readFile(input);
    const auto items = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));

    Phases phases;
    std::vector<double> baseline;
    // Warm-up: the page cache, and the allocator, which takes a few runs before it stops handing out fresh
    // pages (each first touch of one is a page fault). The first run shows what a cold process pays. Each
    // body lives until the next run's replaces it, as a caller holding its last request would keep it.
    Result result = runOnce(input, phases);
    const double coldSeconds = result.seconds;
    const long coldFaults = result.faults;
    const double coldCpu = phases.cpu.front();
    for (int i = 0; i < 8 && result.faults > 0; ++i) {
        result = runOnce(input, phases);
    }
    phases = {};
    for (int i = 0; i < runs; ++i) {
        result = runOnce(input, phases);
        baseline.push_back(bench::memchrPassSeconds(text));
    }

    const double total = median(phases.total);
    const double memchrPass = median(baseline);
    std::printf("W5 %zu %.6f\n", items, total);
    std::printf("message elements %zu\n", count(result.body, "<Message>"));
    std::printf("body %zu\n", result.body.size());
    std::printf("baseline memchr %.6f ratio %.1f\n", memchrPass, total / memchrPass);
    std::printf("cpu %.6f page-faults %.0f\n", median(phases.cpu), median(phases.faults));
    std::printf("cold first run %.6f page-faults %ld ratio-to-warm %.2f\n", coldSeconds, coldFaults,
                coldSeconds / total);
    // The same in CPU time, which a machine busy with other work does not stretch as it does the wall time.
    std::printf("cold first run cpu %.6f warm cpu %.6f ratio-to-warm %.2f\n", coldCpu, median(phases.cpu),
                coldCpu / median(phases.cpu));
    std::printf("phases read+fill %.6f body %.6f (medians of %d runs)\n", median(phases.fill),
                median(phases.body), runs);
    return 0;
}
