#pragma once

// Where fetched answers of the incoming-SMS service wait until their messages are filed. The service marks
// messages read as it lists them, so an answer goes to disk as it arrives, before any of its messages is
// filed, and leaves only once every message of it is an item of "SMS Inbox". Whatever is left over (the
// program killed, the folder gone, the disk full) is filed by the next poll or start.
//
// One file per answer, "<sequence>-<identity>.answer" holding the answer as received, or ".cut" for one
// that broke off while it came (its complete messages are filed, the one cut in two is not). The sequence
// keeps answers in the order they came; the identity is a random name of the answer, never derived from its
// text: two answers with the same text are two answers. Beside an answer whose filing began,
// "<same>.filed" holds how many of its messages are filed. An answer is received into ".tmp-…incoming" and
// renamed when it is whole. Answers that are no answer of the service wait in rejected/ for the user: the
// program never files nor deletes them. One filer at a time: "lock" is held (flock) from a fetch until
// its filing ends, by the add-in and the tavrilo command alike.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inbox {

// $XDG_DATA_HOME/tavrilo/inbox-spool (see mdlGenel::UserDataFolder).
std::filesystem::path DefaultSpoolFolder();

// A new random identity: 16 hexadecimal digits.
std::string NewAnswerIdentity();

// The spool held for one filer (an exclusive flock on its "lock" file), released when destroyed. Every
// process and every thread that fetches or files takes it first.
class SpoolLock {
public:
    // Takes the lock, waiting up to `wait` for another filer to end (zero: not at all); nothing when the
    // other filer still holds it then. Throws std::system_error when the folder or its lock file cannot be
    // made.
    static std::optional<SpoolLock> acquire(const std::filesystem::path& folder,
                                            std::chrono::milliseconds wait);

    // A lock of no spool, for a filer whose spool folder cannot even be made: it still files what it holds
    // in memory.
    static SpoolLock none() { return SpoolLock(-1); }

    SpoolLock(SpoolLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    SpoolLock& operator=(SpoolLock&& other) noexcept;
    SpoolLock(const SpoolLock&) = delete;
    SpoolLock& operator=(const SpoolLock&) = delete;
    ~SpoolLock();

private:
    explicit SpoolLock(int fd) : m_fd(fd) {}
    int m_fd;
};

// One kept answer.
struct SpoolEntry {
    std::filesystem::path file;
    std::string identity;
    // The answer broke off while it came: only its complete messages count.
    bool cut = false;
};

class InboxSpool;

// The bytes of an answer while they arrive, written straight to a temporary file of the spool, so that a
// run killed at any moment leaves them on disk for the next one. A write that fails (the disk full) is
// remembered and ends the writing; the caller then holds the answer in memory. Left alone (neither
// completed, cut, rejected nor discarded), the file is recovered by the next filing.
class IncomingAnswer {
public:
    explicit IncomingAnswer(const InboxSpool& spool);
    ~IncomingAnswer();
    IncomingAnswer(const IncomingAnswer&) = delete;
    IncomingAnswer& operator=(const IncomingAnswer&) = delete;

    // Writes the next bytes. Never throws.
    void append(std::string_view bytes) noexcept;
    std::size_t received() const { return m_received; }
    // Whether a write failed, and why.
    bool failed() const { return !m_failure.empty(); }
    const std::string& failure() const { return m_failure; }

    // The answer came whole: flushed and renamed into a new entry. `text` is the answer as decoded; when it
    // differs from the bytes received (another charset), the entry holds `text`. Throws std::system_error
    // (the temporary file then stays for recovery).
    SpoolEntry complete(std::string_view text);
    // The answer broke off: the bytes so far become a cut entry. Throws std::system_error.
    SpoolEntry cut();
    // The answer is no answer of the service: moved into rejected/, where it stays. Returns its path.
    std::filesystem::path reject(std::string_view text);
    // Nothing in it to keep ("ok 08", an error code).
    void discard() noexcept;

private:
    void flush();

    const InboxSpool& m_spool;
    std::filesystem::path m_file;
    int m_fd = -1;
    std::size_t m_received = 0;
    std::uint64_t m_hash;
    std::string m_failure;
};

// The spool in one folder. Every call but read() belongs to the holder of the SpoolLock.
class InboxSpool {
public:
    explicit InboxSpool(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path rejectedFolder() const { return m_folder / "rejected"; }

    // Writes a whole answer held in memory to a new entry: a temporary file, flushed, renamed into place,
    // the folder flushed. A failure throws std::system_error and leaves no entry.
    SpoolEntry keep(std::string_view answer) const;

    // Keeps an answer that is no answer of the service in rejected/ (0600). Returns its path.
    std::filesystem::path reject(std::string_view answer) const;

    // What killed runs left: every temporary answer becomes a cut entry (after the entries waiting, in the
    // order the files were written), an empty one and any other temporary file of ours are removed.
    // How many answers were recovered.
    std::size_t recover() const;

    // The entries waiting, oldest first.
    std::vector<SpoolEntry> pending() const;

    // The answer an entry holds. Throws std::system_error when it cannot be read.
    std::string read(const SpoolEntry& entry) const;

    // Whether the entry's filing began (its count file exists), and how many of its messages are filed.
    bool filingBegan(const SpoolEntry& entry) const;
    std::size_t filedCount(const SpoolEntry& entry) const;

    // Records how many of the entry's messages are filed, flushed to disk.
    void setFiledCount(const SpoolEntry& entry, std::size_t count) const;

    // The entry is wholly filed: it goes, then its count.
    void finish(const SpoolEntry& entry) const;

    // Moves an entry that holds no message to rejected/ (a cut answer of which nothing is complete).
    std::filesystem::path rejectEntry(const SpoolEntry& entry) const;

private:
    friend class IncomingAnswer;

    // The name of the next entry: its sequence follows every entry waiting.
    SpoolEntry nextEntry(bool cut) const;
    std::filesystem::path newTemporary(std::string_view kind) const;

    std::filesystem::path m_folder;
};

} // namespace inbox
