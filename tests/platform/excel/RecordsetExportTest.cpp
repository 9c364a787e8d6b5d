// Workbooks written from record sets and read back with openpyxl, cell by cell.

#include "platform/excel/RecordsetExport.h"

#include "WorkbookReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using workbooktest::ReadWorkbook;
using workbooktest::Row;
using workbooktest::TextRow;

// The four status texts cycle by record index (i % 4), so every test can rebuild any record's
// expected status from its index alone.
constexpr std::array<std::string_view, 4> kStatuses{"Beklemede", "İletildi", "Zaman Aşımı", "Reddedildi"};

// Each index gets its own ten-digit, number-like text, e.g. i = 3 gives "5320000003".
std::string gsmOf(long i) {
    return std::to_string(5320000000L + i);
}

// A report list of n rows: GsmNo a number, Durum a status text.
db::Recordset reportRows(long n) {
    // Builds the two-column text record set the export tests share; record i holds gsmOf(i) and
    // status i % 4, e.g. i = 5 gives "İletildi".
    db::Recordset rs;
    rs.appendField("GsmNo", db::DataType::VarChar, 50);
    rs.appendField("Durum", db::DataType::VarChar, 50);
    rs.open();
    for (long i = 0; i < n; ++i) {
        rs.addNew({gsmOf(i), kStatuses[static_cast<std::size_t>(i % 4)]});
    }
    rs.updateBatch();
    return rs;
}

