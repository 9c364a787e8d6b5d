#include "mailhost/store/Maildir.h"

#include "hostapi/HostApi.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mailstore::maildir {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw host::HostError(what + " " + path.string() + ": " + std::strerror(error));
}

// The host name as the convention writes it: '/' and ':' would break the name, so they become octal escapes.
const std::string& hostPart() {
    static const std::string host = [] {
        std::array<char, 256> buffer{};
        std::string name = gethostname(buffer.data(), buffer.size() - 1) == 0 ? buffer.data() : "";
        if (name.empty()) {
            name = "localhost";
        }
        std::string out;
        for (char c : name) {
            if (c == '/') {
                out += "\\057";
            } else if (c == ':') {
                out += "\\072";
            } else {
                out += c;
            }
        }
        return out;
    }();
    return host;
}

std::uint64_t randomPart() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    return engine();
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

DirectorySyncObserver& syncObserver() {
    static DirectorySyncObserver observer;
    return observer;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    return out;
}

} // namespace

OrderKey newUniqueName(std::chrono::system_clock::time_point now) {
    static std::atomic<std::int64_t> lastIssued{0};
    static std::atomic<std::uint64_t> sequence{0};
    std::int64_t micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::int64_t previous = lastIssued.load();
    std::int64_t chosen = 0;
    do {
        chosen = std::max(micros, previous + 1);
    } while (!lastIssued.compare_exchange_weak(previous, chosen));

    char middle[96];
    std::snprintf(middle, sizeof middle, "%lld.M%06lldP%ldQ%lluR%016llx.",
                  static_cast<long long>(chosen / 1000000), static_cast<long long>(chosen % 1000000),
                  static_cast<long>(getpid()), static_cast<unsigned long long>(++sequence),
                  static_cast<unsigned long long>(randomPart()));
    return OrderKey{chosen, middle + hostPart()};
}

std::string_view baseName(std::string_view fileName) {
    return fileName.substr(0, fileName.find(':'));
}

std::optional<std::int64_t> timeFromName(std::string_view fileName) {
    // The latest time a system_clock time point holds, in microseconds: deliveryTimeOf must not overflow.
    constexpr std::int64_t latest = std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::time_point::max().time_since_epoch())
                                        .count();
    std::size_t i = 0;
    std::int64_t seconds = 0;
    for (; i < fileName.size() && fileName[i] >= '0' && fileName[i] <= '9'; ++i) {
        seconds = seconds * 10 + (fileName[i] - '0');
        if (seconds > latest / 1000000) {
            return std::nullopt;
        }
    }
    if (i == 0 || i >= fileName.size() || fileName[i] != '.') {
        return std::nullopt;
    }
    std::int64_t micros = 0;
    std::string_view middle = fileName.substr(i + 1);
    middle = middle.substr(0, middle.find('.'));
    if (auto m = middle.find('M'); m != std::string_view::npos) {
        std::size_t j = m + 1;
        int digits = 0;
        while (j < middle.size() && digits < 6 && middle[j] >= '0' && middle[j] <= '9') {
            micros = micros * 10 + (middle[j] - '0');
            ++j;
            ++digits;
        }
    }
    if (seconds * 1000000 > latest - micros) {
        return std::nullopt;
    }
    return seconds * 1000000 + micros;
}

void syncDirectory(const fs::path& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail("cannot open", dir, errno);
    }
    // EINVAL: a file system that has nothing to sync for directories.
    if (fsync(fd) != 0 && errno != EINVAL) {
        int error = errno;
        close(fd);
        fail("cannot flush", dir, error);
    }
    close(fd);
    if (syncObserver()) {
        syncObserver()(dir);
    }
}

bool createDirectories(const fs::path& dir) {
    std::error_code ec;
    fs::path path = dir.has_filename() ? dir : dir.parent_path();
    std::vector<fs::path> missing;
    for (fs::path p = path; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) {
            break;
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (fs::create_directory(*it)) {
            syncDirectory(it->parent_path());
        }
    }
    if (!fs::is_directory(path)) {
        throw fs::filesystem_error("not a directory", path, std::make_error_code(std::errc::not_a_directory));
    }
    return !missing.empty();
}

DirectorySyncObserver setDirectorySyncObserver(DirectorySyncObserver observer) {
    std::swap(syncObserver(), observer);
    return observer;
}

bool renameNoReplace(const fs::path& from, const fs::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        fail("cannot move", from, errno);
    }
    // File systems without the flag: the classic Maildir link-then-unlink, which never overwrites either.
    if (link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        fail("cannot move", from, errno);
    }
    unlink(from.c_str());
    return true;
}

namespace {

// Writes `bytes` to the new file `path`, flushed to disk when `flush`; the file is removed on any failure.
void writeNewFile(const fs::path& path, std::string_view bytes, bool flush) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("cannot create", path, errno);
    }
    auto abandon = [&](const char* what) {
        int error = errno;
        close(fd);
        unlink(path.c_str());
        fail(what, path, error);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (flush && fsync(fd) != 0) {
        abandon("cannot flush");
    }
    if (close(fd) != 0) {
        int error = errno;
        unlink(path.c_str());
        fail("cannot write", path, error);
    }
}

