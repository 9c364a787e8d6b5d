/*
 * Tests Recordset filter expressions on an in-memory set of six people. people defines the fields,
 * opens the set and adds each row with addNew, field writes and updateBatch. names walks the
 * visible rows with the cursor. setFilter replaces the visible rows, and recordCount counts only
 * those. A refused expression throws and keeps the old filter. Sort and filter apply together.
 */
#include "platform/db/Recordset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

db::Recordset people() {
    db::Recordset rs;
    rs.appendField("Ad", db::DataType::VarChar, 50);
    rs.appendField("Durum", db::DataType::VarChar, 50);
    rs.appendField("Yas", db::DataType::Integer, 4);
    rs.open();
    const struct {
        const char* ad;
        const char* durum;
        const char* yas;
    } rows[] = {
        {"Ali", "İletildi", "30"},   {"alp", "Reddedildi", "25"},      {"Ayşe", "Zaman Aşımı", "41"},
        {"Veli", "Beklemede", "19"}, {"ALİ Can", "İletildi", nullptr}, {"O'Neil", "Reddedildi", "52"},
    };
    for (const auto& r : rows) {
        rs.addNew();
        rs.field(0) = r.ad;
        rs.field(1) = r.durum;
        // Leaving Yas unwritten keeps it Null, and no comparison on Yas matches a Null: "Yas > 29"
        // leaves out ALİ Can.
        if (r.yas != nullptr) {
            rs.field(2) = r.yas;
        }
        rs.updateBatch();
    }
    return rs;
}

Strings names(db::Recordset& rs) {
    Strings out;
    // Returns before moveFirst when the view is empty.
    if (rs.recordCount() == 0) {
        return out;
    }
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        out.emplace_back(rs.field("Ad").text());
    }
    return out;
}

} // namespace

// Rules the rows show. Both = and LIKE ignore letter case, and 'ali*' matches ALİ Can too. In
// LIKE, '*' and '%' match any run of characters. A doubled quote stands for one quote. AND binds
// tighter than OR, so "Reddedildi AND Yas < 30 OR Ad = 'Veli'" gives alp and Veli.
TEST(RecordsetFilter, Expressions) {
    const struct {
        const char* filter;
        Strings expected;
    } cases[] = {
        {"Durum = 'İletildi' OR Durum = 'Reddedildi'", {"Ali", "alp", "ALİ Can", "O'Neil"}},
        {"Durum = 'Zaman Aşımı'", {"Ayşe"}},
        {"Ad like 'al*'", {"Ali", "alp", "ALİ Can"}},
        {"Ad LIKE 'ali*'", {"Ali", "ALİ Can"}},
        {"Ad like '%n'", {"ALİ Can"}},
        {"Ad like '*'", {"Ali", "alp", "Ayşe", "Veli", "ALİ Can", "O'Neil"}},
        {"Ad = 'o''neil'", {"O'Neil"}},
        {"Durum <> 'İletildi'", {"alp", "Ayşe", "Veli", "O'Neil"}},
        {"Yas > 29", {"Ali", "Ayşe", "O'Neil"}},
        {"Yas >= 25 AND Yas <= 30", {"Ali", "alp"}},
        {"(Durum = 'İletildi' OR Durum = 'Beklemede') AND Yas < 20", {"Veli"}},
        {"Durum = 'Reddedildi' AND Yas < 30 OR Ad = 'Veli'", {"alp", "Veli"}},
        {"Durum = 'Yok'", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // A fresh set for each case, so filters never stack.
        db::Recordset rs = people();
        rs.setFilter(c.filter);
        EXPECT_EQ(rs.filter(), c.filter);
        EXPECT_EQ(names(rs), c.expected);
        EXPECT_EQ(rs.recordCount(), static_cast<long>(c.expected.size()));
    }
}

TEST(RecordsetFilter, InvalidExpressionFailsAndKeepsThePreviousFilter) {
    db::Recordset rs = people();
    rs.setFilter("Durum = 'Reddedildi'");
    // In the first entry the apostrophe ends the string early, leaving neil*' as trailing text
    // after a complete comparison.
    const char* const invalid[] = {
        "Ad like 'o'neil*'", // an apostrophe typed into a search box
        "Nosuch = 'x'",      "Durum = ",       "Durum 'x'",   "Durum = 'x",
        "(Durum = 'x'",      "Durum = 'x' OR", "Yas = 'abc'", "Durum = x",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_THROW(rs.setFilter(text), db::DbError);
        // After each refusal, both the filter text and the visible rows stay those of the last
        // accepted filter.
        EXPECT_EQ(rs.filter(), "Durum = 'Reddedildi'");
        EXPECT_EQ(names(rs), (Strings{"alp", "O'Neil"}));
    }
}

TEST(RecordsetFilter, EmptyTextRemovesTheFilter) {
    db::Recordset rs = people();
    rs.setFilter("Durum = 'Beklemede'");
    EXPECT_EQ(rs.recordCount(), 1);
    // Empty text removes the filter, and all six rows are counted again.
    rs.setFilter("");
    EXPECT_EQ(rs.filter(), "");
    EXPECT_EQ(rs.recordCount(), 6);
}

TEST(RecordsetFilter, FilterAndSortTogetherAndNewRows) {
    db::Recordset rs = people();
    rs.setSort("Ad DESC");
    rs.setFilter("Durum = 'Reddedildi' OR Durum = 'Zaman Aşımı'");
    EXPECT_EQ(names(rs), (Strings{"O'Neil", "Ayşe", "alp"}));
    // A row added through the filtered set shows in it, whatever the filter says.
    rs.addNew();
    rs.field("Ad") = "Zeki";
    rs.updateBatch();
    EXPECT_EQ(rs.recordCount(), 4);
}
