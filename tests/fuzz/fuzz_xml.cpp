// The XML helper: a text loaded as a document, the nodes of a "//name" path, and their texts.
// Input: the element name, a line feed, the document.

#include "FuzzCheck.h"
#include "platform/xml/XmlDocument.h"

#include <utf8.h>

#include <string>

namespace {

bool plainName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::textOf(data, size);
    const std::string name(fuzz::firstLine(input));
    xml::Document doc;
    const bool loaded = doc.loadXml(input);
    FUZZ_CHECK(loaded == doc.loaded());
    FUZZ_CHECK(loaded || !doc.parseError().empty());
    try {
        const std::vector<xml::Node> nodes = doc.selectNodes("//" + name);
        FUZZ_CHECK(loaded || nodes.empty());
        for (const xml::Node& node : nodes) {
            if (plainName(name)) {
                FUZZ_CHECK(node.name() == name);
            }
            const std::string text = node.text();
            FUZZ_CHECK(utf8::is_valid(text.begin(), text.end()));
        }
    } catch (const xml::XmlError&) {
        // A name that makes no valid path.
    }
    return 0;
}
