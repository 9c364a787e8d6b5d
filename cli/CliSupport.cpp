/*
 * Shared machinery of the command-line front end. It parses options into a name-to-value map and
 * provides wrongUse and refused, which throw Failure with an exit code. It writes standard output
 * so that a closed pipe becomes its own failure, draws a stderr progress line when stderr is a
 * terminal, reads whole input into a growable byte buffer, and handles the stored-password file
 * and account loading. ApplyTimeout sets the process-wide timeout and the RunControl deadline, so
 * TimeoutSeconds reads 0 until it has run.
 */
#include "cli/CliSupport.h"

#include "common/State.h"
#include "platform/db/Recordset.h"
#include "send/SendCore.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"

#include "cli/Signals.h"

#include <utf8.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>
#include <utility>

namespace cli {

namespace {

// steady_clock, so a change of the wall clock cannot stall or rush redraws.
long long nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// At most about ten redraws a second; see Progress::update.
constexpr long long kRedrawMilliseconds = 100;
constexpr int kBarWidth = 30;
constexpr int kNarrowestBar = 10;

// Set by ApplyTimeout; 0 until it runs.
int g_timeoutSeconds = 0;

// Counts code points when the text is valid UTF-8, so a label with non-ASCII letters is measured
// closer to its width on screen. Invalid text falls back to its byte count.
std::size_t characterCount(std::string_view text) {
    return utf8::is_valid(text.begin(), text.end())
               ? static_cast<std::size_t>(utf8::distance(text.begin(), text.end()))
               : text.size();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Has no checks of its own. ParseDay passes it only text that allDigits accepted, at most four
// digits, so it cannot overflow.
int digits(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// Empty text is refused, so "" never counts as a number.
bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return !text.empty();
}

} // namespace

void wrongUse(const std::string& message) {
    throw Failure(kWrongUse, message);
}

// Joins code and message with ": " only when both are present. ("E1","x") gives "E1: x", ("","x")
// gives "x", and ("E1","") gives "E1".
void refused(std::string_view code, std::string_view message) {
    std::string text(code);
    if (!message.empty()) {
        text += text.empty() ? "" : ": ";
        text += message;
    }
    throw Failure(kRefused, text);
}

// Parses args in one pass. Operands are kept in order, and options go into m_values under their
// long name. Flags are stored as empty strings, so value() tells a given flag from an absent one.
// A later occurrence of an option replaces an earlier one.
Arguments::Arguments(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flags, const std::map<char, std::string>& shortNames) {
    const auto takesValue = [&](const std::string& name) {
        for (const std::string& option : valueOptions) {
            if (option == name) {
                return true;
            }
        }
        return false;
    };
    // help is accepted as a flag whatever the caller lists.
    const auto isFlag = [&](const std::string& name) {
        if (name == "help") {
            return true;
        }
        for (const std::string& flag : flags) {
            if (flag == name) {
                return true;
            }
        }
        return false;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and empty arguments are operands, as is everything after "--".
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            m_operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name;
        std::optional<std::string> inlineValue;
        // --name=value splits at the first '=': "--timeout=30" gives name "timeout" and value
        // "30", and "--a=b=c" keeps "b=c" as the value.
        if (arg.rfind("--", 0) == 0) {
            name = arg.substr(2);
            if (const auto equals = name.find('='); equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                name.erase(equals);
            }
        } else if (arg.size() == 2 && shortNames.count(arg[1]) != 0) {
            // A short option must be exactly two characters and be mapped. "-abc" and unmapped
            // letters fall through to the checks below.
            name = shortNames.at(arg[1]);
        } else if (arg == "-h") {
            // "-h" means help only when shortNames does not map 'h', since the map is tried first.
            name = "help";
        } else {
            wrongUse("bilinmeyen seçenek: " + arg);
        }
        // A value option with no inline value takes the next argument whatever it looks like, so
        // "--timeout -5" gets "-5". With no argument left, it is a wrong use.
        if (takesValue(name)) {
            if (inlineValue) {
                m_values[name] = *inlineValue;
            } else if (i + 1 < args.size()) {
                m_values[name] = args[++i];
            } else {
                wrongUse("--" + name + " bir değer ister");
            }
        } else if (isFlag(name) && !inlineValue) {
            // A flag given with a value, as in "--help=x", reaches the else below and is rejected
            // as unknown.
            m_values[name] = std::string();
        } else {
            wrongUse("bilinmeyen seçenek: " + arg);
        }
    }
}

std::optional<std::string> Arguments::value(const std::string& name) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void WriteStandardOutput(std::string_view text) {
    // A short fwrite counts as a failure. EPIPE becomes kPipeClosed with an empty message, told
    // apart from other write errors, which end as a wrong use.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        const int error = errno;
        if (error == EPIPE) {
            throw Failure(kPipeClosed, "");
        }
        throw Failure(kWrongUse, std::string("standart çıktıya yazılamadı: ") + std::strerror(error));
    }
    // Flushed after every write, so output reaches a pipe as it is produced and a closed pipe is
    // found here.
    FlushStandardOutput();
}

void FlushStandardOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno;
        // The error state is cleared so a later write is not seen as failing because of this one.
        std::clearerr(stdout);
        if (error == EPIPE) {
            throw Failure(kPipeClosed, "");
        }
        throw Failure(kWrongUse, std::string("standart çıktıya yazılamadı: ") + std::strerror(error));
    }
}

