#include "cli/ReportOutput.h"

#include "cli/CliSupport.h"
#include "cli/Signals.h"
#include "gateway/Answers.h"
#include "platform/excel/RecordsetExport.h"
#include "platform/http/HttpRequest.h"
#include "reports/ReportAnswers.h"
#include "reports/ReportList.h"
#include "reports/StatusLineLoop.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace cli {

namespace {

void appendJsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// The value at dst as AppendTsvValue writes it; returns the end.
char* copyTsvValue(char* dst, std::string_view text) {
    for (const char c : text) {
        *dst++ = c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    return dst;
}

// Whether any byte of a word is below 0x20 (a tab, a line break): a byte at or above 0x20 is never taken
// for one, and a hit may only make bytes after it look like hits too, so the answer is exact.
constexpr bool anyControlByte(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    return ((word - ones * 0x20) & ~word & (ones * 0x80)) != 0;
}
static_assert(!anyControlByte(0x3938373635343332ULL) && anyControlByte(0x3938373609343332ULL) &&
              anyControlByte(0x0d38373635343332ULL) && !anyControlByte(0xC4B0C4B0C4B0C4B0ULL));

constexpr std::uint64_t kDigitBytes = 0x3030303030303030ULL;

const char* firstColumn(bool byNumber) {
    return byNumber ? "MsgID" : "GsmNo";
}

const char* secondColumn(bool byNumber) {
    return byNumber ? "Tarih" : "Durum";
}

} // namespace

void AppendTsvValue(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out += text;
    // Through a plain pointer the loop is vectorised: a report has a million values.
    char* const value = out.data() + start;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = value[i];
        value[i] = c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
}

std::set<std::string, std::less<>> ParseStatusFilter(std::string_view text) {
    std::set<std::string, std::less<>> statuses;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        bool known = false;
        for (const std::string_view status : reports::kStatusTexts) {
            known = known || status == name;
        }
        if (!known) {
            return {};
        }
        statuses.emplace(name);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return statuses;
}

namespace {

// The answer is listed a slice of about this many bytes (whole lines) at a time.
constexpr std::size_t kSliceBytes = 64 * 1024;

void listLines(std::string_view answer, bool byNumber, db::Recordset& list, reports::StatusCounts& counts,
               reports::LineProgress& lines) {
    if (byNumber) {
        reports::listSentMessageLines(answer, list, lines);
    } else {
        reports::listStatusLines(answer, list, counts, lines);
    }
}

} // namespace

// The rows of report lists as text: a header (or the opening bracket), the rows the format keeps, the end.
class RowWriter {
public:
    RowWriter(bool byNumber, const ReportFormat& format, ByteBuffer& out)
        : m_first(firstColumn(byNumber)), m_second(secondColumn(byNumber)), m_byNumber(byNumber),
          m_format(format), m_out(out) {
        for (std::size_t i = 0; i < reports::kStatusTexts.size(); ++i) {
            const std::string_view text = reports::kStatusTexts[i];
            m_keep[i] = m_format.statuses.empty() || m_format.statuses.find(text) != m_format.statuses.end();
            const std::string end = '\t' + std::string(text) + '\n';
            if (end.size() > sizeof(StatusEnd::bytes)) {
                throw std::logic_error("a status text longer than its block");
            }
            std::memcpy(m_statusEnd[i].bytes, end.data(), end.size());
            m_statusEnd[i].size = end.size();
        }
        if (m_format.json) {
            m_line = "{\"rows\":[";
        } else {
            m_line = std::string(m_first) + '\t' + m_second + '\n';
        }
        m_out.append(m_line);
    }

    // The rows of a list made from `lines` (one row per line, in order): the status digit of a row is the
    // last character of its line.
    void add(const db::Recordset& list, std::string_view lines) {
        list.forEachRow([this, &lines](const db::RowRef& row) {
            const std::size_t lf = lines.find('\n');
            const std::string_view line = lines.substr(0, lf);
            lines.remove_prefix(lf == std::string_view::npos ? lines.size() : lf + 1);
            addRow(line, row.text(0), row.text(1));
        });
    }

