// The tavrilo command as whole processes against a real smscenter:
//   send    W1's 1,000,000 numbers on standard input; the command's own CPU time (user + system, from the
//           kernel's accounting of the finished child) against the in-process W1 work measured here in the
//           same run: preparing the number box text, the duplicate rule and the Action 0 body.
//   report  `tavrilo report packet` of the 1,000,000-number packet that send made, written as TSV to a
//           file; the wall time and peak resident memory of the whole process, beside curl posting the
//           same request body to the same center and writing the answer to a file, timed in turn; and the
//           same command with --password-file, whose difference is the Secret Service lookup.
//   large   `tavrilo report range` over every packet sent above (RUNS packets of 1,000,000 numbers), once
//           each as TSV, as JSON and as a workbook: the peak resident memory of the whole process as a
//           multiple of the answer's size, beside curl fetching the same answer.
// The account goes through the Secret Service, so the benchmark runs itself inside a private keyring.
//
// usage: bench_cli_command [RUNS]   (default 3; the median is printed)
//        TAVRILO_BENCH_COMMAND=/path/to/tavrilo times that command instead of this build's
//        TAVRILO_BENCH_BASELINE=/path/to/tavrilo also runs the large reports with that command, in turn
//        with this build's, against the same answer (the baseline printed beside them)

#include "BenchData.h"
#include "gateway/RequestBodies.h"
#include "reports/ReportAnswers.h"
#include "send/Preparation.h"
#include "support/SmsCenterProcess.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// The command timed: this build's, or the one TAVRILO_BENCH_COMMAND names (another build of it, to set two
// versions side by side against the same center).
const std::string kProgram = std::getenv("TAVRILO_BENCH_COMMAND") != nullptr
                                 ? std::getenv("TAVRILO_BENCH_COMMAND")
                                 : TAVRILO_BINARY_DIR "/bin/tavrilo";

struct ChildRun {
    int status = -1;
    double cpu = 0;    // user + system seconds of the child
    double wall = 0;   // from the start to the end of the child
    double peakMB = 0; // the child's peak resident memory
};

