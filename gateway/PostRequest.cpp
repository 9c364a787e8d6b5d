#include "gateway/PostRequest.h"

#include "common/State.h"
#include "gateway/Answers.h"
#include "platform/http/HttpRequest.h"

namespace mdlGenel {

std::string PostRequest(std::string_view body) {
    try {
        return http::post(GatewayUrl, body);
    } catch (...) {
        return std::string(gateway::code::Failed);
    }
}

} // namespace mdlGenel
