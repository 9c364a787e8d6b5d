/*
 * Keeps each fetched answer as a file in one spool folder until its messages are filed, and moves
 * unusable answers into rejected/. IncomingAnswer streams bytes into a ".tmp-" file while hashing
 * them; complete, cut or reject then rename that file with RENAME_NOREPLACE into a numbered entry
 * or into rejected/, and flush the folder so the new name survives a crash. InboxSpool derives
 * each new sequence by scanning the folder for the highest one, so its callers hold SpoolLock. A
 * filer walks pending() in sequence order, records progress in a fixed-width ".filed" file beside
 * the entry, and calls finish to delete both. recover() turns temporaries left by killed runs into
 * cut entries and removes counts without an entry.
 */
#include "inbox/InboxSpool.h"

#include "common/State.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>

namespace inbox {

namespace {

constexpr std::string_view kAnswerSuffix = ".answer";
constexpr std::string_view kCutSuffix = ".cut";
constexpr std::string_view kCountSuffix = ".filed";
constexpr std::string_view kTemporaryPrefix = ".tmp-";
// Temporary files that hold answer bytes: ours while receiving, and those that earlier versions renamed
// into entries once whole.
constexpr std::string_view kIncomingSuffix = "-incoming";
constexpr const char* kLockFile = "lock";
// Kept by earlier versions to compare answers by their text; no longer read.
constexpr const char* kFiledIdentities = "filed-ids";
// Widths of the fixed fields of an entry name: parseEntry accepts only exactly 12 decimal digits,
// '-', then 16 lowercase hex digits before the suffix.
constexpr std::size_t kSequenceDigits = 12;
constexpr std::size_t kIdentityDigits = 16;
constexpr std::size_t kCountDigits = 20;

// errno is taken as a default argument at the call, before the message string is built here, so
// the error reported is the one of the call that failed.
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
        // Setting -1 even when close failed keeps the destructor from closing the same number a
        // second time.
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Writes every byte; the error number of a failed write, 0 on success.
int writeAll(int fd, std::string_view bytes) {
    // write may take fewer bytes than asked: the loop advances past what it took and retries calls
    // interrupted by a signal.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Returned rather than thrown so that the noexcept append can record it.
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void syncFolder(const std::filesystem::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // An fsync on the folder itself makes a new, renamed or removed name durable; failing to open
    // the folder and failing to sync both throw.
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        fail("cannot sync", folder);
    }
}

void makeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // A folder that already exists is no error.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw std::system_error(ec, "cannot create " + folder.string());
    }
    // Received messages are the user's own.
    ::chmod(folder.c_str(), 0700);
}

// Writes bytes to a new file, flushed; the file is removed again when that fails.
void writeNewFile(const std::filesystem::path& file, std::string_view bytes) {
    // O_EXCL fails on an existing name instead of truncating it.
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        fail("cannot create", file);
    }
    const int error = writeAll(fd.get(), bytes);
    // fsync comes before close so that the bytes are on disk before any rename; close itself may
    // report a delayed write error.
    if (error != 0 || ::fsync(fd.get()) != 0 || fd.release() != 0) {
        // errno is read before unlink, which may overwrite it.
        const int reported = error != 0 ? error : errno;
        ::unlink(file.c_str());
        fail("cannot write", file, reported);
    }
}

// Renames without replacing anything, then flushes the target's folder.
void renameInto(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Linux renameat2 with RENAME_NOREPLACE fails with EEXIST instead of silently replacing an
    // entry that has the same name.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        fail("cannot rename into", to);
    }
    syncFolder(to.parent_path());
}

std::string readWhole(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail("cannot open", path);
    }
    std::string bytes;
    struct stat status {};
    // The size is only a capacity hint: the loop below reads until end of file whatever the size
    // was.
    if (::fstat(fd.get(), &status) == 0 && status.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    }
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

