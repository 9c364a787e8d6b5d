// tavrilo-bridge as Thunderbird starts it, against a fake extension: started from a terminal it explains
// itself; the greeting connects the add-in, which lays out its SMS folders and shows its menu; unknown
// controls and operations are refused; the port closing in the middle of a call ends the bridge.

#include "FakeExtension.h"

#include <gtest/gtest.h>

#include <pty.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

// Full path of the built bridge executable; TAVRILO_BINARY_DIR must expand to something
// std::string can be built from.
const std::string kBridge = std::string(TAVRILO_BINARY_DIR) + "/bin/tavrilo-bridge";

std::vector<std::string> bridgeEnvironment() {
    // Each entry is NAME=VALUE for the child's environment: an offscreen Qt platform so no display
    // is needed, a 5 s call timeout, the add-in library to load, and both service addresses
    // pointed at port 9 on the local machine.
    return {"QT_QPA_PLATFORM=offscreen", "TAVRILO_BRIDGE_CALL_TIMEOUT_MS=5000",
            "TAVRILO_ADDIN_LIBRARY=" + std::string(TAVRILO_ADDIN_DIR) + "/tavrilo.so",
            // No message center: the polling finds no account and asks nothing.
            "TAVRILO_CENTER_URL=http://127.0.0.1:9", "TAVRILO_COLVANE_URL=http://127.0.0.1:9"};
}

// A menu.set whose entries array is empty does not count, so serveUntil keeps serving until a menu
// with entries arrives.
bool isMenu(const QJsonObject& message) {
    return message.value("op") == "menu.set" &&
           !message.value("menu").toObject().value("entries").toArray().isEmpty();
}

// Each entry becomes its caption with a "|" in front when its group flag is true, so one vector
// comparison checks captions, order and grouping together; e.g. {caption "Web", group true} gives
// "|Web".
std::vector<std::string> captions(const QJsonObject& menu) {
    std::vector<std::string> result;
    for (const QJsonValue& entry : menu.value("entries").toArray()) {
        result.push_back((entry.toObject().value("group").toBool() ? "|" : "") +
                         entry.toObject().value("caption").toString().toStdString());
    }
    return result;
}

// Counts folders with exactly this name under any parent, so a second copy made anywhere in the
// account shows up.
int foldersNamed(const tbtest::FakeExtension& fake, const std::string& name) {
    return static_cast<int>(std::count_if(fake.folders.begin(), fake.folders.end(),
                                          [&](const auto& f) { return f.name == name; }));
}

