#pragma once

// The synchronous HTTP request object the message-center exchanges are made with: one object per exchange,
// opened, sent, its answer text read, then dropped.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace http {

// A failed exchange (bad URL, unknown host, refused or dropped connection, TLS failure, time-out, an answer
// too large). what() is the description the caller shows.
class HttpError : public std::runtime_error {
public:
    explicit HttpError(const std::string& description, bool requestSent = false)
        : std::runtime_error(description), m_requestSent(requestSent) {}
    // True when the whole request had gone out before the exchange failed: the server may have acted on
    // it, so the outcome is unknown rather than a plain failure.
    bool requestSent() const { return m_requestSent; }

private:
    bool m_requestSent;
};

// Cancellation and an overall deadline shared by the exchanges of one worker. Thread-safe.
class ExchangeControl {
public:
    using Clock = std::chrono::steady_clock;
    // Ends the exchange in flight (within about a second) and every later one under this control.
    void cancel() { m_cancelled.store(true); }
    bool cancelled() const { return m_cancelled.load(); }
    // Ends the exchange in flight only while its request has not wholly gone out: once the server may have
    // acted on it, its answer is still received (within the exchange's own limits).
    void cancelUnlessSent() { m_cancelledUnlessSent.store(true); }
    bool cancelledUnlessSent() const { return m_cancelledUnlessSent.load(); }
    // An exchange still running at that time ends as a failure; none is set by default.
    void setDeadline(Clock::time_point deadline) { m_deadline.store(deadline.time_since_epoch().count()); }
    bool expired(Clock::time_point now) const {
        const auto deadline = m_deadline.load();
        return deadline != 0 && now.time_since_epoch().count() >= deadline;
    }
    // Whether a request under this control has gone out whole (its head and every body byte handed to the
    // connection): from then on a cancel no longer keeps the server from acting on it.
    bool requestSent() const { return m_requestSent.load(); }
    void markRequestSent() const { m_requestSent.store(true); }

private:
    mutable std::atomic<bool> m_requestSent{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_cancelledUnlessSent{false};
    std::atomic<Clock::rep> m_deadline{0};
};

// Every Request created on this thread while the object lives obeys the control.
class ScopedExchangeControl {
public:
    explicit ScopedExchangeControl(std::shared_ptr<const ExchangeControl> control);
    ~ScopedExchangeControl();
    ScopedExchangeControl(const ScopedExchangeControl&) = delete;
    ScopedExchangeControl& operator=(const ScopedExchangeControl&) = delete;

private:
    std::shared_ptr<const ExchangeControl> m_previous;
};

// The limits of one exchange. The defaults are long because the add-in sets no time-out of its own: a
// dead exchange is ended by the idle limit, never by an overall one.
struct Limits {
    // Name lookup, TCP connect and TLS handshake together.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(60)};
    // Once connected: an exchange that moves fewer than minBytesPerSecond a second on average for this long
    // (whole seconds, rounded up) ends as a time-out, so a server that trickles ends like a silent one.
    // There is no overall limit.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(30)};
    // Request bytes sent plus answer body bytes received; header bytes do not count.
    long minBytesPerSecond = 100;
    // An answer body longer than this is a failure, not a truncated answer.
    std::size_t maxAnswerBytes = std::size_t{256} << 20;
    // PEM file of the certificate authorities to trust instead of the system's; empty for the system's.
    std::string caFile;
};

// The limits every new Request starts with. Tests shorten them; nothing else changes them.
Limits defaultLimits();
void setDefaultLimits(const Limits& limits);

// One exchange. Not reusable: a second send() is a failure, as the connection is never reused either.
class Request {
public:
    Request();
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // This request's limits, taken from defaultLimits() at creation.
    Limits& limits();

    // Checks the method ("POST" or "GET") and the URL (absolute http or https); a bad one throws here.
    void open(std::string_view method, std::string_view url);
    // Hands every piece of the answer body to `observer` too, as it arrives and before any decoding, on the
    // thread that sends; so that a caller can keep the bytes on disk while they come. Set before send().
    void setBodyObserver(std::function<void(std::string_view)> observer);
    // Whether the answer body is kept for responseText() (the default). A caller that takes every piece
    // through the observer clears it, so that an answer of any size costs it no memory here; responseText()
    // is then empty. The size limit counts the bytes received either way. Set before send().
    void setKeepBody(bool keep);
    // Sends the text body (UTF-8, "Content-Type: text/plain; charset=UTF-8") and waits for the whole answer.
    // Any status counts as an answer; redirects are not followed, their own body is the answer.
    void send(std::string_view body);
    // The answer body decoded to UTF-8 (by its byte-order mark, else by the charset of its Content-Type,
    // else taken as UTF-8); invalid sequences are replaced, NUL characters dropped. Throws before a
    // successful send().
    const std::string& responseText() const&;
    // The same, moved out of a request that is done with.
    std::string responseText() &&;
    // The answer's Content-Type header value; empty when it had none or before a successful send().
    std::string contentType() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The whole exchange with a fresh Request: POST the body to the URL and return the answer text.
std::string post(std::string_view url, std::string_view body);

// Answer bytes to UTF-8 text the way responseText() does it, given the answer's Content-Type header value.
std::string decodeAnswer(std::string bytes, std::string_view contentType);

// Decodes an answer a piece at a time, as its body arrives, into exactly the text decodeAnswer() makes of
// the whole: the bytes themselves are not kept, only a character cut off at the end of a piece.
class AnswerDecoder {
public:
    // The answer's Content-Type header value.
    explicit AnswerDecoder(std::string_view contentType);
    ~AnswerDecoder();
    AnswerDecoder(const AnswerDecoder&) = delete;
    AnswerDecoder& operator=(const AnswerDecoder&) = delete;

    // The answer's announced length, from which the room for its text is chosen; optional.
    void expectBytes(std::size_t total);
    // The next bytes of the answer.
    void feed(std::string_view piece);
    // The text, once every byte has been fed. The decoder is done with.
    std::string finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Whether decodeAnswer() takes the bytes of an answer with that Content-Type as UTF-8 (no charset, or a
// UTF-8 one). Only the charset says so: a byte-order mark at the start of the bytes still decides first.
bool takenAsUtf8(std::string_view contentType);

// Whether the text is well-formed UTF-8 without NUL, which decodeAnswer() hands back unchanged when it
// takes the bytes as UTF-8. Text cut at line breaks can be tested a piece at a time.
bool isCleanUtf8(std::string_view text);

} // namespace http
