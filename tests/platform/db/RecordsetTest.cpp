#include "platform/db/Recordset.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The report list's shape: two text fields of 50 characters.
db::Recordset reportList(const std::vector<std::pair<std::string, std::string>>& rows) {
    db::Recordset rs;
    rs.appendField("GsmNo", db::DataType::VarChar, 50);
    rs.appendField("Durum", db::DataType::VarChar, 50);
    rs.open();
    for (const auto& [gsm, status] : rows) {
        rs.addNew();
        rs.field("GsmNo") = gsm;
        rs.field(1) = status;
        rs.updateBatch();
    }
    return rs;
}

std::vector<std::string> column(db::Recordset& rs, int field) {
    std::vector<std::string> values;
    if (rs.recordCount() == 0) {
        return values;
    }
    rs.moveFirst();
    while (!rs.eof()) {
        values.emplace_back(rs.field(field).text());
        rs.moveNext();
    }
    return values;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(Recordset, InMemoryRowsInInsertionOrder) {
    db::Recordset rs = reportList({{"5321111111", "Beklemede"}, {"5422222222", "İletildi"}});
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(column(rs, 0), (Strings{"5321111111", "5422222222"}));
    EXPECT_EQ(column(rs, 1), (Strings{"Beklemede", "İletildi"}));

    rs.moveLast();
    EXPECT_EQ(rs.field(0).text(), "5422222222");
    rs.movePrevious();
    EXPECT_EQ(rs.field(0).text(), "5321111111");
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    EXPECT_FALSE(rs.eof());
    EXPECT_THROW(rs.movePrevious(), db::DbError);
    EXPECT_THROW(rs.field(0).text(), db::DbError) << "no current row at BOF";
    rs.moveLast();
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.moveNext(), db::DbError);
}

TEST(Recordset, EmptySetIsAtBothEnds) {
    db::Recordset rs = reportList({});
    EXPECT_TRUE(rs.bof());
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.recordCount(), 0);
    rs.moveFirst(); // harmless on an empty set
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.moveNext(), db::DbError);
}

TEST(Recordset, NewRowStartsNullAndEditsInPlace) {
    db::Recordset rs = reportList({{"5321111111", "Beklemede"}});
    rs.addNew();
    EXPECT_TRUE(rs.field(0).isNull());
    EXPECT_FALSE(rs.field(0).value().has_value());
    rs.field(0) = "5333333333";
    rs.update();
    rs.moveFirst();
    rs.field("Durum") = "Reddedildi"; // edit of an existing row
    rs.update();
    rs.moveFirst();
    EXPECT_EQ(rs.field(1).text(), "Reddedildi");
    rs.field(1).setNull();
    EXPECT_TRUE(rs.field(1).isNull());
}

TEST(Recordset, ValueLongerThanDefinedSizeIsRefused) {
    db::Recordset rs;
    rs.appendField("GsmNo", db::DataType::VarChar, 10);
    rs.appendField("N", db::DataType::Integer, 4);
    rs.open();
    rs.addNew();
    rs.field(0) = "5321234567";
    EXPECT_THROW(rs.field(0) = "53212345678", db::DbError);
    EXPECT_EQ(rs.field(0).text(), "5321234567") << "a refused value leaves the old one";
    // Sizes count characters, not bytes: ten Turkish letters fit ten characters.
    rs.field(0) = "ĞÜŞİÖÇğüşı";
    EXPECT_THROW(rs.field(0) = "ĞÜŞİÖÇğüşıi", db::DbError);
    EXPECT_THROW(rs.field(0) = std::string("\xff\xfe"), db::DbError) << "bytes that are no UTF-8";
    rs.field(1) = 42LL;
    EXPECT_EQ(rs.field(1).toInt(), 42);
    EXPECT_THROW(rs.field(1) = "abc", db::DbError);
    EXPECT_THROW(rs.field(1) = "3000000000", db::DbError);
}

