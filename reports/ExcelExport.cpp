/*
 * Builds the texts and the row copy that the Excel export uses. ExportContext and ExportStageText
 * turn the export engine's step and stage values into the failure context and the wait form's
 * status line. CopyForExport makes an in-memory record set from the report list, and
 * ExportColumnNames reads that copy's field names back as the header row. The names therefore come
 * from the copy, with the MSGID and Tarih renames already applied, so CopyForExport has to run
 * first.
 */
#include "reports/ExcelExport.h"

namespace reports {

const char* ExportContext(excel::ExportStep step) {
    switch (step) {
    case excel::ExportStep::Target:
        return kContextTarget;
    case excel::ExportStep::Workbook:
        return kContextWorkbook;
    case excel::ExportStep::Header:
    // Save reports under the header text, which is still in force while the workbook is saved; a
    // step value outside these four falls through to the workbook text below.
    case excel::ExportStep::Save:
        return kContextHeader;
    }
    return kContextWorkbook;
}

std::string WorkbookNotOpenedMessage(const std::string& path) {
    return "Excel dosyası kaydedildi; bu bilgisayarda onu açacak bir program bulunamadı. Dosya: " + path;
}

std::string ExportStageText(excel::ExportStage stage, long sheet) {
    switch (stage) {
    case excel::ExportStage::PageRows:
        return "Sayfa " + std::to_string(sheet) + " kayıtları oluşturuluyor...";
    case excel::ExportStage::PageSaved:
        return "Sayfa " + std::to_string(sheet) + " kaydediliyor...";
    case excel::ExportStage::SheetNames:
        return "Sayfa adları oluşturuluyor...";
    case excel::ExportStage::Headers:
        return "Sayfa başlık bilgileri ekleniyor...";
    }
    // Any other stage gives an empty status line.
    return {};
}

std::optional<db::Recordset> CopyForExport(db::Recordset& list, ExportColumns columns, const bool& cancel,
                                           const std::function<void()>& yield) {
    db::Recordset copy;
    // The by-number shape always takes the list's first two fields, whatever its field count; a
    // five-field list copied as MsgIdAndDate yields a two-field copy that keeps those fields'
    // types and sizes.
    const int fields = columns == ExportColumns::MsgIdAndDate ? 2 : list.fieldCount();
    for (int f = 0; f < fields; ++f) {
        const db::FieldDef& def = list.fieldDef(f);
        const std::string& name =
            columns == ExportColumns::MsgIdAndDate ? std::string(f == 0 ? "MSGID" : "Tarih") : def.name;
        copy.appendField(name, def.type, def.definedSize);
    }
    copy.open();
    // One row of the list into the copy; the report list's own shape, two fields holding values, in one step.
    const auto append = [&copy, fields](auto&& isNull, auto&& text) {
        // The single-call path is used only when the copy has two fields and neither value is
        // null; a null in either one goes field by field, so it stays null instead of becoming
        // text.
        if (fields == 2 && !isNull(0) && !isNull(1)) {
            copy.addNew({text(0), text(1)});
        } else {
            copy.addNew();
            for (int f = 0; f < fields; ++f) {
                if (isNull(f)) {
                    copy.field(f).setNull();
                } else {
                    copy.field(f) = text(f);
                }
            }
        }
        copy.updateBatch();
    };
    // This is checked after the empty copy is built, so a flag that is already set returns nullopt
    // without reading a row.
    if (cancel) {
        return std::nullopt;
    }
    if (!yield) {
        // Nothing can set the flag without a yield: one pass over the rows, the cursor left alone.
        list.forEachRow([&append](const db::RowRef& row) {
            append([&row](int f) { return row.isNull(f); }, [&row](int f) { return row.text(f); });
        });
        return copy;
    }
    for (list.moveFirst(); !list.eof(); list.moveNext()) {
        if (cancel) {
            return std::nullopt;
        }
        append([&list](int f) { return list.field(f).isNull(); },
               [&list](int f) { return list.field(f).text(); });
        yield();
    }
    // A click that the last row's yield lets through still discards the finished copy.
    if (cancel) {
        return std::nullopt;
    }
    return copy;
}

std::vector<std::string> ExportColumnNames(const db::Recordset& copy) {
    std::vector<std::string> names;
    for (int f = 0; f < copy.fieldCount(); ++f) {
        names.push_back(copy.fieldDef(f).name);
    }
    return names;
}

} // namespace reports
