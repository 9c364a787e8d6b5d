#include "reports/ExportToExcel.h"

#include "common/DoEvents.h"
#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "dialogs/DesktopOpen.h"
#include "dialogs/frmBekle.h"
#include "reports/ExcelExport.h"
#include "reports/ReportAnswers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <optional>

namespace mdlGenel {

namespace {

dialogs::frmBekle* waitForm() {
    return qobject_cast<dialogs::frmBekle*>(forms::Find(dialogs::kWaitFormName));
}

// What the worker hands back: nothing, or the step that failed and the failure's description.
struct Outcome {
    std::optional<excel::ExportStep> failed;
    std::string description;
};

// The desktop's program for the file. When none takes it the file stays saved, and the user is told where.
void openWithDesktop(const std::string& path) {
    dialogs::OpenWithDesktop(QString::fromStdString(path), [path] {
        MsgBox(reports::WorkbookNotOpenedMessage(path), vbInformation, std::string(reports::kTitleUyari));
    });
}

// One stage of the export on the wait form: its status line, and the progress timer, which runs only
// while the first page is written.
void showStage(excel::ExportStage stage, long sheet) {
    dialogs::frmBekle* wait = waitForm();
    if (wait == nullptr) {
        return;
    }
    if (stage == excel::ExportStage::PageSaved) {
        wait->Timer1->setEnabled(false);
    }
    wait->Label1->setText(QString::fromStdString(reports::ExportStageText(stage, sheet)));
}

} // namespace

void ExportToExcel(db::Recordset& source, const std::string& path, const std::vector<std::string>& names) {
    DoEvents();
    ErrorContextMessage = reports::kContextTarget;
    DoEvents();
    ErrorContextMessage = reports::kContextWorkbook;
    ToplamKayit = static_cast<std::int32_t>(source.recordCount());
    IslenenKayit = 0;
    if (dialogs::frmBekle* wait = waitForm()) {
        wait->lblIslemHiz->setVisible(true);
        wait->Label2->setVisible(true);
        wait->Timer1->setEnabled(true);
    }

    // The worker writes; this thread keeps the windows running and shows what the worker reports. The
    // stages come back as queued calls, in order; the count is read a few times a second.
    std::atomic<std::int32_t> processed{0};
    QObject relay;
    QTimer counter(&relay);
    QObject::connect(&counter, &QTimer::timeout, &relay, [&processed] { IslenenKayit = processed.load(); });
    counter.start(100);
    excel::ExportProgress progress{[&relay, &processed](excel::ExportStage stage, long sheet) {
                                       QMetaObject::invokeMethod(
                                           &relay,
                                           [stage, sheet, &processed] {
                                               IslenenKayit = processed.load();
                                               showStage(stage, sheet);
                                           },
                                           Qt::QueuedConnection);
                                   },
                                   &processed};
    Outcome outcome;
    try {
        // The source is the caller's own copy, which nothing else touches meanwhile.
        outcome = requests::Wait<Outcome>(nullptr, [&source, &path, &names, &progress]() -> Outcome {
            try {
                excel::ExportRecordset(source, path, names, progress);
                return {};
            } catch (const excel::ExportError& error) {
                return {error.step(), error.what()};
            }
        });
    } catch (const std::exception& error) {
        outcome = {excel::ExportStep::Workbook, error.what()};
    }
    counter.stop();
    // The stages still queued are shown before the outcome.
    QCoreApplication::sendPostedEvents(&relay);
    IslenenKayit = processed.load();

    if (outcome.failed) {
        ErrorContextMessage = reports::ExportContext(*outcome.failed);
        MsgBox(outcome.description + "\r\n" + ErrorContextMessage, vbCritical,
               std::string(reports::kTitleUyari));
        return;
    }
    ErrorContextMessage = reports::kContextUnreadable;
    MsgBox(reports::kMsgExportDone, vbInformation, reports::kTitleExportDone);
    // Column widths stay as saved: the desktop's program fits them itself.
    ErrorContextMessage = reports::kContextNotShown;
    openWithDesktop(path);
}

} // namespace mdlGenel
