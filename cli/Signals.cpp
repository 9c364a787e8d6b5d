/*
 * Keeps, in file-scope globals, what a signal must undo: a saved terminal mode, a temporary file
 * path, and the length an output file had before rows went into it. The guards and Watch functions
 * set these, and cleanUp restores them. InstallSignalHandlers sends SIGINT, SIGTERM, SIGHUP and
 * SIGQUIT to onSignal. While a SendGuard lives, onSignal only counts the interrupt and cancels the
 * shared exchange control. Otherwise it cleans up and re-raises the signal with its default
 * action. After a guarded send, InterruptingSignal tells which signal came, and EndBySignal runs
 * the same clean-up from ordinary code.
 */
#include "cli/Signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::shared_ptr<http::ExchangeControl> g_control;

// What a handler may touch: plain values and lock-free atomics only.
std::atomic<bool> g_terminalSaved{false};
int g_terminalFd = -1;
termios g_terminal{};

std::atomic<bool> g_temporarySet{false};
// The path is copied into a fixed buffer so the handler never touches allocated strings; a path of
// 4096 bytes or more is not watched at all.
char g_temporary[4096];

std::atomic<bool> g_outputSet{false};
int g_outputFd = -1;
off_t g_outputStart = 0;

std::atomic<bool> g_sending{false};
std::atomic<int> g_interrupts{0};
std::atomic<int> g_signal{0};

// Each step runs only if its flag is set, so a guard or watch that has ended leaves that step out.
void cleanUp() {
    if (g_terminalSaved.load()) {
        ::tcsetattr(g_terminalFd, TCSANOW, &g_terminal);
    }
    if (g_temporarySet.load()) {
        ::unlink(g_temporary);
    }
    if (g_outputSet.load()) {
        // What went straight to the output file is taken back: an interrupted report leaves no rows.
        [[maybe_unused]] const int cut = ::ftruncate(g_outputFd, g_outputStart);
    }
}

void onSignal(int signal) {
    const int savedErrno = errno;
    if (g_sending.load() && g_control) {
        g_signal.store(signal);
        // fetch_add returns the count before the increment. The first interrupt (0) only cancels
        // an exchange not yet sent, and any later one (1, 2, ...) cancels outright.
        if (g_interrupts.fetch_add(1) == 0) {
            g_control->cancelUnlessSent();
        } else {
            g_control->cancel();
        }
        errno = savedErrno;
        return;
    }
    // The handled signal stays blocked while the handler runs, so the raise takes effect with the
    // default action as soon as the handler returns.
    cleanUp();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = savedErrno;
}

} // namespace

void InstallSignalHandlers(std::shared_ptr<http::ExchangeControl> control) {
    g_control = std::move(control);
    for (const int signal : kSignals) {
        struct sigaction old {};
        ::sigaction(signal, nullptr, &old);
        // A signal the caller ignores (nohup, a background job of a shell without job control) stays ignored.
        if (old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // All four signals are blocked during the handler, so a different one arriving
        // mid-clean-up waits instead of re-entering it.
        for (const int other : kSignals) {
            sigaddset(&action.sa_mask, other);
        }
        // Interrupted system calls resume rather than failing with EINTR when a guarded send
        // swallows the signal.
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

http::ExchangeControl& RunControl() {
    if (!g_control) {
        g_control = std::make_shared<http::ExchangeControl>();
    }
    return *g_control;
}

int InterruptingSignal() {
    return g_signal.load();
}

void EndBySignal(int signal) {
    cleanUp();
    std::fflush(stdout);
    std::fflush(stderr);
    ::signal(signal, SIG_DFL);
    // Unblocked so the raise is delivered at once. _exit(128 + signal), e.g. 130 for SIGINT, is
    // reached only if the default action did not end the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

TerminalGuard::TerminalGuard(int fd, const termios& saved) {
    g_terminalFd = fd;
    g_terminal = saved;
    g_terminalSaved.store(true);
}

TerminalGuard::~TerminalGuard() {
    g_terminalSaved.store(false);
}

void WatchTemporaryFile(const std::filesystem::path& file) {
    // The flag drops first so that a signal during the copy never unlinks a half-written path.
    g_temporarySet.store(false);
    const std::string text = file.string();
    if (!text.empty() && text.size() < sizeof g_temporary) {
        std::memcpy(g_temporary, text.c_str(), text.size() + 1);
        g_temporarySet.store(true);
    }
}

void WatchOutputStart(int fd, off_t start) {
    // fd and start are written while the flag is false, so the handler never sees one without the
    // other.
    g_outputSet.store(false);
    g_outputFd = fd;
    g_outputStart = start;
    g_outputSet.store(true);
}

void ForgetOutputStart() {
    g_outputSet.store(false);
}

SendGuard::SendGuard() {
    // The count restarts so each send's first interrupt is again the one that spares a sent
    // request.
    g_interrupts.store(0);
    g_sending.store(true);
}

SendGuard::~SendGuard() {
    g_sending.store(false);
}

} // namespace cli
