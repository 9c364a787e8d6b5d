/*
 * Tests for http::post, http::Request and the answer decoder, run against loopback servers in the
 * same process. RecordingServer answers with a fixed body and records each request, ScriptedServer
 * runs a script on each accepted socket, and SilentListener accepts nothing. Each test sets its
 * limits through ScopedLimits, mostly testsupport::shortLimits, so that time-outs come quickly.
 * Test groups cover the body being returned whatever the status, failures thrown as HttpError with
 * a description and a requestSent flag, bytes decoded to UTF-8 both whole and in streamed pieces,
 * and the room the decoded text takes. TestCertificate makes a self-signed certificate for the TLS
 * cases, and it is trusted by passing its PEM file as Limits::caFile.
 */
#include "platform/http/HttpRequest.h"
#include "AnswerSamples.h"
#include "platform/http/LoopbackServer.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

using testsupport::RecordingServer;
using testsupport::ScopedLimits;
using testsupport::ScriptedServer;
using testsupport::SilentListener;

namespace {

// `head` must end in "\r\n" without the blank line; this adds the Content-Length and the blank
// line, so a head of "HTTP/1.1 200 OK\r\n" and a body of "ID:1" give "HTTP/1.1 200
// OK\r\nContent-Length: 4\r\n\r\nID:1".
std::string httpAnswer(std::string_view head, std::string_view body) {
    return std::string(head) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

// A self-signed certificate and its key, made for the test run; also written as a PEM file to trust.
class TestCertificate {
public:
    // The certificate is its own issuer, signed with its own key and marked CA:TRUE, so that one
    // PEM file given as caFile is both the trust anchor and the server's certificate;
    // `subjectAltName` alone decides which hosts it matches.
    explicit TestCertificate(const std::string& subjectAltName) {
        m_key = EVP_EC_gen("P-256");
        m_cert = X509_new();
        // Version values count from zero, so 2 makes a v3 certificate, which the extensions added
        // below need.
        X509_set_version(m_cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(m_cert), 1);
        // Valid from an hour ago until a day ahead, so a small clock difference cannot make it not
        // yet valid.
        X509_gmtime_adj(X509_getm_notBefore(m_cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(m_cert), 24 * 3600);
        X509_set_pubkey(m_cert, m_key);
        X509_NAME* name = X509_get_subject_name(m_cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("tavrilo test"), -1, -1, 0);
        X509_set_issuer_name(m_cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // Issuer and subject are both m_cert, as a self-signed certificate needs for the
        // extensions built against this context.
        X509V3_set_ctx(&ctx, m_cert, m_cert, nullptr, nullptr, 0);
        const std::pair<int, std::string> extensions[] = {{NID_subject_alt_name, subjectAltName},
                                                          {NID_basic_constraints, "critical,CA:TRUE"}};
        for (const auto& [nid, value] : extensions) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
            X509_add_ext(m_cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(m_cert, m_key, EVP_sha256());

        // The process id and a running count keep the files of several certificates, and of test
        // processes run side by side, apart.
        m_pemPath =
            std::filesystem::temp_directory_path() /
            ("tavrilo-test-ca-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count) + ".pem");
        FILE* file = std::fopen(m_pemPath.c_str(), "w");
        PEM_write_X509(file, m_cert);
        std::fclose(file);

        // The server side writes through a plain socket BIO; a client that hung up must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        // A server context holding the certificate and key; each tlsAnswer script makes its own
        // SSL object from it for one connection.
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, m_cert);
        SSL_CTX_use_PrivateKey(m_ctx, m_key);
    }
    // Scripts from tlsAnswer capture `this`, so every server running one must be gone before this
    // object is destroyed.
    ~TestCertificate() {
        SSL_CTX_free(m_ctx);
        X509_free(m_cert);
        EVP_PKEY_free(m_key);
        std::filesystem::remove(m_pemPath);
    }
    std::string pemPath() const { return m_pemPath; }

    // A server script: TLS handshake with this certificate, then one fixed answer.
    ScriptedServer::Script tlsAnswer(std::string answer) const {
        // The answer is captured by value and the certificate by pointer; the script runs on the
        // server's side of the connection for each client.
        return [this, answer](int fd) {
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, fd);
            // When the handshake fails, for example because the client rejects the certificate,
            // nothing is read or written and the connection is only freed.
            if (SSL_accept(ssl) == 1) {
                // The request is read through TLS by handing readRequest a read function instead
                // of the raw socket.
                testsupport::readRequest([ssl](char* buffer, size_t size) {
                    return static_cast<long>(SSL_read(ssl, buffer, static_cast<int>(size)));
                });
                // The whole answer goes out in one write, and SSL_shutdown then sends the TLS
                // close before the socket is closed.
                SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
        };
    }

private:
    // Counts the certificates made in this process, for the file names.
    static inline int s_count = 0;
    EVP_PKEY* m_key = nullptr;
    X509* m_cert = nullptr;
    SSL_CTX* m_ctx = nullptr;
    std::filesystem::path m_pemPath;
};

} // namespace

// --- the answer is the body, whatever the server says around it

struct StatusCase {
    const char* name;
    int status;
    std::string body;
    std::string contentType;
    // Makes gtest print the case by its name instead of its bytes.
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class HttpAnswerStatus : public ::testing::TestWithParam<StatusCase> {};

// A status of 200, 404, 407, 500 or 503 is not an error here: whatever the server says, its body
// is the answer.
TEST_P(HttpAnswerStatus, BodyComesBackUnchangedWhateverTheStatus) {
    const StatusCase& c = GetParam();
    RecordingServer server;
    server.answerWith(c.body, c.status, c.contentType);
    EXPECT_EQ(http::post(server.url(), "<MainReportRoot></MainReportRoot>"), c.body);
}

// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpAnswerStatus,
    ::testing::Values(StatusCase{"ok_id", 200, "ID:4711", "text/plain"},
                      StatusCase{"server_error_with_code", 500, "01", "text/plain"},
                      StatusCase{"not_found_empty", 404, "", "text/plain"},
                      StatusCase{"proxy_page", 407, "<HTML><BODY>Proxy login</BODY></HTML>", "text/html"},
                      StatusCase{"html_page_ok", 200, "<html><head></head><body>Giriş</body></html>",
                                 "text/html; charset=utf-8"},
                      StatusCase{"busy", 503, "100", "text/plain"}),
    [](const auto& info) { return std::string(info.param.name); });

// The client returns the 302 body itself and makes no second request to the Location, so the
// server sees exactly one request, at the original path.
TEST(HttpRequest, RedirectIsTheAnswerAndIsNotFollowed) {
    RecordingServer server;
    server.answerWith("<HTML>moved</HTML>", 302, "text/html", {{"Location", "/elsewhere"}});
    EXPECT_EQ(http::post(server.url(), "body"), "<HTML>moved</HTML>");
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/sms/com.korvan");
}

// The body checks that non-ASCII characters and XML special characters arrive unchanged, with only
// the expected Content-Type and neither an Expect nor a Cookie header.
TEST(HttpRequest, SendsTheTextBodyAsUtf8PlainTextAndNothingElse) {
    RecordingServer server;
    // Longer than a kilobyte, where a client might start waiting for "100 Continue".
    std::string body = "<MainmsgBody><UserName>şükrü-1234</UserName><PassWord>İğ&'\"</PassWord>";
    // Repeats the message element until the body passes 5000 bytes.
    while (body.size() < 5000) {
        body += "<Message><Mesgbody>a b</Mesgbody><Number>5321234567</Number></Message>";
    }
    EXPECT_EQ(http::post(server.url(), body), "OK");
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[0].header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_FALSE(received[0].hasHeader("Expect"));
    EXPECT_FALSE(received[0].hasHeader("Cookie"));
}

// The "OK" compared here is the answer RecordingServer gives when answerWith was not called, as
// this test expects.
TEST(HttpRequest, EmptyBodyIsSentAsAnEmptyPost) {
    RecordingServer server;
    EXPECT_EQ(http::post(server.url(), ""), "OK");
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "");
}

// The charset named in Content-Type decides how the answer bytes become UTF-8 text.
TEST(HttpRequest, AnswerIsDecodedByItsCharset) {
    RecordingServer server;
    server.answerWith(std::string("\xDD\xFE\xE7\xF0"), 200, "text/plain; charset=windows-1254");
    EXPECT_EQ(http::post(server.url(), "x"), "İşçğ");
}

TEST(HttpRequest, AnswerFasterThanTheLowSpeedLimitArrivesWholeHoweverLong) {
    // Three times the low-speed window, at five times the lowest speed: no overall limit ends it.
    http::Limits limits = testsupport::shortLimits();
    // Used here as the length of the low-speed window: about three seconds of sending spans three
    // windows.
    limits.idleTimeout = std::chrono::seconds(1);
    // The server sends 10 bytes every 100 ms, 100 bytes a second, which is five times this rate,
    // so the low-speed check never ends the exchange.
    limits.minBytesPerSecond = 20;
    ScopedLimits scoped(limits);
    const std::string body(300, '7');
    ScriptedServer server([&](int fd) {
        testsupport::readRequest(fd);
        testsupport::writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 300\r\nConnection: close\r\n\r\n");
        // Thirty pieces of 10 bytes, each after a 100 ms pause: 300 bytes in about 3 seconds.
        for (std::size_t i = 0; i < body.size(); i += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            testsupport::writeAll(fd, std::string_view(body).substr(i, 10));
        }
    });
    EXPECT_EQ(http::post(server.url(), "x"), body);
}

// A server that keeps sending, but too little, ends like a silent one, wherever in the answer it trickles;
// the deadline of an exchange control still ends a trickle that the low-speed limit would let run.
TEST(HttpRequest, TrickleBelowTheLowSpeedLimitEndsTheExchange) {
    // One trickling server per case; descriptionPart is what what() must contain.
    struct Case {
        const char* name;
        std::string before;  // written at once
        std::string dripped; // then a byte every 100 ms, ten bytes a second
        long minBytesPerSecond;
        std::chrono::milliseconds deadline; // zero: none
        const char* descriptionPart;
    };
    // Announces 80 body bytes, which take 8 seconds at the drip rate of ten bytes a second.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 80\r\nConnection: close\r\n\r\n";
    // Each case trickles at 10 bytes a second against a limit of 50, in the body, in the status
    // line or in the headers. In the last case the limit of 1 lets the trickle run, so only the
    // 1.5 s deadline can end it. substr(17) drops "HTTP/1.1 200 OK\r\n", which is 17 characters,
    // so the status line is not sent twice.
    const Case cases[] = {
        {"body", head, std::string(80, 'x'), 50, {}, "time-out"},
        {"status line", "", head + std::string(80, 'x'), 50, {}, "time-out"},
        {"header lines",
         "HTTP/1.1 200 OK\r\n",
         "X-Pad: " + std::string(60, 'p') + "\r\n" + head.substr(17) + std::string(80, 'x'),
         50,
         {},
         "time-out"},
        {"body under a deadline", head, std::string(80, 'x'), 1, std::chrono::milliseconds(1500),
         "süre doldu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http::Limits limits = testsupport::shortLimits();
        limits.idleTimeout = std::chrono::seconds(1);
        limits.minBytesPerSecond = c.minBytesPerSecond;
        ScopedLimits scoped(limits);
        ScriptedServer server([&](int fd) {
            testsupport::readRequest(fd);
            testsupport::writeAll(fd, c.before) &&
                testsupport::drip(fd, c.dripped, std::chrono::milliseconds(100));
        });
        // Each case gets a fresh control, so one case's deadline does not carry into the next
        // iteration.
        auto control = std::make_shared<http::ExchangeControl>();
        // A zero deadline means the control has none.
        if (c.deadline.count() > 0) {
            control->setDeadline(http::ExchangeControl::Clock::now() + c.deadline);
        }
        // Installs the control for the post below until the end of the iteration, as the deadline
        // case relies on.
        http::ScopedExchangeControl scopedControl(control);
        try {
            const std::string answer = http::post(server.url(), "x");
            ADD_FAILURE() << "answered " << answer.size() << " bytes";
        } catch (const http::HttpError& e) {
            EXPECT_NE(std::string(e.what()).find(c.descriptionPart), std::string::npos) << e.what();
            // In every case the script read the whole request before trickling, so the request
            // counts as sent.
            EXPECT_TRUE(e.requestSent());
        }
    }
}

// The limit is inclusive: exactly maxAnswerBytes passes, while AnswerOverTheLimitFails shows that
// one byte more fails.
TEST(HttpRequest, AnswerUpToTheLimitIsAccepted) {
    http::Limits limits = testsupport::shortLimits();
    limits.maxAnswerBytes = 1000;
    ScopedLimits scoped(limits);
    RecordingServer server;
    server.answerWith(std::string(1000, 'x'));
    EXPECT_EQ(http::post(server.url(), "x").size(), 1000u);
}

TEST(HttpRequest, TrustedCertificateForTheHostIsAccepted) {
    TestCertificate cert("IP:127.0.0.1,DNS:localhost");
    ScriptedServer server(cert.tlsAnswer(httpAnswer("HTTP/1.1 200 OK\r\nConnection: close\r\n", "ID:1")));
    http::Limits limits = testsupport::shortLimits();
    limits.caFile = cert.pemPath();
    ScopedLimits scoped(limits);
    std::string url = server.url();
    // Replaces "http" with "https" and keeps the host, port and path.
    url.replace(0, 4, "https");
    EXPECT_EQ(http::post(url, "x"), "ID:1");
}

// --- every failure is an error with a description

struct FailureCase {
    // Used as the test name and in the requestSent check below.
    const char* name;
    // Sets up whatever server the case needs and returns the URL to post to; the fixture keeps the server.
    std::function<std::string(std::vector<std::shared_ptr<void>>& keep)> setUp;
    // An empty part matches any description, because find("") returns 0.
    const char* descriptionPart; // found in what(), or empty
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class HttpFailure : public ::testing::TestWithParam<FailureCase> {};

// Every case must end in HttpError rather than an answer; a case whose post answers fails at once.
TEST_P(HttpFailure, ThrowsWithADescription) {
    const FailureCase& c = GetParam();
    // The one case that calls setDefaultLimits in its setUp does so inside this scope.
    ScopedLimits scoped(testsupport::shortLimits());
    std::vector<std::shared_ptr<void>> keep;
    const std::string url = c.setUp(keep);
    try {
        const std::string answer = http::post(url, "<MainReportRoot></MainReportRoot>");
        FAIL() << "answered " << answer;
    } catch (const http::HttpError& e) {
        // Even the cases with an empty descriptionPart must give some description.
        EXPECT_NE(std::string(e.what()), "");
        EXPECT_NE(std::string(e.what()).find(c.descriptionPart), std::string::npos) << e.what();
        // Whether the server may have acted on the request: it had all of it before things went wrong.
        const std::set<std::string> afterTheRequest = {"server_never_answers",
                                                       "connection_dropped_after_request", "connection_reset",
                                                       "answer_cut_short", "headers_then_silence"};
        // requestSent is true exactly for the five named cases, where the server had read the
        // whole request. Bad URLs, a refused port, an unknown host and failed TLS handshakes all
        // fail before the request is sent.
        EXPECT_EQ(e.requestSent(), afterTheRequest.count(c.name) > 0);
    }
    // Servers go before the certificates their scripts use.
    while (!keep.empty()) {
        keep.pop_back();
    }
}

namespace {

// A plain HTTP URL on the loopback address, using the same path as the other tests.
std::string plainUrl(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/sms/com.korvan";
}

// Holds the object as shared_ptr<void>, which still destroys it as a T, and returns a reference
// that stays valid while `keep` holds it.
template <typename T> T& kept(std::vector<std::shared_ptr<void>>& keep, std::shared_ptr<T> object) {
    keep.push_back(object);
    return *object;
}

std::string httpsUrlOf(const ScriptedServer& server, const std::string& host = "127.0.0.1") {
    std::string url = server.url();
    url.replace(0, std::string("http://127.0.0.1").size(), "https://" + host);
    return url;
}

} // namespace

// The first five URLs are rejected before any connection is made, and so give requestSent false.
INSTANTIATE_TEST_SUITE_P(
    Transport, HttpFailure,
    ::testing::Values(
        FailureCase{"empty_url", [](auto&) { return std::string(); }, ""},
        FailureCase{"not_a_url", [](auto&) { return std::string("mesaj merkezi"); }, ""},
        FailureCase{"no_host", [](auto&) { return std::string("http://"); }, ""},
        FailureCase{"file_scheme", [](auto&) { return std::string("file:///etc/hostname"); }, ""},
        FailureCase{"ftp_scheme", [](auto&) { return std::string("ftp://127.0.0.1/"); }, ""},
        FailureCase{"refused_port", [](auto&) { return plainUrl(testsupport::refusedPort()); }, "127.0.0.1"},
        FailureCase{"unresolvable_host",
                    [](auto&) { return std::string("http://mesaj-merkezi.invalid/sms/com.korvan"); },
                    "mesaj-merkezi.invalid"},
        FailureCase{"server_never_answers",
                    [](auto& keep) { return kept(keep, std::make_shared<SilentListener>()).url(); },
                    "time-out"},
        FailureCase{"connection_dropped_after_request",
                    [](auto& keep) {
                        // The script reads the request and returns, so the connection closes
                        // without any answer.
                        return kept(keep, std::make_shared<ScriptedServer>(
                                              [](int fd) { testsupport::readRequest(fd); }))
                            .url();
                    },
                    ""},
        FailureCase{"connection_reset",
                    [](auto& keep) {
                        return kept(keep, std::make_shared<ScriptedServer>([](int fd) {
                                        testsupport::readRequest(fd);
                                        // Lingering with a zero time-out makes the close that
                                        // follows send a reset instead of an orderly end.
                                        linger hard{1, 0};
                                        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                                    }))
                            .url();
                    },
                    ""},
        FailureCase{"answer_cut_short",
                    [](auto& keep) {
                        return kept(keep, std::make_shared<ScriptedServer>([](int fd) {
                                        testsupport::readRequest(fd);
                                        // Announces 100 body bytes but sends 4, then closes the
                                        // connection.
                                        testsupport::writeAll(
                                            fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nID:1");
                                    }))
                            .url();
                    },
                    ""},
        FailureCase{"headers_then_silence",
                    [](auto& keep) {
                        return kept(keep, std::make_shared<ScriptedServer>([](int fd) {
                                        testsupport::readRequest(fd);
                                        testsupport::writeAll(
                                            fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nID");
                                        // After 2 of the 100 bytes the server stays silent but
                                        // keeps the connection open for up to 30 s, so only the
                                        // client's time-out ends the exchange.
                                        testsupport::waitForPeerClose(fd, std::chrono::seconds(30));
                                    }))
                            .url();
                    },
                    "time-out"},
        FailureCase{"tls_to_a_plain_server",
                    [](auto& keep) {
                        // The plain server takes the TLS handshake as a request and answers in
                        // plain HTTP, so the handshake fails.
                        return httpsUrlOf(kept(keep, std::make_shared<ScriptedServer>([](int fd) {
                                                   testsupport::readRequest(fd);
                                                   testsupport::writeAll(
                                                       fd, httpAnswer("HTTP/1.1 400 Bad Request\r\n", "no"));
                                               })));
                    },
                    ""},
        FailureCase{"untrusted_certificate",
                    [](auto& keep) {
                        // The certificate is never given as caFile, so the client has no reason to
                        // trust it.
                        auto& cert =
                            kept(keep, std::make_shared<TestCertificate>("IP:127.0.0.1,DNS:localhost"));
                        return httpsUrlOf(kept(keep, std::make_shared<ScriptedServer>(cert.tlsAnswer(
                                                         httpAnswer("HTTP/1.1 200 OK\r\n", "ID:1")))));
                    },
                    ""},
        FailureCase{"certificate_for_another_host",
                    [](auto& keep) {
                        // Kept before the server, so it outlives the server's script that uses it.
                        auto& cert = kept(keep, std::make_shared<TestCertificate>("DNS:mesaj.example"));
                        // Trusted, so only the host name can make it fail.
                        http::Limits limits = testsupport::shortLimits();
                        limits.caFile = cert.pemPath();
                        http::setDefaultLimits(limits);
                        return httpsUrlOf(kept(keep, std::make_shared<ScriptedServer>(cert.tlsAnswer(
                                                         httpAnswer("HTTP/1.1 200 OK\r\n", "ID:1")))));
                    },
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A body that is not kept goes whole to the observer, in order, and the size limit still holds.
TEST(HttpRequest, BodyNotKeptGoesWholeToTheObserver) {
    http::Limits limits = testsupport::shortLimits();
    // Room for the 250000-byte body below, but not for the 300001 bytes of the second server.
    limits.maxAnswerBytes = 300000;
    ScopedLimits scoped(limits);
    std::string body;
    // Numbered lines make pieces that are lost or out of order show up in the comparison.
    for (int i = 0; body.size() < 250000; ++i) {
        body += std::to_string(i) + "\n";
    }
    RecordingServer server;
    server.answerWith(body, 200, "text/plain; charset=windows-1254");
    http::Request request;
    request.open("POST", server.url());
    request.setKeepBody(false);
    std::string seen;
    request.setBodyObserver([&seen](std::string_view piece) { seen += piece; });
    request.send("x");
    EXPECT_EQ(seen, body);
    // With keepBody false the text stays empty, while the content type is still reported.
    EXPECT_EQ(request.responseText(), "");
    EXPECT_EQ(request.contentType(), "text/plain; charset=windows-1254");

    RecordingServer tooLarge;
    tooLarge.answerWith(std::string(300001, 'x'));
    http::Request over;
    over.open("POST", tooLarge.url());
    over.setKeepBody(false);
    over.setBodyObserver([](std::string_view) {});
    // The size limit applies even though nothing is kept.
    EXPECT_THROW(over.send("x"), http::HttpError);
}

TEST(HttpRequest, AnswerOverTheLimitFails) {
    http::Limits limits = testsupport::shortLimits();
    limits.maxAnswerBytes = 1000;
    ScopedLimits scoped(limits);
    // Declared up front, and discovered only while it streams in.
    RecordingServer declared;
    // Its Content-Length of 1001 shows that the answer is over the limit before any body byte is
    // read.
    declared.answerWith(std::string(1001, 'x'));
    EXPECT_THROW(http::post(declared.url(), "x"), http::HttpError);
    ScriptedServer chunked([](int fd) {
        testsupport::readRequest(fd);
        testsupport::writeAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Eleven chunks of 0x64, which is 100 bytes each: 1100 bytes with no length declared,
        // found over the limit only by counting while they arrive.
        for (int i = 0; i < 11; ++i) {
            testsupport::writeAll(fd, "64\r\n" + std::string(100, 'x') + "\r\n");
        }
        testsupport::writeAll(fd, "0\r\n\r\n");
    });
    EXPECT_THROW(http::post(chunked.url(), "x"), http::HttpError);
}

TEST(HttpRequest, ConnectTimeOutEndsAConnectThatHangs) {
    // A listener whose queue is full lets further connection attempts hang instead of refusing them.
    SilentListener listener(0);
    // Four connections that are never accepted, to fill the listener's queue.
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so that a connect that hangs here does not hold up the test itself.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(listener.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    // Gives the filler connections time to reach the queue before the client tries to connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ScopedLimits scoped(testsupport::shortLimits());
    try {
        http::post(listener.url(), "x");
        ADD_FAILURE() << "answered";
    } catch (const http::HttpError& e) {
        EXPECT_NE(std::string(e.what()).find("time-out"), std::string::npos) << e.what();
    }
    for (int fd : fillers) {
        ::close(fd);
    }
}

TEST(HttpRequest, DroppedPostIsNotSentAgain) {
    // The server reads the POST and closes without answering, so the client fails once and must
    // not retry.
    ScopedLimits scoped(testsupport::shortLimits());
    ScriptedServer server([](int fd) { testsupport::readRequest(fd); });
    EXPECT_THROW(http::post(server.url(), "<MainmsgBody></MainmsgBody>"), http::HttpError);
    // One connection means the POST was not sent again; a retry would give the server the same
    // request a second time.
    EXPECT_EQ(server.connections(), 1);
}

// Send before open, responseText before send, a method other than POST, and a second send all
// throw. The server's single request shows that none of the failing calls reached it.
TEST(HttpRequest, MisuseOfTheRequestObjectFails) {
    RecordingServer server;
    {
        http::Request request;
        EXPECT_THROW(request.send("x"), http::HttpError);
        EXPECT_THROW(request.responseText(), http::HttpError);
    }
    {
        http::Request request;
        EXPECT_THROW(request.open("PUT", server.url()), http::HttpError);
    }
    {
        http::Request request;
        request.open("POST", server.url());
        request.send("x");
        EXPECT_EQ(request.responseText(), "OK");
        EXPECT_THROW(request.send("x"), http::HttpError);
    }
    EXPECT_EQ(server.received().size(), 1u);
}

// --- answer bytes to text

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string contentType;
    std::string text;
    // Prints the case name in place of its bytes.
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class HttpDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HttpDecode, AnswerBytesBecomeUtf8Text) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(http::decodeAnswer(c.bytes, c.contentType), c.text);
}

// A caller that reads the bytes as they come may take them for the text only where these say so: then the
// text is the bytes, and wherever decoding changes the bytes one of them says no.
TEST_P(HttpDecode, BytesTakenAsTheTextAreTheText) {
    // A leading byte-order mark is dropped or switches the encoding, so bytes that start with one
    // are never taken as the text.
    const DecodeCase& c = GetParam();
    const bool bom = std::string_view(c.bytes).starts_with("\xEF\xBB\xBF") ||
                     std::string_view(c.bytes).starts_with("\xFF\xFE") ||
                     std::string_view(c.bytes).starts_with("\xFE\xFF");
    // Taking the bytes as they come needs a Content-Type read as UTF-8 and bytes that decoding
    // would leave as they are.
    const bool taken = !bom && http::takenAsUtf8(c.contentType) && http::isCleanUtf8(c.bytes);
    if (taken) {
        EXPECT_EQ(c.text, c.bytes);
    }
    // The reverse check: any case whose decoding changes the bytes must be refused.
    if (c.text != c.bytes) {
        EXPECT_FALSE(taken);
    }
}

// The text of the bytes fed to a streaming decoder in pieces of the sizes given, the last size repeated.
std::string streamedText(std::string_view bytes, std::string_view contentType,
                         const std::vector<size_t>& pieces, size_t announced = 0) {
    // Piece i has size pieces[min(i, last)], so for 8 bytes the sizes {3, 0, 10} feed 3 bytes,
    // then an empty piece, then the remaining 5. Zero sizes check that empty feeds change nothing.
    http::AnswerDecoder decoder(contentType);
    // Zero stands for an answer that gives no length, so expectBytes is not called.
    if (announced > 0) {
        decoder.expectBytes(announced);
    }
    for (size_t i = 0; !bytes.empty(); ++i) {
        const size_t size = std::min(bytes.size(), pieces[std::min(i, pieces.size() - 1)]);
        decoder.feed(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    return decoder.finish();
}

// Decoded as it streams in, an answer becomes the same text whatever pieces it comes in: every cut into two
// pieces of a short answer, and one byte, a few bytes or a network buffer at a time.
TEST_P(HttpDecode, StreamedTextIsTheWholeText) {
    const DecodeCase& c = GetParam();
    // Short answers are split at every offset, including 0, which feeds an empty piece first.
    if (c.bytes.size() <= 64) {
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            EXPECT_EQ(streamedText(c.bytes, c.contentType, {cut, c.bytes.size()}), c.text)
                << "cut at " << cut;
        }
    }
    // Pieces of 1, 2, 3 and 5 bytes fall inside multi-byte sequences and byte-order marks, and
    // 16384 is a network buffer; the full length is announced here.
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{16384}}) {
        EXPECT_EQ(streamedText(c.bytes, c.contentType, {piece}, c.bytes.size()), c.text)
            << "pieces of " << piece;
    }
}

// Cases cover charset detection from a byte-order mark or Content-Type, each kind of ill-formed
// UTF-8, dropped NULs and undefined bytes. An unknown charset is read as UTF-8, and an empty
// content type leaves the byte-order mark to decide.
INSTANTIATE_TEST_SUITE_P(
    Charsets, HttpDecode,
    ::testing::Values(
        DecodeCase{"utf8_no_charset", "Gönderildi", "text/plain", "Gönderildi"},
        DecodeCase{"utf8_bom_dropped", "\xEF\xBB\xBFID:1", "text/plain", "ID:1"},
        DecodeCase{"windows_1254", "\xDD\xFE\xE7\xF0\xFD", "text/plain; charset=windows-1254", "İşçğı"},
        DecodeCase{"iso_8859_9_quoted_upper", "\xDE\xFD", "text/html; Charset=\"ISO-8859-9\"", "Şı"},
        DecodeCase{"utf16le_bom", std::string("\xFF\xFE\x30\x00\x31\x00\x5F\x01", 8), "", "01ş"},
        DecodeCase{"utf16be_bom", std::string("\xFE\xFF\x00\x30\x00\x38", 6), "text/plain", "08"},
        DecodeCase{"invalid_utf8_replaced",
                   "a\xFF"
                   "b",
                   "text/plain; charset=utf-8",
                   "a\xEF\xBF\xBD"
                   "b"},
        DecodeCase{"four_byte_and_edge_code_points_kept",
                   "\xF0\x9D\x84\x9E \xE0\xA0\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF", "text/plain",
                   "\xF0\x9D\x84\x9E \xE0\xA0\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF"},
        DecodeCase{"surrogate_replaced",
                   "a\xED\xA0\x80"
                   "b",
                   "text/plain",
                   "a\xEF\xBF\xBD"
                   "b"},
        DecodeCase{"overlong_replaced",
                   "a\xC0\xAF"
                   "b",
                   "text/plain",
                   "a\xEF\xBF\xBD"
                   "b"},
        DecodeCase{"beyond_unicode_replaced",
                   "a\xF4\x90\x80\x80"
                   "b",
                   "text/plain",
                   "a\xEF\xBF\xBD"
                   "b"},
        DecodeCase{"truncated_at_end_replaced", "ID:4711 \xC3", "text/plain", "ID:4711 \xEF\xBF\xBD"},
        DecodeCase{"invalid_after_long_ascii_run", "5321234567 1\n5421234567 \x80\n", "text/plain",
                   "5321234567 1\n5421234567 \xEF\xBF\xBD\n"},
        DecodeCase{"unknown_charset_as_utf8", "ok 08", "text/plain; charset=x-unknown", "ok 08"},
        DecodeCase{"empty", "", "text/plain", ""},
        // NUL characters are dropped in every encoding, wherever they stand.
        DecodeCase{"nul_utf8_dropped",
                   std::string("\0ID:\0"
                               "12\0",
                               7),
                   "text/plain", "ID:12"},
        DecodeCase{"nul_utf8_bom_dropped",
                   std::string("\xEF\xBB\xBF"
                               "A\0B",
                               6),
                   "", "AB"},
        DecodeCase{"nul_next_to_invalid_dropped", std::string("a\0\xFF\0", 4), "text/plain", "a\xEF\xBF\xBD"},
        DecodeCase{"nul_windows_1254_dropped", std::string("\xDE\0\xFD", 3),
                   "text/plain; charset=windows-1254", "Şı"},
        DecodeCase{"nul_utf16le_dropped", std::string("\xFF\xFE\x41\x00\x00\x00\x42\x00", 8), "", "AB"},
        DecodeCase{"nul_utf16be_dropped", std::string("\xFE\xFF\x00\x00\x00\x42", 6), "", "B"},
        DecodeCase{"only_nul", std::string(5, '\0'), "text/plain", ""},
        // One replacement for each byte that cannot start a sequence, one for a started sequence with its
        // continuation bytes.
        DecodeCase{"lone_continuation_bytes_each_replaced",
                   "a\x80\x80"
                   "b",
                   "text/plain",
                   "a\xEF\xBF\xBD\xEF\xBF\xBD"
                   "b"},
        DecodeCase{"bytes_beyond_f7_each_replaced", "\xF8\x80", "text/plain", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        DecodeCase{"broken_sequence_replaced_once",
                   "\xE2\x82"
                   "A\xF0\x9D\x84",
                   "text/plain",
                   "\xEF\xBF\xBD"
                   "A\xEF\xBF\xBD"},
        DecodeCase{"windows_1254_undefined_byte_replaced",
                   "a\x81"
                   "b",
                   "text/plain; charset=windows-1254",
                   "a\xEF\xBF\xBD"
                   "b"},
        DecodeCase{"utf16le_odd_byte_replaced", std::string("\xFF\xFE\x41\x00\x42", 5), "", "A\xEF\xBF\xBD"},
        DecodeCase{"windows_1254_longer_than_one_pass", std::string(200000, '\xFE'),
                   "text/plain; charset=windows-1254",
                   [] {
                       // Builds the expected text of 200000 two-byte characters, 400000 bytes, by
                       // appending one at a time.
                       std::string text;
                       for (int i = 0; i < 200000; ++i) {
                           text += "ş";
                       }
                       return text;
                   }()}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers whose text is whatever decoding the whole of them makes: cut anywhere, in a byte-order mark, a
// multi-byte sequence or a surrogate pair, or after an ill-formed sequence whose continuation bytes are being
// skipped, a streamed answer still becomes that text.
struct StreamCase {
    const char* name;
    std::string bytes;
    std::string contentType;
    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

class HttpStreamedDecode : public ::testing::TestWithParam<StreamCase> {};

TEST_P(HttpStreamedDecode, StreamedTextIsTheWholeText) {
    const StreamCase& c = GetParam();
    // The text of decoding the whole answer at once; every streamed split must give the same text.
    const std::string whole = http::decodeAnswer(c.bytes, c.contentType);
    // A case that decoded to nothing would make every comparison pass trivially. Only answers of
    // three bytes or fewer, such as a lone byte-order mark, may decode to nothing.
    ASSERT_FALSE(whole.empty() && c.bytes.size() > 3) << "the case decodes to nothing";
    if (c.bytes.size() <= 64) {
        // Every split into a first piece, a second piece and the rest: (n+1)(n+2)/2 splits, so 66
        // for a 10-byte answer.
        for (size_t first = 0; first <= c.bytes.size(); ++first) {
            for (size_t second = 0; first + second <= c.bytes.size(); ++second) {
                EXPECT_EQ(streamedText(c.bytes, c.contentType, {first, second, c.bytes.size()}), whole)
                    << "pieces of " << first << ", " << second << " and the rest";
            }
        }
        // Short answers skip the long-answer loop.
        return;
    }
    // Long answers: with and without their announced length (also one announced too short, which makes the
    // text grow past its room), in pieces of network buffers, odd sizes and single bytes at the start.
    for (const size_t announced : {c.bytes.size(), size_t{0}, c.bytes.size() / 3}) {
        for (const std::vector<size_t>& pieces :
             std::vector<std::vector<size_t>>{{16384}, {1, 1, 1, 4099}, {65537}, {c.bytes.size()}}) {
            const std::string text = streamedText(c.bytes, c.contentType, pieces, announced);
            // EXPECT_TRUE with sizes in the message, so that a failure prints two numbers rather
            // than megabytes of text.
            EXPECT_TRUE(text == whole) << "announced " << announced << ", first piece " << pieces[0]
                                       << ": text of " << text.size() << " bytes, whole " << whole.size();
        }
    }
}

// An answer of about `size` bytes of the sample answer in one encoding followed by one in another, so that
// its later part decodes to more text a byte than its first.
std::string twoPartAnswer(std::string_view first, std::string_view second, size_t size) {
    // Each half is at least size/2 bytes, since answerSample rounds up to whole lines.
    return testsupport::answerSample(first, size / 2).bytes +
           testsupport::answerSample(second, size / 2).bytes;
}

// The long cases are 600 << 10 = 614400 bytes per sample. long_windows_1254 reads the Windows-1254
// sample under its charset. The last case adds 614400 ASCII bytes after the UTF-16LE sample, which
// are still read as UTF-16 code units, and a final single byte that leaves an odd count.
INSTANTIATE_TEST_SUITE_P(
    Pieces, HttpStreamedDecode,
    ::testing::Values(
        StreamCase{"utf8_bom_then_text", "\xEF\xBB\xBF\xC5\x9Fx", "text/plain"},
        StreamCase{"utf8_bom_start_only", "\xEF\xBB", "text/plain; charset=windows-1254"},
        StreamCase{"utf8_bom_start_then_text", "\xEF\xBB\x41\xC3\xBC", "text/plain"},
        StreamCase{"utf16le_bom_alone", "\xFF\xFE", "text/plain"},
        StreamCase{"utf16le_surrogate_pair", std::string("\xFF\xFE\x41\x00\x3D\xD8\x00\xDE\x42\x00", 10), ""},
        StreamCase{"utf16be_surrogate_pair", std::string("\xFE\xFF\x00\x41\xD8\x3D\xDE\x00\x00\x42", 10), ""},
        StreamCase{"utf16le_unpaired_high_surrogate", std::string("\xFF\xFE\x3D\xD8\x41\x00\x42\x00", 8), ""},
        StreamCase{"utf16le_lone_low_surrogate", std::string("\xFF\xFE\x41\x00\x00\xDE\x42\x00", 8), ""},
        StreamCase{"utf16le_high_surrogate_at_end", std::string("\xFF\xFE\x41\x00\x3D\xD8", 6), ""},
        StreamCase{"utf16le_by_charset", std::string("\x5F\x01\x3D\xD8\x00\xDE\x31\x00\x32", 9),
                   "text/plain; charset=utf-16le"},
        StreamCase{"utf16be_by_charset", std::string("\x01\x5F\xD8\x3D\xDE\x00\x00\x31", 8),
                   "text/plain; charset=UTF-16BE"},
        StreamCase{"utf16_by_charset", std::string("\x01\x5F\x00\x31\x00\x00\x00", 7),
                   "text/plain; charset=utf-16"},
        StreamCase{"windows_1254_with_undefined", "\xDD\x81\xFE\x8D\xE7\0\xF0",
                   "text/plain; charset=windows-1254"},
        StreamCase{"utf8_four_byte_sequences", "\xF0\x9F\x98\x80\xC5\x9F\xE2\x82\xAC\xF0\x9F\x98\x80",
                   "text/plain"},
        StreamCase{"utf8_cut_sequences",
                   "\xF0\x9F\x98"
                   "A\xE2\x82"
                   "B\xC5",
                   "text/plain"},
        StreamCase{"utf8_trails_skipped_after_bad_lead", "a\xE0\x80\x80\x80\x80\x80\x80\xC3\xA7\x80\x80",
                   "text/plain"},
        StreamCase{"utf8_nul_and_invalid", std::string("\0\xFF\0\xC3\0\xA7\0", 7),
                   "text/plain; charset=utf-8"},
        // Long answers, past the bytes the room for the text is chosen after.
        StreamCase{"long_utf8", testsupport::answerSample("utf-8", 600 << 10).bytes, "text/plain"},
        StreamCase{"long_utf8_nul", testsupport::answerSample("utf-8 nul", 600 << 10).bytes, "text/plain"},
        StreamCase{"long_invalid_utf8", testsupport::answerSample("invalid utf-8", 600 << 10).bytes,
                   "text/plain"},
        StreamCase{"long_windows_1254", testsupport::answerSample("invalid utf-8", 600 << 10).bytes,
                   "text/plain; charset=windows-1254"},
        StreamCase{"long_utf16le_bom", testsupport::answerSample("utf-16le bom", 600 << 10).bytes, ""},
        StreamCase{"long_utf16be_bom", testsupport::answerSample("utf-16be bom", 600 << 10).bytes, ""},
        StreamCase{"long_utf8_then_invalid", twoPartAnswer("utf-8", "invalid utf-8", 1200 << 10),
                   "text/plain"},
        StreamCase{"long_utf16_then_utf16_text_of_ascii",
                   testsupport::answerSample("utf-16le bom", 600 << 10).bytes + std::string(600 << 10, 'A') +
                       "\x5F",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The account's sender names come from the answer text: a NUL inside one reaches neither the name nor the
// lines after it.
TEST(HttpRequest, NulInAnAnswerReachesNoLine) {
    RecordingServer server;
    // The length 25 is needed because the literal holds NULs, and a plain char pointer would stop
    // at the first one. The NUL inside a line is removed so its two halves join, and a line
    // holding only a NUL becomes an empty line.
    server.answerWith(std::string("1000\nTAV\0RILO\n\0\nBRONTEKS\n", 25));
    EXPECT_EQ(http::post(server.url(), "x"), "1000\nTAVRILO\n\nBRONTEKS\n");
}

// A decoded answer holds no spare room: its text is made at its final length, not grown or cut down from a
// guess.
TEST(HttpDecodeMemory, TextTakesExactlyItsOwnLength) {
    // A line of Windows-1254 bytes, repeated past 100000 bytes for the cases that name that
    // charset, ISO-8859-9 or no charset at all.
    const std::string turkish = "G\xF6nderildi \xDE\xFD\xE7\xF0 5321234567\n"; // Windows-1254
    std::string cp1254;
    while (cp1254.size() < 100000) {
        cp1254 += turkish;
    }
    // A byte-order mark, then 50000 'a' characters as UTF-16LE code units: 100002 bytes.
    std::string utf16le = "\xFF\xFE";
    for (char c : std::string(50000, 'a')) {
        utf16le += c;
        utf16le += '\0';
    }
    const struct {
        const char* name;
        std::string bytes;
        const char* contentType;
    } cases[] = {
        {"windows-1254", cp1254, "text/plain; charset=windows-1254"},
        {"iso-8859-9", cp1254, "text/plain; charset=iso-8859-9"},
        {"utf-16", utf16le, "text/plain"},
        {"invalid utf-8", cp1254, "text/plain"},
        {"utf-8", std::string(100000, 'a'), "text/plain"},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        // Removes spare room the copy may carry, so that it cannot show up in the text's capacity.
        bytes.shrink_to_fit();
        const std::string text = http::decodeAnswer(std::move(bytes), c.contentType);
        // Over 40000 bytes, so each case really produced a text rather than an empty string.
        EXPECT_GT(text.size(), 40000u) << c.name;
        // Capacity equal to size means the text was made at its final length.
        EXPECT_EQ(text.capacity(), text.size()) << c.name;
    }
}

// The body is read into room for its announced length, not grown by doubling while it streams in.
TEST(HttpDecodeMemory, AnnouncedBodyIsReadIntoItsOwnLength) {
    RecordingServer server;
    // RecordingServer announces the 1000000 bytes, so the client can make room for the whole body
    // before reading it.
    server.answerWith(std::string(1000000, '5'));
    http::Request request;
    request.open("POST", server.url());
    request.send("x");
    EXPECT_EQ(request.responseText().size(), 1000000u);
    // All ASCII, so the text fits exactly the room made from the announced length, with no
    // doubling along the way.
    EXPECT_EQ(request.responseText().capacity(), 1000000u);
}
