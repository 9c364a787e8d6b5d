// The advert pane against loopback servers: the page arrives without blocking the caller, nothing the page
// refers to is fetched, and a pane that goes while its page is on the way is left alone.

#include "platform/ui/WebPane.h"

#include "platform/http/LoopbackServer.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace {

// Builds one QApplication on the first call and hands the same one to every later test in the
// process; argc and argv are static because QApplication keeps using them for as long as it lives.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_web_pane";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Wraps a body in a complete 200 answer for scripted servers; Content-Length is the byte count
// from body.size(), so "<p>Geldi</p>" gives 12.
std::string htmlAnswer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(WebPane, ShowsThePageWithoutFetchingWhatItRefersTo) {
    app();
    testsupport::RecordingServer server;
    // The page names a relative picture and a file URL; only one request reaching the server shows
    // that neither was fetched.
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
    // The recorded path leaves out the query string that was in the URL.
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/reklam/");
}

TEST(WebPane, NavigateReturnsBeforeThePageArrives) {
    app();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The handler reads the request and then holds its answer until the promise is set, so the
    // page cannot arrive before the test releases it.
    testsupport::ScriptedServer server([released](int fd) {
        testsupport::readRequest(fd);
        released.wait();
        testsupport::writeAll(fd, htmlAnswer("<p>Geldi</p>"));
    });
    ui::WebPane pane;
    QSignalSpy loaded(&pane, &ui::WebPane::pageLoaded);
    pane.Navigate(QString::fromStdString(server.url("/reklam/")));
    // One pass of the event loop after Navigate; the server is still held, so an empty pane shows
    // that Navigate did not wait for the page.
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
    // The slow server holds "/a" while "/b" is answered at once, so the later navigation's page is
    // the first and only one to load.
    pane->Navigate(QString::fromStdString(slow.url("/a")));
    pane->Navigate(QString::fromStdString(fast.url("/b")));
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(pane->toPlainText(), "Yeni");

    // The slow page comes after the pane is gone; nothing may reach it.
    auto gone = std::make_unique<ui::WebPane>();
    gone->Navigate(QString::fromStdString(slow.url("/c")));
    gone.reset();
    release.set_value();
    // Both held handlers answer after the release; the loop runs until the second connection (the
    // gone pane's "/c") has reached the server, and the short wait gives any late delivery time to
    // land.
    while (slow.connections() < 2) {
        QCoreApplication::processEvents();
    }
    QTest::qWait(200);
    EXPECT_EQ(pane->toPlainText(), "Yeni");
    // A count of one shows that the old "/a" answer did not reach the live pane either.
    EXPECT_EQ(loaded.count(), 1);
}

} // namespace
