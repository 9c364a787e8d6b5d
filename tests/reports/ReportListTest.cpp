/*
 * Tests the code that turns a message center's text answer into rows of a two-field report list.
 * In a status line, the last character is a status digit, which picks one of four counts and one
 * status text. The number is read from the ten characters before the last two. Sent-message lines
 * split at their first blank instead. The fixture builds one LineProgress over three plain fields,
 * so tests can read the processed and total counts the loops write and can set the cancel flag
 * from inside a yield callback; later tests check that the callback loop and the releasing loop
 * list exactly what listStatusLines lists.
 */
#include "reports/ReportList.h"

#include "platform/db/DbError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace reports;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Gives a distinct ten-digit number per index, so each row can be matched to its line: 7 gives
// "5320000007" and 1024 gives "5320001024".
std::string gsmOfIndex(int i) {
    return std::to_string(5320000000LL + i);
}

// A report list, its counts and the progress state a form would pass.
class ReportLinesTest : public ::testing::Test {
protected:
    // Reads the list back in row order as (number, status text) pairs, the form every expectation
    // below compares against.
    Rows rows() const {
        Rows out;
        list.forEachRow([&out](const db::RowRef& row) { out.emplace_back(row.text(0), row.text(1)); });
        return out;
    }

    db::Recordset list = CreateFields1();
    StatusCounts counts;
    std::int32_t toplamKayit = 0;
    std::int32_t islenenKayit = 0;
    bool iptalIstendi = false;
    // Declared after the three fields it is built over. The tests set those fields directly and
    // read them back to see what a loop did, and a flag set inside yield is seen by the running
    // loop. The empty braces leave yield unset until a test assigns one.
    LineProgress progress{toplamKayit, islenenKayit, iptalIstendi, {}};
};

} // namespace

TEST(CreateFields1Test, TwoTextFieldsOfFiftyOpenAndEmpty) {
    db::Recordset list = CreateFields1();
    ASSERT_EQ(list.fieldCount(), 2);
    EXPECT_EQ(list.fieldDef(0).name, "GsmNo");
    EXPECT_EQ(list.fieldDef(1).name, "Durum");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.fieldDef(i).type, db::DataType::VarChar);
        // Fifty is the size the failing tests rely on: 51 characters in a field make addNew throw
        // db::DbError, as the last check here shows.
        EXPECT_EQ(list.fieldDef(i).definedSize, 50);
    }
    EXPECT_TRUE(list.isOpen());
    EXPECT_EQ(list.recordCount(), 0);

    // Each call makes a list of its own: rows of the last report do not show in the next.
    list.addNew({"5321234567", "İletildi"});
    EXPECT_EQ(CreateFields1().recordCount(), 0);
    // The fields refuse what the report list cannot hold.
    EXPECT_THROW(list.addNew({std::string(51, '5'), "x"}), db::DbError);
}

TEST_F(ReportLinesTest, PacketAnswerGivesOneRowPerLineAndTheFourCounts) {
    // Digit d on d + 1 lines, every digit once at least, as the message center writes a packet's statuses.
    std::string answer;
    Rows expected;
    int line = 0;
    // Indexed by digit, so this table is the digit-to-text mapping under test: 0 and 1 are
    // pending, 3 delivered, 5 timed out, and every other digit rejected.
    const char* const texts[] = {"Beklemede",   "Beklemede",  "Reddedildi", "İletildi",   "Reddedildi",
                                 "Zaman Aşımı", "Reddedildi", "Reddedildi", "Reddedildi", "Reddedildi"};
    for (int digit = 0; digit <= 9; ++digit) {
        for (int n = 0; n <= digit; ++n, ++line) {
            answer += "4711 " + gsmOfIndex(line) + " " + std::to_string(digit) + "\n";
            expected.emplace_back(gsmOfIndex(line), texts[digit]);
        }
    }
    // Digit d gives d + 1 lines, so 1 + 2 + ... + 10 = 55.
    ASSERT_EQ(countLines(answer), 55);

    EXPECT_TRUE(listStatusLines(answer, list, counts, progress));

    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(counts.pending(), 1 + 2);
    EXPECT_EQ(counts.delivered(), 4);
    EXPECT_EQ(counts.timedOut(), 6);
    // Rejected digits 2, 4, 6, 7, 8 and 9 sit on 3, 5, 7, 8, 9 and 10 lines, 42 in all. With 3
    // pending, 4 delivered and 6 timed out, every one of the 55 lines is in exactly one count.
    EXPECT_EQ(counts.rejected(), 3 + 5 + 7 + 8 + 9 + 10);
    EXPECT_EQ(islenenKayit, 55);
}

