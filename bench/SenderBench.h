#pragma once

// What the send form benchmarks share: the application, the form's number text and the process's memory.

#include <QApplication>
#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace senderbench {

// Whether a Qt message is one the benchmark's own setup causes and that says nothing of the code measured:
// the offscreen platform has no window stack, so each form brought to the front reports that it cannot raise
// it.
inline bool setupNoise(const QString& text) {
    return text == QLatin1String("This plugin does not support raise()");
}

// Drops the setup's noise from the output; every other message goes where it went before.
inline void quietSetupNoise() {
    static QtMessageHandler previous = nullptr;
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg && setupNoise(text)) {
                return;
            }
            if (previous != nullptr) {
                previous(type, context, text);
            } else {
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
            }
        });
}

// Outside a desktop session there is no runtime folder, and Qt says so before it makes one of its own under
// /tmp: the run gets a private one, removed at exit.
inline void ownRuntimeFolder() {
    if (std::getenv("XDG_RUNTIME_DIR") != nullptr) {
        return;
    }
    static struct Folder {
        std::string path;
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder{(std::filesystem::temp_directory_path() / "tavrilo-bench-runtime-XXXXXX").string()};
    // Made for this user only (0700), as the folder must be.
    if (::mkdtemp(folder.path.data()) != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
    } else {
        folder.path.clear();
    }
}

// One QApplication for the program, on the offscreen platform unless another is asked for.
inline QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_sender";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* application = [] {
        ownRuntimeFolder();
        quietSetupNoise();
        return new QApplication(argc, argv);
    }();
    return *application;
}

// `count` distinct numbers with accepted prefixes, each followed by a comma, as a paste brings them.
inline QString distinctNumbers(int count) {
    QString text;
    text.reserve(count * 11);
    char number[16];
    for (int i = 0; i < count; ++i) {
        // 997 and 10^8 share no factor, so every i gives another eight-digit tail.
        const long long tail = (static_cast<long long>(i) * 997 + 12345) % 100000000;
        std::snprintf(number, sizeof number, "5%d%08lld,", i % 2 == 0 ? 3 : 4, tail);
        text += QLatin1String(number);
    }
    return text;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
inline long statusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return 0;
}

// Makes VmHWM start again from the current RSS.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace senderbench