// Reads the file as raw bytes, so it can be compared exactly against text written before a failed
// export.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists only the direct entries of the folder, which is enough to notice a leftover or missing
// file.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A sheet holds at most 65,535 records plus the header row, so 70,000 records split as 65,535 and
// 4,465, and 65,536 leaves a single record on the second sheet; zero records still yields one
// sheet holding only the header.
TEST(RecordsetExportTest, OneSheetPerPageOfRecordsEachWithTheHeaderAndEveryCellAsText) {
    struct Case {
        long records;
        std::vector<long> perSheet;
    };
    const std::vector<Case> cases = {
        {70'000, {65'535, 4'465}}, {65'535, {65'535}}, {65'536, {65'535, 1}}, {3, {3}}, {0, {0}},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        db::Recordset rs = reportRows(c.records);
        const auto file = dir / ("rapor" + std::to_string(c.records) + ".xlsx");
        std::vector<std::pair<excel::ExportStage, long>> stages;
        // The export counts handled records into this counter, and the test expects it to match
        // the record count.
        std::atomic<std::int32_t> processed{0};
        excel::ExportRecordset(
            rs, file, {"GsmNo", "Durum"},
            {[&](excel::ExportStage stage, long sheet) { stages.emplace_back(stage, sheet); }, &processed});
        EXPECT_EQ(processed.load(), c.records);
        // Expected callbacks: a PageRows and PageSaved pair for each sheet numbered from 1, then
        // SheetNames and Headers once, both with sheet 0.
        std::vector<std::pair<excel::ExportStage, long>> expectedStages;
        for (std::size_t s = 0; s < c.perSheet.size(); ++s) {
            expectedStages.emplace_back(excel::ExportStage::PageRows, static_cast<long>(s) + 1);
            expectedStages.emplace_back(excel::ExportStage::PageSaved, static_cast<long>(s) + 1);
        }
        expectedStages.emplace_back(excel::ExportStage::SheetNames, 0);
        expectedStages.emplace_back(excel::ExportStage::Headers, 0);
        EXPECT_EQ(stages, expectedStages);

        const auto sheets = ReadWorkbook(file);
        ASSERT_EQ(sheets.size(), c.perSheet.size());
        // i runs on across sheets, so the second sheet of the 70,000 case must start at record
        // 65,535.
        long i = 0;
        for (std::size_t s = 0; s < sheets.size(); ++s) {
            EXPECT_EQ(sheets[s].name, "Sayfa" + std::to_string(s + 1));
            ASSERT_EQ(sheets[s].rows.size(), static_cast<std::size_t>(c.perSheet[s]) + 1);
            EXPECT_EQ(sheets[s].rows[0], TextRow({"GsmNo", "Durum"}));
            for (std::size_t r = 1; r < sheets[s].rows.size(); ++r, ++i) {
                const Row expected = TextRow({gsmOf(i), kStatuses[static_cast<std::size_t>(i % 4)]});
                // Stops at the first wrong row of a sheet so one fault does not report thousands
                // of failures.
                if (sheets[s].rows[r] != expected) {
                    ADD_FAILURE() << sheets[s].name << " row " << r + 1;
                    break;
                }
            }
        }
        EXPECT_EQ(i, c.records);
        // The workbook exists under its own name, with no temporary name left in its place.
        EXPECT_EQ(namesIn(dir.path()).count(file.filename().string()), 1U);
    }
    // Nothing but the workbooks is left in the folder.
    EXPECT_EQ(namesIn(dir.path()).size(), cases.size());
}

// Rows handed over a slice at a time, as a report is listed while it arrives, make the workbook the whole
// record set makes; a workbook given up before it is finished leaves no file behind.
TEST(RecordsetExportTest, RowsAddedSliceBySliceMakeTheWorkbookOfTheWholeSet) {
    testing_support::TempDir dir;
    const db::Recordset whole = reportRows(70'000);
    db::Recordset source = reportRows(70'000);
    // The export of a separate full record set is the reference the sliced workbook is compared
    // against.
    excel::ExportRecordset(source, dir / "whole.xlsx", {"GsmNo", "Durum"});
    {
        excel::RowsExport out(whole, dir / "slices.xlsx", {"GsmNo", "Durum"});
        // Slices of 6,999 records: ten full slices, then the last one (from 69,993) is cut by
        // std::min to 7 records.
        for (long from = 0; from < 70'000; from += 6'999) {
            // An empty record set from reportRows has the same fields, so it can take the slice's
            // rows.
            db::Recordset slice = reportRows(0);
            for (long i = from; i < std::min(from + 6'999, 70'000L); ++i) {
                slice.addNew({gsmOf(i), kStatuses[static_cast<std::size_t>(i % 4)]});
            }
            slice.updateBatch();
            slice.forEachRow([&out](const db::RowRef& row) { out.add(row); });
        }
        // 70,000 records pass the 65,535 per-sheet limit, so two sheets exist before finish is
        // called.
        EXPECT_EQ(out.sheets(), 2);
        out.finish();
    }
    {
        // Gets every row but never finish; leaving the scope must not leave given-up.xlsx behind,
        // as the name check below requires.
        excel::RowsExport givenUp(whole, dir / "given-up.xlsx", {"GsmNo", "Durum"});
        whole.forEachRow([&givenUp](const db::RowRef& row) { givenUp.add(row); });
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"slices.xlsx", "whole.xlsx"}));

    const auto expected = ReadWorkbook(dir / "whole.xlsx");
    const auto sheets = ReadWorkbook(dir / "slices.xlsx");
    ASSERT_EQ(sheets.size(), expected.size());
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        EXPECT_EQ(sheets[s].name, expected[s].name);
        // A plain comparison reports only the sheet name on mismatch rather than printing tens of
        // thousands of rows.
        EXPECT_TRUE(sheets[s].rows == expected[s].rows) << sheets[s].name;
    }
}

TEST(RecordsetExportTest, TextsThatLookLikeNumbersOrDatesStayTextAndNumberFieldsGiveNumbers) {
    db::Recordset rs;
    rs.appendField("Metin", db::DataType::VarChar, 50);
    rs.appendField("Sayi", db::DataType::Integer, 0);
    rs.appendField("Not", db::DataType::LongVarWChar, 0);
    rs.open();
    const std::vector<std::string> texts = {
        "5321234567", "05321234567", "2026-03-14 09:05:07", "14.03.2026", "1E5", "=1+1", "TRUE",
        "  12 ",      "%50",         "Çağrı Şükür"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Only two values for three fields, so the Not field is left without a value in these
        // records.
        rs.addNew({texts[i], std::to_string(i * 10)});
    }
    // A last record with only the text field set; its Sayi and Not stay empty.
    rs.addNew();
    rs.field(0) = "boş";
    rs.updateBatch();
    testing_support::TempDir dir;
    // One name fewer than fields: the last column has no header.
    excel::ExportRecordset(rs, dir / "metin.xlsx", {"Metin", "Sayı"});

    const auto sheets = ReadWorkbook(dir / "metin.xlsx");
    ASSERT_EQ(sheets.size(), 1U);
    std::vector<Row> expected{TextRow({"Metin", "Sayı"})};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each cell is tagged by kind: "s" for a string and "n" for a number, so number-like,
        // date-like and formula-like texts must come back as strings while the Integer field comes
        // back as numbers; the empty Not column gives no cell.
        expected.push_back({"s" + texts[i], "n" + std::to_string(i * 10)});
    }
    // The record with only Metin set yields a single text cell, so empty fields add no cells.
    expected.push_back(TextRow({"boş"}));
    EXPECT_EQ(sheets[0].rows, expected);
}

TEST(RecordsetExportTest, AFailureLeavesTheTargetAsItWasAndNoFileOfItsOwn) {
    testing_support::TempDir dir;
    // An owner read-and-execute folder that a normal user cannot create files in.
    const std::filesystem::path readOnly = dir / "salt-okunur";
    std::filesystem::create_directory(readOnly);
    std::filesystem::permissions(readOnly,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The superuser writes into any folder by its mode alone; the kernel's own folder refuses even it.
    const std::filesystem::path unwritable = ::access(readOnly.c_str(), W_OK) == 0 ? "/sys" : readOnly;
    // A folder sitting at the target path, with a file inside that must survive every case.
    const std::filesystem::path folderTarget = dir / "klasor.xlsx";
    std::filesystem::create_directory(folderTarget);
    std::ofstream(folderTarget / "icinde.txt") << "durur";
    const std::filesystem::path existing = dir / "eski.xlsx";
    const std::string oldBytes = "eski dosya";

    struct Case {
        const char* name;
        std::filesystem::path target;
        bool longValue;  // a value longer than a cell holds, met on the second sheet
        bool longHeader; // a header longer than a cell holds
        excel::ExportStep step;
    };
    // The long value sits at record 66,000, past the first 65,535, so it fails while the second
    // sheet is written; the 40,000-character texts exceed the 32,767-character cell limit.
    const std::vector<Case> cases = {
        {"missing folder", dir / "yok" / "rapor.xlsx", false, false, excel::ExportStep::Target},
        {"unwritable folder", unwritable / "tavrilo-rapor.xlsx", false, false, excel::ExportStep::Target},
        {"target is a folder", folderTarget, false, false, excel::ExportStep::Target},
        {"value too long", existing, true, false, excel::ExportStep::Workbook},
        {"header too long", existing, false, true, excel::ExportStep::Header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The existing file is rewritten before each case, so a change by one case cannot go
        // unseen in the next.
        std::ofstream(existing, std::ios::trunc) << oldBytes;
        // Folder listings taken before the export; afterwards they must be unchanged, so a failure
        // leaves no partial or temporary file.
        const std::set<std::string> before = namesIn(dir.path());
        const std::set<std::string> beforeUnwritable = namesIn(unwritable);
        db::Recordset rs;
        rs.appendField("GsmNo", db::DataType::VarChar, 50);
        rs.appendField("Uzun", db::DataType::LongVarWChar, 0);
        rs.open();
        for (long i = 0; i < 70'000; ++i) {
            rs.addNew({gsmOf(i), c.longValue && i == 66'000 ? std::string(40'000, 'x') : "kısa"});
        }
        const std::string header = c.longHeader ? std::string(40'000, 'B') : "Uzun";
        try {
            excel::ExportRecordset(rs, c.target, {"GsmNo", header});
            // Reached only when the export returns without throwing.
            ADD_FAILURE() << "no failure";
        } catch (const excel::ExportError& error) {
            EXPECT_EQ(error.step(), c.step) << error.what();
            EXPECT_NE(std::string(error.what()), "");
        }
        EXPECT_EQ(namesIn(dir.path()), before);
        EXPECT_EQ(namesIn(unwritable), beforeUnwritable);
        // The old file keeps its bytes even when it was the target of a failed export.
        EXPECT_EQ(contents(existing), oldBytes);
        EXPECT_EQ(namesIn(folderTarget), std::set<std::string>{"icinde.txt"});
    }
    // Gives the owner write access back once all cases have run.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

TEST(RecordsetExportTest, AnExistingTargetIsReplacedWhole) {
    testing_support::TempDir dir;
    const auto file = dir / "rapor.xlsx";
    // The old file is far larger than the new workbook, so any of its bytes left at the end would
    // make the result unreadable.
    std::ofstream(file) << std::string(1'000'000, 'e');
    db::Recordset rs = reportRows(2);
    excel::ExportRecordset(rs, file, {"GsmNo", "Durum"});
    const auto sheets = ReadWorkbook(file);
    ASSERT_EQ(sheets.size(), 1U);
    EXPECT_EQ(sheets[0].rows, (std::vector<Row>{TextRow({"GsmNo", "Durum"}), TextRow({gsmOf(0), "Beklemede"}),
                                                TextRow({gsmOf(1), "İletildi"})}));
    // Only the target remains; no temporary file is left beside it.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"rapor.xlsx"});
    // The permissions any new file of the user gets, not those of a private temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The workbook must have the mode of an ordinary new file, e.g. umask 022 gives 0644.
    EXPECT_EQ(static_cast<mode_t>(std::filesystem::status(file).permissions()), 0666 & ~mask);
}

} // namespace
