#pragma once

#include "mailhost/store/MailStore.h"
#include "mailhost/store/Maildir.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace store_test {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Names of the entries directly in `dir`, sorted; nothing when it does not exist.
inline std::vector<std::string> entriesIn(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Records each directory the store syncs, with the entries it held at that moment, while this object lives.
class DirectorySyncs {
public:
    DirectorySyncs() {
        m_previous = mailstore::maildir::setDirectorySyncObserver([this](const fs::path& dir) {
            m_syncs.push_back({dir.lexically_normal(), entriesIn(dir)});
        });
    }
    ~DirectorySyncs() { mailstore::maildir::setDirectorySyncObserver(std::move(m_previous)); }
    DirectorySyncs(const DirectorySyncs&) = delete;
    DirectorySyncs& operator=(const DirectorySyncs&) = delete;

    struct Sync {
        fs::path dir;
        std::vector<std::string> entries;
    };
    const std::vector<Sync>& all() const { return m_syncs; }
    void clear() { m_syncs.clear(); }
    // Whether `dir` was synced at a moment it held `entry`, or did not hold it.
    bool syncedWith(const fs::path& dir, const std::string& entry) const { return find(dir, entry, true); }
    bool syncedWithout(const fs::path& dir, const std::string& entry) const {
        return find(dir, entry, false);
    }

private:
    bool find(const fs::path& dir, const std::string& entry, bool holding) const {
        return std::any_of(m_syncs.begin(), m_syncs.end(), [&](const Sync& sync) {
            return sync.dir == dir.lexically_normal() &&
                   std::binary_search(sync.entries.begin(), sync.entries.end(), entry) == holding;
        });
    }

    std::vector<Sync> m_syncs;
    mailstore::maildir::DirectorySyncObserver m_previous;
};

inline fs::path fixturePath(const std::string& name) {
    return fs::path(TAVRILO_TEST_DATA) / "mailstore" / name;
}

// A store in a fresh temporary folder.
class StoreTest : public ::testing::Test {
protected:
    fs::path root() const { return m_dir / "store"; }
    // Another store object over the same folder, as the next run of the host would open it.
    std::shared_ptr<mailstore::MailStore> reopen() const { return mailstore::MailStore::open(root()); }
    std::shared_ptr<mailstore::MailFolder> inboxFolder() { return m_store->defaultFolder(host::FolderInbox); }

    // Files a message as another mail program would: straight into new/ or cur/ under its own name.
    void fileForeign(const std::shared_ptr<mailstore::MailFolder>& folder, const std::string& fixture,
                     const std::string& relativeName) {
        fs::copy_file(fixturePath(fixture), folder->directory() / relativeName);
    }

    // The subjects of a folder's items, in item order.
    static std::vector<std::string> subjects(host::Folder& folder) {
        std::vector<std::string> out;
        for (int i = 1; i <= folder.items().count(); ++i) {
            out.push_back(folder.items().item(i)->asMail()->subject());
        }
        return out;
    }

    testing_support::TempDir m_dir;
    std::shared_ptr<mailstore::MailStore> m_store = mailstore::MailStore::open(root());
};

} // namespace store_test
