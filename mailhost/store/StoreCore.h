#pragma once

// State every folder of one store shares (internal to the library).

#include "mailhost/store/Maildir.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mailstore {
class MailMessage;
}

namespace mailstore::detail {

// What an open delivery batch holds until its commit.
struct PendingBatch {
    int depth = 0;             // batches open; the outermost one commits
    bool rollbackOnly = false; // an inner batch ended without its commit
    // Items whose latest version waits in a tmp/ file (MailMessage::m_pendingFile), in the order saved.
    std::vector<std::shared_ptr<MailMessage>> items;
    // Directories changed by moves made during the batch, synced at its end.
    std::vector<std::filesystem::path> directories;
    // The store's file system, opened before any file of the batch is written.
    std::unique_ptr<maildir::FileSystemHandle> fileSystem;
};

struct StoreCore {
    std::filesystem::path root;
    std::unique_ptr<PendingBatch> batch; // while a delivery batch is open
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
