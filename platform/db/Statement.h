#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace db::detail {

struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Prepares exactly one statement. An empty text, a syntax error or a second statement after the first is
// a failure, raised before anything has run.
StatementPtr prepareSingle(sqlite3* db, std::string_view sql);

// The database's own description of its last error.
std::string lastError(sqlite3* db);

} // namespace db::detail