TEST_F(ReportLinesTest, DateRangeAnswerOfSeveralPacketsKeepsRepeatedNumbers) {
    // Packet identifiers of any width before the number; the same number in several packets.
    const std::string answer = "7 5321234567 3\n"
                               "1234567 5321234567 2\n"
                               "98765 5057654321 5\n"
                               "98765 5321234567 1\n"
                               "123456789012 5441112233 0\n"
                               "5 5441112233 9\n";

    // Identifiers of one to twelve digits do not move the number, since it is taken from the
    // line's end.
    EXPECT_EQ(countLines(answer), 6);
    EXPECT_TRUE(listStatusLines(answer, list, counts, progress));

    EXPECT_EQ(rows(), (Rows{{"5321234567", "İletildi"},
                            {"5321234567", "Reddedildi"},
                            {"5057654321", "Zaman Aşımı"},
                            {"5321234567", "Beklemede"},
                            {"5441112233", "Beklemede"},
                            {"5441112233", "Reddedildi"}}));
    // The counts compare as one array in the order pending, delivered, timed out, rejected. Digits
    // 3, 2, 5, 1, 0, 9 give two pending (1, 0), one delivered (3), one timed out (5) and two
    // rejected (2, 9).
    EXPECT_EQ(counts, (StatusCounts{{2, 1, 1, 2}}));
    EXPECT_EQ(islenenKayit, 6);
}

// Text after the last LF is never a line: an empty answer, an error code such as "01", or a final
// line without LF adds no row. countLines agrees with what is listed, and the loop still returns
// true.
TEST_F(ReportLinesTest, OnlyTextBeforeTheLastLfIsRead) {
    const struct {
        const char* name;
        std::string answer;
        std::int32_t lines;
    } cases[] = {
        {"empty", "", 0},
        {"an error code", "01", 0},
        {"one line without its LF", "4711 5321234567 3", 0},
        {"last line without its LF", "4711 5321234567 3\n4711 5329876543 5", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own list and counts, and islenenKayit is reset, so each expected
        // count is checked alone.
        db::Recordset fresh = CreateFields1();
        StatusCounts freshCounts;
        islenenKayit = 0;
        EXPECT_EQ(countLines(c.answer), c.lines);
        EXPECT_TRUE(listStatusLines(c.answer, fresh, freshCounts, progress));
        EXPECT_EQ(fresh.recordCount(), c.lines);
        EXPECT_EQ(islenenKayit, c.lines);
    }
}

// Worked case: "4711 5321234567 ş3" ends in the twelve characters "321234567 ş3", whose first ten
// are "321234567 ". "321234567 3" has only eleven, so its first ten take in the blank.
TEST_F(ReportLinesTest, NumberIsTheFirstTenOfTheLastTwelveCharacters) {
    // A one-mebibyte prefix shows the number is read from the line's end however long the line is.
    const std::string longLine = std::string(1 << 20, 'x') + " 5321234567 3";
    const struct {
        std::string line;
        std::string gsm;
    } cases[] = {
        {"4711 5321234567 3", "5321234567"},
        {"5321234567 3", "5321234567"}, // exactly twelve
        {"321234567 3", "321234567 "},  // eleven: the first ten
        {"abc 3", "abc 3"},             // fewer than ten: all of them, the digit too
        {"3", "3"},
        {"4711 5321234567x9", "5321234567"},  // the character before the digit is skipped, whatever it is
        {"İzmir 5321234567 3", "5321234567"}, // letters further left do not count
        {"4711 ş321234567 3", "ş321234567"},  // characters, not bytes
        {"ğüşiöç 3", "ğüşiöç 3"},
        {"4711 5321234567 ş3", "321234567 "},
        {longLine, "5321234567"},
    };
    std::string answer;
    for (const auto& c : cases) {
        answer += c.line + "\n";
    }
    // All cases go into one answer, so rows come back in case order and row i is checked against
    // case i.
    ASSERT_TRUE(listStatusLines(answer, list, counts, progress));
    const Rows got = rows();
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The line is cut to forty characters so the long case does not flood the failure message.
        EXPECT_EQ(got[i].first, cases[i].gsm) << cases[i].line.substr(0, 40);
    }
}

