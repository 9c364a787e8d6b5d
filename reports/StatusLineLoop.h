#pragma once

// The line loops of the report answers, in a header: a caller whose work for a row is a few instructions
// (writing it as text) has it inlined into the loop rather than called through a function object per row.

#include "reports/ReportList.h"
#include "reports/ReportStatus.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace reports {

namespace detail {

inline constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void countOverflow(const char* what);
[[noreturn]] void noStatusDigit(std::int64_t line, std::string_view text);
[[noreturn]] void noBlank(std::int64_t line, std::string_view text);

inline void countProcessed(std::int32_t& islenenKayit) {
    if (islenenKayit == kMaxCount) {
        countOverflow("IslenenKayit");
    }
    ++islenenKayit;
}

// The GSM number of a status line counted in characters: the first ten of its last twelve. Lines that are
// not ASCII at their end take this way; a text that is not UTF-8 there is a failure.
std::string_view gsmOfText(std::string_view line);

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

} // namespace detail

// The line loop of listStatusLines with each row handed to onRow(line, GsmNo, status class) instead of a
// list; the same lines fail with the same messages, and the counts and the progress go the same way.
template <typename OnRow>
inline bool forEachStatusClassRow(std::string_view answer, StatusCounts& counts, LineProgress& progress,
                                  OnRow&& onRow) {
    return detail::statusLineLoop(answer, counts, progress, onRow);
}

} // namespace reports
