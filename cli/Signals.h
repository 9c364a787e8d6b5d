#pragma once

// What the tavrilo command does when it is interrupted (SIGINT, SIGTERM, SIGHUP, SIGQUIT): it puts the
// terminal back as it found it and removes a half-written file (or cuts back an output file to where it ended
// before the rows), then ends by the signal as any Unix tool does; except while a send is waiting for the
// answer to a request that has gone out, when the first signal only asks the exchange to end if it has not
// gone out yet and the second ends it for good.

#include "platform/http/HttpRequest.h"

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <memory>

namespace cli {

// Installs the handlers, once per process. `control` governs every exchange of this run (its deadline is
// the --timeout); the handlers act on it while a SendGuard lives.
void InstallSignalHandlers(std::shared_ptr<http::ExchangeControl> control);

// The control of this run's exchanges (made by InstallSignalHandlers).
http::ExchangeControl& RunControl();

// The signal that interrupted a guarded send, or 0.
int InterruptingSignal();

// Ends the process by `signal` (its default action), after the clean-ups above.
[[noreturn]] void EndBySignal(int signal);

// While it lives, the terminal behind fd is set back to `saved` on any signal.
class TerminalGuard {
public:
    TerminalGuard(int fd, const termios& saved);
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;
};

// The file removed on any signal (one at a time); the empty path for none.
void WatchTemporaryFile(const std::filesystem::path& file);

// On any signal, the file behind fd is cut back to `start` bytes (rows written straight to an output file
// before the report was complete); ForgetOutputStart() once they stand.
void WatchOutputStart(int fd, off_t start);
void ForgetOutputStart();

// While it lives, an interrupt no longer ends the process: the first one lets the exchange in flight finish
// once its request has gone out (and ends it if not), a second one ends the exchange at once.
class SendGuard {
public:
    SendGuard();
    ~SendGuard();
    SendGuard(const SendGuard&) = delete;
    SendGuard& operator=(const SendGuard&) = delete;
};

} // namespace cli
