/*
 * Reads request bodies with pugixml: loadRequest accepts only a single-root document no deeper
 * than kMaxRequestDepth, and textOf then gathers an element's text. Both walk the tree with loops,
 * so deep nesting costs no stack.
 */
#include "smscenter/RequestXml.h"

#include <pugixml.hpp>

namespace smscenter {

std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // Blanks alone give an empty view; otherwise the length runs to the last non-blank, so "  ab "
    // gives "ab".
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool loadRequest(pugi::xml_document& doc, std::string_view body) {
    // parse_ws_pcdata_single keeps a whitespace-only text that is an element's only child, so a
    // password of one blank still reaches textOf.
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
    if (elements != 1) {
        return false;
    }
    // Depth first through the whole tree without recursion, the depth counted on the way down and up.
    int depth = 0;
    // The document node is depth 0 and the root element depth 1, so <a><b/></a> reaches depth 2;
    // climbing back to the document ends the walk.
    pugi::xml_node node = doc;
    for (;;) {
        if (const auto child = node.first_child()) {
            node = child;
            if (++depth > kMaxRequestDepth) {
                return false;
            }
            continue;
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (--depth == 0) {
                return true;
            }
        }
        node = node.next_sibling();
    }
}

std::string textOf(const pugi::xml_node& node) {
    const auto first = node.first_child();
    // A single text or CDATA child is returned directly; otherwise comments and other non-text
    // nodes are passed over while descending.
    if (first && !first.next_sibling() &&
        (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return first.value();
    }
    std::string text;
    pugi::xml_node current = first;
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata) {
            text += current.value();
        } else if (current.type() == pugi::node_element && current.first_child()) {
            current = current.first_child();
            continue;
        }
        // Next in document order without leaving `node`.
        while (current && !current.next_sibling()) {
            current = current.parent();
            if (current == node) {
                return text;
            }
        }
        current = current.next_sibling();
    }
    return text;
}

} // namespace smscenter
