#include "platform/http/HttpRequest.h"

#include <curl/curl.h>
#include <iconv.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_limitsMutex;
Limits g_defaultLimits;
thread_local std::shared_ptr<const ExchangeControl> t_control;

void initCurlOnce() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) {
        throw HttpError(std::string("HTTP istemcisi başlatılamadı: ") + curl_easy_strerror(rc));
    }
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The charset parameter of a Content-Type value, lower case, without quotes; empty when there is none.
std::string charsetOf(std::string_view contentType) {
    size_t pos = 0;
    while ((pos = contentType.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view param = contentType.substr(pos);
        param = param.substr(0, param.find(';'));
        const size_t eq = param.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        if (lowerAscii(trimmed(param.substr(0, eq))) != "charset") {
            continue;
        }
        std::string_view value = trimmed(param.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return lowerAscii(value);
    }
    return {};
}

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// Where decoded text goes. Every decoder runs twice over an answer: first into a sink that only counts, then
// into one that fills a string reserved to exactly that count, so the text is never grown or copied and
// needs no more memory than its own length.
class Utf8Sink {
public:
    explicit Utf8Sink(std::string* out = nullptr) : m_out(out) {}
    virtual ~Utf8Sink() = default;
    Utf8Sink(const Utf8Sink&) = delete;
    Utf8Sink& operator=(const Utf8Sink&) = delete;
    // Bytes of well-formed UTF-8 holding no NUL.
    void append(const char* data, size_t size) {
        if (m_out != nullptr) {
            if (m_out->size() + size > m_out->capacity()) {
                makeRoom(size);
            }
            m_out->append(data, size);
        }
        m_size += size;
    }
    // Converted bytes that may hold NULs, which are left out.
    void appendWithoutNul(const char* data, size_t size) {
        while (size > 0) {
            const auto* nul = static_cast<const char*>(std::memchr(data, '\0', size));
            const size_t run = nul != nullptr ? static_cast<size_t>(nul - data) : size;
            append(data, run);
            const size_t skipped = nul != nullptr ? run + 1 : run;
            data += skipped;
            size -= skipped;
        }
    }
    size_t size() const { return m_size; }

protected:
    // Called before an append that does not fit: a sink whose text grows while an answer streams in chooses
    // the room itself. The plain sink lets the string grow as strings do.
    virtual void makeRoom(size_t) {}
    std::string* m_out;

private:
    size_t m_size = 0;
};

// Converts from the charset with iconv; an undecodable byte becomes U+FFFD. False when iconv does not know
// the charset.
class IconvDecoder {
public:
    explicit IconvDecoder(const char* charset) : m_cd(iconv_open("UTF-8", charset)) {}
    ~IconvDecoder() {
        if (known()) {
            iconv_close(m_cd);
        }
    }
    IconvDecoder(const IconvDecoder&) = delete;
    IconvDecoder& operator=(const IconvDecoder&) = delete;
    bool known() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    void run(std::string_view bytes, Utf8Sink& sink) {
        reset();
        convert(bytes, sink, true);
    }

    // Back to the initial state, for a new text.
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

    // Converts the next bytes of a text and returns how many were used. Unless `last`, a character cut off at
    // the end is left for the call that brings the rest, so that a text converted a piece at a time becomes
    // what it would have become whole; with `last`, such a tail is undecodable bytes and the converter's
    // closing bytes are written.
    size_t convert(std::string_view bytes, Utf8Sink& sink, bool last) {
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char* dst = m_scratch.data();
            size_t outLeft = m_scratch.size();
            const size_t rc = iconv(m_cd, &in, &inLeft, &dst, &outLeft);
            const int error = errno;
            sink.appendWithoutNul(m_scratch.data(), m_scratch.size() - outLeft);
            if (rc == static_cast<size_t>(-1) && error == EINVAL && !last) {
                break; // the rest of the character is still to come
            }
            if (rc == static_cast<size_t>(-1) && error != E2BIG) {
                // EILSEQ or EINVAL: mark the byte and go on after it.
                sink.append(Replacement.data(), Replacement.size());
                ++in;
                --inLeft;
            }
        }
        if (last) {
            char* dst = m_scratch.data();
            size_t outLeft = m_scratch.size();
            iconv(m_cd, nullptr, nullptr, &dst, &outLeft);
            sink.appendWithoutNul(m_scratch.data(), m_scratch.size() - outLeft);
        }
        return bytes.size() - inLeft;
    }

private:
    iconv_t m_cd;
    std::string m_scratch = std::string(size_t{64} << 10, '\0');
};

// What a lead byte at p starts: the length of the well-formed sequence, 0 when it is not one, or
// kIncomplete when the bytes up to end are the beginning of one that the next bytes may complete.
constexpr size_t kIncomplete = ~size_t{0};

size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    bool cut = false;
    const auto within = [&](size_t i, unsigned char low, unsigned char high) {
        if (p + i >= end) {
            cut = true;
            return false;
        }
        return p[i] >= low && p[i] <= high;
    };
    const auto result = [&](bool wellFormed, size_t length) {
        return wellFormed ? length : cut ? kIncomplete : 0;
    };
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return result(within(1, 0x80, 0xBF), 2);
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return result(within(1, low, high) && within(2, 0x80, 0xBF), 3);
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return result(within(1, low, high) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF), 4);
    }
    return 0;
}