TEST(Recordset, FieldsAndStateRules) {
    db::Recordset rs;
    EXPECT_THROW(rs.open(), db::DbError) << "no fields";
    rs.appendField("MSG", db::DataType::VarChar, 160);
    EXPECT_THROW(rs.appendField("msg", db::DataType::VarChar, 10), db::DbError) << "names ignore case";
    EXPECT_THROW(rs.recordCount(), db::DbError) << "closed";
    EXPECT_THROW(rs.addNew(), db::DbError);
    rs.open();
    EXPECT_THROW(rs.appendField("GSM", db::DataType::VarChar, 20), db::DbError) << "open";
    EXPECT_THROW(rs.field("nosuch"), db::DbError);
    EXPECT_THROW(rs.field(5), db::DbError);
    rs.addNew();
    rs.field(0) = "a";
    rs.close();
    EXPECT_THROW(rs.close(), db::DbError);
    // Closing keeps the field definitions: the set reopens empty with them.
    rs.appendField("GSM", db::DataType::VarChar, 20);
    rs.open();
    EXPECT_EQ(rs.fieldCount(), 2);
    EXPECT_EQ(rs.recordCount(), 0);
}

TEST(Recordset, DeleteKeepsCursorOnDeletedRowUntilItMoves) {
    db::Recordset rs = reportList({{"1", "a"}, {"2", "b"}, {"3", "c"}});
    rs.moveFirst();
    rs.moveNext();
    rs.deleteCurrent();
    EXPECT_THROW(rs.field(0).text(), db::DbError) << "the deleted row is no current row";
    EXPECT_EQ(rs.recordCount(), 2);
    rs.moveNext();
    EXPECT_EQ(rs.field(0).text(), "3");
    EXPECT_EQ(column(rs, 0), (Strings{"1", "3"}));
}

TEST(Recordset, EmptyingLoopDeletesEveryRowAndTheSetRefills) {
    // How a page set is emptied between pages: delete, move next, until the end.
    db::Recordset rs = reportList({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}});
    rs.moveFirst();
    int steps = 0;
    while (!rs.eof()) {
        rs.deleteCurrent();
        rs.updateBatch();
        rs.moveNext();
        ++steps;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_TRUE(rs.bof());
    rs.addNew();
    rs.field(0) = "5";
    rs.updateBatch();
    EXPECT_EQ(column(rs, 0), (Strings{"5"}));
}

TEST(Recordset, CancelUpdateTakesBackANewRow) {
    db::Recordset rs = reportList({{"1", "a"}});
    rs.addNew();
    rs.field(0) = "2";
    rs.cancelUpdate();
    EXPECT_EQ(column(rs, 0), (Strings{"1"}));
}

TEST(Recordset, SortOrdersWithoutLosingRows) {
    db::Recordset rs =
        reportList({{"5550000003", "x1"}, {"5320000001", "x2"}, {"5550000003", "x3"}, {"5420000002", "x4"}});
    rs.setSort("GsmNo ASC");
    EXPECT_EQ(column(rs, 0), (Strings{"5320000001", "5420000002", "5550000003", "5550000003"}));
    EXPECT_EQ(column(rs, 1), (Strings{"x2", "x4", "x1", "x3"})) << "equal keys keep their order";
    rs.setSort("GsmNo DESC, Durum DESC");
    EXPECT_EQ(column(rs, 1), (Strings{"x3", "x1", "x4", "x2"}));
    EXPECT_THROW(rs.setSort("Nosuch ASC"), db::DbError);
    EXPECT_EQ(rs.sort(), "GsmNo DESC, Durum DESC") << "a refused order leaves the previous one";
    rs.setSort("");
    EXPECT_EQ(column(rs, 1), (Strings{"x1", "x2", "x3", "x4"}));
}

