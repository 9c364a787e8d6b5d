#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace store {

// The file name of the add-in's database: the template beside the add-in library, and each user's copy.
inline constexpr const char* kLocalDbFile = "bronteks.db";

// The template the add-in ships beside its library; it is only ever read.
std::filesystem::path LocalDatabaseTemplate();

// The user's own database, in the add-in's folder among the user's data ($XDG_DATA_HOME/tavrilo).
std::filesystem::path LocalDatabasePath();

// Opens the user's database if it is not open yet; an open connection is kept as it is. On first use the
// database is copied from the template (folder made 0700, file 0600, the copy complete before it appears
// under its name); an existing copy is never replaced. Failures (a missing template, a folder that cannot be
// made, a file that is no database) reach the caller.
void OpenLocalDatabase();

// Opens the address-book database named by the "dalvesta_teldef_yolu" parameter if it is not open yet.
// Any failure leaves it closed and is not reported: the caller looks at the connection's state.
void OpenDalvestaDatabase();

// Doubles every apostrophe, so that a text can stand between apostrophes in a statement.
std::string SqlQuote(std::string_view text);

// The value of a named parameter; the empty text when there is no such row. A NULL value is a failure.
std::string ReadParam(const std::string& name);

// Updates a named parameter; a name with no row changes nothing.
void WriteParam(const std::string& name, const std::string& value);

} // namespace store
