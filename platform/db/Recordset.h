#pragma once

#include "platform/db/DbError.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Connection;
class FilterExpr;
struct RecordData;

// Field types. The numbers are the usual ones of database record-set interfaces, so a type stored or
// compared as a number keeps its meaning.
enum class DataType : int {
    SmallInt = 2,
    Integer = 3,
    Double = 5,
    Date = 7,
    Boolean = 11,
    BigInt = 20,
    Char = 129,
    WChar = 130,
    VarChar = 200,
    LongVarChar = 201,
    VarWChar = 202,
    LongVarWChar = 203,
};

// True for the text types; their defined size counts characters.
inline bool isTextType(DataType type) {
    switch (type) {
    case DataType::Char:
    case DataType::WChar:
    case DataType::VarChar:
    case DataType::LongVarChar:
    case DataType::VarWChar:
    case DataType::LongVarWChar:
        return true;
    default:
        return false;
    }
}

// One column of a record set: name, type and defined size (characters for text, 0 for unlimited).
struct FieldDef {
    std::string name;
    DataType type = DataType::VarChar;
    int definedSize = 0;
};

enum class ObjectState : int { Closed = 0, Open = 1 };

// Special values of absolutePage() when the cursor is on no row.
constexpr int PosUnknown = -1;
constexpr int PosBOF = -2;
constexpr int PosEOF = -3;

class Recordset;

// A handle on one field of the current row; assigning to it writes the row.
class FieldRef {
public:
    FieldRef(Recordset& rs, int index) : m_rs(&rs), m_index(index) {}

    const FieldDef& def() const;
    const std::string& name() const { return def().name; }
    int index() const { return m_index; }

    bool isNull() const;
    // The value as text; a Null value is a failure, as reading it into a text variable would be. The view
    // stays valid until the record set is next written to or closed; copy it to keep it longer.
    std::string_view text() const;
    // The value, or nullopt for Null.
    std::optional<std::string> value() const;
    // The value as a whole number; Null or a non-number is a failure.
    long long toInt() const;

    FieldRef& operator=(std::string_view value);
    FieldRef& operator=(const char* value) { return *this = std::string_view(value); }
    FieldRef& operator=(long long value);
    void setNull();

private:
    Recordset* m_rs;
    int m_index;
};

// One row of a record set as forEachRow() hands it over, its texts already looked up.
class RowRef {
public:
    // The value of a field as text, as FieldRef::text() reads it: a Null value is a failure.
    std::string_view text(int field) const {
        if (field < 0 || static_cast<size_t>(field) >= m_count) {
            noSuchField();
        }
        if (m_nulls[field] != 0) {
            nullAsText(field);
        }
        return m_texts[field];
    }
    // Whether the value of a field is Null.
    bool isNull(int field) const {
        if (field < 0 || static_cast<size_t>(field) >= m_count) {
            noSuchField();
        }
        return m_nulls[field] != 0;
    }

private:
    friend class Recordset;
    RowRef(const Recordset& rs, const std::string_view* texts, const char* nulls, size_t count)
        : m_rs(&rs), m_texts(texts), m_nulls(nulls), m_count(count) {}
    [[noreturn]] static void noSuchField();
    [[noreturn]] void nullAsText(int field) const;

    const Recordset* m_rs;
    const std::string_view* m_texts; // [field]
    const char* m_nulls;             // [field]
    size_t m_count;
};

