#pragma once

// The shared message-center exchange of the general module.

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
};

// PostRequest to a given address: safe on a worker thread, as it reads no program-wide state.
PostOutcome PostRequestTo(const std::string& url, std::string_view body);

} // namespace mdlGenel
