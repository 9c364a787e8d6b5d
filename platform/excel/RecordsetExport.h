#pragma once

// Writes the rows of a record set to an .xlsx workbook: one sheet per page of records, the sheets named
// "Sayfa1", "Sayfa2", ..., the column names in row 1 of every sheet and the records from "A2" on. The
// workbook is written in constant-memory mode (each sheet row goes to disk as the next one starts), into a
// temporary file beside the target that replaces the target only once it is complete; a failure leaves
// the target as it was and no file of its own behind. A target that is a symbolic link is the file it names
// (the link stays), a file that is replaced keeps its permission bits, and a target that is no regular file
// (a FIFO, a terminal, a device) is never replaced: the finished workbook is written into it.
//
// Nothing here touches a widget or program-wide state, so an export may run on a worker thread; progress
// goes to the caller through ExportProgress.

#include "platform/db/Recordset.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace excel {

// Records on one sheet: with the header row, the 65536 rows of the oldest workbook format.
inline constexpr long kRecordsPerSheet = 65535;
inline constexpr std::string_view kSheetNamePrefix = "Sayfa";

// The name of the sheet at a 1-based position: "Sayfa1", "Sayfa2", ...
std::string SheetName(long position);

// What the export is doing, as it tells its caller.
enum class ExportStage {
    PageRows,   // the records of one page are being written (sheet = the page)
    PageSaved,  // one page is done and handed to its sheet (sheet = the page)
    SheetNames, // every sheet is named
    Headers,    // the header rows are in place
};

// The step that failed, so that the caller can say what could not be done.
enum class ExportStep {
    Target,   // the temporary file beside the target could not be made
    Workbook, // the workbook, a sheet or a record could not be written
    Header,   // a header cell could not be written
    Save,     // the workbook could not be saved, or could not take the target's place
};

class ExportError : public std::runtime_error {
public:
    ExportError(ExportStep step, const std::string& what) : std::runtime_error(what), m_step(step) {}
    ExportStep step() const { return m_step; }

private:
    ExportStep m_step;
};

struct ExportProgress {
    // Called on the exporting thread as each stage begins; may be empty.
    std::function<void(ExportStage stage, long sheet)> stage;
    // Raised by one for every record written; may be null. Another thread may read it meanwhile.
    std::atomic<std::int32_t>* processed = nullptr;
};

// Told the temporary file's path once it exists, and the empty path once it is gone; lets a caller remove
// the file when the process is interrupted.
using TemporaryFileWatch = std::function<void(const std::filesystem::path& file)>;

// A workbook written a row at a time, as the rows become known, the way ExportRecordset() writes the rows of
// a record set: the same sheets, header rows and cells, so that an export need not hold every row at once.
// The temporary file beside the target is made at once; finish() writes the workbook and puts it in the
// target's place. Given up (destroyed unfinished, or after a failure), it leaves the target as it was and no
// file of its own behind. Failures throw ExportError.
class RowsExport {
public:
    // The rows will have the fields of `fields` (their types decide the cells' kinds).
    RowsExport(const db::Recordset& fields, const std::filesystem::path& target,
               const std::vector<std::string>& columnNames, const ExportProgress& progress = {},
               const TemporaryFileWatch& temporaryFile = {});
    ~RowsExport();
    RowsExport(const RowsExport&) = delete;
    RowsExport& operator=(const RowsExport&) = delete;

    // The next row, with the fields given at the start.
    void add(const db::RowRef& record);
    // The sheets so far.
    long sheets() const;
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Writes every row of source's view, in order, to the workbook at target. Row 1 of each sheet holds
// columnNames (column j holds element j - 1; there may be fewer names than fields). Text fields and every
// field whose type is no number are written as text cells, so "5321234567" or a date text stays text;
// number fields holding a number become number cells. A Null value leaves its cell empty.
//
// The source's page size is set to kRecordsPerSheet; its cursor and rows stay as they are.
// No records still give one sheet, with its header row. A failure throws ExportError after removing the
// temporary file; the target is then as it was.
void ExportRecordset(db::Recordset& source, const std::filesystem::path& target,
                     const std::vector<std::string>& columnNames, const ExportProgress& progress = {},
                     const TemporaryFileWatch& temporaryFile = {});

} // namespace excel