TEST(Recordset, CloneSharesRowsButNotCursorFilterOrSort) {
    db::Recordset rs = reportList({{"1", "Beklemede"}, {"2", "Reddedildi"}});
    db::Recordset copy = rs.clone();
    copy.setFilter("Durum = 'Reddedildi'");
    EXPECT_EQ(copy.recordCount(), 1);
    EXPECT_EQ(rs.recordCount(), 2);

    rs.addNew();
    rs.field(0) = "3";
    rs.field(1) = "Reddedildi";
    rs.updateBatch();
    EXPECT_EQ(column(copy, 0), (Strings{"2", "3"})) << "a row added through one is seen by the other";

    copy.moveFirst();
    copy.deleteCurrent();
    EXPECT_EQ(column(rs, 0), (Strings{"1", "3"}));

    // Editing through the clone changes the shared row.
    copy.moveFirst();
    copy.field(1) = "İletildi";
    rs.setFilter("Durum = 'İletildi'");
    EXPECT_EQ(column(rs, 0), (Strings{"3"}));
}

TEST(Recordset, ClosingOneLeavesTheCloneOpen) {
    db::Recordset rs = reportList({{"1", "a"}});
    db::Recordset copy = rs.clone();
    rs.close();
    EXPECT_EQ(copy.recordCount(), 1);
}

TEST(Recordset, PagesOfTheExport) {
    // 70000 rows in pages of 65535: two pages, the second holding 4465.
    db::Recordset rs;
    rs.appendField("GsmNo", db::DataType::VarChar, 50);
    rs.open();
    for (int i = 0; i < 70000; ++i) {
        rs.addNew();
        rs.field(0) = std::to_string(i);
        rs.updateBatch();
    }
    rs.setPageSize(65535);
    ASSERT_EQ(rs.pageCount(), 2);
    std::vector<int> perPage;
    for (long p = 1; p <= rs.pageCount(); ++p) {
        rs.setAbsolutePage(p);
        EXPECT_EQ(rs.absolutePage(), p);
        int copied = 0;
        const std::string first(rs.field(0).text());
        EXPECT_EQ(first, std::to_string((p - 1) * 65535));
        while (copied < 65535 && !rs.eof()) {
            ++copied;
            rs.moveNext();
        }
        perPage.push_back(copied);
    }
    EXPECT_EQ(perPage, (std::vector<int>{65535, 4465}));
    EXPECT_EQ(rs.absolutePage(), db::PosEOF);
    EXPECT_THROW(rs.setAbsolutePage(3), db::DbError);
    EXPECT_THROW(rs.setAbsolutePage(0), db::DbError);
    EXPECT_THROW(rs.setPageSize(0), db::DbError);

    // Pages count visible rows only.
    rs.setFilter("GsmNo LIKE '1*'");
    rs.setPageSize(1000);
    EXPECT_EQ(rs.recordCount(), 11111); // 1, 10-19, 100-199, 1000-1999, 10000-19999
    EXPECT_EQ(rs.pageCount(), 12);
    rs.setAbsolutePage(12);
    EXPECT_EQ(rs.absolutePosition(), 11001);
}

TEST(Recordset, PagesSkipDeletedRows) {
    db::Recordset rs = reportList({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}});
    db::Recordset copy = rs.clone();
    copy.moveFirst();
    copy.deleteCurrent(); // through the clone, so rs still holds the row in its view
    rs.setPageSize(2);
    EXPECT_EQ(rs.pageCount(), 2);
    rs.setAbsolutePage(2);
    EXPECT_EQ(rs.field(0).text(), "4");
    EXPECT_EQ(rs.absolutePosition(), 3);
}