bool isTrail(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// What scanUtf8 found besides well-formed text.
struct Utf8Findings {
    bool nul = false;
    bool invalid = false;
};

// Well-formed UTF-8 goes to the sink as it is, NULs are left out, and each ill-formed sequence becomes one
// U+FFFD: a byte that cannot start a sequence on its own, a started one together with the continuation
// bytes after it. Status lists run to tens of megabytes of ASCII, so ASCII without NUL is skipped eight
// bytes at a time.
//
// A text may come in pieces: scan() takes each and returns how many of its bytes it used; a sequence cut
// off at the end of a piece is left for the call that brings the rest, and continuation bytes being skipped
// after an ill-formed sequence go on being skipped in the next piece. The last piece ends the text: there a
// cut-off sequence is ill-formed.
class Utf8Scanner {
public:
    size_t scan(std::string_view text, Utf8Sink& sink, bool last) {
        const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
        const auto* const end = begin + text.size();
        const auto* p = begin;
        if (m_skippingTrails) {
            while (p < end && isTrail(*p)) {
                ++p;
            }
            m_skippingTrails = p == end && !last;
        }
        const auto* run = p;
        const auto flush = [&](const unsigned char* upTo) {
            sink.append(reinterpret_cast<const char*>(run), static_cast<size_t>(upTo - run));
        };
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        while (p < end) {
            if (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                // No byte with its high bit set, and no zero byte.
                if ((word & highs) == 0 && ((word - ones) & ~word & highs) == 0) {
                    p += 8;
                    continue;
                }
            }
            if (*p == 0) {
                flush(p);
                m_found.nul = true;
                run = ++p;
                continue;
            }
            const size_t length = sequenceLength(p, end);
            if (length == kIncomplete && !last) {
                flush(p);
                return static_cast<size_t>(p - begin);
            }
            if (length > 0 && length != kIncomplete) {
                p += length;
                continue;
            }
            flush(p);
            m_found.invalid = true;
            sink.append(Replacement.data(), Replacement.size());
            const bool couldLead = !isTrail(*p) && *p < 0xF8;
            ++p;
            while (couldLead && p < end && isTrail(*p)) {
                ++p;
            }
            m_skippingTrails = couldLead && p == end && !last;
            run = p;
        }
        flush(p);
        return text.size();
    }

    Utf8Findings found() const { return m_found; }

private:
    Utf8Findings m_found;
    bool m_skippingTrails = false;
};

Utf8Findings scanUtf8(std::string_view text, Utf8Sink& sink) {
    Utf8Scanner scanner;
    scanner.scan(text, sink, true);
    return scanner.found();
}

// Answer bytes taken as UTF-8. Well-formed text without NUL is handed back as it is; NULs alone are taken
// out in place; anything else is decoded into a new string of exactly its length.
std::string utf8Text(std::string bytes) {
    Utf8Sink counter;
    const Utf8Findings found = scanUtf8(bytes, counter);
    if (!found.invalid) {
        if (found.nul) {
            std::erase(bytes, '\0');
        }
        return bytes;
    }
    std::string text;
    text.reserve(counter.size());
    Utf8Sink filler(&text);
    scanUtf8(bytes, filler);
    return text;
}

// The bytes converted from the charset into a string of exactly the text's length; nullopt when the
// charset is unknown.
std::optional<std::string> convertToUtf8(std::string_view bytes, const char* charset) {
    IconvDecoder decoder(charset);
    if (!decoder.known()) {
        return std::nullopt;
    }
    Utf8Sink counter;
    decoder.run(bytes, counter);
    std::string text;
    text.reserve(counter.size());
    Utf8Sink filler(&text);
    decoder.run(bytes, filler);
    return text;
}

std::string describeSeconds(std::chrono::milliseconds ms) {
    if (ms.count() % 1000 == 0) {
        return std::to_string(ms.count() / 1000) + " s";
    }
    return std::to_string(ms.count()) + " ms";
}

} // namespace

