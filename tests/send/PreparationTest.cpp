/*
 * Tests the send form's text and number preparation. PrepareMessageText replaces Turkish letters
 * and a few ASCII characters. NormaliseGsmDigits keeps the last ten ASCII digits, and
 * CleanGsmNumber and PrepareNumberList keep only mobile prefixes. distinctNumbers,
 * countDistinctNumbers and appendDistinctNumbers drop repeated comma-terminated items and keep
 * first appearances. Fixed case tables pin each rule, and seeded random tests compare the
 * functions against plain reference loops.
 */
#include "send/Preparation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace mdlGenel;

namespace {

struct Case {
    std::string input;
    std::string expected;
};

// Prints a case as "input" -> "expected", so gtest shows the failing parameter readably.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << '"' << c.input << "\" -> \"" << c.expected << '"';
}

// --- message text

class MessageText : public testing::TestWithParam<Case> {};

TEST_P(MessageText, IsPrepared) {
    EXPECT_EQ(PrepareMessageText(GetParam().input), GetParam().expected);
}

// One row per replacement. CR, LF and CRLF are deleted, "&" becomes "-", "<" and ">" become "["
// and "]", and "~" becomes a space.
INSTANTIATE_TEST_SUITE_P(EachReplacement, MessageText,
                         testing::Values(Case{"Ü", "U"}, Case{"ü", "u"}, Case{"Ğ", "G"}, Case{"ğ", "g"},
                                         Case{"İ", "I"}, Case{"ı", "i"}, Case{"Ş", "S"}, Case{"ş", "s"},
                                         Case{"Ç", "C"}, Case{"ç", "c"}, Case{"Ö", "O"}, Case{"ö", "o"},
                                         Case{"&", "-"}, Case{"é", "e"}, Case{"\r\n", ""}, Case{"\r", ""},
                                         Case{"\n", ""}, Case{">", "]"}, Case{"<", "["}, Case{"~", " "}));

// Longer texts, where replacements mix with unchanged characters and repeat next to each other,
// e.g. "<<>>" becomes "[[]]".
INSTANTIATE_TEST_SUITE_P(Texts, MessageText,
                         testing::Values(Case{"Çağrı & Şükrü <3>", "Cagri - Sukru [3]"},
                                         Case{"<b>kalın</b>", "[b]kalin[/b]"}, Case{"", ""},
                                         Case{"İyi günler, ığdır ÖĞÜŞÇ", "Iyi gunler, igdir OGUSC"},
                                         // line breaks vanish without a space in their place, in every form
                                         Case{"bir\r\niki\rüç\ndört\n\r", "birikiucdort"},
                                         Case{"a~~b&&c", "a  b--c"}, Case{"<<>>", "[[]]"},
                                         Case{"Tamam ]]> bitti", "Tamam ]]] bitti"}));

// Characters near the replaced ones (same first byte in UTF-8, other case, decomposed forms) stay as typed.
INSTANTIATE_TEST_SUITE_P(
    Unchanged, MessageText,
    testing::Values(Case{"É", "É"}, Case{"Â â Ê ê Î î Û û à á ñ ß", "Â â Ê ê Î î Û û à á ñ ß"},
                    Case{"ĝ Ġ Ĳ ŝ Š Û Ý è ê Ŀ ž", "ĝ Ġ Ĳ ŝ Š Û Ý è ê Ŀ ž"}, Case{"U\xCC\x88", "U\xCC\x88"},
                    Case{"\"'`!#$%()*+,-./:;=?@[\\]^_{|}\t", "\"'`!#$%()*+,-./:;=?@[\\]^_{|}\t"},
                    Case{"€ 😀 Здравствуйте", "€ 😀 Здравствуйте"}));

// Every ASCII code from 1 to 127 that is not in changed must pass through as it is; code 0 is not
// tried.
TEST(MessageTextAscii, OnlyTheListedAsciiCharactersChange) {
    for (int c = 1; c < 128; ++c) {
        const std::string in(1, static_cast<char>(c));
        // The six ASCII characters that have a replacement: "&", CR, LF, ">", "<" and "~".
        const std::string_view changed = "&\r\n><~";
        if (changed.find(static_cast<char>(c)) == std::string_view::npos) {
            EXPECT_EQ(PrepareMessageText(in), in) << "character " << c;
        }
    }
}

