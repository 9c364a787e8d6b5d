#pragma once

// Mail items as RFC 5322 messages, read and written with GMime. Texts on this side are UTF-8 with CRLF line
// breaks, as the host's item properties carry them; files have LF line breaks, as Maildir files do.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace mailstore::mime {

// What an item shows of a message.
struct Content {
    std::string subject;
    std::string body;
    // Without its angle brackets.
    std::string messageId;
};

// A new message: text/plain in UTF-8 (quoted-printable when a line is too long for 8bit), the subject
// RFC 2047-encoded when it is not ASCII, Date, Message-ID (`messageId` when given, else a new one) and
// MIME-Version.
std::string compose(const std::string& subject, const std::string& body,
                    std::chrono::system_clock::time_point date, const std::string& messageId = {});

// Subject and body of a message file written by any mail program: encoded words decoded, the body's
// transfer encoding undone and its charset converted to UTF-8; of a multipart message the first inline
// text/plain part (else the first inline text/html part, as it is). A file that is no message throws.
Content read(const std::filesystem::path& file);
// The same for a message held in memory.
Content readText(const std::string& message);

// The message in `file` with a new subject and/or body; its other headers are kept. A new body replaces
// the whole MIME structure by one text/plain part.
std::string rewrite(const std::filesystem::path& file, const std::optional<std::string>& subject,
                    const std::optional<std::string>& body);

} // namespace mailstore::mime
