// The packet report of 1,000,000 numbers in a real report form against a real smscenter on loopback: from the
// click on "Rapor görüntüle" to the last row in the grid with the counts shown.
//
// Counters: rss_growth_MB, the growth of the process's peak resident memory over the fetch (the answer and
// the report list); list_rss_MB, the resident memory still held once the fetch is over (the report list and
// the grids); paint_gap_ms, the longest time between two repaints of the wait form while it is shown (the
// form is asked to repaint every 10 ms, so the gap is how long the window could not); tick_gap_ms, the same
// for a 10 ms timer of the wait form. BM_PacketReportCancel clicks "Vazgeç" once a quarter of the lines are
// listed and times from that click to the end of the fetch.

#include "SenderBench.h"
#include "common/DoEvents.h"
#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/State.h"
#include "dialogs/DialogForms.h"
#include "dialogs/frmBekle.h"
#include "platform/db/Recordset.h"
#include "reports/frmRapor.h"
#include "store/LocalStore.h"
#include "support/DataHome.h"
#include "support/SmsCenterProcess.h"
#include "support/TempDir.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimerEvent>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNumbers = 1000000;
constexpr const char* kPassword = "demo123";

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The message center holding one sent packet of kNumbers numbers, and the user's database that logs it.
struct Environment {
    testsupport::SmsCenterProcess center{
        testsupport::SmsCenterOptions().withAdmin().withSettleSeconds(0).withAccounts(
            "[account]\nuser = demo\nclient = 1234\npassword = demo123\ncredit = 1000000000\nsender = "
            "TAVRILO\n")};
    testing_support::TempDir dir;
    std::unique_ptr<testing_support::DataHome> dataHome;
    std::string error;

    Environment() {
        senderbench::app();
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   dir / "bronteks.db");
        mdlGenel::SetAddinFolder(dir.path());
        // The user's database is made under the run's own folder, not in the home of whoever benchmarks.
        dataHome = std::make_unique<testing_support::DataHome>(dir / "data");
        mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
        mdlGenel::GatewayUrl = center.url();
        mdlGenel::AccountUser = "demo";
        mdlGenel::AccountClientCode = "1234";
        mdlGenel::AccountPassword = kPassword;
        dialogs::RegisterDialogForms();
        reports::RegisterReportForms();

        // One Action 0 send: one text to every number, separated by commas.
        const QString numbers = senderbench::distinctNumbers(kNumbers);
        std::string body =
            "<MainmsgBody><UserName>demo-1234</UserName><PassWord>demo123</PassWord>"
            "<Action>0</Action><ClientID>1234</ClientID><Mesgbody>Kampanya</Mesgbody><Numbers>";
        body += numbers.toStdString();
        body += "</Numbers><Originator>TAVRILO</Originator><SDate></SDate></MainmsgBody>";
        const testsupport::HttpReply reply = center.post("/sms/com.korvan", body);
        if (!reply.answered || reply.body.rfind("ID:", 0) != 0) {
            error = "the packet was not sent: " + reply.body;
            return;
        }
        const std::string msgId = reply.body.substr(3);
        store::OpenLocalDatabase();
        mdlGenel::LocalDb().execute(
            "INSERT INTO tbl_giden (msgid,msg_tip,gateway,paket_boyut,mesaj,originator,tarih,gtarih) VALUES "
            "('" +
            msgId + "','Tekli','Tavrilo'," + std::to_string(kNumbers) +
            ",'Kampanya','TAVRILO','2026-03-14 09:05:07','14.03.2026 09:05:07')");
    }
};

// Destroyed at exit, which stops the center and removes its folder and the run's folder.
Environment& environment() {
    static Environment env;
    return env;
}

// Watches the wait form from the moment it is shown: asks it to repaint every 10 ms through a timer of its
// own and notes when its paints and its timer ticks arrive. Optionally clicks "Vazgeç" once a quarter of the
// lines are listed.
class WaitWatch final : public QObject {
public:
    explicit WaitWatch(QPushButton* cancel) : m_cancel(cancel) { qApp->installEventFilter(this); }
    ~WaitWatch() override { qApp->removeEventFilter(this); }
    WaitWatch(const WaitWatch&) = delete;
    WaitWatch& operator=(const WaitWatch&) = delete;

    std::vector<Clock::time_point> paints;
    std::vector<Clock::time_point> ticks;
    Clock::time_point cancelClicked{};

    static double longestGap(const std::vector<Clock::time_point>& times) {
        double gap = 0;
        for (std::size_t i = 1; i < times.size(); ++i) {
            gap = std::max(gap, msBetween(times[i - 1], times[i]));
        }
        return gap;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && m_wait.isNull() &&
            watched->objectName() == QLatin1String(dialogs::kWaitFormName)) {
            m_wait = qobject_cast<QWidget*>(watched);
            m_timer = m_wait->startTimer(std::chrono::milliseconds(10));
            return false;
        }
        if (m_wait.isNull() || watched != m_wait.data()) {
            return false;
        }
        if (event->type() == QEvent::Paint) {
            paints.push_back(Clock::now());
        } else if (event->type() == QEvent::Timer && static_cast<QTimerEvent*>(event)->timerId() == m_timer) {
            ticks.push_back(Clock::now());
            m_wait->update();
            if (m_cancel != nullptr && cancelClicked == Clock::time_point{} && paints.size() >= 2 &&
                mdlGenel::ToplamKayit > 0 && mdlGenel::IslenenKayit >= mdlGenel::ToplamKayit / 4) {
                cancelClicked = Clock::now();
                m_cancel->click();
            }
            return true;
        } else if (event->type() == QEvent::Hide) {
            m_wait->killTimer(m_timer);
            m_wait = nullptr;
        }
        return false;
    }

