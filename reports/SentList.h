#pragma once

// The list of the sends logged in tbl_giden for one gateway, newest first, read a page at a time as it is
// looked at. Opening counts the rows and reads the first page, so a log of a million sends opens as fast as
// one of a hundred; a row further down is read with the page that holds it when it is first asked for.

#include "platform/db/Recordset.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class Connection;
}

namespace reports {

// The columns of the list, in order.
inline constexpr const char* kSentListColumns =
    "id,msgid,msg_tip,mesaj,tarih,gtarih,gateway,originator,paket_boyut";

class SentList {
public:
    // Rows read at once, and the pages kept read: a few screenfuls each way of where the grid looks.
    static constexpr long kPageRows = 256;
    static constexpr std::size_t kPagesKept = 16;

    SentList() = default;
    SentList(const SentList&) = delete;
    SentList& operator=(const SentList&) = delete;

    // Opens the sends logged for gateway on that connection: the rows there now, ordered by tarih, newest
    // first (sends of the same time the last logged first). Rows logged later stay out of the list. A
    // failure leaves the list closed and throws.
    void open(const std::string& gateway, db::Connection& connection);
    void close();
    bool isOpen() const { return m_connection != nullptr; }

    long recordCount() const { return m_count; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const db::FieldDef& fieldDef(int index) const { return m_fields.at(static_cast<std::size_t>(index)); }
    // Index of a field by name, letter case ignored; -1 when there is none.
    int fieldIndex(std::string_view name) const;

    // The value of a field in the row at a 0-based position, or nullopt for Null; the page holding it is
    // read when it is not at hand. A row outside 0..recordCount()-1, a closed list or a failed read is a
    // failure. The view stays valid until the next call.
    std::optional<std::string_view> valueAt(long row, int field);
    // The value as text, as a record set's field reads it: a Null value is a failure.
    std::string text(long row, std::string_view field);

    // Pages read from the database since the list was opened (the first one included).
    std::int64_t pagesRead() const { return m_pagesRead; }

private:
    struct Page {
        long number = 0;
        db::Recordset rows;
        // Read from the end of the list backwards: its last row comes first.
        bool backwards = false;
    };
    Page& page(long number);
    std::string select(std::string_view columns) const;

    db::Connection* m_connection = nullptr;
    std::string m_gateway;
    long long m_lastId = 0;
    long m_count = 0;
    std::vector<db::FieldDef> m_fields;
    // Most recently used first.
    std::list<Page> m_pages;
    std::int64_t m_pagesRead = 0;
};

} // namespace reports
