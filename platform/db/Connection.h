#pragma once

#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"

#include <string>
#include <string_view>

struct sqlite3;

namespace db {

// A database connection opened from a connection string "Provider=SQLite;Data Source=<path>".
// Opening never creates a file: a missing database is a failure.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(const std::string& text);
    const std::string& connectionString() const { return m_connectionString; }

    // Opens with the current connection string. User name, password and options are accepted for the
    // callers' sake; a local file database has no use for them.
    void open(const std::string& user = "", const std::string& password = "");
    void open(const std::string& connectionString, const std::string& user, const std::string& password);
    void close();
    ObjectState state() const { return m_db != nullptr ? ObjectState::Open : ObjectState::Closed; }
    bool isOpen() const { return m_db != nullptr; }

    // Runs exactly one statement that returns no rows; a text holding a second statement is refused
    // before anything runs. Returns the number of rows changed.
    long execute(std::string_view sql);

    // The path of the open database file.
    const std::string& dataSource() const { return m_dataSource; }

    sqlite3* handle() const;

private:
    std::string m_connectionString;
    std::string m_dataSource;
    sqlite3* m_db = nullptr;
};

// The path named by "Data Source" in a connection string; keys are matched without regard to case, and a
// value may be put between double quotes to hold a ';'. Throws when there is no provider this layer knows.
std::string dataSourceOf(const std::string& connectionString);

// The connection string for a database file.
std::string connectionStringFor(const std::string& path);

} // namespace db