void ApplyTimeout(const Arguments& arguments) {
    // With no --timeout, there is no limit when stdin or stderr is a terminal, and
    // kDefaultTimeoutSeconds otherwise. --timeout overrides either way.
    int seconds = (::isatty(STDIN_FILENO) == 1 || ::isatty(STDERR_FILENO) == 1) ? 0 : kDefaultTimeoutSeconds;
    if (const auto text = arguments.value("timeout")) {
        int given = -1;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), given);
        // from_chars must consume the whole text. "30s" fails on the end check, "-1" fails the
        // range, and so does anything over 604800, which is seven days.
        if (text->empty() || error != std::errc() || end != text->data() + text->size() || given < 0 ||
            given > 86400 * 7) {
            wrongUse("--timeout 0 ile 604800 arasında bir saniye sayısı almalı (0: süre sınırı yok): " +
                     *text);
        }
        seconds = given;
    }
    g_timeoutSeconds = seconds;
    // Zero sets no deadline at all.
    if (seconds > 0) {
        RunControl().setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
    }
}

int TimeoutSeconds() {
    return g_timeoutSeconds;
}

void printError(std::string_view message) {
    std::string text = "tavrilo: ";
    // Each CR directly before an LF is dropped, so a message carrying CRLF lines prints as plain
    // lines. A lone CR is kept.
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
            continue;
        }
        text += message[i];
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Whether anything is drawn is decided once, from whether stderr is a terminal at construction.
Progress::Progress(std::string label) : m_label(std::move(label)), m_shown(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    finish();
}

void Progress::stage(std::string label) {
    m_label = std::move(label);
    // Resets the redraw timer and draws at once with total 0, which shows the new label alone,
    // with no bar or percent.
    m_lastDraw = 0;
    draw(0, 0);
}

void Progress::update(long long done, long long total) {
    if (!m_shown) {
        return;
    }
    const long long now = nowMilliseconds();
    // A redraw within 100 ms of the last one is skipped unless done equals total, so the final
    // state is always shown. Nothing is skipped before the first draw.
    if (m_drawn && now - m_lastDraw < kRedrawMilliseconds && done != total) {
        return;
    }
    m_lastDraw = now;
    draw(done, total);
}

