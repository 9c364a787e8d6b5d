// The export's texts and the copy of the rows that pass the status filter, without a window.

#include "reports/ExcelExport.h"
#include "reports/ReportList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using excel::ExportStage;
using excel::ExportStep;

// Each stage text is compared with its whole expected string. PageRows and PageSaved put the page
// number they are given into the text, as 1, 16 and 2 show. SheetNames and Headers are passed 0
// and their texts carry no number.
TEST(ExcelExportTextsTest, StatusLinesAndFailureContexts) {
    const std::vector<std::pair<std::string, std::string>> stages = {
        {reports::ExportStageText(ExportStage::PageRows, 1), "Sayfa 1 kayıtları oluşturuluyor..."},
        {reports::ExportStageText(ExportStage::PageRows, 16), "Sayfa 16 kayıtları oluşturuluyor..."},
        {reports::ExportStageText(ExportStage::PageSaved, 2), "Sayfa 2 kaydediliyor..."},
        {reports::ExportStageText(ExportStage::SheetNames, 0), "Sayfa adları oluşturuluyor..."},
        {reports::ExportStageText(ExportStage::Headers, 0), "Sayfa başlık bilgileri ekleniyor..."},
    };
    for (const auto& [shown, expected] : stages) {
        EXPECT_EQ(shown, expected);
    }
    // Each export step is looked up through ExportContext and must give its full context text,
    // which is compared exactly.
    const std::vector<std::pair<ExportStep, std::string>> contexts = {
        {ExportStep::Target, "Mevcut Excel dosyası silinemiyor"},
        {ExportStep::Workbook,
         "Bilgisayarınızda, uygulmayı destekleyen Excel programı kurulu olmadığından veri "
         "aktarım işlemi yapılamıyor"},
        {ExportStep::Header, "Başlık bilgileri oluşturulamadı"},
        {ExportStep::Save, "Başlık bilgileri oluşturulamadı"},
    };
    for (const auto& [step, expected] : contexts) {
        EXPECT_EQ(reports::ExportContext(step), expected);
    }
}

// Collects the first two fields of each row that forEachRow visits, as text and in visiting order,
// so a copy can be compared with a plain vector of pairs.
std::vector<std::pair<std::string, std::string>> rowsOf(const db::Recordset& rs) {
    std::vector<std::pair<std::string, std::string>> rows;
    rs.forEachRow([&](const db::RowRef& row) { rows.emplace_back(row.text(0), row.text(1)); });
    return rows;
}

// Builds four rows under the report's fields and commits them with updateBatch before setting the
// filter. The filter keeps the two İletildi rows and the Reddedildi row and hides the Beklemede
// one, so three of the four rows are shown.
db::Recordset reportList() {
    db::Recordset list = reports::CreateFields1();
    for (const auto& [gsm, status] :
         std::vector<std::pair<const char*, const char*>>{{"5321111111", "İletildi"},
                                                          {"5322222222", "Beklemede"},
                                                          {"5323333333", "Reddedildi"},
                                                          {"5324444444", "İletildi"}}) {
        list.addNew({gsm, status});
    }
    list.updateBatch();
    list.setFilter("Durum = 'İletildi' OR Durum = 'Reddedildi'");
    return list;
}

// Both column choices must copy the same three shown rows in their original order, and each copied
// field must keep the list's type and defined size. Only the field names follow the tab: with
// MsgIdAndDate the names are MSGID and Tarih, while the values are still the GSM numbers and
// statuses.
TEST(ExcelExportTextsTest, TheCopyHoldsTheRowsShownInTheirOrderUnderTheFieldsOfItsTab) {
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"5321111111", "İletildi"}, {"5323333333", "Reddedildi"}, {"5324444444", "İletildi"}};
    struct Case {
        reports::ExportColumns columns;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{reports::ExportColumns::AllFields, {"GsmNo", "Durum"}},
                          Case{reports::ExportColumns::MsgIdAndDate, {"MSGID", "Tarih"}}}) {
        db::Recordset list = reportList();
        const bool cancel = false;
        // The yield callback runs once per copied row, so three shown rows give three yields.
        int yields = 0;
        auto copy = reports::CopyForExport(list, c.columns, cancel, [&yields] { ++yields; });
        ASSERT_TRUE(copy);
        EXPECT_EQ(reports::ExportColumnNames(*copy), c.names);
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(copy->fieldDef(f).type, list.fieldDef(f).type);
            EXPECT_EQ(copy->fieldDef(f).definedSize, list.fieldDef(f).definedSize);
        }
        EXPECT_EQ(rowsOf(*copy), shown);
        EXPECT_EQ(yields, 3);
        // The list keeps its rows and its filter.
        EXPECT_EQ(list.recordCount(), 3);
        EXPECT_EQ(list.filter(), "Durum = 'İletildi' OR Durum = 'Reddedildi'");
    }
}

TEST(ExcelExportTextsTest, TheCopyKeepsNullsAndOtherFieldsAndStopsAtACancel) {
    db::Recordset list;
    list.appendField("A", db::DataType::VarChar, 10);
    list.appendField("B", db::DataType::Integer, 0);
    list.appendField("C", db::DataType::VarChar, 10);
    list.open();
    list.addNew({"bir", "1", "x"});
    // The second row is given only its first value, so its B and C must come out of the copy as
    // null rather than as empty text or zero.
    list.addNew({"iki"});
    list.updateBatch();
    bool cancel = false;
    auto copy = reports::CopyForExport(list, reports::ExportColumns::AllFields, cancel);
    ASSERT_TRUE(copy);
    EXPECT_EQ(reports::ExportColumnNames(*copy), (std::vector<std::string>{"A", "B", "C"}));
    // moveLast reaches the "iki" row, the last one added.
    copy->moveLast();
    EXPECT_EQ(copy->field(0).text(), "iki");
    EXPECT_TRUE(copy->field(1).isNull());
    EXPECT_TRUE(copy->field(2).isNull());

    // A click let through by the yield after the second row stops the copy before the third.
    db::Recordset many = reportList();
    // Clearing the filter makes all four rows eligible. Setting cancel in the second yield must
    // end the copy before a third row, and CopyForExport then gives an empty result.
    many.setFilter({});
    int yields = 0;
    EXPECT_FALSE(reports::CopyForExport(many, reports::ExportColumns::AllFields, cancel, [&] {
        if (++yields == 2) {
            cancel = true;
        }
    }));
    EXPECT_EQ(yields, 2);
    // A cancel already set copies nothing.
    yields = 0;
    EXPECT_FALSE(reports::CopyForExport(many, reports::ExportColumns::AllFields, cancel, [&] { ++yields; }));
    EXPECT_EQ(yields, 0);
}

} // namespace
