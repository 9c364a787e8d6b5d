#pragma once

// The rows of a report as the command writes them: tab-separated with a header line, or a JSON array.

#include "platform/db/Recordset.h"
#include "reports/ReportStatus.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace cli {

class ByteBuffer;
class Progress;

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
// and for the packet and date-range reports "counts", the four counts by their Durum texts. The lines are listed a slice at a time, so no list of the whole answer
// is ever held; a line the loops refuse fails as it would in one list of the whole answer.
void ListReport(const std::string& answer, bool byNumber, const ReportFormat& format, ByteBuffer& out,
                reports::StatusCounts& counts, Progress& progress);

// Writes the text to standard output as WriteStandardOutput does.
void WriteOut(const ByteBuffer& text);

// Writes the rows kept by the format to an .xlsx workbook (target "-": standard output) through the export engine, with the same column
// names in the first row. The list's filter and cursor change. A workbook that cannot be written is a
// failure of this computer (exit status 1).
void WriteWorkbook(db::Recordset& list, bool byNumber, const ReportFormat& format,
                   const std::filesystem::path& target, Progress& progress);

} // namespace cli
