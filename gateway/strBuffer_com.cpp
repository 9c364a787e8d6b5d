#include "gateway/strBuffer_com.h"

#include <cstring>
#include <limits>
#include <memory>

namespace strBuffer_com {

namespace {

struct Slot {
    std::string text;
    std::int32_t used = 0;     // characters
    std::int64_t capacity = 0; // characters, in whole blocks
    bool taken = false;
};

Slot* table() {
    static const std::unique_ptr<Slot[]> slots(new Slot[HandleCount]);
    return slots.get();
}

Slot& slotAt(std::int32_t handle) {
    if (handle < 0 || handle >= HandleCount) {
        throw std::out_of_range("strBuffer_com: tampon numarası 0 ile 65000 arasında değil: " +
                                std::to_string(handle));
    }
    return table()[handle];
}

Slot& takenSlot(std::int32_t handle) {
    Slot& slot = slotAt(handle);
    if (!slot.taken) {
        throw std::logic_error("strBuffer_com: " + std::to_string(handle) + " numaralı tampon alınmamış");
    }
    return slot;
}

// Characters of a UTF-8 text: every byte that does not continue a sequence (10xxxxxx) starts one. Eight
// bytes at a time, since every message element of a large send passes through here.
std::int64_t countChars(std::string_view text) {
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    const char* p = text.data();
    const char* const end = p + text.size();
    std::int64_t continuations = 0;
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
    Slot& slot = takenSlot(handle);
    if (text.find_first_not_of(' ') == std::string_view::npos) {
        return;
    }
    const std::int64_t needed = slot.used + countChars(text);
    if (needed > std::numeric_limits<std::int32_t>::max()) {
        throw BufferError("strBuffer_com: tampon 2147483647 karakteri aşıyor");
    }
    if (needed > slot.capacity) {
        const std::int64_t blocks = (needed - slot.capacity + BlockSize - 1) / BlockSize;
        slot.capacity += blocks * BlockSize;
    }
    slot.text.append(text);
    slot.used = static_cast<std::int32_t>(needed);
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
    takenSlot(handle).text.reserve(bytes);
}

void BufferRelease(std::int32_t handle) {
    Slot& slot = slotAt(handle);
    slot.text = std::string();
    slot.used = 0;
    slot.capacity = 0;
    slot.taken = false;
}

std::int32_t BufferUsedLength(std::int32_t handle) {
    return slotAt(handle).used;
}

std::int64_t BufferCapacity(std::int32_t handle) {
    return slotAt(handle).capacity;
}

} // namespace strBuffer_com
