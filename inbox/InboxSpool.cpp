#include "inbox/InboxSpool.h"

#include "common/State.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace inbox {

namespace {

constexpr std::string_view kAnswerSuffix = ".answer";
constexpr std::string_view kCountSuffix = ".filed";
constexpr const char* kFiledIdentities = "filed-ids";
constexpr std::size_t kSequenceDigits = 12;
constexpr std::size_t kIdentityDigits = 16;
constexpr std::size_t kCountDigits = 20;

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error = errno) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// Closes a descriptor when it goes.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now, reporting the failure a delayed write may surface only here.
    int release() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write", path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void syncFolder(const std::filesystem::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        fail("cannot sync", folder);
    }
}

void makeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw std::system_error(ec, "cannot create " + folder.string());
    }
    // Received messages are the user's own.
    ::chmod(folder.c_str(), 0700);
}

// Writes bytes under `name` in the folder: a hidden temporary file, flushed, then renamed into place
// (replacing what is there only when `replace`), and the folder flushed. False when `name` exists and may
// not be replaced.
bool writeDurably(const std::filesystem::path& folder, const std::string& name, std::string_view bytes,
                  bool replace) {
    static std::atomic<unsigned> s_counter{0};
    const std::filesystem::path temporary =
        folder / (".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++) + "-" + name);
    const std::filesystem::path target = folder / name;
    {
        Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            fail("cannot create", temporary);
        }
        try {
            writeAll(fd.get(), bytes, temporary);
            if (::fsync(fd.get()) != 0 || fd.release() != 0) {
                fail("cannot flush", temporary);
            }
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
    }
    const int renamed =
        replace ? ::rename(temporary.c_str(), target.c_str())
                : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        if (error == EEXIST) {
            return false;
        }
        fail("cannot rename into", target, error);
    }
    syncFolder(folder);
    return true;
}

std::string readWhole(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail("cannot open", path);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot read", path);
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool allOf(std::string_view text, bool (*accept)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), accept);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLowerHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// "<sequence>-<identity>.answer": the sequence and the identity, or nothing for any other name.
bool parseEntryName(std::string_view name, std::uint64_t& sequence, std::string& identity) {
    if (name.size() != kSequenceDigits + 1 + kIdentityDigits + kAnswerSuffix.size() ||
        name.substr(name.size() - kAnswerSuffix.size()) != kAnswerSuffix || name[kSequenceDigits] != '-') {
        return false;
    }
    const std::string_view digits = name.substr(0, kSequenceDigits);
    const std::string_view hex = name.substr(kSequenceDigits + 1, kIdentityDigits);
    if (!allOf(digits, isDigit) || !allOf(hex, isLowerHex)) {
        return false;
    }
    sequence = std::stoull(std::string(digits));
    identity = hex;
    return true;
}

std::filesystem::path countFile(const SpoolEntry& entry) {
    std::filesystem::path file = entry.file;
    file.replace_extension(kCountSuffix);
    return file;
}

} // namespace

std::filesystem::path DefaultSpoolFolder() {
    return mdlGenel::UserDataFolder() / "inbox-spool";
}

