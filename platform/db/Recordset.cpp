/*
 * Keeps an in-memory table of text cells behind a cursor. Fields are declared with appendField()
 * and open() then starts empty storage, or open(sql, connection) copies every row of a SQLite
 * query into read-only storage. The storage, a RecordData, is held by shared pointer, so clones
 * share it. Each Recordset keeps its own view, a vector of storage row numbers chosen and ordered
 * by the filter and sort, and a cursor m_pos into that view: -1 is before the first row and the
 * view size is after the last. Deletions only mark rows, so views keep dead entries and count live
 * ones in m_viewLive, while each reading or moving call first runs sync() to catch up on rows
 * added or deleted through any view of the same storage. Writes check values first, through a
 * branch-free test for short plain UTF-8 text and otherwise through checkValue().
 */
#include "platform/db/Recordset.h"

#include "platform/db/Connection.h"
#include "platform/db/Filter.h"
#include "platform/db/RecordData.h"
#include "platform/db/Statement.h"

#include <sqlite3.h>
#include <utf8.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace db {

namespace {

// Texts of the DbError thrown for the wrong state; kNoCurrent serves an empty view, a cursor at
// either end and a cursor resting on a deleted row alike.
const char* const kClosed = "Operation is not allowed when the object is closed.";
const char* const kOpen = "Operation is not allowed when the object is open.";
const char* const kNoCurrent =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
    "current record.";
const char* const kNoItem =
    "Item cannot be found in the collection corresponding to the requested name or ordinal.";

// Bytes before the first that is not ASCII.
size_t asciiPrefix(const char* p, size_t size) {
    size_t at = 0;
#if defined(__SSE2__)
    // Below sixteen bytes no vector load fits inside the text, so short texts go straight to the
    // word loop further down.
    if (size >= 16) {
        // Sixty-four bytes per test while they are all ASCII; the sixteen-byte steps below find where not.
        for (; at + 64 <= size; at += 64) {
            const auto* v = reinterpret_cast<const __m128i*>(p + at);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                             _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
            if (_mm_movemask_epi8(any) != 0) {
                break;
            }
        }
        // Resumes at the first 64-byte block with a high bit, or at the tail, and finds the exact
        // byte in sixteen-byte steps; movemask gives one bit per byte, so the lowest set bit is
        // the first byte of 0x80 or above.
        for (; at + 16 <= size; at += 16) {
            const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)));
            if (high != 0) {
                return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
            }
        }
        // The last sixteen bytes, overlapping what was read: the bytes before `at` are known to be ASCII.
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16)));
        // For 20 bytes with bytes 0-15 plain, the last load covers bytes 4-19; a high byte 18 sits
        // in lane 14 and gives 4 + 14 = 18, and lanes 0-11 cannot be set since those bytes already
        // passed.
        return high == 0 ? size : size - 16 + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    }
#endif
    // Eight bytes at a time through memcpy, which reads an unaligned word without breaking
    // aliasing rules; a word with any top bit set stops the loop and the byte loop then finds the
    // exact byte.
    for (; size - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, p + at, 8);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
    }
    while (at < size && static_cast<unsigned char>(p[at]) < 0x80) {
        ++at;
    }
    return at;
}

// Characters in a UTF-8 text, or -1 when it is not valid UTF-8. Runs of ASCII, the common case, are
// counted sixteen bytes at a time.
long utf8Length(std::string_view text) {
    // Only the part after the ASCII prefix is validated and walked; the prefix adds one character
    // per byte. For four bytes, two ASCII and then one two-byte sequence, the prefix is 2 and the
    // rest one character, giving 3.
    const size_t ascii = asciiPrefix(text.data(), text.size());
    if (ascii == text.size()) {
        return static_cast<long>(ascii);
    }
    const char* const p = text.data() + ascii;
    const char* const end = text.data() + text.size();
    // Validation comes first because the unchecked distance assumes well-formed input.
    if (utf8::find_invalid(p, end) != end) {
        return -1;
    }
    return static_cast<long>(ascii) + static_cast<long>(utf8::unchecked::distance(p, end));
}

#if defined(__SSE2__)
// The lanes of v that break a text of ASCII and two-byte UTF-8 sequences, prev holding in each lane the byte
// before v's: a byte of 0x80 and above that is neither a continuation byte (0x80-0xBF) nor the lead of a
// two-byte sequence (0xC2-0xDF), and a continuation byte that does not follow a lead or a byte after a
// lead that is no continuation byte. As signed bytes 0x80-0xBF are -128..-65 and 0xC2-0xDF are -62..-33.
inline __m128i isLead(__m128i x) {
    // Signed compare: -62..-33 are the bytes 0xC2-0xDF; 0xC0 and 0xC1 are left out because they
    // can only start overlong encodings.
    return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-63)), _mm_cmplt_epi8(x, _mm_set1_epi8(-32)));
}

inline __m128i isCont(__m128i x) {
    // Below -64 means -128..-65, the bytes 0x80-0xBF.
    return _mm_cmplt_epi8(x, _mm_set1_epi8(-64));
}