// --- digits

class GsmDigits : public testing::TestWithParam<Case> {};

TEST_P(GsmDigits, AreNormalised) {
    EXPECT_EQ(NormaliseGsmDigits(GetParam().input), GetParam().expected);
}

// Only "0" to "9" are kept, then the last ten. "+90 532 123 45 67" has the digits 905321234567 and
// keeps 5321234567, and "12345678901234" keeps 5678901234. Nine digits give an empty result.
INSTANTIATE_TEST_SUITE_P(
    Cases, GsmDigits,
    testing::Values(Case{"", ""}, Case{"123456789", ""}, Case{"1234567890", "1234567890"},
                    Case{"a1b2c3d4e5f6g7h8i9j0", "1234567890"}, Case{"+90 532 123 45 67", "5321234567"},
                    Case{"05321234567", "5321234567"}, Case{"12345678901234", "5678901234"},
                    Case{"12345 67890xyz", "1234567890"}, Case{"0000000000", "0000000000"},
                    // only "0" to "9" count: full-width and Arabic-Indic digits are not digits here
                    Case{"５３２１２３４５６７", ""}, Case{"٥٣٢١٢٣٤٥٦٧", ""},
                    Case{"Ç5321234567Ç", "5321234567"}, Case{"532123456,7", "5321234567"}));

// --- one number

class CleanNumber : public testing::TestWithParam<Case> {};

TEST_P(CleanNumber, IsCleaned) {
    EXPECT_EQ(CleanGsmNumber(GetParam().input), GetParam().expected);
}

// The leading 0, 90 or 0090 goes, and the spaces, brackets, dots, braces, dashes and comma used
// here are ignored. In the Rejected set, "/", "_" and letters make the number fail instead.
INSTANTIATE_TEST_SUITE_P(
    Written, CleanNumber,
    testing::Values(Case{"+90 (532) 123-45-67", "5321234567"}, Case{"0532 123 45 67", "5321234567"},
                    Case{"5321234567", "5321234567"}, Case{"  05321234567  ", "5321234567"},
                    Case{"[0532].{123}-45,67", "5321234567"}, Case{"0090 532 123 45 67", "5321234567"},
                    Case{"905051234567", "5051234567"}, Case{"+905541234567", "5541234567"}));

// After the leading 5, only a second digit of 0, 3, 4 or 5 is accepted. Other second digits and
// landlines give an empty result.
INSTANTIATE_TEST_SUITE_P(Prefixes, CleanNumber,
                         testing::Values(Case{"5001234567", "5001234567"}, Case{"5301234567", "5301234567"},
                                         Case{"5401234567", "5401234567"}, Case{"5501234567", "5501234567"},
                                         Case{"5101234567", ""}, Case{"5201234567", ""},
                                         Case{"5601234567", ""}, Case{"5901234567", ""},
                                         Case{"4321234567", ""}, Case{"0212 123 45 67", ""},
                                         Case{"+90 212 123 45 67", ""}));

// Too few digits, a trailing letter or "e0", an unlisted separator, or non-ASCII digits all give
// an empty result.
INSTANTIATE_TEST_SUITE_P(Rejected, CleanNumber,
                         testing::Values(Case{"", ""}, Case{"   ", ""}, Case{"532123456", ""},
                                         Case{"532 123 45 6", ""}, Case{"5321234567a", ""},
                                         Case{"0532/123 45 67", ""}, Case{"5321234567e0", ""},
                                         Case{"0532_1234567", ""}, Case{"５３２１２３４５６７", ""},
                                         Case{"5321234567Ç", ""}));

// --- number list

class NumberList : public testing::TestWithParam<Case> {};

TEST_P(NumberList, IsPrepared) {
    EXPECT_EQ(PrepareNumberList(GetParam().input), GetParam().expected);
}

