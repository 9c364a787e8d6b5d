#include "BenchData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {
const char* const kInputs[] = {"numbers.txt", "report.txt", "inbox.xml", "pairs.tsv"};

bool complete(const std::filesystem::path& dir) {
    for (const char* name : kInputs) {
        if (!std::filesystem::exists(dir / name)) {
            return false;
        }
    }
    return true;
}
} // namespace

std::filesystem::path benchDataDir() {
    const char* env = std::getenv("TAVRILO_BENCH_DATA");
    std::filesystem::path dir = (env != nullptr && *env != '\0') ? env : "/tmp/tavrilo-bench";
    if (!complete(dir)) {
        std::filesystem::create_directories(dir);
        // Arguments go through the environment, so no path is ever parsed by the shell.
        ::setenv("TAVRILO_GEN_SCRIPT", TAVRILO_BENCH_GEN, 1);
        ::setenv("TAVRILO_GEN_OUT", dir.c_str(), 1);
        if (std::system("python3 \"$TAVRILO_GEN_SCRIPT\" \"$TAVRILO_GEN_OUT\"") != 0 || !complete(dir)) {
            throw std::runtime_error("could not generate the benchmark inputs in " + dir.string());
        }
    }
    return dir;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::string text;
    in.seekg(0, std::ios::end);
    text.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

int runsFrom(int argc, char** argv, int defaultRuns) {
    int runs = defaultRuns;
    constexpr std::string_view repetitions = "--benchmark_repetitions=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, repetitions.size()) == repetitions) {
            runs = std::atoi(argv[i] + repetitions.size());
        } else if (arg.substr(0, 2) != "--") {
            runs = std::atoi(argv[i]);
        }
    }
    return std::max(1, runs);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double memchrPassSeconds(const std::string& text) {
    const auto from = Clock::now();
    const void* hit = std::memchr(text.data(), '\0', text.size());
    const auto to = Clock::now();
    benchmark::DoNotOptimize(hit);
    return seconds(from, to);
}

} // namespace bench