ScopedExchangeControl::ScopedExchangeControl(std::shared_ptr<const ExchangeControl> control)
    : m_previous(std::move(t_control)) {
    t_control = std::move(control);
}

ScopedExchangeControl::~ScopedExchangeControl() {
    t_control = std::move(m_previous);
}

Limits defaultLimits() {
    std::lock_guard lock(g_limitsMutex);
    return g_defaultLimits;
}

void setDefaultLimits(const Limits& limits) {
    std::lock_guard lock(g_limitsMutex);
    g_defaultLimits = limits;
}

namespace {

std::string decodeText(std::string bytes, std::string_view contentType) {
    const std::string_view view = bytes;
    if (view.starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
        return utf8Text(std::move(bytes));
    }
    if (view.starts_with("\xFF\xFE")) {
        return convertToUtf8(view.substr(2), "UTF-16LE").value_or(std::string());
    }
    if (view.starts_with("\xFE\xFF")) {
        return convertToUtf8(view.substr(2), "UTF-16BE").value_or(std::string());
    }
    const std::string charset = charsetOf(contentType);
    if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
        if (auto converted = convertToUtf8(view, charset.c_str())) {
            return std::move(*converted);
        }
    }
    return utf8Text(std::move(bytes));
}

} // namespace

bool takenAsUtf8(std::string_view contentType) {
    const std::string charset = charsetOf(contentType);
    return charset.empty() || charset == "utf-8" || charset == "utf8";
}

bool isCleanUtf8(std::string_view text) {
    Utf8Sink counter;
    const Utf8Findings found = scanUtf8(text, counter);
    return !found.nul && !found.invalid;
}

// A NUL would end the text early wherever it becomes a C string (a sender name, a widget's text), so every
// decoder leaves NULs out.
std::string decodeAnswer(std::string bytes, std::string_view contentType) {
    return decodeText(std::move(bytes), contentType);
}

namespace {

// A large answer asks for huge pages before it is written: thousands of 4 KiB page faults cost more than
// copying tens of megabytes on some virtual machines. Only advice: without it everything works the same.
void adviseHugePages([[maybe_unused]] std::string& answer) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(answer.data());
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + answer.capacity()) & ~(hugePage - 1);
    if (first < last) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

// A string of exactly that capacity holding the text: std::string::reserve may round a growth up to twice
// the old room, which for an answer's text is a great deal.
void reserveExactly(std::string& text, size_t capacity) {
    std::string room;
    room.reserve(capacity);
    room.append(text);
    text.swap(room);
    adviseHugePages(text);
}