TEST_F(ReportLinesTest, LineWithoutAStatusDigitEndsTheLoopKeepingTheRowsBefore) {
    const std::string good = "4711 5321234567 3\n4711 5329876543 5\n";
    // A line is counted before its row is made, so a row that cannot be made leaves its count behind.
    const struct {
        const char* name;
        std::string line;
        // Delivered plus timed out after the failure: the good lines before give one each, for 2.
        // Only the last case has a valid digit, 3, so its count is added before its row fails.
        std::int64_t counted;
    } cases[] = {
        {"CR LF", "4711 5321234567 3\r\n", 2},
        {"empty line", "\n", 2},
        {"blank", "4711 5321234567 \n", 2},
        {"letter", "4711 5321234567 x\n", 2},
        {"sign", "4711 5321234567 -\n", 2},
        {"character after 9", "4711 5321234567 :\n", 2},
        {"character before 0", "4711 5321234567 /\n", 2},
        {"non-ASCII", "4711 5321234567 ş\n", 2},
        {"no UTF-8 in the number", std::string("4711 53212") + '\xff' + "4567 3\n", 3},
    };
    // With CR LF, the character before the LF is the CR, so that line fails like any other line
    // without a status digit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Recordset fresh = CreateFields1();
        StatusCounts freshCounts;
        islenenKayit = 0;
        // The good lines after the bad one are never reached, so two rows remain. islenenKayit
        // stays at 2 even when the bad line's count was taken.
        EXPECT_ANY_THROW(listStatusLines(good + c.line + good, fresh, freshCounts, progress));
        EXPECT_EQ(fresh.recordCount(), 2);
        EXPECT_EQ(islenenKayit, 2);
        EXPECT_EQ(freshCounts.delivered() + freshCounts.timedOut(), c.counted);
    }
}

TEST_F(ReportLinesTest, CancelStopsBeforeTheLineAfterTheYieldThatSawIt) {
    // 3,000 lines yield before lines 0, 1024 and 2048; "Vazgeç" is clicked during the second.
    std::string answer;
    for (int i = 0; i < 3000; ++i) {
        answer += "4711 " + gsmOfIndex(i) + " 3\n";
    }
    std::vector<std::int32_t> seen;
    progress.yield = [&] {
        seen.push_back(islenenKayit);
        if (seen.size() == 2) {
            iptalIstendi = true;
        }
    };
    toplamKayit = countLines(answer);

    EXPECT_FALSE(listStatusLines(answer, list, counts, progress));

    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, kLinesPerYield}));
    EXPECT_EQ(list.recordCount(), kLinesPerYield + 1);
    EXPECT_EQ(islenenKayit, kLinesPerYield + 1);
    EXPECT_EQ(counts.delivered(), kLinesPerYield + 1);
    EXPECT_EQ(toplamKayit, 3000); // the total still shows every line
    EXPECT_EQ(rows().back().first, gsmOfIndex(kLinesPerYield));
}

// A flag set before the call stops the loop ahead of its first line, so nothing is listed or
// counted.
TEST_F(ReportLinesTest, FlagAlreadySetListsNothing) {
    iptalIstendi = true;
    EXPECT_FALSE(listStatusLines("4711 5321234567 3\n", list, counts, progress));
    EXPECT_EQ(list.recordCount(), 0);
    EXPECT_EQ(counts, StatusCounts{});
}

TEST_F(ReportLinesTest, YieldsOncePerSliceOfLines) {
    std::string answer;
    for (int i = 0; i < 2 * kLinesPerYield + 1; ++i) {
        answer += "4711 5321234567 1\n";
    }
    int yields = 0;
    progress.yield = [&] { ++yields; };
    EXPECT_TRUE(listStatusLines(answer, list, counts, progress));
    EXPECT_EQ(yields, 3);
    EXPECT_EQ(counts.pending(), 2 * kLinesPerYield + 1);
}

TEST_F(ReportLinesTest, ProcessedCountThatWouldOverflowIsAFailure) {
    islenenKayit = std::numeric_limits<std::int32_t>::max();
    // With islenenKayit at its maximum, one more line would overflow. The loop throws
    // std::overflow_error and leaves the count as it was.
    EXPECT_THROW(listStatusLines("4711 5321234567 3\n", list, counts, progress), std::overflow_error);
    EXPECT_EQ(islenenKayit, std::numeric_limits<std::int32_t>::max());
}