int Progress::columns() const {
    winsize size{};
    // The width is read again at each draw, so a resized terminal is followed; 80 is used when it
    // cannot be read.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

void Progress::draw(long long done, long long total) {
    if (!m_shown) {
        return;
    }
    // The line stays one column short of the terminal's width: a line that fills the last column wraps on
    // some terminals, and the next redraw would then leave the old line behind.
    const int room = std::max(columns() - 1, 1);
    std::string percent;
    int bar = 0;
    long long clamped = 0;
    // Example: a width of 80 gives room 79. A 20-character label at 45 of 100 gives percent " 45%"
    // (4 bytes) and left 79-20-4-3 = 52, so bar is 30. The 3 is the " [" and "]". When left is
    // under 10, the bar is dropped.
    if (total > 0) {
        clamped = std::min(std::max(done, 0LL), total);
        percent = " " + std::to_string(clamped * 100 / total) + "%";
        const int left =
            room - static_cast<int>(characterCount(m_label)) - static_cast<int>(percent.size()) - 3;
        bar = std::min(kBarWidth, left);
        if (bar < kNarrowestBar) {
            bar = 0;
        }
    }
    // What remains after the percent and the bar with its brackets goes to the label. The label is
    // cut to that many characters, or dropped when nothing is left.
    const int labelRoom = room - static_cast<int>(percent.size()) - (bar > 0 ? bar + 3 : 0);
    std::string label = m_label;
    if (labelRoom <= 0) {
        label.clear();
    } else if (characterCount(label) > static_cast<std::size_t>(labelRoom)) {
        label = send::FirstCharacters(label, static_cast<std::size_t>(labelRoom));
    }
    // \r returns to the first column and ESC[K clears the rest of the line, so a shorter line
    // leaves no old text behind.
    std::string line = "\r\x1b[K" + label;
    if (total > 0) {
        if (bar > 0) {
            // Example: 45 of 100 in a 30-wide bar gives 45*30/100 = 13 '#' and 17 '.'.
            const int filled = static_cast<int>(clamped * bar / total);
            line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(bar - filled), '.') + "]";
        }
        // With neither label nor bar, the percent's leading blank is dropped.
        line += label.empty() && bar == 0 ? percent.substr(1) : percent;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    m_drawn = true;
}

void Progress::finish() {
    if (m_shown && m_drawn) {
        // Clears the drawn line so later stderr output starts on an empty line. It also runs from
        // the destructor, so a thrown failure still removes the bar.
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        m_drawn = false;
    }
}

// The installed layout is tried first: a program in <prefix>/bin uses <prefix>/lib/tavrilo when
// the local database file is there. Otherwise the build-time folder is used if one was compiled
// in, or else the program's own folder.
std::filesystem::path AddinFolderOfProgram() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed = program.parent_path().parent_path() / "lib" / "tavrilo";
        if (std::filesystem::exists(installed / store::kLocalDbFile, ec)) {
            return installed;
        }
    }
#ifdef TAVRILO_BUILD_ADDIN_DIR
    return TAVRILO_BUILD_ADDIN_DIR;
#else
    return program.parent_path();
#endif
}

namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kReadChunk = 1 << 16;

} // namespace

// The moved-from buffer is left empty and owns nothing, so its destructor frees nothing.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    // Its own storage is freed before taking the other's; a self-move changes nothing.
    if (this != &other) {
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() {
    std::free(m_data);
}

// Capacity at least doubles, never falls below 64 KiB, and always covers what is needed. Holding
// 100 KiB in 128 KiB and needing 50 KiB more gives max(150, 256, 64) = 256 KiB. From 2 MiB up, the
// size is rounded up to a multiple of 2 MiB, because aligned_alloc needs the size to be a multiple
// of the alignment. The held bytes are copied over, the old block is freed, and the returned
// pointer is the end of the held bytes.
char* ByteBuffer::grownRoom(std::size_t n) {
    std::size_t capacity = std::max({m_size + n, m_capacity * 2, kReadChunk});
    char* data = nullptr;
    if (capacity >= kHugePage) {
        capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
        data = static_cast<char*>(std::aligned_alloc(kHugePage, capacity));
#ifdef MADV_HUGEPAGE
        if (data != nullptr) {
            ::madvise(data, capacity, MADV_HUGEPAGE); // only advice: without it everything works the same
        }
#endif
    } else {
        data = static_cast<char*>(std::malloc(capacity));
    }
    if (data == nullptr) {
        throw std::bad_alloc();
    }
    if (m_size != 0) {
        std::memcpy(data, m_data, m_size);
    }
    std::free(m_data);
    m_data = data;
    m_capacity = capacity;
    return m_data + m_size;
}

// The bytes are copied into the room at the end, then grow counts them as held. Empty input does
// nothing.
void ByteBuffer::append(std::string_view bytes) {
    if (!bytes.empty()) {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        grow(bytes.size());
    }
}

// Frees the storage, not only the contents; a later append allocates afresh.
void ByteBuffer::release() {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

// Reads standard input to its end, appending after whatever the buffer already holds.
void ReadStandardInputInto(ByteBuffer& buffer) {
    // A file whose size is known is read straight into room made once; the end is then found by reading
    // into a small probe rather than by growing the buffer.
    bool sized = false;
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
        const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        // Measured from where stdin already stands, in case part of the file was consumed; a
        // failed lseek counts as 0. An empty or fully consumed file leaves sized false, and the
        // chunked path used for pipes runs instead.
        const off_t left = status.st_size - (at > 0 ? at : 0);
        if (left > 0) {
            buffer.room(static_cast<std::size_t>(left) + 1);
            sized = true;
        }
    }
    for (;;) {
        // The last spare byte is left for whoever closes the text.
        const bool probe = buffer.spare() <= 1 && sized;
        if (buffer.spare() <= 1 && !sized) {
            buffer.room(kReadChunk);
        }
        char small[4096];
        const ssize_t got = probe ? ::read(STDIN_FILENO, small, sizeof small)
                                  : ::read(STDIN_FILENO, buffer.data() + buffer.size(), buffer.spare() - 1);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // wrongUse throws, so execution never continues past a failed read.
            wrongUse("standart girdi okunamadı");
        }
        if (got == 0) {
            break;
        }
        if (probe) {
            // The file grew since it was measured.
            buffer.append(std::string_view(small, static_cast<std::size_t>(got)));
            // After unexpected growth, the rest is read in 64 KiB chunks as for a pipe.
            sized = false;
        } else {
            buffer.grow(static_cast<std::size_t>(got));
        }
    }
}

