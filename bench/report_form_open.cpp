// Opening the report form "Raporlar" over a sent-message log of 100,000 and of 1,000,000 sends in a real
// SQLite file: from the call that shows the form to the first paint of the grid of sends, on the thread of
// the user interface. Each iteration opens the form twice, as it opens now (the list read a page at a time)
// and the way it opened before, the whole list read into a record set and bound to the grid before the form
// was shown; the second is the baseline, printed beside the first as whole_list_ms and its ratio.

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

// Milliseconds from the start of the form's opening to the first paint of its grid of sends; -1 when it
// never painted or showed the wrong number of rows.
double openForm(bool wholeList, long rows) {
    std::unique_ptr<WholeList> old;
    const auto start = Clock::now();
    QWidget* form = forms::Load(reports::kReportFormName);
    auto* grid = form->findChild<QTableView*>("DataGrid1");
    if (wholeList) {
        old = std::make_unique<WholeList>(grid);
    }
    FirstPaint paint(grid->viewport());
    forms::Show(reports::kReportFormName);
    const auto limit = start + std::chrono::seconds(60);
    while (!paint.painted && Clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const auto end = Clock::now();
    const bool complete = paint.painted && grid->model()->rowCount() == rows;
    forms::Unload(reports::kReportFormName);
    forms::DestroyUnloadedForms();
    old.reset();
    return complete ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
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
    for (auto _ : state) {
        const double onDemand = openForm(false, rows);
        const double whole = openForm(true, rows);
        if (onDemand < 0 || whole < 0) {
            state.SkipWithError("the form was not shown with every row");
            return;
        }
        state.SetIterationTime(onDemand / 1000.0);
        now.push_back(onDemand);
        before.push_back(whole);
    }
    state.counters["median_ms"] = median(now);
    state.counters["whole_list_ms"] = median(before);
    state.counters["whole_list_ratio"] = median(before) / median(now);
    std::printf("%ld rows: opened in %.1f ms a page at a time, %.1f ms reading the whole list (%.1fx)\n",
                rows, median(now), median(before), median(before) / median(now));
}
BENCHMARK(BM_OpenReportForm)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
