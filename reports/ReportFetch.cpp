/*
 * Builds, posts and classifies the four report fetches. A FetchRequest made by one of its named
 * constructors chooses its body through RequestBody, and Fetch posts that body to the account's
 * URL. ClassifyAnswer then sorts the result into one FetchOutcome kind, attaching the refusal, the
 * parsed texts or the failure text. Deliver calls the listener method for that kind. The streamed
 * Fetch feeds the answer to an AnswerSink piece by piece and classifies it only when the sink's
 * finish returns false.
 */
#include "reports/ReportFetch.h"

#include "common/State.h"
#include "gateway/Answers.h"
#include "gateway/RequestBodies.h"
#include "reports/MessageTexts.h"

#include <exception>
#include <utility>

namespace reports {

namespace {

using Kind = FetchOutcome::Kind;

FetchOutcome outcome(Kind kind, std::string answer, std::optional<Refusal> refusal = std::nullopt) {
    FetchOutcome made;
    made.kind = kind;
    made.answer = std::move(answer);
    made.refusal = std::move(refusal);
    return made;
}

// Each refusal function trims the answer itself, so the untrimmed text can be passed here.
std::optional<Refusal> refusalOf(const FetchRequest& request, std::string_view answer) {
    switch (request.kind) {
    case FetchKind::Packet:
        return packetRefusal(answer);
    case FetchKind::DateRange:
        return dateRangeRefusal(answer);
    case FetchKind::ByNumber:
        return numberRefusal(answer);
    case FetchKind::Texts:
        return textsRefusal(answer, request.tab);
    }
    return std::nullopt;
}

// The by-number report and the texts drive their own request: a failed exchange is theirs to report as a
// failure, and only an answer that reads "-1" is the center's. The packet and date-range reports ask
// through the gateway client, for which every failed exchange is the answer "-1".
bool ownsItsExchange(FetchKind kind) {
    return kind == FetchKind::ByNumber || kind == FetchKind::Texts;
}

} // namespace

// Reads the program-wide account state at call time, so a later change to it needs a new
// FetchAccount.
FetchAccount FetchAccount::current() {
    return {mdlGenel::GatewayUrl, mdlGenel::AccountName(), mdlGenel::AccountPassword, gateway::ClientID()};
}

FetchRequest FetchRequest::packet(std::string msgId) {
    FetchRequest request;
    request.kind = FetchKind::Packet;
    request.msgId = std::move(msgId);
    return request;
}

FetchRequest FetchRequest::dateRange(std::string firstDay, std::string lastDay) {
    FetchRequest request;
    request.kind = FetchKind::DateRange;
    request.firstDay = std::move(firstDay);
    request.lastDay = std::move(lastDay);
    return request;
}

FetchRequest FetchRequest::byNumber(std::string gsm, std::string firstDay, std::string lastDay) {
    FetchRequest request;
    request.kind = FetchKind::ByNumber;
    request.gsm = std::move(gsm);
    request.firstDay = std::move(firstDay);
    request.lastDay = std::move(lastDay);
    return request;
}

// Only texts sets tab; refusalOf reads tab only for the Texts kind.
FetchRequest FetchRequest::texts(std::string gsm, std::string msgId, TextsTab tab) {
    FetchRequest request;
    request.kind = FetchKind::Texts;
    request.gsm = std::move(gsm);
    request.msgId = std::move(msgId);
    request.tab = tab;
    return request;
}

std::string RequestBody(const FetchAccount& account, const FetchRequest& request) {
    namespace body = gateway::body;
    switch (request.kind) {
    case FetchKind::Packet:
        return body::action11(account.name, account.password, account.clientId, request.msgId);
    case FetchKind::DateRange:
        return body::action17(account.name, account.password, account.clientId, request.firstDay,
                              request.lastDay);
    case FetchKind::ByNumber:
        // The by-number and texts bodies carry no client ID, unlike the packet and date-range
        // bodies.
        return body::action14(account.name, account.password, request.gsm, request.firstDay, request.lastDay);
    case FetchKind::Texts:
        return body::action15(account.name, account.password, request.gsm, request.msgId);
    }
    return {};
}

FetchOutcome ClassifyAnswer(const FetchRequest& request, mdlGenel::PostOutcome posted) {
    const FetchKind kind = request.kind;
    if (posted.failed && ownsItsExchange(kind)) {
        // A failed exchange of these two fetches still gets the offline refusal, made by
        // classifying code "-1", along with whatever answer was posted. An empty failure text
        // becomes "?", so this path always has one.
        FetchOutcome made = outcome(Kind::Dropped, std::move(posted.answer), refusalOf(request, "-1"));
        made.failure = posted.failure.empty() ? std::string("?") : std::move(posted.failure);
        return made;
    }
    // For the packet and date-range fetches, a failed exchange is rewritten to code::Failed and
    // then classified like that answer, so it ends as Offline.
    std::string answer = posted.failed ? std::string(gateway::code::Failed) : std::move(posted.answer);
    // A code is read without the blanks and line breaks around it.
    const std::string_view code = gateway::trimmedAnswer(answer);
    std::optional<Refusal> refusal = refusalOf(request, answer);
    // Offline is tested before Refused, so the offline refusal stays attached to an Offline
    // outcome. An answer starting with an HTML tag counts as offline only for the fetches that own
    // their exchange.
    if (code == gateway::code::Failed || (ownsItsExchange(kind) && gateway::startsWithHtmlTag(code))) {
        return outcome(Kind::Offline, std::move(answer), std::move(refusal));
    }
    if (refusal) {
        return outcome(Kind::Refused, std::move(answer), std::move(refusal));
    }
    // A texts answer that is not refused never reaches the page or code tests; when messageTexts
    // throws, it becomes NoTexts with that message as its failure.
    if (kind == FetchKind::Texts) {
        FetchOutcome made = outcome(Kind::Texts, std::move(answer));
        try {
            made.texts = messageTexts(made.answer);
        } catch (const std::exception& error) {
            made.kind = Kind::NoTexts;
            made.failure = error.what();
        }
        return made;
    }
    // An HTML tag anywhere in the answer makes it a Page, including a page that does not start at
    // the front for the by-number fetch.
    if (gateway::containsHtmlTag(answer)) {
        return outcome(Kind::Page, std::move(answer));
    }
    // A report is lines: an answer of one line, blanks and line breaks around it aside, is a code; for the
    // packet report even nothing at all says that no report came.
    if ((!code.empty() && code.find('\n') == std::string_view::npos) ||
        (kind == FetchKind::Packet && code.empty())) {
        return outcome(Kind::Code, std::move(answer));
    }
    // An empty answer of the date-range or by-number fetch falls through to Lines, as does any
    // answer of several lines.
    return outcome(Kind::Lines, std::move(answer));
}

FetchOutcome Fetch(const FetchAccount& account, const FetchRequest& request) {
    return ClassifyAnswer(request, mdlGenel::PostRequestTo(account.url, RequestBody(account, request)));
}

FetchOutcome Fetch(const FetchAccount& account, const FetchRequest& request, AnswerSink& sink) {
    mdlGenel::PostOutcome posted = mdlGenel::PostRequestStreamed(
        account.url, RequestBody(account, request), [&sink](std::string_view piece) { sink.take(piece); });
    // A failed post is classified as it is, without asking the sink for an answer.
    if (posted.failed) {
        return ClassifyAnswer(request, std::move(posted));
    }
    // When finish returns true, the fetch ends as Listed with no answer text, so no refusal or
    // code is checked; otherwise the sink's text is classified as usual.
    if (sink.finish(posted.contentType)) {
        return outcome(Kind::Listed, {});
    }
    posted.answer = sink.answer(posted.contentType);
    return ClassifyAnswer(request, std::move(posted));
}

void Deliver(const FetchOutcome& outcome, FetchListener& listener) {
    // Exactly one listener method runs for each of the nine kinds, and a value outside them calls
    // none.
    switch (outcome.kind) {
    case Kind::Lines:
        listener.lines(outcome);
        return;
    case Kind::Listed:
        listener.listed(outcome);
        return;
    case Kind::Texts:
        listener.texts(outcome);
        return;
    case Kind::Offline:
        listener.offline(outcome);
        return;
    case Kind::Refused:
        listener.refused(outcome);
        return;
    case Kind::Dropped:
        listener.dropped(outcome);
        return;
    case Kind::Page:
        listener.page(outcome);
        return;
    case Kind::Code:
        listener.code(outcome);
        return;
    case Kind::NoTexts:
        listener.noTexts(outcome);
        return;
    }
}

} // namespace reports
