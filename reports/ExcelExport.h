#pragma once

// The export of the report list to a workbook, without a window: the texts the export shows, the copy of
// the rows that pass the status filter, and what the wait form reads while the workbook is written.

#include "platform/db/Recordset.h"
#include "platform/excel/RecordsetExport.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

// --- the buttons
inline constexpr const char* kMsgSelectStatuses =
    "Lütfen Excel dosyası olarak kaydetmek istediğiniz durum bilgilerini seçin";
inline constexpr const char* kTitleDalvesta = "Dalvesta";
inline constexpr const char* kMsgConfirmExport =
    "Mesaj Raporlarını Excele Kopyalamak İstediğinizden Eminmisiniz";
inline constexpr const char* kMsgNothingToExport = "Aktarılacak Hiç Kayıt Yok";
inline constexpr const char* kMsgUnexpectedFailure = "Tanımlanamayan bir hata oluştu.\r\n"
                                                     "Sistemin ürettiği hata mesajı : ";

// --- the save dialog
inline constexpr const char* kSaveDialogTitle = "Farklı Kaydet";
inline constexpr const char* kExcelSuffix = "xlsx";
inline constexpr const char* kExcelFilter = "Microsoft Excel Dosyaları (*.xlsx)";

// --- the export
inline constexpr const char* kMsgExportDone = "Excel Dosyasına Veri Aktarımı Tamamlanmıştır";
inline constexpr const char* kTitleExportDone = "Vovu Rireri Zazezeravu";

// The failure context texts, set as the steps they name begin.
inline constexpr const char* kContextDatabase = "Veritabanı bağlantısı kurulamıyor";
inline constexpr const char* kContextTarget = "Mevcut Excel dosyası silinemiyor";
inline constexpr const char* kContextWorkbook =
    "Bilgisayarınızda, uygulmayı destekleyen Excel programı kurulu olmadığından veri aktarım işlemi "
    "yapılamıyor";
inline constexpr const char* kContextHeader = "Başlık bilgileri oluşturulamadı";
inline constexpr const char* kContextUnreadable =
    "Excel dosyası okunamıyor. Dosya bozulmuş ya da silinmiş olabilir";
inline constexpr const char* kContextNotShown = "Oluşturulan Excel dosyası görüntülenemiyor";
// Told when no program on this computer opens the saved workbook: where it is.
std::string WorkbookNotOpenedMessage(const std::string& path);

// The context text of the step that failed: preparing the target, writing the workbook, writing the header
// rows or saving (the header text is still in force while the workbook is saved).
const char* ExportContext(excel::ExportStep step);

// The wait form's status line for a stage of the export: "Sayfa 1 kayıtları oluşturuluyor...",
// "Sayfa 1 kaydediliyor...", "Sayfa adları oluşturuluyor...", "Sayfa başlık bilgileri ekleniyor...".
std::string ExportStageText(excel::ExportStage stage, long sheet);

// The rows an export button copies: every field of the report list (first two tabs), or the first two
// under the names "MSGID" and "Tarih" (the by-number tab, whose rows hold a packet and a date).
enum class ExportColumns { AllFields, MsgIdAndDate };

// A new in-memory record set with the fields of list (names, types, defined sizes) or the two fields of
// the by-number tab, holding a copy of every row of list's view in order. With a yield, it copies row
// after row with the list's cursor, calling yield after each; the cancel flag is read before every row,
// so a click a yield lets through stops the copy before the next row. Without one, nothing can set the
// flag meanwhile: the rows are copied in one pass and the cursor stays. nullopt when the flag stopped it
// (or was set already).
std::optional<db::Recordset> CopyForExport(db::Recordset& list, ExportColumns columns, const bool& cancel,
                                           const std::function<void()>& yield = {});

// The header of a copy: its field names in order.
std::vector<std::string> ExportColumnNames(const db::Recordset& copy);

} // namespace reports
