/*
 * Implements the nested batch over the store core's single PendingBatch. The first DeliveryBatch
 * creates it, and each nested one raises its depth. Only the outermost end either publishes (flush
 * files, rename, sync directories, list, notify) or discards. While the batch is open, MailFolder
 * fills it with items and directories. forget() returns each item to how it read before the batch.
 */
#include "mailhost/store/DeliveryBatch.h"

#include "mailhost/store/MailFolder.h"
#include "mailhost/store/MailMessage.h"
#include "mailhost/store/Maildir.h"
#include "mailhost/store/StoreCore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace mailstore {

namespace fs = std::filesystem;

DeliveryBatch::DeliveryBatch(std::shared_ptr<detail::StoreCore> core) : m_core(std::move(core)) {
    if (!m_core->batch) {
        m_core->batch = std::make_unique<detail::PendingBatch>();
        m_core->batch->fileSystem = std::make_unique<maildir::FileSystemHandle>(m_core->root);
    }
    // depth counts the open DeliveryBatch objects that share this PendingBatch.
    ++m_core->batch->depth;
}

DeliveryBatch::~DeliveryBatch() {
    if (m_ended) {
        return;
    }
    // An inner batch ending without commit only marks the shared batch, so the outermost commit
    // will throw. The outermost one drops everything now.
    if (--m_core->batch->depth > 0) {
        m_core->batch->rollbackOnly = true;
        return;
    }
    std::unique_ptr<detail::PendingBatch> batch = std::move(m_core->batch);
    discard(*batch);
}

void DeliveryBatch::commit() {
    if (m_ended) {
        return;
    }
    m_ended = true;
    if (--m_core->batch->depth > 0) {
        return;
    }
    std::unique_ptr<detail::PendingBatch> batch = std::move(m_core->batch);
    if (batch->rollbackOnly) {
        discard(*batch);
        throw host::HostError("The items were not saved: a part of their batch ended without a commit.");
    }
    publish(*m_core, *batch);
}

void DeliveryBatch::forget(MailMessage& message) noexcept {
    // A new item loses its key and file, so a later save delivers it afresh. A stored item is
    // marked unloaded, so it reads its kept file again.
    if (message.m_pendingNew) {
        message.m_pendingNew = false;
        message.m_stored = false;
        message.m_key = {};
        message.m_file.clear();
        // Subject and body as last set: saving the item again writes them.
        message.m_loaded = true;
    } else {
        message.m_loaded = false;
    }
    message.m_pendingFile.clear();
}

// Runs in destructors and on failure paths, so nothing may throw. unlink results are ignored, and
// a directory sync that throws is skipped.
void DeliveryBatch::discard(detail::PendingBatch& batch) noexcept {
    for (const auto& message : batch.items) {
        ::unlink(message->m_pendingFile.c_str());
        forget(*message);
    }
    // The moves are done and stay; their directories are synced as well as they can be.
    for (const fs::path& dir : batch.directories) {
        try {
            maildir::syncDirectory(dir);
        } catch (...) {
        }
    }
}

void DeliveryBatch::publish(detail::StoreCore& core, detail::PendingBatch& batch) {
    std::vector<std::shared_ptr<MailMessage>>& items = batch.items;
    std::vector<fs::path> files;
    files.reserve(items.size());
    for (const auto& message : items) {
        files.push_back(message->m_pendingFile);
    }
    // Every file is on disk before any of them becomes visible.
    try {
        maildir::syncFiles(files, batch.fileSystem.get());
    } catch (...) {
        discard(batch);
        throw;
    }

    // Renamed in the order saved, so that a crash part-way leaves the oldest items visible, as filing them
    // one by one would.
    std::vector<fs::path> targets(items.size());
    // Counts the items already at their final name. The failure path uses it to tell pending files
    // still in tmp/ from delivered files.
    std::size_t renamed = 0;
    try {
        for (; renamed < items.size(); ++renamed) {
            MailMessage& message = *items[renamed];
            if (message.m_pendingNew) {
                targets[renamed] = message.m_folder->directory() / message.m_file;
                // renameNoReplace refuses to overwrite an existing file, which is reported as
                // EEXIST. A stored item's std::rename below replaces its old file in one step.
                if (!maildir::renameNoReplace(message.m_pendingFile, targets[renamed])) {
                    throw host::HostError("cannot deliver " + targets[renamed].string() + ": " +
                                          std::strerror(EEXIST));
                }
            } else {
                targets[renamed] = message.m_folder->visibleFileOf(message);
                if (std::rename(message.m_pendingFile.c_str(), targets[renamed].c_str()) != 0) {
                    throw host::HostError("cannot deliver " + targets[renamed].string() + ": " +
                                          std::strerror(errno));
                }
            }
        }
        // Directories touched by moves during the batch are synced together with those that
        // received files. Sorting and removing duplicates means ten items into one new/ cost a
        // single sync.
        std::vector<fs::path> dirs = batch.directories;
        for (const fs::path& target : targets) {
            dirs.push_back(target.parent_path());
        }
        std::sort(dirs.begin(), dirs.end());
        dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
        for (const fs::path& dir : dirs) {
            maildir::syncDirectory(dir);
        }
    } catch (...) {
        // Not known to be on disk: the new items go again rather than stay without the commit reporting
        // them. A stored item's new version that replaced its file already is whole, and stays.
        for (std::size_t i = 0; i < items.size(); ++i) {
            MailMessage& message = *items[i];
            // Example: with three items and the second rename failing, renamed is 1. Items 1 and 2
            // have their tmp/ files unlinked, and item 0, if new, has its delivered file removed.
            if (i >= renamed) {
                ::unlink(message.m_pendingFile.c_str());
            } else if (message.m_pendingNew) {
                ::unlink(targets[i].c_str());
            }
            forget(message);
        }
        // The items are already forgotten and their files handled. Clearing them keeps discard
        // from unlinking and forgetting them a second time, so it only syncs the moved
        // directories.
        batch.items.clear();
        discard(batch);
        throw;
    }

    // Only after every sync do new items join their folder's listing. Each folder's listeners hear
    // once, in the order the folders were first saved to.
    std::vector<std::string> changed;
    for (const auto& message : items) {
        if (message->m_pendingNew) {
            message->m_pendingNew = false;
            message->m_folder->insertEntry(*message);
        } else {
            message->m_loaded = false;
        }
        message->m_pendingFile.clear();
        if (std::find(changed.begin(), changed.end(), message->m_folder->path()) == changed.end()) {
            changed.push_back(message->m_folder->path());
        }
    }
    for (const std::string& path : changed) {
        core.notify(path);
    }
}

} // namespace mailstore
