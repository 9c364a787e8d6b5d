/*
 * Builds native-messaging frames, splits a message that is too long into chunk messages, and reads
 * frames back. frame puts the length in front of the text. splitMessage cuts the JSON only at
 * UTF-8 boundaries and escapes each piece as a JSON string. FrameReader::next reads the length
 * first, then either reads the text or skips it, so that the next call starts at the following
 * frame. A readable cancel descriptor ends a read in progress.
 */
#include "tbhost/NativeMessaging.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace tbhost {

namespace {

// The JSON string literal for `text` (quotes included), escaping what JSON requires.
std::string jsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static const char* const hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// How many bytes of text from `from`, at most `most`, end on a UTF-8 sequence boundary.
std::size_t cutAtBoundary(const std::string& text, std::size_t from, std::size_t most) {
    std::size_t end = std::min(text.size(), from + most);
    // A continuation byte has the form 10xxxxxx; end steps back past such bytes so that the cut
    // falls just before a lead byte; at the end of the text no step is needed.
    while (end > from && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end - from;
}

} // namespace

std::string frame(const std::string& json) {
    const auto length = static_cast<std::uint32_t>(json.size());
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    bytes += json;
    return bytes;
}

std::vector<std::string> splitMessage(const std::string& json, const std::string& chunkId,
                                      std::size_t limit) {
    if (json.size() <= limit) {
        return {json};
    }
    // Escaping may double a piece (quotes and backslashes) or worse for control bytes: a piece is taken at
    // most a third of the limit, then halved until its message fits.
    const std::size_t room = limit > 256 ? limit - 256 : limit / 2;
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < json.size();) {
        // A first try takes a third of room (349440 bytes for a 1 MB limit), which fits even if
        // every byte needs doubling; text full of control bytes grows sixfold and is halved below.
        std::size_t take = cutAtBoundary(json, at, std::max<std::size_t>(room / 3, 4));
        std::string piece;
        for (;;) {
            piece = jsonString(std::string_view(json).substr(at, take));
            if (piece.size() <= room || take <= 4) {
                break;
            }
            take = cutAtBoundary(json, at, take / 2);
        }
        pieces.push_back(std::move(piece));
        at += take;
    }
    std::vector<std::string> messages;
    const std::string parts = std::to_string(pieces.size());
    // Parts are numbered from 0, so three pieces give parts 0, 1 and 2, each with "parts":3.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        messages.push_back("{\"chunk\":" + jsonString(chunkId) + ",\"part\":" + std::to_string(i) +
                           ",\"parts\":" + parts + ",\"data\":" + pieces[i] + "}");
    }
    return messages;
}

bool FrameReader::readFully(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // poll waits on both descriptors with no timeout; a readable cancel descriptor fails the
        // read, which next reports as End.
        if (m_cancel >= 0) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_cancel, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            if (fds[1].revents != 0) {
                return false;
            }
        }
        // A result of 0 (end of input) or any error other than an interrupt fails the read; a
        // short read loops for the rest.
        const ssize_t got = ::read(m_fd, buffer + done, size - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool FrameReader::skip(std::uint64_t size) {
    char buffer[65536];
    while (size > 0) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof buffer));
        if (!readFully(buffer, step)) {
            return false;
        }
        size -= step;
    }
    return true;
}

FrameReader::Result FrameReader::next() {
    Result result;
    std::uint32_t length = 0;
    if (!readFully(reinterpret_cast<char*>(&length), sizeof length)) {
        return result;
    }
    // The oversized bytes are read and dropped so the stream stays aligned on frames; if the input
    // ends inside them, End is returned instead of Oversized.
    if (length > m_max) {
        if (!skip(length)) {
            return result;
        }
        result.kind = Result::Oversized;
        result.size = length;
        return result;
    }
    result.text.resize(length);
    if (!readFully(result.text.data(), length)) {
        result.text.clear();
        return result;
    }
    result.kind = Result::Message;
    return result;
}

bool writeFully(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A partial write loops for the rest; a write of 0 or an error such as a closed pipe
        // returns false.
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace tbhost
