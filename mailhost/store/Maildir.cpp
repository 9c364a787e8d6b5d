#include "mailhost/store/Maildir.h"

#include "addin/host/HostApi.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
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

void deliverFile(const fs::path& tmpDir, const fs::path& target, std::string_view bytes, bool replace) {
    fs::path tmp = tmpDir / newUniqueName(std::chrono::system_clock::now()).name;
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("cannot create", tmp, errno);
    }
    auto abandon = [&](const char* what) {
        int error = errno;
        close(fd);
        unlink(tmp.c_str());
        fail(what, tmp, error);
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
    if (fsync(fd) != 0) {
        abandon("cannot flush");
    }
    if (close(fd) != 0) {
        int error = errno;
        unlink(tmp.c_str());
        fail("cannot write", tmp, error);
    }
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

void removeStaleTemporaries(const fs::path& tmpDir) {
    std::error_code ec;
    auto limit = fs::file_time_type::clock::now() - std::chrono::hours(36);
    for (fs::directory_iterator it(tmpDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (it->is_regular_file(entryError) && it->last_write_time(entryError) < limit && !entryError) {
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
