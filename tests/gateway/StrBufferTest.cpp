/*
 * Exercises handle-based growable text buffers drawn from one fixed table. Each handle is taken
 * with BufferAlloc, filled with BufferAppend or BufferAppendParts, read with BufferText, and
 * handed back with BufferRelease or BufferTake. The tests pin down the accounting each buffer
 * keeps: used length in characters rather than bytes, capacity in whole blocks of 65536
 * characters, dropped appends of spaces only, and reuse of the lowest free handle. The fixture
 * records every handle it takes and releases them all in TearDown, because the table is shared by
 * every test in the program.
 */
#include "gateway/strBuffer_com.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace strBuffer_com;

namespace {

// Every test gives back what it takes, since the handle tables live for the whole program.
class StrBuffer : public ::testing::Test {
protected:
    // Tests take handles through here rather than calling BufferAlloc directly, so the handle is
    // still given back in TearDown when an assertion ends the test early.
    std::int32_t take() {
        const std::int32_t handle = BufferAlloc();
        m_taken.push_back(handle);
        return handle;
    }
    // Releasing a handle that the test already released or took does nothing (see
    // ReleasedHandleComesBackEmpty), so there is no need to track which handles are still held.
    void TearDown() override {
        for (std::int32_t handle : m_taken) {
            BufferRelease(handle);
        }
    }

private:
    std::vector<std::int32_t> m_taken;
};

} // namespace

// A handle that has never held text reports capacity 0, not one block; blocks are counted only
// once text arrives.
TEST_F(StrBuffer, FreshHandleIsEmpty) {
    const std::int32_t handle = take();
    EXPECT_EQ(BufferText(handle), "");
    EXPECT_EQ(BufferUsedLength(handle), 0);
    EXPECT_EQ(BufferCapacity(handle), 0);
}

// Only texts made entirely of spaces are skipped. A tab or newline counts as content and is
// appended, and a text with any non-space character keeps its spaces.
TEST_F(StrBuffer, BlankTextsAreNotAppended) {
    const struct {
        const char* text;
        const char* after; // buffer text after appending to "x"
    } cases[] = {
        {"", "x"}, {" ", "x"}, {"   ", "x"}, {" a ", "x a "}, {"\t", "x\t"}, {"\n", "x\n"}, {"  b", "x  b"},
    };
    for (const auto& c : cases) {
        const std::int32_t handle = take();
        BufferAppend("x", handle);
        BufferAppend(c.text, handle);
        EXPECT_EQ(BufferText(handle), c.after) << '"' << c.text << '"';
        EXPECT_EQ(BufferUsedLength(handle), static_cast<std::int32_t>(std::string(c.after).size()));
    }
}

// Capacity is the used length rounded up to a multiple of 65536. So 70000 needs two blocks
// (131072), 10 + 300000 = 300010 needs five (327680), and exactly 65536 stays one block.
TEST_F(StrBuffer, CapacityGrowsByWholeBlocks) {
    const struct {
        std::vector<int> appends; // lengths appended in turn
        std::int32_t used;
        std::int64_t capacity;
    } cases[] = {
        {{1}, 1, 65536},
        {{70000}, 70000, 131072},
        {{65536}, 65536, 65536},
        {{65536, 1}, 65537, 131072},
        {{65535, 1, 1}, 65537, 131072},
        {{200000}, 200000, 262144},
        {{10, 300000}, 300010, 327680},
        {{65536, 65536, 65536}, 196608, 196608},
    };
    for (const auto& c : cases) {
        const std::int32_t handle = take();
        std::string expected;
        for (int length : c.appends) {
            // The letter depends on the length so far, so each piece differs from its neighbour
            // and the text check catches pieces that were lost or swapped.
            const std::string piece(static_cast<size_t>(length),
                                    static_cast<char>('a' + expected.size() % 26));
            BufferAppend(piece, handle);
            expected += piece;
        }
        EXPECT_EQ(BufferUsedLength(handle), c.used);
        EXPECT_EQ(BufferCapacity(handle), c.capacity);
        EXPECT_EQ(BufferText(handle), expected);
    }
}