// A record set: either an in-memory table with no connection (fields appended, then opened empty) or a
// static, read-only snapshot of a SELECT.
//
// Rows live once in shared storage; filters, sorts and clones are views of row numbers over it, so none of
// them copies a row. Clones share the storage: a row added or deleted through one is seen by the others.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // --- fields and state
    // Appends a field while closed; a name that exists (in any letter case) is a failure.
    void appendField(const std::string& name, DataType type, int definedSize);
    int fieldCount() const;
    const FieldDef& fieldDef(int index) const;
    // Index of a field by name, letter case ignored; -1 when there is none.
    int fieldIndex(std::string_view name) const;
    FieldRef field(std::string_view name);
    FieldRef field(int index);
    FieldRef operator[](std::string_view name) { return field(name); }
    FieldRef operator[](int index) { return field(index); }

    // Opens an in-memory record set over the appended fields, empty.
    void open();
    // Opens a static, read-only snapshot of one SELECT statement on an open connection.
    void open(const std::string& sql, Connection& connection);
    // Drops the rows and the view; the field definitions of an in-memory set stay for the next open().
    void close();
    ObjectState state() const;
    bool isOpen() const { return state() == ObjectState::Open; }
    bool readOnly() const;

    // --- editing (in-memory sets only)
    // Appends an empty row at the end of this view and makes it current.
    void addNew();
    // The same, with values for the first fields in order (the others stay Null), as addNew() and an
    // assignment to each of them would set them; but every value is checked first, so a value a field
    // refuses is a failure that adds no row.
    void addNew(std::initializer_list<std::string_view> values);
    // Commits the pending edit of the current row (values are already in place).
    void update();
    // Commits every pending edit.
    void updateBatch();
    // Takes back an unfinished addNew (the row goes) or leaves an edit as it is.
    void cancelUpdate();
    // Deletes the current row. The cursor stays on the deleted row until it moves, so the next
    // moveNext() lands on the row that followed it.
    void deleteCurrent();

    // --- cursor
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    bool bof() const;
    bool eof() const;
    // Rows visible in this view (filter applied, deleted rows gone).
    long recordCount() const;
    // Calls visit with every row of this view in order, without moving the cursor: one pass over many rows
    // without the cost of a cursor step per row. visit must not change the record set.
    void forEachRow(const std::function<void(const RowRef&)>& visit) const;

    // --- filter, sort, clone, pages
    // Sets the filter ("Durum = 'İletildi' OR Durum = 'Reddedildi'", "Ad like 'al*'"). The empty text removes
    // it. An invalid expression throws and leaves the previous filter in force. Moves to the first row.
    void setFilter(const std::string& expression);
    const std::string& filter() const { return m_filterText; }
    // Sets the sort order ("GsmNo ASC", "Ad DESC, Soyad"). The empty text restores insertion order. An
    // invalid order throws and leaves the previous one. Moves to the first row.
    void setSort(const std::string& order);
    const std::string& sort() const { return m_sortText; }
    // A second record set over the same rows, with its own cursor, filter and sort.
    Recordset clone();

    void setPageSize(long size);
    long pageSize() const { return m_pageSize; }
    long pageCount() const;
    // Moves to the first row of page p (1-based); a page outside 1..pageCount() is a failure.
    void setAbsolutePage(long page);
    // The page of the current row, or PosBOF / PosEOF.
    long absolutePage() const;
    // 1-based position of the current row in this view, or PosBOF / PosEOF.
    long absolutePosition() const;
    // Moves to the row at a 1-based position of this view; a position outside 1..recordCount() is a failure.
    void setAbsolutePosition(long position);
    // The value of a field in the row at a 1-based position of this view, or nullopt for Null, read without
    // moving the cursor (a grid drawing its cells). A position outside 1..recordCount() is a failure.
    std::optional<std::string_view> valueAt(long position, int field) const;

private:
    friend class FieldRef;
    friend class RowRef;

    void requireOpen(const char* operation) const;
    void requireWritable() const;
    void requireCurrent() const;
    uint32_t currentRow() const;
    uint32_t rowAt(long position) const;
    void sync() const;
    void syncChanges() const;
    void rebuildView() const;
    void compactView() const;
    bool passes(uint32_t row) const;
    void skipDeletedForward() const;
    void skipDeletedBackward() const;
    void appendToView(uint32_t row);
    void writeValue(int field, std::optional<std::string_view> value);
    // Kept out of line: the append paths that call it when the quick check fails stay small.
    [[gnu::noinline]] static void checkValue(const FieldDef& def, std::string_view value);

    std::vector<FieldDef> m_fields; // definitions kept across close()/open() of an in-memory set
    std::shared_ptr<RecordData> m_data;

    // The view: row numbers into m_data in display order. Rows deleted through a clone stay in it until
    // the next compaction and are skipped by the cursor.
    mutable std::vector<uint32_t> m_view;
    mutable long m_pos = -1; // -1 BOF, m_view.size() EOF
    mutable bool m_onDeleted = false;
    mutable long m_viewLive = 0;
    mutable uint64_t m_seenRows = 0;
    mutable uint64_t m_seenEpoch = 0;
    mutable uint64_t m_seenDeletions = 0;

    std::string m_filterText;
    std::shared_ptr<FilterExpr> m_filterExpr;
    std::string m_sortText;
    std::vector<std::pair<int, bool>> m_sortKeys; // field index, descending
    long m_pageSize = 10;
    bool m_adding = false;
};

} // namespace db
