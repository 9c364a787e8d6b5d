#include "cli/CliSupport.h"

#include "common/State.h"
#include "platform/db/Recordset.h"
#include "send/SendCore.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

long long nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr long long kRedrawMilliseconds = 100;
constexpr int kBarWidth = 30;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int digits(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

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

void refused(std::string_view code, std::string_view message) {
    std::string text(code);
    if (!message.empty()) {
        text += text.empty() ? "" : ": ";
        text += message;
    }
    throw Failure(kRefused, text);
}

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
        if (arg.rfind("--", 0) == 0) {
            name = arg.substr(2);
            if (const auto equals = name.find('='); equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                name.erase(equals);
            }
        } else if (arg.size() == 2 && shortNames.count(arg[1]) != 0) {
            name = shortNames.at(arg[1]);
        } else if (arg == "-h") {
            name = "help";
        } else {
            wrongUse("bilinmeyen seçenek: " + arg);
        }
        if (takesValue(name)) {
            if (inlineValue) {
                m_values[name] = *inlineValue;
            } else if (i + 1 < args.size()) {
                m_values[name] = args[++i];
            } else {
                wrongUse("--" + name + " bir değer ister");
            }
        } else if (isFlag(name) && !inlineValue) {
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

void printError(std::string_view message) {
    std::string text = "tavrilo: ";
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

Progress::Progress(std::string label) : m_label(std::move(label)), m_shown(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    finish();
}

void Progress::stage(std::string label) {
    m_label = std::move(label);
    m_lastDraw = 0;
    draw(0, 0);
}

void Progress::update(long long done, long long total) {
    if (!m_shown) {
        return;
    }
    const long long now = nowMilliseconds();
    if (m_drawn && now - m_lastDraw < kRedrawMilliseconds && done != total) {
        return;
    }
    m_lastDraw = now;
    draw(done, total);
}

void Progress::draw(long long done, long long total) {
    if (!m_shown) {
        return;
    }
    std::string line = "\r\x1b[K" + m_label;
    if (total > 0) {
        const long long clamped = std::min(std::max(done, 0LL), total);
        const int filled = static_cast<int>(clamped * kBarWidth / total);
        line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
                std::to_string(clamped * 100 / total) + "%";
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    m_drawn = true;
}

void Progress::finish() {
    if (m_shown && m_drawn) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        m_drawn = false;
    }
}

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

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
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

char* ByteBuffer::room(std::size_t n) {
    if (spare() >= n) {
        return m_data + m_size;
    }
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

void ByteBuffer::append(std::string_view bytes) {
    if (!bytes.empty()) {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        grow(bytes.size());
    }
}

void ByteBuffer::release() {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void ReadStandardInputInto(ByteBuffer& buffer) {
    // A file whose size is known is read straight into room made once; the end is then found by reading
    // into a small probe rather than by growing the buffer.
    bool sized = false;
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
        const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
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
            wrongUse("standart girdi okunamadı");
        }
        if (got == 0) {
            break;
        }
        if (probe) {
            // The file grew since it was measured.
            buffer.append(std::string_view(small, static_cast<std::size_t>(got)));
            sized = false;
        } else {
            buffer.grow(static_cast<std::size_t>(got));
        }
    }
}

std::string ReadStandardInput() {
    ByteBuffer buffer;
    ReadStandardInputInto(buffer);
    return std::string(buffer.view());
}

std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        wrongUse("dosya okunamadı: " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LoadStoredAccount() {
    using namespace mdlGenel;
    store::OpenLocalDatabase();
    db::Recordset settings;
    settings.open("SELECT * FROM tbl_ayarlar", LocalDb());
    if (!settings.eof()) {
        store::LoadAccountState(settings);
    }
    settings.close();
    if (AccountUser.empty() || AccountSaveFlag == "0" || GatewayUrl.empty()) {
        wrongUse("kayıtlı hesap yok; önce 'tavrilo login' ile giriş yapın");
    }
    if (AccountPassword.empty()) {
        wrongUse("kayıtlı hesabın parolası okunamadı; 'tavrilo login' ile yeniden giriş yapın");
    }
}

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