std::string ReadStandardInput() {
    ByteBuffer buffer;
    ReadStandardInputInto(buffer);
    // Copies the bytes into a std::string; the buffer is freed on return.
    return std::string(buffer.view());
}

std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        wrongUse("dosya okunamadı: " + path.string());
    }
    // Binary mode keeps CR bytes and any encoding as they are.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path StoredPasswordFile(bool interactive) {
    std::filesystem::path config;
    // XDG_CONFIG_HOME is used only when it is absolute; otherwise $HOME/.config is used. With
    // HOME=/home/u this gives /home/u/.config/tavrilo/password, or interactive-password when
    // interactive is true.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        config = std::filesystem::path(home) / ".config";
    } else {
        wrongUse("parola dosyasının yeri bulunamadı: ne XDG_CONFIG_HOME ne HOME tanımlı");
    }
    return config / "tavrilo" / (interactive ? "interactive-password" : "password");
}

std::string ReadPasswordFile(const std::filesystem::path& path) {
    // O_NOFOLLOW makes open fail with ELOOP on a symbolic link, which is reported in its own
    // words. O_NONBLOCK keeps a FIFO at the path from blocking the open; fstat then refuses it as
    // not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        wrongUse("parola dosyası açılamadı: " + path.string() + ": " +
                 (error == ELOOP ? std::string("sembolik bağ olmamalı") : std::string(std::strerror(error))));
    }
    struct stat status {};
    std::string problem;
    // The checks stop at the first problem: fstat fails, not a regular file, another owner, any
    // group or other permission bit set, or over 4096 bytes.
    if (::fstat(fd, &status) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        problem = "sıradan bir dosya değil";
    } else if (status.st_uid != ::getuid()) {
        problem = "dosyanın sahibi bu kullanıcı değil";
    } else if ((status.st_mode & 077) != 0) {
        problem = "başkaları okuyabiliyor ya da yazabiliyor; 'chmod 600 " + path.string() + "' ile düzeltin";
    } else if (status.st_size > 4096) {
        problem = "bir parola için fazla büyük";
    }
    std::string text;
    if (problem.empty()) {
        // One byte more than the largest size allowed, read in a single call.
        char buffer[4097];
        ssize_t got = 0;
        do {
            got = ::read(fd, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            problem = std::strerror(errno);
        } else {
            text.assign(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    // The descriptor is already closed, so the throw leaks nothing.
    if (!problem.empty()) {
        wrongUse("parola dosyası kullanılmadı: " + path.string() + ": " + problem);
    }
    // Only the first line counts, with one trailing CR removed: "pw\r\nmore" gives "pw".
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    if (text.empty()) {
        wrongUse("parola dosyası boş: " + path.string());
    }
    return text;
}

void WritePasswordFile(const std::filesystem::path& path, const std::string& password) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // The password is written to a .new file beside the target and renamed over it, so the target
    // holds either the old password or the whole new one. A leftover .new is removed first, since
    // O_EXCL would refuse it.
    const std::filesystem::path temporary = path.string() + ".new";
    std::filesystem::remove(temporary, ec);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw Failure(kWrongUse, "parola dosyası yazılamadı: " + path.string() + ": " + std::strerror(errno));
    }
    const std::string line = password + "\n";
    // fchmod makes the mode exactly 0600 whatever the umask did. fsync puts the bytes on disk
    // before the rename makes them the file.
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                         ::fsync(fd) == 0;
    // errno is saved before close can change it.
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // The error reported is the write step's when that failed, and rename's otherwise.
        const int renameError = written ? errno : error;
        std::filesystem::remove(temporary, ec);
        throw Failure(kWrongUse,
                      "parola dosyası yazılamadı: " + path.string() + ": " + std::strerror(renameError));
    }
}