namespace {

// Ten rows of one 160-character text field, "r0" ... "r9": they share one storage block.
db::Recordset tenMessages() {
    db::Recordset rs;
    rs.appendField("MSG", db::DataType::VarChar, 160);
    rs.open();
    for (int i = 0; i < 10; ++i) {
        rs.addNew();
        rs.field(0) = "r" + std::to_string(i);
        rs.updateBatch();
    }
    return rs;
}

Strings tenExpected() {
    Strings values;
    for (int i = 0; i < 10; ++i) {
        values.push_back("r" + std::to_string(i));
    }
    return values;
}

// Moves to the row at a 0-based position of the view.
void moveTo(db::Recordset& rs, int position) {
    rs.moveFirst();
    for (int i = 0; i < position; ++i) {
        rs.moveNext();
    }
}

} // namespace

TEST(Recordset, OverwritesChangeOnlyTheirCell) {
    // Shorter values are written where the old text was, longer ones elsewhere; the value may come from the
    // storage itself, even from the cell it replaces.
    const struct {
        const char* name;
        std::function<void(db::Recordset&)> write;
        std::optional<std::string> expected; // of row 4; nullopt for Null
    } cases[] = {
        {"shorter", [](db::Recordset& rs) { rs.field(0) = "k"; }, "k"},
        {"same length", [](db::Recordset& rs) { rs.field(0) = "zz"; }, "zz"},
        {"longer", [](db::Recordset& rs) { rs.field(0) = std::string(160, 'u'); }, std::string(160, 'u')},
        {"empty", [](db::Recordset& rs) { rs.field(0) = ""; }, ""},
        {"Null", [](db::Recordset& rs) { rs.field(0).setNull(); }, std::nullopt},
        {"Null, then a value",
         [](db::Recordset& rs) {
             rs.field(0).setNull();
             rs.field(0) = "yeni";
         },
         "yeni"},
        {"a part of itself", [](db::Recordset& rs) { rs.field(0) = rs.field(0).text().substr(1); }, "4"},
        {"itself twice over",
         [](db::Recordset& rs) {
             const std::string twice = std::string(rs.field(0).text()) + std::string(rs.field(0).text());
             rs.field(0) = twice;
         },
         "r4r4"},
        {"another row's text",
         [](db::Recordset& rs) {
             moveTo(rs, 9);
             const std::string_view last = rs.field(0).text();
             moveTo(rs, 4);
             rs.field(0) = last; // still valid: nothing was written in between
         },
         "r9"},
    };
    for (const auto& c : cases) {
        db::Recordset rs = tenMessages();
        moveTo(rs, 4);
        c.write(rs);
        std::vector<std::optional<std::string>> rows;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            rows.push_back(rs.field(0).value());
        }
        std::vector<std::optional<std::string>> expected(10);
        for (int i = 0; i < 10; ++i) {
            expected[static_cast<size_t>(i)] = i == 4 ? c.expected : "r" + std::to_string(i);
        }
        EXPECT_EQ(rows, expected) << c.name;
    }
}

TEST(Recordset, ManyOverwritesOfOneCellKeepEveryValue) {
    // Enough rewrites of a growing value that the block is packed several times over.
    db::Recordset rs = tenMessages();
    std::string last;
    for (int i = 0; i < 20000; ++i) {
        moveTo(rs, 3);
        last = std::string(static_cast<size_t>(1 + i % 160), static_cast<char>('a' + i % 26));
        rs.field(0) = last;
        rs.moveNext();
        rs.field(0) = rs.field(0).text(); // rewriting a row with its own text leaves it as it was
    }
    Strings expected = tenExpected();
    expected[3] = last;
    EXPECT_EQ(column(rs, 0), expected);
}

TEST(Recordset, ValuesCopiedFromEarlierRowsSurviveTheSetGrowing) {
    // Each new row takes its text from the row before it while the storage grows by many blocks.
    db::Recordset rs;
    rs.appendField("A", db::DataType::LongVarChar, 0);
    rs.open();
    rs.addNew();
    rs.field(0) = std::string(1000, 'x');
    for (int i = 1; i < 10000; ++i) {
        const std::string_view previous = rs.field(0).text();
        rs.addNew({previous});
    }
    rs.updateBatch();
    EXPECT_EQ(rs.recordCount(), 10000);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        ASSERT_EQ(rs.field(0).text(), std::string(1000, 'x'));
    }
}