// The sink of a text decoded as its answer streams in. The text's final length is not known until the end,
// and growing a string means holding the old and the new room at once, so the room is chosen once from the
// answer's announced length: the first bytes are decoded into a small string of their own, and once they
// show how many bytes of text an answer byte makes (or they turn out to be all of it) the text gets the
// room the whole answer will need, with a small margin when the ratio is not exactly one. Only an answer
// whose later bytes decode longer than its first ones, or one longer than announced, makes it grow again.
class StreamedTextSink final : public Utf8Sink {
public:
    // Answer bytes decoded before the room is chosen.
    static constexpr size_t kSampleBytes = size_t{256} << 10;

    StreamedTextSink() : Utf8Sink(&m_sample) {}

    void expectBytes(size_t total) { m_expected = total; }
    // Counts the answer bytes handed to the decoder so far; the room is chosen after the sample.
    void consumed(size_t bytes) {
        m_consumed += bytes;
        if (m_out == &m_sample && m_consumed >= kSampleBytes &&
            (m_expected == 0 || m_consumed < m_expected)) {
            settle();
        }
    }
    std::string take() {
        if (m_out == &m_sample) {
            m_sample.shrink_to_fit();
            return std::move(m_sample);
        }
        return std::move(m_text);
    }

private:
    size_t projected(double margin) const {
        const size_t sampled = std::max<size_t>(m_consumed, 1);
        if (m_out->size() == sampled && margin == 0) {
            return m_expected; // the text is the bytes so far
        }
        const double ratio = static_cast<double>(m_out->size()) / static_cast<double>(sampled);
        return static_cast<size_t>(ratio * static_cast<double>(m_expected) * (1.0 + margin)) + (64 << 10);
    }

    void settle() {
        const bool unchanged = m_sample.size() == m_consumed;
        const size_t room = m_expected == 0 ? m_sample.size() + m_sample.size() / 2
                                            : std::max(projected(unchanged ? 0.0 : 0.02), m_sample.size());
        m_text.reserve(room);
        adviseHugePages(m_text);
        m_text.append(m_sample);
        std::string().swap(m_sample);
        m_out = &m_text;
    }

    void makeRoom(size_t more) override {
        if (m_out == &m_sample) {
            return; // the sample grows as strings do
        }
        const size_t needed = m_text.size() + more;
        const size_t estimate = m_consumed < m_expected ? projected(0.05) : 0;
        reserveExactly(m_text, std::max({needed, estimate, m_text.size() + m_text.size() / 2}));
    }

    std::string m_sample;
    std::string m_text;
    size_t m_expected = 0;
    size_t m_consumed = 0;
};

} // namespace

struct AnswerDecoder::Impl {
    enum class Mode { Undecided, Utf8, Convert, Nothing };

    std::string contentType;
    Mode mode = Mode::Undecided;
    std::string carried; // the first bytes until the byte-order mark is known, then a cut-off character
    Utf8Scanner scanner;
    std::unique_ptr<IconvDecoder> converter;
    StreamedTextSink sink;

    // The same choice as for a whole answer: a byte-order mark first, then the Content-Type's charset.
    void decide() {
        const std::string_view head = carried;
        size_t bom = 0;
        const char* charset = nullptr;
        std::string named;
        if (head.starts_with("\xEF\xBB\xBF")) {
            bom = 3;
        } else if (head.starts_with("\xFF\xFE")) {
            bom = 2;
            charset = "UTF-16LE";
        } else if (head.starts_with("\xFE\xFF")) {
            bom = 2;
            charset = "UTF-16BE";
        } else if (!takenAsUtf8(contentType)) {
            named = charsetOf(contentType);
            charset = named.c_str();
        }
        mode = Mode::Utf8;
        if (charset != nullptr) {
            converter = std::make_unique<IconvDecoder>(charset);
            if (converter->known()) {
                converter->reset();
                mode = Mode::Convert;
            } else if (bom > 0) {
                mode = Mode::Nothing;
            }
        }
        carried.erase(0, bom);
    }

