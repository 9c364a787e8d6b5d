#pragma once

// The DOM the add-in reads answers with: load a text, select nodes by a path such as "//msgbody", read the
// text of each node.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
} // namespace pugi

namespace xml {

// A path that cannot be evaluated.
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Document;

// One selected node; valid while its document lives and is not reloaded.
class Node {
public:
    // The element's name ("msgbody").
    std::string name() const;
    // The text content: the text of every descendant, CDATA included, joined in document order; a malformed
    // UTF-8 sequence (or a reference to a surrogate) becomes U+FFFD.
    std::string text() const;

private:
    friend class Document;
    explicit Node(pugi::xml_node_struct* node) : m_node(node) {}
    pugi::xml_node_struct* m_node;
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Parses a UTF-8 text whatever its declaration says. false when it is not one well-formed document with
    // a single root element; the document is then empty and parseError() tells why.
    bool loadXml(std::string_view text);
    // Parses a text that may be cut short: what was read before the text ended or turned malformed stays
    // in the document and can be selected (its last element may be incomplete). True when the whole text
    // was one well-formed document.
    bool loadPartialXml(std::string_view text);
    bool loaded() const { return m_loaded; }
    const std::string& parseError() const { return m_error; }

    // The nodes an XPath selects ("//msgbody": every msgbody element at any depth), in document order.
    // Empty on a document that did not load. A path that is not valid throws XmlError.
    std::vector<Node> selectNodes(std::string_view path) const;

private:
    std::unique_ptr<pugi::xml_document> m_doc;
    bool m_loaded = false;
    std::string m_error;
};

} // namespace xml