std::string AnswerIdentity(std::string_view answer) {
    // FNV-1a, 64 bits.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : answer) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char text[kIdentityDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

InboxSpool::InboxSpool(std::filesystem::path folder) : m_folder(std::move(folder)) {}

bool InboxSpool::keep(std::string_view answer) const {
    makeFolder(m_folder);
    const std::string identity = AnswerIdentity(answer);
    const std::vector<std::string> filed = filedIdentities();
    if (std::find(filed.begin(), filed.end(), identity) != filed.end()) {
        return false;
    }
    std::uint64_t last = 0;
    for (const SpoolEntry& entry : pending()) {
        if (entry.identity == identity) {
            return false;
        }
        std::uint64_t sequence = 0;
        std::string ignored;
        parseEntryName(entry.file.filename().string(), sequence, ignored);
        last = std::max(last, sequence);
    }
    // A keep() racing this one may take the same sequence; both entries stay, in either order.
    char sequence[kSequenceDigits + 1];
    std::snprintf(sequence, sizeof sequence, "%012llu", static_cast<unsigned long long>(last + 1));
    const SpoolEntry entry{m_folder / (std::string(sequence) + "-" + identity + std::string(kAnswerSuffix)),
                           identity};
    // A count left behind by an earlier entry of the same name belongs to no filing of this one.
    ::unlink(countFile(entry).c_str());
    return writeDurably(m_folder, entry.file.filename().string(), answer, false);
}

std::vector<SpoolEntry> InboxSpool::pending() const {
    std::vector<std::pair<std::uint64_t, SpoolEntry>> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::uint64_t sequence = 0;
        std::string identity;
        if (parseEntryName(it->path().filename().string(), sequence, identity)) {
            found.push_back({sequence, SpoolEntry{it->path(), std::move(identity)}});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.identity < b.second.identity;
    });
    std::vector<SpoolEntry> entries;
    entries.reserve(found.size());
    for (auto& [sequence, entry] : found) {
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string InboxSpool::read(const SpoolEntry& entry) const {
    return readWhole(entry.file);
}

bool InboxSpool::filingBegan(const SpoolEntry& entry) const {
    return ::access(countFile(entry).c_str(), F_OK) == 0;
}

std::size_t InboxSpool::filedCount(const SpoolEntry& entry) const {
    std::string text;
    try {
        text = readWhole(countFile(entry));
    } catch (const std::system_error&) {
        return 0;
    }
    std::size_t count = 0;
    for (const char c : text) {
        if (!isDigit(c)) {
            break;
        }
        count = count * 10 + static_cast<std::size_t>(c - '0');
    }
    return count;
}

void InboxSpool::setFiledCount(const SpoolEntry& entry, std::size_t count) const {
    // Fixed width, written in place: a later count never leaves digits of an earlier one behind.
    char text[kCountDigits + 1];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(count));
    const std::filesystem::path file = countFile(entry);
    const bool created = ::access(file.c_str(), F_OK) != 0;
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0 || ::pwrite(fd.get(), text, kCountDigits, 0) != static_cast<ssize_t>(kCountDigits)) {
        fail("cannot write", file);
    }
    if (::fsync(fd.get()) != 0) {
        fail("cannot flush", file);
    }
    // A new count's name on disk too: after a power failure the filing is still known to have begun.
    if (created) {
        syncFolder(m_folder);
    }
}

void InboxSpool::finish(const SpoolEntry& entry) const {
    std::vector<std::string> filed = filedIdentities();
    filed.push_back(entry.identity);
    if (filed.size() > kRememberedAnswers) {
        filed.erase(filed.begin(), filed.end() - static_cast<std::ptrdiff_t>(kRememberedAnswers));
    }
    std::string text;
    for (const std::string& identity : filed) {
        text += identity;
        text += '\n';
    }
    writeDurably(m_folder, kFiledIdentities, text, true);
    // The answer first: a count file left alone is of no entry and is cleared with the next one of its name.
    if (::unlink(entry.file.c_str()) != 0 && errno != ENOENT) {
        fail("cannot remove", entry.file);
    }
    ::unlink(countFile(entry).c_str());
    syncFolder(m_folder);
}

std::vector<std::string> InboxSpool::filedIdentities() const {
    std::string text;
    try {
        text = readWhole(m_folder / kFiledIdentities);
    } catch (const std::system_error&) {
        return {};
    }
    std::vector<std::string> identities;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line = std::string_view(text).substr(start, end - start);
        if (line.size() == kIdentityDigits && allOf(line, isLowerHex)) {
            identities.emplace_back(line);
        }
        start = end + 1;
    }
    return identities;
}

} // namespace inbox
