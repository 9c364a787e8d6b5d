// The bridge's end of the port over a socket pair, the test playing the extension: frames, the 1 MB split,
// what a malformed, oversized or unknown message gets back, and a call cut short by the port closing.

#include "tbhost/ExtensionLink.h"
#include "tbhost/NativeMessaging.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Returns the process's QCoreApplication, making one only if none exists yet; argc and argv are
// static because QCoreApplication keeps referring to them while it lives.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return instance ? *instance : *QCoreApplication::instance();
}

class ExtensionLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // m_pair[0] is the bridge's end and m_pair[1] the test's end, playing the extension.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pair), 0);
        // A socket works both ways, so the same descriptor serves as the link's input and its
        // output.
        m_link = std::make_unique<tbhost::ExtensionLink>(m_pair[0], m_pair[0], 2000ms, 4096);
        m_link->start({QStringLiteral("click")});
    }
    void TearDown() override {
        ::shutdown(m_pair[1], SHUT_RDWR);
        m_link.reset();
        ::close(m_pair[0]);
        ::close(m_pair[1]);
    }

    void sendText(const std::string& text) {
        // An assertion failing here returns only from this helper, not from the calling test.
        ASSERT_TRUE(tbhost::writeFully(m_pair[1], tbhost::frame(text)));
    }

    // The next frame's text from the bridge, within a bounded wait.
    std::optional<std::string> readFrame(std::chrono::milliseconds wait = 5s) {
        std::string bytes;
        // Reads until bytes holds `size` bytes, asking for no more than the frame still needs; it
        // fails when one poll waits longer than `wait`, or the peer closes.
        auto want = [&](size_t size) {
            while (bytes.size() < size) {
                pollfd fd{m_pair[1], POLLIN, 0};
                if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) {
                    return false;
                }
                char buffer[65536];
                const ssize_t got = ::read(m_pair[1], buffer, std::min(sizeof buffer, size - bytes.size()));
                if (got <= 0) {
                    return false;
                }
                bytes.append(buffer, static_cast<size_t>(got));
            }
            return true;
        };
        if (!want(4)) {
            return std::nullopt;
        }
        std::uint32_t length = 0;
        // The length is copied in host byte order, as native messaging frames it; e.g. on a
        // little-endian machine the bytes 0A 00 00 00 mean a 10-byte body.
        std::memcpy(&length, bytes.data(), 4);
        // The header is dropped so that bytes then collects only the body.
        bytes.clear();
        if (!want(length)) {
            return std::nullopt;
        }
        return bytes;
    }

    QJsonObject readObject() {
        const auto text = readFrame();
        // A missing frame is a non-fatal failure giving an empty object, so the checks that follow
        // fail instead of the test stopping; text that is not a JSON object also gives an empty
        // object.
        EXPECT_TRUE(text.has_value());
        return text ? QJsonDocument::fromJson(QByteArray::fromStdString(*text)).object() : QJsonObject{};
    }

    int m_pair[2] = {-1, -1};
    std::unique_ptr<tbhost::ExtensionLink> m_link;
};

TEST_F(ExtensionLinkTest, CallIsAnsweredByItsReplyAmongOtherMessages) {
    // call blocks until its reply arrives, so it runs on another thread while this one plays the
    // extension.
    auto answer = std::async(std::launch::async, [&] {
        return m_link->call("folders.list", {{"folderId", "account1://"}});
    });
    const QJsonObject call = readObject();
    EXPECT_EQ(call.value("op").toString(), "folders.list");
    EXPECT_EQ(call.value("folderId").toString(), "account1://");
    // A reply to a call nobody waits for, then the right one.
    sendText(R"({"reply":999,"result":"stray"})");
    // The reply echoes whatever id the link chose for the call; the stray reply 999 before it must
    // not complete the call.
    sendText(QJsonDocument(QJsonObject{{"reply", call.value("id")}, {"result", "ok"}})
                 .toJson(QJsonDocument::Compact)
                 .toStdString());
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(answer.get().toString(), "ok");
}

