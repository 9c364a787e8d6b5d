/*
 * DoEvents runs Qt's pending events only once g_slice (8 ms unless set) has passed since the last
 * run, which DoEventsNow stamps; with no QCoreApplication nothing is processed.
 */
#include "common/DoEvents.h"

#include <QCoreApplication>

namespace {
std::chrono::milliseconds g_slice{8};
std::chrono::steady_clock::time_point g_last{};
} // namespace

void DoEventsNow() {
    g_last = std::chrono::steady_clock::now();
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void DoEvents() {
    if (std::chrono::steady_clock::now() - g_last >= g_slice) {
        DoEventsNow();
    }
}

void SetDoEventsSlice(std::chrono::milliseconds slice) {
    g_slice = slice;
}
