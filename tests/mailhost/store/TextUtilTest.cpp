/*
 * Checks three text helpers against tables of raw input and expected output. decodeHeader turns
 * raw header text, with folds, encoded words and undeclared 8-bit bytes, into plain text. toUtf8
 * converts bytes under a declared or empty charset into UTF-8. The line-break helpers convert
 * between item text with CRLF breaks and file lines ending in LF. Each table row carries a label
 * that is printed on failure, so a broken row is named by its label.
 */
#include "mailhost/store/TextUtil.h"

#include <gtest/gtest.h>

using namespace mailstore::text;

// The rows pin how encoded words join. Words separated only by a blank or a fold are joined with
// nothing between them, so a character whose bytes are split over two words, as in the "split
// multibyte sequence" row, still comes out whole. Plain text beside a word keeps its blank, as
// "Re: ... sonu" shows. A word with an unknown encoding letter stays as written, while an unknown
// charset still yields the word's text.
TEST(HeaderText, EncodedWordsAsMailProgramsWriteThem) {
    struct Case {
        const char* what;
        std::string raw;
        std::string text;
    };
    const Case cases[] = {
        {"plain ASCII", " Tavrilo - Gelen mesaj\n", "Tavrilo - Gelen mesaj"},
        {"folded plain text", " uzun bir\n konu", "uzun bir konu"},
        {"Q encoding", "=?ISO-8859-9?Q?=DEimdi_g=F6nderiyorum?=", "Şimdi gönderiyorum"},
        {"B encoding", "=?UTF-8?B?xLBsZXRpbGRp?=", "İletildi"},
        {"lower-case encoding letter", "=?utf-8?q?B=C3=BClten?=", "Bülten"},
        {"padded base64 word followed by another",
         "=?UTF-8?B?VGVzbGltYXQgcmFwb3J1OiA=?=\n =?UTF-8?B?xLBsZXRpbGRpIOKckw==?=",
         "Teslimat raporu: İletildi ✓"},
        {"character split across two words", "=?UTF-8?B?w7Z6?= =?UTF-8?B?w7xyw7w=?=", "özürü"},
        {"split multibyte sequence", "=?UTF-8?Q?=C3?= =?UTF-8?Q?=BC?=", "ü"},
        {"words in two charsets", "=?ISO-8859-9?Q?=FE?= =?UTF-8?Q?=C3=BC?=", "şü"},
        {"text around words", "Re: =?UTF-8?Q?g=C3=BCn?= sonu", "Re: gün sonu"},
        {"language suffix", "=?UTF-8*tr?Q?=C3=A7ay?=", "çay"},
        {"malformed word left as text", "=?UTF-8?X?abc?= =?broken", "=?UTF-8?X?abc?= =?broken"},
        {"raw UTF-8", "Gel\xC3\xBC", "Gelü"},
        {"raw Windows-1254", "Toplant\xFD notlar\xFD", "Toplantı notları"},
        {"unknown charset", "=?X-NO-SUCH?Q?abc?=", "abc"},
    };
    // EXPECT_EQ rather than ASSERT_EQ keeps the loop going, so every failing row is reported with
    // its label in one run.
    for (const Case& c : cases) {
        EXPECT_EQ(decodeHeader(c.raw), c.text) << c.what;
    }
}

TEST(Utf8Text, DeclaredCharsetsAreConvertedAndBrokenBytesReplaced) {
    struct Case {
        const char* what;
        std::string raw;
        std::string charset;
        std::string text;
    };
    // An empty charset and a declared UTF-8 that the bytes do not fit both fall back to the same
    // conversion, as the "undeclared 8-bit" and "declared UTF-8 that is none" rows show. Bytes
    // that no charset maps are replaced in place, with the letters around them kept.
    const Case cases[] = {
        {"UTF-8 kept", "çay", "utf-8", "çay"},
        {"declared Latin-5",
         "\xE7"
         "ay",
         "iso-8859-9", "çay"},
        {"charset name in capitals", "\xFE", "WINDOWS-1254", "ş"},
        {"undeclared 8-bit", "\xFD", "", "ı"},
        {"declared UTF-8 that is none", "\xFD", "utf-8", "ı"},
        {"bytes no charset maps",
         "a\x81"
         "b",
         "",
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf8(c.raw, c.charset), c.text) << c.what;
    }
}

TEST(LineBreaks, ItemTextAndFileLinesConvertBothWays) {
    // toFileLines turns CRLF, a lone CR or a lone LF into LF and always ends with one LF. So ""
    // becomes "\n", and "a\r\n" becomes "a\n\n": the trailing break survives as an empty last
    // line.
    const std::pair<std::string, std::string> cases[] = {
        {"", "\n"}, {"a", "a\n"}, {"a\r\nb", "a\nb\n"}, {"a\r\n", "a\n\n"}, {"a\rb\nc", "a\nb\nc\n"}};
    for (const auto& [item, file] : cases) {
        EXPECT_EQ(toFileLines(item), file) << item;
    }
    // fromFileLines maps LF or CRLF to CRLF and drops the single final break. So "a\n\n" gives
    // back "a\r\n", the item text that toFileLines turned into it.
    EXPECT_EQ(fromFileLines("a\nb\n"), "a\r\nb");
    EXPECT_EQ(fromFileLines("a\r\nb\r\n"), "a\r\nb");
    EXPECT_EQ(fromFileLines("a\n\n"), "a\r\n");
    EXPECT_EQ(fromFileLines(""), "");
    // Each kind of break, CRLF, LF or lone CR, becomes one blank.
    EXPECT_EQ(singleLine("a\r\nb\nc\rd"), "a b c d");
}