FileSyncObserver& fileSyncObserver() {
    static FileSyncObserver observer;
    return observer;
}

std::atomic<FlushMethod>& flushMethod() {
    static std::atomic<FlushMethod> method{FlushMethod::Automatic};
    return method;
}

// Enough flushes in flight for the journal to gather a dozen files per commit, few enough threads to be
// cheap to start for every batch on a small machine.
constexpr std::size_t kSyncThreads = 16;

// Unwritten data of the whole machine up to which one syncfs(2) costs no more than flushing a batch's
// files one by one: at about 1.3 GB/s of write-back, 64 MiB of other programs' data takes the 50 ms a
// batch of 256 files takes through the pool.
constexpr std::uint64_t kSyncfsDirtyLimit = 64ULL << 20;

// The machine's unwritten data (dirty and under write-back), from /proc/meminfo; nothing when unknown.
std::optional<std::uint64_t> unwrittenBytes() {
    std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
    if (meminfo == nullptr) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    int found = 0;
    char line[256];
    while (std::fgets(line, sizeof line, meminfo) != nullptr) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "Dirty: %llu kB", &kib) == 1 ||
            std::sscanf(line, "Writeback: %llu kB", &kib) == 1) {
            total += static_cast<std::uint64_t>(kib) * 1024;
            ++found;
        }
    }
    std::fclose(meminfo);
    return found == 2 ? std::optional(total) : std::nullopt;
}

bool allOnDevice(const std::vector<fs::path>& files, unsigned long device) {
    std::vector<fs::path> dirs;
    for (const fs::path& file : files) {
        dirs.push_back(file.parent_path());
    }
    std::sort(dirs.begin(), dirs.end());
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    return std::all_of(dirs.begin(), dirs.end(), [device](const fs::path& dir) {
        struct stat status {};
        return stat(dir.c_str(), &status) == 0 && static_cast<unsigned long>(status.st_dev) == device;
    });
}

