// The advert pane against loopback servers: the page arrives without blocking the caller, nothing the page
// refers to is fetched, and a pane that goes while its page is on the way is left alone.

#include "controls/WebPane.h"

#include "common/RequestRunner.h"

#include "platform/http/LoopbackServer.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_web_pane";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

std::string htmlAnswer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Waits a few seconds at most, with the events running, for every fetch to have ended.
bool noFetchLeft() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (requests::RunningCount() > 0 && std::chrono::steady_clock::now() < until) {
        QTest::qWait(20);
    }
    return requests::RunningCount() == 0;
}

TEST(WebPane, ShowsThePageWithoutFetchingWhatItRefersTo) {
    app();
    testsupport::RecordingServer server;
    server.answerWith("<html><body><p>Kampanya <b>yüzde 20</b></p><img src=\"/resim.png\">"
                      "<img src=\"file:///etc/hostname\"></body></html>",
                      200, "text/html; charset=UTF-8");
    ui::WebPane pane;
    QSignalSpy loaded(&pane, &ui::WebPane::pageLoaded);
    pane.Navigate(QString::fromStdString(server.url("/reklam/?prm=Tavrilo")));
    ASSERT_TRUE(loaded.wait(10000));
    // The pictures stay empty places.
    EXPECT_EQ(pane.toPlainText().remove(QChar::ObjectReplacementCharacter),
              QString::fromUtf8("Kampanya yüzde 20"));
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/reklam/");
}

TEST(WebPane, NavigateReturnsBeforeThePageArrives) {
    app();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    testsupport::ScriptedServer server([released](int fd) {
        testsupport::readRequest(fd);
        released.wait();
        testsupport::writeAll(fd, htmlAnswer("<p>Geldi</p>"));
    });
    ui::WebPane pane;
    QSignalSpy loaded(&pane, &ui::WebPane::pageLoaded);
    pane.Navigate(QString::fromStdString(server.url("/reklam/")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane.toPlainText().isEmpty());
    release.set_value();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(pane.toPlainText(), "Geldi");
}

TEST(WebPane, LaterNavigationWinsAndAGonePaneIsLeftAlone) {
    app();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    testsupport::ScriptedServer slow([released](int fd) {
        testsupport::readRequest(fd);
        released.wait();
        testsupport::writeAll(fd, htmlAnswer("<p>Eski</p>"));
    });
    testsupport::RecordingServer fast;
    fast.answerWith("<p>Yeni</p>", 200, "text/html");

    auto pane = std::make_unique<ui::WebPane>();
    QSignalSpy loaded(pane.get(), &ui::WebPane::pageLoaded);
    pane->Navigate(QString::fromStdString(slow.url("/a")));
    pane->Navigate(QString::fromStdString(fast.url("/b")));
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(pane->toPlainText(), "Yeni");

    // The slow page would come after the pane is gone (if its fetch got as far as asking); nothing may
    // reach it.
    auto gone = std::make_unique<ui::WebPane>();
    gone->Navigate(QString::fromStdString(slow.url("/c")));
    gone.reset();
    release.set_value();
    EXPECT_TRUE(noFetchLeft());
    QTest::qWait(200);
    EXPECT_EQ(pane->toPlainText(), "Yeni");
    EXPECT_EQ(loaded.count(), 1);
}

// A server that sends a byte now and then, never stalling long enough for the idle limit: the fetch ends at
// its deadline all the same, so no worker is left running behind the form.
TEST(WebPane, TricklingPageEndsAtTheDeadline) {
    app();
    ASSERT_TRUE(noFetchLeft());
    testsupport::ScriptedServer trickle([](int fd) {
        testsupport::readRequest(fd);
        if (!testsupport::writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) {
            return;
        }
        for (int i = 0; i < 200 && testsupport::writeAll(fd, "<"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto saved = ui::WebPane::FetchDeadline();
    ui::WebPane::SetFetchDeadline(std::chrono::milliseconds(500));
    ui::WebPane pane;
    pane.Navigate(QString::fromStdString(trickle.url("/reklam/")));
    ui::WebPane::SetFetchDeadline(saved);
    QTest::qWait(100);
    EXPECT_EQ(requests::RunningCount(), 1);
    EXPECT_TRUE(noFetchLeft()) << "the fetch outlived its deadline";
    EXPECT_TRUE(pane.toPlainText().isEmpty());
}

// A pane that goes takes its fetch with it, even one that would otherwise wait out the idle limit.
TEST(WebPane, GonePaneStopsItsFetch) {
    app();
    ASSERT_TRUE(noFetchLeft());
    testsupport::SilentListener silent;
    auto pane = std::make_unique<ui::WebPane>();
    pane->Navigate(QString::fromStdString(silent.url()));
    QTest::qWait(100);
    EXPECT_EQ(requests::RunningCount(), 1);
    pane.reset();
    EXPECT_TRUE(noFetchLeft());
}

} // namespace