    // Decodes what it can of the carried bytes and the piece, and carries what a later piece completes.
    void decode(std::string_view piece, bool last) {
        std::string joined;
        std::string_view bytes = piece;
        if (!carried.empty()) {
            joined.reserve(carried.size() + piece.size());
            joined.append(carried).append(piece);
            bytes = joined;
        }
        size_t used = bytes.size();
        if (mode == Mode::Utf8) {
            used = scanner.scan(bytes, sink, last);
        } else if (mode == Mode::Convert) {
            used = converter->convert(bytes, sink, last);
        }
        carried.assign(bytes.substr(used));
    }

    void feed(std::string_view piece) {
        if (mode == Mode::Undecided) {
            const size_t take = std::min(piece.size(), 3 - carried.size());
            carried.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (carried.size() < 3) {
                return;
            }
            decide();
            sink.consumed(carried.size()); // a byte-order mark makes no text
        }
        decode(piece, false);
        sink.consumed(piece.size());
    }
};

AnswerDecoder::AnswerDecoder(std::string_view contentType) : m_impl(std::make_unique<Impl>()) {
    m_impl->contentType = std::string(contentType);
}

AnswerDecoder::~AnswerDecoder() = default;

void AnswerDecoder::expectBytes(std::size_t total) {
    m_impl->sink.expectBytes(total);
}

void AnswerDecoder::feed(std::string_view piece) {
    m_impl->feed(piece);
}

std::string AnswerDecoder::finish() {
    Impl& d = *m_impl;
    if (d.mode == Impl::Mode::Undecided) {
        d.decide();
    }
    d.decode({}, true);
    return d.sink.take();
}

struct Request::Impl {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    Limits limits;
    std::shared_ptr<const ExchangeControl> control;
    std::string method;
    std::string url;
    bool opened = false;
    bool sent = false;
    bool answered = false;
    bool keepBody = true;
    std::string answer;
    std::string contentType;
    char errorText[CURL_ERROR_SIZE] = {};

    // Set once the connection stands: a time-out after that is the low-speed limit, not the connect one.
    bool connected = false;
    bool tooLarge = false;
    bool cancelled = false;
    bool deadlinePassed = false;
    std::size_t bodySize = 0;
    std::size_t received = 0; // answer body bytes so far
    std::function<void(std::string_view)> bodyObserver;
    std::unique_ptr<AnswerDecoder> decoder; // made when the first body bytes arrive

