#include "send/Preparation.h"

#include <utf8.h>

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <unordered_set>

namespace mdlGenel {

namespace {

constexpr std::size_t kGsmLength = 10;
constexpr std::size_t kItemLength = kGsmLength + 1; // the number and its comma

struct Replacement {
    std::string_view from;
    std::string_view to;
};

// Every pattern is a whole character (or CR LF) and no replacement produces the start of another pattern,
// so one pass over the text gives the same result as replacing each pattern in turn.
constexpr Replacement kMessageReplacements[] = {
    {"Ü", "U"},   {"ü", "u"}, {"Ğ", "G"}, {"ğ", "g"}, {"İ", "I"}, {"ı", "i"}, {"Ş", "S"},
    {"ş", "s"},   {"Ç", "C"}, {"ç", "c"}, {"Ö", "O"}, {"ö", "o"}, {"&", "-"}, {"é", "e"},
    {"\r\n", ""}, {"\r", ""}, {"\n", ""}, {">", "]"}, {"<", "["}, {"~", " "},
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// number holds at least two digits. Branch-free: the second digit is as random as the numbers are.
bool hasAcceptedPrefix(const char* number) {
    constexpr unsigned kSecondDigits = 1u << 0 | 1u << 3 | 1u << 4 | 1u << 5; // "50", "53", "54", "55"
    return (number[0] == '5') & ((kSecondDigits >> (number[1] - '0')) & 1u);
}

// True when p[0] to p[9] are all digits; eight of them are checked at once.
bool isTenDigits(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Every byte is 0x30 to 0x3F, and adding 6 keeps it below 0x40 only for 0x30 to 0x39.
    return (word & 0xF0F0F0F0F0F0F0F0u) == 0x3030303030303030u &&
           ((word + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) == 0x3030303030303030u && isDigit(p[8]) &&
           isDigit(p[9]);
}

// Writes the last ten digits of [first, last) to out; false when there are fewer than ten (out may then
// hold some of them).
bool lastTenDigitsSlow(const char* first, const char* last, char* out) {
    std::size_t missing = kGsmLength;
    while (last != first) {
        const char c = *--last;
        if (isDigit(c)) {
            out[--missing] = c;
            if (missing == 0) {
                return true;
            }
        }
    }
    return false;
}

inline bool lastTenDigits(const char* first, const char* last, char* out) {
    // Nearly every part ends in its ten digits.
    if (last - first >= static_cast<std::ptrdiff_t>(kGsmLength) && isTenDigits(last - kGsmLength)) {
        std::memcpy(out, last - kGsmLength, kGsmLength);
        return true;
    }
    return lastTenDigitsSlow(first, last, out);
}

// The commas of a text in order, found 64 bytes at a time rather than byte by byte: parts are short and of
// varying length, so a byte loop would mispredict its exit on nearly every part.
class CommaScanner {
public:
    CommaScanner(const char* begin, const char* end) : m_next(begin), m_end(end) {}

    // The next comma, or nullptr after the last.
    const char* next() {
        while (m_mask == 0) {
            if (m_next == m_end) {
                return nullptr;
            }
            const std::size_t length =
                std::min<std::size_t>(kBlock, static_cast<std::size_t>(m_end - m_next));
            m_mask = length == kBlock ? fullBlockMask(m_next) : partialBlockMask(m_next, length);
            m_base = m_next;
            m_next += length;
        }
        const int bit = std::countr_zero(m_mask);
        m_mask &= m_mask - 1;
        return m_base + bit;
    }

private:
    static constexpr std::size_t kBlock = 64;

    static std::uint64_t partialBlockMask(const char* p, std::size_t length) {
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < length; ++i) {
            mask |= static_cast<std::uint64_t>(p[i] == ',') << i;
        }
        return mask;
    }

    static std::uint64_t fullBlockMask(const char* p) {
#ifdef __SSE2__
        const __m128i comma = _mm_set1_epi8(',');
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
            mask |= static_cast<std::uint64_t>(bits) << (16 * i);
        }
        return mask;
#else
        return partialBlockMask(p, kBlock);
#endif
    }

    const char* m_next;
    const char* const m_end;
    const char* m_base = nullptr;
    std::uint64_t m_mask = 0;
};

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// Asks for huge pages on the whole 2 MiB pages inside [begin, begin + bytes), before they are first touched.
// A list of a million numbers is ten megabytes: on 4 KiB pages that is thousands of page faults, which cost
// more than the work itself on some virtual machines. Only advice: without it everything works the same.
void adviseHugePages([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kHugePage - 1);
    if (first < last) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

// Writes at the end of a string through a pointer. The capacity is reserved up front and the size grows a
// block at a time inside it, so no per-item call is made and memory past what is written is never touched.
class BlockWriter {
public:
    BlockWriter(std::string& out, std::size_t atMost) : m_out(out) {
        const std::size_t used = out.size();
        out.reserve(used + atMost);
        adviseHugePages(out.data() + used, out.capacity() - used);
        m_write = m_end = out.data() + used;
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    ~BlockWriter() { m_out.resize(static_cast<std::size_t>(m_write - m_out.data())); }

    // Where the next n bytes go; n more bytes must still fit in what the constructor reserved.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(m_end - m_write) < n) {
            const auto used = static_cast<std::size_t>(m_write - m_out.data());
            m_out.resize(std::min(m_out.capacity(), used + std::max(n, kBlock))); // never reallocates
            m_write = m_out.data() + used;
            m_end = m_out.data() + m_out.size();
        }
        return m_write;
    }
    void advance(std::size_t n) { m_write += n; }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    std::string& m_out;
    char* m_write;
    char* m_end;
};

// Zeroed slots of a hash table. A large one is touched all over at random, so it is aligned to whole huge
// pages: one page fault and one TLB entry per 2 MiB.
class Slots {
public:
    explicit Slots(std::size_t count) {
        const std::size_t bytes = count * sizeof(std::uint32_t);
        const bool large = bytes >= kHugePage;
        void* memory = large ? std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage)
                             : std::malloc(bytes);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        if (large) {
            adviseHugePages(memory, bytes);
        }
        std::memset(memory, 0, bytes);
        m_slots.reset(static_cast<std::uint32_t*>(memory));
    }
    std::uint32_t& operator[](std::size_t i) { return m_slots[i]; }
    const std::uint32_t& operator[](std::size_t i) const { return m_slots[i]; }

private:
    struct Free {
        void operator()(std::uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint32_t[], Free> m_slots;
};

// A set of mobile numbers ("5" and nine digits), each kept as its last nine digits' value in 32 bits, so
// that the table of a million numbers stays small enough to be mostly in cache. Open addressing with
// linear probing, sized once for the most numbers a list can hold, so it never grows during a walk.
class MobileNumberSet {
public:
    explicit MobileNumberSet(std::size_t atMost) : m_slots(capacityFor(atMost)) {
        const std::size_t capacity = capacityFor(atMost);
        m_mask = capacity - 1;
        m_shift = 64 - std::countr_zero(capacity);
    }

