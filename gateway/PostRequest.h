#pragma once

// The shared message-center exchange of the general module.

#include <functional>
#include <string>
#include <string_view>

namespace mdlGenel {

// POSTs the body to GatewayUrl with a fresh request object and returns the answer text unchanged, whatever
// the status; "-1" when the exchange fails in any way. Shows nothing and never retries.
std::string PostRequest(std::string_view body);

// What one exchange gave: the answer text ("-1" when it failed), and whether a failure came after the whole
// request had gone out, so that the server may have acted on it without the answer reaching us.
struct PostOutcome {
    std::string answer;
    bool answerLost = false;
    // Whether the exchange failed (answer is then "-1"), and what the failure said: callers that take a
    // failure for one of their own, rather than for the answer "-1", tell the two apart by it.
    bool failed = false;
    std::string failure;
    // The answer's Content-Type header value, which says how its bytes are decoded.
    std::string contentType;
};

// PostRequest to a given address: safe on a worker thread, as it reads no program-wide state.
PostOutcome PostRequestTo(const std::string& url, std::string_view body);

// PostRequestTo for an answer too large to hold: each piece of the answer body goes to `piece` as it
// arrives, undecoded, and nothing of it is kept. The outcome's answer is "-1" when the exchange failed and
// empty otherwise; its contentType tells how to decode the bytes. `piece` must not throw.
PostOutcome PostRequestStreamed(const std::string& url, std::string_view body,
                                std::function<void(std::string_view)> piece);

} // namespace mdlGenel
