// The bridge's native-messaging input: frames read from Thunderbird, and the chunk messages a long message
// is split into, which the extension joins again.
#include "FuzzCheck.h"
#include "tbhost/NativeMessaging.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <utf8.h>

namespace {

// The input as a file to read frames from, at its start.
class InputFile {
public:
    explicit InputFile(std::string_view bytes) : fd(::memfd_create("frames", 0)) {
        if (fd < 0 || !tbhost::writeFully(fd, std::string(bytes)) || ::lseek(fd, 0, SEEK_SET) != 0) {
            throw std::runtime_error("memfd failed");
        }
    }
    ~InputFile() { ::close(fd); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    int fd;
};

constexpr std::size_t kMax = 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::textOf(data, size);

    // Every byte is accounted for: each frame is a length and its text (or the length skipped), and the
    // reading ends at the end of input.
    {
        InputFile file(input);
        tbhost::FrameReader reader(file.fd, kMax);
        std::size_t consumed = 0;
        for (;;) {
            const tbhost::FrameReader::Result frame = reader.next();
            if (frame.kind == tbhost::FrameReader::Result::End) {
                FUZZ_CHECK(frame.text.empty());
                break;
            }
            if (frame.kind == tbhost::FrameReader::Result::Message) {
                FUZZ_CHECK(frame.text.size() <= kMax);
                FUZZ_CHECK(input.substr(consumed + 4, frame.text.size()) == frame.text);
                FUZZ_CHECK(tbhost::frame(frame.text) == input.substr(consumed, frame.text.size() + 4));
                consumed += 4 + frame.text.size();
            } else {
                FUZZ_CHECK(frame.size > kMax);
                consumed += 4 + frame.size;
            }
            FUZZ_CHECK(consumed <= input.size());
        }
    }

    // A message split into chunks comes back whole when the chunks' data are joined.
    if (!utf8::is_valid(input.begin(), input.end())) {
        return 0;
    }
    const std::string json(input);
    const std::size_t limit = 300;
    const std::vector<std::string> messages = tbhost::splitMessage(json, "c1", limit);
    if (messages.size() == 1 && messages.front() == json) {
        FUZZ_CHECK(json.size() <= limit);
        return 0;
    }
    QByteArray joined;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        FUZZ_CHECK(messages[i].size() <= limit);
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(messages[i]), &error);
        FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
        const QJsonObject chunk = document.object();
        FUZZ_CHECK(chunk.value(QLatin1String("chunk")).toString() == QLatin1String("c1"));
        FUZZ_CHECK(chunk.value(QLatin1String("part")).toInt(-1) == static_cast<int>(i));
        FUZZ_CHECK(chunk.value(QLatin1String("parts")).toInt(-1) == static_cast<int>(messages.size()));
        joined += chunk.value(QLatin1String("data")).toString().toUtf8();
    }
    FUZZ_CHECK(joined.toStdString() == json);
    return 0;
}