// FNV-1a, 64 bits, continued from `hash`: tells whether the decoded answer is the bytes received.
constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ULL;
// The hash can be continued across chunks: hashing "ab" and then continuing with "c" gives the
// same value as hashing "abc" from the seed, which is how append hashes chunk by chunk and
// complete compares against one call on the whole text.
std::uint64_t hashOf(std::string_view bytes, std::uint64_t hash) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool allOf(std::string_view text, bool (*accept)(char)) {
    // An empty field is rejected, so a name like "-.answer" never parses.
    return !text.empty() && std::all_of(text.begin(), text.end(), accept);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLowerHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// "<sequence>-<identity>.answer" or ".cut": the sequence and the entry, or nothing for any other name.
std::optional<std::pair<std::uint64_t, SpoolEntry>> parseEntry(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // 12 + 1 + 16 = 29 characters come before the suffix. For
    // "000000000042-0123456789abcdef.answer" this yields sequence 42, identity "0123456789abcdef"
    // and cut false.
    const std::size_t stem = kSequenceDigits + 1 + kIdentityDigits;
    if (name.size() <= stem || name[kSequenceDigits] != '-') {
        return std::nullopt;
    }
    const std::string_view suffix = std::string_view(name).substr(stem);
    // Only an exact suffix matches, so ".filed" count files and temporaries are skipped.
    if (suffix != kAnswerSuffix && suffix != kCutSuffix) {
        return std::nullopt;
    }
    const std::string_view digits = std::string_view(name).substr(0, kSequenceDigits);
    const std::string_view hex = std::string_view(name).substr(kSequenceDigits + 1, kIdentityDigits);
    if (!allOf(digits, isDigit) || !allOf(hex, isLowerHex)) {
        return std::nullopt;
    }
    // Twelve decimal digits always fit in uint64_t, so stoull cannot overflow here.
    return std::pair{std::stoull(std::string(digits)),
                     SpoolEntry{file, std::string(hex), suffix == kCutSuffix}};
}

std::filesystem::path countFile(const SpoolEntry& entry) {
    std::filesystem::path file = entry.file;
    // The ".answer" or ".cut" extension becomes ".filed", so both kinds of entry name their count
    // file the same way.
    file.replace_extension(kCountSuffix);
    return file;
}

// A name for rejected/ that sorts by when the answer came.
std::string rejectedName(std::string_view identity) {
    // Local time to the second, then the identity: two rejections within the same second still get
    // different names.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(stamp) + "-" + std::string(identity) + std::string(kAnswerSuffix);
}

} // namespace

std::filesystem::path DefaultSpoolFolder() {
    return mdlGenel::UserDataFolder() / "inbox-spool";
}

std::string NewAnswerIdentity() {
    std::uint64_t value = 0;
    // Flags 0 read from the kernel's random pool; a failure or a short read falls back to the mix
    // below.
    if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        // Without the kernel's randomness: time, process and a counter still never repeat on this computer.
        static std::atomic<std::uint64_t> counter{0};
        value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<std::uint64_t>(::getpid()) << 40) ^ ++counter;
    }
    char text[kIdentityDigits + 1];
    // Zero-padded to exactly 16 lowercase hex digits, the form parseEntry checks for.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// ---- SpoolLock

std::optional<SpoolLock> SpoolLock::acquire(const std::filesystem::path& folder,
                                            std::chrono::milliseconds wait) {
    // The folder is made first so that the lock file can be created in it.
    makeFolder(folder);
    const std::filesystem::path file = folder / kLockFile;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("cannot open", file);
    }
    // Wrapped at once so that a throw below closes the descriptor through the destructor.
    SpoolLock lock(fd);
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // A non-blocking attempt, polled every 50 ms, bounds the wait. With zero wait the deadline
        // has already passed after the first failed attempt, so acquire returns nothing without
        // sleeping. EINTR just retries.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return lock;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            fail("cannot lock", file);
        }
        if (std::chrono::steady_clock::now() >= until) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