TEST_F(ExtensionLinkTest, ExtensionErrorBecomesHostError) {
    auto answer = std::async(std::launch::async, [&] { return m_link->call("messages.import", {}); });
    const QJsonObject call = readObject();
    sendText(QJsonDocument(QJsonObject{{"reply", call.value("id")}, {"error", "folder is gone"}})
                 .toJson(QJsonDocument::Compact)
                 .toStdString());
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    try {
        // get rethrows on this thread what call threw on its own, so the HostError is caught here
        // and must carry the extension's error text.
        answer.get();
        FAIL() << "no error";
    } catch (const host::HostError& e) {
        EXPECT_NE(std::string(e.what()).find("folder is gone"), std::string::npos);
    }
}

TEST_F(ExtensionLinkTest, UnansweredCallEndsAtItsTimeout) {
    const auto started = std::chrono::steady_clock::now();
    // No reply is ever sent, so the call must throw LinkError; 3 s is a loose upper bound on how
    // long that takes.
    EXPECT_THROW(m_link->call("account", {}, 300ms), tbhost::LinkError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(ExtensionLinkTest, PortClosingInTheMiddleOfACallEndsItAtOnce) {
    auto answer = std::async(std::launch::async, [&] { return m_link->call("account", {}, 30s); });
    ASSERT_TRUE(readFrame().has_value());
    const auto started = std::chrono::steady_clock::now();
    ::shutdown(m_pair[1], SHUT_WR);
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_THROW(answer.get(), tbhost::LinkError);
    // The call's own timeout is 30 s, far beyond the 5 s allowed, so passing shows the call ended
    // because the port closed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(m_link->closed());
    // Later calls fail without waiting.
    EXPECT_THROW(m_link->call("account", {}, 30s), tbhost::LinkError);
}

// One bad input and what it must get back: a piece of the error text and whether the error carries
// a reply field.
struct BadMessage {
    const char* name;
    std::string text;
    const char* expected; // in the error's text
    // True when the bad message had an id the error can answer.
    bool hasReplyId;
};

class ExtensionLinkBadMessageTest : public ExtensionLinkTest,
                                    public ::testing::WithParamInterface<BadMessage> {};

TEST_P(ExtensionLinkBadMessageTest, GetsAnErrorAndTheLinkGoesOn) {
    const BadMessage& bad = GetParam();
    sendText(bad.text);
    const QJsonObject error = readObject();
    EXPECT_NE(error.value("error").toString().toStdString().find(bad.expected), std::string::npos)
        << QJsonDocument(error).toJson().toStdString();
    // Messages carrying an id (NoOp with 3, UnknownOperation with 7) get an error as a reply;
    // unreadable ones and those without an id get an error with no reply field.
    EXPECT_EQ(error.contains("reply"), bad.hasReplyId);
    // Still working: a call made afterwards is answered.
    auto answer = std::async(std::launch::async, [&] { return m_link->call("ping", {}); });
    const QJsonObject call = readObject();
    sendText(QJsonDocument(QJsonObject{{"reply", call.value("id")}, {"result", 1}})
                 .toJson(QJsonDocument::Compact)
                 .toStdString());
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(answer.get().toInt(), 1);
}

// The last lambda turns each case's name into its test name, e.g.
// Messages/ExtensionLinkBadMessageTest.GetsAnErrorAndTheLinkGoesOn/Oversized.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExtensionLinkBadMessageTest,
    ::testing::Values(BadMessage{"NotJson", "{\"op\":", "malformed", false},
                      BadMessage{"NotAnObject", "[1,2,3]", "malformed", false},
                      BadMessage{"NoOp", R"({"id":3})", "no op", true},
                      BadMessage{"UnknownOperation", R"({"op":"format.disk","id":7})", "unknown operation",
                                 true},
                      BadMessage{"ReplyIdNotNumber", R"({"reply":"x"})", "malformed reply", false},
                      BadMessage{"Oversized", std::string(5000, ' '), "too long", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtensionLinkTest, LargeMessageGoesInChunksUnderTheLimitThatJoinToIt) {
    // Quotes, backslashes, control characters and Turkish letters, about 3 MB.
    std::string text;
    while (text.size() < 3 * 1024 * 1024) {
        // Each pass adds about 34 bytes, so roughly 92,500 passes reach 3 MiB.
        text += "Gönderen : \"TAVRILO\" \\ ş\tğ\r\nİ ";
    }
    // Written while the test reads: the socket holds far less than the message.
    auto sent = std::async(std::launch::async, [&] {
        // notify runs on another thread because it blocks writing once the socket buffer fills,
        // until this thread reads.
        return m_link->notify("messages.import", {{"raw", QString::fromStdString(text)}});
    });
    std::string joined;
    int parts = 0;
    for (;;) {
        const auto frame = readFrame();
        ASSERT_TRUE(frame.has_value());
        EXPECT_LE(frame->size(), tbhost::kMaxOutgoingMessage);
        const QJsonObject chunk = QJsonDocument::fromJson(QByteArray::fromStdString(*frame)).object();
        // Every frame must be a chunk; each chunk's data is appended in arrival order and the
        // parts count in the chunk says when to stop.
        ASSERT_TRUE(chunk.contains("chunk"));
        joined += chunk.value("data").toString().toStdString();
        ++parts;
        if (parts == chunk.value("parts").toInt()) {
            break;
        }
    }
    // JSON escaping of the quotes, backslashes, tabs and line ends makes the body larger than the
    // 3 MiB of text, so more than three chunks are expected.
    EXPECT_GT(parts, 3);
    ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(sent.get());
    // The joined data is the whole JSON text of the message, which must parse back to the original
    // raw string.
    const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(joined)).object();
    EXPECT_EQ(message.value("op").toString(), "messages.import");
    EXPECT_EQ(message.value("raw").toString().toStdString(), text);
}

TEST(SplitMessage, SmallMessageIsSentAsItIs) {
    // Below the limit the message comes back as a single element, unchanged and with no chunk
    // wrapper.
    EXPECT_EQ(tbhost::splitMessage(R"({"op":"x"})", "c1"), std::vector<std::string>{R"({"op":"x"})"});
}

TEST(SplitMessage, NoChunkCutsAUtf8Sequence) {
    std::string letters;
    for (int i = 0; i < 1000; ++i) {
        letters += "ş";
    }
    // A 6-byte prefix and 333 single-byte letters put the 2000 bytes of two-byte "ş" at the odd
    // offset 339, so cuts counted in bytes would tend to fall inside a letter.
    const std::string json = "{\"t\":\"" + std::string(333, 'a') + letters + "\"}";
    const auto parts = tbhost::splitMessage(json, "c", 700);
    ASSERT_GT(parts.size(), 1u);
    std::string joined;
    for (const std::string& part : parts) {
        EXPECT_LE(part.size(), 700u);
        const QJsonObject chunk = QJsonDocument::fromJson(QByteArray::fromStdString(part)).object();
        ASSERT_FALSE(chunk.isEmpty()) << part;
        const std::string data = chunk.value("data").toString().toStdString();
        // QString::fromStdString reads UTF-8, so valid text survives the round trip unchanged
        // while a cut letter would come back as the replacement character checked next.
        EXPECT_EQ(QString::fromStdString(data).toStdString(), data);
        EXPECT_FALSE(chunk.value("data").toString().contains(QChar::ReplacementCharacter));
        joined += data;
    }
    // The data pieces joined in order must give back the original JSON byte for byte.
    EXPECT_EQ(joined, json);
}

} // namespace
