#pragma once

#include "platform/db/Recordset.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// The rows behind a record set and its clones, kept by column in fixed blocks of rows. The texts of one
// field in one block are packed one after another into a few large chunks, so a row costs no allocation of
// its own and adding rows never moves a stored text; only packing a block full of overwritten texts does.
struct RecordData {
    static constexpr uint32_t kBlockRows = 4096;
    // Below this much garbage a block is never packed: small sets edited in place are not worth it.
    static constexpr size_t kCompactAbove = 64 * 1024;

    struct Block {
        std::array<char*, kBlockRows> data{};
        std::array<uint32_t, kBlockRows> sizes{};  // 0 for Null
        std::bitset<kBlockRows> nulls;
        std::vector<std::unique_ptr<char[]>> chunks;
        char* free = nullptr;  // the unused tail of the last chunk
        size_t room = 0;
        size_t capacity = 0;   // bytes of all chunks
        size_t nextChunk = 0;  // size of the next chunk to take
        size_t stored = 0;     // bytes handed out, overwritten ones included
        size_t garbage = 0;    // of those, bytes no cell refers to any more

        // Copies value into the chunks and returns where it went. Nothing stored moves, so a value that
        // points into this block is still readable while it is copied.
        char* store(std::string_view value) {
            if (value.size() > room) {
                addChunk(value.size());
            }
            char* where = free;
            std::memcpy(where, value.data(), value.size());
            free += value.size();
            room -= value.size();
            stored += value.size();
            return where;
        }
        void addChunk(size_t atLeast);
        // Packs the live texts into one chunk once overwrites left more garbage than text.
        void compactIfWasteful() {
            if (garbage > kCompactAbove && garbage > stored - garbage) {
                compact();
            }
        }
        void compact();
    };

    std::vector<FieldDef> fields;
    std::vector<std::vector<std::unique_ptr<Block>>> columns;  // [field][row / kBlockRows]
    std::vector<bool> deleted;                                 // [row]
    uint64_t rows = 0;
    uint64_t live = 0;
    uint64_t epoch = 1;      // bumped when the storage is emptied after its last row was deleted
    uint64_t deletions = 0;  // bumped on every delete, so views know to recount
    bool readOnly = false;

    explicit RecordData(std::vector<FieldDef> defs);
    // Appends a row whose fields are all Null.
    uint32_t appendRow() {
        if (rows % kBlockRows == 0 || rows >= std::numeric_limits<uint32_t>::max()) {
            return appendRowInNewBlock();
        }
        deleted.push_back(false);
        ++live;
        return static_cast<uint32_t>(rows++);
    }
    // Gives a row just appended its first values, in field order; the values were checked and fit.
    void fillNew(uint32_t row, std::initializer_list<std::string_view> values) {
        const uint32_t at = row % kBlockRows;
        const size_t index = row / kBlockRows;
        size_t field = 0;
        for (const std::string_view value : values) {
            if (value.size() > std::numeric_limits<uint32_t>::max()) {
                tooLong(static_cast<int>(field));
            }
            Block& b = *columns[field++][index];
            if (!value.empty()) {
                b.data[at] = b.store(value);
                b.sizes[at] = static_cast<uint32_t>(value.size());
            }
            b.nulls[at] = false;
        }
    }
    void markDeleted(uint32_t row);
    void reset();

    bool isNull(int field, uint32_t row) const { return block(field, row).nulls[row % kBlockRows]; }
    // The text of a cell; empty for Null. It stays valid until the next write to the storage.
    std::string_view cell(int field, uint32_t row) const {
        const Block& b = block(field, row);
        const uint32_t at = row % kBlockRows;
        return {b.data[at], b.sizes[at]};
    }
    // A value may point into this storage, even into the cell it replaces.
    void set(int field, uint32_t row, std::string_view value) {
        if (value.size() > std::numeric_limits<uint32_t>::max()) {
            tooLong(field);
        }
        Block& b = block(field, row);
        const uint32_t at = row % kBlockRows;
        const auto size = static_cast<uint32_t>(value.size());
        if (size <= b.sizes[at]) {
            // The new text fits where the old one was (memmove: it may be a part of the old one).
            if (size > 0) {
                std::memmove(b.data[at], value.data(), size);
            }
            b.garbage += b.sizes[at] - size;
        } else {
            char* where = b.store(value);
            b.garbage += b.sizes[at];
            b.data[at] = where;
        }
        b.sizes[at] = size;
        b.nulls[at] = false;
        b.compactIfWasteful();
    }
    void setNull(int field, uint32_t row);

private:
    uint32_t appendRowInNewBlock();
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

}  // namespace db
