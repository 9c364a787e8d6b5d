#pragma once

// Growable text buffers addressed by small handles, for assembling long request bodies (a number per
// recipient, a message element per basket row) without concatenating ever longer strings.
//
// Lengths and capacities count characters (UTF-8 sequences), as the message center counts them. The
// capacity is accounted in whole blocks of 65536 characters, at least one block, by the smallest number of
// blocks that fits; the storage itself grows geometrically, so appending stays amortised O(1) however long
// the text becomes.
//
// Used from the user-interface thread only: nothing here is locked.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace strBuffer_com {

// Number of handles, 0 to 65000.
inline constexpr std::int32_t HandleCount = 65001;
// Unit of capacity growth, in characters.
inline constexpr std::int64_t BlockSize = 65536;

// All handles are taken, or a buffer would pass 2^31 - 1 characters.
class BufferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lowest free handle, now taken; its buffer is empty. Throws BufferError when all are taken.
std::int32_t BufferAlloc();

// Appends text to the buffer. A text that is empty or made only of spaces is not appended. A handle
// outside 0..65000 throws std::out_of_range; one not taken throws std::logic_error.
void BufferAppend(std::string_view text, std::int32_t handle);

// BufferAppend of the parts joined into one text, without joining them first: the rule on blank texts
// applies to the joined text, not to each part.
void BufferAppendParts(std::span<const std::string_view> parts, std::int32_t handle);

// The text appended so far.
std::string BufferText(std::int32_t handle);

// BufferText and BufferRelease in one: the text is moved out, not copied, and the handle is free again.
std::string BufferTake(std::int32_t handle);

// Makes room for this many bytes of text in all, so that a caller who knows the final size saves the
// regrowth. The accounted capacity is not changed.
void BufferReserve(std::int32_t handle, std::size_t bytes);

// Empties the buffer, gives its storage back and frees the handle. Releasing a free handle is harmless.
void BufferRelease(std::int32_t handle);

// The used length and the capacity, in characters.
std::int32_t BufferUsedLength(std::int32_t handle);
std::int64_t BufferCapacity(std::int32_t handle);

} // namespace strBuffer_com
