// smscenter: a local message center and incoming-SMS service on 127.0.0.1. See README.md.

#include "smscenter/AccountsFile.h"
#include "smscenter/CommandLine.h"
#include "smscenter/Server.h"
#include "smscenter/Store.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
    using namespace smscenter;
    CommandLine cl;
    try {
        cl = parseCommandLine({argv + 1, argv + argc});
    } catch (const UsageError& e) {
        std::cerr << "smscenter: " << e.what() << "\n" << usageText;
        return 2;
    }
    if (cl.help) {
        std::cout << usageText;
        return 0;
    }
    if (cl.version) {
        std::cout << "smscenter " << TAVRILO_VERSION_TEXT << "\n";
        return 0;
    }

    // A client that hangs up mid-answer must cost a write error, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Termination signals are taken by one thread that stops the server; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        std::filesystem::create_directories(cl.dataDir);
        Store store(cl.dataDir / "smscenter.db");
        store.applyAccounts(cl.accountsFile ? loadAccountsFile(*cl.accountsFile) : demoAccounts());
        ServerClock clock(store.clockOffset());
        Server server(cl.server, store, clock);
        const int port = server.bind();

        std::thread([&server, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.stop();
            // Connections still open must not keep the process alive; nothing unsaved is lost, every change
            // was committed when it was answered.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            std::_Exit(0);
        }).detach();

        std::cout << "listening on " << cl.server.host << ":" << port << std::endl;
        if (cl.server.admin) {
            // Whoever started the server reads its stdout; nobody else learns the token.
            std::cout << "admin token " << server.adminToken() << std::endl;
        }
        if (!server.run()) {
            std::cerr << "smscenter: serving failed\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "smscenter: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
