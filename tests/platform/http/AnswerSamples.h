#pragma once

// Status-list answers of a given size in each encoding a message center may use: a number, a status digit
// and Turkish text on every line. Header-only; shared by the memory test and the memory benchmark.

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct AnswerSample {
    std::string bytes;       // what the server sends
    std::string contentType; // its Content-Type
};

inline constexpr std::string_view kAnswerLine = "5321234567 2 Gönderildi Şükrü Işık\n";

// The encodings: "utf-8", "utf-8 bom", "utf-8 nul", "invalid utf-8" (Windows-1254 bytes without a charset),
// "windows-1254", "iso-8859-9", "utf-16le bom", "utf-16be bom".
inline std::vector<std::string> answerEncodings() {
    return {"utf-8",        "utf-8 bom",  "utf-8 nul",    "invalid utf-8",
            "windows-1254", "iso-8859-9", "utf-16le bom", "utf-16be bom"};
}

inline std::string encodedLine(const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("no converter for ") + charset);
    }
    std::string out(kAnswerLine.size() * 4, '\0');
    char* in = const_cast<char*>(kAnswerLine.data());
    size_t inLeft = kAnswerLine.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// An answer of at least `size` bytes in the encoding, built in place without a larger copy.
inline AnswerSample answerSample(std::string_view encoding, size_t size) {
    std::string line(kAnswerLine);
    std::string prefix;
    std::string contentType = "text/plain";
    if (encoding == "utf-8 bom") {
        prefix = "\xEF\xBB\xBF";
    } else if (encoding == "utf-8 nul") {
        line.insert(11, 1, '\0');
    } else if (encoding == "invalid utf-8") {
        line = encodedLine("WINDOWS-1254");
    } else if (encoding == "windows-1254" || encoding == "iso-8859-9") {
        line = encodedLine(encoding == "windows-1254" ? "WINDOWS-1254" : "ISO-8859-9");
        contentType = "text/plain; charset=" + std::string(encoding);
    } else if (encoding == "utf-16le bom") {
        prefix = "\xFF\xFE";
        line = encodedLine("UTF-16LE");
    } else if (encoding == "utf-16be bom") {
        prefix = "\xFE\xFF";
        line = encodedLine("UTF-16BE");
    } else if (encoding != "utf-8") {
        throw std::runtime_error("unknown encoding " + std::string(encoding));
    }
    AnswerSample sample;
    sample.contentType = contentType;
    const size_t lines = (size - std::min(size, prefix.size()) + line.size() - 1) / line.size();
    sample.bytes.reserve(prefix.size() + lines * line.size());
    sample.bytes += prefix;
    for (size_t i = 0; i < lines; ++i) {
        sample.bytes += line;
    }
    return sample;
}

} // namespace testsupport
