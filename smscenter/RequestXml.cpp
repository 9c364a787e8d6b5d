#include "smscenter/RequestXml.h"

#include <pugixml.hpp>

namespace smscenter {

std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool loadRequest(pugi::xml_document& doc, std::string_view body) {
    if (!doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                         pugi::encoding_utf8)) {
        return false;
    }
    // pugixml accepts fragments; a document has exactly one root element and no text beside it.
    int elements = 0;
    for (const auto& node : doc.children()) {
        if (node.type() == pugi::node_element) {
            ++elements;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            return false;
        }
    }
    return elements == 1;
}

std::string textOf(const pugi::xml_node& node) {
    const auto first = node.first_child();
    if (first && !first.next_sibling() &&
        (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return first.value();
    }
    std::string text;
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        } else if (child.type() == pugi::node_element) {
            text += textOf(child);
        }
    }
    return text;
}

} // namespace smscenter
