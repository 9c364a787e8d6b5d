/*
 * Implements the out-of-line parts of RecordData: chunk growth, shared-text bookkeeping and
 * packing of a block, row and block creation, deletion and reset, plus the case folding, folded
 * comparison and number parsing that filters use. Texts are packed into per-field, per-block
 * chunks; a block is repacked into one chunk when overwrites leave more garbage than live text,
 * and a new block sizes its first chunk from the live bytes of the block before it. Folding takes
 * a fast path for ASCII and otherwise decodes UTF-8, lowering Latin-1 and a few Turkish capitals.
 */
#include "platform/db/RecordData.h"

#include <utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace db {

namespace {

// Smallest chunk taken, both as a new block's first chunk and after packing.
constexpr size_t kFirstChunk = 4096;

} // namespace

// Every call spends one credit, and the text is recorded only while a slot is free. Example: a
// column cycling through five short statuses fills the four slots with the first four; each cell
// of the fifth then spends a credit, so after 36 of them storeCell stops sharing for that block.
char* RecordData::Block::storeNewShared(std::string_view value, uint64_t head, uint64_t tail) {
    --shareCredit;
    char* where = store(value);
    if (sharedCount < kShareSlots) {
        sharedTexts[sharedCount] = where;
        sharedSizes[sharedCount] = static_cast<uint32_t>(value.size());
        sharedHeads[sharedCount] = head;
        sharedTails[sharedCount] = tail;
        ++sharedCount;
    }
    return where;
}

// Any room left in the previous chunk is abandoned. Example with a first chunk of 4096: later
// chunks take max(atLeast, 0, capacity / 2, 4096), giving 4096, then 4096, then 6144, as capacity
// grows 4096, 8192, 12288, 18432.
void RecordData::Block::addChunk(size_t atLeast) {
    // Each chunk adds half of what the block has, so a block takes a handful of chunks and leaves at most a
    // third of its bytes unused; a text longer than that gets a chunk of its own size.
    const size_t size = std::max({atLeast, nextChunk, capacity / 2, kFirstChunk});
    chunks.push_back(std::make_unique_for_overwrite<char[]>(size));
    free = chunks.back().get();
    room = size;
    capacity += size;
    nextChunk = 0;
}

// Shared texts are counted in stored but never in garbage, so live covers them, each once.
void RecordData::Block::compact(uint32_t used) {
    // The shared texts are copied once, first; then the cells of each point at its new copy.
    const size_t live = stored - garbage;
    auto packed = std::make_unique_for_overwrite<char[]>(std::max<size_t>(live, 1));
    char* out = packed.get();
    std::array<const char*, kShareSlots> moved{};
    for (uint32_t s = 0; s < sharedCount; ++s) {
        std::memcpy(out, sharedTexts[s], sharedSizes[s]);
        moved[s] = out;
        out += sharedSizes[s];
    }
    // Null and empty cells hold no bytes and keep their zero cells.
    for (uint32_t i = 0; i < used; ++i) {
        const uint32_t size = sizeAt(i);
        if (size == 0) {
            continue;
        }
        const char* text = textAt(i);
        // Shared cells are found by their old address, which is why sharedTexts is rewritten only
        // after this loop.
        if (isShared(i)) {
            for (uint32_t s = 0; s < sharedCount; ++s) {
                if (text == sharedTexts[s]) {
                    put(i, const_cast<char*>(moved[s]), size);
                    break;
                }
            }
            continue;
        }
        std::memcpy(out, text, size);
        put(i, out, size);
        out += size;
    }
    std::copy(moved.begin(), moved.begin() + sharedCount, sharedTexts.begin());
    // The old chunks are freed only now, once every cell points into packed; any view returned
    // earlier by cell() for this block is then stale.
    chunks.clear();
    chunks.push_back(std::move(packed));
    free = out;
    // room is 0, so the next store takes a fresh chunk sized from capacity / 2 or kFirstChunk.
    room = 0;
    capacity = std::max<size_t>(live, 1);
    stored = live;
    garbage = 0;
}

// Example: a VarChar with definedSize 50 gets 50; a LongVarChar or a text field with definedSize 0
// gets the largest uint32_t; a non-text field gets -1.
RecordData::RecordData(std::vector<FieldDef> defs) : fields(std::move(defs)), columns(fields.size()) {
    for (const FieldDef& def : fields) {
        const bool limited =
            def.definedSize > 0 && def.type != DataType::LongVarChar && def.type != DataType::LongVarWChar;
        int64_t bytes = -1;
        if (isTextType(def.type)) {
            bytes = limited ? def.definedSize : int64_t{std::numeric_limits<uint32_t>::max()};
        }
        quickBytes.push_back(bytes);
    }
}

