#pragma once

// The rows of a report as the command writes them: tab-separated with a header line, or a JSON array.

#include "platform/db/Recordset.h"
#include "reports/ReportFetch.h"
#include "reports/ReportStatus.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace cli {

class ByteBuffer;
class Progress;
class RowWriter;

struct ReportFormat {
    bool json = false;
    // The Durum texts kept; empty keeps every row.
    std::set<std::string, std::less<>> statuses;
};

// A value as one field of a tab-separated line: tabs and line breaks inside it become blanks.
void AppendTsvValue(std::string& out, std::string_view text);

// "Reddedildi,Zaman Aşımı" as the set of Durum texts it names; the empty set when any name is unknown.
std::set<std::string, std::less<>> ParseStatusFilter(std::string_view text);

// Fills the report list from an answer with the report form's line loops (the status lines of the packet
// and date-range reports, or the packet lines of the by-number report), the progress shown on the bar.
void ListLines(const std::string& answer, bool byNumber, db::Recordset& list, reports::StatusCounts& counts,
               Progress& progress);

// Lists the answer's lines with the report form's line loops, as ListLines does, and appends the rows the
// format keeps to out: "GsmNo<TAB>Durum" (by number "MsgID<TAB>Tarih"), then one line per row; or a JSON
// object: "rows", an array of objects with those keys (and "DurumKodu", the status digit the center gave),
// and for the packet and date-range reports "counts", the four counts by their Durum texts. The lines are
// listed a slice at a time, so no list of the whole answer is ever held; a line the loops refuse fails as it
// would in one list of the whole answer.
void ListReport(const std::string& answer, bool byNumber, const ReportFormat& format, ByteBuffer& out,
                reports::StatusCounts& counts, Progress& progress);

// The rows of a report written into a workbook as the answer is listed, a slice at a time, so that no list
// of the whole report is held: the same sheets and cells as WriteWorkbook() makes of the whole list. The
// workbook is made beside the target and takes its place only in finish(); given up (destroyed before),
// it leaves nothing behind and the target as it was. A workbook that cannot be written fails in finish(),
// with what WriteWorkbook() says, so that the answer's own checks come first as they do there.
class WorkbookRows {
public:
    WorkbookRows(bool byNumber, const ReportFormat& format, std::filesystem::path target);
    ~WorkbookRows();
    WorkbookRows(const WorkbookRows&) = delete;
    WorkbookRows& operator=(const WorkbookRows&) = delete;

    // The rows of the next lines of the answer, in a list of their own; the format's statuses pick them.
    void add(const db::Recordset& rows);
    // Writes the workbook (target "-": standard output).
    void finish(Progress& progress);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A report answer listed as its body comes in, for an answer of any size: each run of whole lines is
// listed with the report form's line loops and its rows are written to a temporary file, while the answer's
// bytes are kept in another one; only the pieces in flight are held in memory. The rows reach standard
// output only after every line was listed. When standard output is a regular file written at its end, the
// rows go straight to it instead and are taken back (the file cut to where it ended before) unless the
// report ends well: on a failure, an interrupt or an answer that goes the whole way. Whatever the streamed
// listing does not vouch for (an answer that is a page, a code, not UTF-8 as it came, or a line the loops
// refuse) is handed back whole by answer(), to go the way of any fetched answer, with the same checks,
// messages and exit statuses.
class StreamedReport final : public reports::AnswerSink {
public:
    // With a workbook, the rows go into it as they are listed and none is written to a file.
    StreamedReport(bool byNumber, const ReportFormat& format, WorkbookRows* workbook = nullptr);
    ~StreamedReport() override;
    StreamedReport(const StreamedReport&) = delete;
    StreamedReport& operator=(const StreamedReport&) = delete;

    // False when the temporary files could not be made: the answer is then fetched whole as before.
    bool usable() const {
        return m_answerFile >= 0 && (m_workbook != nullptr || m_rowsFile >= 0 || m_direct);
    }
    // The next piece of the answer body, as received. Never throws.
    void take(std::string_view piece) override;
    // After the exchange, given the answer's Content-Type: true when every line was listed and the rows
    // wait to be written, or are all in the workbook (counts() then holds the four counts); false when the
    // answer goes the whole way, and a workbook given then holds only some of them.
    // An answer that could not be kept whole is a failure of this computer.
    bool finish(std::string_view contentType) override;
    // The answer decoded as the fetch decodes every answer.
    std::string answer(std::string_view contentType) override;
    const reports::StatusCounts& counts() const { return m_counts; }
    // Copies the rows to standard output (or keeps those already written there).
    void writeRows();

private:
    // Lists the first `end` bytes of what is pending (whole lines), on the lister when there is one.
    void listPending(std::size_t end);
    static bool listable(std::string_view slice, bool first);
    void handOver(std::string slice);
    void listSlice(std::string_view slice);
    void listOnWorker();
    // Waits until every slice handed over is listed, and ends the lister.
    void stopLister();
    bool writeOut(std::string_view rows);
    // Cuts standard output back to where it ended before the first row; nothing more goes straight to it.
    void takeBack();

    bool m_byNumber;
    WorkbookRows* m_workbook;
    int m_answerFile = -1;
    int m_rowsFile = -1;
    bool m_direct = false;   // the rows go straight to standard output, a regular file
    off_t m_outputStart = 0; // where standard output ended before the first row
    int m_keepError = 0;     // why a write to the answer's file failed
    // Every line so far was listed, and nothing says the answer is not lines. Set by the lister, read by
    // the receiving side to stop handing slices over.
    std::atomic<bool> m_listed{true};
    bool m_anyLine = false;
    bool m_handedAny = false; // a slice was looked at (the first is the start of the answer)
    std::size_t m_received = 0;
    std::string m_pending; // received bytes not yet listed: at most one slice and a piece
    reports::StatusCounts m_counts;
    std::unique_ptr<ByteBuffer> m_out; // the rows of one slice on their way to the file
    std::unique_ptr<RowWriter> m_rows;
    // The slices wait for the lister, a thread of its own, so that listing and writing the rows of one
    // slice go on while the next arrive. Everything the listing touches above (the rows, the counts, the
    // output, m_anyLine) is the lister's until stopLister() returns.
    static constexpr std::size_t kQueuedBytes = 1024 * 1024;
    std::thread m_lister;
    std::mutex m_queueMutex;
    std::condition_variable m_queueReady;
    std::condition_variable m_queueSpace;
    std::deque<std::string> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_queueClosed = false;
};

// Writes the text to standard output as WriteStandardOutput does.
void WriteOut(const ByteBuffer& text);

// Writes the rows kept by the format to an .xlsx workbook (target "-": standard output) through the export
// engine, with the same column names in the first row. The list's filter and cursor change. A workbook that
// cannot be written is a failure of this computer (exit status 1).
void WriteWorkbook(db::Recordset& list, bool byNumber, const ReportFormat& format,
                   const std::filesystem::path& target, Progress& progress);

} // namespace cli