    // One row, made from that line of the answer.
    void addRow(std::string_view line, std::string_view value, std::string_view status) {
        if (!m_format.statuses.empty() && m_format.statuses.find(status) == m_format.statuses.end()) {
            return;
        }
        if (m_format.json) {
            m_line.clear();
            m_line += m_any ? ",\n{" : "\n{";
            appendJsonString(m_line, m_first);
            m_line += ':';
            appendJsonString(m_line, value);
            m_line += ',';
            appendJsonString(m_line, m_second);
            m_line += ':';
            appendJsonString(m_line, status);
            if (!m_byNumber && !line.empty()) {
                m_line += ",\"DurumKodu\":";
                appendJsonString(m_line, line.substr(line.size() - 1));
            }
            m_line += '}';
            m_out.append(m_line);
        } else {
            // Straight into the output: a report has a million rows of two short values.
            char* const start = m_out.room(value.size() + status.size() + 2);
            char* end = copyTsvValue(start, value);
            *end++ = '\t';
            end = copyTsvValue(end, status);
            *end++ = '\n';
            m_out.grow(static_cast<std::size_t>(end - start));
        }
        m_any = true;
    }

    // The row of a status line: as addRow, with the status by its class.
    void addStatusRow(std::string_view line, std::string_view gsm, reports::StatusClass status) {
        const auto index = static_cast<std::size_t>(status);
        if (!m_keep[index]) {
            return;
        }
        if (m_format.json) {
            addRow(line, gsm, reports::kStatusTexts[index]);
            return;
        }
        // The status texts hold no tab or line break: only the number is looked at. Both parts are stored
        // as whole blocks (room is made for the block, only the text's length counts).
        char* const start = m_out.room(gsm.size() + sizeof(StatusEnd::bytes));
        char* after = nullptr;
        std::uint64_t head = 0;
        std::uint64_t tail = kDigitBytes; // the two bytes after the first eight, in digits' company
        if (gsm.size() == 10) {
            std::memcpy(&head, gsm.data(), sizeof head);
            std::memcpy(&tail, gsm.data() + sizeof head, 2);
        }
        if (gsm.size() == 10 && !anyControlByte(head) && !anyControlByte(tail)) {
            std::memcpy(start, gsm.data(), 10);
            after = start + 10;
        } else {
            after = copyTsvValue(start, gsm);
        }
        const StatusEnd& end = m_statusEnd[index];
        std::memcpy(after, end.bytes, sizeof end.bytes);
        m_out.grow(static_cast<std::size_t>(after - start) + end.size);
        m_any = true;
    }

