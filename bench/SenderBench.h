#pragma once

// What the send form benchmarks share: the application, the form's number text and the process's memory.

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace senderbench {

// One QApplication for the program, on the offscreen platform unless another is asked for.
inline QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_sender";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* application = new QApplication(argc, argv);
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
