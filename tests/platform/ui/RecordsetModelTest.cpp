// The grid model over a record set: what a grid shows of a filtered, sorted or edited record set, and the
// grid's current row kept on the record set's cursor.

#include "platform/ui/RecordsetModel.h"
#include "platform/db/Recordset.h"
#include "support/QtTestApplication.h"

#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// The address book's shape; Null where a row gives "<null>".
db::Recordset book(const std::vector<Rows>& rows) {
    db::Recordset rs;
    rs.appendField("GsmNo", db::DataType::VarWChar, 50);
    rs.appendField("Ad", db::DataType::VarWChar, 50);
    rs.appendField("Soyad", db::DataType::VarWChar, 50);
    rs.open();
    for (const Rows& row : rows) {
        rs.addNew();
        for (int i = 0; i < 3; ++i) {
            if (row[static_cast<size_t>(i)] == "<null>") {
                rs.field(i).setNull();
            } else {
                rs.field(i) = row[static_cast<size_t>(i)];
            }
        }
        rs.update();
    }
    return rs;
}

const std::vector<Rows> kPeople = {
    {"5321111111", "Ali", "Veli"}, {"5422222222", "Zeynep", "Kaya"}, {"5053333333", "alper", "Tekin"},
    {"5554444444", "Halil", "Ak"}, {"5305555555", "ALP", "Can"},     {"5356666666", "<null>", "Boş"},
};

// Every row the model shows, its cells joined by "|" (an invalid cell as "<null>").
Rows shown(const ui::RecordsetModel& model) {
    Rows rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        std::string line;
        for (int c = 0; c < model.columnCount(); ++c) {
            const QVariant value = model.data(model.index(r, c));
            line += (c > 0 ? "|" : "") +
                    (value.isValid() ? value.toString().toStdString() : std::string("<null>"));
        }
        rows.push_back(line);
    }
    return rows;
}

struct ViewCase {
    const char* name;
    std::string filter;
    std::string sort;
    Rows expected;
};

void PrintTo(const ViewCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordsetModelView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(RecordsetModelView, ShowsTheFilteredAndSortedView) {
    const ViewCase& c = GetParam();
    db::Recordset rs = book(kPeople);
    ui::RecordsetModel model;
    model.setRecordset(&rs);
    rs.setFilter(c.filter);
    rs.setSort(c.sort);
    model.refresh();

    EXPECT_EQ(shown(model), c.expected);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "GsmNo");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Ad");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Soyad");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsetModelView,
    ::testing::Values(ViewCase{"All",
                               "",
                               "",
                               {"5321111111|Ali|Veli", "5422222222|Zeynep|Kaya", "5053333333|alper|Tekin",
                                "5554444444|Halil|Ak", "5305555555|ALP|Can", "5356666666|<null>|Boş"}},
                      ViewCase{"FirstNamesFromAl",
                               "Ad like 'al*'",
                               "",
                               {"5321111111|Ali|Veli", "5053333333|alper|Tekin", "5305555555|ALP|Can"}},
                      ViewCase{"SortedBySurnameDescending",
                               "",
                               "Soyad DESC",
                               {"5321111111|Ali|Veli", "5053333333|alper|Tekin", "5422222222|Zeynep|Kaya",
                                "5305555555|ALP|Can", "5356666666|<null>|Boş", "5554444444|Halil|Ak"}},
                      ViewCase{"FilteredAndSorted",
                               "Ad like 'al*'",
                               "GsmNo",
                               {"5053333333|alper|Tekin", "5305555555|ALP|Can", "5321111111|Ali|Veli"}},
                      ViewCase{"FilterMatchingNothing", "Ad like 'x*'", "", {}}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(RecordsetModel, ClosedOrMissingRecordSetShowsNothing) {
    ui::RecordsetModel model;
    EXPECT_EQ(model.rowCount(), 0);
    db::Recordset rs = book(kPeople);
    model.setRecordset(&rs);
    EXPECT_EQ(model.rowCount(), 6);
    rs.close();
    // Until the owner says so, the grid still has its rows; they draw empty rather than fail.
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    model.refresh();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(RecordsetModel, GridCurrentRowIsTheCursor) {
    db::Recordset rs = book(kPeople);
    rs.setSort("Ad");
    QTableView grid;
    ui::RecordsetModel model;
    grid.setModel(&model);
    model.setRecordset(&rs);
    model.bindSelection(grid.selectionModel());
    EXPECT_EQ(grid.currentIndex().row(), 0) << "a fresh view stands on its first row";

    // Choosing a row in the grid moves the cursor there.
    grid.setCurrentIndex(model.index(4, 1)); // Null names sort first
    EXPECT_EQ(rs.absolutePosition(), 5);
    EXPECT_EQ(rs.field("Ad").text(), "Halil");

    // Drawing the whole grid leaves the cursor alone.
    shown(model);
    EXPECT_EQ(rs.field("Ad").text(), "Halil");

    // Moving the cursor and asking the grid to follow.
    rs.moveLast();
    model.showCurrent();
    EXPECT_EQ(grid.currentIndex().row(), 5);
    EXPECT_EQ(grid.currentIndex().column(), 1) << "the column stays";
    rs.moveLast();
    rs.moveNext();
    model.showCurrent();
    EXPECT_FALSE(grid.currentIndex().isValid()) << "EOF shows no current row";
}

TEST(RecordsetModel, DeletedRowsAreSkippedAndADeletedCurrentRowKeepsItsPlace) {
    db::Recordset rs = book(kPeople);
    ui::RecordsetModel model;
    model.setRecordset(&rs);
    rs.moveFirst();
    rs.moveNext();
    rs.deleteCurrent(); // Zeynep
    db::Recordset other = rs.clone();
    other.moveLast();
    other.deleteCurrent(); // the Null name, deleted through a clone
    model.refresh();

    EXPECT_EQ(shown(model), (Rows{"5321111111|Ali|Veli", "5053333333|alper|Tekin", "5554444444|Halil|Ak",
                                  "5305555555|ALP|Can"}));
    // Reading the grid did not lose the deleted row's place: the next row is the one that followed it.
    rs.moveNext();
    EXPECT_EQ(rs.field("Ad").text(), "alper");
    EXPECT_EQ(model.currentRow(), 1);
    model.setCurrentRow(3);
    EXPECT_EQ(rs.field("Ad").text(), "ALP");
}

TEST(RecordsetModel, RowsAddedShowAfterRefresh) {
    db::Recordset rs = book({});
    ui::RecordsetModel model;
    model.setRecordset(&rs);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3) << "an empty set still has its columns";
    rs.addNew();
    rs.field("GsmNo") = "5321111111";
    rs.field("Ad") = "Ali";
    rs.field("Soyad") = "Veli";
    rs.update();
    model.refresh();
    EXPECT_EQ(shown(model), (Rows{"5321111111|Ali|Veli"}));
}

} // namespace