inline __m128i brokenLanes(__m128i v, __m128i prev, __m128i& lead) {
    // lead goes back through the reference so the caller can check, after the last chunk, that the
    // text does not end on a lead.
    const __m128i cont = isCont(v);
    lead = isLead(v);
    // Bytes with the top bit set (negative as signed) that are neither continuation nor lead.
    const __m128i other = _mm_andnot_si128(_mm_or_si128(cont, lead), _mm_cmplt_epi8(v, _mm_setzero_si128()));
    // A continuation with no lead before it and a lead followed by something other than a
    // continuation are both the xor of the two masks.
    return _mm_or_si128(other, _mm_xor_si128(cont, isLead(prev)));
}
#endif

// True for a text of ASCII and two-byte UTF-8 sequences only (the letters of Turkish and the other Latin
// alphabets), which is valid UTF-8 for certain; false for any other text, valid or not, which checkValue()
// then looks at closely. The bytes are checked with no branch on what they are: a text of up to sixteen
// bytes takes two loads that may overlap and never reach outside it, and each byte is compared with the one
// before it.
inline bool isPlainUtf8(std::string_view text) {
    const char* const p = text.data();
    const size_t n = text.size();
#if defined(__SSE2__)
    // Up to sixteen bytes fit one vector, built from scalar loads so nothing past the text is
    // read.
    if (n <= 16) {
        uint64_t lo;
        uint64_t hi = 0; // bytes n-8..n-1 from eight bytes on
        if (n >= 8) {
            std::memcpy(&lo, p, 8);
            // For nine to fifteen bytes the two words overlap: with n = 10, lanes 0-7 hold bytes
            // 0-7 and lanes 8-15 bytes 2-9.
            std::memcpy(&hi, p + n - 8, 8);
        } else if (n >= 4) {
            // The two halves overlap on the same bytes, so or-ing them in place gives the text.
            uint32_t head;
            uint32_t tail;
            std::memcpy(&head, p, 4);
            std::memcpy(&tail, p + n - 4, 4);
            // For n = 5, head fills lanes 0-3 and tail, bytes 1-4, lands in lanes 1-4; lanes 5-15
            // stay 0.
            lo = head | static_cast<uint64_t>(tail) << (8 * (n - 4));
        } else if (n > 0) {
            const auto byte = [p](size_t i) {
                return static_cast<uint64_t>(static_cast<unsigned char>(p[i]));
            };
            // Bytes 0, n/2 and n-1 cover every byte of a one- to three-byte text in its own lane:
            // for n = 3 they are lanes 0, 1 and 2, and for n = 1 all three are byte 0 in lane 0.
            lo = byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
        } else {
            return true;
        }
        // One bit a lane. Lanes 1-7 follow lanes 0-6 and lanes 9-15 lanes 8-14; lane 8, byte n-8, follows
        // byte n-9, which is lane n-9 from nine bytes on. Below eight bytes the lanes after the text hold 0,
        // which no lead may be followed by; from eight on the last byte is lane 15, which may not be a lead.
        const __m128i v = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
        const auto high = static_cast<uint32_t>(_mm_movemask_epi8(v));
        const auto cont = static_cast<uint32_t>(_mm_movemask_epi8(isCont(v)));
        const auto lead = static_cast<uint32_t>(_mm_movemask_epi8(isLead(v)));
        // For n = 10, lane 8 holds byte 2, whose predecessor byte 1 sits in lane 1 = n - 9. At
        // exactly eight bytes lane 8 is byte 0 again, which has no predecessor, so no bit is
        // carried.
        const uint32_t crossing = n > 8 ? (lead >> (n - 9) & 1) << 8 : 0;
        // Shifting by one moves each lane's lead bit to the lane after it; the mask drops the bits
        // that would land in lanes 0 and 8, whose predecessors are not the lanes just before them.
        const uint32_t leadBefore = (lead << 1 & 0xFEFE) | crossing;
        // Three failure masks: high bytes that are neither continuation nor lead, continuations
        // that disagree with whether a lead came before, and a lead in the final lane.
        return ((high & ~(cont | lead)) | (cont ^ leadBefore) | (lead & 0x8000)) == 0;
    }
    // Longer texts: sixteen bytes at a time beside the sixteen before them shifted by one, the last sixteen
    // overlapping the step before; the last byte, in lane 15, may not be a lead.
    const auto at = [p](size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
    __m128i lead;
    const __m128i first = at(0);
    // The first chunk's predecessors come from shifting it up one byte, which puts 0 before byte
    // 0, so a leading continuation is caught.
    int bad = _mm_movemask_epi8(brokenLanes(first, _mm_slli_si128(first, 1), lead));
    // The strict i + 16 < n leaves at least one byte for the final overlapping chunk: for n = 40
    // the loop reads bytes 16-31, and the last step reads bytes 24-39 against bytes 23-38.
    for (size_t i = 16; i + 16 < n; i += 16) {
        bad |= _mm_movemask_epi8(brokenLanes(at(i), at(i - 1), lead));
    }
    // n is above sixteen here, so n - 17 is a valid start.
    bad |= _mm_movemask_epi8(brokenLanes(at(n - 16), at(n - 17), lead));
    // lead now holds the last chunk's leads, whose lane 15 is byte n-1.
    return (bad | (_mm_movemask_epi8(lead) & 0x8000)) == 0;
#else
    // Scalar form of the same rule: a continuation must follow a lead and every lead must be
    // followed by one; prevLead is 1 just after a lead.
    unsigned prevLead = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        const unsigned cont = b >= 0x80 && b <= 0xBF;
        const unsigned lead = b >= 0xC2 && b <= 0xDF;
        if ((b >= 0x80 && !cont && !lead) || cont != prevLead) {
            return false;
        }
        prevLead = lead;
    }
    // A text ending on a lead is an incomplete sequence.
    return prevLead == 0;
#endif
}