// Each ş is two bytes, so each 80000-byte append counts 40000 characters. Two appends give 80000
// characters and two blocks (131072), where counting bytes would give 160000 and three blocks.
TEST_F(StrBuffer, LengthsCountCharactersNotBytes) {
    const std::int32_t handle = take();
    std::string turkish;
    for (int i = 0; i < 40000; ++i) {
        turkish += "ş"; // two bytes, one character
    }
    BufferAppend(turkish, handle);
    BufferAppend(turkish, handle);
    EXPECT_EQ(BufferUsedLength(handle), 80000);
    EXPECT_EQ(BufferCapacity(handle), 131072);
    EXPECT_EQ(BufferText(handle), turkish + turkish);
}

// Blankness is judged on all the parts joined together, and characters are counted on the joined
// bytes. A multi-byte sequence split across parts therefore counts once: x plus ş gives 2, and x
// plus € plus ! gives 3. An empty list of parts appends nothing.
TEST_F(StrBuffer, PartsAreAppendedAsOneText) {
    const struct {
        std::vector<std::string_view> parts;
        const char* after; // buffer text after appending to "x"
        std::int32_t used;
    } cases[] = {
        {{"<a>", "ş", "</a>"}, "x<a>ş</a>", 9},
        {{" ", "", "  "}, "x", 1},    // blank as a whole: nothing appended
        {{" ", "a", " "}, "x a ", 4}, // not blank as a whole: every part, blanks included
        {{"", "  ", "b"}, "x  b", 4},
        {{"\xC5", "\x9F"}, "xş", 2}, // one character cut between two parts
        {{"\xE2\x82", "\xAC!"}, "x€!", 3},
        {{}, "x", 1},
    };
    for (const auto& c : cases) {
        const std::int32_t handle = take();
        BufferAppend("x", handle);
        BufferAppendParts(c.parts, handle);
        EXPECT_EQ(BufferText(handle), c.after) << c.after;
        EXPECT_EQ(BufferUsedLength(handle), c.used) << c.after;
    }
}

// Each round appends <, >, i*397 ASCII letters and i*211 two-byte ğ. For i = 1 that adds 2 + 397 +
// 211 = 610 characters, and the expected capacity is the running total rounded up to 65536.
TEST_F(StrBuffer, AccountingFollowsEveryAppend) {
    // Lengths asked between appends as well as at the end, across block boundaries, with two-byte characters.
    const std::int32_t handle = take();
    std::int64_t characters = 0;
    for (int i = 1; i <= 40; ++i) {
        std::string piece(static_cast<size_t>(i * 397), 'a');
        for (int k = 0; k < i * 211; ++k) {
            piece += "ğ";
        }
        BufferAppendParts({{"<", piece, ">"}}, handle);
        characters += 2 + i * 397 + i * 211;
        if (i % 3 != 0) {
            continue; // some appends follow others unasked
        }
        EXPECT_EQ(BufferUsedLength(handle), characters) << i;
        EXPECT_EQ(BufferCapacity(handle), (characters + 65535) / 65536 * 65536) << i;
    }
    EXPECT_EQ(BufferUsedLength(handle), characters);
    EXPECT_EQ(BufferCapacity(handle), (characters + 65535) / 65536 * 65536);
}

// Each lead of 0 to 8 x's shifts where the following sequences fall, and (i * 7 + lead) % 6
// changes their order per lead. Every piece is one character, so the expected count is lead + 40.
TEST_F(StrBuffer, CharacterCountHoldsAcrossEveryByteAlignment) {
    // Sequences of one to four bytes, placed so that they straddle every 8-byte boundary.
    const std::string pieces[] = {"a", "ş", "€", "\xF0\x9D\x84\x9E", "İ", " "};
    for (size_t lead = 0; lead < 9; ++lead) {
        std::string text(lead, 'x');
        std::int32_t characters = static_cast<std::int32_t>(lead);
        for (int i = 0; i < 40; ++i) {
            text += pieces[(i * 7 + lead) % 6];
            ++characters;
        }
        const std::int32_t handle = take();
        BufferAppend(text, handle);
        EXPECT_EQ(BufferUsedLength(handle), characters) << "lead " << lead;
        EXPECT_EQ(BufferText(handle), text);
    }
}

// Reserving a mebibyte does not show in the capacity, which follows only the used length: after 10
// characters it is one block.
TEST_F(StrBuffer, ReserveLeavesTextAndAccountingAlone) {
    const std::int32_t handle = take();
    BufferReserve(handle, 1 << 20);
    EXPECT_EQ(BufferCapacity(handle), 0);
    EXPECT_EQ(BufferText(handle), "");
    BufferAppend("<Message>", handle);
    BufferAppend("ş", handle);
    EXPECT_EQ(BufferText(handle), "<Message>ş");
    EXPECT_EQ(BufferCapacity(handle), 65536);
    EXPECT_EQ(BufferUsedLength(handle), 10);
}