// A --password-file given explicitly must be usable or the command ends. The default stored file
// is read only when something exists at its path. symlink_status finds a link there too, so
// ReadPasswordFile sees it and refuses it.
void LoadStoredAccount(const std::optional<std::string>& passwordFile) {
    using namespace mdlGenel;
    std::optional<std::string> filePassword;
    if (passwordFile) {
        filePassword = ReadPasswordFile(*passwordFile);
    } else {
        std::error_code ec;
        const std::filesystem::path stored = StoredPasswordFile(false);
        if (std::filesystem::symlink_status(stored, ec).type() != std::filesystem::file_type::not_found) {
            filePassword = ReadPasswordFile(stored);
        }
    }
    if (filePassword) {
        // The password is at hand: a missing Secret Service is no news worth telling.
        store::SetSecretNoticeFunction([](const std::string&) {});
    }
    store::OpenLocalDatabase();
    db::Recordset settings;
    settings.open("SELECT * FROM tbl_ayarlar", LocalDb());
    if (!settings.eof()) {
        // LoadAccountState is told whether the password still has to come from somewhere other
        // than a file.
        store::LoadAccountState(settings, !filePassword.has_value());
    }
    settings.close();
    // No user, a save flag of "0", or no gateway address counts as no stored account.
    if (AccountUser.empty() || AccountSaveFlag == "0" || GatewayUrl.empty()) {
        wrongUse("kayıtlı hesap yok; önce 'tavrilo login' ile giriş yapın");
    }
    if (filePassword) {
        // A file password replaces whatever the settings gave.
        AccountPassword = *filePassword;
    }
    if (AccountPassword.empty()) {
        wrongUse(
            "kayıtlı hesabın parolası okunamadı: parola hizmetine (Secret Service) ulaşılamıyor ya da "
            "parola orada yok. 'tavrilo login' ile yeniden giriş yapın; oturumsuz (cron, ssh) kullanım için "
            "'tavrilo login --store-file' ya da --password-file DOSYA (bkz. man tavrilo)");
    }
}

// Trims surrounding blanks, then shows at most 40 characters, with "..." added when cut. An answer
// of only whitespace shows "(boş)".
std::string ShownCode(std::string_view answer) {
    const auto first = answer.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return "(boş)";
    }
    answer = answer.substr(first, answer.find_last_not_of(" \t\r\n") - first + 1);
    std::string shown = send::FirstCharacters(answer, 40);
    if (shown.size() < answer.size()) {
        shown += "...";
    }
    return shown;
}

// Accepts DD.MM.YYYY or YYYY-MM-DD, exactly 10 bytes each; both forms of the same day give the
// same Day. year_month_day::ok then refuses month 13 or day 31 of a 30-day month.
std::optional<Day> ParseDay(std::string_view text) {
    Day day;
    if (text.size() == 10 && text[2] == '.' && text[5] == '.' && allDigits(text.substr(0, 2)) &&
        allDigits(text.substr(3, 2)) && allDigits(text.substr(6, 4))) {
        day = {digits(text.substr(6, 4)), digits(text.substr(3, 2)), digits(text.substr(0, 2))};
    } else if (text.size() == 10 && text[4] == '-' && text[7] == '-' && allDigits(text.substr(0, 4)) &&
               allDigits(text.substr(5, 2)) && allDigits(text.substr(8, 2))) {
        day = {digits(text.substr(0, 4)), digits(text.substr(5, 2)), digits(text.substr(8, 2))};
    } else {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year(day.year),
                                          std::chrono::month(static_cast<unsigned>(day.month)),
                                          std::chrono::day(static_cast<unsigned>(day.day))};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return day;
}

} // namespace cli