// The common case of checkValue() decided with no branch on the bytes: a text field, a text of ASCII and
// two-byte sequences (Turkish letters among them), and no more bytes than the field holds characters, so
// no more characters either (quickBytes: RecordData::quickBytes of the field). Anything else, and every
// failure, goes through checkValue(), which counts.
inline bool fitsQuickly(int64_t quickBytes, std::string_view value) {
    return static_cast<int64_t>(value.size()) <= quickBytes && isPlainUtf8(value);
}

// Strips only spaces and tabs from both ends, so newlines stay; the result is a view into the same
// text and lives only as long as it does.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The field type a declared column type stands for, and its size when the declaration gives one.
FieldDef fieldFromColumn(const char* name, const char* declared) {
    FieldDef def;
    def.name = name != nullptr ? name : "";
    // sqlite3_column_decltype gives null for a column with no declared type, such as an
    // expression, which arrives here as an empty declaration. The tests run on the folded text in
    // order, and the first match wins: "bigint" is Integer and "datetime" is Date.
    const std::string decl = foldCase(declared != nullptr ? declared : "");
    if (decl.find("int") != std::string::npos) {
        def.type = DataType::Integer;
        def.definedSize = 4;
    } else if (decl.find("real") != std::string::npos || decl.find("floa") != std::string::npos ||
               decl.find("doub") != std::string::npos) {
        def.type = DataType::Double;
        def.definedSize = 8;
    } else if (decl.find("date") != std::string::npos || decl.find("time") != std::string::npos) {
        def.type = DataType::Date;
        def.definedSize = 8;
    } else {
        def.type = DataType::VarWChar;
        def.definedSize = 255;
        // Any other declaration is text of 255 characters unless it names a size in parentheses:
        // "varchar(40)" gives 40, read by from_chars up to the closing parenthesis. A size that
        // does not parse or is not positive keeps 255.
        const auto open = decl.find('(');
        if (open != std::string::npos) {
            int size = 0;
            const auto [end, ec] = std::from_chars(decl.data() + open + 1, decl.data() + decl.size(), size);
            if (ec == std::errc() && size > 0) {
                def.definedSize = size;
            }
        } else if (decl.empty() || decl.find("memo") != std::string::npos ||
                   decl.find("clob") != std::string::npos) {
            def.type = DataType::LongVarWChar;
            def.definedSize = 0;
        }
    }
    return def;
}

