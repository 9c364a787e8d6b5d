/*
 * Writes the rows of a record set into an xlsx workbook with libxlsxwriter, one sheet per
 * kRecordsPerSheet records, each sheet starting with a header row. RowsExport builds the workbook
 * in a new temporary file: beside the target for a new or regular file, or in the temporary folder
 * for a FIFO or device. add() then writes rows strictly in order. finish() closes the workbook,
 * then either fsyncs and renames it over the target (keeping the old permissions) or copies it
 * into the FIFO or device. Any failure abandons the export: the temporary file is removed and the
 * target stays as it was. ExportRecordset drives one export with forEachRow and checks the sheet
 * count against the record set's page count.
 */
#include "platform/excel/RecordsetExport.h"

#include <xlsxwriter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>

namespace excel {

namespace {

std::string describe(lxw_error error) {
    return lxw_strerror(error);
}

std::string systemError(int number) {
    return std::generic_category().message(number);
}

// A new, empty file beside the target, made with the permissions a new file of the user gets; its path.
// Its name starts with a dot and the target's name, so a file left by a crash is plainly the target's.
std::filesystem::path makeTemporaryFile(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::random_device seed;
    std::mt19937_64 random(seed());
    int lastError = EEXIST;
    // Retries only while the name is taken; any other error, or 100 taken names, ends the loop
    // with that error.
    for (int attempt = 0; attempt < 100 && lastError == EEXIST; ++attempt) {
        char suffix[17];
        // A 64-bit value has at most 16 hex digits, so 16 chars suffice; the text is taken up to
        // end, with no NUL needed (0xff gives "ff").
        const auto [end, ec] = std::to_chars(suffix, suffix + 16, random(), 16);
        const std::filesystem::path candidate =
            folder / ("." + target.filename().string() + "." + std::string(suffix, end) + ".tmp");
        // O_EXCL makes the open fail with EEXIST when the name exists, so an existing file is
        // never reused; mode 0666 is narrowed by the umask.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        lastError = errno;
    }
    throw ExportError(ExportStep::Target,
                      "Cannot make a file in '" + folder.string() + "': " + systemError(lastError));
}

void syncFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // Flushing before the rename puts the data on disk before the target's name points at it.
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        throw ExportError(ExportStep::Save, "Cannot save '" + file.string() + "': " + systemError(error));
    }
    ::close(fd);
}

// The workbook being written; closed (and so freed) whatever happens.
class Workbook {
public:
    explicit Workbook(const std::filesystem::path& file) {
        lxw_workbook_options options{};
        // In constant-memory mode rows go to disk as they are written, so an earlier row cannot be
        // written after a later one.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = nullptr;
        options.use_zip64 = LXW_FALSE;
        m_book = workbook_new_opt(file.c_str(), &options);
        if (m_book == nullptr) {
            throw ExportError(ExportStep::Workbook, "Cannot start a workbook.");
        }
    }
    // Destroying an unclosed workbook still closes and frees it; abandon() then removes the file
    // it wrote.
    ~Workbook() {
        if (m_book != nullptr) {
            workbook_close(m_book);
        }
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_worksheet* addSheet(const std::string& name) {
        lxw_worksheet* sheet = workbook_add_worksheet(m_book, name.c_str());
        if (sheet == nullptr) {
            throw ExportError(ExportStep::Workbook, "Cannot add the sheet " + name + ".");
        }
        return sheet;
    }

    // Writes the file; the workbook is gone afterwards whatever the outcome.
    void close() {
        // m_book is cleared first, so the destructor never closes the workbook a second time, even
        // when this close fails.
        lxw_workbook* book = m_book;
        m_book = nullptr;
        const lxw_error error = workbook_close(book);
        if (error != LXW_NO_ERROR) {
            throw ExportError(ExportStep::Save, "Cannot save the workbook: " + describe(error));
        }
    }

private:
    lxw_workbook* m_book = nullptr;
};

// How the cells of one field are written.
enum class CellKind { Text, Number };

// The integer types and Double become numeric cells; every other type, Date and Boolean included,
// is written as text.
CellKind kindOf(db::DataType type) {
    switch (type) {
    case db::DataType::SmallInt:
    case db::DataType::Integer:
    case db::DataType::BigInt:
    case db::DataType::Double:
        return CellKind::Number;
    default:
        return CellKind::Text;
    }
}

// Trims spaces and one leading '+', which from_chars refuses, and accepts only a text it consumes
// whole: " +12.5 " gives 12.5, while "12abc" and "" give false, so the caller writes text.
bool parseNumber(std::string_view text, double& number) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

class SheetWriter {
public:
    SheetWriter(lxw_worksheet* sheet, std::string name) : m_sheet(sheet), m_name(std::move(name)) {}

    void text(lxw_row_t row, lxw_col_t column, std::string_view value, ExportStep step) {
        // The library takes NUL-terminated texts; one buffer serves every cell.
        m_buffer.assign(value);
        check(worksheet_write_string(m_sheet, row, column, m_buffer.c_str(), nullptr), row, column, step);
    }

