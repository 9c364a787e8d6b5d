/*
 * Helpers shared by the benchmarks: finding and generating the input files, scratch folders that
 * are removed when their object goes, whole-file reads, the run count, the median and a memchr
 * baseline. benchDataDir checks the four inputs through complete. When any input is missing, it
 * generates all of them into a WorkFolder inside the data folder and renames them into place.
 */
#include "BenchData.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace bench {

namespace {
const char* const kInputs[] = {"numbers.txt", "report.txt", "inbox.xml", "pairs.tsv"};

// True only when every input exists. If even one is missing, all are generated again and renamed
// over the ones already there.
bool complete(const std::filesystem::path& dir) {
    for (const char* name : kInputs) {
        if (!std::filesystem::exists(dir / name)) {
            return false;
        }
    }
    return true;
}
} // namespace

WorkFolder::WorkFolder(const std::string& name, const std::filesystem::path& parent) {
    std::string pattern =
        ((parent.empty() ? std::filesystem::temp_directory_path() : parent) / (name + "-XXXXXX")).string();
    // mkdtemp fills in the six X characters in the string's own buffer, so pattern then names the
    // folder it made.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
    }
    m_path = pattern;
}

WorkFolder::~WorkFolder() {
    std::error_code ignored;
    // The error-code overload keeps the destructor from throwing; a folder that cannot be removed
    // stays behind.
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path benchDataDir() {
    const char* env = std::getenv("TAVRILO_BENCH_DATA");
    std::filesystem::path dir = (env != nullptr && *env != '\0') ? env : "/tmp/tavrilo-bench";
    if (!complete(dir)) {
        std::filesystem::create_directories(dir);
        // Generated beside the folder and moved in file by file, so that a run started meanwhile reads whole
        // inputs or generates its own, never half-written ones.
        const WorkFolder fresh(".generating", dir);
        // Arguments go through the environment, so no path is ever parsed by the shell.
        ::setenv("TAVRILO_GEN_SCRIPT", TAVRILO_BENCH_GEN, 1);
        ::setenv("TAVRILO_GEN_OUT", fresh.path().c_str(), 1);
        // The fresh folder is checked as well, so a generator that exits with 0 but writes too few
        // inputs still fails. fresh's destructor removes its partial output on the throw.
        if (std::system("python3 \"$TAVRILO_GEN_SCRIPT\" \"$TAVRILO_GEN_OUT\"") != 0 ||
            !complete(fresh.path())) {
            throw std::runtime_error("could not generate the benchmark inputs in " + fresh.path().string());
        }
        // The inputs the generator writes are the same on every run, so one that is there already may stay.
        for (const char* name : kInputs) {
            std::filesystem::rename(fresh / name, dir / name);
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
    // The size comes from seeking to the end, so one read fills the string without it growing.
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
        // The last matching argument wins. Text that is no number gives 0, which max lifts to 1;
        // "--benchmark_repetitions=5 7" gives 7.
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
    // DoNotOptimize keeps the result in use, so the timed memchr cannot be dropped.
    benchmark::DoNotOptimize(hit);
    return seconds(from, to);
}

} // namespace bench
