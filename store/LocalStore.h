#pragma once

#include <string>
#include <string_view>

namespace store {

// The file name of the add-in's database, beside the add-in library.
inline constexpr const char* kLocalDbFile = "bronteks.db";

// Opens the add-in's database if it is not open yet; an open connection is kept as it is. Failures (a
// missing file, a file that is no database) reach the caller.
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

}  // namespace store
