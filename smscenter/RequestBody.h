#pragma once

// A request body as it arrives, kept up to a limit.

#include <cstddef>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
class ContentReader;
} // namespace httplib

namespace smscenter {

// Collects the bytes of one body. Memory grows with the bytes that came, never with what the client
// announced, so a large Content-Length with a small body costs nothing. Past `limit` bytes the body is
// dropped and only counted as oversized, so that the rest can still be read and the client answered.
class RequestBody {
public:
    explicit RequestBody(std::size_t limit) : m_limit(limit) {}

    void append(std::string_view bytes);

    bool oversized() const { return m_oversized; }
    // The bytes kept; empty once oversized.
    const std::string& text() const { return m_text; }

private:
    std::size_t m_limit;
    bool m_oversized = false;
    std::string m_text;
};

struct ReadBody {
    RequestBody body;
    // False when the connection failed before the announced body had come.
    bool complete = false;
};

// Reads the body of `req` through `reader`, keeping at most `limit` bytes.
ReadBody readRequestBody(const httplib::Request& req, const httplib::ContentReader& reader,
                         std::size_t limit);

} // namespace smscenter
