/*
 * Posts request bodies to the message center and turns every failure into the answer "-1".
 * PostRequest reads the program-wide GatewayUrl and keeps only the answer text of PostRequestTo.
 * PostRequestTo and PostRequestStreamed catch everything and let failedOutcome sort out what was
 * thrown. PostRequestStreamed hands the answer body to a callback instead of returning it.
 */
#include "gateway/PostRequest.h"

#include "common/State.h"
#include "gateway/Answers.h"
#include "platform/http/HttpRequest.h"

namespace mdlGenel {

namespace {

// The answer "-1" of an exchange that failed, with what the failure said; called while it is being handled.
PostOutcome failedOutcome() {
    // The bare throw rethrows the exception being handled, so this must be called only from inside
    // a catch block; called outside one, it ends the program.
    try {
        throw;
    } catch (const http::HttpError& failure) {
        // Only an HttpError knows whether the request had gone out, which becomes answerLost; any
        // other failure reports false.
        return {std::string(gateway::code::Failed), failure.requestSent(), true, failure.what(), {}};
    } catch (const std::exception& failure) {
        return {std::string(gateway::code::Failed), false, true, failure.what(), {}};
    } catch (...) {
        return {std::string(gateway::code::Failed), false, true, "?", {}};
    }
}

} // namespace

std::string PostRequest(std::string_view body) {
    return PostRequestTo(GatewayUrl, body).answer;
}

PostOutcome PostRequestTo(const std::string& url, std::string_view body) {
    try {
        return {http::post(url, body), false, false, {}, {}};
    } catch (...) {
        return failedOutcome();
    }
}

PostOutcome PostRequestStreamed(const std::string& url, std::string_view body,
                                std::function<void(std::string_view)> piece) {
    try {
        http::Request request;
        request.open("POST", url);
        // With the body not kept, the returned answer stays empty and the pieces reach only the
        // observer.
        request.setKeepBody(false);
        request.setBodyObserver(std::move(piece));
        request.send(body);
        return {std::string(), false, false, {}, request.contentType()};
    } catch (...) {
        return failedOutcome();
    }
}

} // namespace mdlGenel