// Runs the program with standard input and output from and to files ("" for /dev/null); standard error
// goes to /dev/null.
ChildRun runChild(const std::vector<std::string>& args, const std::string& input, const std::string& output) {
    std::vector<std::string> argv = args;
    std::vector<char*> cargs;
    for (std::string& a : argv) {
        cargs.push_back(a.data());
    }
    cargs.push_back(nullptr);
    // A forked child starts with this process's resident pages, and the kernel's peak for it keeps them
    // after exec: give back what this process no longer uses, so that the child's peak is its own.
    ::malloc_trim(0);
    const auto start = bench::Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        const int out =
            ::open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, STDIN_FILENO);
        const int err = ::open("/dev/null", O_WRONLY);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(cargs[0], cargs.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ChildRun run;
    run.wall = bench::seconds(start, bench::Clock::now());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto secondsOf = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    run.cpu = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// W1 in this process: read, prepare, the duplicate rule and the request body, in CPU seconds.
double w1InProcess(const std::filesystem::path& input) {
    const double cpu = threadCpuSeconds();
    const std::string text = bench::readFile(input);
    const std::string list = mdlGenel::PrepareNumberList(text);
    std::string numbers;
    mdlGenel::appendDistinctNumbers(numbers, list);
    const std::string message = mdlGenel::PrepareMessageText("Değerli müşterimiz, siparişiniz yola çıktı.");
    const std::string body =
        gateway::body::action0("demo-1234", "demo123", gateway::ClientID(), message, numbers, "TAVRILO", "");
    benchmark::DoNotOptimize(body.data());
    return threadCpuSeconds() - cpu;
}

// This process's resident memory now, in MB: a forked child's peak cannot be lower.
double residentMB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string readWhole(const std::string& path) {
    return bench::readFile(path);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("TAVRILO_TEST_KEYRING") == nullptr) {
        std::vector<char*> again = {const_cast<char*>("sh"),
                                    const_cast<char*>(TAVRILO_SOURCE_DIR "/tests/store/run-with-keyring.sh")};
        again.insert(again.end(), argv, argv + argc);
        again.push_back(nullptr);
        ::execv("/bin/sh", again.data());
        std::perror("run-with-keyring.sh");
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::filesystem::path numbers = bench::benchDataDir() / "numbers.txt";
    const std::string work = std::string(std::getenv("HOME")) + "/bench";
    std::filesystem::create_directories(work);

    testsupport::SmsCenterProcess center{testsupport::SmsCenterOptions().withSettleSeconds(0).withAccounts(
        "[account]\nuser = demo\nclient = 1234\npassword = demo123\ncredit = 1000000000\nsender = "
        "TAVRILO\n")};
    ::setenv("TAVRILO_CENTER_URL", center.baseUrl().c_str(), 1);
    const std::string passwordFile = work + "/password";
    {
        std::FILE* file = std::fopen(passwordFile.c_str(), "w");
        std::fputs("demo123\n", file);
        std::fclose(file);
        ::chmod(passwordFile.c_str(), 0600); // the command takes no password file that others can read
        if (runChild({kProgram, "login", "--user", "demo", "--client", "1234"}, passwordFile, "").status !=
            0) {
            std::fprintf(stderr, "login failed\n");
            return 1;
        }
    }

    std::vector<double> inProcess;
    std::vector<double> sendCpu;
    std::vector<double> sendWall;
    std::vector<double> reportWall;
    std::vector<double> reportCpu;
    std::string messageId;
    w1InProcess(numbers); // warm-up: page cache and allocator
    for (int i = 0; i < runs; ++i) {
        inProcess.push_back(w1InProcess(numbers));
        const std::string idFile = work + "/id";
        const ChildRun sent = runChild(
            {kProgram, "send", "--from", "TAVRILO", "-m", "Değerli müşterimiz, siparişiniz yola çıktı.", "-"},
            numbers.string(), idFile);
        if (sent.status != 0) {
            std::fprintf(stderr, "send failed: %d\n", sent.status);
            return 1;
        }
        sendCpu.push_back(sent.cpu);
        sendWall.push_back(sent.wall);
        messageId = readWhole(idFile);
        messageId.erase(messageId.find('\n'));
    }
    // The baseline: curl posting the body the command posts (the same request, byte for byte) and writing
    // the answer, run in turn with the command.
    const std::string bodyFile = work + "/action11.xml";
    {
        const std::string body =
            gateway::body::action11("demo-1234", "demo123", gateway::ClientID(), messageId);
        std::FILE* file = std::fopen(bodyFile.c_str(), "w");
        std::fwrite(body.data(), 1, body.size(), file);
        std::fclose(file);
    }
    const std::vector<std::string> curl = {"/usr/bin/curl",
                                           "-s",
                                           "-S",
                                           "-f",
                                           "-H",
                                           "Content-Type: text/plain; charset=UTF-8",
                                           "-H",
                                           "Expect:",
                                           "--data-binary",
                                           "@" + bodyFile,
                                           "-o",
                                           work + "/curl.out",
                                           center.baseUrl() + "/sms/com.korvan"};
    const bool haveCurl = ::access(curl[0].c_str(), X_OK) == 0;
    std::vector<double> reportPeak;
    std::vector<double> curlWall;
    std::vector<double> curlPeak;
    // The command's wall time over curl's in the same round: the machine's drift falls out of each pair.
    std::vector<double> pairRatio;
    // The same command with the password from a file: what the Secret Service lookup costs, in the same run.
    std::vector<double> fileWall;
    for (int i = 0; i < runs + 1; ++i) {
        const ChildRun report = runChild({kProgram, "report", "packet", messageId}, "", work + "/report.tsv");
        if (report.status != 0) {
            std::fprintf(stderr, "report failed: %d\n", report.status);
            return 1;
        }
        const ChildRun fromFile =
            runChild({kProgram, "report", "packet", "--password-file", passwordFile, messageId}, "",
                     work + "/report-file.tsv");
        if (fromFile.status != 0) {
            std::fprintf(stderr, "report --password-file failed: %d\n", fromFile.status);
            return 1;
        }
        const ChildRun fetched = haveCurl ? runChild(curl, "", "") : ChildRun{};
        if (haveCurl && fetched.status != 0) {
            std::fprintf(stderr, "curl failed: %d\n", fetched.status);
            return 1;
        }
        if (i > 0) { // the first run warms the center's cache
            reportWall.push_back(report.wall);
            reportCpu.push_back(report.cpu);
            reportPeak.push_back(report.peakMB);
            fileWall.push_back(fromFile.wall);
            curlWall.push_back(fetched.wall);
            curlPeak.push_back(fetched.peakMB);
            if (haveCurl) {
                pairRatio.push_back(report.wall / fetched.wall);
            }
        }
    }
    const double w1 = bench::median(inProcess);
    const double send = bench::median(sendCpu);
    std::printf("W1 in-process cpu %.6f\n", w1);
    std::printf("tavrilo send cpu %.6f wall %.6f ratio-to-W1 %.2f\n", send, bench::median(sendWall),
                send / w1);
    long rows = 0;
    {
        const std::string report = readWhole(work + "/report.tsv");
        rows = static_cast<long>(std::count(report.begin(), report.end(), '\n')) - 1; // less the header
    }
    std::printf("tavrilo report packet wall %.6f cpu %.6f peak %.1f MB rows %ld (medians of %d runs)\n",
                bench::median(reportWall), bench::median(reportCpu), bench::median(reportPeak), rows, runs);
    std::printf("tavrilo report packet --password-file (no Secret Service lookup) wall %.6f; the lookup "
                "%.6f\n",
                bench::median(fileWall), bench::median(reportWall) - bench::median(fileWall));
    if (haveCurl) {
        const auto answer = std::filesystem::file_size(work + "/curl.out");
        std::printf("curl, the same request, answer to a file: wall %.6f peak %.1f MB answer %.1f MB; "
                    "tavrilo/curl wall ratio %.2f\n",
                    bench::median(curlWall), bench::median(curlPeak),
                    static_cast<double>(answer) / (1024.0 * 1024.0),
                    bench::median(reportWall) / bench::median(curlWall));
        std::printf("tavrilo/curl wall ratio round by round: median %.2f, min %.2f, max %.2f\n",
                    bench::median(pairRatio), *std::min_element(pairRatio.begin(), pairRatio.end()),
                    *std::max_element(pairRatio.begin(), pairRatio.end()));
    } else {
        std::printf("curl: not installed, no baseline\n");
    }

    // The large answer: every packet above in one date-range report.
    const std::string rangeBodyFile = work + "/action17.xml";
    {
        using namespace std::chrono;
        const std::string body =
            gateway::body::action17("demo-1234", "demo123", gateway::ClientID(),
                                    reports::requestDate(year_month_day{year(2000), January, day(1)}),
                                    reports::requestDate(year_month_day{year(2099), December, day(31)}));
        std::FILE* file = std::fopen(rangeBodyFile.c_str(), "w");
        std::fwrite(body.data(), 1, body.size(), file);
        std::fclose(file);
    }
    double answerMB = 0;
    if (haveCurl) {
        std::vector<std::string> rangeCurl = curl;
        rangeCurl[9] = "@" + rangeBodyFile;
        rangeCurl[11] = work + "/range.out";
        const ChildRun fetched = runChild(rangeCurl, "", "");
        if (fetched.status != 0) {
            std::fprintf(stderr, "curl failed: %d\n", fetched.status);
            return 1;
        }
        answerMB = static_cast<double>(std::filesystem::file_size(work + "/range.out")) / (1024.0 * 1024.0);
        std::filesystem::remove(work + "/range.out");
        std::printf("curl, the range report: wall %.6f peak %.1f MB answer %.1f MB\n", fetched.wall,
                    fetched.peakMB, answerMB);
    }
    ::malloc_trim(0);
    std::printf("(this benchmark's own resident memory, under every child's peak: %.1f MB)\n", residentMB());
    std::vector<std::pair<std::string, std::string>> programs = {{"tavrilo", kProgram}};
    if (const char* baseline = std::getenv("TAVRILO_BENCH_BASELINE")) {
        programs.emplace_back("baseline", baseline);
    }
    const std::string xlsxFile = work + "/range.xlsx";
    for (const auto& [name, extra] : std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"TSV", {}}, {"JSON", {"--json"}}, {"xlsx", {"--xlsx", xlsxFile}}}) {
        for (const auto& [label, program] : programs) {
            std::vector<std::string> args = {program, "report", "range", "2000-01-01", "2099-12-31"};
            args.insert(args.end(), extra.begin(), extra.end());
            const ChildRun run = runChild(args, "", work + "/range.txt");
            if (run.status != 0) {
                std::fprintf(stderr, "%s report range %s failed: %d\n", label.c_str(), name, run.status);
                return 1;
            }
            const auto written =
                std::filesystem::file_size(extra.size() == 2 ? xlsxFile : work + "/range.txt");
            std::printf("%s report range %s wall %.6f peak %.1f MB output %.1f MB; peak/answer %.2f\n",
                        label.c_str(), name, run.wall, run.peakMB,
                        static_cast<double>(written) / (1024.0 * 1024.0),
                        answerMB > 0 ? run.peakMB / answerMB : 0.0);
            std::filesystem::remove(work + "/range.txt");
            std::filesystem::remove(xlsxFile);
        }
    }
    return 0;
}