    std::string headerContentType() const {
        char* value = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &value);
        return value != nullptr ? value : "";
    }

    ~Impl() {
        if (headers != nullptr) {
            curl_slist_free_all(headers);
        }
        if (curl != nullptr) {
            curl_easy_cleanup(curl);
        }
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t n = size * count;
        if (self->received + n > self->limits.maxAnswerBytes) {
            self->tooLarge = true;
            return 0; // aborts the transfer with CURLE_WRITE_ERROR
        }
        self->received += n;
        if (!self->keepBody) {
            if (self->bodyObserver) {
                self->bodyObserver(std::string_view(data, n));
            }
            return n;
        }
        if (!self->decoder) {
            // The headers are in: the answer's text is decoded as its body arrives, in room chosen from the
            // announced length within the limit.
            self->decoder = std::make_unique<AnswerDecoder>(self->headerContentType());
            curl_off_t announced = -1;
            curl_easy_getinfo(self->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0) {
                self->decoder->expectBytes(
                    std::min(static_cast<size_t>(announced), self->limits.maxAnswerBytes));
            }
        }
        self->decoder->feed(std::string_view(data, n));
        if (self->bodyObserver) {
            self->bodyObserver(std::string_view(data, n));
        }
        return n;
    }

    static int onConnected(void* user, char*, char*, int, int) {
        auto* self = static_cast<Impl*>(user);
        self->connected = true;
        return CURL_PREREQFUNC_OK;
    }

    // Called about once a second and whenever data moves: ends the exchange on a cancel or at the deadline.
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Impl*>(user);
        if (self->control) {
            if (!self->control->requestSent() && self->requestWentOut()) {
                self->control->markRequestSent();
            }
            if (self->control->cancelled() ||
                (self->control->cancelledUnlessSent() && !self->requestWentOut())) {
                self->cancelled = true;
                return 1; // aborts the transfer with CURLE_ABORTED_BY_CALLBACK
            }
            if (self->control->expired(Clock::now())) {
                self->deadlinePassed = true;
                return 1;
            }
        }
        return 0;
    }

    // The low-speed window in whole seconds, as libcurl takes it; never zero, which would switch it off.
    std::chrono::seconds lowSpeedTime() const {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.idleTimeout);
        return std::max(seconds, std::chrono::seconds(1));
    }

    template <typename T> void set(CURLoption option, T value) {
        const CURLcode rc = curl_easy_setopt(curl, option, value);
        if (rc != CURLE_OK) {
            throw HttpError(std::string("HTTP isteği hazırlanamadı: ") + curl_easy_strerror(rc));
        }
    }

    // Whether the whole request reached the connection: the head and every body byte were handed over.
    bool requestWentOut() const {
        if (!connected) {
            return false;
        }
        long headBytes = 0;
        curl_off_t bodyBytes = 0;
        curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &headBytes);
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &bodyBytes);
        return headBytes > 0 && bodyBytes >= static_cast<curl_off_t>(bodySize);
    }

    [[noreturn]] void fail(CURLcode rc) const {
        const bool sent = requestWentOut();
        if (cancelled) {
            throw HttpError(url + ": istek iptal edildi", sent);
        }
        if (deadlinePassed) {
            throw HttpError(url + ": istek için ayrılan süre doldu (time-out)", sent);
        }
        if (tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
            throw HttpError(url + ": yanıt " + std::to_string(limits.maxAnswerBytes) + " bayttan büyük",
                            sent);
        }
        if (rc == CURLE_OPERATION_TIMEDOUT && connected) {
            throw HttpError(url + ": sunucudan " + describeSeconds(lowSpeedTime()) +
                                " boyunca yanıt gelmedi ya da çok yavaş geldi (time-out)",
                            sent);
        }
        if (rc == CURLE_OPERATION_TIMEDOUT) {
            throw HttpError(url + ": bağlantı " + describeSeconds(limits.connectTimeout) +
                                " içinde kurulamadı (time-out)",
                            sent);
        }
        std::string description = url + ": " + curl_easy_strerror(rc);
        if (errorText[0] != '\0') {
            description += " (";
            description += errorText;
            description += ")";
        }
        throw HttpError(description, sent);
    }
};

Request::Request() : m_impl(std::make_unique<Impl>()) {
    initCurlOnce();
    m_impl->limits = defaultLimits();
    m_impl->control = t_control;
    m_impl->curl = curl_easy_init();
    if (m_impl->curl == nullptr) {
        throw HttpError("HTTP isteği oluşturulamadı");
    }
}

Request::~Request() = default;

Limits& Request::limits() {
    return m_impl->limits;
}

void Request::open(std::string_view method, std::string_view url) {
    if (method != "POST" && method != "GET") {
        throw HttpError("desteklenmeyen HTTP yöntemi: " + std::string(method));
    }
    const std::string urlText(url);
    if (urlText.empty()) {
        throw HttpError("adres boş");
    }
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        throw HttpError("HTTP isteği oluşturulamadı");
    }
    const CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, urlText.c_str(), 0);
    char* scheme = nullptr;
    if (rc == CURLUE_OK) {
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
    }
    const std::string schemeText = scheme != nullptr ? lowerAscii(scheme) : std::string();
    curl_free(scheme);
    curl_url_cleanup(parsed);
    if (rc != CURLUE_OK) {
        throw HttpError(urlText + ": geçersiz adres (" + curl_url_strerror(rc) + ")");
    }
    if (schemeText != "http" && schemeText != "https") {
        throw HttpError(urlText + ": desteklenmeyen adres türü");
    }
    m_impl->method = std::string(method);
    m_impl->url = urlText;
    m_impl->opened = true;
}

void Request::setBodyObserver(std::function<void(std::string_view)> observer) {
    m_impl->bodyObserver = std::move(observer);
}

void Request::setKeepBody(bool keep) {
    m_impl->keepBody = keep;
}

