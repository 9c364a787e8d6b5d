#include "mailhost/AddInRegistration.h"
#include "mailhost/CommandLine.h"
#include "mailhost/ExplorerWindow.h"
#include "mailhost/MailHost.h"

#include <QApplication>
#include <QPixmap>

#include <cstdlib>
#include <iostream>

// Parses the command line and then does exactly one thing. It prints an error, the help or the
// version; or it registers or unregisters one plug-in; or it runs the mail host inside a Qt event
// loop. Exit status 2 means a bad command line, 3 means no display, and 1 means a failed
// registration or screenshot.
int main(int argc, char* argv[]) {
    using namespace mailhost;
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.error.empty()) {
        std::cerr << "mailhost: " << line.error << "\n\n" << usage();
        return 2;
    }
    if (line.help) {
        std::cout << usage();
        return 0;
    }
    if (line.version) {
        std::cout << "mailhost " << TAVRILO_VERSION_TEXT << "\n";
        return 0;
    }
    // Set before any registration or host start, so this process and the plug-ins it loads read
    // the same configuration folder.
    if (!line.config.empty()) {
        // Plug-ins write their registration under XDG_CONFIG_HOME themselves, so they must see it too.
        setenv("XDG_CONFIG_HOME", std::filesystem::absolute(line.config).c_str(), 1);
    }
    // Registration needs neither a display nor a QApplication, and it ends the process. When both
    // paths are given, registering wins.
    if (!line.registerPath.empty() || !line.unregisterPath.empty()) {
        const bool registering = !line.registerPath.empty();
        const auto& path = registering ? line.registerPath : line.unregisterPath;
        const std::string problem = registering ? registerPlugin(path) : unregisterPlugin(path);
        if (!problem.empty()) {
            std::cerr << "mailhost: " << path.string() << " could not be "
                      << (registering ? "registered" : "unregistered") << ": " << problem << "\n";
            return 1;
        }
        std::cout << "mailhost: " << path.string() << (registering ? " registered" : " unregistered")
                  << " in " << addInsDirectory().string() << "\n";
        return 0;
    }
    // Checked before any Qt object exists, so the user gets this message and status 3.
    if (!displayAvailable()) {
        std::cerr << "mailhost: there is no display to open the mail window on (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set).\n";
        return 3;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("mailhost");
    // The host ends when its last explorer closes, whatever windows add-ins still show.
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        HostOptions options;
        options.storeDir = line.store;
        options.automation = line.automation;
        MailHost host(options);
        host.setOnShutdown([] { QCoreApplication::quit(); });
        host.start();
        // Screenshot mode grabs the first window after start-up, closes everything and returns
        // without entering the event loop.
        if (!line.screenshot.empty()) {
            ExplorerWindow* window = host.explorer(0);
            const bool saved = window != nullptr &&
                               window->grab().save(QString::fromStdString(line.screenshot.string()), "PNG");
            std::cout << "mailhost: " << (saved ? "saved " : "could not save ") << line.screenshot.string()
                      << "\n";
            host.exit();
            return saved ? 0 : 1;
        }
        // QCoreApplication::quit() called before exec() has no effect. A host that already shut
        // down during start() must therefore skip the loop, or it would never leave it.
        if (!host.shutDown()) {
            status = QApplication::exec();
        }
    }
    return status;
}
