#pragma once

// Where fetched answers of the incoming-SMS service wait until their messages are filed. The service marks
// messages read as it lists them, so an answer is written here, durably, before any of its messages is
// filed, and goes only once every message of it is an item of "SMS Inbox". Whatever is left over (the
// program killed, the folder gone, the disk full) is filed by the next poll or start.
//
// One file per answer, "<sequence>-<identity>.answer", holding the answer as received; the sequence keeps
// answers in the order they came, the identity (a hash of the answer) tells one answer from another. Beside
// an answer whose filing began, "<same>.filed" holds how many of its messages are filed. "filed-ids" keeps
// the identities of the last answers filed, so that an answer fetched again is not filed twice.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace inbox {

// $XDG_DATA_HOME/tavrilo/inbox-spool (see mdlGenel::UserDataFolder).
std::filesystem::path DefaultSpoolFolder();

// The stable identity of an answer: 16 hexadecimal digits of a 64-bit hash of its bytes.
std::string AnswerIdentity(std::string_view answer);

// One kept answer.
struct SpoolEntry {
    std::filesystem::path file;
    std::string identity;
};

// The spool in one folder. Safe to use from a worker for keep() while the user-interface thread files
// (every change is a whole-file rename); filing itself belongs to one thread.
class InboxSpool {
public:
    explicit InboxSpool(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }

    // Writes the answer to a new entry: a hidden temporary file, flushed to disk, renamed into place, the
    // folder flushed after. False (and nothing written) when an entry with its identity is waiting or was
    // filed lately. A failure throws std::system_error and leaves no entry.
    bool keep(std::string_view answer) const;

    // The entries waiting, oldest first.
    std::vector<SpoolEntry> pending() const;

    // The answer an entry holds. Throws std::system_error when it cannot be read.
    std::string read(const SpoolEntry& entry) const;

    // Whether the entry's filing began (its count file exists), and how many of its messages are filed.
    bool filingBegan(const SpoolEntry& entry) const;
    std::size_t filedCount(const SpoolEntry& entry) const;

    // Records how many of the entry's messages are filed, flushed to disk. The items are on disk before
    // this is called, so the count lags the folder by at most the items filed since the last call; the next
    // filing checks that many against the folder.
    void setFiledCount(const SpoolEntry& entry, std::size_t count) const;

    // The entry is wholly filed: its identity joins the filed ones, then the entry and its count go.
    void finish(const SpoolEntry& entry) const;

    // How many identities of filed answers are remembered.
    static constexpr std::size_t kRememberedAnswers = 256;

private:
    std::vector<std::string> filedIdentities() const;

    std::filesystem::path m_folder;
};

} // namespace inbox
