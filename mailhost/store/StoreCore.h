#pragma once

// State every folder of one store shares (internal to the library).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mailstore::detail {

struct StoreCore {
    std::filesystem::path root;
    std::map<std::uint64_t, std::function<void(const std::string&)>> listeners;
    std::uint64_t nextListener = 1;

    // Tells every listener that the folder at `folderPath` changed. A listener that throws is ignored:
    // the change is on disk already, and the other listeners still need to hear of it.
    void notify(const std::string& folderPath) const {
        std::vector<std::function<void(const std::string&)>> calls;
        for (const auto& [id, listener] : listeners) {
            calls.push_back(listener);
        }
        for (const auto& call : calls) {
            try {
                call(folderPath);
            } catch (...) {
            }
        }
    }
};

} // namespace mailstore::detail
