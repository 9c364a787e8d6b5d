// Pasting 100,000 distinct numbers (commas included) into the number box of a real send form: the box's
// change handling and the distinct count, timed from the paste to the count shown.

#include "SenderBench.h"
#include "send/NumberBox.h"
#include "send/frmSender.h"

#include <QClipboard>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int kNumbers = 100000;

void BM_PasteNumbers(benchmark::State& state) {
    senderbench::app();
    const QString numbers = senderbench::distinctNumbers(kNumbers);
    QApplication::clipboard()->setText(numbers);
    auto form = std::make_unique<send::frmSender>();
    auto* box = form->findChild<send::NumberBox*>("Text1");
    auto* count = form->findChild<QLineEdit*>("Text4");
    const long before = senderbench::statusKb("VmRSS");
    senderbench::resetPeak();
    for (auto _ : state) {
        box->setText(QString());
        const auto start = std::chrono::steady_clock::now();
        box->paste();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (count->text() != QString::number(kNumbers)) {
            state.SkipWithError("wrong count");
            break;
        }
    }
    state.counters["rss_growth_MB"] = static_cast<double>(senderbench::statusKb("VmHWM") - before) / 1024.0;
}
BENCHMARK(BM_PasteNumbers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