    void finish(const reports::StatusCounts& counts) {
        if (!m_format.json) {
            return;
        }
        std::string end = m_any ? "\n]" : "]";
        if (!m_byNumber) {
            end += ",\n\"counts\":{";
            for (std::size_t i = 0; i < reports::kStatusTexts.size(); ++i) {
                end += i == 0 ? "" : ",";
                appendJsonString(end, reports::kStatusTexts[i]);
                end += ':' + std::to_string(counts.byClass[i]);
            }
            end += '}';
        }
        m_out.append(end + "}\n");
    }

private:
    const char* m_first;
    const char* m_second;
    bool m_byNumber;
    const ReportFormat& m_format;
    ByteBuffer& m_out;
    std::string m_line;
    bool m_any = false;
    std::array<bool, 4> m_keep{}; // by status class: the format keeps its rows
    // By status class: the tab, the status text and the line end (16 bytes at most), as one block.
    struct StatusEnd {
        char bytes[16] = {};
        std::size_t size = 0;
    };
    std::array<StatusEnd, 4> m_statusEnd;
};

void ListLines(const std::string& answer, bool byNumber, db::Recordset& list, reports::StatusCounts& counts,
               Progress& progress) {
    if (answer.empty()) {
        return;
    }
    std::int32_t total = 0;
    std::int32_t done = 0;
    const bool cancelled = false;
    progress.stage(std::string(reports::kStatusCounting));
    total = reports::countLines(answer);
    progress.stage(std::string(reports::kStatusListing));
    reports::LineProgress lines{total, done, cancelled, [&] { progress.update(done, total); }};
    listLines(answer, byNumber, list, counts, lines);
}

void ListReport(const std::string& answer, bool byNumber, const ReportFormat& format, ByteBuffer& out,
                reports::StatusCounts& counts, Progress& progress) {
    if (!format.json) {
        // A row of text is about as long as its line of the answer: room for all of them at once.
        out.room(answer.size() + answer.size() / 2);
    }
    RowWriter rows(byNumber, format, out);
    if (!answer.empty()) {
        std::int32_t total = 0;
        std::int32_t done = 0;
        const bool cancelled = false;
        progress.stage(std::string(reports::kStatusCounting));
        total = reports::countLines(answer);
        progress.stage(std::string(reports::kStatusListing));
        reports::LineProgress lines{total, done, cancelled, [&] { progress.update(done, total); }};
        // A slice's list is small enough to stay in the cache, and its memory is reused by the next one; a
        // list of the whole answer would cost more in page faults than the listing itself.
        const std::string_view whole = answer;
        std::size_t at = 0;
        while (at < whole.size()) {
            std::size_t cut = whole.size();
            if (whole.size() - at > kSliceBytes) {
                const std::size_t lf = whole.find('\n', at + kSliceBytes - 1);
                cut = lf == std::string_view::npos ? whole.size() : lf + 1;
            }
            db::Recordset list = reports::CreateFields1();
            try {
                listLines(whole.substr(at, cut - at), byNumber, list, counts, lines);
            } catch (const std::exception&) {
                // A line loop names a failing line by its place in what it was given: the answer up to the
                // end of this slice, listed whole, fails with the line's place in the answer.
                db::Recordset again = reports::CreateFields1();
                reports::StatusCounts ignored;
                std::int32_t againDone = 0;
                reports::LineProgress quiet{total, againDone, cancelled, {}};
                listLines(whole.substr(0, cut), byNumber, again, ignored, quiet);
                throw;
            }
            rows.add(list, whole.substr(at, cut - at));
            at = cut;
        }
    }
    rows.finish(counts);
}

namespace {

// Flattened: a row's work is a few instructions, less than a call to it would cost.
[[gnu::flatten]] void writeStatusRows(std::string_view slice, reports::StatusCounts& counts,
                                      reports::LineProgress& lines, RowWriter& rows) {
    reports::forEachStatusClassRow(
        slice, counts, lines,
        [&rows](std::string_view line, std::string_view gsm, reports::StatusClass status) {
            rows.addStatusRow(line, gsm, status);
        });
}

// An unnamed file in the temporary folder, gone with its last descriptor; -1 when none can be made.
int temporaryFile() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return -1;
    }
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
#endif
    std::string pattern = (folder / "tavrilo-report-XXXXXX").string();
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) {
        ::unlink(pattern.c_str());
    }
    return named;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

[[noreturn]] void outputFailed(int error) {
    if (error == EPIPE) {
        throw Failure(kPipeClosed, "");
    }
    throw Failure(kWrongUse, std::string("standart çıktıya yazılamadı: ") + std::strerror(error));
}

// Where standard output ends when it is a regular file that every write lengthens (written at its end,
// and not also standard error, whose messages a cut would take along); none otherwise.
std::optional<off_t> outputFileEnd() {
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) {
        return std::nullopt;
    }
    struct stat err {};
    if (::fstat(STDERR_FILENO, &err) == 0 && err.st_dev == out.st_dev && err.st_ino == out.st_ino) {
        return std::nullopt;
    }
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        return std::nullopt;
    }
    const off_t at = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if ((flags & O_APPEND) == 0 && at != out.st_size) {
        return std::nullopt;
    }
    return out.st_size;
}

bool startsWithByteOrderMark(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
           bytes.starts_with("\xFE\xFF");
}

} // namespace

StreamedReport::StreamedReport(bool byNumber, const ReportFormat& format, WorkbookRows* workbook)
    : m_byNumber(byNumber), m_workbook(workbook), m_answerFile(temporaryFile()),
      m_out(std::make_unique<ByteBuffer>()) {
    if (workbook == nullptr) {
        const std::optional<off_t> end = outputFileEnd();
        m_direct = end.has_value();
        m_outputStart = end.value_or(0);
        m_rowsFile = m_direct ? -1 : temporaryFile();
        if (m_direct) {
            FlushStandardOutput();
            WatchOutputStart(STDOUT_FILENO, m_outputStart);
        }
    }
    m_rows = std::make_unique<RowWriter>(byNumber, format, *m_out);
    m_pending.reserve(2 * kSliceBytes);
    try {
        m_lister = std::thread([this] { listOnWorker(); });
    } catch (const std::system_error&) {
        // Without a thread of its own the listing keeps pace with the answer on this one.
    }
}

