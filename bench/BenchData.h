#pragma once

#include <filesystem>
#include <string>

namespace bench {

// The folder holding the benchmark inputs: TAVRILO_BENCH_DATA, or /tmp/tavrilo-bench. The inputs are
// generated there with the shared generator on first use; generating is never part of a measurement.
std::filesystem::path benchDataDir();

// The whole file as bytes; a missing file is a failure.
std::string readFile(const std::filesystem::path& path);

}  // namespace bench
