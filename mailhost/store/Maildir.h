#pragma once

// File-level pieces of the store: Maildir file names, atomic delivery, and how a folder's display name
// becomes a directory name.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailstore::maildir {

// Where a message stands in its folder: delivery time in microseconds since the epoch, then its name.
struct OrderKey {
    std::int64_t micros = 0;
    std::string name;
    auto operator<=>(const OrderKey&) const = default;
};

// A new file name per the Maildir convention, "<seconds>.M<micros>P<pid>Q<n>R<random>.<host>", whose
// time is the returned key's. Names issued by one process have strictly increasing times, so the items
// one session files keep their filing order even within one microsecond.
OrderKey newUniqueName(std::chrono::system_clock::time_point now);

inline std::chrono::system_clock::time_point deliveryTimeOf(const OrderKey& key) {
    return std::chrono::system_clock::time_point(std::chrono::microseconds(key.micros));
}

// The unique part of a file name in new/ or cur/: everything before the ":2," info.
std::string_view baseName(std::string_view fileName);

// The delivery time written at the start of a Maildir file name ("<seconds>." with an optional
// "M<micros>" in the next field); nothing when the name does not start that way, or when its time lies
// beyond what a system_clock time point holds (a foreign name that merely starts with a long number).
std::optional<std::int64_t> timeFromName(std::string_view fileName);

// Flushes the entries of `dir` to disk. A rename into a directory, or a directory made in it, survives a
// power failure only once the directory itself is synced; a failure throws host::HostError.
void syncDirectory(const std::filesystem::path& dir);

// Makes `dir` and its missing parents, syncing the directory each one is made in; false when it existed.
bool createDirectories(const std::filesystem::path& dir);

// For tests: called with each directory syncDirectory has flushed. Returns the observer it replaces.
using DirectorySyncObserver = std::function<void(const std::filesystem::path&)>;
DirectorySyncObserver setDirectorySyncObserver(DirectorySyncObserver observer);

// Writes `bytes` to the new file `tmpDir`/`name` without flushing it, and returns its path; a failure
// throws host::HostError and leaves no file. The caller flushes it (syncFiles) before it becomes visible.
std::filesystem::path writeTemporary(const std::filesystem::path& tmpDir, const std::string& name,
                                     std::string_view bytes);

// A descriptor on the file system a directory is on, opened before files are written there: syncFiles
// may then flush that whole file system in one call, which reports every write-back failure on it since
// the descriptor was opened.
class FileSystemHandle {
public:
    explicit FileSystemHandle(const std::filesystem::path& dir);
    ~FileSystemHandle();
    FileSystemHandle(const FileSystemHandle&) = delete;
    FileSystemHandle& operator=(const FileSystemHandle&) = delete;

    int fd() const { return m_fd; } // -1 when the directory could not be opened
    unsigned long device() const { return m_device; }

private:
    int m_fd = -1;
    unsigned long m_device = 0;
};

// How syncFiles makes files durable.
enum class FlushMethod {
    Automatic,       // WholeFileSystem while the machine holds little unwritten data, else EachFile
    EachFile,        // fsync(2) of every file, from a small pool of threads
    WholeFileSystem, // one syncfs(2) of the file system of the handle, when every file is on it
};
// For tests and benchmarks: the method syncFiles uses (Automatic until set). Returns the one it replaces.
FlushMethod setFlushMethod(FlushMethod method);

// Flushes every file to disk, by the method set (see the comment in Maildir.cpp for the choice). Without a
// handle, or when a file is on another file system than the handle's, each file is flushed by itself. All
// are tried; a failure throws host::HostError naming the first file that failed (or the file system).
void syncFiles(const std::vector<std::filesystem::path>& files, const FileSystemHandle* fileSystem = nullptr);

// For tests: called, on the calling thread, with each file syncFiles has flushed (after all of them are).
// Returns the observer it replaces.
using FileSyncObserver = std::function<void(const std::filesystem::path&)>;
FileSyncObserver setFileSyncObserver(FileSyncObserver observer);

// Writes `bytes` to a fresh file in `tmpDir`, flushes it to disk, renames it to `target` and syncs the
// target's directory. With `replace` false an existing target is never overwritten (a failure instead).
// The target either does not change or holds all of `bytes`; the temporary file is removed on failure,
// and so is a new target whose directory could not be synced.
void deliverFile(const std::filesystem::path& tmpDir, const std::filesystem::path& target,
                 std::string_view bytes, bool replace);

// Renames without ever overwriting; false when `to` exists already, other failures throw.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether a file name is one newUniqueName made.
bool isOwnUniqueName(std::string_view name);

// Deletes files in tmp/ left by deliveries that crashed, once they are older than the convention's 36 hours;
// only files named as this store names them.
void removeStaleTemporaries(const std::filesystem::path& tmpDir);

// A folder's display name as a directory name: '%', '/', control characters and a leading '.' become
// "%XX", and names that would clash with tmp, new or cur (in any letter case) get their first letter
// escaped. Any other name, "SMS Inbox" included, stays as it is.
std::string encodeFolderName(std::string_view name);
// The inverse; a '%' not followed by two hex digits is kept as it is.
std::string decodeFolderName(std::string_view directoryName);
// The form two folder names are compared in for duplicates: Unicode case folding after composition.
std::string foldFolderName(std::string_view name);

} // namespace mailstore::maildir