void fsyncEach(const std::vector<fs::path>& files) {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::size_t failedAt = files.size();
    int failedErrno = 0;
    auto work = [&] {
        for (std::size_t i; (i = next++) < files.size();) {
            int fd = open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
            int error = 0;
            if (fd < 0) {
                error = errno;
            } else {
                if (fsync(fd) != 0) {
                    error = errno;
                }
                close(fd);
            }
            if (error != 0) {
                std::lock_guard lock(mutex);
                if (i < failedAt) {
                    failedAt = i;
                    failedErrno = error;
                }
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        const std::size_t threads = std::min(kSyncThreads, files.size());
        for (std::size_t t = 1; t < threads; ++t) {
            try {
                pool.emplace_back(work);
            } catch (const std::system_error&) {
                break; // no more threads to be had: the ones running (and this one) do the rest
            }
        }
        work();
    }
    if (failedAt < files.size()) {
        fail("cannot flush", files[failedAt], failedErrno);
    }
}

} // namespace

fs::path writeTemporary(const fs::path& tmpDir, const std::string& name, std::string_view bytes) {
    fs::path path = tmpDir / name;
    writeNewFile(path, bytes, false);
    return path;
}

FileSyncObserver setFileSyncObserver(FileSyncObserver observer) {
    std::swap(fileSyncObserver(), observer);
    return observer;
}

FileSystemHandle::FileSystemHandle(const fs::path& dir) {
    m_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (m_fd >= 0 && fstat(m_fd, &status) == 0) {
        m_device = static_cast<unsigned long>(status.st_dev);
    } else if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

FileSystemHandle::~FileSystemHandle() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

FlushMethod setFlushMethod(FlushMethod method) {
    return flushMethod().exchange(method);
}

void syncFiles(const std::vector<fs::path>& files, const FileSystemHandle* fileSystem) {
    // Two ways to have many files on disk at once, both measured on the shared two-core build machine
    // (10,000 small files in batches of 256, others compiling beside):
    //  - fsync(2) of each file from a pool of threads: a journalling file system (ext4, XFS) commits the
    //    flushes that wait together in one journal write, so each file costs 0.1-0.4 ms instead of the
    //    1.7 ms of a flush alone. Exact: only our files, and a failure names the file.
    //  - one syncfs(2) of the file system: one journal commit per batch, about twice as quick again. But it
    //    also writes out all the unwritten data of every other program on that file system (500 MB of it
    //    made one call take 0.4 s, and the kernel lets gigabytes wait), and its failure may be another
    //    file's. It reports every write-back failure since the handle was opened (Linux 5.8 and later),
    //    so none of ours goes unseen.
    // Automatic takes syncfs while the machine holds little unwritten data, and the pool otherwise, so a
    // batch never pays much more for other programs' data than the pool would have cost it.
    if (files.empty()) {
        return;
    }
    FlushMethod method = flushMethod().load();
    const bool wholeFileSystemPossible = fileSystem != nullptr && fileSystem->fd() >= 0 &&
                                         method != FlushMethod::EachFile &&
                                         allOnDevice(files, fileSystem->device());
    if (method == FlushMethod::Automatic) {
        const std::optional<std::uint64_t> unwritten =
            wholeFileSystemPossible ? unwrittenBytes() : std::nullopt;
        method = unwritten && *unwritten <= kSyncfsDirtyLimit ? FlushMethod::WholeFileSystem
                                                              : FlushMethod::EachFile;
    }
    if (method == FlushMethod::WholeFileSystem && wholeFileSystemPossible) {
        if (syncfs(fileSystem->fd()) != 0) {
            fail("cannot flush the file system of", files.front().parent_path(), errno);
        }
    } else {
        fsyncEach(files);
    }
    if (fileSyncObserver()) {
        for (const fs::path& file : files) {
            fileSyncObserver()(file);
        }
    }
}

void deliverFile(const fs::path& tmpDir, const fs::path& target, std::string_view bytes, bool replace) {
    fs::path tmp = tmpDir / newUniqueName(std::chrono::system_clock::now()).name;
    writeNewFile(tmp, bytes, true);
    if (replace) {
        if (std::rename(tmp.c_str(), target.c_str()) != 0) {
            int error = errno;
            unlink(tmp.c_str());
            fail("cannot deliver", target, error);
        }
        syncDirectory(target.parent_path());
        return;
    }
    bool moved = false;
    try {
        moved = renameNoReplace(tmp, target);
    } catch (...) {
        unlink(tmp.c_str());
        throw;
    }
    if (!moved) {
        unlink(tmp.c_str());
        fail("cannot deliver", target, EEXIST);
    }
    try {
        syncDirectory(target.parent_path());
    } catch (...) {
        // Not known to be on disk: the delivery fails as a whole rather than leave an item nobody lists.
        unlink(target.c_str());
        throw;
    }
}

bool isOwnUniqueName(std::string_view name) {
    // "<seconds>.M<microseconds>P<pid>Q<sequence>R<16 hex>." and the host, as newUniqueName makes them.
    std::size_t i = 0;
    const auto digits = [&name, &i](std::size_t least, std::size_t most, bool hex) {
        const std::size_t start = i;
        while (i < name.size() && i - start < most &&
               ((name[i] >= '0' && name[i] <= '9') || (hex && name[i] >= 'a' && name[i] <= 'f'))) {
            ++i;
        }
        return i - start >= least;
    };
    const auto literal = [&name, &i](char c) { return i < name.size() && name[i++] == c; };
    return digits(1, 20, false) && literal('.') && literal('M') && digits(6, 6, false) && literal('P') &&
           digits(1, 20, false) && literal('Q') && digits(1, 20, false) && literal('R') &&
           digits(16, 16, true) && literal('.') && i < name.size();
}

void removeStaleTemporaries(const fs::path& tmpDir) {
    std::error_code ec;
    auto limit = fs::file_time_type::clock::now() - std::chrono::hours(36);
    for (fs::directory_iterator it(tmpDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // Another program's files in tmp/ are its own business.
        if (isOwnUniqueName(it->path().filename().string()) && it->is_regular_file(entryError) &&
            it->last_write_time(entryError) < limit && !entryError) {
            fs::remove(it->path(), entryError);
        }
    }
}

std::string encodeFolderName(std::string_view name) {
    std::string out;
    auto escape = [&out](unsigned char c) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c == '%' || c == '/' || c < 0x20 || c == 0x7f || (i == 0 && c == '.')) {
            escape(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    std::string lower = asciiLower(out);
    if (lower == "tmp" || lower == "new" || lower == "cur") {
        std::string rest = out.substr(1);
        out.clear();
        escape(static_cast<unsigned char>(name[0]));
        out += rest;
    }
    return out;
}

std::string decodeFolderName(std::string_view directoryName) {
    std::string out;
    for (std::size_t i = 0; i < directoryName.size(); ++i) {
        if (directoryName[i] == '%' && i + 2 < directoryName.size() && isHex(directoryName[i + 1]) &&
            isHex(directoryName[i + 2])) {
            out += static_cast<char>(hexValue(directoryName[i + 1]) * 16 + hexValue(directoryName[i + 2]));
            i += 2;
        } else {
            out += directoryName[i];
        }
    }
    return out;
}

std::string foldFolderName(std::string_view name) {
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
        return asciiLower(name);
    }
    gchar* composed =
        g_utf8_normalize(name.data(), static_cast<gssize>(name.size()), G_NORMALIZE_DEFAULT_COMPOSE);
    gchar* folded = g_utf8_casefold(composed, -1);
    std::string out(folded);
    g_free(folded);
    g_free(composed);
    return out;
}

} // namespace mailstore::maildir
