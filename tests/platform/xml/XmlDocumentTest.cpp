/*
 * Checks that xml::Document parses a string with loadXml and selects elements with "//name" paths
 * through selectNodes, giving nodes in document order with their name and whole text. A failed
 * load leaves loaded() false, gives a non-empty parseError() and makes every path select nothing,
 * even when a document was loaded before. Two parameterised suites list, case by case, how element
 * text is decoded to UTF-8 and which answers are not documents. A path that cannot be parsed
 * throws xml::XmlError.
 */
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives the text of each node the path selects, in the order selectNodes returns them.
std::vector<std::string> texts(const xml::Document& doc, std::string_view path) {
    std::vector<std::string> out;
    for (const xml::Node& node : doc.selectNodes(path)) {
        out.push_back(node.text());
    }
    return out;
}

} // namespace

TEST(XmlDocument, SelectsElementsAtAnyDepthInDocumentOrder) {
    xml::Document doc;
    ASSERT_TRUE(doc.loadXml("<root><msgbody>bir</msgbody><list><item><msgbody>iki</msgbody></item>"
                            "<msgbody>üç</msgbody></list><other><msgbody/></other></root>"));
    // The nested "iki" comes between its neighbours and the empty <msgbody/> gives "", so the
    // order is document order at any depth.
    EXPECT_EQ(texts(doc, "//msgbody"), (std::vector<std::string>{"bir", "iki", "üç", ""}));
    const auto nodes = doc.selectNodes("//msgbody");
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].name(), "msgbody");
}

TEST(XmlDocument, ParallelListsOfAnInboxAnswerLineUp) {
    xml::Document doc;
    // The second sms holds its children in another order; the three lists still line up by
    // position because each sms has one of each.
    ASSERT_TRUE(
        doc.loadXml("<messages><sms><gsmno>5321234567</gsmno><msgbody>Merhaba</msgbody>"
                    "<msgdate>14.03.2026 09:05</msgdate></sms><sms><msgdate>15.03.2026 10:00</msgdate>"
                    "<gsmno>5421234567</gsmno><msgbody>Görüşürüz</msgbody></sms></messages>"));
    EXPECT_EQ(texts(doc, "//gsmno"), (std::vector<std::string>{"5321234567", "5421234567"}));
    EXPECT_EQ(texts(doc, "//msgbody"), (std::vector<std::string>{"Merhaba", "Görüşürüz"}));
    EXPECT_EQ(texts(doc, "//msgdate"), (std::vector<std::string>{"14.03.2026 09:05", "15.03.2026 10:00"}));
}

// One text case: its name becomes the test's suffix and, through PrintTo, what a failure prints.
struct TextCase {
    const char* name;
    const char* document;
    const char* text; // of the one msgbody
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class XmlNodeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(XmlNodeText, IsTheTextOfTheWholeElement) {
    xml::Document doc;
    // On a failed load the parser's own message is printed with the failure.
    ASSERT_TRUE(doc.loadXml(GetParam().document)) << doc.parseError();
    const auto nodes = doc.selectNodes("//msgbody");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].text(), GetParam().text);
}

// In the expected strings "\xEF\xBF\xBD" is the UTF-8 form of U+FFFD; literals are split after it
// because a following "b" would otherwise be read as another hex digit of the escape. In
// malformed_cdata_replaced the lone "\xC5" inside CDATA is replaced while the complete pair
// "\xC5\x9F" after it is kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlNodeText,
    ::testing::Values(
        TextCase{"plain", "<r><msgbody>Selam</msgbody></r>", "Selam"},
        TextCase{"entities", "<r><msgbody>a &lt;b&gt; &amp; &#351;</msgbody></r>", "a <b> & ş"},
        TextCase{"cdata", "<r><msgbody><![CDATA[<b>kalın</b>]]></msgbody></r>", "<b>kalın</b>"},
        TextCase{"nested_elements_joined", "<r><msgbody>bir <i>iki</i> üç</msgbody></r>", "bir iki üç"},
        TextCase{"inner_blanks_kept", "<r><msgbody>  iki  boşluk </msgbody></r>", "  iki  boşluk "},
        TextCase{"declaration_ignored",
                 "<?xml version=\"1.0\" encoding=\"windows-1254\"?><r><msgbody>ığ</msgbody></r>", "ığ"},
        TextCase{"root_itself", "<msgbody>kök</msgbody>", "kök"},
        // Text is always well-formed UTF-8, whatever the bytes or the references said.
        TextCase{"surrogate_reference_replaced", "<r><msgbody>a&#xD800;b</msgbody></r>",
                 "a\xEF\xBF\xBD"
                 "b"},
        TextCase{"malformed_byte_replaced",
                 "<r><msgbody>Merh\xE1"
                 "ba</msgbody></r>",
                 "Merh\xEF\xBF\xBD"
                 "ba"},
        TextCase{"malformed_cdata_replaced", "<r><msgbody><![CDATA[\xC5]]>\xC5\x9F</msgbody></r>",
                 "\xEF\xBF\xBD\xC5\x9F"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectCase {
    const char* name;
    const char* text;
    friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class XmlNotADocument : public ::testing::TestWithParam<RejectCase> {};

// For each rejected answer the document must report the failure three ways before any selection is
// tried.
TEST_P(XmlNotADocument, DoesNotLoadAndSelectsNothing) {
    xml::Document doc;
    EXPECT_FALSE(doc.loadXml(GetParam().text));
    EXPECT_FALSE(doc.loaded());
    EXPECT_FALSE(doc.parseError().empty());
    // Not even a path that selects the document node itself finds anything.
    for (const char* path : {"//msgbody", "//.", "/", "//node()"}) {
        EXPECT_TRUE(doc.selectNodes(path).empty()) << path;
    }
}

// The rejected answers are an empty string, a bare code, plain text, an HTML page whose <br> is
// never closed, an end tag that does not match, and two root elements.
INSTANTIATE_TEST_SUITE_P(
    Answers, XmlNotADocument,
    ::testing::Values(RejectCase{"empty", ""}, RejectCase{"code", "-1"}, RejectCase{"colvane_none", "ok 08"},
                      RejectCase{"html_page", "<HTML><BODY>Giriş<br></BODY></HTML>"},
                      RejectCase{"unclosed", "<r><msgbody>a</r>"},
                      RejectCase{"two_roots", "<msgbody>a</msgbody><msgbody>b</msgbody>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlDocument, ReloadingReplacesTheDocument) {
    xml::Document doc;
    ASSERT_TRUE(doc.loadXml("<r><msgbody>eski</msgbody></r>"));
    // The failed load in between drops the old document, so its "eski" can no longer be selected.
    EXPECT_FALSE(doc.loadXml("bozuk"));
    EXPECT_TRUE(doc.selectNodes("//msgbody").empty());
    ASSERT_TRUE(doc.loadXml("<r><msgbody>yeni</msgbody></r>"));
    EXPECT_EQ(texts(doc, "//msgbody"), std::vector<std::string>{"yeni"});
}

TEST(XmlDocument, InvalidPathThrows) {
    xml::Document doc;
    ASSERT_TRUE(doc.loadXml("<r/>"));
    // "//[" cannot be parsed as a path, so selectNodes throws even on a loaded document.
    EXPECT_THROW(doc.selectNodes("//["), xml::XmlError);
}
