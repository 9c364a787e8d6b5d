// W2: the 1,000,000 status lines of report.txt read and run through the packet report's line loop: lines
// cut at LF, status digit and number taken from each line's end, the four counts, a row per line appended
// to the report list. Compared with one memchr pass over the same bytes.
//
// usage: bench_w2_report [RUNS | --benchmark_repetitions=RUNS]   (default 15; medians are printed; other
// --benchmark_ options are accepted and ignored, so the same command line serves every benchmark)

#include "BenchData.h"
#include "reports/ReportList.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

// The check values of the generated input.
constexpr reports::StatusCounts kExpected{{199'615, 499'896, 100'044, 200'445}};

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

// The whole file in memory that is not cleared first, as an answer arrives: one buffer, filled by read().
struct Input {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::string_view text() const { return {bytes.get(), size}; }
};

Input readInput(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot read " + path.string());
    }
    Input input{std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(info.st_size)),
                static_cast<std::size_t>(info.st_size)};
    std::size_t done = 0;
    while (done < input.size) {
        const ssize_t got = ::read(fd, input.bytes.get() + done, input.size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + path.string());
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return input;
}

struct Phases {
    std::vector<double> read, count, list, total, cpu, faults;
};

struct Result {
    db::Recordset list;
    reports::StatusCounts counts;
    std::int32_t total = 0;
    double seconds = 0;
    long faults = 0;
};

Result runOnce(const std::filesystem::path& path, Phases& phases) {
    const long faults = pageFaults();
    const double cpu = cpuSeconds();
    const auto t0 = Clock::now();
    const Input input = readInput(path);
    const auto t1 = Clock::now();
    Result result{reports::CreateFields1(), {}, 0, 0, 0};
    std::int32_t islenenKayit = 0;
    const bool iptalIstendi = false;
    reports::LineProgress progress{result.total, islenenKayit, iptalIstendi, {}};
    result.total = reports::countLines(input.text());
    const auto t2 = Clock::now();
    if (!reports::listStatusLines(input.text(), result.list, result.counts, progress)) {
        throw std::logic_error("the loop stopped without a cancel");
    }
    const auto t3 = Clock::now();
    phases.cpu.push_back(cpuSeconds() - cpu);
    benchmark::DoNotOptimize(result.list);

    phases.read.push_back(seconds(t0, t1));
    phases.count.push_back(seconds(t1, t2));
    phases.list.push_back(seconds(t2, t3));
    phases.total.push_back(seconds(t0, t3));
    result.seconds = seconds(t0, t3);
    result.faults = pageFaults() - faults;
    phases.faults.push_back(static_cast<double>(result.faults));
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = bench::runsFrom(argc, argv, 15);
    const std::filesystem::path input = bench::benchDataDir() / "report.txt";
    const std::string text = bench::readFile(input);

    Phases phases;
    std::vector<double> baseline;
    // Warm-up: the page cache, and the allocator, which takes a few runs before it stops handing out fresh
    // pages. The first run shows what a cold process pays. Each list lives until the next run's replaces it,
    // as the form keeps its report list until the next fetch.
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

    const reports::StatusCounts& c = result.counts;
    const bool ok = c == kExpected && result.list.recordCount() == result.total;
    const double total = median(phases.total);
    const double memchrPass = median(baseline);
    std::printf("W2 %d %.6f\n", result.total, total);
    std::printf("Beklemede %lld İletildi %lld Zaman Aşımı %lld Reddedildi %lld (%s)\n",
                static_cast<long long>(c.pending()), static_cast<long long>(c.delivered()),
                static_cast<long long>(c.timedOut()), static_cast<long long>(c.rejected()),
                ok ? "check values met" : "CHECK VALUES MISSED");
    std::printf("rows %ld\n", result.list.recordCount());
    std::printf("baseline memchr %.6f ratio %.1f\n", memchrPass, total / memchrPass);
    std::printf("cpu %.6f page-faults %.0f\n", median(phases.cpu), median(phases.faults));
    std::printf("cold first run %.6f page-faults %ld ratio-to-warm %.2f\n", coldSeconds, coldFaults,
                coldSeconds / total);
    // The same in CPU time, which a machine busy with other work does not stretch as it does the wall time.
    std::printf("cold first run cpu %.6f warm cpu %.6f ratio-to-warm %.2f\n", coldCpu, median(phases.cpu),
                coldCpu / median(phases.cpu));
    std::printf("phases read %.6f count %.6f list %.6f (medians of %d runs)\n", median(phases.read),
                median(phases.count), median(phases.list), runs);
    return ok ? 0 : 1;
}