// Turns a non-null column into the text kept in cells; open() never calls it for NULL.
std::string columnText(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: {
        char buffer[64];
        const auto [end, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_double(stmt, column));
        return std::string(buffer, ec == std::errc() ? end : buffer);
    }
    default: {
        // sqlite3_column_blob is called before sqlite3_column_bytes so the count matches the bytes
        // returned; text columns land here too, as their raw bytes, and a null pointer becomes an
        // empty string.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return std::string(bytes != nullptr ? bytes : "",
                           static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------- FieldRef

const FieldDef& FieldRef::def() const {
    return m_rs->fieldDef(m_index);
}

bool FieldRef::isNull() const {
    // requireCurrent() syncs the view and throws kNoCurrent when there is no live current row, so
    // currentRow() indexes within the view.
    m_rs->requireCurrent();
    return m_rs->m_data->isNull(m_index, m_rs->currentRow());
}

std::string_view FieldRef::text() const {
    m_rs->requireCurrent();
    const uint32_t row = m_rs->currentRow();
    if (m_rs->m_data->isNull(m_index, row)) {
        throw DbError("Invalid use of Null (field '" + name() + "').");
    }
    return m_rs->m_data->cell(m_index, row);
}

std::optional<std::string> FieldRef::value() const {
    if (isNull()) {
        return std::nullopt;
    }
    // Copied, so the result stays valid after later writes to the cell.
    return std::string(text());
}

long long FieldRef::toInt() const {
    // Spaces and tabs around the number are allowed, nothing else: " 42 " gives 42, while "42.0",
    // "+42", an empty text or a number beyond long long throws, since from_chars stops at the
    // point, rejects a plus sign and reports out of range.
    const std::string_view value = trimmed(text());
    long long result = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
        throw DbError("Type mismatch: '" + std::string(value) + "' is not a whole number (field '" + name() +
                      "').");
    }
    return result;
}

FieldRef& FieldRef::operator=(std::string_view value) {
    m_rs->writeValue(m_index, value);
    return *this;
}

FieldRef& FieldRef::operator=(long long value) {
    // Stored as decimal text and checked against the field type like any text, so 40000 written to
    // a SmallInt field overflows.
    const std::string text = std::to_string(value);
    m_rs->writeValue(m_index, std::string_view(text));
    return *this;
}

void FieldRef::setNull() {
    // nullopt skips checkValue() in writeValue() and clears the cell instead.
    m_rs->writeValue(m_index, std::nullopt);
}

// ---------------------------------------------------------------------------------------------- RowRef

void RowRef::noSuchField() {
    throw DbError(kNoItem);
}

void RowRef::nullAsText(int field) const {
    // The message names the field, looked up through this recordset's definitions.
    throw DbError("Invalid use of Null (field '" + m_rs->fieldDef(field).name + "').");
}

// --------------------------------------------------------------------------------------------- Recordset

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

void Recordset::appendField(const std::string& name, DataType type, int definedSize) {
    // Fields can only be defined while closed, since open storage is laid out from m_fields. Names
    // compare folded through fieldIndex(), so "Name" and "NAME" count as duplicates; a defined
    // size of 0 is allowed.
    if (m_data) {
        throw DbError(kOpen);
    }
    if (name.empty()) {
        throw DbError("A field needs a name.");
    }
    if (definedSize < 0) {
        throw DbError("The defined size of field '" + name + "' is negative.");
    }
    if (fieldIndex(name) >= 0) {
        throw DbError("The field '" + name + "' already exists.");
    }
    m_fields.push_back(FieldDef{name, type, definedSize});
}

int Recordset::fieldCount() const {
    return static_cast<int>(m_fields.size());
}

const FieldDef& Recordset::fieldDef(int index) const {
    if (index < 0 || index >= fieldCount()) {
        throw DbError(kNoItem);
    }
    return m_fields[static_cast<size_t>(index)];
}

int Recordset::fieldIndex(std::string_view name) const {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        // The length test is a cheap first filter, so only names of equal byte length are compared
        // folded; the first match wins and -1 means none.
        if (m_fields[i].name.size() == name.size() && compareFolded(m_fields[i].name, name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

FieldRef Recordset::field(std::string_view name) {
    const int index = fieldIndex(name);
    if (index < 0) {
        throw DbError(std::string(kNoItem) + " (" + std::string(name) + ")");
    }
    return FieldRef(*this, index);
}

FieldRef Recordset::field(int index) {
    fieldDef(index); // range check
    return FieldRef(*this, index);
}

void Recordset::open() {
    if (m_data) {
        throw DbError(kOpen);
    }
    if (m_fields.empty()) {
        throw DbError("The record set has no fields to open.");
    }
    // Fresh, empty storage laid out from the defined fields; filter, sort and adding state from an
    // earlier opening are dropped.
    m_data = std::make_shared<RecordData>(m_fields);
    m_filterText.clear();
    m_filterExpr.reset();
    m_sortText.clear();
    m_sortKeys.clear();
    m_adding = false;
    rebuildView();
}

void Recordset::open(const std::string& sql, Connection& connection) {
    if (m_data) {
        throw DbError(kOpen);
    }
    sqlite3* db = connection.handle();
    // Everything is built in locals and the members are set only after the last row, so a failing
    // prepare or step throws with the recordset still closed and its field list untouched.
    auto stmt = detail::prepareSingle(db, sql);
    const int columns = sqlite3_column_count(stmt.get());
    std::vector<FieldDef> defs;
    for (int c = 0; c < columns; ++c) {
        defs.push_back(
            fieldFromColumn(sqlite3_column_name(stmt.get(), c), sqlite3_column_decltype(stmt.get(), c)));
    }
    auto data = std::make_shared<RecordData>(defs);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const uint32_t row = data->appendRow();
        for (int c = 0; c < columns; ++c) {
            // A NULL column is not set, so its cell keeps whatever appendRow() gave it.
            if (sqlite3_column_type(stmt.get(), c) != SQLITE_NULL) {
                data->set(c, row, columnText(stmt.get(), c));
            }
        }
    }
    if (rc != SQLITE_DONE) {
        throw DbError(detail::lastError(db));
    }
    // Query results can be read, sorted and filtered, but requireWritable() rejects every write.
    data->readOnly = true;
    m_fields = std::move(defs);
    m_data = std::move(data);
    m_filterText.clear();
    m_filterExpr.reset();
    m_sortText.clear();
    m_sortKeys.clear();
    m_adding = false;
    rebuildView();
}

void Recordset::close() {
    if (!m_data) {
        throw DbError(kClosed);
    }
    // Fields that came from a query go with its result; fields declared by appendField() stay so
    // open() can be called again.
    if (m_data->readOnly) {
        m_fields.clear();
    }
    // Only this recordset's reference is dropped; clones keep the storage alive.
    m_data.reset();
    m_view.clear();
    m_view.shrink_to_fit();
    m_pos = -1;
    m_onDeleted = false;
    m_viewLive = 0;
    m_adding = false;
}

ObjectState Recordset::state() const {
    return m_data ? ObjectState::Open : ObjectState::Closed;
}

bool Recordset::readOnly() const {
    requireOpen("readOnly");
    return m_data->readOnly;
}

void Recordset::requireOpen(const char* /*operation*/) const {
    if (!m_data) {
        throw DbError(kClosed);
    }
}

// Kept out of line and cold so the inline requireWritable() stays two tests on the write paths.
[[noreturn, gnu::cold]] static void throwClosed() {
    throw DbError(kClosed);
}

[[noreturn, gnu::cold]] static void throwReadOnly() {
    throw DbError("Current Recordset does not support updating. This may be a limitation of the provider, or "
                  "of the selected locktype.");
}

inline void Recordset::requireWritable() const {
    if (!m_data) {
        throwClosed();
    }
    if (m_data->readOnly) {
        throwReadOnly();
    }
}

void Recordset::requireCurrent() const {
    requireOpen("read");
    sync();
    // The cursor must lie inside the view, not rest on a row this view deleted, and point at a row
    // not deleted through any view.
    if (m_onDeleted || m_pos < 0 || m_pos >= static_cast<long>(m_view.size()) ||
        m_data->deleted[m_view[static_cast<size_t>(m_pos)]]) {
        throw DbError(kNoCurrent);
    }
}

uint32_t Recordset::currentRow() const {
    // No checks: callers run requireCurrent() first.
    return m_view[static_cast<size_t>(m_pos)];
}

bool Recordset::passes(uint32_t row) const {
    // With no filter every row passes.
    return !m_filterExpr || m_filterExpr->matches(*m_data, row);
}

inline void Recordset::sync() const {
    const RecordData& d = *m_data;
    // A mismatch in any of the three counters means the storage changed since this view last
    // looked; otherwise nothing is done.
    if (m_seenEpoch != d.epoch || m_seenRows != d.rows || m_seenDeletions != d.deletions) {
        syncChanges();
    }
}

void Recordset::syncChanges() const {
    const RecordData& d = *m_data;
    if (m_seenEpoch != d.epoch) {
        // Every row went away through some view; this one starts over, empty.
        m_view.clear();
        m_seenRows = 0;
        m_viewLive = 0;
        // Position 0 of an empty view reads as EOF.
        m_pos = 0;
        m_seenEpoch = d.epoch;
        m_seenDeletions = d.deletions;
    }
    if (m_seenRows < d.rows) {
        // New rows join the end of the view whether or not a sort is set, and only when they pass
        // the filter and are not already deleted. A cursor that was at EOF stays at EOF past them;
        // any other cursor keeps its place.
        const bool atEnd = m_pos >= static_cast<long>(m_view.size());
        for (uint64_t r = m_seenRows; r < d.rows; ++r) {
            const auto row = static_cast<uint32_t>(r);
            if (!d.deleted[row] && passes(row)) {
                m_view.push_back(row);
                ++m_viewLive;
            }
        }
        m_seenRows = d.rows;
        if (atEnd) {
            m_pos = static_cast<long>(m_view.size());
        }
    }
    // Deletions made elsewhere leave their rows in this view; only the live count is redone.
    if (m_seenDeletions != d.deletions) {
        m_viewLive = static_cast<long>(
            std::count_if(m_view.begin(), m_view.end(), [&d](uint32_t row) { return !d.deleted[row]; }));
        m_seenDeletions = d.deletions;
    }
}

// Rebuilds from scratch: every live row that passes the filter, in storage order, then stably
// sorted, with the cursor back on the first entry.
void Recordset::rebuildView() const {
    const RecordData& d = *m_data;
    m_view.clear();
    m_view.reserve(static_cast<size_t>(d.live));
    for (uint64_t r = 0; r < d.rows; ++r) {
        const auto row = static_cast<uint32_t>(r);
        if (!d.deleted[row] && passes(row)) {
            m_view.push_back(row);
        }
    }
    if (!m_sortKeys.empty()) {
        // Keys compare in the order given. Nulls come before values ascending and after them
        // descending; numeric fields compare as parsed doubles, others folded as text; ties keep
        // storage order because the sort is stable. One descending key over 5, null, 3 gives 5, 3,
        // null.
        std::stable_sort(m_view.begin(), m_view.end(), [this, &d](uint32_t a, uint32_t b) {
            for (const auto& [field, descending] : m_sortKeys) {
                const bool nullA = d.isNull(field, a);
                const bool nullB = d.isNull(field, b);
                int cmp;
                if (nullA || nullB) {
                    cmp = nullA == nullB ? 0 : (nullA ? -1 : 1);
                } else if (isNumericType(d.fields[static_cast<size_t>(field)].type)) {
                    double x = 0;
                    double y = 0;
                    parseNumber(d.cell(field, a), x);
                    parseNumber(d.cell(field, b), y);
                    cmp = x < y ? -1 : (x > y ? 1 : 0);
                } else {
                    cmp = compareFolded(d.cell(field, a), d.cell(field, b));
                }
                if (cmp != 0) {
                    return descending ? cmp > 0 : cmp < 0;
                }
            }
            return false;
        });
    }
    // Counters are taken now so the next sync() sees nothing new.
    m_viewLive = static_cast<long>(m_view.size());
    m_seenRows = d.rows;
    m_seenEpoch = d.epoch;
    m_seenDeletions = d.deletions;
    m_pos = 0;
    m_onDeleted = false;
}

void Recordset::compactView() const {
    // Nothing to drop when every entry is live.
    if (m_viewLive == static_cast<long>(m_view.size())) {
        return;
    }
    const RecordData& d = *m_data;
    long newPos = -1;
    std::vector<uint32_t> kept;
    kept.reserve(static_cast<size_t>(m_viewLive));
    for (size_t i = 0; i < m_view.size(); ++i) {
        // newPos is the number of live rows kept before the cursor, so a cursor on a deleted row
        // lands on the next live one: [a, b deleted, c] with the cursor on b becomes [a, c] with
        // the cursor on c. A cursor at -1 stays -1.
        if (static_cast<long>(i) == m_pos) {
            newPos = static_cast<long>(kept.size());
        }
        if (!d.deleted[m_view[i]]) {
            kept.push_back(m_view[i]);
        }
    }
    // A cursor at or past the end stays at the new end, EOF.
    if (m_pos >= static_cast<long>(m_view.size())) {
        newPos = static_cast<long>(kept.size());
    }
    m_view = std::move(kept);
    m_pos = newPos;
}

void Recordset::skipDeletedForward() const {
    const auto size = static_cast<long>(m_view.size());
    // Stops at the first live row or at the view size, which is EOF.
    while (m_pos < size && m_data->deleted[m_view[static_cast<size_t>(m_pos)]]) {
        ++m_pos;
    }
}

void Recordset::skipDeletedBackward() const {
    // Stops at the first live row or at -1, which is BOF.
    while (m_pos >= 0 && m_data->deleted[m_view[static_cast<size_t>(m_pos)]]) {
        --m_pos;
    }
}

void Recordset::addNew() {
    requireWritable();
    // Sync first: appendToView() takes the storage row count as already seen, so rows added
    // elsewhere must be in the view before it.
    sync();
    m_adding = false;
    appendToView(m_data->appendRow());
}

// Makes a row just appended the current one; the view was in step with the storage before it came.
inline void Recordset::appendToView(uint32_t row) {
    // The new row joins the view even if the filter would reject it or a sort would place it
    // elsewhere, and becomes current; updating m_seenRows keeps sync() from adding it a second
    // time.
    m_view.push_back(row);
    ++m_viewLive;
    m_seenRows = m_data->rows;
    m_pos = static_cast<long>(m_view.size()) - 1;
    m_onDeleted = false;
    m_adding = true;
}

// Flattened: filling a basket calls this once a row, and the calls it makes cost more than their work.
[[gnu::flatten]] void Recordset::addNew(std::initializer_list<std::string_view> values) {
    requireWritable();
    // Fewer values than fields are allowed; more fail before anything is checked or stored.
    if (values.size() > m_fields.size()) {
        throw DbError(kNoItem);
    }
    const int64_t* quickBytes = m_data->quickBytes.data();
    // Every value is checked before the row is appended, so a bad value throws with the storage
    // unchanged; only values failing the quick test take the full check and the storage's own
    // check.
    for (int field = 0; const std::string_view value : values) {
        if (!fitsQuickly(quickBytes[field], value)) [[unlikely]] {
            checkValue(m_fields[static_cast<size_t>(field)], value);
            m_data->checkStorable(field, value);
        }
        ++field;
    }
    sync();
    m_adding = false;
    appendToView(m_data->appendRow(values));
}

void Recordset::update() {
    // Values reach the storage as they are set, so update only ends the adding state that
    // cancelUpdate() would undo.
    requireWritable();
    m_adding = false;
}

void Recordset::updateBatch() {
    // Same as update(): no changes are pending.
    requireWritable();
    m_adding = false;
}

void Recordset::cancelUpdate() {
    requireWritable();
    // Only a row added by addNew() and not yet updated is taken back: it is deleted and the cursor
    // moves to the last live row. Otherwise nothing changes, since written values are already
    // stored.
    if (m_adding) {
        m_adding = false;
        deleteCurrent();
        moveLast();
    }
}

void Recordset::deleteCurrent() {
    requireWritable();
    requireCurrent();
    m_adding = false;
    // The storage marks the row; the view keeps its entry so the cursor can stay in place.
    m_data->markDeleted(currentRow());
    --m_viewLive;
    // This view's live count was lowered directly and the deletion counter is taken, so sync()
    // does not recount for a deletion made here.
    m_seenDeletions = m_data->deletions;
    if (m_seenEpoch != m_data->epoch) {
        sync(); // that was the last row: the storage was emptied
    }
    // The cursor rests on the deleted row: reads then throw kNoCurrent, and moveNext() or
    // movePrevious() step on from here instead of throwing.
    m_onDeleted = true;
}

void Recordset::checkValue(const FieldDef& def, std::string_view value) {
    // Text is measured in characters, not bytes, and long text types or a size of 0 have no length
    // limit; types that are neither text nor numeric pass unchecked.
    if (isTextType(def.type)) {
        const long length = utf8Length(value);
        if (length < 0) {
            throw DbError("The value for field '" + def.name + "' is not valid UTF-8 text.");
        }
        if (def.definedSize > 0 && def.type != DataType::LongVarChar && def.type != DataType::LongVarWChar) {
            if (length > def.definedSize) {
                throw DbError("The value is too long for field '" + def.name +
                              "': " + std::to_string(length) + " characters, at most " +
                              std::to_string(def.definedSize) + " allowed.");
            }
        }
    } else if (isNumericType(def.type)) {
        double number = 0;
        if (!parseNumber(value, number)) {
            throw DbError("Type mismatch: '" + std::string(value) + "' is not a number (field '" + def.name +
                          "').");
        }
        // Limits are the signed 16- and 32-bit ranges: for SmallInt, 32767 and -32768 pass while
        // 32768 and -32769 overflow. Other numeric types accept any finite double.
        const double limit = def.type == DataType::SmallInt  ? 32767.0
                             : def.type == DataType::Integer ? 2147483647.0
                                                             : std::numeric_limits<double>::max();
        if (number > limit || number < -limit - 1) {
            throw DbError("Overflow: " + std::string(value) + " does not fit field '" + def.name + "'.");
        }
    }
}

void Recordset::writeValue(int field, std::optional<std::string_view> value) {
    requireWritable();
    requireCurrent();
    const FieldDef& def = fieldDef(field);
    // A null needs no check, and a value that passes the quick test skips checkValue().
    if (value && !fitsQuickly(m_data->quickBytes[static_cast<size_t>(field)], *value)) {
        checkValue(def, *value);
    }
    const uint32_t row = currentRow();
    if (value) {
        m_data->set(field, row, *value);
    } else {
        m_data->setNull(field, row);
    }
}

void Recordset::moveFirst() {
    requireOpen("moveFirst");
    sync();
    m_onDeleted = false;
    // On an empty or all-deleted view this ends at the view size, EOF.
    m_pos = 0;
    skipDeletedForward();
}

void Recordset::moveLast() {
    requireOpen("moveLast");
    sync();
    m_onDeleted = false;
    // With no live rows the cursor goes to EOF rather than BOF.
    if (m_viewLive == 0) {
        m_pos = static_cast<long>(m_view.size());
        return;
    }
    m_pos = static_cast<long>(m_view.size()) - 1;
    skipDeletedBackward();
}

void Recordset::moveNext() {
    requireOpen("moveNext");
    sync();
    // At EOF moving on is an error, except right after deleting the current row, when stepping on
    // from that row is allowed.
    if (!m_onDeleted && eof()) {
        throw DbError(kNoCurrent);
    }
    m_onDeleted = false;
    // The cursor never passes the view size, which is EOF.
    if (m_pos < static_cast<long>(m_view.size())) {
        ++m_pos;
    }
    skipDeletedForward();
}

void Recordset::movePrevious() {
    requireOpen("movePrevious");
    sync();
    if (!m_onDeleted && bof()) {
        throw DbError(kNoCurrent);
    }
    m_onDeleted = false;
    // -1 is BOF and the lowest the cursor goes.
    if (m_pos >= 0) {
        --m_pos;
    }
    skipDeletedBackward();
}

bool Recordset::bof() const {
    requireOpen("BOF");
    sync();
    // An empty view reports both BOF and EOF.
    return m_viewLive == 0 || m_pos < 0;
}

bool Recordset::eof() const {
    requireOpen("EOF");
    sync();
    return m_viewLive == 0 || m_pos >= static_cast<long>(m_view.size());
}

long Recordset::recordCount() const {
    requireOpen("RecordCount");
    sync();
    // Live rows of the view only: rows filtered out or deleted do not count.
    return m_viewLive;
}

void Recordset::forEachRow(const std::function<void(const RowRef&)>& visit) const {
    requireOpen("forEachRow");
    sync();
    const RecordData& d = *m_data;
    const size_t count = d.fields.size();
    std::vector<std::string_view> texts(count);
    std::vector<char> nulls(count);
    // One RowRef reads the two arrays, which are refilled for each row, so what visit sees through
    // it describes only the row being visited.
    const RowRef ref(*this, texts.data(), nulls.data(), count);
    // The blocks of the row before, looked up again only when a row lies in other blocks.
    std::vector<const RecordData::Block*> blocks(count);
    size_t blockIndex = std::numeric_limits<size_t>::max();
    for (const uint32_t row : m_view) {
        if (d.deleted[row]) {
            continue;
        }
        if (row / RecordData::kBlockRows != blockIndex) {
            blockIndex = row / RecordData::kBlockRows;
            for (size_t f = 0; f < count; ++f) {
                blocks[f] = d.columns[f][blockIndex].get();
            }
        }
        // The offset within the block; each column's block gives the null flag and a view of the
        // text.
        const uint32_t at = row % RecordData::kBlockRows;
        for (size_t f = 0; f < count; ++f) {
            const RecordData::Block& b = *blocks[f];
            nulls[f] = b.nulls[at] ? 1 : 0;
            texts[f] = b.viewAt(at);
        }
        visit(ref);
    }
}

void Recordset::setFilter(const std::string& expression) {
    requireOpen("Filter");
    std::shared_ptr<FilterExpr> compiled;
    // A blank expression clears the filter. Compiling happens before anything changes, so if it
    // throws the old filter and view stay.
    if (!trimmed(expression).empty()) {
        compiled = FilterExpr::compile(expression, m_fields);
    }
    sync();
    m_filterExpr = std::move(compiled);
    m_filterText = m_filterExpr ? expression : std::string();
    m_adding = false;
    // Rebuilding also puts the cursor back on the first row.
    rebuildView();
}

void Recordset::setSort(const std::string& order) {
    requireOpen("Sort");
    std::vector<std::pair<int, bool>> keys;
    // Reads a comma-separated list of field names, each optionally followed by asc or desc and
    // optionally in brackets: "Name desc, [Order Date]" gives Name descending, then Order Date
    // ascending. A last word other than asc or desc is part of the name, so "First Name" names one
    // field.
    std::string_view rest = order;
    while (!trimmed(rest).empty()) {
        const size_t comma = rest.find(',');
        std::string_view part = trimmed(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        bool descending = false;
        const size_t blank = part.find_last_of(" \t");
        if (blank != std::string_view::npos) {
            const std::string direction = foldCase(part.substr(blank + 1));
            if (direction == "desc" || direction == "asc") {
                descending = direction == "desc";
                part = trimmed(part.substr(0, blank));
            }
        }
        if (part.size() > 1 && part.front() == '[' && part.back() == ']') {
            part = part.substr(1, part.size() - 2);
        }
        const int index = fieldIndex(part);
        // An unknown name throws before the current sort changes.
        if (index < 0) {
            throw DbError("Sort order cannot be set: there is no field '" + std::string(part) + "'.");
        }
        keys.emplace_back(index, descending);
    }
    sync();
    m_sortKeys = std::move(keys);
    // An order naming no fields clears the sort.
    m_sortText = m_sortKeys.empty() ? std::string() : order;
    m_adding = false;
    rebuildView();
}

Recordset Recordset::clone() {
    requireOpen("Clone");
    Recordset copy;
    // The copy shares the storage but starts with its own view, with no filter or sort and the
    // cursor on the first row; rows added or deleted through either reach the other on its next
    // sync().
    copy.m_fields = m_fields;
    copy.m_data = m_data;
    copy.rebuildView();
    return copy;
}

void Recordset::setPageSize(long size) {
    // Allowed while closed; only the page calculations use it.
    if (size < 1) {
        throw DbError("The page size must be at least 1.");
    }
    m_pageSize = size;
}

long Recordset::pageCount() const {
    requireOpen("PageCount");
    sync();
    // Rounds up: 25 live rows in pages of 10 make 3 pages, and an empty view has 0.
    return (m_viewLive + m_pageSize - 1) / m_pageSize;
}

void Recordset::setAbsolutePage(long page) {
    requireOpen("AbsolutePage");
    sync();
    if (page < 1 || page > pageCount()) {
        throw DbError("Page " + std::to_string(page) + " is out of range (1 to " +
                      std::to_string(pageCount()) + ").");
    }
    // Compacting makes view indexes equal live positions, so page 3 with size 10 puts the cursor
    // on the 21st live row, index 20.
    compactView();
    m_onDeleted = false;
    m_pos = (page - 1) * m_pageSize;
}

long Recordset::absolutePosition() const {
    requireOpen("AbsolutePosition");
    if (bof()) {
        return PosBOF;
    }
    if (eof()) {
        return PosEOF;
    }
    // With no deleted entries the view index is the position; otherwise the live rows before the
    // cursor are counted.
    if (m_viewLive == static_cast<long>(m_view.size())) {
        return m_pos + 1;
    }
    const RecordData& d = *m_data;
    const auto before =
        std::count_if(m_view.begin(), m_view.begin() + m_pos, [&d](uint32_t row) { return !d.deleted[row]; });
    return static_cast<long>(before) + 1;
}

// The storage row at a 1-based position among the live rows of the view.
uint32_t Recordset::rowAt(long position) const {
    requireOpen("AbsolutePosition");
    sync();
    if (position < 1 || position > m_viewLive) {
        throw DbError("Position " + std::to_string(position) + " is out of range (1 to " +
                      std::to_string(m_viewLive) + ").");
    }
    if (m_viewLive != static_cast<long>(m_view.size())) {
        const bool onLiveRow = m_pos < 0 || m_pos >= static_cast<long>(m_view.size()) ||
                               !m_data->deleted[m_view[static_cast<size_t>(m_pos)]];
        // Compacting keeps a live cursor's row in place, so it is used only when the cursor is not
        // resting on a deleted row.
        if (!m_onDeleted && onLiveRow) {
            compactView();
        } else {
            // Compacting now would lose the place of a deleted current row, which moveNext() still needs.
            const RecordData& d = *m_data;
            long live = 0;
            for (const uint32_t row : m_view) {
                if (!d.deleted[row] && ++live == position) {
                    return row;
                }
            }
        }
    }
    // The view now has no deleted entries, so position 3 is index 2.
    return m_view[static_cast<size_t>(position - 1)];
}

void Recordset::setAbsolutePosition(long position) {
    requireOpen("AbsolutePosition");
    sync();
    if (position < 1 || position > m_viewLive) {
        throw DbError("Position " + std::to_string(position) + " is out of range (1 to " +
                      std::to_string(m_viewLive) + ").");
    }
    // Compacted so position - 1 indexes the position-th live row.
    compactView();
    m_onDeleted = false;
    m_pos = position - 1;
}

std::optional<std::string_view> Recordset::valueAt(long position, int field) const {
    // The field is checked before rowAt(), so a bad index throws kNoItem before any row is looked
    // up.
    fieldDef(field); // range check
    const uint32_t row = rowAt(position);
    if (m_data->isNull(field, row)) {
        return std::nullopt;
    }
    return std::string_view(m_data->cell(field, row));
}

long Recordset::absolutePage() const {
    const long position = absolutePosition();
    // A negative result from absolutePosition() is returned unchanged.
    if (position < 0) {
        return position;
    }
    // Position 23 with pages of 10 is page 22 / 10 + 1 = 3.
    return (position - 1) / m_pageSize + 1;
}

} // namespace db
