#include "gateway/strBuffer_com.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace strBuffer_com {

namespace {

// The used length and the capacity follow from the text: the capacity is always the used length rounded up to
// whole blocks, since it grows by the fewest blocks that fit and the text never shrinks. Characters are
// therefore counted when they are asked for, not on every append, where counting every message element of
// a large send cost as much as copying it.
struct Slot {
    std::string text;
    std::size_t countedBytes = 0;  // the first countedBytes bytes of text
    std::int64_t countedChars = 0; // hold this many characters
    bool taken = false;
};

Slot* table() {
    static const std::unique_ptr<Slot[]> slots(new Slot[HandleCount]);
    return slots.get();
}

[[noreturn, gnu::cold]] void noSuchHandle(std::int32_t handle) {
    throw std::out_of_range("strBuffer_com: tampon numarası 0 ile 65000 arasında değil: " +
                            std::to_string(handle));
}

[[noreturn, gnu::cold]] void notTaken(std::int32_t handle) {
    throw std::logic_error("strBuffer_com: " + std::to_string(handle) + " numaralı tampon alınmamış");
}

Slot& slotAt(std::int32_t handle) {
    if (handle < 0 || handle >= HandleCount) {
        noSuchHandle(handle);
    }
    return table()[handle];
}

Slot& takenSlot(std::int32_t handle) {
    Slot& slot = slotAt(handle);
    if (!slot.taken) {
        notTaken(handle);
    }
    return slot;
}

// Characters of a UTF-8 text: every byte that does not continue a sequence (10xxxxxx) starts one. Sixteen
// bytes at a time where the processor has the instructions, else eight.
std::int64_t countChars(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::int64_t continuations = 0;
#if defined(__SSE2__)
    // As signed bytes, continuation bytes are exactly those below -64. Each lane counts at most 255 of
    // them before the lanes are summed.
    const __m128i below = _mm_set1_epi8(-64);
    while (end - p >= 16) {
        const std::ptrdiff_t rounds = std::min<std::ptrdiff_t>((end - p) / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        for (std::ptrdiff_t i = 0; i < rounds; ++i, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(bytes, below));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        continuations += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // One flag per continuation byte at bit 0 of its byte; the multiply sums the eight bytes into the top
        // one.
        const std::uint64_t flags = (word & ~(word << 1) & high) >> 7;
        continuations += static_cast<std::int64_t>((flags * 0x0101010101010101ULL) >> 56);
    }
    for (; p < end; ++p) {
        continuations += (static_cast<unsigned char>(*p) & 0xC0) == 0x80 ? 1 : 0;
    }
    return static_cast<std::int64_t>(text.size()) - continuations;
}

// True when the joined parts are empty or only spaces. Most texts start with something else, which is
// known at the first byte.
bool isBlank(std::span<const std::string_view> parts) {
    for (const std::string_view part : parts) {
        for (const char c : part) {
            if (c != ' ') {
                return false;
            }
        }
    }
    return true;
}

// Counting is additive however the text is cut, so only the bytes appended since the last count are read.
std::int64_t usedChars(Slot& slot) {
    if (slot.countedBytes < slot.text.size()) {
        slot.countedChars += countChars(std::string_view(slot.text).substr(slot.countedBytes));
        slot.countedBytes = slot.text.size();
    }
    return slot.countedChars;
}

} // namespace

std::int32_t BufferAlloc() {
    Slot* slots = table();
    for (std::int32_t handle = 0; handle < HandleCount; ++handle) {
        if (!slots[handle].taken) {
            slots[handle].taken = true;
            return handle;
        }
    }
    throw BufferError("strBuffer_com: 65001 tamponun hepsi kullanımda");
}

void BufferAppend(std::string_view text, std::int32_t handle) {
    BufferAppendParts({&text, 1}, handle);
}

void BufferAppendParts(std::span<const std::string_view> parts, std::int32_t handle) {
    Slot& slot = takenSlot(handle);
    if (isBlank(parts)) {
        return;
    }
    std::size_t bytes = 0;
    for (const std::string_view part : parts) {
        bytes += part.size();
    }
    // No character is shorter than a byte: below the limit in bytes the characters cannot pass it.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    if (slot.text.size() + bytes > static_cast<std::size_t>(limit)) {
        std::int64_t needed = usedChars(slot);
        for (const std::string_view part : parts) {
            needed += countChars(part);
        }
        if (needed > limit) {
            throw BufferError("strBuffer_com: tampon 2147483647 karakteri aşıyor");
        }
    }
    const std::size_t before = slot.text.size();
    try {
        for (const std::string_view part : parts) {
            slot.text.append(part);
        }
    } catch (...) {
        slot.text.resize(before); // no part of a text that could not be appended whole
        throw;
    }
}

std::string BufferText(std::int32_t handle) {
    return takenSlot(handle).text;
}

std::string BufferTake(std::int32_t handle) {
    std::string text = std::move(takenSlot(handle).text);
    BufferRelease(handle);
    return text;
}

void BufferReserve(std::int32_t handle, std::size_t bytes) {
    std::string& text = takenSlot(handle).text;
    text.reserve(bytes);
#ifdef MADV_HUGEPAGE
    // A request body of a large basket is tens of megabytes, written once: on 4 KiB pages its first touch
    // is thousands of page faults, which a fresh process pays on top of the work. Huge pages for the whole
    // 2 MiB pages of the room not written yet; only advice, without it everything works the same.
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data() + text.size());
    const auto first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(text.data()) + text.capacity()) & ~(kHugePage - 1);
    if (first < last) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

void BufferRelease(std::int32_t handle) {
    Slot& slot = slotAt(handle);
    slot.text = std::string();
    slot.countedBytes = 0;
    slot.countedChars = 0;
    slot.taken = false;
}

std::int32_t BufferUsedLength(std::int32_t handle) {
    return static_cast<std::int32_t>(usedChars(slotAt(handle)));
}

std::int64_t BufferCapacity(std::int32_t handle) {
    return (usedChars(slotAt(handle)) + BlockSize - 1) / BlockSize * BlockSize;
}

} // namespace strBuffer_com
