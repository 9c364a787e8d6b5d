#include "reports/ReportList.h"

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

namespace {

constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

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

inline void countProcessed(std::int32_t& islenenKayit) {
    if (islenenKayit == kMaxCount) {
        countOverflow("IslenenKayit");
    }
    ++islenenKayit;
}

// The GSM number of a status line counted in characters: the first ten of its last twelve. Lines that are
// not ASCII at their end take this way; a text that is not UTF-8 there is a failure.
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

// The first ten characters of the last twelve of a line. When those twelve bytes are ASCII they are twelve
// characters, the common case, decided with two loads.
inline std::string_view gsmOf(std::string_view line) {
    if (line.size() >= 12) {
        const char* const tail = line.data() + line.size() - 12;
        std::uint64_t head = 0;
        std::uint32_t rest = 0;
        std::memcpy(&head, tail, sizeof head);
        std::memcpy(&rest, tail + sizeof head, sizeof rest);
        if (((head | rest) & 0x8080808080808080ULL) == 0) {
            return {tail, 10};
        }
    }
    return gsmOfText(line);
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

inline const char* findLf(const char* from, const char* end) {
    return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
}

// Calls onLine(line) for each line of text (the bytes before each LF) until it returns false; false then.
// The LFs of 64 bytes are found at once and taken from a bit mask: lines of a report are a few dozen bytes
// long, so a search per line would cost more than the line's own work.
template <typename OnLine> inline bool forEachLine(std::string_view text, OnLine&& onLine) {
    if (text.empty()) {
        return true;
    }
    const char* const p = text.data();
    const std::size_t size = text.size();
    const char* line = p;
    std::size_t at = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const auto hits = [&lf](const char* bytes) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        return static_cast<std::uint64_t>(
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
    };
    for (; size - at >= 64; at += 64) {
        std::uint64_t bits =
            hits(p + at) | hits(p + at + 16) << 16 | hits(p + at + 32) << 32 | hits(p + at + 48) << 48;
        while (bits != 0) {
            const char* const end = p + at + __builtin_ctzll(bits);
            if (!onLine(std::string_view(line, static_cast<std::size_t>(end - line)))) {
                return false;
            }
            line = end + 1;
            bits &= bits - 1;
        }
    }
#endif
    const char* const end = p + size;
    for (const char* next = findLf(p + at, end); next != nullptr; next = findLf(next + 1, end)) {
        if (!onLine(std::string_view(line, static_cast<std::size_t>(next - line)))) {
            return false;
        }
        line = next + 1;
    }
    return true;
}

} // namespace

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

namespace {

// The packet and date-range line loop, each line's row handed to onRow(line, GSM number, status class).
template <typename OnRow>
inline bool statusLineLoop(std::string_view answer, StatusCounts& counts, LineProgress& progress,
                           OnRow&& onRow) {
    std::int64_t index = 0;
    return forEachLine(answer, [&](std::string_view line) {
        if (progress.iptalIstendi) {
            return false;
        }
        if (index % kLinesPerYield == 0 && progress.yield) {
            progress.yield();
        }
        // The last character as a digit; an empty line has none.
        const unsigned digit = (line.empty() ? 0U : static_cast<unsigned char>(line.back())) - '0';
        if (digit > 9) {
            noStatusDigit(index, line);
        }
        const StatusClass status = kClassOfDigit[digit];
        ++counts[status];
        onRow(line, gsmOf(line), status);
        countProcessed(progress.islenenKayit);
        ++index;
        return true;
    });
}

} // namespace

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
