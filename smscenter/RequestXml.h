#pragma once

// Reading request bodies, shared by the message center and the incoming-SMS service.

#include <string>
#include <string_view>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace smscenter {

// `s` without blanks, tabs and line breaks at either end.
std::string_view trimBlanks(std::string_view s);

// How deep elements may nest in a request. Real requests are three levels deep; anything far deeper is no
// request, and refusing it keeps every later walk of the tree short.
inline constexpr int kMaxRequestDepth = 32;

// Loads a body that must be one XML document: a single root element, nothing but markup around it, and no
// element deeper than kMaxRequestDepth. Clients insert names and passwords without escaping; a body that is
// not XML is refused, never guessed at. pugixml still reads a lone "&" that starts no reference as itself,
// which lets such a password through.
bool loadRequest(pugi::xml_document& doc, std::string_view body);

// The text of an element, every descendant text joined in document order; empty for a missing element.
// Walks without recursion, so no depth of nesting can exhaust the stack.
std::string textOf(const pugi::xml_node& node);

} // namespace smscenter
