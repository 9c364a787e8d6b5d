// In-memory record set: appending 1,000,000 rows of two ten-character text fields, and what the rows, a
// filtered and sorted view and a clone cost in memory.

#include "platform/db/Recordset.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 1'000'000;

const char* const kStatus[] = {"Beklemede0", "Iletildi00", "ZamanAsimi", "Reddedildi"};

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void fill(db::Recordset& rs, int rows) {
    rs.appendField("GsmNo", db::DataType::VarChar, 10);
    rs.appendField("Durum", db::DataType::VarChar, 10);
    rs.open();
    char number[11];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(number, sizeof number, "5%09lld", (static_cast<long long>(i) * 7919) % kRows);
        rs.addNew();
        rs.field(0) = std::string_view(number, 10);
        rs.field(1) = kStatus[i % 4];
        rs.updateBatch();
    }
}

void BM_Append1M(benchmark::State& state) {
    for (auto _ : state) {
        db::Recordset rs;
        fill(rs, kRows);
        benchmark::DoNotOptimize(rs.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Append1M)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The report list's shape: rows appended with their values, two text fields of 50 characters, the status
// texts as the report writes them (two of the four not ASCII), in an order that no branch predicts.
void BM_AppendValues1M(benchmark::State& state) {
    const std::string_view statuses[] = {"Beklemede", "İletildi", "Zaman Aşımı", "Reddedildi"};
    std::vector<std::string> numbers(kRows);
    std::vector<unsigned char> status(kRows);
    unsigned long long seed = 42;
    for (int i = 0; i < kRows; ++i) {
        numbers[i] = std::to_string(5'300'000'000LL + (static_cast<long long>(i) * 7919) % kRows);
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        status[i] = static_cast<unsigned char>(seed >> 62);
    }
    for (auto _ : state) {
        db::Recordset rs;
        rs.appendField("GsmNo", db::DataType::VarChar, 50);
        rs.appendField("Durum", db::DataType::VarChar, 50);
        rs.open();
        for (int i = 0; i < kRows; ++i) {
            rs.addNew({numbers[i], statuses[status[i]]});
            rs.updateBatch();
        }
        benchmark::DoNotOptimize(rs.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendValues1M)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FilterSort1M(benchmark::State& state) {
    db::Recordset rs;
    fill(rs, kRows);
    for (auto _ : state) {
        rs.setFilter("Durum = 'Reddedildi' OR Durum = 'ZamanAsimi'");
        rs.setSort("GsmNo ASC");
        benchmark::DoNotOptimize(rs.recordCount());
        rs.setSort("");
        rs.setFilter("");
    }
}
BENCHMARK(BM_FilterSort1M)->Unit(benchmark::kMillisecond);

// Memory of the whole set: the rows, then a filtered and sorted view and a clone over them.
void BM_Memory1M(benchmark::State& state) {
    for (auto _ : state) {
        const long before = residentBytes();
        db::Recordset rs;
        fill(rs, kRows);
        const long rows = residentBytes() - before;
        rs.setFilter("Durum = 'Reddedildi' OR Durum = 'ZamanAsimi'");
        rs.setSort("GsmNo ASC");
        db::Recordset copy = rs.clone();
        copy.setSort("GsmNo DESC");
        const long all = residentBytes() - before;
        state.counters["rows_MB"] = static_cast<double>(rows) / 1e6;
        state.counters["with_views_MB"] = static_cast<double>(all) / 1e6;
        benchmark::DoNotOptimize(copy.recordCount());
    }
}
BENCHMARK(BM_Memory1M)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
