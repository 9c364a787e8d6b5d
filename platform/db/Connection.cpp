/*
 * Turns a connection string of the form "Provider=SQLite;Data Source=<path>" into an open SQLite
 * handle and runs single statements on it. dataSourceOf reads the key/value pairs, and
 * connectionStringFor builds a string that dataSourceOf reads back, quoting a path that holds ';'.
 * Connection::open takes the path from the stored connection string, requires an existing regular
 * file, opens it read-write, sets a busy timeout and probes the schema before it keeps the handle;
 * close releases the handle and clears the path. execute prepares through detail::prepareSingle,
 * which refuses text holding more than one statement before anything runs.
 */
#include "platform/db/Connection.h"

#include "platform/db/Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace db {

namespace detail {

// Used by StatementPtr, so a prepared statement is finalized when its owner goes away, including
// when prepareSingle throws after preparing it.
void StatementDeleter::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}

// A null handle yields a fixed text instead of a call into SQLite.
std::string lastError(sqlite3* db) {
    return db != nullptr ? sqlite3_errmsg(db) : "no database";
}

// Prepares the first statement, then prepares the remaining text again and again to prove it
// compiles to nothing. Example: for "DELETE FROM t; DELETE FROM u" the tail prepares to a real
// statement, which is finalized before the throw; for "DELETE FROM t; -- done" it prepares to a
// null statement and the loop ends.
StatementPtr prepareSingle(sqlite3* db, std::string_view sql) {
    if (db == nullptr) {
        throw DbError("Operation is not allowed when the object is closed.");
    }
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
        throw DbError(lastError(db));
    }
    StatementPtr stmt(raw);
    // sqlite3_prepare_v2 succeeds with a null statement when the text holds only blanks or
    // comments, so an empty command is caught here rather than stepped.
    if (!stmt) {
        throw DbError("Invalid SQL statement: the command text is empty.");
    }
    // What follows the first statement may only be blanks, comments and semicolons.
    const char* end = sql.data() + sql.size();
    while (tail != nullptr && tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* nextTail = nullptr;
        // A syntax error in the trailing text is reported as extra characters, not with SQLite's
        // own message.
        if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, &nextTail) != SQLITE_OK) {
            throw DbError("Characters found after end of SQL statement.");
        }
        if (next != nullptr) {
            sqlite3_finalize(next);
            throw DbError("Characters found after end of SQL statement.");
        }
        // A tail that did not move can consume nothing more; stopping here keeps the loop from
        // spinning.
        if (nextTail == tail) {
            break;
        }
        tail = nextTail;
    }
    return stmt;
}

} // namespace detail

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes of 0x80 and above; only the C
// locale's letters change.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips only blanks and tabs; a text made of nothing else becomes empty.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

// Walks "key=value" pairs separated by ';', keeping the last value of a repeated key and ignoring
// unknown keys. Example: ` provider = SQLite ; Data Source="a;b.db" ` gives key "provider" with
// value "SQLite", then key "data source" with the quoted value a;b.db, and i moves past the ';'
// after the closing quote.
std::string dataSourceOf(const std::string& connectionString) {
    std::string provider;
    std::string source;
    bool haveSource = false;
    size_t i = 0;
    const size_t n = connectionString.size();
    while (i < n) {
        const size_t eq = connectionString.find('=', i);
        // A piece with no '=' is allowed only when blank, so a trailing ';' passes but
        // "Provider=SQLite;junk" fails.
        if (eq == std::string::npos) {
            if (!trim(connectionString.substr(i)).empty()) {
                throw DbError("Invalid connection string.");
            }
            break;
        }
        const std::string key = lower(trim(connectionString.substr(i, eq - i)));
        size_t j = eq + 1;
        while (j < n && (connectionString[j] == ' ' || connectionString[j] == '\t')) {
            ++j;
        }
        std::string value;
        if (j < n && connectionString[j] == '"') {
            const size_t close = connectionString.find('"', j + 1);
            if (close == std::string::npos) {
                throw DbError("Invalid connection string: unterminated quote.");
            }
            value = connectionString.substr(j + 1, close - j - 1);
            // Any text between the closing quote and the next ';' is skipped unread.
            j = connectionString.find(';', close);
            i = (j == std::string::npos) ? n : j + 1;
        } else {
            const size_t semi = connectionString.find(';', j);
            value =
                trim(connectionString.substr(j, semi == std::string::npos ? std::string::npos : semi - j));
            i = (semi == std::string::npos) ? n : semi + 1;
        }
        if (key == "provider") {
            provider = value;
        } else if (key == "data source") {
            source = value;
            haveSource = true;
        }
    }
    // A string with no Provider key leaves provider empty and fails here just like an unknown
    // provider.
    if (lower(provider) != "sqlite") {
        throw DbError("Provider cannot be found. It may not be properly installed.");
    }
    // "Data Source=" with an empty value fails the same way as a missing key.
    if (!haveSource || source.empty()) {
        throw DbError("The connection string names no data source.");
    }
    return source;
}

