// The add-in in Thunderbird, timed as a user meets it: Thunderbird started on a new profile until the
// "Tavrilo" button is ready (and once more on the same profile); the picker over 10,000 contacts of
// Thunderbird's address book; 1,000 incoming SMS filed into "SMS Inbox" through Thunderbird, and the same
// 1,000 through the mailhost window in the same run. Whole processes against a local smscenter; each figure
// is one run (Thunderbird is not started for every iteration). Skipped without Thunderbird.

#include "tbhost/ThunderbirdHarness.h"

#include <benchmark/benchmark.h>

#include <sstream>

using namespace tbtest;

namespace {

constexpr int kContacts = 10000;
constexpr int kMessages = 1000;

std::string contactsFile() {
    std::ostringstream cards;
    for (int i = 0; i < kContacts; ++i) {
        // Each card gets a distinct cell number built from "53" and 10000000 + i, so contact 0 has
        // 5310000000 and contact 9999 has 5310009999.
        cards << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Soyad" << i << ";Ad" << i << ";;;\r\nFN:Ad" << i << " Soyad"
              << i << "\r\nTEL;TYPE=CELL:53" << 10000000 + i << "\r\nEND:VCARD\r\n";
    }
    return cards.str();
}

// One Thunderbird session for every figure, made at the first.
struct Session : ThunderbirdHarness {
    static bool open() {
        // The lambda runs once, at the first call from any benchmark, and its answer is kept, so
        // when Thunderbird is missing or did not come up every later benchmark skips without
        // trying again.
        static const bool opened = [] {
            if (thunderbird().empty()) {
                return false;
            }
            setUp(contactsFile(), 1);
            return s_ready;
        }();
        return opened;
    }
};

void injectMessages(const std::string& prefix) {
    for (int i = 0; i < kMessages; ++i) {
        // Senders are "54" with 10000000 + i, e.g. 5410000999 for i = 999, and each text carries
        // the prefix and index, so the Thunderbird and mailhost runs inject differing texts.
        Session::s_center->inject("demo", "54" + std::to_string(10000000 + i),
                                  prefix + " " + std::to_string(i));
    }
}

void BM_ThunderbirdStartToButton(benchmark::State& state) {
    if (!Session::open()) {
        state.SkipWithError("Thunderbird is not installed or did not come up");
        return;
    }
    for (auto _ : state) {
        // Nothing is started here: the time reported is the one measured when the session first
        // came up on its new profile.
        state.SetIterationTime(Session::s_startSeconds);
    }
    state.counters["new_profile_s"] = Session::s_startSeconds;
}

void BM_ThunderbirdRestartToButton(benchmark::State& state) {
    if (!Session::open()) {
        state.SkipWithError("Thunderbird is not installed or did not come up");
        return;
    }
    for (auto _ : state) {
        // Thunderbird is stopped and started again on the profile the session already used.
        Session::stopThunderbird();
        Session::startThunderbird();
        state.SetIterationTime(Session::s_startSeconds);
    }
}

void BM_ThunderbirdPicker10000(benchmark::State& state) {
    if (!Session::open()) {
        state.SkipWithError("Thunderbird is not installed or did not come up");
        return;
    }
    for (auto _ : state) {
        Session::openSendForm();
        // The clock starts before the press, so the figure covers opening the picker and filling
        // its grid.
        const auto started = std::chrono::steady_clock::now();
        Session::ask({{"cmd", "press"}, {"form", "frmSender"}, {"child", "Command1"}});
        int rows = 0;
        // The grid is polled for its count only, until it holds every contact or 120 s pass; the
        // wait's result is not used, so a timeout still reports its time and rows shows how far
        // the grid got.
        waitFor(
            [&] {
                const QJsonObject answer = Session::ask(
                    {{"cmd", "rows"}, {"form", "frmTelDef"}, {"child", "DataGrid1"}, {"countOnly", true}});
                rows = answer.value("count").toInt();
                return rows >= kContacts;
            },
            120s);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        state.counters["rows"] = rows;
        Session::ask({{"cmd", "press"}, {"form", "frmTelDef"}, {"child", "Command4"}});
        Session::ask({{"cmd", "press"}, {"form", "frmSender"}, {"child", "Command3"}});
        // Waiting until the send form is no longer shown lets a later iteration open it anew.
        waitFor([] { return !Session::formShown("frmSender"); }, 10s);
    }
}

int filedIn(const fs::path& mbox) {
    // The whole mbox is read and the subject counted, so the figure is everything ever filed
    // there; callers subtract a count taken before.
    return occurrences(readFile(mbox), "Subject: Tavrilo - Gelen mesaj");
}

void BM_ThunderbirdFiling1000(benchmark::State& state) {
    if (!Session::open()) {
        state.SkipWithError("Thunderbird is not installed or did not come up");
        return;
    }
    const fs::path inbox = Session::localFolders() / "Inbox.sbd/SMS Inbox";
    for (auto _ : state) {
        const int before = filedIn(inbox);
        injectMessages("Thunderbird");
        // From the messages waiting at the service to the last of them in the folder (a poll a second).
        const auto started = std::chrono::steady_clock::now();
        // When the 600 s run out, messages_per_s is 0 and filed shows how many did arrive.
        const bool done = waitFor([&] { return filedIn(inbox) >= before + kMessages; }, 600s);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        state.counters["filed"] = filedIn(inbox) - before;
        state.counters["messages_per_s"] = done ? kMessages / seconds : 0;
    }
}

// The same messages through the mailhost window with the add-in, on a store of its own.
void BM_MailhostFiling1000(benchmark::State& state) {
    if (!Session::open()) {
        state.SkipWithError("the run's message center comes with the Thunderbird session");
        return;
    }
    // Thunderbird is stopped first, so it is not running while the mailhost window takes the
    // messages; the session's center stays up until tearDown.
    Session::stopThunderbird();
    const fs::path root = Session::s_dir->path() / "mailhost";
    Session::prepareDatabaseIn(root / "data", 1);
    const std::string mailhost = kBinary + "/bin/mailhost";
    // Registration goes under the run's own config folder, the same XDG_CONFIG_HOME the child gets
    // below.
    const std::string registerLine = "XDG_CONFIG_HOME='" + (root / "config").string() + "' '" + mailhost +
                                     "' --register '" + std::string(TAVRILO_ADDIN_DIR) +
                                     "/tavrilo.so' >/dev/null";
    if (std::system(registerLine.c_str()) != 0) {
        state.SkipWithError("mailhost --register failed");
        return;
    }
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // putenv keeps the pointer it is given, hence the strdup copies; the offscreen
            // platform lets the window run without a display, and both service URLs point at the
            // run's center.
            for (const std::string& setting :
                 {"XDG_CONFIG_HOME=" + (root / "config").string(),
                  "XDG_DATA_HOME=" + (root / "data").string(), std::string("QT_QPA_PLATFORM=offscreen"),
                  std::string("DBUS_SESSION_BUS_ADDRESS=unix:path=/nowhere"),
                  "TAVRILO_CENTER_URL=" + Session::s_center->baseUrl(),
                  "TAVRILO_COLVANE_URL=" + Session::s_center->baseUrl()}) {
                ::putenv(strdup(setting.c_str()));
            }
            // The child's output and errors go to /dev/null; if execl fails the child leaves with
            // status 127.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            const std::string store = (root / "store").string();
            ::execl(mailhost.c_str(), mailhost.c_str(), "--store", store.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Counts maildir files under a folder named "SMS Inbox" whose parent is new or cur, e.g.
        // store/Inbox/SMS Inbox/cur/<name>; a store that does not exist yet gives 0.
        const auto countFiled = [&root] {
            int count = 0;
            std::error_code error;
            for (const auto& entry : fs::recursive_directory_iterator(root / "store", error)) {
                const fs::path dir = entry.path().parent_path();
                count += entry.is_regular_file() && dir.parent_path().filename() == "SMS Inbox" &&
                         (dir.filename() == "new" || dir.filename() == "cur");
            }
            return count;
        };
        // The window is up once its SMS Inbox exists.
        waitFor([&] { return fs::exists(root / "store/Inbox/SMS Inbox"); }, 60s);
        injectMessages("mailhost");
        const auto started = std::chrono::steady_clock::now();
        // The clock starts only once the window is up and the messages are injected.
        const bool done = waitFor([&] { return countFiled() >= kMessages; }, 600s);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        state.counters["filed"] = countFiled();
        state.counters["messages_per_s"] = done ? kMessages / seconds : 0;
        ::kill(pid, SIGTERM);
        // After SIGTERM, waitpid is polled without blocking for up to 20 s; a child still running
        // is then killed and reaped with a blocking wait.
        if (!waitFor([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 20s)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The session ends here, so this benchmark has to run last.
    Session::tearDown();
}

// Registration order is run order: the restart follows the runs that use the first start, and the
// mailhost run, which stops Thunderbird and tears the session down, comes last.
BENCHMARK(BM_ThunderbirdStartToButton)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThunderbirdPicker10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThunderbirdFiling1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThunderbirdRestartToButton)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MailhostFiling1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