SpoolLock& SpoolLock::operator=(SpoolLock&& other) noexcept {
    if (this != &other) {
        // The lock held before the move is released by closing its descriptor.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

SpoolLock::~SpoolLock() {
    // Closing the descriptor releases the lock.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// ---- IncomingAnswer

IncomingAnswer::IncomingAnswer(const InboxSpool& spool) : m_spool(spool), m_hash(kHashSeed) {
    // A failure is stored in m_failure instead of being thrown: m_fd stays -1, append only counts
    // and hashes, and complete or reject later take the answer from its decoded text.
    try {
        makeFolder(spool.folder());
        m_file = spool.newTemporary(kIncomingSuffix);
        m_fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            fail("cannot create", m_file);
        }
    } catch (const std::exception& failure) {
        m_failure = failure.what();
    }
}

IncomingAnswer::~IncomingAnswer() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void IncomingAnswer::append(std::string_view bytes) noexcept {
    // Counted and hashed even when nothing is written any more, so complete can still compare the
    // decoded text with every byte received.
    m_received += bytes.size();
    m_hash = hashOf(bytes, m_hash);
    // After the first failed write nothing more is written; the partial file stays until discard.
    if (m_fd < 0 || failed()) {
        return;
    }
    if (const int error = writeAll(m_fd, bytes); error != 0) {
        m_failure =
            std::system_error(error, std::generic_category(), "cannot write " + m_file.string()).what();
    }
}

void IncomingAnswer::flush() {
    if (failed()) {
        throw std::system_error(std::make_error_code(std::errc::io_error), m_failure);
    }
    if (::fsync(m_fd) != 0) {
        fail("cannot flush", m_file);
    }
    const int fd = m_fd;
    // Cleared before close so that the destructor never closes the descriptor again, whether or
    // not close succeeds.
    m_fd = -1;
    if (::close(fd) != 0) {
        fail("cannot write", m_file);
    }
}

SpoolEntry IncomingAnswer::complete(std::string_view text) {
    if (failed()) {
        // Not all the bytes reached the disk: the entry holds the text. Should that fail too, the caller
        // holds the answer in memory, so the incomplete bytes go either way.
        try {
            SpoolEntry entry = m_spool.keep(text);
            discard();
            return entry;
        } catch (...) {
            discard();
            throw;
        }
    }
    // The length check catches most charset changes, for example 10 bytes received decoding to 12.
    // The hash catches text of the same length with different bytes.
    if (text.size() != m_received || hashOf(text, kHashSeed) != m_hash) {
        // Decoded from another charset: the entry holds the text, the bytes go once it is on disk.
        SpoolEntry entry = m_spool.keep(text);
        discard();
        return entry;
    }
    flush();
    SpoolEntry entry = m_spool.nextEntry(false);
    renameInto(m_file, entry.file);
    // Cleared so that a later discard cannot unlink the file that is now the entry.
    m_file.clear();
    return entry;
}

SpoolEntry IncomingAnswer::cut() {
    // flush throws if a write failed, and the temporary then stays for recover().
    flush();
    SpoolEntry entry = m_spool.nextEntry(true);
    renameInto(m_file, entry.file);
    m_file.clear();
    return entry;
}

std::filesystem::path IncomingAnswer::reject(std::string_view text) {
    // m_file is empty when the constructor failed or the file was already renamed; the decoded
    // text is then written straight into rejected/.
    if (failed() || m_file.empty()) {
        discard();
        return m_spool.reject(text);
    }
    flush();
    makeFolder(m_spool.rejectedFolder());
    const std::filesystem::path target = m_spool.rejectedFolder() / rejectedName(NewAnswerIdentity());
    renameInto(m_file, target);
    m_file.clear();
    return target;
}

void IncomingAnswer::discard() noexcept {
    // This can be called any number of times: both the descriptor and the name are cleared after
    // use.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_file.empty()) {
        ::unlink(m_file.c_str());
        m_file.clear();
    }
}

// ---- InboxSpool

InboxSpool::InboxSpool(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::filesystem::path InboxSpool::newTemporary(std::string_view kind) const {
    static std::atomic<unsigned> s_counter{0};
    // The process id plus a per-process counter keep names apart across processes and calls, for
    // example ".tmp-4321-0-incoming" and then ".tmp-4321-1-incoming".
    return m_folder / (std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
                       std::to_string(s_counter++) + std::string(kind));
}

SpoolEntry InboxSpool::nextEntry(bool cut) const {
    std::uint64_t last = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        // An unreadable folder or a folder with no entries leaves last at 0, so the first entry
        // gets sequence 1.
        if (const auto parsed = parseEntry(it->path())) {
            last = std::max(last, parsed->first);
        }
    }
    char sequence[kSequenceDigits + 1];
    // With entries 3 and 7 waiting this gives "000000000008". Holding the lock keeps another filer
    // from picking the same sequence between this scan and the rename.
    std::snprintf(sequence, sizeof sequence, "%012llu", static_cast<unsigned long long>(last + 1));
    SpoolEntry entry;
    entry.identity = NewAnswerIdentity();
    entry.cut = cut;
    entry.file = m_folder / (std::string(sequence) + "-" + entry.identity +
                             std::string(cut ? kCutSuffix : kAnswerSuffix));
    return entry;
}

SpoolEntry InboxSpool::keep(std::string_view answer) const {
    makeFolder(m_folder);
    const std::filesystem::path temporary = newTemporary("-keep");
    writeNewFile(temporary, answer);
    // The name is chosen only after the bytes are flushed, just before the rename.
    const SpoolEntry entry = nextEntry(false);
    try {
        renameInto(temporary, entry.file);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    return entry;
}

std::filesystem::path InboxSpool::reject(std::string_view answer) const {
    makeFolder(rejectedFolder());
    const std::filesystem::path target = rejectedFolder() / rejectedName(NewAnswerIdentity());
    // Written directly under its final name, without a temporary; the folder is then flushed so
    // the new name is on disk.
    writeNewFile(target, answer);
    syncFolder(rejectedFolder());
    return target;
}

std::filesystem::path InboxSpool::rejectEntry(const SpoolEntry& entry) const {
    makeFolder(rejectedFolder());
    const std::filesystem::path target = rejectedFolder() / rejectedName(entry.identity);
    renameInto(entry.file, target);
    ::unlink(countFile(entry).c_str());
    return target;
}

std::size_t InboxSpool::recover() const {
    struct Temporary {
        std::filesystem::file_time_type written;
        std::filesystem::path file;
        bool answer;
    };
    std::vector<Temporary> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Folders and other non-regular files are skipped even when they carry the prefix.
        if (!name.starts_with(kTemporaryPrefix) || !it->is_regular_file(ec)) {
            continue;
        }
        std::error_code timeError;
        // If the time cannot be read, the standard returns file_time_type::min(), so such a file
        // sorts first.
        const auto written = it->last_write_time(timeError);
        // Answer bytes: one that was coming in, or a whole one about to be renamed into an entry.
        const bool answer =
            name.ends_with(kIncomingSuffix) || name.ends_with(kAnswerSuffix) || name.ends_with("-keep");
        found.push_back({written, it->path(), answer});
    }
    std::sort(found.begin(), found.end(), [](const Temporary& a, const Temporary& b) {
        // Oldest written first, with ties broken by name, so recovered answers keep the order in
        // which they were written.
        return a.written != b.written ? a.written < b.written : a.file < b.file;
    });
    std::size_t recovered = 0;
    for (const Temporary& temporary : found) {
        std::error_code sizeError;
        // Temporaries that do not hold answer bytes, empty ones and any whose size cannot be read
        // are removed rather than recovered.
        if (!temporary.answer || std::filesystem::file_size(temporary.file, sizeError) == 0 || sizeError) {
            ::unlink(temporary.file.c_str());
            continue;
        }
        // Read again as a cut answer: whether it was whole is not known, its complete messages are.
        renameInto(temporary.file, nextEntry(true).file);
        ++recovered;
    }
    ::unlink((m_folder / kFiledIdentities).c_str());
    // Counts of entries that are gone (a run killed between removing an entry and its count).
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::filesystem::path file = it->path();
        if (file.extension() != kCountSuffix) {
            continue;
        }
        std::error_code exists;
        // A count is kept while an entry of the same name exists with either suffix.
        if (!std::filesystem::exists(std::filesystem::path(file).replace_extension(kAnswerSuffix), exists) &&
            !std::filesystem::exists(std::filesystem::path(file).replace_extension(kCutSuffix), exists)) {
            ::unlink(file.c_str());
        }
    }
    return recovered;
}