// Reached from newRow at each block boundary and when rows nears the limit, so row numbers always
// fit in uint32_t.
uint32_t RecordData::newRowInNewBlock() {
    if (rows >= std::numeric_limits<uint32_t>::max()) {
        throw DbError("The record set is full.");
    }
    const auto row = static_cast<uint32_t>(rows);
    // At a boundary every field gets a new block at once, so lastBlocks and the deleted bits stay
    // one block per field.
    if (row % kBlockRows == 0) {
        lastBlocks.clear();
        for (auto& column : columns) {
            // A block usually holds about as much text as the one before it: one chunk of that size, with a
            // little to spare, is then all it needs.
            size_t firstChunk = kFirstChunk;
            if (!column.empty()) {
                const size_t before = column.back()->stored - column.back()->garbage;
                // Example: a block before holding 64000 live bytes gives a first chunk of 64000 +
                // 2000 = 66000.
                firstChunk = std::max(kFirstChunk, before + before / 32);
            }
            column.push_back(std::make_unique_for_overwrite<Block>());
            // All bits set, so cells are Null until an append clears the bit for a given value.
            column.back()->nulls.set();
            column.back()->nextChunk = firstChunk;
            lastBlocks.push_back(column.back().get());
        }
        deleted.addBlock();
    }
    ++live;
    ++rows;
    return row;
}

void RecordData::tooLong(int field) const {
    throw DbError("The value for field '" + fields[static_cast<size_t>(field)].name +
                  "' is too long to store.");
}

// Freeing a shared text would break the other cells that point at it, so only unshared bytes count
// as garbage; put also drops a wide entry.
void RecordData::setNull(int field, uint32_t row) {
    Block& b = block(field, row);
    const uint32_t at = row % kBlockRows;
    if (b.isShared(at)) {
        // the text stays for the other cells that read it
    } else {
        b.garbage += b.sizeAt(at);
    }
    b.put(at, nullptr, 0);
    b.nulls[at] = true;
    b.compactIfWasteful(rowsIn(row));
}

// When the last live row goes, reset drops every block; epoch then tells views the row numbers
// start over, and deletions tells them to recount.
void RecordData::markDeleted(uint32_t row) {
    deleted.set(row);
    --live;
    ++deletions;
    if (live == 0) {
        reset();
    }
}

// fields and quickBytes stay, and deletions is not cleared.
void RecordData::reset() {
    for (auto& column : columns) {
        column.clear();
    }
    lastBlocks.clear();
    deleted.clear();
    rows = 0;
    live = 0;
    ++epoch;
}

namespace {

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Latin-1 À to Þ move up by 0x20, skipping × at 0xD7; Ğ and Ş move to the next code point; İ
// becomes plain 'i'. Example: É (0xC9) becomes é (0xE9).
char32_t foldCodePoint(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z') {
        return cp + 0x20;
    }
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
        return cp + 0x20;
    }
    switch (cp) {
    case 0x011E: // Ğ
    case 0x015E: // Ş
        return cp + 1;
    case 0x0130: // İ
        return 'i';
    default:
        return cp;
    }
}

} // namespace

// The result may differ in length from the input: İ takes two bytes in UTF-8 and 'i' one.
std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (isAscii(text)) {
        for (const char c : text) {
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
        }
        return out;
    }
    auto it = text.begin();
    while (it != text.end()) {
        char32_t cp;
        try {
            cp = static_cast<char32_t>(utf8::next(it, text.end()));
        } catch (const utf8::exception&) {
            // Bytes that are no UTF-8 are compared as they are.
            out += *it++;
            continue;
        }
        utf8::append(foldCodePoint(cp), std::back_inserter(out));
    }
    return out;
}

// ASCII texts are compared byte by byte without building folded copies; a text that is a prefix of
// the other sorts first, as "ab" before "abc", and "abc" against "ABD" gives -1. The other path
// returns std::string::compare's signed result, not just -1, 0 or 1.
int compareFolded(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            char ca = a[i];
            char cb = b[i];
            ca = (ca >= 'A' && ca <= 'Z') ? static_cast<char>(ca + 0x20) : ca;
            cb = (cb >= 'A' && cb <= 'Z') ? static_cast<char>(cb + 0x20) : cb;
            if (ca != cb) {
                return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
            }
        }
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    return foldCase(a).compare(foldCase(b));
}

// Only blanks are trimmed, and one leading '+' is dropped because std::from_chars refuses it; the
// whole rest must be consumed. Example: " +2.5 " gives 2.5, "12abc" gives false.
bool parseNumber(std::string_view text, double& out) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace db