TEST(Recordset, RepeatedTextsStayApartWhenOneCellChanges) {
    // Rows appended with values, a status repeating in the second field over more than one block of rows
    // and distinct numbers in the first. Each case changes the status of one row (in the first block and in
    // a later one); every other row must read as it was. The last case rewrites one status so often that
    // its block is packed while the other rows still share their texts.
    constexpr int kRows = 9000;
    const std::array<std::string, 4> statuses{"Beklemede", "İletildi", "Zaman Aşımı", "Reddedildi"};
    const auto statusOf = [&statuses](int row) { return statuses[static_cast<size_t>(row * 7 % 11 % 4)]; };
    const struct {
        const char* name;
        std::function<void(db::Recordset&)> write;
        std::optional<std::string> expected; // nullopt for Null
    } cases[] = {
        {"shorter", [](db::Recordset& rs) { rs.field(1) = "X"; }, "X"},
        {"same length", [](db::Recordset& rs) { rs.field(1) = "Yüklendi"; }, "Yüklendi"},
        {"longer", [](db::Recordset& rs) { rs.field(1) = std::string(40, 'u'); }, std::string(40, 'u')},
        {"empty", [](db::Recordset& rs) { rs.field(1) = ""; }, ""},
        {"Null", [](db::Recordset& rs) { rs.field(1).setNull(); }, std::nullopt},
        {"a part of itself", [](db::Recordset& rs) { rs.field(1) = rs.field(1).text().substr(1); },
         "eddedildi"},
        {"packed while shared",
         [](db::Recordset& rs) {
             for (int i = 0; i < 30000; ++i) {
                 rs.field(1) = std::string(static_cast<size_t>(1 + i % 40), static_cast<char>('a' + i % 26));
             }
             rs.field(1) = "son";
         },
         "son"},
    };
    for (const int changed : {3, 5003}) {
        for (const auto& c : cases) {
            db::Recordset rs;
            rs.appendField("GsmNo", db::DataType::VarChar, 50);
            rs.appendField("Durum", db::DataType::VarChar, 50);
            rs.open();
            for (int i = 0; i < kRows; ++i) {
                const std::string gsm = std::to_string(5320000000LL + i);
                rs.addNew({gsm, i == changed ? std::string("Reddedildi") : statusOf(i)});
            }
            rs.updateBatch();
            moveTo(rs, changed);
            c.write(rs);
            int row = 0;
            for (rs.moveFirst(); !rs.eof(); rs.moveNext(), ++row) {
                ASSERT_EQ(rs.field(0).text(), std::to_string(5320000000LL + row)) << c.name << " row " << row;
                const std::optional<std::string> expected = row == changed ? c.expected : statusOf(row);
                ASSERT_EQ(rs.field(1).value(), expected) << c.name << " row " << row;
            }
            EXPECT_EQ(row, kRows) << c.name;
        }
    }
}

TEST(Recordset, NearlyEqualShortTextsAreNeverTakenForOneAnother) {
    // Sets of up to four short texts that differ only in their size, in their first or last bytes or in
    // a byte in the middle, appended over and over in turn as a status column's values are: each row
    // reads back its own text.
    const std::vector<std::vector<std::string>> sets{
        {"aaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaaaaaaaa", "aaaaaaaa"},
        {"a", "aa", "aaa", "aaaa"},
        {"abcde", "abcdef", "abcdefg", "bcdefg"},
        {"Beklemede", "Beklemedf", "Ceklemede", "Beklemexe"},
        {"0123456789abcdef", "0123456789abcdeX", "X123456789abcdef", "0123456X89abcdef"},
        {"Zaman Aşımı", "Zaman Aşımı ", " Zaman Aşımı", "Zaman Aşımİ"},
    };
    for (const auto& texts : sets) {
        db::Recordset rs;
        rs.appendField("Durum", db::DataType::VarChar, 50);
        rs.open();
        Strings expected;
        for (int i = 0; i < 9000; ++i) {
            const std::string& text = texts[static_cast<size_t>(i * 5 % 7 % texts.size())];
            rs.addNew({text});
            expected.push_back(text);
        }
        rs.updateBatch();
        EXPECT_EQ(column(rs, 0), expected) << texts.front();
    }
}

