#include "cli/ReportOutput.h"

#include "cli/CliSupport.h"
#include "platform/excel/RecordsetExport.h"
#include "reports/ReportAnswers.h"
#include "reports/ReportList.h"

#include <atomic>
#include <cstdint>

namespace cli {

namespace {

// Output is gathered in a buffer of this size and written in one call.
constexpr std::size_t kFlushBytes = 1 << 20;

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

void flush(std::string& buffer, std::FILE* out) {
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
        throw std::runtime_error("standart çıktıya yazılamadı");
    }
    buffer.clear();
}

const char* firstColumn(bool byNumber) {
    return byNumber ? "MsgID" : "GsmNo";
}

const char* secondColumn(bool byNumber) {
    return byNumber ? "Tarih" : "Durum";
}

} // namespace

void AppendTsvValue(std::string& out, std::string_view text) {
    for (const char c : text) {
        out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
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
    if (byNumber) {
        reports::listSentMessageLines(answer, list, lines);
    } else {
        reports::listStatusLines(answer, list, counts, lines);
    }
}

void WriteReport(const db::Recordset& list, bool byNumber, const ReportFormat& format, std::FILE* out) {
    const char* first = firstColumn(byNumber);
    const char* second = secondColumn(byNumber);
    std::string buffer;
    buffer.reserve(kFlushBytes + 4096);
    bool any = false;
    if (format.json) {
        buffer += '[';
    } else {
        buffer += std::string(first) + '\t' + second + '\n';
    }
    list.forEachRow([&](const db::RowRef& row) {
        const std::string_view value = row.text(0);
        const std::string_view status = row.text(1);
        if (!format.statuses.empty() && format.statuses.find(status) == format.statuses.end()) {
            return;
        }
        if (format.json) {
            buffer += any ? ",\n{" : "\n{";
            appendJsonString(buffer, first);
            buffer += ':';
            appendJsonString(buffer, value);
            buffer += ',';
            appendJsonString(buffer, second);
            buffer += ':';
            appendJsonString(buffer, status);
            buffer += '}';
        } else {
            AppendTsvValue(buffer, value);
            buffer += '\t';
            AppendTsvValue(buffer, status);
            buffer += '\n';
        }
        any = true;
        if (buffer.size() >= kFlushBytes) {
            flush(buffer, out);
        }
    });
    if (format.json) {
        buffer += any ? "\n]\n" : "]\n";
    }
    flush(buffer, out);
    if (std::fflush(out) != 0) {
        throw std::runtime_error("standart çıktıya yazılamadı");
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
    try {
        excel::ExportRecordset(list, target, {firstColumn(byNumber), secondColumn(byNumber)}, exportProgress);
    } catch (const excel::ExportError& error) {
        throw Failure(kWrongUse, "çalışma kitabı yazılamadı: " + target.string() + ": " + error.what());
    }
}

} // namespace cli
