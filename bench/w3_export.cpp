// W3: the 1,000,000 rows of W2 exported to a workbook through the product's own path: the rows copied from
// the report list into the export record set, pages of 65535, one sheet per page named Sayfa1..., the
// header row, the .xlsx written beside its target and put in its place. Compared, in the same run, with a
// bare libxlsxwriter loop writing the same cells into the same 16 sheets in constant-memory mode.
//
// usage: bench_w3_export [RUNS | --benchmark_repetitions=RUNS]   (default 5; medians are printed; other
// --benchmark_ options are accepted and ignored, so the same command line serves every benchmark)

#include "BenchData.h"
#include "platform/excel/RecordsetExport.h"
#include "reports/ExcelExport.h"
#include "reports/ReportList.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

constexpr long kExpectedRows = 1'000'000;
constexpr long kExpectedSheets = 16;
constexpr long kExpectedLastSheet = 16'975;

// CPU time of the whole process (the library's own work included): on a machine shared with other work
// the wall time also counts the time spent waiting for a core.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The highest resident size seen while it lives, sampled every few milliseconds.
class PeakMemory {
public:
    PeakMemory() : m_start(residentBytes()), m_peak(m_start) {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                m_peak.store(std::max(m_peak.load(), residentBytes()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PeakMemory() { stop(); }
    PeakMemory(const PeakMemory&) = delete;
    PeakMemory& operator=(const PeakMemory&) = delete;

    // Bytes above the resident size at the start.
    long growth() {
        stop();
        m_peak.store(std::max(m_peak.load(), residentBytes()));
        return m_peak.load() - m_start;
    }

private:
    void stop() {
        m_stop.store(true);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    long m_start;
    std::atomic<long> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Product {
    double seconds = 0;
    double copySeconds = 0;
    double cpu = 0;
    long sheets = 0;
    long lastSheetRows = 0;
    std::int32_t written = 0;
    long growth = 0;
};

// The product's path, as the first tab's button runs it (the copy, then the engine), without the window.
Product exportThroughProduct(db::Recordset& list, const std::filesystem::path& file) {
    Product result;
    PeakMemory memory;
    const double cpu = cpuSeconds();
    const auto t0 = Clock::now();
    const bool cancel = false;
    std::optional<db::Recordset> copy =
        reports::CopyForExport(list, reports::ExportColumns::AllFields, cancel);
    if (!copy) {
        throw std::logic_error("the copy stopped without a cancel");
    }
    result.copySeconds = seconds(t0, Clock::now());
    std::atomic<std::int32_t> processed{0};
    long sheets = 0;
    excel::ExportRecordset(*copy, file, reports::ExportColumnNames(*copy),
                           {[&sheets](excel::ExportStage stage, long sheet) {
                                if (stage == excel::ExportStage::PageRows) {
                                    sheets = std::max(sheets, sheet);
                                }
                            },
                            &processed});
    result.seconds = seconds(t0, Clock::now());
    result.cpu = cpuSeconds() - cpu;
    result.growth = memory.growth();
    result.sheets = sheets;
    result.written = processed.load();
    result.lastSheetRows = copy->recordCount() - (sheets - 1) * excel::kRecordsPerSheet;
    return result;
}

void check(lxw_error error) {
    if (error != LXW_NO_ERROR) {
        throw std::runtime_error(lxw_strerror(error));
    }
}

// The same cells into the same sheets straight from the report list: no copy, no pages, no checks.
double exportBare(const db::Recordset& list, const std::filesystem::path& file, double& cpuOut) {
    const double cpu = cpuSeconds();
    const auto t0 = Clock::now();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* sheet = nullptr;
    lxw_row_t row = 0;
    long sheets = 0;
    std::string gsm;
    std::string status;
    list.forEachRow([&](const db::RowRef& record) {
        if (sheet == nullptr || row > excel::kRecordsPerSheet) {
            sheet = workbook_add_worksheet(book, ("Sayfa" + std::to_string(++sheets)).c_str());
            check(worksheet_write_string(sheet, 0, 0, "GsmNo", nullptr));
            check(worksheet_write_string(sheet, 0, 1, "Durum", nullptr));
            row = 1;
        }
        gsm.assign(record.text(0));
        status.assign(record.text(1));
        check(worksheet_write_string(sheet, row, 0, gsm.c_str(), nullptr));
        check(worksheet_write_string(sheet, row, 1, status.c_str(), nullptr));
        ++row;
    });
    check(workbook_close(book));
    cpuOut = cpuSeconds() - cpu;
    return seconds(t0, Clock::now());
}

} // namespace

int main(int argc, char** argv) {
    const int runs = bench::runsFrom(argc, argv, 5);
    const std::string text = bench::readFile(bench::benchDataDir() / "report.txt");

    // The report list of W2, made once: its making is W2's measurement, not this one's.
    db::Recordset list = reports::CreateFields1();
    {
        std::int32_t total = reports::countLines(text);
        std::int32_t processed = 0;
        const bool cancel = false;
        reports::LineProgress progress{total, processed, cancel, {}};
        reports::StatusCounts counts;
        reports::listStatusLines(text, list, counts, progress);
    }

    const bench::WorkFolder folder("tavrilo-bench-w3");
    const std::filesystem::path productFile = folder / "rapor.xlsx";
    const std::filesystem::path bareFile = folder / "bare.xlsx";

    std::vector<double> product;
    std::vector<double> productCpu;
    std::vector<double> bare;
    std::vector<double> bareCpu;
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    std::vector<double> copies;
    Product last;
    long firstGrowth = 0;
    double coldSeconds = 0;
    double coldCpu = 0;
    // One warm-up pair, then the measured ones, the two paths taking turns.
    for (int i = -1; i < runs; ++i) {
        last = exportThroughProduct(list, productFile);
        if (i == -1) {
            firstGrowth = last.growth;
            coldSeconds = last.seconds;
            coldCpu = last.cpu;
        }
        double cpu = 0;
        const double bareSeconds = exportBare(list, bareFile, cpu);
        if (i < 0) {
            continue;
        }
        product.push_back(last.seconds);
        copies.push_back(last.copySeconds);
        productCpu.push_back(last.cpu);
        bare.push_back(bareSeconds);
        bareCpu.push_back(cpu);
        ratios.push_back(last.seconds / bareSeconds);
        cpuRatios.push_back(last.cpu / cpu);
    }
    const auto productSize = std::filesystem::file_size(productFile);
    const auto bareSize = std::filesystem::file_size(bareFile);

    const bool ok = list.recordCount() == kExpectedRows && last.written == kExpectedRows &&
                    last.sheets == kExpectedSheets && last.lastSheetRows == kExpectedLastSheet;
    std::printf("W3 %ld %.6f\n", list.recordCount(), median(product));
    std::printf("sheets %ld (Sayfa1 ... Sayfa%ld), last sheet %ld data rows (%s)\n", last.sheets, last.sheets,
                last.lastSheetRows, ok ? "check values met" : "CHECK VALUES MISSED");
    std::printf("file %ju bytes (bare loop %ju bytes)\n", static_cast<std::uintmax_t>(productSize),
                static_cast<std::uintmax_t>(bareSize));
    std::printf("baseline bare libxlsxwriter %.6f ratio %.3f (median of per-run ratios %.3f)\n", median(bare),
                median(product) / median(bare), median(ratios));
    std::printf("cpu product %.6f bare %.6f ratio %.3f\n", median(productCpu), median(bareCpu),
                median(cpuRatios));
    std::printf("phases copy %.6f engine %.6f\n", median(copies), median(product) - median(copies));
    std::printf("cold first run %.6f ratio-to-warm %.2f\n", coldSeconds, coldSeconds / median(product));
    // The same in CPU time, which a machine busy with other work does not stretch as it does the wall time.
    std::printf("cold first run cpu %.6f warm cpu %.6f ratio-to-warm %.2f\n", coldCpu, median(productCpu),
                coldCpu / median(productCpu));
    std::printf("memory growth %.1f MB (first run %.1f MB)\n", static_cast<double>(last.growth) / 1e6,
                static_cast<double>(firstGrowth) / 1e6);
    std::printf("(medians of %d runs)\n", runs);
    return ok ? 0 : 1;
}