StreamedReport::~StreamedReport() {
    stopLister();
    takeBack();
    for (const int fd : {m_answerFile, m_rowsFile}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool StreamedReport::writeOut(std::string_view rows) {
    return writeAll(m_direct ? STDOUT_FILENO : m_rowsFile, rows);
}

void StreamedReport::takeBack() {
    if (!m_direct) {
        return;
    }
    m_direct = false;
    ForgetOutputStart();
    // Whatever the cut leaves, the next write goes where the file ended before.
    [[maybe_unused]] const int cut = ::ftruncate(STDOUT_FILENO, m_outputStart);
    ::lseek(STDOUT_FILENO, m_outputStart, SEEK_SET);
}

void StreamedReport::take(std::string_view piece) {
    m_received += piece.size();
    if (m_keepError == 0 && !writeAll(m_answerFile, piece)) {
        m_keepError = errno != 0 ? errno : EIO;
    }
    if (!m_listed.load(std::memory_order_relaxed) || m_keepError != 0) {
        return;
    }
    m_pending.append(piece);
    if (m_pending.size() >= kSliceBytes) {
        const std::size_t lf = m_pending.rfind('\n');
        if (lf != std::string::npos) {
            listPending(lf + 1);
        }
    }
}

// A page, or bytes the fetch would decode into other text (a byte-order mark at the start of the answer
// is taken off), go the whole way.
bool StreamedReport::listable(std::string_view slice, bool first) {
    return !(first && startsWithByteOrderMark(slice)) && !gateway::containsHtmlTag(slice) &&
           http::isCleanUtf8(slice);
}

void StreamedReport::listPending(std::size_t end) {
    // The checks are made here, so that the lister's time goes to the rows alone.
    const bool first = !m_handedAny;
    m_handedAny = true;
    if (!listable(std::string_view(m_pending).substr(0, end), first)) {
        m_listed = false;
        if (!m_lister.joinable()) {
            takeBack();
        } else {
            // The lister takes the rows back; what still waits for it is no longer listed.
            handOver({});
        }
        return;
    }
    if (!m_lister.joinable()) {
        listSlice(std::string_view(m_pending).substr(0, end));
        m_pending.erase(0, end);
        return;
    }
    // The slice goes to the lister whole; only what follows its last line stays here.
    std::string slice = std::move(m_pending);
    m_pending.reserve(2 * kSliceBytes);
    m_pending.assign(slice, end);
    slice.resize(end);
    handOver(std::move(slice));
}

void StreamedReport::handOver(std::string slice) {
    std::unique_lock lock(m_queueMutex);
    // A lister that falls behind holds the receiving up, so that no more than a few slices wait in memory.
    m_queueSpace.wait(lock, [this] { return m_queuedBytes < kQueuedBytes; });
    m_queuedBytes += slice.size();
    m_queue.push_back(std::move(slice));
    lock.unlock();
    m_queueReady.notify_one();
}

void StreamedReport::listOnWorker() {
    for (;;) {
        std::string slice;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueReady.wait(lock, [this] { return !m_queue.empty() || m_queueClosed; });
            if (m_queue.empty()) {
                return;
            }
            slice = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (m_listed.load(std::memory_order_relaxed)) {
            listSlice(slice);
        } else {
            takeBack();
        }
        {
            std::lock_guard lock(m_queueMutex);
            m_queuedBytes -= slice.size();
        }
        m_queueSpace.notify_one();
    }
}

void StreamedReport::stopLister() {
    if (!m_lister.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_queueClosed = true;
    }
    m_queueReady.notify_one();
    m_lister.join();
}

void StreamedReport::listSlice(std::string_view slice) {
    try {
        std::int32_t total = 0;
        std::int32_t done = 0;
        const bool cancelled = false;
        reports::LineProgress lines{total, done, cancelled, {}};
        if (m_workbook != nullptr) {
            db::Recordset list = reports::CreateFields1();
            listLines(slice, m_byNumber, list, m_counts, lines);
            m_workbook->add(list);
        } else if (m_byNumber) {
            db::Recordset list = reports::CreateFields1();
            listLines(slice, m_byNumber, list, m_counts, lines);
            m_rows->add(list, slice);
        } else {
            // Status lines make rows the list never refuses: they go straight to the text.
            writeStatusRows(slice, m_counts, lines, *m_rows);
        }
        if (m_workbook == nullptr && !writeOut(m_out->view())) {
            m_listed = false;
        }
        m_out->truncate(0);
        m_anyLine = true;
    } catch (const std::exception&) {
        // The whole answer's listing names the line and its place.
        m_listed = false;
    }
    if (!m_listed) {
        takeBack();
    }
}

bool StreamedReport::finish(std::string_view contentType) {
    if (m_keepError != 0) {
        throw Failure(kWrongUse,
                      std::string("yanıt geçici dosyaya yazılamadı: ") + std::strerror(m_keepError));
    }
    if (m_listed) {
        const std::size_t lf = m_pending.rfind('\n');
        if (lf != std::string::npos) {
            listPending(lf + 1);
        }
    }
    // Every slice is listed before anything below looks at what the listing found.
    stopLister();
    // What follows the last line break is no line, but it is part of the answer all the same. A short answer
    // goes the whole way, so that a code (padded with blanks or line breaks, too) meets the checks every
    // answer meets there; it costs nothing at that size.
    const std::string_view tail = m_pending;
    constexpr std::size_t kShortAnswerBytes = 256;
    if (!m_listed || !m_anyLine || m_received <= kShortAnswerBytes || !http::takenAsUtf8(contentType) ||
        gateway::containsHtmlTag(tail) || !http::isCleanUtf8(tail)) {
        takeBack();
        return false;
    }
    m_rows->finish(m_counts);
    if (m_workbook == nullptr && !writeOut(m_out->view())) {
        const int error = errno;
        if (m_direct) {
            takeBack();
            outputFailed(error);
        }
        throw Failure(kWrongUse, std::string("rapor geçici dosyaya yazılamadı: ") + std::strerror(error));
    }
    m_out->release();
    return true;
}

std::string StreamedReport::answer(std::string_view contentType) {
    std::string bytes(m_received, '\0');
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::pread(m_answerFile, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw Failure(kWrongUse, std::string("yanıt geçici dosyadan okunamadı: ") +
                                         std::strerror(n < 0 ? errno : EIO));
        }
        at += static_cast<std::size_t>(n);
    }
    return http::decodeAnswer(std::move(bytes), contentType);
}

void StreamedReport::writeRows() {
    if (m_direct) {
        // Every row is in the file already, and stays there.
        m_direct = false;
        ForgetOutputStart();
        return;
    }
    FlushStandardOutput();
    const off_t size = ::lseek(m_rowsFile, 0, SEEK_END);
    off_t at = 0;
    // The kernel copies file to file or pipe without the rows passing through this process.
    while (at < size) {
        const ssize_t n = ::sendfile(STDOUT_FILENO, m_rowsFile, &at, static_cast<std::size_t>(size - at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EINVAL || errno == ENOSYS) && at == 0) {
            break;
        }
        if (n < 0) {
            outputFailed(errno);
        }
        if (n == 0) {
            outputFailed(EIO);
        }
    }
    std::string buffer(at < size ? kSliceBytes : 0, '\0');
    while (at < size) {
        const ssize_t n = ::pread(m_rowsFile, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw Failure(kWrongUse, std::string("rapor geçici dosyadan okunamadı: ") +
                                         std::strerror(n < 0 ? errno : EIO));
        }
        if (!writeAll(STDOUT_FILENO, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            outputFailed(errno);
        }
        at += n;
    }
}

void WriteOut(const ByteBuffer& text) {
    WriteStandardOutput(text.view());
}

struct WorkbookRows::Impl {
    bool byNumber;
    const ReportFormat& format;
    std::filesystem::path target;
    std::filesystem::path file;   // where the workbook is written
    std::filesystem::path folder; // for standard output: the folder of this run's own it is made in
    std::optional<excel::RowsExport> book;
    std::exception_ptr failure; // why the workbook cannot be written
    long long rows = 0;

    Impl(bool byNumber, const ReportFormat& format, std::filesystem::path target)
        : byNumber(byNumber), format(format), target(std::move(target)) {}
    ~Impl() {
        book.reset();
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    [[noreturn]] void exportFailed(const excel::ExportError& error) const {
        throw Failure(kWrongUse, "çalışma kitabı yazılamadı: " +
                                     (target == "-" ? std::string("standart çıktı") : target.string()) +
                                     ": " + error.what());
    }

    // Starts the workbook once; false when it cannot be written.
    bool start() {
        if (book || failure) {
            return !failure;
        }
        try {
            file = target;
            if (target == "-") {
                // Standard output gets the finished workbook, made first in a folder of this run's own.
                std::error_code ec;
                std::string pattern =
                    (std::filesystem::temp_directory_path(ec) / "tavrilo-xlsx-XXXXXX").string();
                if (::mkdtemp(pattern.data()) == nullptr) {
                    throw Failure(kWrongUse,
                                  std::string("geçici klasör yapılamadı: ") + std::strerror(errno));
                }
                folder = pattern;
                file = folder / "rapor.xlsx";
            }
            try {
                book.emplace(reports::CreateFields1(), file,
                             std::vector<std::string>{firstColumn(byNumber), secondColumn(byNumber)},
                             excel::ExportProgress{},
                             [](const std::filesystem::path& temporary) { WatchTemporaryFile(temporary); });
            } catch (const excel::ExportError& error) {
                exportFailed(error);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        return !failure;
    }
};

WorkbookRows::WorkbookRows(bool byNumber, const ReportFormat& format, std::filesystem::path target)
    : m_impl(std::make_unique<Impl>(byNumber, format, std::move(target))) {}

WorkbookRows::~WorkbookRows() = default;

void WorkbookRows::add(const db::Recordset& rows) {
    Impl& d = *m_impl;
    if (!d.start()) {
        return;
    }
    try {
        rows.forEachRow([&d](const db::RowRef& row) {
            // The kept statuses are the fixed Durum texts, which the rows hold as they are.
            if (!d.format.statuses.empty() && !d.format.statuses.contains(row.text(1))) {
                return;
            }
            d.book->add(row);
            ++d.rows;
        });
    } catch (const excel::ExportError& error) {
        d.book.reset();
        try {
            d.exportFailed(error);
        } catch (...) {
            d.failure = std::current_exception();
        }
    }
}

void WorkbookRows::finish(Progress& progress) {
    Impl& d = *m_impl;
    progress.stage("Çalışma kitabı yazılıyor");
    if (!d.start()) {
        std::rethrow_exception(d.failure);
    }
    try {
        d.book->finish();
        d.book.reset();
    } catch (const excel::ExportError& error) {
        d.book.reset();
        d.exportFailed(error);
    }
    progress.update(d.rows, d.rows);
    if (d.target == "-") {
        WatchTemporaryFile(d.file);
        std::ifstream in(d.file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::error_code ec;
        std::filesystem::remove_all(d.folder, ec);
        d.folder.clear();
        WatchTemporaryFile({});
        if (!in) {
            throw Failure(kWrongUse, "çalışma kitabı okunamadı: " + d.file.string());
        }
        WriteStandardOutput(bytes);
    }
}

void WriteWorkbook(db::Recordset& list, bool byNumber, const ReportFormat& format,
                   const std::filesystem::path& target, Progress& progress) {
    if (!format.statuses.empty()) {
        // The names come from the fixed status texts, never from the command line as typed.
        std::string expression;
        for (const std::string& status : format.statuses) {
            expression += (expression.empty() ? "Durum = '" : " OR Durum = '") + status + "'";
        }
        list.setFilter(expression);
    }
    std::atomic<std::int32_t> processed{0};
    const long total = list.recordCount();
    excel::ExportProgress exportProgress;
    exportProgress.processed = &processed;
    exportProgress.stage = [&](excel::ExportStage, long) { progress.update(processed.load(), total); };
    progress.stage("Çalışma kitabı yazılıyor");
    const bool toOutput = target == "-";
    std::filesystem::path file = target;
    std::filesystem::path folder;
    std::error_code ec;
    if (toOutput) {
        // Standard output gets the finished workbook, made first in a folder of this run's own.
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tavrilo-xlsx-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw Failure(kWrongUse, std::string("geçici klasör yapılamadı: ") + std::strerror(errno));
        }
        folder = pattern;
        file = folder / "rapor.xlsx";
    }
    try {
        excel::ExportRecordset(list, file, {firstColumn(byNumber), secondColumn(byNumber)}, exportProgress,
                               [](const std::filesystem::path& temporary) { WatchTemporaryFile(temporary); });
        if (toOutput) {
            WatchTemporaryFile(file);
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::filesystem::remove_all(folder, ec);
            WatchTemporaryFile({});
            if (!in) {
                throw Failure(kWrongUse, "çalışma kitabı okunamadı: " + file.string());
            }
            WriteStandardOutput(bytes);
        }
    } catch (const excel::ExportError& error) {
        if (toOutput) {
            std::filesystem::remove_all(folder, ec);
        }
        throw Failure(kWrongUse, "çalışma kitabı yazılamadı: " +
                                     (toOutput ? std::string("standart çıktı") : target.string()) + ": " +
                                     error.what());
    }
}

} // namespace cli