void Request::send(std::string_view body) {
    Impl& d = *m_impl;
    if (!d.opened) {
        throw HttpError("HTTP isteği açılmadan gönderildi");
    }
    if (d.sent) {
        throw HttpError(d.url + ": HTTP isteği ikinci kez gönderilemez");
    }
    d.sent = true;
    d.bodySize = d.method == "POST" ? body.size() : 0;
    if (d.control &&
        (d.control->cancelled() || d.control->cancelledUnlessSent() || d.control->expired(Clock::now()))) {
        d.cancelled = d.control->cancelled() || d.control->cancelledUnlessSent();
        d.deadlinePassed = !d.cancelled;
        d.fail(CURLE_ABORTED_BY_CALLBACK);
    }

    d.set(CURLOPT_URL, d.url.c_str());
    d.set(CURLOPT_PROTOCOLS_STR, "http,https");
    d.set(CURLOPT_ERRORBUFFER, d.errorText);
    d.set(CURLOPT_NOSIGNAL, 1L);
    // A proxy or login page that redirects is the answer itself; following it would send the POST again
    // or turn it into a GET behind the caller's back.
    d.set(CURLOPT_FOLLOWLOCATION, 0L);
    // One connection per exchange, so a POST can never be replayed on a connection that went stale.
    d.set(CURLOPT_FRESH_CONNECT, 1L);
    d.set(CURLOPT_FORBID_REUSE, 1L);
    d.set(CURLOPT_SSL_VERIFYPEER, 1L);
    d.set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!d.limits.caFile.empty()) {
        d.set(CURLOPT_CAINFO, d.limits.caFile.c_str());
    }
    d.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(d.limits.connectTimeout.count()));
    d.set(CURLOPT_TIMEOUT_MS, 0L);
    d.set(CURLOPT_LOW_SPEED_LIMIT, std::max(d.limits.minBytesPerSecond, 1L));
    d.set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(d.lowSpeedTime().count()));
    d.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(d.limits.maxAnswerBytes));
    d.set(CURLOPT_WRITEFUNCTION, &Impl::onBody);
    d.set(CURLOPT_WRITEDATA, &d);
    d.set(CURLOPT_PREREQFUNCTION, &Impl::onConnected);
    d.set(CURLOPT_PREREQDATA, &d);
    d.set(CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    d.set(CURLOPT_XFERINFODATA, &d);
    d.set(CURLOPT_NOPROGRESS, 0L);

    if (d.method == "POST") {
        d.set(CURLOPT_POST, 1L);
        d.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        d.set(CURLOPT_POSTFIELDS, body.data());
        // libcurl would label the body as a form; the request object sends text. "Expect:" keeps libcurl from
        // waiting for a 100 Continue that many servers never send.
        for (const char* header : {"Content-Type: text/plain; charset=UTF-8", "Expect:"}) {
            curl_slist* list = curl_slist_append(d.headers, header);
            if (list == nullptr) {
                throw HttpError("HTTP isteği hazırlanamadı");
            }
            d.headers = list;
        }
        d.set(CURLOPT_HTTPHEADER, d.headers);
    } else {
        d.set(CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(d.curl);
    if (rc != CURLE_OK) {
        d.decoder.reset();
        d.fail(rc);
    }
    d.contentType = d.headerContentType();
    if (d.keepBody) {
        d.answer = d.decoder ? d.decoder->finish() : AnswerDecoder(d.contentType).finish();
        d.decoder.reset();
    }
    d.answered = true;
}

const std::string& Request::responseText() const& {
    if (!m_impl->answered) {
        throw HttpError("HTTP isteğinin yanıtı yok");
    }
    return m_impl->answer;
}

std::string Request::responseText() && {
    if (!m_impl->answered) {
        throw HttpError("HTTP isteğinin yanıtı yok");
    }
    return std::move(m_impl->answer);
}

std::string Request::contentType() const {
    return m_impl->answered ? m_impl->contentType : std::string();
}

std::string post(std::string_view url, std::string_view body) {
    Request request;
    request.open("POST", url);
    request.send(body);
    return std::move(request).responseText();
}

} // namespace http
