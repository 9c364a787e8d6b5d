#pragma once

#include "platform/db/Recordset.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace db {

// The rows behind a record set and its clones, kept by column in fixed blocks of rows. The texts of one
// field in one block are packed one after another into a few large chunks, so a row costs no allocation of
// its own and adding rows never moves a stored text; only packing a block full of overwritten texts does.
struct RecordData {
    static constexpr uint32_t kBlockRows = 4096;
    // Below this much garbage a block is never packed: small sets edited in place are not worth it.
    static constexpr size_t kCompactAbove = 64 * 1024;

    // Made with make_unique_for_overwrite: cells are written when a row is appended, not cleared for the
    // whole block up front; a row of the block not yet appended is never read.
    struct Block {
        // Where each cell's text is and its size in one word: the address in the low 48 bits and the size
        // in the high 16 (0 for Null). A text of kWideSize bytes or more, or one at an address that takes
        // more bits, has kWideSize there and its address and size in `wide`.
        static constexpr uint32_t kWideSize = 0xFFFF;
        static constexpr int kSizeShift = 48;
        static constexpr uint64_t kAddressMask = (uint64_t{1} << kSizeShift) - 1;
        std::array<uint64_t, kBlockRows> cells;
        std::unordered_map<uint32_t, std::pair<char*, uint32_t>> wide; // [row in the block]
        std::bitset<kBlockRows> nulls;                                 // all set when the block is made
        std::vector<std::unique_ptr<char[]>> chunks;
        char* free = nullptr; // the unused tail of the last chunk
        size_t room = 0;
        size_t capacity = 0;  // bytes of all chunks
        size_t nextChunk = 0; // size of the next chunk to take
        size_t stored = 0;    // bytes handed out, overwritten ones included
        size_t garbage = 0;   // of those, bytes no cell refers to any more

        // A column whose cells repeat a few short texts (a status, a type) stores each of them once per
        // block: the cells of such a text all point at one copy, which is never written in place nor
        // counted as garbage (a cell is shared when it points at one of sharedTexts). A column whose texts
        // do not repeat soon stops looking.
        static constexpr size_t kShareBytes = 16;
        static constexpr uint32_t kShareSlots = 4;
        std::array<const char*, kShareSlots> sharedTexts;
        // Each shared text's size (~0 for a free slot) and its bytes as two words (shortKey()), so that a
        // value is compared with all of them at once, without a branch per slot.
        std::array<uint32_t, kShareSlots> sharedSizes{~0U, ~0U, ~0U, ~0U};
        std::array<uint64_t, kShareSlots> sharedHeads{};
        std::array<uint64_t, kShareSlots> sharedTails{};
        uint32_t sharedCount = 0;
        int32_t shareCredit = 36; // a text not shared yet costs one; at 0 the block stops sharing

        // Copies value into the chunks and returns where it went. Nothing stored moves, so a value that
        // points into this block is still readable while it is copied.
        char* store(std::string_view value) {
            if (value.size() > room) {
                addChunk(value.size());
            }
            char* where = free;
            copyText(where, value.data(), value.size());
            free += value.size();
            room -= value.size();
            stored += value.size();
            return where;
        }
        // Stores the value of a cell of a row being appended, sharing the copy of the same short text when
        // the block holds one already.
        char* storeCell(std::string_view value) {
            if (shareCredit > 0 && value.size() <= kShareBytes) {
                return storeShared(value);
            }
            return store(value);
        }
        char* storeShared(std::string_view value) {
            uint64_t head;
            uint64_t tail;
            shortKey(value, head, tail);
            const auto size = static_cast<uint32_t>(value.size());
            // The slots of the same size and first bytes, then of those the one with the same last bytes.
            const auto slot = [&](uint32_t i) {
                return (static_cast<unsigned>(sharedSizes[i] == size) &
                        static_cast<unsigned>(sharedHeads[i] == head))
                       << i;
            };
            static_assert(kShareSlots == 4);
            for (unsigned candidates = slot(0) | slot(1) | slot(2) | slot(3); candidates != 0;
                 candidates &= candidates - 1) {
                const auto i = static_cast<size_t>(__builtin_ctz(candidates));
                if (sharedTails[i] == tail) {
                    return const_cast<char*>(sharedTexts[i]);
                }
            }
            return storeNewShared(value, head, tail);
        }
        char* storeNewShared(std::string_view value, uint64_t head, uint64_t tail);
        // Whether the cell points at a shared text.
        bool isShared(uint32_t at) const {
            const char* text = textAt(at);
            for (uint32_t i = 0; i < sharedCount; ++i) {
                if (text == sharedTexts[i]) {
                    return true;
                }
            }
            return false;
        }
        void addChunk(size_t atLeast);