    void number(lxw_row_t row, lxw_col_t column, double value) {
        check(worksheet_write_number(m_sheet, row, column, value, nullptr), row, column,
              ExportStep::Workbook);
    }

private:
    void check(lxw_error error, lxw_row_t row, lxw_col_t column, ExportStep step) const {
        if (error != LXW_NO_ERROR) {
            // Row and column are 0-based in the library, so 1 is added: cell (0, 2) is reported as
            // row 1, column 3.
            throw ExportError(step, "Cannot write the cell at row " + std::to_string(row + 1) + ", column " +
                                        std::to_string(column + 1) + " of " + m_name + ": " +
                                        describe(error));
        }
    }

    lxw_worksheet* m_sheet;
    std::string m_name;
    std::string m_buffer;
};

// The file a path names: symbolic links followed to the end (a dangling one to the file it would name).
std::filesystem::path followLinks(std::filesystem::path path) {
    std::error_code ec;
    // At most 40 hops, so a loop of links ends; a read error stops at the last path reached.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, ec); ++hops) {
        const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
        if (ec) {
            break;
        }
        // A relative link is resolved against the link's own folder: /a/b pointing to ../c gives
        // /a/../c.
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// Writes the whole of a finished file into a FIFO or a device, as it is (no new file, nothing renamed).
void copyInto(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        throw ExportError(ExportStep::Save, "Cannot read '" + from.string() + "': " + systemError(errno));
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw ExportError(ExportStep::Save, "Cannot open '" + to.string() + "': " + systemError(error));
    }
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        // An interrupted read is retried; a read of 0 is the end of the file and a negative one
        // keeps its errno.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        // Repeats until every byte read is written, since a write may take only part of the buffer
        // or be interrupted.
        for (ssize_t at = 0; at < got && error == 0;) {
            const ssize_t put = ::write(out, buffer + at, static_cast<std::size_t>(got - at));
            if (put < 0 && errno != EINTR) {
                error = errno;
            } else if (put > 0) {
                at += put;
            }
        }
        if (error != 0) {
            break;
        }
    }
    ::close(in);
    // A failed close of the output is reported only when no earlier error was kept.
    if (::close(out) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        throw ExportError(ExportStep::Save, "Cannot write '" + to.string() + "': " + systemError(error));
    }
}

} // namespace

// Sheet names are the prefix followed by the page number, so page 3 gets the prefix then "3".
std::string SheetName(long position) {
    return std::string(kSheetNamePrefix) + std::to_string(position);
}

// Shared state of one export; done is set once the export is finished or abandoned, so the
// destructor does nothing more.
struct RowsExport::Impl {
    ExportProgress progress;
    TemporaryFileWatch temporaryFile;
    std::filesystem::path target;
    std::filesystem::path file;
    std::filesystem::path temporary;
    // The target's status as stat saw it, kept for its permission bits.
    struct stat existing {};
    bool exists = false;
    bool replace = false;
    bool done = false;

    std::vector<CellKind> kinds;
    std::vector<std::string> columnNames;
    std::optional<Workbook> book;
    std::optional<SheetWriter> sheet;
    long page = 0;
    // Next worksheet row to write: 0 holds the header, records start at 1, and a row above
    // kRecordsPerSheet starts the next sheet.
    lxw_row_t row = 0;

    void stage(ExportStage what, long sheetNumber) const {
        if (progress.stage) {
            progress.stage(what, sheetNumber);
        }
    }
    void told(const std::filesystem::path& path) const {
        if (temporaryFile) {
            temporaryFile(path);
        }
    }

    // Page p holds the records at positions (p - 1) * kRecordsPerSheet + 1 on; its sheet gets its header
    // row before its records, since rows go to disk in order.
    void startPage() {
        // Only a sheet already written is reported saved, so the first call reports nothing.
        if (sheet) {
            stage(ExportStage::PageSaved, page);
        }
        ++page;
        const std::string name = SheetName(page);
        sheet.emplace(book->addSheet(name), name);
        const auto headerCount =
            static_cast<lxw_col_t>(std::min<std::size_t>(columnNames.size(), LXW_COL_MAX));
        for (lxw_col_t column = 0; column < headerCount; ++column) {
            sheet->text(0, column, columnNames[column], ExportStep::Header);
        }
        stage(ExportStage::PageRows, page);
        row = 1;
    }

    void add(const db::RowRef& record) {
        if (row > kRecordsPerSheet) {
            startPage();
        }
        // Columns follow the record set's fields, not columnNames; a Null leaves its cell empty
        // and a number field whose text does not parse is written as text.
        for (std::size_t f = 0; f < kinds.size(); ++f) {
            const int field = static_cast<int>(f);
            if (record.isNull(field)) {
                continue;
            }
            const std::string_view value = record.text(field);
            const auto column = static_cast<lxw_col_t>(f);
            double number = 0;
            if (kinds[f] == CellKind::Number && parseNumber(value, number)) {
                sheet->number(row, column, number);
            } else {
                sheet->text(row, column, value, ExportStep::Workbook);
            }
        }
        if (progress.processed != nullptr) {
            progress.processed->fetch_add(1, std::memory_order_relaxed);
        }
        ++row;
    }

