// vCard unfolding: one 2.1 quoted-printable line whose head never reaches a colon, continued by a soft line
// break every twelve bytes, at 64 KB and 1 MB. The work must grow with the line, not with its square.

#include "mailhost/store/VCard.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string hostileCard(std::size_t bytes) {
    std::string text = "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE;X-PAD=";
    while (text.size() < bytes) {
        text += "abcdefghij=\r\n";
    }
    text += "\r\nN:Kaya;Can\r\nEND:VCARD\r\n";
    return text;
}

void BM_QuotedPrintableLineWithoutColon(benchmark::State& state) {
    const std::string text = hostileCard(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto cards = mailstore::vcard::parse(text);
        benchmark::DoNotOptimize(cards);
        if (cards.size() != 1 || cards[0].lastName != "Kaya") {
            state.SkipWithError("the card after the long line was not read");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_QuotedPrintableLineWithoutColon)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
