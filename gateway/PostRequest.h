#pragma once

// The shared message-center exchange of the general module.

#include <string>
#include <string_view>

namespace mdlGenel {

// POSTs the body to GatewayUrl with a fresh request object and returns the answer text unchanged, whatever
// the status; "-1" when the exchange fails in any way. Shows nothing and never retries.
std::string PostRequest(std::string_view body);

} // namespace mdlGenel
