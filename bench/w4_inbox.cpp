// W4: the 10,000-message answer of inbox.xml kept in the spool and filed as items of a real Maildir folder
// ("SMS Inbox" of a fresh mail store) through the add-in's own path, under the spool's lock: the answer
// written to the spool as it arrives (in pieces of 16 KiB), flushed and renamed into an entry, parsed, each
// message an item saved and moved into the folder inside a delivery batch of a few hundred (the batch's files
// flushed before any is renamed into new/, the folder synced once per batch, the spool's count moved after
// each batch), the spool entry removed at the end.
//
// The first run, the process's first, is printed by itself too (cold, beside the later runs' median).
//
// Each run files the answer three times in turn: with the store's own choice of flushing (the W4 figure),
// then with each of the two methods forced, a flush of every file from a pool of threads and one syncfs(2)
// of the whole file system per batch, whose medians are printed side by side.
//
// usage: bench_w4_inbox [RUNS | --benchmark_repetitions=RUNS] [--flush=each-file|whole-file-system]
// (default 3 runs, medians printed; --flush forces that method for the W4 figure as well; other
// --benchmark_ options are accepted and ignored, so the same command line serves every benchmark)

#include "BenchData.h"
#include "hostapi/HostApi.h"
#include "inbox/InboxFiling.h"
#include "inbox/InboxSpool.h"
#include "mailhost/store/MailStore.h"
#include "mailhost/store/Maildir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

using mailstore::maildir::FlushMethod;

// --flush=each-file|whole-file-system forces how the mail store flushes a batch for the W4 figure; by
// default it chooses.
FlushMethod flushMethodFrom(int argc, char** argv) {
    constexpr std::string_view flush = "--flush=";
    FlushMethod chosen = FlushMethod::Automatic;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, flush.size()) == flush) {
            const std::string_view method = arg.substr(flush.size());
            chosen = method == "each-file"           ? FlushMethod::EachFile
                     : method == "whole-file-system" ? FlushMethod::WholeFileSystem
                                                     : FlushMethod::Automatic;
        }
    }
    return chosen;
}

struct Run {
    double keep = 0, file = 0, total = 0;
    std::size_t filed = 0;
    std::size_t delivered = 0; // files in the folder's new/
};

Run runOnce(const std::string& answer, const std::filesystem::path& root) {
    std::filesystem::remove_all(root / "store");
    std::filesystem::remove_all(root / "spool");
    auto store = mailstore::MailStore::open(root / "store");
    std::shared_ptr<host::Folder> inboxFolder =
        store->getDefaultFolder(host::FolderInbox)->folders().add("SMS Inbox");
    const inbox::InboxSpool spool(root / "spool");

    Run run;
    const auto t0 = Clock::now();
    const std::optional<inbox::SpoolLock> lock = inbox::SpoolLock::acquire(spool.folder(), {});
    if (!lock) {
        throw std::runtime_error("the spool is held by another filer");
    }
    {
        inbox::IncomingAnswer incoming(spool);
        constexpr std::size_t piece = 16 * 1024;
        for (std::size_t at = 0; at < answer.size(); at += piece) {
            incoming.append(std::string_view(answer).substr(at, piece));
        }
        incoming.complete(answer);
    }
    const auto t1 = Clock::now();
    const inbox::FilingOutcome outcome = inbox::FileSpool(spool, *lock, *inboxFolder);
    const auto t2 = Clock::now();
    if (!outcome.complete) {
        throw std::runtime_error("filing stopped: " + outcome.failure);
    }
    run.keep = seconds(t0, t1);
    run.file = seconds(t1, t2);
    run.total = seconds(t0, t2);
    run.filed = outcome.filed;
    for (const auto& entry :
         std::filesystem::directory_iterator(root / "store" / "Inbox" / "SMS Inbox" / "new")) {
        run.delivered += entry.is_regular_file() ? 1 : 0;
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const FlushMethod chosen = flushMethodFrom(argc, argv);
    const int runs = bench::runsFrom(argc, argv, 3);
    const std::string answer = bench::readFile(bench::benchDataDir() / "inbox.xml");
    // A folder of this run's own: two runs at once must not remove each other's data.
    const bench::WorkFolder root("tavrilo-bench-w4");

    std::vector<double> keep, file, total, eachFile, wholeFileSystem;
    Run last;
    for (int i = 0; i < runs; ++i) {
        mailstore::maildir::setFlushMethod(chosen);
        last = runOnce(answer, root.path());
        keep.push_back(last.keep);
        file.push_back(last.file);
        total.push_back(last.total);
        mailstore::maildir::setFlushMethod(FlushMethod::EachFile);
        eachFile.push_back(runOnce(answer, root.path()).total);
        mailstore::maildir::setFlushMethod(FlushMethod::WholeFileSystem);
        wholeFileSystem.push_back(runOnce(answer, root.path()).total);
    }

    const double t = median(total);
    std::printf("W4 %zu %.6f\n", last.delivered, t);
    std::printf("messages delivered %zu (filed %zu)\n", last.delivered, last.filed);
    std::printf("ms per message %.4f\n", last.filed > 0 ? t * 1000.0 / static_cast<double>(last.filed) : 0.0);
    // The first run is the process's first: the later ones are the warm ones it is set beside.
    const double warm = total.size() > 1 ? median({total.begin() + 1, total.end()}) : t;
    std::printf("cold first run %.6f ratio-to-warm %.2f\n", total.front(), total.front() / warm);
    std::printf("phases spool %.6f parse+file %.6f (medians of %d runs)\n", median(keep), median(file), runs);
    std::printf("flush each-file %.6f whole-file-system %.6f (%s for W4; medians of %d runs, in turn)\n",
                median(eachFile), median(wholeFileSystem),
                chosen == FlushMethod::EachFile          ? "each-file"
                : chosen == FlushMethod::WholeFileSystem ? "whole-file-system"
                                                         : "the store's choice",
                runs);
    return 0;
}
