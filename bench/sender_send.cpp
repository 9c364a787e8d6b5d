// A send to 100,000 recipients from a real send form against a real smscenter on loopback: from the click on
// "Gönder" (the confirmation answered Yes) to the log row written and the outbox item filed. The counter
// rss_growth_MB is the growth of the process's peak resident memory over the send.

#include "SenderBench.h"
#include "common/Clock.h"
#include "common/MsgBox.h"
#include "common/State.h"
#include "mailhost/store/MailStore.h"
#include "platform/db/Recordset.h"
#include "send/CenterSupport.h"
#include "send/NumberBox.h"
#include "send/frmSender.h"
#include "store/LocalStore.h"
#include "support/DataHome.h"
#include "support/TempDir.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

constexpr int kNumbers = 100000;

long sentRows() {
    store::OpenLocalDatabase();
    db::Recordset rs;
    rs.open("SELECT COUNT(*) FROM tbl_giden", mdlGenel::LocalDb());
    return std::stol(std::string(rs.field(0).text()));
}

void BM_SendToManyRecipients(benchmark::State& state) {
    senderbench::app();
    const sendtest::Center center(
        "[account]\nuser = demo\nclient = 1234\npassword = demo123\ncredit = 1000000000\nsender = TAVRILO\n");
    testing_support::TempDir dir;
    std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db", dir / "bronteks.db");
    mdlGenel::SetAddinFolder(dir.path());
    // The user's database is made under the run's own folder, not in the home of whoever benchmarks.
    const testing_support::DataHome dataHome(dir / "data");
    const auto mailStore = mailstore::MailStore::open(dir / "store");
    const auto outbox = mailStore->getDefaultFolder(5)->folders().add("SMS Outbox");
    mdlGenel::SmsOutboxFolder = outbox;
    mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
    mdlGenel::GatewayUrl = center.url();
    mdlGenel::AccountUser = "demo";
    mdlGenel::AccountClientCode = "1234";
    mdlGenel::AccountPassword = "demo123";
    std::string lastBox;
    SetMsgBoxFunction([&lastBox](const std::string& text, int style, const std::string&) {
        lastBox = text;
        return (style & 0x0F) == vbYesNo ? static_cast<int>(vbYes) : static_cast<int>(vbOK);
    });
    const QString numbers = senderbench::distinctNumbers(kNumbers);

    double growth = 0;
    for (auto _ : state) {
        auto form = std::make_unique<send::frmSender>();
        form->show();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        form->findChild<send::NumberBox*>("Text1")->setText(numbers);
        form->findChild<QPlainTextEdit*>("Text2")->setPlainText("Kampanya duyurusu");
        auto* button = form->findChild<QPushButton*>("Command2");
        const long rows = sentRows();
        const int items = outbox->items().count();
        const long before = senderbench::statusKb("VmRSS");
        senderbench::resetPeak();

        const auto start = std::chrono::steady_clock::now();
        button->click();
        const auto end = std::chrono::steady_clock::now();

        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        growth = std::max(growth, static_cast<double>(senderbench::statusKb("VmHWM") - before) / 1024.0);
        if (sentRows() != rows + 1 || outbox->items().count() != items + 1 || form->isVisible()) {
            state.SkipWithError(("the send did not finish: " + lastBox).c_str());
            break;
        }
    }
    state.counters["rss_growth_MB"] = growth;
    SetMsgBoxFunction({});
    mdlGenel::ResetState();
}
BENCHMARK(BM_SendToManyRecipients)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
