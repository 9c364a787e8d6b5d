// Memory held while an answer is decoded and while a whole exchange reads one, counted through operator new.

#include "AnswerSamples.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/LoopbackServer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr size_t kAnswerBytes = size_t{4} << 20;

// The most held at once while `work` runs, above what was held before it.
template <typename Work> size_t peakDuring(Work&& work) {
    const size_t before = testsupport::allocatedBytes();
    testsupport::resetAllocationPeak();
    work();
    return testsupport::allocationPeak() - before;
}

class AnswerMemory : public ::testing::TestWithParam<std::string> {};

} // namespace

// Decoding holds the answer and its text, nothing more: under two and a half times the answer's size.
TEST_P(AnswerMemory, DecodingHoldsTheAnswerAndItsTextOnly) {
    const testsupport::AnswerSample sample = testsupport::answerSample(GetParam(), kAnswerBytes);
    std::string bytes = sample.bytes;
    std::string text;
    const size_t peak = peakDuring([&] { text = http::decodeAnswer(std::move(bytes), sample.contentType); });
    EXPECT_FALSE(text.empty());
    EXPECT_LT(static_cast<double>(peak), 2.5 * static_cast<double>(sample.bytes.size()))
        << "peak " << peak << " for " << sample.bytes.size() << " bytes";
}

// The whole exchange decodes the body as it arrives: it never holds the answer and its text at once, only
// the text (in room chosen from the announced length) and pieces in flight; and the text is the one
// decoding the whole answer makes.
TEST_P(AnswerMemory, ExchangeHoldsItsTextOnly) {
    const testsupport::AnswerSample sample = testsupport::answerSample(GetParam(), kAnswerBytes);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + sample.contentType +
                             "\r\nContent-Length: " + std::to_string(sample.bytes.size()) +
                             "\r\nConnection: close\r\n\r\n";
    testsupport::ScriptedServer server([&](int fd) {
        testsupport::readRequest(fd);
        testsupport::writeAll(fd, head) && testsupport::writeAll(fd, sample.bytes);
    });
    const std::string url = server.url();
    std::string text;
    const size_t peak = peakDuring([&] { text = http::post(url, "x"); });
    EXPECT_TRUE(text == http::decodeAnswer(sample.bytes, sample.contentType));
    const double larger = static_cast<double>(std::max(sample.bytes.size(), text.size()));
    EXPECT_LT(static_cast<double>(peak), 1.1 * larger + static_cast<double>(1 << 20))
        << "peak " << peak << " for " << sample.bytes.size() << " bytes and " << text.size() << " of text";
}

INSTANTIATE_TEST_SUITE_P(Encodings, AnswerMemory, ::testing::ValuesIn(testsupport::answerEncodings()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = (c == ' ' || c == '-') ? '_' : c;
                             }
                             return name;
                         });