// After BufferTake the handle is free again. Its lengths read 0, BufferText refuses it as not
// taken, and the next allocation returns the same handle because it is the lowest free one.
TEST_F(StrBuffer, TakeHandsOverTheTextAndFreesTheHandle) {
    const std::int32_t handle = take();
    BufferAppend(std::string(70000, 'x'), handle);
    BufferAppend("son", handle);
    EXPECT_EQ(BufferTake(handle), std::string(70000, 'x') + "son");
    EXPECT_EQ(BufferUsedLength(handle), 0);
    EXPECT_EQ(BufferCapacity(handle), 0);
    EXPECT_THROW(BufferText(handle), std::logic_error);
    EXPECT_EQ(BufferAlloc(), handle);
    EXPECT_EQ(BufferText(handle), "");
}

// All 100000 pieces are ASCII, so characters equal bytes and the expected counts can be computed
// from expected.size().
TEST_F(StrBuffer, ManySmallAppendsKeepEveryPieceInOrder) {
    const std::int32_t handle = take();
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        BufferAppend(piece, handle);
        expected += piece;
    }
    EXPECT_EQ(BufferText(handle), expected);
    EXPECT_EQ(BufferUsedLength(handle), static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(BufferCapacity(handle), (static_cast<std::int64_t>(expected.size()) + 65535) / 65536 * 65536);
}

// Length queries on a released handle return 0 rather than throwing. Allocating the handle again
// shows no trace of its old text.
TEST_F(StrBuffer, ReleasedHandleComesBackEmpty) {
    const std::int32_t first = take();
    const std::int32_t second = take();
    EXPECT_NE(first, second);
    BufferAppend("dolu", first);
    BufferRelease(first);
    EXPECT_EQ(BufferUsedLength(first), 0);
    EXPECT_EQ(BufferCapacity(first), 0);
    EXPECT_EQ(BufferAlloc(), first);
    EXPECT_EQ(BufferText(first), "");
    BufferRelease(first);
    BufferRelease(first); // twice is harmless
}

// Handles are given out in ascending order from the lowest free slot, so a freed handle in the
// middle is reused before any higher one.
TEST_F(StrBuffer, LowestFreeHandleFirst) {
    const std::int32_t a = take();
    const std::int32_t b = take();
    const std::int32_t c = take();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    BufferRelease(b);
    EXPECT_EQ(BufferAlloc(), b);
}

// A full table holds HandleCount handles, 0 to 65000, which makes 65001, and the exhaustion error
// must name that count. The ASSERT_LE ends the loop if allocation never throws.
TEST_F(StrBuffer, ExhaustingEveryHandleIsAClearError) {
    std::vector<std::int32_t> all;
    for (;;) {
        try {
            all.push_back(BufferAlloc());
        } catch (const BufferError& e) {
            EXPECT_NE(std::string(e.what()).find("65001"), std::string::npos) << e.what();
            break;
        }
        ASSERT_LE(all.size(), static_cast<size_t>(HandleCount));
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(HandleCount));
    EXPECT_EQ(all.front(), 0);
    EXPECT_EQ(all.back(), 65000);
    // Freeing one handle from a full table makes exactly that handle available again.
    BufferRelease(30000);
    EXPECT_EQ(BufferAlloc(), 30000);
    // These handles bypass take(), so the test releases them itself; otherwise later tests would
    // find the table full.
    for (std::int32_t handle : all) {
        BufferRelease(handle);
    }
}

// A handle below 0 or above 65000 throws out_of_range from every call. A handle inside the table
// that is not currently taken throws logic_error instead.
TEST_F(StrBuffer, HandlesOutsideTheTableOrNotTakenAreRefused) {
    for (std::int32_t handle : {-1, 65001, 1 << 30}) {
        EXPECT_THROW(BufferAppend("a", handle), std::out_of_range) << handle;
        EXPECT_THROW(BufferText(handle), std::out_of_range) << handle;
        EXPECT_THROW(BufferRelease(handle), std::out_of_range) << handle;
    }
    const std::int32_t handle = take();
    BufferRelease(handle);
    EXPECT_THROW(BufferAppend("a", handle), std::logic_error);
}
