#pragma once

// Runs a program as a child process for a test: its arguments, what it reads on standard input, and what it
// wrote on standard output and standard error with its exit status. Standard error can be a terminal (a
// pseudo-terminal the test reads), to see what the program draws only there.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <termios.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace clitest {

struct ProgramRun {
    int status = -1; // the exit status; -1 when the program did not exit normally
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
    bool terminalEchoes = false; // with a controlling terminal: whether it echoes after the program ended
};

struct ProgramOptions {
    std::string input;                    // written to standard input, which is then closed
    std::vector<std::string> environment; // NAME=VALUE added to (or replacing in) the inherited environment
    bool errorOnTerminal = false;         // standard error is a pseudo-terminal
    bool onlyEnvironment = false;         // the environment is `environment` alone, as under env -i
    std::string outputFile;               // standard output goes to this file (/dev/full, a FIFO) when set
    bool outputAppend = false;            // ... opened for appending (as by >>)
    bool outputClosed = false;            // standard output is a pipe nobody reads (as under | head -1)
    // The program runs in a session of its own whose controlling terminal is a pseudo-terminal (standard
    // input and standard error too); `whenTerminalShows` is sent its signal once the text appears there.
    bool controllingTerminal = false;
    std::string whenTerminalShows;
    // Signals sent after so many milliseconds from the start, in order: (milliseconds, signal).
    std::vector<std::pair<int, int>> signals;
    int signalOnTerminalText = SIGINT;
    // Called about every ten milliseconds while the program runs, with its process ID.
    std::function<void(pid_t)> watch;
    // The columns of the pseudo-terminal of errorOnTerminal (0: none given).
    unsigned short terminalColumns = 0;
    // A program still running after this long is killed (no test may hang).
    std::chrono::milliseconds limit{std::chrono::seconds(120)};
};

inline ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {}) {
    int in[2];
    int out[2];
    int err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    int terminal = -1;
    int sessionSlave = -1;
    if (options.controllingTerminal) {
        if (::openpty(&terminal, &sessionSlave, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        ::fcntl(sessionSlave, F_SETFD, FD_CLOEXEC);
        err[0] = terminal;
        err[1] = sessionSlave;
    } else if (options.errorOnTerminal) {
        int child = -1;
        winsize size{};
        size.ws_col = options.terminalColumns;
        size.ws_row = 24;
        if (::openpty(&terminal, &child, nullptr, nullptr, options.terminalColumns > 0 ? &size : nullptr) !=
            0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        ::fcntl(child, F_SETFD, FD_CLOEXEC);
        err[0] = terminal;
        err[1] = child;
    } else if (::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (std::string& a : args) {
        cargs.push_back(a.data());
    }
    cargs.push_back(nullptr);
    std::vector<std::string> env = options.environment;
    std::vector<char*> cenv;
    for (std::string& e : env) {
        cenv.push_back(e.data());
    }
    cenv.push_back(nullptr);
    const std::string ptsName =
        options.controllingTerminal ? std::string(::ttyname(sessionSlave)) : std::string();

    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // The test process ignores SIGPIPE; the program starts as from a shell, with default actions.
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            ::signal(signal, SIG_DFL);
        }
        if (options.controllingTerminal) {
            ::setsid();
            const int tty = ::open(ptsName.c_str(), O_RDWR);
            if (tty < 0) {
                ::_exit(126);
            }
            ::ioctl(tty, TIOCSCTTY, 0);
            ::dup2(tty, STDIN_FILENO);
            ::dup2(tty, STDERR_FILENO);
        } else {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(err[1], STDERR_FILENO);
        }
        if (!options.outputFile.empty()) {
            const int file =
                ::open(options.outputFile.c_str(), O_WRONLY | (options.outputAppend ? O_APPEND : 0));
            if (file < 0) {
                ::_exit(126);
            }
            ::dup2(file, STDOUT_FILENO);
        } else {
            ::dup2(out[1], STDOUT_FILENO);
        }
        if (options.onlyEnvironment) {
            ::execve(cargs[0], cargs.data(), cenv.data());
        } else {
            for (std::string& e : env) {
                ::putenv(e.data());
            }
            ::execv(cargs[0], cargs.data());
        }
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (!options.controllingTerminal) {
        ::close(err[1]); // the session's terminal stays open here, to read its settings afterwards
    }
    if (options.outputClosed) {
        ::close(out[0]);
    }

    ProgramRun run;
    std::size_t written = 0;
    int inFd = in[1];
    if (options.input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    ::signal(SIGPIPE, SIG_IGN);
    bool outOpen = !options.outputClosed;
    bool errOpen = true;
    std::size_t nextSignal = 0;
    bool terminalSignalSent = options.whenTerminalShows.empty();
    bool killed = false;
    int exitStatus = 0;
    bool reaped = false;
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     started);
    };
    while (outOpen || errOpen) {
        if (!reaped && options.controllingTerminal && ::waitpid(pid, &exitStatus, WNOHANG) == pid) {
            // The terminal does not end while this side holds it open: the program's end ends the reading.
            reaped = true;
        }
        if (reaped) {
            // What is still in the terminal is read, without waiting.
            char rest[65536];
            ::fcntl(err[0], F_SETFL, O_NONBLOCK);
            for (ssize_t n; (n = ::read(err[0], rest, sizeof rest)) > 0;) {
                run.err.append(rest, static_cast<std::size_t>(n));
            }
            for (ssize_t n; outOpen && (n = ::read(out[0], rest, sizeof rest)) > 0;) {
                run.out.append(rest, static_cast<std::size_t>(n));
            }
            break;
        }
        while (nextSignal < options.signals.size() &&
               elapsed().count() >= options.signals[nextSignal].first) {
            ::kill(pid, options.signals[nextSignal++].second);
        }
        if (!terminalSignalSent && run.err.find(options.whenTerminalShows) != std::string::npos) {
            terminalSignalSent = true;
            ::kill(pid, options.signalOnTerminalText);
        }
        if (options.watch) {
            options.watch(pid);
        }
        if (!killed && elapsed() > options.limit) {
            killed = true;
            ::kill(pid, SIGKILL);
        }
        pollfd fds[3] = {{outOpen ? out[0] : -1, static_cast<short>(outOpen ? POLLIN : 0), 0},
                         {err[0], static_cast<short>(errOpen ? POLLIN : 0), 0},
                         {inFd, POLLOUT, 0}};
        if (::poll(fds, inFd >= 0 ? 3 : 2, options.watch ? 10 : 50) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? outOpen : errOpen) = false; // a pseudo-terminal ends in EIO
            }
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(inFd, options.input.data() + written, options.input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            if (n < 0 || written == options.input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) {
        ::close(inFd);
    }
    if (!options.outputClosed) {
        ::close(out[0]);
    }
    if (options.controllingTerminal) {
        // Read on this side: the program's end hangs up its own side of the terminal.
        termios settings{};
        run.terminalEchoes = ::tcgetattr(err[0], &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    ::close(err[0]);
    int status = exitStatus;
    if (!reaped) {
        ::waitpid(pid, &status, 0);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (options.controllingTerminal) {
        ::close(sessionSlave);
    }
    return run;
}

} // namespace clitest
