// The request runner: exchanges on workers, results on the user-interface thread, nothing delivered to an
// object that is gone, cancellation and deadlines that end an exchange that would not end by itself.

#include "common/RequestRunner.h"

#include "platform/http/LoopbackServer.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Built on first call and never deleted, so every test here shares one application and its event
// loop.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_request_runner";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Waits with the events running until the runner has no worker left; false after the time given.
bool allWorkersEnd(std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    // Polls every 20 ms through qWait, which runs events, so completions queued to the
    // user-interface thread are still delivered while this waits.
    while (requests::RunningCount() > 0) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

TEST(RequestRunner, WaitRunsTheWorkOffTheUserInterfaceThreadWhileEventsRun) {
    app();
    QWidget form;
    auto* input = new QWidget(&form);
    input->setFocusPolicy(Qt::StrongFocus);
    form.show();
    int ticks = 0;
    bool inputEnabledDuringWait = true;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        inputEnabledDuringWait = input->isEnabled();
    });
    ticker.start(10);
    Qt::HANDLE workerThread = nullptr;
    // Wait returns only when the work returns, yet the ticker keeps firing meanwhile, which shows
    // events run during the wait; each tick records whether the input was enabled.
    const std::string result = requests::Wait<std::string>(&form, [&workerThread] {
        workerThread = QThread::currentThreadId();
        std::this_thread::sleep_for(200ms);
        return std::string("bitti");
    });
    ticker.stop();
    EXPECT_EQ(result, "bitti");
    EXPECT_NE(workerThread, QThread::currentThreadId());
    // The ticker fires every 10 ms over 200 ms of work, so three ticks is a wide margin for a slow
    // machine.
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(inputEnabledDuringWait);
    // Input disabled during the wait but enabled after it, and no busy cursor left behind:
    // whatever Wait changes on the form lasts only for the work.
    EXPECT_TRUE(input->isEnabled());
    EXPECT_NE(form.cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(allWorkersEnd(5s));
}

TEST(RequestRunner, WaitRethrowsWhatTheWorkThrew) {
    app();
    // With a null object the exception thrown on the worker comes out of Wait as the same type.
    EXPECT_THROW(requests::Wait<int>(nullptr, []() -> int { throw std::runtime_error("olmadı"); }),
                 std::runtime_error);
}

TEST(RequestRunner, ResultReachesItsObjectOnTheUserInterfaceThreadButNotAGoneOne) {
    app();
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    std::string keptResult;
    bool goneCalled = false;
    Qt::HANDLE doneThread = nullptr;
    requests::Start<std::string>(
        kept.get(), [] { return std::string("sonuç"); },
        [&](std::string value) {
            keptResult = value;
            doneThread = QThread::currentThreadId();
        });
    requests::Start<std::string>(
        gone.get(),
        [] {
            std::this_thread::sleep_for(100ms);
            return std::string("geç");
        },
        [&](std::string) { goneCalled = true; }, requests::Options{0ms, false});
    gone.reset();
    ASSERT_TRUE(allWorkersEnd(5s));
    QTest::qWait(50);
    EXPECT_EQ(keptResult, "sonuç");
    EXPECT_EQ(doneThread, QThread::currentThreadId());
    EXPECT_FALSE(goneCalled);
}

// An exchange that would wait for the idle limit ends at once when its object goes, at its deadline, or at
// the teardown; one that must not be cancelled is left to finish.
TEST(RequestRunner, CancellationAndDeadlineEndAnExchangeThatHangs) {
    app();
    // Never answers: only cancellation or a deadline ends an exchange with it before the idle limit (30 s,
    // the default).
    testsupport::SilentListener listener;
    const std::string url = listener.url();
    // Turns an HttpError into its message, so the deadline case gets the error text as its answer
    // and can look for a time-out in it.
    const auto post = [url]() -> std::string {
        try {
            return http::post(url, "x");
        } catch (const http::HttpError& e) {
            return e.what();
        }
    };
    {
        SCOPED_TRACE("the object goes");
        auto owner = std::make_unique<QObject>();
        requests::Start<std::string>(owner.get(), post, [](std::string) {});
        // Gives the worker time to send to the silent listener before its object goes.
        QTest::qWait(100);
        owner.reset();
        EXPECT_TRUE(allWorkersEnd(5s));
    }
    {
        SCOPED_TRACE("the deadline passes");
        QObject owner;
        std::string answer;
        requests::Start<std::string>(
            &owner, post, [&](std::string value) { answer = value; }, requests::Options{300ms, true});
        // The 300 ms deadline is far below the 5 s allowed here and the 30 s idle limit, so ending
        // in time shows the deadline ended it.
        EXPECT_TRUE(allWorkersEnd(5s));
        QTest::qWait(50);
        EXPECT_NE(answer.find("time-out"), std::string::npos) << answer;
    }
    {
        SCOPED_TRACE("the teardown");
        QObject owner;
        requests::Start<std::string>(&owner, post, [](std::string) {});
        QTest::qWait(100);
        const auto before = std::chrono::steady_clock::now();
        requests::CancelAndJoinAll();
        EXPECT_EQ(requests::RunningCount(), 0);
        // The listener never answers, so returning well within 5 s with no worker left shows the
        // teardown cancelled the exchange instead of waiting on it.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    }
    {
        SCOPED_TRACE("not cancelled with its object");
        testsupport::ScriptedServer slow([](int fd) {
            testsupport::readRequest(fd);
            std::this_thread::sleep_for(300ms);
            testsupport::writeAll(fd,
                                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\ntamam");
        });
        // Held by shared pointer so the worker's copy and this check see one string that lives as
        // long as either needs it.
        auto answer = std::make_shared<std::string>();
        auto owner = std::make_unique<QObject>();
        requests::Start<std::string>(
            owner.get(),
            [url = slow.url(), answer] {
                *answer = http::post(url, "x");
                return *answer;
            },
            [](std::string) {}, requests::Options{0ms, false});
        QTest::qWait(50);
        // The object goes about 50 ms in, while the server still holds its answer;
        // CancelAndJoinAll then waits for this exchange rather than ending it, so the full body
        // arrives.
        owner.reset();
        requests::CancelAndJoinAll();
        EXPECT_EQ(requests::RunningCount(), 0);
        EXPECT_EQ(*answer, "tamam");
    }
}

} // namespace
