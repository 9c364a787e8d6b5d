// tavrilo-bridge: started by Thunderbird for the Tavrilo extension, with the extension's port on standard
// input and output. Run from a terminal it says so and ends.

#include "tbhost/Bridge.h"
#include "tbhost/TestControl.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

const char* const kUsage =
    "tavrilo-bridge connects the Tavrilo add-in to Thunderbird. It is not started by hand: Thunderbird\n"
    "starts it for the Tavrilo extension (through the native-messaging manifest tavrilo_bridge.json) and "
    "talks\n"
    "to it over its standard input and output.\n"
    "\n"
    "To use Tavrilo, start Thunderbird with the Tavrilo extension installed: its \"Tavrilo\" button opens "
    "the\n"
    "add-in's commands. 'make run' opens a demo profile with everything set up.\n";

// How long the add-in's teardown may take once Thunderbird has closed: a send in flight ends within the
// transport's low-speed limit.
constexpr std::chrono::seconds kLastWords{150};

std::filesystem::path selfDirectory() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path pluginPath() {
    if (const char* named = std::getenv("TAVRILO_ADDIN_LIBRARY"); named != nullptr && *named != '\0') {
        return named;
    }
    const std::filesystem::path here = selfDirectory();
    // Installed: bin/ beside lib/tavrilo/; in the build tree: bin/ beside addin/.
    for (const auto& candidate : {here / "../lib/tavrilo/tavrilo.so", here / "../addin/tavrilo.so"}) {
        if (std::filesystem::exists(candidate)) {
            return std::filesystem::weakly_canonical(candidate);
        }
    }
    return here / "../lib/tavrilo/tavrilo.so";
}

std::filesystem::path dataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local/share";
}

std::chrono::milliseconds millisecondsFrom(const char* name, std::chrono::milliseconds fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != nullptr && *end == '\0' && value > 0) ? std::chrono::milliseconds(value) : fallback;
}

} // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    if (isatty(STDIN_FILENO) != 0 || isatty(STDOUT_FILENO) != 0) {
        std::cerr << kUsage;
        return 2;
    }
    // The port keeps descriptors of its own; what the add-in or a library prints goes to standard error and
    // never into the port.
    const int portIn = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    const int portOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (portIn < 0 || portOut < 0) {
        std::cerr << "tavrilo-bridge: cannot take over the port\n";
        return 1;
    }
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        close(devNull);
    }
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::signal(SIGPIPE, SIG_IGN);

    // A Thunderbird running without a display (headless) still files and reads through the bridge; its
    // windows then open off screen.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrilo-bridge"));
    QApplication::setQuitOnLastWindowClosed(false);

    tbhost::BridgeOptions options;
    options.plugin = pluginPath();
    options.pendingFolder = dataHome() / "tavrilo" / "thunderbird-pending";
    options.callTimeout = millisecondsFrom("TAVRILO_BRIDGE_CALL_TIMEOUT_MS", options.callTimeout);
    options.greetingTimeout = millisecondsFrom("TAVRILO_BRIDGE_GREETING_TIMEOUT_MS", options.greetingTimeout);
    int status = 0;
    {
        tbhost::Bridge bridge(options, portIn, portOut);
        std::unique_ptr<tbhost::TestControl> control;
        if (const char* path = std::getenv("TAVRILO_BRIDGE_TEST_CONTROL"); path != nullptr && *path != '\0') {
            control = std::make_unique<tbhost::TestControl>(bridge, QString::fromLocal8Bit(path));
        }
        QObject::connect(&bridge, &tbhost::Bridge::finished, &application, [&application] {
            // Thunderbird is gone, and the windows in front of which the add-in's dialogs stood with it:
            // every dialog still open (a message box at the end of a send, say) is closed and every event
            // loop left, until the top one returns.
            auto* closer = new QTimer(&application);
            QObject::connect(closer, &QTimer::timeout, &application, [] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (auto* dialog = qobject_cast<QDialog*>(widget);
                        dialog != nullptr && dialog->isVisible()) {
                        dialog->reject();
                    }
                }
                QCoreApplication::quit();
            });
            closer->start(100);
            QCoreApplication::quit();
            // Whatever still holds the bridge up (an exchange that never ends) does not keep it running.
            std::thread([] {
                std::this_thread::sleep_for(kLastWords);
                std::cerr << "tavrilo-bridge: the add-in did not finish in time after Thunderbird closed\n";
                std::_Exit(3);
            }).detach();
        });
        bridge.start();
        status = QApplication::exec();
        // Thunderbird is gone: the add-in's teardown runs (it waits for a send or a poll in flight).
        bridge.shutdown();
    }
    return status;
}