    void finish() {
        stage(ExportStage::PageSaved, page);
        stage(ExportStage::SheetNames, 0);
        stage(ExportStage::Headers, 0);
        // The writer is dropped first, as it points at a sheet the workbook owns and frees on
        // close.
        sheet.reset();
        book->close();
        book.reset();
        if (replace) {
            // Only a target that existed hands its mode bits (07777, special bits included) to the
            // new file; a new target keeps the temporary file's mode.
            if (exists && ::chmod(temporary.c_str(), existing.st_mode & 07777) != 0) {
                throw ExportError(ExportStep::Save, "Cannot keep the permissions of '" + file.string() +
                                                        "': " + systemError(errno));
            }
            syncFile(temporary);
            std::error_code ec;
            // The temporary file sits in the same folder as the file, so the rename replaces it in
            // one step.
            std::filesystem::rename(temporary, file, ec);
            if (ec) {
                throw ExportError(ExportStep::Save, "Cannot save '" + target.string() + "': " + ec.message());
            }
        } else {
            // A FIFO or device receives the bytes; failing to remove the temporary file afterwards
            // is ignored.
            copyInto(temporary, file);
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
        }
        done = true;
        // An empty path tells the watcher there is no temporary file any more.
        told({});
    }

    // A workbook given up: its file goes, the target stays as it was.
    void abandon() {
        sheet.reset();
        book.reset();
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        told({});
    }
};

RowsExport::RowsExport(const db::Recordset& fields, const std::filesystem::path& target,
                       const std::vector<std::string>& columnNames, const ExportProgress& progress,
                       const TemporaryFileWatch& temporaryFile)
    : m_impl(std::make_unique<Impl>()) {
    Impl& d = *m_impl;
    d.progress = progress;
    d.temporaryFile = temporaryFile;
    d.target = target;
    d.columnNames = columnNames;
    for (int f = 0; f < fields.fieldCount(); ++f) {
        d.kinds.push_back(kindOf(fields.fieldDef(f).type));
    }
    std::error_code ec;
    // The target as the system resolves it: a FIFO or a device reached through any link (/dev/stdout
    // names whatever standard output is) is written as it is, by its own name.
    d.exists = ::stat(target.c_str(), &d.existing) == 0;
    if (d.exists && S_ISDIR(d.existing.st_mode)) {
        throw ExportError(ExportStep::Target, "'" + target.string() + "' is a folder.");
    }
    // New and regular targets are replaced by rename; anything else is written into.
    d.replace = !d.exists || S_ISREG(d.existing.st_mode);
    d.file = d.replace ? followLinks(target) : target;
    // A FIFO or a device gets the finished workbook written into it; the workbook is made where
    // temporary files belong, as nothing may be made beside a device such as /dev/stdout.
    d.temporary =
        makeTemporaryFile(d.replace ? d.file : std::filesystem::temp_directory_path(ec) / d.file.filename());
    // The watcher learns the temporary path as soon as the file exists.
    d.told(d.temporary);
    try {
        d.book.emplace(d.temporary);
        // The first sheet starts here, so even a record set with no rows gives a workbook with one
        // header sheet.
        d.startPage();
    } catch (...) {
        d.abandon();
        throw;
    }
}

RowsExport::~RowsExport() {
    // An export never finished is abandoned, leaving the target untouched.
    if (m_impl && !m_impl->done) {
        m_impl->abandon();
    }
}

void RowsExport::add(const db::RowRef& record) {
    try {
        m_impl->add(record);
    } catch (...) {
        m_impl->abandon();
        // Set after abandon() so the destructor does not abandon a second time.
        m_impl->done = true;
        throw;
    }
}

long RowsExport::sheets() const {
    return m_impl->page;
}

void RowsExport::finish() {
    try {
        m_impl->finish();
    } catch (...) {
        m_impl->abandon();
        m_impl->done = true;
        throw;
    }
}

void ExportRecordset(db::Recordset& source, const std::filesystem::path& target,
                     const std::vector<std::string>& columnNames, const ExportProgress& progress,
                     const TemporaryFileWatch& temporaryFile) {
    RowsExport out(source, target, columnNames, progress, temporaryFile);
    long pages = 0;
    try {
        source.setPageSize(kRecordsPerSheet);
        // At least 1, matching the one sheet an empty record set still gets.
        pages = std::max(1L, source.pageCount());
        source.forEachRow([&out](const db::RowRef& record) { out.add(record); });
    } catch (const ExportError&) {
        throw;
    } catch (const std::exception& error) {
        // A record set failure while the records are read.
        throw ExportError(ExportStep::Workbook, error.what());
    }
    // Pages and sheets must agree: with a page size of k, 2k + 1 rows give 3 pages and 3 sheets,
    // and 0 rows give 1 and 1; any other count means the rows written differ from the rows
    // counted.
    if (out.sheets() != pages) {
        throw ExportError(ExportStep::Workbook, "The records changed while they were written.");
    }
    out.finish();
}

} // namespace excel