TEST_F(ReportLinesTest, CountIntoProgressYieldsAsItGoes) {
    const std::string answer(2 * kLinesPerYield + 5, '\n');
    std::vector<std::int32_t> seen;
    progress.yield = [&] { seen.push_back(toplamKayit); };
    toplamKayit = 17;
    // The running count replaces the 17 and is yielded after each full slice: 2053 LFs give yields
    // seeing 1024 and 2048. The text after the last LF adds nothing.
    countLinesInto(answer + "no line", progress);
    EXPECT_EQ(toplamKayit, 2 * kLinesPerYield + 5);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{kLinesPerYield, 2 * kLinesPerYield}));

    // An empty answer sets the total back to zero.
    countLinesInto("", progress);
    EXPECT_EQ(toplamKayit, 0);
}

TEST_F(ReportLinesTest, SentMessageLinesSplitAtTheFirstBlank) {
    const std::string answer = "4711 2026-03-14 10:00:00\n"
                               "12 14.03.2026\n"
                               " no packet\n"
                               "99 \n"
                               "5 2026-03-14 10:00:00\r\n"
                               "77 the last line without LF";
    iptalIstendi = true; // this loop does not stop for it
    progress.yield = [] { FAIL() << "the by-number loop does not yield"; };

    listSentMessageLines(answer, list, progress);

    // Everything after the first blank is kept, a trailing CR included. A line starting with a
    // blank gives an empty identifier, and a line ending in one gives an empty second field. The
    // last line has no LF and is not listed, so there are five rows.
    EXPECT_EQ(rows(), (Rows{{"4711", "2026-03-14 10:00:00"},
                            {"12", "14.03.2026"},
                            {"", "no packet"},
                            {"99", ""},
                            {"5", "2026-03-14 10:00:00\r"}}));
    EXPECT_EQ(islenenKayit, 5);
}

TEST_F(ReportLinesTest, SentMessageLineThatDoesNotFitEndsTheLoopKeepingTheRowsBefore) {
    const std::string good = "4711 2026-03-14 10:00:00\n";
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"no blank", "4711\n"},
        {"empty line", "\n"},
        {"identifier longer than the field", std::string(51, '1') + " 2026-03-14\n"},
        {"very long date text", "4711 " + std::string(1 << 16, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Recordset fresh = CreateFields1();
        islenenKayit = 0;
        // The bad line either lacks the blank the split needs or gives a part over the
        // 50-character field size. The good line after it is never listed.
        EXPECT_ANY_THROW(listSentMessageLines(good + c.line + good, fresh, progress));
        EXPECT_EQ(fresh.recordCount(), 1);
        EXPECT_EQ(islenenKayit, 2); // counted before the line is read
    }
}

TEST_F(ReportLinesTest, EmptyAnswerListsNothing) {
    EXPECT_TRUE(listStatusLines("", list, counts, progress));
    listSentMessageLines("", list, progress);
    EXPECT_EQ(list.recordCount(), 0);
    EXPECT_EQ(islenenKayit, 0);
    EXPECT_EQ(countLines(""), 0);
}

// Without a list, the loop hands over the very rows the list would hold, with the same counts and progress,
// and fails on the same line with the same message.
TEST_F(ReportLinesTest, RowsWithoutAListAreTheRowsOfTheList) {
    const std::string good = "4711 5321234567 3\n4711 5329876543 5\n";
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"every status digit",
         "1 5321234567 0\n2 5321234568 1\n3 5321234569 2\n4 5321234560 3\n5 5321234561 4\n"
         "6 5321234562 5\n7 5321234563 6\n8 5321234564 7\n9 5321234565 8\n10 5321234566 9\n"},
        {"short and non-ASCII lines",
         "321234567 3\nabc 3\n4711 ş321234567 3\nğüşiöç 3\n4711 5321234567 ş3\n"},
        {"text after the last LF", good + "4711 5321234567 3"},
        {"empty", ""},
        {"CR LF", good + "4711 5321234567 3\r\n" + good},
        {"empty line", good + "\n" + good},
        {"no UTF-8 in the number", good + "4711 53212" + std::string(1, '\xff') + "4567 3\n" + good},
    };
    // Each case runs listStatusLines first to record rows, counts, processed count and failure
    // text. It then runs forEachStatusRow on the same answer with the counters reset, so the two
    // runs must match item by item.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Recordset listed = CreateFields1();
        StatusCounts listedCounts;
        islenenKayit = 0;
        std::string listedFailure;
        try {
            listStatusLines(c.answer, listed, listedCounts, progress);
        } catch (const std::exception& e) {
            listedFailure = e.what();
        }
        const std::int32_t listedProcessed = islenenKayit;
        Rows expected;
        listed.forEachRow(
            [&expected](const db::RowRef& row) { expected.emplace_back(row.text(0), row.text(1)); });

        Rows handed;
        std::string lastLines;
        StatusCounts handedCounts;
        islenenKayit = 0;
        std::string handedFailure;
        try {
            forEachStatusRow(c.answer, handedCounts, progress,
                             [&](std::string_view line, std::string_view gsm, std::string_view status) {
                                 handed.emplace_back(gsm, status);
                                 // Adds back the LF that the handed line does not carry, so
                                 // lastLines rebuilds the start of the answer from the handed
                                 // lines for the starts-with check at the end.
                                 lastLines += std::string(line) + "\n";
                             });
        } catch (const std::exception& e) {
            handedFailure = e.what();
        }
        EXPECT_EQ(handed, expected);
        EXPECT_EQ(handedCounts, listedCounts);
        EXPECT_EQ(islenenKayit, listedProcessed);
        EXPECT_EQ(handedFailure, listedFailure);
        // Each row comes with its own line, in order.
        EXPECT_EQ(c.answer.rfind(lastLines, 0), 0U);
    }
}