// Without a comma the text is one number, accepted with any second digit, and returned without a comma.
INSTANTIATE_TEST_SUITE_P(SingleNumber, NumberList,
                         testing::Values(Case{"5321234567", "5321234567"}, Case{"05321234567", "5321234567"},
                                         Case{"+90 (532) 123-45-67", "5321234567"},
                                         Case{"5212345678", "5212345678"}, Case{"2125551234", ""},
                                         Case{"532123456", ""}, Case{"53212345ab", ""}, Case{"", ""},
                                         Case{"   5321234567", "5321234567"},
                                         // 10 to 20 characters, counted as characters, not bytes
                                         Case{"5321234567ÇÇÇÇÇÇ", "5321234567"},
                                         Case{"5321234567ÇÇÇÇÇÇÇÇÇÇÇ", ""},
                                         Case{"+90 532 123 45 67   ", "5321234567"},
                                         Case{"+90 532 123 45 67    ", ""}, Case{"ÇÇÇÇÇÇÇÇÇÇ", ""}));

// Each comma-terminated part is reduced to its last ten ASCII digits and kept, with its comma,
// when it starts with 50, 53, 54 or 55. "125321234567," keeps 5321234567. "5321234567 5421234567,"
// has the twenty digits 53212345675421234567, whose last ten are 5421234567. Repeats are kept at
// this stage, and a part may carry any number of non-digits.
INSTANTIATE_TEST_SUITE_P(
    Lists, NumberList,
    testing::Values(Case{"5321234567,5421234567,", "5321234567,5421234567,"},
                    // the text after the last comma is ignored, however good a number it is
                    Case{"5321234567,5421234567", "5321234567,"},
                    Case{"5321234567,+90 542 123 45 67", "5321234567,"},
                    Case{"5321234567,1234567890,", "5321234567,"},
                    Case{"05321234567,+905421234567,0 (555) 123 45 67,", "5321234567,5421234567,5551234567,"},
                    Case{"5001234567,5101234567,5201234567,5301234567,5401234567,5501234567,5601234567,"
                         "5901234567,",
                         "5001234567,5301234567,5401234567,5501234567,"},
                    // the single-number rule of any first digit 5 does not apply to lists
                    Case{"5212345678,", ""}, Case{",", ""}, Case{",,,", ""},
                    Case{",5321234567,", "5321234567,"}, Case{"532123456,", ""},
                    Case{"125321234567,", "5321234567,"}, Case{"5321234567 5421234567,", "5421234567,"},
                    Case{"tel: 5321234567 (ev),", "5321234567,"},
                    Case{"5321234567,05321234567,", "5321234567,5321234567,"},
                    Case{"ÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇ5321234567,", "5321234567,"}));

// The list is built in one pass with shortcuts for the usual shapes of a part; it must agree with the
// plain reading of the rule on every shape of part.
TEST(NumberListPass, AgreesWithPartByPartNormalisation) {
    // A fixed seed makes every run test the same 200 texts.
    std::mt19937 rng(20240517);
    // The pieces include separators, a Turkish letter, mobile and landline numbers, and fragments
    // that can join into digit runs across pieces.
    const std::vector<std::string> pieces = {
        "0", "5", "3", "9",  "+90",        " ",          "-",           "(",         ")",
        "x", "Ç", "ş", "12", "5321234567", "5421234567", "05551234567", "2125551234"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        // There are 1 to 40 parts of 0 to 6 pieces each, every part ending in a comma. One last
        // piece follows with no comma, which the rule must ignore.
        const int parts = std::uniform_int_distribution<int>(1, 40)(rng);
        for (int i = 0; i < parts; ++i) {
            const int n = std::uniform_int_distribution<int>(0, 6)(rng);
            for (int k = 0; k < n; ++k) {
                text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
            }
            text += ',';
        }
        text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];

        // The reference normalises each part before a comma on its own, and keeps it with a comma
        // when its first two digits are 50, 53, 54 or 55. An empty or one-digit result has a
        // shorter prefix and is dropped.
        std::string expected;
        std::size_t start = 0;
        for (std::size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
            const std::string number =
                NormaliseGsmDigits(std::string_view(text).substr(start, comma - start));
            const std::string prefix = number.substr(0, 2);
            if (prefix == "50" || prefix == "53" || prefix == "54" || prefix == "55") {
                expected += number + ",";
            }
            start = comma + 1;
        }
        // Stops at the first text where the two disagree and prints that text.
        ASSERT_EQ(PrepareNumberList(text), expected) << text;
    }
}

