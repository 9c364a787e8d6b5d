#pragma once

#include <string>
#include <string_view>

namespace smscenter {

// What goes back for one request.
struct Answer {
    std::string body;
    std::string contentType = "text/plain; charset=UTF-8";
    int status = 200;
};

// Escapes text for an element's content or an attribute value.
void appendXmlEscaped(std::string& out, std::string_view text);

} // namespace smscenter