private:
    QPointer<QWidget> m_wait;
    int m_timer = 0;
    QPushButton* m_cancel;
};

struct Fetch {
    double ms = 0;
    double growthMb = 0;
    double listMb = 0;
    double paintGapMs = 0;
    double tickGapMs = 0;
    double cancelMs = 0;
    std::string error;
};

// One fetch of the packet report in a freshly opened form.
Fetch fetchReport(bool cancelMidway) {
    Fetch result;
    std::string lastBox;
    SetMsgBoxFunction([&lastBox](const std::string& text, int, const std::string&) {
        lastBox = text;
        return static_cast<int>(vbOK);
    });
    auto* form = qobject_cast<reports::frmRapor*>(forms::Show(reports::kReportFormName));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    auto* button = form->findChild<QPushButton*>("cmdRaporGoruntule_1");
    auto* grid = form->findChild<QTableView*>("DataGrid2");
    std::vector<QLineEdit*> boxes;
    for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5"}) {
        boxes.push_back(form->findChild<QLineEdit*>(name));
    }
    // The counters of the last fetch would otherwise read as a loop already a quarter done.
    mdlGenel::ToplamKayit = 0;
    mdlGenel::IslenenKayit = 0;
    ::malloc_trim(0);
    const long before = senderbench::statusKb("VmRSS");
    senderbench::resetPeak();
    {
        WaitWatch watch(cancelMidway ? form->findChild<QPushButton*>("cmdVazgec_1") : nullptr);
        const auto start = Clock::now();
        button->click();
        const auto end = Clock::now();
        result.ms = msBetween(start, end);
        result.growthMb = static_cast<double>(senderbench::statusKb("VmHWM") - before) / 1024.0;
        ::malloc_trim(0);
        result.listMb = static_cast<double>(senderbench::statusKb("VmRSS") - before) / 1024.0;
        result.paintGapMs = WaitWatch::longestGap(watch.paints);
        result.tickGapMs = WaitWatch::longestGap(watch.ticks);
        if (watch.paints.size() < 2) {
            result.error = "the wait form was not seen repainting";
        }
        if (cancelMidway) {
            if (watch.cancelClicked == Clock::time_point{}) {
                result.error = "the fetch ended before Vazgeç was clicked";
            }
            result.cancelMs = msBetween(watch.cancelClicked, end);
        }
    }
    long sum = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        sum += boxes[i]->text().toLong();
    }
    if (!lastBox.empty()) {
        result.error = "a message box: " + lastBox;
    } else if (!cancelMidway &&
               (form->reportList().recordCount() != kNumbers || grid->model()->rowCount() != kNumbers ||
                boxes[0]->text().toLong() != kNumbers || sum != kNumbers)) {
        result.error = "the report is incomplete: " + std::to_string(grid->model()->rowCount()) + " rows";
    } else if (cancelMidway && form->reportList().recordCount() >= kNumbers) {
        result.error = "Vazgeç did not stop the loop";
    }
    forms::Unload(dialogs::kWaitFormName);
    forms::Unload(reports::kReportFormName);
    forms::DestroyUnloadedForms();
    SetMsgBoxFunction({});
    return result;
}

void BM_PacketReport(benchmark::State& state) {
    Environment& env = environment();
    if (!env.error.empty()) {
        state.SkipWithError(env.error.c_str());
        return;
    }
    Fetch worst;
    for (auto _ : state) {
        const Fetch fetch = fetchReport(false);
        if (!fetch.error.empty()) {
            state.SkipWithError(fetch.error.c_str());
            break;
        }
        state.SetIterationTime(fetch.ms / 1000.0);
        worst.growthMb = std::max(worst.growthMb, fetch.growthMb);
        worst.listMb = std::max(worst.listMb, fetch.listMb);
        worst.paintGapMs = std::max(worst.paintGapMs, fetch.paintGapMs);
        worst.tickGapMs = std::max(worst.tickGapMs, fetch.tickGapMs);
    }
    state.counters["rss_growth_MB"] = worst.growthMb;
    state.counters["list_rss_MB"] = worst.listMb;
    state.counters["paint_gap_ms"] = worst.paintGapMs;
    state.counters["tick_gap_ms"] = worst.tickGapMs;
}
// Every repetition is printed: the first fetch of a process may grow more than the later ones, which the
// median alone hides; the "max" line is the largest of the three.
BENCHMARK(BM_PacketReport)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

void BM_PacketReportCancel(benchmark::State& state) {
    Environment& env = environment();
    if (!env.error.empty()) {
        state.SkipWithError(env.error.c_str());
        return;
    }
    for (auto _ : state) {
        const Fetch fetch = fetchReport(true);
        if (!fetch.error.empty()) {
            state.SkipWithError(fetch.error.c_str());
            break;
        }
        state.SetIterationTime(fetch.cancelMs / 1000.0);
        state.counters["paint_gap_ms"] = fetch.paintGapMs;
    }
}
BENCHMARK(BM_PacketReportCancel)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
