// The export of report rows to a workbook: each line of the input a record, its values separated by tabs
// into a text field, a field for numbers and a date text; written to a scratch file that must come out a
// whole workbook.

#include "FuzzCheck.h"
#include "platform/db/DbError.h"
#include "platform/excel/RecordsetExport.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// One scratch folder for the whole run, removed when the process ends normally.
struct ScratchFolder {
    ScratchFolder() {
        char pattern[] = "/tmp/tavrilo-fuzz-excel-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFolder scratch;
    std::string_view input = fuzz::textOf(data, size);
    const std::string_view header = fuzz::firstLine(input);

    db::Recordset rows;
    rows.appendField("GsmNo", db::DataType::VarChar, 50);
    rows.appendField("Adet", db::DataType::Integer, 4);
    rows.appendField("Tarih", db::DataType::VarChar, 50);
    rows.open();
    while (!input.empty()) {
        std::string_view line = fuzz::firstLine(input);
        try {
            rows.addNew();
            for (int field = 0; field < 3 && !line.empty(); ++field) {
                const std::size_t tab = line.find('\t');
                rows.field(field) = line.substr(0, tab);
                line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
            }
            rows.updateBatch();
        } catch (const db::DbError&) {
            // A value the field refuses; the record is dropped.
            rows.cancelUpdate();
        }
    }

    std::vector<std::string> names;
    for (std::string_view rest = header; !rest.empty();) {
        const std::size_t tab = rest.find('\t');
        names.emplace_back(rest.substr(0, tab));
        rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
    }
    const std::filesystem::path target = scratch.path / "rapor.xlsx";
    std::filesystem::remove(target);
    try {
        excel::ExportRecordset(rows, target, names);
        // A workbook is a zip archive.
        std::ifstream in(target, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        FUZZ_CHECK(magic[0] == 'P' && magic[1] == 'K');
    } catch (const excel::ExportError&) {
        // The target is as it was: absent.
        FUZZ_CHECK(!std::filesystem::exists(target));
    }
    return 0;
}
