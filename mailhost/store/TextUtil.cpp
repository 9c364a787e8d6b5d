/*
 * Converts raw message and vCard text into UTF-8, and moves line breaks between the item side's
 * CRLF form and the file side's LF form. decodeHeader unfolds a header value and scans it with
 * encodedWordAt; it gathers the bytes of adjacent encoded words that share a charset and passes
 * each run, and the plain text between runs, to toUtf8. toUtf8 tries the declared charset, then
 * UTF-8, then the fallback charset, and finally replaces the bytes that still do not fit.
 * toFileLines and fromFileLines convert line breaks in opposite directions, and singleLine
 * flattens text for one header line.
 */
#include "mailhost/store/TextUtil.h"

#include <glib.h>

#include <algorithm>
#include <optional>

namespace mailstore::text {

namespace {

bool isUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// On a conversion error `out` is left untouched; a result that converts but is not valid UTF-8 is
// still written to `out` and returns false, so toUtf8 moves on to its next guess.
bool convert(std::string_view raw, const char* from, std::string& out) {
    gsize written = 0;
    GError* error = nullptr;
    gchar* converted =
        g_convert(raw.data(), static_cast<gssize>(raw.size()), "UTF-8", from, nullptr, &written, &error);
    if (converted == nullptr) {
        g_clear_error(&error);
        return false;
    }
    out.assign(converted, written);
    g_free(converted);
    return isUtf8(out);
}

// The comparison ignores ASCII case, so "UTF-8" matches. An empty (undeclared) name counts as
// UTF-8, so such text skips the named conversion and is checked as UTF-8 first.
bool isUtf8Name(std::string_view charset) {
    std::string lower;
    for (char c : charset) {
        lower += g_ascii_tolower(c);
    }
    return lower.empty() || lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii";
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One encoded word "=?charset?encoding?text?=" starting at `at`: its charset (language suffix dropped),
// its decoded bytes and where it ends; nothing when the text there is no well-formed encoded word.
struct EncodedWord {
    std::string charset;
    std::string bytes;
    std::size_t end = 0;
};

// Example: "=?utf-8?Q?a_b?=" at 0 gives charsetEnd 7, payloadEnd 13, charset "utf-8", payload
// "a_b", end 15 and the bytes "a b".
std::optional<EncodedWord> encodedWordAt(std::string_view text, std::size_t at) {
    if (!text.substr(at).starts_with("=?")) {
        return std::nullopt;
    }
    std::size_t charsetEnd = text.find('?', at + 2);
    // Exactly one encoding letter must sit between the second and third question marks.
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= text.size() ||
        text[charsetEnd + 2] != '?') {
        return std::nullopt;
    }
    std::size_t payloadEnd = text.find("?=", charsetEnd + 3);
    if (payloadEnd == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view charset = text.substr(at + 2, charsetEnd - at - 2);
    std::string_view payload = text.substr(charsetEnd + 3, payloadEnd - charsetEnd - 3);
    char encoding = g_ascii_toupper(text[charsetEnd + 1]);
    if (charset.empty() || charset.find_first_of(" \t") != std::string_view::npos ||
        payload.find_first_of(" \t?") != std::string_view::npos || (encoding != 'B' && encoding != 'Q')) {
        return std::nullopt;
    }
    EncodedWord word;
    // A language suffix such as "utf-8*tr" leaves "utf-8".
    word.charset = std::string(charset.substr(0, charset.find('*')));
    word.end = payloadEnd + 2;
    if (encoding == 'B') {
        gsize length = 0;
        guchar* bytes = g_base64_decode(std::string(payload).c_str(), &length);
        word.bytes.assign(reinterpret_cast<const char*>(bytes), length);
        g_free(bytes);
    } else {
        for (std::size_t i = 0; i < payload.size(); ++i) {
            if (payload[i] == '_') {
                word.bytes += ' ';
            } else if (payload[i] == '=' && i + 2 < payload.size() && g_ascii_isxdigit(payload[i + 1]) &&
                       g_ascii_isxdigit(payload[i + 2])) {
                word.bytes += static_cast<char>(g_ascii_xdigit_value(payload[i + 1]) * 16 +
                                                g_ascii_xdigit_value(payload[i + 2]));
                i += 2;
            } else {
                word.bytes += payload[i];
            }
        }
    }
    return word;
}

} // namespace

std::string decodeHeader(std::string_view raw) {
    std::string value;
    // Dropping CR and LF undoes folding; the blank that began each continuation line stays in the
    // text.
    for (char c : raw) {
        if (c != '\r' && c != '\n') {
            value += c;
        }
    }
    std::size_t first = 0;
    while (first < value.size() && isBlank(value[first])) {
        ++first;
    }
    std::size_t last = value.size();
    while (last > first && isBlank(value[last - 1])) {
        --last;
    }
    std::string_view text = std::string_view(value).substr(first, last - first);

    std::string out;
    std::string plain; // text since the last encoded word
    std::string pendingCharset;
    std::string pendingBytes;
    bool pending = false;
    // Converts a whole run of same-charset words at once, so a multibyte character split across
    // two words comes out whole.
    auto flush = [&] {
        if (pending) {
            out += toUtf8(pendingBytes, pendingCharset);
            pendingBytes.clear();
            pending = false;
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        std::optional<EncodedWord> word = encodedWordAt(text, i);
        if (!word) {
            plain += text[i++];
            continue;
        }
        bool onlyBlanks = std::all_of(plain.begin(), plain.end(), isBlank);
        // Text between two encoded words that is only blanks is dropped; any other text ends the
        // run and goes out as raw text with no declared charset.
        if (!(pending && onlyBlanks)) {
            flush();
            out += toUtf8(plain, "");
        } else if (g_ascii_strcasecmp(pendingCharset.c_str(), word->charset.c_str()) != 0) {
            flush();
        }
        plain.clear();
        pendingCharset = word->charset;
        pendingBytes += word->bytes;
        pending = true;
        i = word->end;
    }
    flush();
    out += toUtf8(plain, "");
    return out;
}

// A named charset that fails, for example because iconv does not know it, falls through to the
// UTF-8 check. A lone byte 0xFC with no charset fails that check and goes on to the fallback
// conversion.
std::string toUtf8(std::string_view raw, std::string_view charset) {
    std::string out;
    if (!isUtf8Name(charset) && convert(raw, std::string(charset).c_str(), out)) {
        return out;
    }
    if (isUtf8(raw)) {
        return std::string(raw);
    }
    if (convert(raw, kFallbackCharset, out)) {
        return out;
    }
    // g_utf8_make_valid replaces each invalid sequence with U+FFFD, so this step always yields
    // UTF-8.
    gchar* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
    out = valid;
    g_free(valid);
    return out;
}

// A CRLF pair becomes one blank, not two: "a\r\nb" gives "a b".
std::string singleLine(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        out += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    return out;
}

// CRLF and a lone CR both become LF: "a\r\nb" gives "a\nb\n", and empty text gives "\n".
std::string toFileLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += '\n';
        } else {
            out += text[i];
        }
    }
    // Mail programs end a message with a line break; fromFileLines drops exactly this one again.
    out += '\n';
    return out;
}

// Drops only one final break: "a\nb\n" gives "a\r\nb", while "a\n\n" keeps one break and gives
// "a\r\n".
std::string fromFileLines(std::string_view text) {
    if (text.ends_with("\r\n")) {
        text.remove_suffix(2);
    } else if (text.ends_with('\n') || text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace mailstore::text
