#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The folder holding the benchmark inputs: TAVRILO_BENCH_DATA, or /tmp/tavrilo-bench. The inputs are
// generated there with the shared generator on first use; generating is never part of a measurement.
std::filesystem::path benchDataDir();

// A folder of one run's own for what a benchmark writes: made fresh, named `name` and six random characters,
// under `parent` (by default the temporary folder: $TMPDIR, else /tmp) and removed with everything in it when
// the object goes, so that two runs at once never touch each other's files. Throws std::runtime_error when it
// cannot be made.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& name, const std::filesystem::path& parent = {});
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The whole file as bytes; a missing file is a failure.
std::string readFile(const std::filesystem::path& path);

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// How many runs a workload makes: a bare number or --benchmark_repetitions=N on the command line, else
// defaultRuns; other --benchmark_ options are ignored, so one command line serves every benchmark.
int runsFrom(int argc, char** argv, int defaultRuns);

// The middle value (the upper one of an even count); values must not be empty.
double median(std::vector<double> values);

// Seconds of one memchr pass over the whole text (it holds no NUL, so every byte is read): the baseline the
// workloads are compared with.
double memchrPassSeconds(const std::string& text);

} // namespace bench
