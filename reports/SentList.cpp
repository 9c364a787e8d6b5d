#include "reports/SentList.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <algorithm>
#include <stdexcept>

namespace reports {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// A text between apostrophes, each apostrophe in it doubled, so no value can change what a statement does.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    out += '\'';
    return out;
}

} // namespace

std::string SentList::select(std::string_view columns) const {
    // The rows logged after the list was opened have larger ids and stay out. "+id" keeps the bound from
    // being taken for a way into the table: the rows come from the gateway's part of the (gateway, tarih)
    // index, which holds them in the list's order (ties in tarih by id) with no sort, walked either way.
    return "SELECT " + std::string(columns) + " FROM tbl_giden WHERE gateway = " + quoted(m_gateway) +
           " AND +id <= " + std::to_string(m_lastId);
}

void SentList::open(const std::string& gateway, db::Connection& connection) {
    close();
    try {
        m_gateway = gateway;
        {
            db::Recordset last;
            last.open("SELECT MAX(id) FROM tbl_giden", connection);
            m_lastId = last.recordCount() > 0 && !last.field(0).isNull() ? last.field(0).toInt() : 0;
        }
        {
            db::Recordset count;
            count.open(select("COUNT(*)"), connection);
            m_count = static_cast<long>(count.field(0).toInt());
        }
        m_connection = &connection;
        const Page& first = page(0);
        m_fields.clear();
        for (int i = 0; i < first.rows.fieldCount(); ++i) {
            m_fields.push_back(first.rows.fieldDef(i));
        }
    } catch (...) {
        close();
        throw;
    }
}

void SentList::close() {
    m_connection = nullptr;
    m_count = 0;
    m_lastId = 0;
    m_fields.clear();
    m_pages.clear();
    m_pagesRead = 0;
}

int SentList::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (sameName(m_fields[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

SentList::Page& SentList::page(long number) {
    const auto found =
        std::find_if(m_pages.begin(), m_pages.end(), [number](const Page& p) { return p.number == number; });
    if (found != m_pages.end()) {
        m_pages.splice(m_pages.begin(), m_pages, found);
        return m_pages.front();
    }
    if (m_connection == nullptr) {
        throw db::DbError("Operation is not allowed when the object is closed.");
    }
    // Reaching a page costs a step through the index for every row before it, so a page in the second half
    // is read from the other end, the order turned round: the last send of the list is as near as the first.
    const long first = number * kPageRows;
    const long end = std::min(first + kPageRows, m_count);
    Page read;
    read.number = number;
    read.backwards = first > 0 && m_count - end < first;
    const std::string order =
        read.backwards ? " ORDER BY tarih ASC, id ASC" : " ORDER BY tarih DESC, id DESC";
    const long skip = read.backwards ? m_count - end : first;
    read.rows.open(select(kSentListColumns) + order + " LIMIT " + std::to_string(end - first) + " OFFSET " +
                       std::to_string(skip),
                   *m_connection);
    ++m_pagesRead;
    m_pages.push_front(std::move(read));
    if (m_pages.size() > kPagesKept) {
        m_pages.pop_back();
    }
    return m_pages.front();
}

std::optional<std::string_view> SentList::valueAt(long row, int field) {
    if (row < 0 || row >= m_count) {
        throw db::DbError("Either BOF or EOF is True, or the current record has been deleted. Requested "
                          "operation requires a current record.");
    }
    const Page& at = page(row / kPageRows);
    const long first = at.number * kPageRows;
    if (!at.backwards) {
        return at.rows.valueAt(row - first + 1, field);
    }
    const long end = std::min(first + kPageRows, m_count);
    return at.rows.valueAt(end - row, field);
}

std::string SentList::text(long row, std::string_view field) {
    const int index = fieldIndex(field);
    if (index < 0) {
        throw db::DbError(
            "Item cannot be found in the collection corresponding to the requested name or ordinal.");
    }
    const auto value = valueAt(row, index);
    if (!value) {
        throw db::DbError("Invalid use of Null (field '" + m_fields[static_cast<std::size_t>(index)].name +
                          "').");
    }
    return std::string(*value);
}

} // namespace reports
