// Opening the report form "Raporlar" over a sent-message log of 100,000 and of 1,000,000 sends in a real
// SQLite file: from the call that shows the form to the first paint of the grid of sends, on the thread of
// the user interface. Each iteration opens the form twice, as it opens now (the list read a page at a time)
// and the way it opened before, the whole list read into a record set and bound to the grid before the form
// was shown; the second is the baseline, printed beside the first as whole_list_ms and its ratio.
// middle_row_ms and last_row_ms (and their whole_list_ twins) are the times from making the send halfway down
// current, then the last one, as Ctrl+End does, to the next paint of the grid showing it.

#include "SenderBench.h"
#include "common/FormRegistry.h"
#include "common/State.h"
#include "dialogs/DialogForms.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/ui/RecordsetModel.h"
#include "reports/frmRapor.h"
#include "store/LocalStore.h"
#include "support/DataHome.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The user's database under the run's own folder, its log grown to the size a benchmark asks for.
struct Environment {
    testing_support::TempDir dir;
    std::unique_ptr<testing_support::DataHome> dataHome;
    long rows = 0;

    Environment() {
        senderbench::app();
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   dir / "bronteks.db");
        mdlGenel::SetAddinFolder(dir.path());
        dataHome = std::make_unique<testing_support::DataHome>(dir / "data");
        mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
        dialogs::RegisterDialogForms();
        reports::RegisterReportForms();
        store::OpenLocalDatabase();
    }

    // Logs sends until there are `count`, as the send form writes them: a few per second, newest last.
    void grow(long count) {
        if (count <= rows) {
            return;
        }
        mdlGenel::LocalDb().execute(
            "INSERT INTO tbl_giden (msgid,msg_tip,gateway,paket_boyut,mesaj,originator,tarih,gtarih) "
            "WITH RECURSIVE n(i) AS (SELECT " +
            std::to_string(rows + 1) + " UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
            ") SELECT printf('%09d', 100000000 + i), 'Adres defteri', 'Tavrilo', 1 + i % 500, "
            "'Sayın müşterimiz, kampanyamız bu hafta sonuna kadar sürmektedir. ' || i, 'TAVRILO', "
            "datetime(1700000000 + i / 3, 'unixepoch'), strftime('%d.%m.%Y %H:%M:00', 1700000000 + i / 3, "
            "'unixepoch') FROM n");
        rows = count;
    }
};

Environment& environment() {
    static Environment env;
    return env;
}

// Notes the first paint of one widget.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }

private:
    QWidget* m_widget;
};

// The form the way it opened before: the whole list read into a record set and bound to the grid while the
// form loaded, then shown.
struct WholeList {
    db::Recordset list;
    std::unique_ptr<ui::RecordsetModel> model;

    explicit WholeList(QTableView* grid) {
        list.open("SELECT id,msgid,msg_tip,mesaj,tarih,gtarih,gateway,originator,paket_boyut FROM tbl_giden "
                  "WHERE gateway = 'Tavrilo' ORDER BY tarih DESC",
                  mdlGenel::LocalDb());
        if (list.recordCount() > 0) {
            list.moveFirst();
        }
        model = std::make_unique<ui::RecordsetModel>();
        model->setRecordset(&list);
        grid->setModel(model.get());
        model->bindSelection(grid->selectionModel());
        grid->setColumnHidden(0, true);
    }
};

struct Opening {
    double ms = -1;
    double middleRowMs = -1;
    double lastRowMs = -1;
};

// Waits for the paint a FirstPaint watches; false when it does not come within a minute.
bool waitForPaint(const FirstPaint& paint) {
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (!paint.painted && Clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return paint.painted;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Makes a row of the grid current and returns the milliseconds to the paint that shows it; -1 when no paint
// came or the row is not shown with its values.
double showRow(QTableView* grid, int row) {
    FirstPaint paint(grid->viewport());
    const auto start = Clock::now();
    const QModelIndex index = grid->model()->index(row, 1);
    grid->setCurrentIndex(index);
    grid->scrollTo(index);
    if (!waitForPaint(paint)) {
        return -1;
    }
    const double ms = msSince(start);
    return grid->viewport()->rect().contains(grid->visualRect(index)) && !index.data().toString().isEmpty()
               ? ms
               : -1;
}

// Milliseconds from the start of the form's opening to the first paint of its grid of sends, and from making
// its middle and then its last row current to the paint that shows each; -1 when a paint never came or the
// grid showed the wrong number of rows.
Opening openForm(bool wholeList, long rows) {
    std::unique_ptr<WholeList> old;
    const auto start = Clock::now();
    QWidget* form = forms::Load(reports::kReportFormName);
    auto* grid = form->findChild<QTableView*>("DataGrid1");
    if (wholeList) {
        old = std::make_unique<WholeList>(grid);
    }
    Opening opening;
    {
        FirstPaint paint(grid->viewport());
        forms::Show(reports::kReportFormName);
        if (waitForPaint(paint) && grid->model()->rowCount() == rows) {
            opening.ms = msSince(start);
        }
    }
    if (opening.ms >= 0) {
        opening.middleRowMs = showRow(grid, static_cast<int>(rows / 2));
        opening.lastRowMs = showRow(grid, static_cast<int>(rows - 1));
    }
    forms::Unload(reports::kReportFormName);
    forms::DestroyUnloadedForms();
    old.reset();
    return opening;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_OpenReportForm(benchmark::State& state) {
    Environment& env = environment();
    const long rows = state.range(0);
    env.grow(rows);
    // One opening each way first, so the database file is read into memory before either is timed.
    openForm(false, rows);
    openForm(true, rows);
    std::vector<double> now;
    std::vector<double> before;
    std::vector<double> middleNow;
    std::vector<double> middleBefore;
    std::vector<double> lastNow;
    std::vector<double> lastBefore;
    for (auto _ : state) {
        const Opening onDemand = openForm(false, rows);
        const Opening whole = openForm(true, rows);
        if (onDemand.ms < 0 || whole.ms < 0 || onDemand.middleRowMs < 0 || whole.middleRowMs < 0 ||
            onDemand.lastRowMs < 0 || whole.lastRowMs < 0) {
            state.SkipWithError("the form was not shown with every row, or a row made current was not shown");
            return;
        }
        state.SetIterationTime(onDemand.ms / 1000.0);
        now.push_back(onDemand.ms);
        before.push_back(whole.ms);
        middleNow.push_back(onDemand.middleRowMs);
        middleBefore.push_back(whole.middleRowMs);
        lastNow.push_back(onDemand.lastRowMs);
        lastBefore.push_back(whole.lastRowMs);
    }
    state.counters["median_ms"] = median(now);
    state.counters["whole_list_ms"] = median(before);
    state.counters["whole_list_ratio"] = median(before) / median(now);
    state.counters["middle_row_ms"] = median(middleNow);
    state.counters["whole_list_middle_row_ms"] = median(middleBefore);
    state.counters["last_row_ms"] = median(lastNow);
    state.counters["whole_list_last_row_ms"] = median(lastBefore);
    std::printf("%ld rows: opened in %.1f ms a page at a time, %.1f ms reading the whole list (%.1fx)\n",
                rows, median(now), median(before), median(before) / median(now));
    std::printf("%ld rows: middle row shown in %.1f ms a page at a time, %.1f ms with the whole list\n", rows,
                median(middleNow), median(middleBefore));
    std::printf("%ld rows: last row shown in %.1f ms a page at a time, %.1f ms with the whole list\n", rows,
                median(lastNow), median(lastBefore));
}
BENCHMARK(BM_OpenReportForm)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