TEST(BridgeProcess, StartedFromATerminalSaysHowItIsStartedAndEnds) {
    int master = -1;
    int slave = -1;
    // Standard input and output go to a pseudo-terminal so the bridge sees a terminal, while
    // standard error goes to a pipe so its text can be collected apart.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    // In the child: wire the descriptors and run the bridge with no arguments; exit code 127 marks
    // a failed exec.
    if (pid == 0) {
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(err[1], 2);
        ::execl(kBridge.c_str(), kBridge.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    ::close(err[1]);
    std::string text;
    char buffer[4096];
    pollfd fd{err[0], POLLIN, 0};
    // Collects standard error until read reports end of file (the bridge closed it by exiting) or
    // 10 s pass with nothing to read.
    while (::poll(&fd, 1, 10000) > 0) {
        const ssize_t got = ::read(err[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    // The master end is closed only after the bridge has been reaped, so its terminal stays open
    // for its whole run.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(master);
    ::close(err[0]);
    ASSERT_TRUE(WIFEXITED(status));
    // A normal exit with status 2 is required; death by a signal already fails the WIFEXITED
    // check.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(text.find("It is not started by hand"), std::string::npos) << text;
}

TEST(BridgeProcess, GreetingConnectsTheAddInWhichLaysOutItsFoldersAndShowsItsMenu) {
    tbtest::FakeExtension fake;
    fake.start(kBridge, bridgeEnvironment());
    fake.send({{"op", "hello"}, {"version", "1.1.0"}});
    // serveUntil answers every call the bridge makes on the way, so its start-up calls are served
    // from the in-memory account before the menu is taken.
    const auto menu = fake.serveUntil(isMenu);
    ASSERT_TRUE(menu.has_value()) << "no menu from the bridge";
    EXPECT_EQ(menu->value("menu").toObject().value("title").toString(), "Tavrilo");
    EXPECT_EQ(captions(menu->value("menu").toObject()),
              (std::vector<std::string>{"SMS Gönder", "Ayarlar ...", "|Raporlar", "|Yardım", "|Web",
                                        "|Tavrilo Hakkında"}));
    // Serve what start-up still asks (folders come before the menu is final).
    fake.serveUntil([](const QJsonObject&) { return false; }, 1500ms);
    EXPECT_NE(fake.folderByPath("Inbox/SMS Inbox"), nullptr);
    EXPECT_NE(fake.folderByPath("Sent/SMS Outbox"), nullptr);

    // The port closing is Thunderbird quitting: the bridge ends on its own.
    fake.closePort();
    const auto status = fake.waitExit(20s);
    ASSERT_TRUE(status.has_value()) << "the bridge is still running";
    // Exit status 0 is required; a bridge killed by a signal would be reported as 128 plus the
    // signal number and fail here.
    EXPECT_EQ(*status, 0);
}

TEST(BridgeProcess, ExistingSmsFoldersAreReusedNotMadeAgain) {
    tbtest::FakeExtension fake;
    fake.folders.push_back({"account1://Inbox", "Inbox", "account1://"});
    // Inbox already holds a lowercase "sms inbox" next to the exact "SMS Inbox", and Sent has no
    // children, so only SMS Outbox is missing.
    fake.folders.push_back({"account1://Inbox/sms inbox", "sms inbox", "account1://Inbox"});
    fake.folders.push_back({"account1://Inbox/SMS Inbox", "SMS Inbox", "account1://Inbox"});
    fake.folders.push_back({"account1://Sent", "Sent", "account1://"});
    fake.start(kBridge, bridgeEnvironment());
    fake.send({{"op", "hello"}});
    ASSERT_TRUE(fake.serveUntil(isMenu).has_value());
    fake.serveUntil([](const QJsonObject&) { return false; }, 1500ms);
    EXPECT_EQ(foldersNamed(fake, "SMS Inbox"), 1);
    EXPECT_EQ(foldersNamed(fake, "Inbox"), 1);
    EXPECT_EQ(foldersNamed(fake, "SMS Outbox"), 1);
    // ops records every call answered, so one folders.create means nothing besides SMS Outbox was
    // created.
    EXPECT_EQ(std::count(fake.ops.begin(), fake.ops.end(), "folders.create"), 1); // SMS Outbox only
}

TEST(BridgeProcess, UnknownControlsAndOperationsAreRefusedAndTheBridgeGoesOn) {
    tbtest::FakeExtension fake;
    fake.start(kBridge, bridgeEnvironment());
    fake.send({{"op", "hello"}});
    ASSERT_TRUE(fake.serveUntil(isMenu).has_value());
    // The reply must carry the same id, 41, and the error text is checked below.
    fake.send({{"op", "click"}, {"control", 987654}, {"id", 41}});
    auto refused = fake.serveUntil([](const QJsonObject& m) { return m.value("reply").toInt() == 41; }, 10s);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->value("error").toString(), "no such command");
    fake.send({{"op", "rm -rf"}, {"id", 42}});
    refused = fake.serveUntil([](const QJsonObject& m) { return m.value("reply").toInt() == 42; }, 10s);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->value("error").toString().startsWith("unknown operation"));
    // A frame whose body is not JSON has no id to answer, so the error is matched by its op being
    // "error" rather than by a reply id.
    fake.sendRaw(tbhost::frame("\x01\x02 not json"));
    const auto malformed =
        fake.serveUntil([](const QJsonObject& m) { return m.value("op") == "error"; }, 10s);
    ASSERT_TRUE(malformed.has_value());
    // A pong after the three refusals shows the bridge still serves calls.
    fake.send({{"op", "ping"}, {"id", 43}});
    const auto pong =
        fake.serveUntil([](const QJsonObject& m) { return m.value("reply").toInt() == 43; }, 10s);
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->value("result").toString(), "pong");
}

TEST(BridgeProcess, PortClosingInTheMiddleOfACallEndsTheBridge) {
    tbtest::FakeExtension fake;
    fake.start(kBridge, bridgeEnvironment());
    fake.send({{"op", "hello"}});
    // The first call of the connection is left unanswered, and the port closes.
    const auto call =
        fake.serveUntil([](const QJsonObject& m) { return m.contains("id") && m.contains("op"); });
    ASSERT_TRUE(call.has_value());
    fake.closePort();
    const auto status = fake.waitExit(20s);
    ASSERT_TRUE(status.has_value()) << "the bridge is still running";
    EXPECT_EQ(*status, 0);
}

TEST(BridgeProcess, NoGreetingEndsTheBridgeInTime) {
    tbtest::FakeExtension fake;
    auto environment = bridgeEnvironment();
    // With a 500 ms greeting timeout and no hello ever sent, the bridge must exit within 15 s; its
    // exit status is not checked.
    environment.push_back("TAVRILO_BRIDGE_GREETING_TIMEOUT_MS=500");
    fake.start(kBridge, environment);
    const auto status = fake.waitExit(15s);
    ASSERT_TRUE(status.has_value()) << "the bridge is still running";
}

} // namespace