// --- duplicate rule

struct DistinctCase {
    std::string list;
    std::string distinct;
    std::size_t count;
};

std::ostream& operator<<(std::ostream& os, const DistinctCase& c) {
    return os << '"' << c.list << '"';
}

class Distinct : public testing::TestWithParam<DistinctCase> {};

// Both functions run on the same list, so the text and the count must describe the same distinct
// items.
TEST_P(Distinct, KeepsFirstAppearances) {
    const DistinctCase& c = GetParam();
    EXPECT_EQ(distinctNumbers(c.list), c.distinct);
    EXPECT_EQ(countDistinctNumbers(c.list), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Distinct,
    testing::Values(DistinctCase{"", "", 0}, DistinctCase{"5321234567,", "5321234567,", 1},
                    DistinctCase{"5321234567,5321234567,", "5321234567,", 1},
                    DistinctCase{"5321234567,5421234567,5321234567,5551234567,5421234567,",
                                 "5321234567,5421234567,5551234567,", 3},
                    // a single number without its comma is not seen, nor is the text after the last comma
                    DistinctCase{"5321234567", "", 0},
                    DistinctCase{"5321234567,5421234567", "5321234567,", 1},
                    // numbers differing in one digit, and numbers that are rotations of each other
                    DistinctCase{"5000000000,5000000001,1500000000,5000000000,",
                                 "5000000000,5000000001,1500000000,", 3},
                    DistinctCase{"0000000000,0000000000,", "0000000000,", 1},
                    // not produced by PrepareNumberList: empty items skipped, others compared as texts
                    DistinctCase{",,5321234567,,", "5321234567,", 1},
                    DistinctCase{"abc,532,abc,5321234567,532,", "abc,532,5321234567,", 3}));

// Appends after the existing text. The return value, 2, counts the distinct items appended.
TEST(DistinctAppend, AppendsAfterWhatIsThere) {
    std::string out = "<Numbers>";
    EXPECT_EQ(appendDistinctNumbers(out, "5321234567,5321234567,5421234567,"), 2u);
    EXPECT_EQ(out, "<Numbers>5321234567,5421234567,");
}

// The box's text is normalised before the duplicate rule, so 05321234567 and +905321234567 both
// become 5321234567 and count once. The landline 1234567890 is dropped before counting.
TEST(DistinctFromBox, TypingTheSameNumberTwiceCountsOnce) {
    const std::string list = PrepareNumberList("5321234567,5321234567,");
    EXPECT_EQ(countDistinctNumbers(list), 1u);
    EXPECT_EQ(distinctNumbers(list), "5321234567,");
    EXPECT_EQ(countDistinctNumbers(PrepareNumberList("5321234567,1234567890,")), 1u);
    EXPECT_EQ(countDistinctNumbers(PrepareNumberList("5321234567,05321234567,+905321234567,")), 1u);
    // one number typed without its comma passes the single-number branch but counts as none
    EXPECT_EQ(countDistinctNumbers(PrepareNumberList("5321234567")), 0u);
}

// The accumulating-text rule, as written, against the hash set, on lists large enough to fill many slots
// and with values that collide in their low digits.
TEST(DistinctLarge, AgreesWithAccumulatingTextRule) {
    // Every item has ten digits, and seen separates them with commas, so a substring hit can only
    // be a whole earlier item. Here the text rule therefore equals plain equality.
    std::mt19937_64 rng(7);
    for (const std::size_t pool : {3u, 50u, 2000u}) {
        std::vector<std::string> numbers;
        for (std::size_t i = 0; i < pool; ++i) {
            const unsigned long long high = std::uniform_int_distribution<unsigned long long>(0, 99)(rng);
            char digits[16];
            // Each number is "55" plus eight digits, high*1,000,000 + i%7. For example, high 42
            // and i 9 give "5542000002". With only 100 high values and 7 low values, pool entries
            // repeat and share their low digits.
            std::snprintf(digits, sizeof digits, "55%08llu", high * 1'000'000 + i % 7);
            numbers.push_back(digits);
        }
        std::string list;
        // 4000 picks with replacement, so the 3-entry pool is almost all repeats, while the
        // 2000-entry pool mixes first appearances and repeats.
        for (int i = 0; i < 4000; ++i) {
            list += numbers[std::uniform_int_distribution<std::size_t>(0, pool - 1)(rng)] + ",";
        }

        std::string seen;
        std::string expected;
        std::size_t count = 0;
        std::size_t start = 0;
        for (std::size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
            const std::string item = list.substr(start, comma - start);
            if (seen.find(item) == std::string::npos) {
                seen += "," + item;
                expected += item + ",";
                ++count;
            }
            start = comma + 1;
        }
        EXPECT_EQ(distinctNumbers(list), expected) << "pool " << pool;
        EXPECT_EQ(countDistinctNumbers(list), count) << "pool " << pool;
    }
}

// Distinct items by equality, first appearance kept; empty items skipped.
std::pair<std::string, std::size_t> distinctByEquality(const std::string& list) {
    // The count is the size of the set, so empty items, never inserted, are not counted.
    std::unordered_set<std::string> seen;
    std::string distinct;
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
        const std::string item = list.substr(start, comma - start);
        // insert().second is true only for an item's first appearance.
        if (!item.empty() && seen.insert(item).second) {
            distinct += item + ",";
        }
        start = comma + 1;
    }
    return {distinct, seen.size()};
}