    static std::size_t capacityFor(std::size_t atMost) {
        std::size_t capacity = 16;
        while (capacity < 2 * atMost) {
            capacity *= 2;
        }
        return capacity;
    }

    // The key of the number at p, known to be "5" and nine digits: the value of the nine digits.
    static std::uint32_t keyOf(const char* p) {
        // Digits 1 to 8 combined pairwise, then in fours, then the eight (the digit at p[1] most
        // significant).
        std::uint64_t v;
        std::memcpy(&v, p + 1, sizeof v);
        if constexpr (std::endian::native == std::endian::big) {
            v = __builtin_bswap64(v);
        }
        v -= 0x3030303030303030u;
        v = v * 10 + (v >> 8);
        v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
             (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
            32;
        return static_cast<std::uint32_t>(v) * 10 + static_cast<std::uint32_t>(p[9] - '0');
    }

    std::size_t slotOf(std::uint32_t key) const { return (key * 0x9E3779B97F4A7C15u) >> m_shift; }

    void prefetch(std::size_t slot) const { __builtin_prefetch(&m_slots[slot]); }

    // True when key was not in the set yet; slot is slotOf(key).
    bool insert(std::uint32_t key, std::size_t slot) {
        const std::uint32_t stored = key + 1; // 0 marks a free slot; keys stay below 10^9
        for (;;) {
            const std::uint32_t held = m_slots[slot];
            if (held == stored) {
                return false;
            }
            if (held == 0) {
                m_slots[slot] = stored;
                return true;
            }
            slot = (slot + 1) & m_mask;
        }
    }

private:
    Slots m_slots;
    std::size_t m_mask = 0;
    int m_shift = 0;
};

// Calls onNew for each distinct comma-terminated item of list, in order of first appearance.
template <typename OnNew> std::size_t walkDistinct(std::string_view list, OnNew onNew) {
    if (list.empty()) {
        return 0;
    }
    MobileNumberSet mobiles(list.size() / kItemLength + 1);
    std::unordered_set<std::string_view> others; // anything else, never made by PrepareNumberList
    std::size_t count = 0;

    // Each number's slot is fetched a few dozen numbers before it is probed, so that the cache misses of a
    // table far larger than the cache overlap instead of queueing.
    struct Pending {
        const char* item;
        std::uint32_t key;
        std::size_t slot;
    };
    constexpr std::size_t kAhead = 32;
    Pending ring[kAhead];
    std::size_t queued = 0;
    std::size_t settled = 0;
    const auto settleOne = [&] {
        const Pending& oldest = ring[settled++ % kAhead];
        if (mobiles.insert(oldest.key, oldest.slot)) {
            ++count;
            onNew(std::string_view(oldest.item, kGsmLength));
        }
    };
    const auto settleAll = [&] {
        while (settled != queued) {
            settleOne();
        }
    };

    const char* p = list.data();
    const char* const end = p + list.size();
    while (p != end) {
        if (end - p >= static_cast<std::ptrdiff_t>(kItemLength) && p[kGsmLength] == ',' && p[0] == '5' &&
            isTenDigits(p)) {
            if (queued - settled == kAhead) {
                settleOne();
            }
            const std::uint32_t key = MobileNumberSet::keyOf(p);
            const std::size_t slot = mobiles.slotOf(key);
            mobiles.prefetch(slot);
            ring[queued++ % kAhead] = {p, key, slot};
            p += kItemLength;
            continue;
        }
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        if (comma == nullptr) {
            break;
        }
        const std::string_view item(p, static_cast<std::size_t>(comma - p));
        p = comma + 1;
        if (item.empty()) {
            continue; // an empty text occurs in any text, so it is never new
        }
        settleAll(); // keeps the order of first appearance
        if (others.insert(item).second) {
            ++count;
            onNew(item);
        }
    }
    settleAll();
    return count;
}

std::size_t characterCount(std::string_view text) {
    if (utf8::is_valid(text.begin(), text.end())) {
        return static_cast<std::size_t>(utf8::distance(text.begin(), text.end()));
    }
    // What a text box would hold: each broken sequence as one replacement character.
    std::string repaired;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired));
    return static_cast<std::size_t>(utf8::distance(repaired.begin(), repaired.end()));
}

} // namespace

std::string PrepareMessageText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        const Replacement* match = nullptr;
        for (const Replacement& r : kMessageReplacements) {
            if (rest.starts_with(r.from)) {
                match = &r;
                break;
            }
        }
        if (match != nullptr) {
            result += match->to;
            i += match->from.size();
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

std::string NormaliseGsmDigits(std::string_view text) {
    char digits[kGsmLength];
    if (!lastTenDigits(text.data(), text.data() + text.size(), digits)) {
        return {};
    }
    return std::string(digits, kGsmLength);
}

std::string CleanGsmNumber(std::string_view raw) {
    // Trimming the outer spaces is covered by removing every space.
    constexpr std::string_view removed = " ()[]{}-.,+";
    std::string rest;
    rest.reserve(raw.size());
    for (const char c : raw) {
        if (removed.find(c) == std::string_view::npos) {
            rest += c;
        }
    }
    if (rest.size() < kGsmLength) {
        return {};
    }
    for (const char c : rest) {
        if (!isDigit(c)) {
            return {};
        }
    }
    rest.erase(0, rest.size() - kGsmLength);
    if (!hasAcceptedPrefix(rest.data())) {
        return {};
    }
    return rest;
}

std::string PrepareNumberList(std::string_view text) {
    const std::size_t lastComma = text.rfind(',');
    if (lastComma == std::string_view::npos) {
        const std::size_t length = characterCount(text);
        if (length < 10 || length > 20) {
            return {};
        }
        std::string number = NormaliseGsmDigits(text);
        if (number.empty() || number[0] != '5') {
            return {};
        }
        return number;
    }

    // An accepted part takes at least eleven bytes of the text and gives eleven, so the text's size bounds
    // the list; the slack covers a rejected last part's digits.
    std::string list;
    {
        BlockWriter writer(list, text.size() + kItemLength);
        CommaScanner commas(text.data(), text.data() + lastComma + 1);
        const char* p = text.data();
        while (const char* comma = commas.next()) {
            char* item = writer.room(kItemLength);
            const bool accepted = lastTenDigits(p, comma, item) && hasAcceptedPrefix(item);
            item[kGsmLength] = ',';
            writer.advance(accepted ? kItemLength : 0); // a rejected part is overwritten by the next
            p = comma + 1;
        }
    }
    return list;
}

std::size_t appendDistinctNumbers(std::string& out, std::string_view list) {
    // Each distinct item and its comma were already in list, so list's size bounds what is appended.
    BlockWriter writer(out, list.size());
    return walkDistinct(list, [&writer](std::string_view item) {
        char* at = writer.room(item.size() + 1);
        std::memcpy(at, item.data(), item.size());
        at[item.size()] = ',';
        writer.advance(item.size() + 1);
    });
}

std::string distinctNumbers(std::string_view list) {
    std::string out;
    appendDistinctNumbers(out, list);
    return out;
}

std::size_t countDistinctNumbers(std::string_view list) {
    return walkDistinct(list, [](std::string_view) {});
}

} // namespace mdlGenel
