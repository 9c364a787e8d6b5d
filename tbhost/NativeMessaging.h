#pragma once

// Native messaging as Thunderbird speaks it on a program's standard input and output: each message is a
// 32-bit length in the machine's byte order followed by that many bytes of UTF-8 JSON. Thunderbird takes
// messages of at most 1 MB from the program; a larger one goes as several chunk messages that the
// extension joins again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tbhost {

// The most Thunderbird accepts from the program in one message.
inline constexpr std::size_t kMaxOutgoingMessage = 1024 * 1024;
// The most the bridge reads as one message from Thunderbird; a longer one is skipped and answered with an
// error.
inline constexpr std::size_t kMaxIncomingMessage = 64 * 1024 * 1024;

// The bytes of one frame: the length, then the text.
std::string frame(const std::string& json);

// The frames that carry `json`: the message itself when it fits in `limit` bytes, otherwise chunk
// messages {"chunk":id,"part":i,"parts":n,"data":"..."} each under the limit, whose data joined in order
// is `json`. No chunk cuts a UTF-8 sequence.
std::vector<std::string> splitMessage(const std::string& json, const std::string& chunkId,
                                      std::size_t limit = kMaxOutgoingMessage);

// Reads frames from a file descriptor, blocking.
class FrameReader {
public:
    // A readable cancelFd (when given) ends the reading as the end of input does.
    explicit FrameReader(int fd, std::size_t maxMessage = kMaxIncomingMessage, int cancelFd = -1)
        : m_fd(fd), m_max(maxMessage), m_cancel(cancelFd) {}

    struct Result {
        enum Kind { Message, Oversized, End } kind = End;
        std::string text;       // Message: the message's bytes
        std::uint64_t size = 0; // Oversized: the announced length (its bytes have been skipped)
    };
    // The next frame; End at end of input, also when the input ends inside a frame.
    Result next();

private:
    bool readFully(char* buffer, std::size_t size);
    bool skip(std::uint64_t size);

    int m_fd;
    std::size_t m_max;
    int m_cancel;
};

// Writes whole frames to a file descriptor; false once the other side is gone.
bool writeFully(int fd, const std::string& bytes);

} // namespace tbhost
