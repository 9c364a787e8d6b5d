#include "reports/ReportList.h"
#include "reports/StatusLineLoop.h"

#include <utf8.h>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace reports {

namespace detail {

[[noreturn, gnu::noinline]] void countOverflow(const char* what) {
    throw std::overflow_error(std::string("Overflow: ") + what + " exceeds " + std::to_string(kMaxCount) +
                              ".");
}

[[noreturn, gnu::noinline]] void noStatusDigit(std::int64_t line, std::string_view text) {
    throw LineError(LineError::Kind::NoStatusDigit, line + 1, !text.empty() && text.back() == '\r',
                    "Type mismatch: line " + std::to_string(line + 1) +
                        " of the report does not end in a status digit.");
}

[[noreturn, gnu::noinline]] void noBlank(std::int64_t line, std::string_view text) {
    throw LineError(LineError::Kind::NoBlank, line + 1, !text.empty() && text.back() == '\r',
                    "Invalid procedure call or argument: line " + std::to_string(line + 1) +
                        " of the report holds no blank.");
}

[[gnu::noinline]] std::string_view gsmOfText(std::string_view line) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* from = end;
    for (int i = 0; i < 12 && from != begin; ++i) {
        utf8::prior(from, begin);
    }
    const char* to = from;
    for (int i = 0; i < 10 && to != end; ++i) {
        utf8::next(to, end);
    }
    return {from, static_cast<std::size_t>(to - from)};
}

// The LFs of a text. Sixteen bytes are compared at a time, each lane counting its hits in a byte for up to
// 255 rounds before the lanes are summed: a million-line answer is counted in about the time it takes to
// read it once.
std::size_t countLf(const char* p, std::size_t size) {
    std::size_t count = 0;
    std::size_t at = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    while (size - at >= 16) {
        const std::size_t rounds = std::min<std::size_t>((size - at) / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        for (std::size_t r = 0; r < rounds; ++r, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf)); // a hit is -1
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; at < size; ++at) {
        count += p[at] == '\n' ? 1 : 0;
    }
    return count;
}

} // namespace detail

using namespace detail;

db::Recordset CreateFields1() {
    db::Recordset list;
    list.appendField(std::string(kFieldGsmNo), db::DataType::VarChar, kReportFieldSize);
    list.appendField(std::string(kFieldDurum), db::DataType::VarChar, kReportFieldSize);
    list.open();
    return list;
}

std::int32_t countLines(std::string_view answer) {
    const std::size_t lines = countLf(answer.data(), answer.size());
    if (lines > static_cast<std::size_t>(kMaxCount)) {
        countOverflow("ToplamKayit");
    }
    return static_cast<std::int32_t>(lines);
}

void countLinesInto(std::string_view answer, LineProgress& progress) {
    progress.toplamKayit = 0;
    forEachLine(answer, [&progress](std::string_view) {
        if (progress.toplamKayit == kMaxCount) {
            countOverflow("ToplamKayit");
        }
        ++progress.toplamKayit;
        if (progress.toplamKayit % kLinesPerYield == 0 && progress.yield) {
            progress.yield();
        }
        return true;
    });
}

// Flattened: the line's work is a handful of instructions, less than a call to it would cost.
[[gnu::flatten]] bool listStatusLines(std::string_view answer, db::Recordset& list, StatusCounts& counts,
                                      LineProgress& progress) {
    return statusLineLoop(answer, counts, progress,
                          [&list](std::string_view, std::string_view gsm, StatusClass status) {
                              list.addNew({gsm, statusText(status)});
                              list.updateBatch();
                          });
}

namespace {

// Gives the whole pages inside [begin, end) back to the system and returns where the last of them ends. The
// memory stays the caller's: a page read again afterwards is a fresh zeroed one. Only advice: where it is
// refused nothing changes.
const char* releasePages(const char* begin, const char* end) {
    static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(pageSize - 1);
    if (first < last) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        return begin + (last - reinterpret_cast<std::uintptr_t>(begin));
    }
    return begin;
}

// Pages are given back once this much has been listed: a call per slice, not per line.
constexpr std::size_t kReleaseSlice = std::size_t{256} << 10;

} // namespace

[[gnu::flatten]] bool listStatusLinesReleasing(std::string_view answer, db::Recordset& list,
                                               StatusCounts& counts, LineProgress& progress) {
    const char* released = answer.data();
    return statusLineLoop(
        answer, counts, progress,
        [&list, &released](std::string_view line, std::string_view gsm, StatusClass status) {
            list.addNew({gsm, statusText(status)});
            list.updateBatch();
            if (static_cast<std::size_t>(line.data() - released) >= kReleaseSlice) {
                released = releasePages(released, line.data());
            }
        });
}

[[gnu::flatten]] bool forEachStatusRow(std::string_view answer, StatusCounts& counts, LineProgress& progress,
                                       const StatusRowSink& onRow) {
    return statusLineLoop(answer, counts, progress,
                          [&onRow](std::string_view line, std::string_view gsm, StatusClass status) {
                              onRow(line, gsm, statusText(status));
                          });
}

void listSentMessageLines(std::string_view answer, db::Recordset& list, LineProgress& progress) {
    std::int64_t index = 0;
    forEachLine(answer, [&](std::string_view line) {
        countProcessed(progress.islenenKayit);
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) {
            noBlank(index, line);
        }
        list.addNew({line.substr(0, blank), line.substr(blank + 1)});
        list.updateBatch();
        ++index;
        return true;
    });
}

} // namespace reports
