// W1: the number box text of 1,000,000 items read from numbers.txt, prepared, reduced to its distinct
// numbers and wrapped in the Action 0 body; compared with one memchr pass over the same bytes.
//
// usage: bench_w1_numbers [RUNS]   (default 15; the median is printed)

#include "BenchData.h"
#include "gateway/RequestBodies.h"
#include "send/Preparation.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

struct Result {
    std::size_t distinct = 0;
    std::size_t bodyLength = 0;
};

struct Phases {
    std::vector<double> read, prepare, distinct, body, total, cpu, faults;
};

// CPU time of this thread: on a machine shared with other work the wall time also counts the time the
// thread waited for a core.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Page faults so far: on some virtual machines a first touch of fresh memory costs microseconds, which can
// outweigh the work itself, so the figures say how many there were.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

Result runOnce(const std::filesystem::path& input, Phases& phases) {
    const long faults = pageFaults();
    const double cpu = cpuSeconds();
    const auto t0 = Clock::now();
    const std::string text = bench::readFile(input);
    const auto t1 = Clock::now();
    const std::string list = mdlGenel::PrepareNumberList(text);
    const auto t2 = Clock::now();
    std::string numbers;
    const std::size_t distinct = mdlGenel::appendDistinctNumbers(numbers, list);
    const auto t3 = Clock::now();
    const std::string message = mdlGenel::PrepareMessageText("Değerli müşterimiz, siparişiniz yola çıktı.");
    const std::string body =
        gateway::body::action0("ali-1234", "parola", gateway::ClientID(), message, numbers, "FIRMA", "");
    const auto t4 = Clock::now();
    phases.cpu.push_back(cpuSeconds() - cpu);
    benchmark::DoNotOptimize(body.data());

    phases.read.push_back(seconds(t0, t1));
    phases.prepare.push_back(seconds(t1, t2));
    phases.distinct.push_back(seconds(t2, t3));
    phases.body.push_back(seconds(t3, t4));
    phases.total.push_back(seconds(t0, t4));
    phases.faults.push_back(static_cast<double>(pageFaults() - faults));
    return {distinct, body.size()};
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::filesystem::path input = bench::benchDataDir() / "numbers.txt";

    const std::string text = bench::readFile(input);
    const auto items = static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));

    Phases phases;
    std::vector<double> baseline;
    Result result;
    // Warm-up: page cache and allocator. The first run shows what a cold process pays.
    runOnce(input, phases);
    const double coldSeconds = phases.total.front();
    const double coldFaults = phases.faults.front();
    const double coldCpu = phases.cpu.front();
    phases = {};
    for (int i = 0; i < runs; ++i) {
        result = runOnce(input, phases);
        baseline.push_back(bench::memchrPassSeconds(text));
    }

    const double total = median(phases.total);
    const double memchrPass = median(baseline);
    std::printf("W1 %zu %.6f\n", items, total);
    std::printf("distinct %zu\n", result.distinct);
    std::printf("body %zu\n", result.bodyLength);
    std::printf("baseline memchr %.6f ratio %.1f\n", memchrPass, total / memchrPass);
    std::printf("cpu %.6f page-faults %.0f\n", median(phases.cpu), median(phases.faults));
    std::printf("cold first run %.6f page-faults %.0f ratio-to-warm %.2f\n", coldSeconds, coldFaults,
                coldSeconds / total);
    // The same in CPU time, which a machine busy with other work does not stretch as it does the wall time.
    std::printf("cold first run cpu %.6f warm cpu %.6f ratio-to-warm %.2f\n", coldCpu, median(phases.cpu),
                coldCpu / median(phases.cpu));
    std::printf("phases read %.6f prepare %.6f distinct %.6f body %.6f (medians of %d runs)\n",
                median(phases.read), median(phases.prepare), median(phases.distinct), median(phases.body),
                runs);
    return 0;
}
