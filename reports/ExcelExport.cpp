#include "reports/ExcelExport.h"

namespace reports {

const char* ExportContext(excel::ExportStep step) {
    switch (step) {
    case excel::ExportStep::Target:
        return kContextTarget;
    case excel::ExportStep::Workbook:
        return kContextWorkbook;
    case excel::ExportStep::Header:
    case excel::ExportStep::Save:
        return kContextHeader;
    }
    return kContextWorkbook;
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
    return {};
}

std::optional<db::Recordset> CopyForExport(db::Recordset& list, ExportColumns columns, const bool& cancel,
                                           const std::function<void()>& yield) {
    db::Recordset copy;
    const int fields = columns == ExportColumns::MsgIdAndDate ? 2 : list.fieldCount();
    for (int f = 0; f < fields; ++f) {
        const db::FieldDef& def = list.fieldDef(f);
        const std::string& name =
            columns == ExportColumns::MsgIdAndDate ? std::string(f == 0 ? "MSGID" : "Tarih") : def.name;
        copy.appendField(name, def.type, def.definedSize);
    }
    copy.open();
    // The report list's own shape, two fields, takes each row in one step; any other copies field by field.
    const bool twoFields = fields == 2;
    for (list.moveFirst(); !list.eof(); list.moveNext()) {
        if (cancel) {
            return std::nullopt;
        }
        if (twoFields && !list.field(0).isNull() && !list.field(1).isNull()) {
            copy.addNew({list.field(0).text(), list.field(1).text()});
        } else {
            copy.addNew();
            for (int f = 0; f < fields; ++f) {
                db::FieldRef from = list.field(f);
                if (from.isNull()) {
                    copy.field(f).setNull();
                } else {
                    copy.field(f) = from.text();
                }
            }
        }
        copy.updateBatch();
        if (yield) {
            yield();
        }
    }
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