TEST(Recordset, TextsAroundTheSizeACellHoldsInlineKeepTheirSize) {
    // A cell keeps sizes below 65535 beside its address; larger texts are kept apart. Each text is
    // appended between two neighbours, then overwritten with each of the others (shorter ones in place,
    // longer ones elsewhere) and with Null: the cell and its neighbours must read back whole each time.
    const std::vector<size_t> sizes{0, 1, 16, 17, 65534, 65535, 65536, 200000};
    const auto text = [](size_t size, char fill) { return std::string(size, fill); };
    for (const size_t first : sizes) {
        for (const size_t second : sizes) {
            for (const bool appendWithValues : {true, false}) {
                db::Recordset rs;
                rs.appendField("A", db::DataType::LongVarChar, 0);
                rs.open();
                rs.addNew({"önce"});
                if (appendWithValues) {
                    rs.addNew({text(first, 'a')});
                } else {
                    rs.addNew();
                    rs.field(0) = text(first, 'a');
                }
                rs.addNew({"sonra"});
                rs.updateBatch();
                moveTo(rs, 1);
                ASSERT_EQ(rs.field(0).text(), text(first, 'a')) << first;
                rs.field(0) = text(second, 'b');
                EXPECT_EQ(column(rs, 0), (Strings{"önce", text(second, 'b'), "sonra"}))
                    << first << " → " << second;
                moveTo(rs, 1);
                rs.field(0).setNull();
                EXPECT_EQ(rs.field(0).value(), std::nullopt) << first << " → Null";
                rs.field(0) = text(first, 'c');
                EXPECT_EQ(column(rs, 0), (Strings{"önce", text(first, 'c'), "sonra"})) << "Null → " << first;
            }
        }
    }
}

TEST(Recordset, AddNewWithValuesChecksEveryValueFirst) {
    db::Recordset rs;
    rs.appendField("MSG", db::DataType::VarChar, 160);
    rs.appendField("GSM", db::DataType::VarChar, 20);
    rs.appendField("N", db::DataType::Integer, 4);
    rs.open();
    rs.addNew({"merhaba", "5321234567"});
    rs.updateBatch();
    EXPECT_EQ(rs.field(0).text(), "merhaba");
    EXPECT_EQ(rs.field(1).text(), "5321234567");
    EXPECT_TRUE(rs.field(2).isNull()) << "fields without a value stay Null";

    const std::string tooLong(21, '5');
    EXPECT_THROW(rs.addNew({"ikinci", tooLong}), db::DbError) << "the second value is refused";
    EXPECT_THROW(rs.addNew({"", "", "abc"}), db::DbError) << "not a number";
    EXPECT_THROW(rs.addNew({"", "", "1", "fazla"}), db::DbError) << "more values than fields";
    EXPECT_EQ(rs.recordCount(), 1) << "a refused row is not added, not even half";
    EXPECT_EQ(column(rs, 0), (Strings{"merhaba"}));

    rs.addNew({"ĞÜŞİÖÇğüşı", "", "42"});
    EXPECT_EQ(rs.field(0).text(), "ĞÜŞİÖÇğüşı") << "the new row is the current one";
    EXPECT_EQ(rs.field(2).toInt(), 42);
    rs.cancelUpdate();
    EXPECT_EQ(rs.recordCount(), 1) << "a row added with values is taken back like any new row";
}

