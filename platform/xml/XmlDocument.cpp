#include "platform/xml/XmlDocument.h"

#include <pugixml.hpp>
#include <utf8.h>

namespace xml {

namespace {

// The parser passes malformed bytes through and writes a reference to a surrogate ("&#xD800;") as the
// bytes of one; the rest of the program takes text to be well-formed UTF-8.
std::string wellFormed(std::string text) {
    if (utf8::is_valid(text.begin(), text.end())) {
        return text;
    }
    return utf8::replace_invalid(text);
}

} // namespace

std::string Node::name() const {
    return pugi::xml_node(m_node).name();
}

std::string Node::text() const {
    pugi::xml_node node(m_node);
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        return wellFormed(node.value());
    }
    struct Collector : pugi::xml_tree_walker {
        std::string text;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
                text += n.value();
            }
            return true;
        }
    } collector;
    node.traverse(collector);
    return wellFormed(std::move(collector.text));
}

Document::Document() : m_doc(std::make_unique<pugi::xml_document>()) {}

Document::~Document() = default;

bool Document::loadXml(std::string_view text) {
    m_doc->reset();
    m_loaded = false;
    m_error.clear();
    const pugi::xml_parse_result result =
        m_doc->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        m_error = std::string(result.description()) + " (" + std::to_string(result.offset) + ")";
        m_doc->reset();
        return false;
    }
    // The parser takes a sequence of elements; a document has exactly one root.
    int roots = 0;
    for (const pugi::xml_node child : m_doc->children()) {
        roots += child.type() == pugi::node_element ? 1 : 0;
    }
    if (roots != 1) {
        m_error = "More than one root element";
        m_doc->reset();
        return false;
    }
    m_loaded = true;
    return true;
}

bool Document::loadPartialXml(std::string_view text) {
    if (loadXml(text)) {
        return true;
    }
    // pugixml keeps the nodes it built before the error.
    m_doc->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    m_loaded = true;
    return false;
}

std::vector<Node> Document::selectNodes(std::string_view path) const {
    pugi::xpath_node_set found;
    try {
        found = m_doc->select_nodes(std::string(path).c_str());
    } catch (const pugi::xpath_exception& e) {
        throw XmlError(std::string(path) + ": " + e.what());
    }
    // A path such as "//." selects the document node itself, which an empty document has too.
    if (!m_loaded) {
        return {};
    }
    found.sort();
    std::vector<Node> nodes;
    nodes.reserve(found.size());
    for (const pugi::xpath_node& hit : found) {
        if (hit.node()) {
            nodes.push_back(Node(hit.node().internal_object()));
        }
    }
    return nodes;
}

} // namespace xml
