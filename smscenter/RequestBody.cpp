#include "smscenter/RequestBody.h"

#include <httplib.h>

#include <algorithm>

namespace smscenter {

void RequestBody::append(std::string_view bytes) {
    if (m_oversized) {
        return;
    }
    if (bytes.size() > m_limit - m_text.size()) {
        m_oversized = true;
        std::string().swap(m_text);
        return;
    }
    // Doubling as usual, but never past the limit, which a full body then fills exactly. A fresh string takes
    // the capacity asked for; reserve() on the old one may round it up to twice its size.
    const std::size_t needed = m_text.size() + bytes.size();
    if (needed > m_text.capacity()) {
        std::string grown;
        grown.reserve(std::min(std::max(needed, 2 * m_text.capacity()), m_limit));
        grown.append(m_text);
        m_text.swap(grown);
    }
    m_text.append(bytes);
}

ReadBody readRequestBody(const httplib::Request& req, const httplib::ContentReader& reader,
                         std::size_t limit) {
    // Nothing is reserved from Content-Length: the client may announce far more than it sends.
    ReadBody read{RequestBody(limit)};
    read.complete = reader([&](const char* data, std::size_t size) {
        read.body.append(std::string_view(data, size));
        return true;
    });
    // A POST without Content-Length or chunks has no body to read; the HTTP layer calls that a failed read.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
        read.complete = true;
    }
    return read;
}

} // namespace smscenter
