/*
 * Checks messageTexts, which collects the text of each msgbody element in a report answer in
 * document order, and textsDisplay, which builds the information box that lists those texts.
 * Entities and CDATA come back decoded. An outer msgbody holds the text of a nested one as well,
 * so "dışiç" comes before "iç". The element name is matched case-sensitively. An answer with no
 * msgbody, an empty answer, or one that is not well formed throws runtime_error.
 */
#include "reports/MessageTexts.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace reports;

namespace {
using Texts = std::vector<std::string>;
} // namespace

TEST(MessageTextsTest, EveryMsgbodyAtAnyDepthInDocumentOrder) {
    const struct {
        const char* name;
        const char* answer;
        Texts texts;
    } cases[] = {
        {"one",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MsgReport><Message><MsgID>4711</MsgID>"
         "<GsmNo>5321234567</GsmNo><msgbody>Siparişiniz yola çıktı.</msgbody></Message></MsgReport>",
         {"Siparişiniz yola çıktı."}},
        {"two",
         "<MsgReport><Message><msgbody>Birinci &amp; ilk</msgbody></Message>"
         "<Message><msgbody><![CDATA[İkinci <b>]]></msgbody></Message></MsgReport>",
         {"Birinci & ilk", "İkinci <b>"}},
        {"root and nested", "<msgbody>dış<a><msgbody>iç</msgbody></a></msgbody>", {"dışiç", "iç"}},
        {"empty element", "<r><msgbody/></r>", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageTexts(c.answer), c.texts) << c.name;
    }
}

TEST(MessageTextsTest, AnswerWithoutMsgbodyIsAFailure) {
    for (const char* answer :
         {"<MsgReport></MsgReport>", "<r><MsgBody>x</MsgBody></r>", "", "4711 53212", "<r><msgbody>x</r>"}) {
        EXPECT_THROW(messageTexts(answer), std::runtime_error) << answer;
    }
}

// With a single text the plural heading and the numbering are left out: the text follows the
// heading and a blank line directly.
TEST(MessageTextsTest, DisplayOfOneText) {
    const FetchMessage shown = textsDisplay("4711", "5321234567", {"Merhaba"});
    EXPECT_EQ(shown.text,
              "4711 mesaj paketindeki 5321234567 numaralı GSM hattına giden mesaj :\r\n\r\nMerhaba");
    EXPECT_EQ(shown.style, 64);
    EXPECT_EQ(shown.title, "Tavrilo");
}

TEST(MessageTextsTest, DisplayOfSeveralTextsNumberedFromOne) {
    // With several texts the heading turns plural, and each text, the empty one included, gets its
    // own "Mesaj n : " line counted from 1 and ended by CR LF.
    const FetchMessage shown = textsDisplay("4711", "5321234567", {"Birinci", "İkinci", ""});
    EXPECT_EQ(shown.text, "4711 mesaj paketindeki 5321234567 numaralı GSM hattına giden mesajlar :\r\n\r\n"
                          "Mesaj 1 : Birinci\r\nMesaj 2 : İkinci\r\nMesaj 3 : \r\n");
    EXPECT_EQ(shown.style, 64);
    EXPECT_EQ(shown.title, "Tavrilo");
}