// Numbers go through a table fed ahead of time and other items through a second set; the order of first
// appearance must hold across the two.
TEST(DistinctMixed, KeepsOrderAcrossNumbersAndOtherItems) {
    std::mt19937 rng(99);
    // The items mix accepted numbers, an 11-digit number, a non-mobile ten-digit number, a
    // nine-digit number with a leading 0, plain text and text with a space, and an empty item that
    // puts ",," into the list.
    const std::vector<std::string> items = {"5321234567", "5421234567",  "5551234567", "5001234567", "x",
                                            "4321234567", "53212345670", "0532123456", "",           "y z"};
    for (int round = 0; round < 300; ++round) {
        std::string list;
        // A length of 0 gives an empty list, which must give an empty text and a count of 0.
        const int length = std::uniform_int_distribution<int>(0, 80)(rng);
        for (int i = 0; i < length; ++i) {
            list += items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)] + ",";
        }
        const auto [distinct, count] = distinctByEquality(list);
        ASSERT_EQ(distinctNumbers(list), distinct) << list;
        ASSERT_EQ(countDistinctNumbers(list), count) << list;
    }
}

// A list of the size the number box can hold after a paste: 300,000 numbers, a third of them repeats.
TEST(DistinctLarge, HundredsOfThousandsOfNumbers) {
    std::mt19937_64 rng(3);
    std::string list;
    for (int i = 0; i < 300'000; ++i) {
        const unsigned long long suffix = std::uniform_int_distribution<unsigned long long>(0, 199'999)(rng);
        char digits[16];
        // Each entry is "5", then a second digit from "0345" picked by suffix % 4, then eight
        // digits of suffix*499 mod 100,000,000, then a comma. For example, suffix 3 gives
        // "5500001497,". Since 499*199,999 is below 100,000,000, each suffix gives its own digits.
        std::snprintf(digits, sizeof digits, "5%c%08llu,", "0345"[suffix % 4], suffix * 499 % 100'000'000);
        list += digits;
    }
    const auto [distinct, count] = distinctByEquality(list);
    // Both the count and appendDistinctNumbers, by its return value and its text, are checked
    // against the reference.
    EXPECT_EQ(countDistinctNumbers(list), count);
    std::string out = "<Numbers>";
    EXPECT_EQ(appendDistinctNumbers(out, list), count);
    EXPECT_EQ(out, "<Numbers>" + distinct);
}

} // namespace
