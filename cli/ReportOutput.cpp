#include "cli/ReportOutput.h"

#include "cli/CliSupport.h"
#include "cli/Signals.h"
#include "platform/excel/RecordsetExport.h"
#include "reports/ReportAnswers.h"
#include "reports/ReportList.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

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
    for (std::size_t i = start; i < out.size(); ++i) {
        if (out[i] == '\t' || out[i] == '\n' || out[i] == '\r') {
            out[i] = ' ';
        }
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

// The rows of report lists as text: a header (or the opening bracket), the rows the format keeps, the end.
class RowWriter {
public:
    RowWriter(bool byNumber, const ReportFormat& format, ByteBuffer& out)
        : m_first(firstColumn(byNumber)), m_second(secondColumn(byNumber)), m_byNumber(byNumber), m_format(format),
          m_out(out) {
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
            const std::string_view value = row.text(0);
            const std::string_view status = row.text(1);
            const std::size_t lf = lines.find('\n');
            const std::string_view line = lines.substr(0, lf);
            lines.remove_prefix(lf == std::string_view::npos ? lines.size() : lf + 1);
            if (!m_format.statuses.empty() && m_format.statuses.find(status) == m_format.statuses.end()) {
                return;
            }
            m_line.clear();
            if (m_format.json) {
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
            } else {
                AppendTsvValue(m_line, value);
                m_line += '\t';
                AppendTsvValue(m_line, status);
                m_line += '\n';
            }
            m_out.append(m_line);
            m_any = true;
        });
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
};

} // namespace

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

void WriteOut(const ByteBuffer& text) {
    WriteStandardOutput(text.view());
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
        throw Failure(kWrongUse, "çalışma kitabı yazılamadı: " + (toOutput ? std::string("standart çıktı")
                                                                        : target.string()) + ": " + error.what());
    }
}

} // namespace cli
