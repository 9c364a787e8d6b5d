// The grid model over a record set of 1,000,000 address-book rows: taking up a new view, drawing one
// screenful of cells, and moving the cursor to a clicked row. None of these may grow with the row count.

#include "platform/db/Recordset.h"
#include "platform/ui/RecordsetModel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kRows = 1'000'000;
constexpr int kScreenRows = 40;

const char* const kNames[] = {"Ali", "Ayşe", "Mehmet", "Zeynep", "Alper", "Halil", "Özlem", "Burak"};

void fill(db::Recordset& rs) {
    rs.appendField("GsmNo", db::DataType::VarWChar, 50);
    rs.appendField("Ad", db::DataType::VarWChar, 50);
    rs.appendField("Soyad", db::DataType::VarWChar, 50);
    rs.open();
    char number[11];
    for (int i = 0; i < kRows; ++i) {
        std::snprintf(number, sizeof number, "53%08lld", (static_cast<long long>(i) * 7919) % 100'000'000);
        rs.addNew();
        rs.field(0) = std::string_view(number, 10);
        rs.field(1) = kNames[i % 8];
        rs.field(2) = kNames[(i / 8) % 8];
        rs.update();
    }
}

db::Recordset& book() {
    static db::Recordset rs = [] {
        db::Recordset filled;
        fill(filled);
        return filled;
    }();
    return rs;
}

void BM_ModelRefresh1M(benchmark::State& state) {
    ui::RecordsetModel model;
    model.setRecordset(&book());
    for (auto _ : state) {
        model.refresh();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ModelRefresh1M);

// One screenful in the middle of a filtered, sorted view, as the grid draws it.
void BM_ModelScreenful1M(benchmark::State& state) {
    db::Recordset& rs = book();
    rs.setFilter("Ad like 'al*'");
    rs.setSort("GsmNo DESC");
    ui::RecordsetModel model;
    model.setRecordset(&rs);
    const int first = model.rowCount() / 2;
    for (auto _ : state) {
        for (int r = first; r < first + kScreenRows; ++r) {
            for (int c = 0; c < 3; ++c) {
                benchmark::DoNotOptimize(model.data(model.index(r, c)));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kScreenRows * 3);
    rs.setSort("");
    rs.setFilter("");
}
BENCHMARK(BM_ModelScreenful1M);

void BM_ModelClickRow1M(benchmark::State& state) {
    ui::RecordsetModel model;
    model.setRecordset(&book());
    int row = 0;
    for (auto _ : state) {
        row = (row + 104'729) % kRows;
        model.setCurrentRow(row);
        benchmark::DoNotOptimize(model.currentRow());
    }
}
BENCHMARK(BM_ModelClickRow1M);

} // namespace

BENCHMARK_MAIN();