        char* textAt(uint32_t at) const {
            const uint64_t cell = cells[at];
            if (cell >> kSizeShift == kWideSize) [[unlikely]] {
                return wide.at(at).first;
            }
            return reinterpret_cast<char*>(static_cast<uintptr_t>(cell & kAddressMask));
        }
        uint32_t sizeAt(uint32_t at) const {
            const auto size = static_cast<uint32_t>(cells[at] >> kSizeShift);
            if (size == kWideSize) [[unlikely]] {
                return wide.at(at).second;
            }
            return size;
        }
        std::string_view viewAt(uint32_t at) const {
            const uint64_t cell = cells[at];
            const auto size = static_cast<uint32_t>(cell >> kSizeShift);
            if (size == kWideSize) [[unlikely]] {
                const auto& [text, wideSize] = wide.at(at);
                return {text, wideSize};
            }
            return {reinterpret_cast<const char*>(static_cast<uintptr_t>(cell & kAddressMask)), size};
        }
        // Writes the cell of a row being appended.
        void putNew(uint32_t at, char* text, uint32_t size) {
            const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text));
            if (size < kWideSize && (address & ~kAddressMask) == 0) [[likely]] {
                cells[at] = address | uint64_t{size} << kSizeShift;
            } else {
                putWide(at, text, size);
            }
        }
        // Rewrites the cell of a row appended before.
        void put(uint32_t at, char* text, uint32_t size) {
            if (cells[at] >> kSizeShift == kWideSize) [[unlikely]] {
                wide.erase(at);
            }
            putNew(at, text, size);
        }
        void putWide(uint32_t at, char* text, uint32_t size) {
            cells[at] = uint64_t{kWideSize} << kSizeShift;
            wide[at] = {text, size};
        }
        // Packs the live texts into one chunk once overwrites left more garbage than text.
        // used: the rows of the block appended so far.
        void compactIfWasteful(uint32_t used) {
            if (garbage > kCompactAbove && garbage > stored - garbage) {
                compact(used);
            }
        }
        void compact(uint32_t used);
    };

    // The bytes of a text of at most 16 bytes as two words which, with its size, tell it from every other
    // such text: its first and its last 8 bytes (4 for a text of 4 to 7 bytes), which overlap when it is
    // shorter than 16; a text of fewer than 4 bytes whole in the first.
    static void shortKey(std::string_view text, uint64_t& head, uint64_t& tail) {
        const char* p = text.data();
        const size_t size = text.size();
        if (size >= 8) {
            std::memcpy(&head, p, 8);
            std::memcpy(&tail, p + size - 8, 8);
        } else if (size >= 4) {
            uint32_t first;
            uint32_t last;
            std::memcpy(&first, p, 4);
            std::memcpy(&last, p + size - 4, 4);
            head = first;
            tail = last;
        } else {
            head = 0;
            tail = 0;
            for (size_t i = 0; i < size; ++i) {
                head |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
            }
        }
    }

    // memcpy, with the short texts of most cells copied inline by two moves that may overlap.
    static void copyText(char* to, const char* from, size_t size) {
        if (size - 8 <= 8) { // 8 to 16 bytes
            uint64_t head;
            uint64_t tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + size - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + size - 8, &tail, 8);
        } else {
            std::memcpy(to, from, size);
        }
    }

    // One bit a row, grown a block of rows at a time: appending a row writes nothing here.
    class RowBits {
    public:
        bool operator[](uint32_t row) const { return (words[row / 64] >> (row % 64) & 1) != 0; }
        void set(uint32_t row) { words[row / 64] |= uint64_t{1} << (row % 64); }
        void addBlock() { words.resize(words.size() + kBlockRows / 64); }
        void clear() { words.clear(); }

    private:
        std::vector<uint64_t> words;
    };

    std::vector<FieldDef> fields;
    // [field]: the most bytes of a value whose characters need not be counted to know it fits: the defined
    // size of a limited text field (a text has no more characters than bytes), the most a cell stores for
    // an unlimited one, and -1 for the other types, whose values are always looked at.
    std::vector<int64_t> quickBytes;
    std::vector<std::vector<std::unique_ptr<Block>>> columns; // [field][row / kBlockRows]
    std::vector<Block*> lastBlocks;                           // [field]: the block rows are appended to
    RowBits deleted;                                          // [row]
    uint64_t rows = 0;
    uint64_t live = 0;
    uint64_t epoch = 1;     // bumped when the storage is emptied after its last row was deleted
    uint64_t deletions = 0; // bumped on every delete, so views know to recount
    bool readOnly = false;

    explicit RecordData(std::vector<FieldDef> defs);
    // Appends a row whose fields are all Null.
    uint32_t appendRow() {
        const uint32_t row = newRow();
        const uint32_t at = row % kBlockRows;
        for (Block* b : lastBlocks) {
            b->cells[at] = 0;
        }
        return row;
    }
    // Appends a row with values for its first fields in order, the others Null; the values were checked,
    // fit and are no longer than a cell stores (checkStorable()). A value may point into this storage:
    // appending never moves a stored text.
    uint32_t appendRow(std::initializer_list<std::string_view> values) {
        const uint32_t row = newRow();
        const uint32_t at = row % kBlockRows;
        Block* const* block = lastBlocks.data();
        for (const std::string_view value : values) {
            Block& b = **block++;
            const auto size = static_cast<uint32_t>(value.size());
            b.putNew(at, size == 0 ? nullptr : b.storeCell(value), size);
            b.nulls[at] = false;
        }
        for (; block != lastBlocks.data() + lastBlocks.size(); ++block) {
            (*block)->cells[at] = 0;
        }
        return row;
    }
    void markDeleted(uint32_t row);
    void reset();

    bool isNull(int field, uint32_t row) const { return block(field, row).nulls[row % kBlockRows]; }
    // The text of a cell; empty for Null. It stays valid until the next write to the storage.
    std::string_view cell(int field, uint32_t row) const {
        return block(field, row).viewAt(row % kBlockRows);
    }
    // A value may point into this storage, even into the cell it replaces.
    void set(int field, uint32_t row, std::string_view value) {
        if (value.size() > std::numeric_limits<uint32_t>::max()) {
            tooLong(field);
        }
        Block& b = block(field, row);
        const uint32_t at = row % kBlockRows;
        const auto size = static_cast<uint32_t>(value.size());
        const uint32_t old = b.sizeAt(at);
        if (b.sharedCount > 0 && b.isShared(at)) [[unlikely]] {
            // Other cells read that text: the new one goes elsewhere, and the old one stays.
            b.put(at, size > 0 ? b.store(value) : nullptr, size);
        } else if (size <= old) {
            // The new text fits where the old one was (memmove: it may be a part of the old one).
            char* where = b.textAt(at);
            if (size > 0) {
                std::memmove(where, value.data(), size);
            }
            b.garbage += old - size;
            b.put(at, where, size);
        } else {
            char* where = b.store(value);
            b.garbage += old;
            b.put(at, where, size);
        }
        b.nulls[at] = false;
        b.compactIfWasteful(rowsIn(row));
    }
    void setNull(int field, uint32_t row);
    // A value longer than a cell stores is a failure.
    void checkStorable(int field, std::string_view value) const {
        if (value.size() > std::numeric_limits<uint32_t>::max()) {
            tooLong(field);
        }
    }

