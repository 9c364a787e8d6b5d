#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace bench {

// The folder holding the benchmark inputs: TAVRILO_BENCH_DATA, or /tmp/tavrilo-bench. The inputs are
// generated there with the shared generator on first use; generating is never part of a measurement.
std::filesystem::path benchDataDir();

// The whole file as bytes; a missing file is a failure.
std::string readFile(const std::filesystem::path& path);

// The same bytes, read straight into memory that is not cleared first (a std::string is, at a cost that
// shows next to the work measured).
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};
FileBytes readBytes(const std::filesystem::path& path);

}  // namespace bench
