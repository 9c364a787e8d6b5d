#pragma once

// Text conversions shared by the message and vCard readers.

#include <string>
#include <string_view>

namespace mailstore::text {

// The charset assumed for 8-bit text that declares none and is no valid UTF-8: the Turkish code page,
// which the users' older mail and address-book exports are written in.
inline constexpr const char* kFallbackCharset = "WINDOWS-1254";

// `raw` in the named charset (empty: undeclared) as valid UTF-8. Text that does not convert is tried as
// UTF-8, then in the fallback charset; bytes that still do not fit become U+FFFD.
std::string toUtf8(std::string_view raw, std::string_view charset);

// A raw header value as text: folding undone, RFC 2047 encoded words decoded (adjacent words of one
// charset are joined before converting, so a character split across two words survives, and blanks
// between encoded words vanish), raw 8-bit text taken as UTF-8 or the fallback charset.
std::string decodeHeader(std::string_view raw);

// The text with every line break (CRLF, LF or CR) made a blank, for a header.
std::string singleLine(std::string_view text);

// Item text (any line breaks) as message lines: LF breaks and one LF at the end.
std::string toFileLines(std::string_view text);
// The inverse: the final line break dropped, every line break made CRLF.
std::string fromFileLines(std::string_view text);

} // namespace mailstore::text