// The form's loop, which gives the answer's pages back as it lists, lists what listStatusLines lists from
// the same answer: the same rows, counts, progress and failure, over answers long enough to give back many
// pages before the loop ends, fails or is stopped. The answer's listed bytes are gone afterwards.
TEST_F(ReportLinesTest, ReleasingLoopListsWhatTheLoopLists) {
    // 200,000 lines of 18 bytes with LF, such as "4700 5320000000 0\n", long enough for many pages
    // to be given back.
    constexpr int kLines = 200000; // about 4 MB
    const auto answerOf = [](const char* ending, int badLine) {
        std::string answer;
        for (int i = 0; i < kLines; ++i) {
            // The identifier cycles 4700 to 4706, and i * 7 % 10 runs through all ten digits every
            // ten lines. badLine gets "x" instead of its digit, so it fails like a line without a
            // status digit.
            answer += std::to_string(4700 + i % 7) + " " + gsmOfIndex(i) + " " +
                      (i == badLine ? std::string("x") : std::to_string(i * 7 % 10)) + ending;
        }
        return answer;
    };
    const struct {
        const char* name;
        std::string answer;
        int stopAfterYields; // -1: never
    } cases[] = {
        {"LF", answerOf("\n", -1), -1},
        {"CR LF", answerOf("\r\n", -1), -1},
        {"a line without a status digit", answerOf("\n", 150001), -1},
        {"Vazgeç midway", answerOf("\n", -1), 100},
        {"Vazgeç at once", answerOf("\n", -1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Outcome {
            Rows rows;
            StatusCounts counts;
            std::int32_t processed = 0;
            bool finished = false;
            std::string failure;
        };
        const auto run = [&](bool releasing, std::string& answer) {
            Outcome out;
            db::Recordset listed = CreateFields1();
            islenenKayit = 0;
            // Both runs share the fixture's progress, so its fields and the yield counter are
            // reset before each run.
            iptalIstendi = false;
            int yields = 0;
            progress.yield = [&] {
                if (yields++ == c.stopAfterYields) {
                    iptalIstendi = true;
                }
            };
            try {
                out.finished = releasing ? listStatusLinesReleasing(answer, listed, out.counts, progress)
                                         : listStatusLines(answer, listed, out.counts, progress);
            } catch (const std::exception& e) {
                out.failure = e.what();
            }
            out.processed = islenenKayit;
            listed.forEachRow(
                [&out](const db::RowRef& row) { out.rows.emplace_back(row.text(0), row.text(1)); });
            return out;
        };
        // Each run gets its own copy of the answer, since the releasing run overwrites the text it
        // is given.
        std::string whole = c.answer;
        const Outcome expected = run(false, whole);
        std::string given = c.answer;
        const Outcome got = run(true, given);
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_EQ(got.counts.byClass, expected.counts.byClass);
        EXPECT_EQ(got.processed, expected.processed);
        EXPECT_EQ(got.finished, expected.finished);
        EXPECT_EQ(got.failure, expected.failure);
        if (expected.processed > 100000) {
            // Well inside what was listed: given back, so it reads as zeros now.
            EXPECT_GE(given.find_first_not_of('\0', 64 << 10), std::size_t{192} << 10);
        }
    }
}
