#include "gateway/Answers.h"

#include <gtest/gtest.h>

using namespace gateway;

TEST(ErrorCodeTest, IsASubstringTestOnTheList) {
    const struct {
        const char* answer;
        bool isCode;
    } cases[] = {
        {"", true},  // the empty text occurs in any text
        {"1", true}, // a lone digit too
        {"-1", true},
        {"-2", true},
        {"01", true},
        {"05", true},
        {"08", true},
        {"13", true},
        {"2,-1", true},
        {"-2,-1,01,02,03,04,05,06,07,08,09,10,11,12,13", true},
        {"14", false},
        {"17", false},
        {"100", false},
        {"ID:4711", false},
        // Blanks and line breaks around a code are not part of it.
        {"01 ", true},
        {" 01 ", true},
        {"01\r\n", true},
        {"\t-1\r\n", true},
        // A lone line feed ends a piece of data: a credit of 10 without sender names is no code.
        {"10\n", false},
        {"0 1", false},
        {"14\r\n", false},
        {"<HTML>", false},
        {"125\nFIRMA\n", false},
        {"2026-03-14 10:00:00", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isErrorCode(c.answer), c.isCode) << '"' << c.answer << '"';
    }
}

TEST(HtmlTests, EachCallerRecognisesItsOwnWay) {
    const struct {
        const char* answer;
        bool containsTag;   // send form
        bool startsWithTag; // login dialog, report forms
        bool containsWord;  // account check
    } cases[] = {
        {"<HTML><BODY>Proxy</BODY></HTML>", true, true, true},
        {"<html><body>giriş</body></html>", true, false, true},
        {"<!DOCTYPE html><HTML>", true, false, true},
        {" <HTML>", true, false, true},
        {"<HTML", false, false, true},
        {"<Html>", false, false, false},
        {"text/html", false, false, true},
        {"XHTML", false, false, true},
        {"ID:4711", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(containsHtmlTag(c.answer), c.containsTag) << c.answer;
        EXPECT_EQ(startsWithHtmlTag(c.answer), c.startsWithTag) << c.answer;
        EXPECT_EQ(containsHtmlWord(c.answer), c.containsWord) << c.answer;
    }
}

TEST(MessageIdAnswer, TextFromTheFourthCharacterTrimmed) {
    const struct {
        const char* answer;
        std::optional<std::string> id;
    } cases[] = {
        {"ID:4711", "4711"},
        {"ID 4711 ", "4711"},
        {"ID=  47 11  ", "47 11"},
        {"ID:4711\t", "4711"}, // blanks, tabs and line breaks are trimmed
        {"ID:4711\r\n", "4711"},
        {" ID:4711 \r\n", "4711"},
        {"IDX4711", "4711"}, // the third character is skipped whatever it is
        {"ID", ""},
        {"ID:", ""},
        {"id:4711", std::nullopt},
        {"\r\nID:4711", "4711"},
        {"x ID:4711", std::nullopt},
        {"01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageIdOf(c.answer), c.id) << c.answer;
    }
}

TEST(AccountInfoAnswer, CreditThenSenderNamesEachEndingInLineFeed) {
    const struct {
        const char* answer;
        std::optional<std::string> credit;
        std::vector<std::string> senders;
    } cases[] = {
        {"125\nFIRMA\n", "125", {"FIRMA"}},
        {"1000\nFIRMA\nŞUBE 2\n", "1000", {"FIRMA", "ŞUBE 2"}},
        {"0\n", "0", {}},
        {"125\nFIRMA\nYARIM", "125", {"FIRMA"}},
        {"125\n\nFIRMA\n", "125", {"", "FIRMA"}},
        {"\n", std::nullopt, {}},
        {"-1", std::nullopt, {}},
        {"01", std::nullopt, {}},
        {"", std::nullopt, {}},
        // CR LF lines and blanks around a piece: neither the credit nor a name keeps them.
        {"125\r\nFIRMA\r\n", "125", {"FIRMA"}},
        {" 125 \r\n FIRMA \r\nŞUBE 2\r\n", "125", {"FIRMA", "ŞUBE 2"}},
        // A code with a line break after it is still the code, not a credit.
        {"01\r\n", std::nullopt, {}},
        {" \r\n", std::nullopt, {}},
        {"12\r\n", std::nullopt, {}},
        {"12\n", "12", {}},
        {"125\n", "125", {}},
    };
    for (const auto& c : cases) {
        const auto info = parseAccountInfo(c.answer);
        ASSERT_EQ(info.has_value(), c.credit.has_value()) << c.answer;
        if (info) {
            EXPECT_EQ(info->credit, *c.credit) << c.answer;
            EXPECT_EQ(info->senders, c.senders) << c.answer;
        }
    }
}
