#pragma once

#include "platform/db/Recordset.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// The rows behind a record set and its clones, kept by column in fixed blocks: a row costs one small string
// per field, growing never moves a value, and there is no spare capacity beyond the last block.
struct RecordData {
    static constexpr uint32_t kBlockRows = 4096;
    struct Block {
        std::array<std::string, kBlockRows> cells;
        std::bitset<kBlockRows> nulls;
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
    uint32_t appendRow();
    void markDeleted(uint32_t row);
    void reset();

    bool isNull(int field, uint32_t row) const { return block(field, row).nulls[row % kBlockRows]; }
    const std::string& cell(int field, uint32_t row) const { return block(field, row).cells[row % kBlockRows]; }
    void set(int field, uint32_t row, std::string_view value) {
        Block& b = block(field, row);
        b.cells[row % kBlockRows].assign(value.data(), value.size());
        b.nulls[row % kBlockRows] = false;
    }
    void setNull(int field, uint32_t row) {
        Block& b = block(field, row);
        b.cells[row % kBlockRows].clear();
        b.nulls[row % kBlockRows] = true;
    }

private:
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

bool isNumericType(DataType type);

}  // namespace db