// A quoted value ends at its first '"', so a path holding both ';' and '"' could not be read back
// and is refused.
std::string connectionStringFor(const std::string& path) {
    if (path.find(';') == std::string::npos) {
        return "Provider=SQLite;Data Source=" + path;
    }
    if (path.find('"') != std::string::npos) {
        throw DbError("A database path may not hold both ';' and '\"': " + path);
    }
    return "Provider=SQLite;Data Source=\"" + path + "\"";
}

Connection::~Connection() {
    close();
}

// The text may change only while closed, so the open database always came from the current
// connection string.
void Connection::setConnectionString(const std::string& text) {
    if (isOpen()) {
        throw DbError("Operation is not allowed when the object is open.");
    }
    m_connectionString = text;
}

// When already open, setConnectionString throws before the stored string changes.
void Connection::open(const std::string& connectionString, const std::string& user,
                      const std::string& password) {
    setConnectionString(connectionString);
    open(user, password);
}

void Connection::open(const std::string& /*user*/, const std::string& /*password*/) {
    if (isOpen()) {
        throw DbError("Operation is not allowed when the object is open.");
    }
    const std::string path = dataSourceOf(m_connectionString);
    std::error_code ec;
    // The error_code overload reports a missing file or a directory by returning false instead of
    // throwing; the flags below lack SQLITE_OPEN_CREATE, so SQLite would not create the file
    // either.
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw DbError("Could not find file '" + path + "'.");
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still hand back a handle that has to be closed; without one, the
        // message comes from the result code.
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw DbError("Cannot open database '" + path + "': " + message);
    }
    // A database locked by another program is waited for a little, then reported, never waited on for ever.
    sqlite3_busy_timeout(db, 3000);
    // Reading the schema proves the file is a database before anyone relies on it.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw DbError("Cannot open database '" + path + "': " + message);
    }
    // The handle and path are kept only after every check passed, so a failed open leaves the
    // object closed.
    m_db = db;
    m_dataSource = path;
}

void Connection::close() {
    if (m_db != nullptr) {
        // sqlite3_close_v2 defers the real close until statements still prepared on the handle are
        // finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_dataSource.clear();
    }
}

// Steps the statement to completion, discarding any rows it yields; the count is sqlite3_changes,
// which reports the most recent INSERT, UPDATE or DELETE on this connection.
long Connection::execute(std::string_view sql) {
    if (!isOpen()) {
        throw DbError("Operation is not allowed when the object is closed.");
    }
    auto stmt = detail::prepareSingle(m_db, sql);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        throw DbError(detail::lastError(m_db));
    }
    return sqlite3_changes(m_db);
}

// Throws instead of returning null, so callers never pass a closed handle to SQLite.
sqlite3* Connection::handle() const {
    if (m_db == nullptr) {
        throw DbError("Operation is not allowed when the object is closed.");
    }
    return m_db;
}

} // namespace db