std::vector<SpoolEntry> InboxSpool::pending() const {
    std::vector<std::pair<std::uint64_t, SpoolEntry>> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto parsed = parseEntry(it->path())) {
            found.push_back(std::move(*parsed));
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Sequences compare as numbers; two entries with the same sequence fall back to path
        // order.
        return a.first != b.first ? a.first < b.first : a.second.file < b.second.file;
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
    // Only whether the file exists matters, so a recorded count of 0 still means filing began.
    return ::access(countFile(entry).c_str(), F_OK) == 0;
}

std::size_t InboxSpool::filedCount(const SpoolEntry& entry) const {
    std::string text;
    try {
        // A missing or unreadable count file reads as 0.
        text = readWhole(countFile(entry));
    } catch (const std::system_error&) {
        return 0;
    }
    std::size_t count = 0;
    // Leading digits only: "00000000000000000003" gives 3, and an empty file gives 0.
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
    // Checked before open, because O_CREAT does not report whether it created the file.
    const bool created = ::access(file.c_str(), F_OK) != 0;
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // pwrite at offset 0 with no O_TRUNC, so the file is never briefly empty: count 3 is written
    // as "00000000000000000003".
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
    // The answer first: a count file left alone belongs to no entry (identities are never used twice).
    if (::unlink(entry.file.c_str()) != 0 && errno != ENOENT) {
        fail("cannot remove", entry.file);
    }
    ::unlink(countFile(entry).c_str());
    // Flushes both removals to disk, so the deleted names do not reappear after a power loss.
    syncFolder(m_folder);
}

} // namespace inbox
