#pragma once

// The report list and the line loops that fill it from a message-center answer. Nothing here touches a
// widget: the caller passes the progress counts, the cancel flag and its way of yielding to the user
// interface, and shows the counts itself when it yields and when a loop ends.

#include "platform/db/Recordset.h"
#include "reports/ReportStatus.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace reports {

// A report line the line loops cannot read. what() is the text the forms show as the failure's description;
// the rest lets a caller say it in its own words.
class LineError : public std::runtime_error {
public:
    enum class Kind {
        NoStatusDigit, // a packet or date-range line whose last character is no digit (an empty line too)
        NoBlank,       // a by-number line without the blank between the packet and the date
    };
    LineError(Kind kind, std::int64_t line, bool carriageReturn, const std::string& what)
        : std::runtime_error(what), m_kind(kind), m_line(line), m_carriageReturn(carriageReturn) {}
    Kind kind() const { return m_kind; }
    // The line's place in the text given to the loop, 1 for the first.
    std::int64_t line() const { return m_line; }
    // The line ends in a carriage return: the answer's lines end in CR LF.
    bool carriageReturn() const { return m_carriageReturn; }

private:
    Kind m_kind;
    std::int64_t m_line;
    bool m_carriageReturn;
};

// The report list's two fields. In the by-number tab they carry a packet identifier and a date text.
inline constexpr std::string_view kFieldGsmNo = "GsmNo";
inline constexpr std::string_view kFieldDurum = "Durum";
inline constexpr int kReportFieldSize = 50;

// A new, open, empty report list: GsmNo and Durum, variable-length texts of 50 characters each.
db::Recordset CreateFields1();

// What a line loop shares with the form running it: the progress counts the wait form shows (ToplamKayit,
// IslenenKayit), the cancel flag its "Vazgeç" buttons set (IptalIstendi), and how to let the user interface
// run its pending events. The add-in passes the program-wide values; tests and benchmarks their own.
struct LineProgress {
    std::int32_t& toplamKayit;
    std::int32_t& islenenKayit;
    const bool& iptalIstendi;
    // Called where a loop yields; may be empty. The cancel flag is read after it, so a click it lets through
    // stops the loop before its next line.
    std::function<void()> yield;
};

// A loop yields once every this many lines rather than on every line: yielding reads the clock, which
// costs more than a line, and the events still run every few milliseconds. The cancel flag only changes
// inside a yield, so testing it on every line still stops the loop before the line after a click.
inline constexpr std::int32_t kLinesPerYield = 1024;

// The number of lines of an answer: the number of its LFs (the text after the last one is no line). A
// count above what ToplamKayit holds is a failure.
std::int32_t countLines(std::string_view answer);

// The same count made into progress.toplamKayit from 0 up, yielding as the LFs are found (the by-number
// fetch, whose wait form shows the count growing).
void countLinesInto(std::string_view answer, LineProgress& progress);

// The line loop of the packet and date-range fetches. For each line of the answer, while the cancel flag is
// clear: the last character is the status digit, the ten characters before the one before it the GSM
// number (the first ten characters of a line shorter than twelve); the digit is counted in its class, a row
// (GsmNo, MesajDurumu(digit)) is appended to list and committed, and IslenenKayit goes up by one.
// Returns false when the cancel flag stopped it. A line whose last character is no digit, an empty one
// included, a value the list refuses or an overflow of IslenenKayit throws; rows appended before stay.
bool listStatusLines(std::string_view answer, db::Recordset& list, StatusCounts& counts,
                     LineProgress& progress);

// listStatusLines for an answer whose bytes nobody reads again once they are listed (the form's fetch,
// which drops the answer after listing it). As the loop goes, the whole memory pages of the lines listed so
// far are given back to the system, so that a large answer and the list made of it are never both held
// whole: the list grows into the room the answer leaves. Those bytes read as zeros afterwards.
bool listStatusLinesReleasing(std::string_view answer, db::Recordset& list, StatusCounts& counts,
                              LineProgress& progress);

// Where forEachStatusRow hands each line: the line, and the GsmNo and Durum of the row listStatusLines
// would append for it.
using StatusRowSink =
    std::function<void(std::string_view line, std::string_view gsm, std::string_view status)>;

// The line loop of listStatusLines with the rows handed to onRow instead of a list: the same lines fail
// with the same messages, and the counts and the progress go the same way. The rows of status lines are
// never refused by the list (ten characters and a status text), so none is refused here either.
bool forEachStatusRow(std::string_view answer, StatusCounts& counts, LineProgress& progress,
                      const StatusRowSink& onRow);

// The line loop of the by-number fetch. For each line: IslenenKayit goes up by one, and a row is appended
// with GsmNo the text before the line's first blank (the packet identifier) and Durum the text after it
// (the date). This loop neither yields nor tests the cancel flag. A line without a blank, a value the list
// refuses or an overflow of IslenenKayit throws; rows appended before stay.
void listSentMessageLines(std::string_view answer, db::Recordset& list, LineProgress& progress);

} // namespace reports