// Short ASCII values are let through without counting characters; every other value is counted. Both
// ways of writing a value must accept and refuse the same values with the same words.
TEST(Recordset, ValueChecksAtTheLimitsOfTheDefinedSize) {
    std::string turkish160;
    for (int i = 0; i < 160; ++i) {
        turkish160 += "ş";
    }
    const std::string invalidLate = std::string(70, 'a') + "\xc3" + std::string(20, 'b');
    struct Case {
        db::DataType type;
        int size;
        std::string value;
        std::string error; // empty when the value is taken
    };
    const Case cases[] = {
        {db::DataType::VarChar, 160, std::string(160, 'a'), ""},
        {db::DataType::VarChar, 160, std::string(161, 'a'),
         "The value is too long for field 'F': 161 characters, at most 160 allowed."},
        {db::DataType::VarChar, 160, turkish160, ""},
        {db::DataType::VarChar, 160, turkish160 + "a",
         "The value is too long for field 'F': 161 characters, at most 160 allowed."},
        {db::DataType::VarChar, 20, "53212\xff", "The value for field 'F' is not valid UTF-8 text."},
        {db::DataType::VarChar, 160, invalidLate, "The value for field 'F' is not valid UTF-8 text."},
        {db::DataType::VarChar, 0, std::string(5000, 'a'), ""},
        {db::DataType::LongVarChar, 10, std::string(5000, 'a'), ""},
        {db::DataType::LongVarChar, 10, "\xff", "The value for field 'F' is not valid UTF-8 text."},
        {db::DataType::Integer, 4, "12", ""},
        {db::DataType::Integer, 4, "12a", "Type mismatch: '12a' is not a number (field 'F')."},
        {db::DataType::Integer, 4, "", "Type mismatch: '' is not a number (field 'F')."},
        // Exactly the size in bytes, and more bytes than the size but no more characters.
        {db::DataType::VarChar, 10, "şaaaaaaaa", ""},
        {db::DataType::VarChar, 10, "aaaaaaaaaş", ""},
        {db::DataType::VarChar, 10, "şşşşşşşşşş", ""},
        {db::DataType::VarChar, 10, "şşşşşşşşşşa",
         "The value is too long for field 'F': 11 characters, at most 10 allowed."},
        {db::DataType::VarChar, 3, "₺₺₺", ""},
        {db::DataType::VarChar, 3, "₺₺₺₺",
         "The value is too long for field 'F': 4 characters, at most 3 allowed."},
        {db::DataType::VarChar, 2,
         "\xf0\x9f\x98\x80"
         "a",
         ""},
        {db::DataType::VarChar, 20, "Zaman A\xc5", "The value for field 'F' is not valid UTF-8 text."},
        {db::DataType::VarChar, 20, "\x9f", "The value for field 'F' is not valid UTF-8 text."},
        {db::DataType::VarChar, 20,
         "a\xc0\xaf"
         "b",
         "The value for field 'F' is not valid UTF-8 text."},
        {db::DataType::VarChar, 20, "\xed\xa0\x80", "The value for field 'F' is not valid UTF-8 text."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 20) + " in a field of " + std::to_string(c.size));
        db::Recordset rs;
        rs.appendField("F", c.type, c.size);
        rs.open();
        const std::function<void()> writes[] = {
            [&] { rs.addNew({c.value}); },
            [&] {
                rs.addNew();
                rs.field(0) = c.value;
            },
        };
        for (const auto& write : writes) {
            try {
                write();
                EXPECT_EQ(c.error, "") << "taken";
                EXPECT_EQ(rs.field(0).text(), c.value);
            } catch (const db::DbError& e) {
                EXPECT_EQ(e.what(), c.error);
            }
        }
    }
}