private:
    // Takes the next row number; its cells are not written yet.
    uint32_t newRow() {
        if (rows % kBlockRows == 0 || rows >= std::numeric_limits<uint32_t>::max()) {
            return newRowInNewBlock();
        }
        ++live;
        return static_cast<uint32_t>(rows++);
    }
    uint32_t newRowInNewBlock();
    // The rows appended so far to the block of a row.
    uint32_t rowsIn(uint32_t row) const {
        const uint64_t first = row - row % kBlockRows;
        return static_cast<uint32_t>(std::min<uint64_t>(kBlockRows, rows - first));
    }
    [[noreturn]] void tooLong(int field) const;
    Block& block(int field, uint32_t row) const {
        return *columns[static_cast<size_t>(field)][row / kBlockRows];
    }
};

// Lower-cases A-Z and the upper-case letters of Latin-1 and Turkish, for comparisons that ignore case.
std::string foldCase(std::string_view text);

// Compares two texts ignoring case as foldCase() does: <0, 0 or >0.
int compareFolded(std::string_view a, std::string_view b);

// Parses a number as the numeric field types hold it; false when the text is not one.
bool parseNumber(std::string_view text, double& out);

inline bool isNumericType(DataType type) {
    switch (type) {
    case DataType::SmallInt:
    case DataType::Integer:
    case DataType::BigInt:
    case DataType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace db
