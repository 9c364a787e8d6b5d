/*
 * Turns a message-text answer into its texts and builds the message box that shows them.
 * messageTexts parses the answer as XML and collects every msgbody element's text, throwing when
 * there is none. textsDisplay then joins those texts under a heading that names the packet and the
 * number.
 */
#include "reports/MessageTexts.h"

#include "platform/xml/XmlDocument.h"

#include <stdexcept>
#include <utility>

namespace reports {

namespace {
constexpr std::string_view kTextsTitle = "Tavrilo";
} // namespace

std::vector<std::string> messageTexts(std::string_view answer) {
    xml::Document document;
    document.loadXml(answer);
    // A text that is no document selects nothing, and so ends as an answer without a text.
    const std::vector<xml::Node> bodies = document.selectNodes("//msgbody");
    if (bodies.empty()) {
        // The message separates a document without msgbody from a text that failed to parse;
        // ClassifyAnswer catches it and keeps what() as the NoTexts failure.
        throw std::runtime_error(document.loaded()
                                     ? "Object variable not set: the answer holds no msgbody element."
                                     : "Object variable not set: the answer is not XML (" +
                                           document.parseError() + ").");
    }
    std::vector<std::string> texts;
    texts.reserve(bodies.size());
    for (const xml::Node& body : bodies) {
        texts.push_back(body.text());
    }
    return texts;
}

FetchMessage textsDisplay(std::string_view msgId, std::string_view gsm,
                          const std::vector<std::string>& texts) {
    std::string text(msgId);
    text += " mesaj paketindeki ";
    text += gsm;
    // Exactly one text gets no numbering and no trailing break. Any other count, zero included,
    // takes the plural heading: texts "a" and "b" give "Mesaj 1 : a" and "Mesaj 2 : b", each
    // followed by a line break.
    if (texts.size() == 1) {
        text += " numaralı GSM hattına giden mesaj :";
        text += kLineBreak;
        text += kLineBreak;
        text += texts.front();
    } else {
        text += " numaralı GSM hattına giden mesajlar :";
        text += kLineBreak;
        text += kLineBreak;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            text += "Mesaj ";
            text += std::to_string(i + 1);
            text += " : ";
            text += texts[i];
            text += kLineBreak;
        }
    }
    return {std::move(text), kStyleInformation, std::string(kTextsTitle)};
}

} // namespace reports