// Texts of ASCII and two-byte sequences are checked sixteen bytes at a time with no branch on their bytes;
// every other text is counted. Two bytes of every kind put at every place of texts short and long are taken
// or refused as a plain count of the characters decides: refused when not UTF-8, taken in a field of
// exactly their characters, refused by one fewer.
TEST(Recordset, ValueChecksAgreeWithACountOfTheCharacters) {
    const unsigned char kinds[] = {'a',  0x7f, 0x80, 0x9f, 0xbf, 0xc0, 0xc1, 0xc2, 0xc5,
                                   0xdf, 0xe0, 0xe2, 0xed, 0xf0, 0xf4, 0xf5, 0xff};
    const size_t befores[] = {0, 1, 2, 3, 6, 7, 8, 13, 14, 15, 16, 17, 30, 31, 32};
    const size_t afters[] = {0, 1, 2, 5, 6, 7, 8, 15, 16, 17};
    size_t tried = 0;
    for (const unsigned char first : kinds) {
        for (const unsigned char second : kinds) {
            for (const size_t before : befores) {
                for (const size_t after : afters) {
                    std::string value(before, 'x');
                    value += static_cast<char>(first);
                    value += static_cast<char>(second);
                    value.append(after, 'y');
                    const bool valid = utf8::find_invalid(value.begin(), value.end()) == value.end();
                    const long characters =
                        valid ? static_cast<long>(utf8::distance(value.begin(), value.end())) : 0;
                    // A size of 0 is no limit, so the one too small is tried from two characters on; a text
                    // that is no UTF-8 is tried in a field of its bytes.
                    const long sizes[] = {valid ? characters : static_cast<long>(value.size()),
                                          valid ? characters - 1 : 0};
                    for (const long size : sizes) {
                        if (size < 1) {
                            continue;
                        }
                        SCOPED_TRACE(::testing::PrintToString(value) + " in a field of " +
                                     std::to_string(size));
                        const std::string error =
                            !valid ? "The value for field 'F' is not valid UTF-8 text."
                            : size < characters
                                ? "The value is too long for field 'F': " + std::to_string(characters) +
                                      " characters, at most " + std::to_string(size) + " allowed."
                                : "";
                        db::Recordset rs;
                        rs.appendField("F", db::DataType::VarChar, static_cast<int>(size));
                        rs.open();
                        const std::function<void()> writes[] = {
                            [&] { rs.addNew({value}); },
                            [&] {
                                rs.addNew();
                                rs.field(0) = value;
                            },
                        };
                        for (const auto& write : writes) {
                            try {
                                write();
                                ASSERT_EQ(error, "") << "taken";
                                ASSERT_EQ(rs.field(0).text(), value);
                            } catch (const db::DbError& e) {
                                ASSERT_EQ(e.what(), error);
                            }
                            ++tried;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(tried, 2 * 17 * 17 * 15 * 10) << "every text tried at least once both ways";
}

TEST(Recordset, ForEachRowReadsTheViewWithoutMovingTheCursor) {
    db::Recordset rs =
        reportList({{"3", "Reddedildi"}, {"1", "Beklemede"}, {"2", "Reddedildi"}, {"4", "Reddedildi"}});
    db::Recordset copy = rs.clone();
    copy.moveLast();
    copy.deleteCurrent(); // through the clone: rs still holds the row in its view until it moves
    rs.setFilter("Durum = 'Reddedildi'");
    rs.setSort("GsmNo DESC");
    rs.moveNext();
    const long position = rs.absolutePosition();

    Strings seen;
    rs.forEachRow([&seen](const db::RowRef& row) {
        seen.push_back(std::string(row.text(0)).append(row.text(1), 0, 1));
    });
    EXPECT_EQ(seen, (Strings{"3R", "2R"})) << "filtered, sorted, the deleted row left out";
    EXPECT_EQ(rs.absolutePosition(), position);

    rs.moveFirst();
    rs.field(1).setNull();
    EXPECT_THROW(rs.forEachRow([](const db::RowRef& row) { (void)row.text(1); }), db::DbError)
        << "Null as text";
    EXPECT_THROW(rs.forEachRow([](const db::RowRef& row) { (void)row.text(2); }), db::DbError)
        << "no such field";
}
