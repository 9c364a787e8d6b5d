#pragma once

// One report fetch from request to outcome, shared by the report form and the command line: the request of
// each of the three report kinds and of the message texts, the exchange with the message center, and what
// the answer is taken for (a list of report lines, the texts, a refusal, an unreachable center, a failed
// exchange). Neither side repeats these steps; each only says what an outcome looks like to its user
// through a FetchListener: the form with its message boxes and tabs, the command with its output and
// exit statuses.

#include "gateway/PostRequest.h"
#include "reports/ReportAnswers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

enum class FetchKind : std::uint8_t { Packet, DateRange, ByNumber, Texts };

// The account and the address a fetch uses, as they stood when it began: the exchange reads nothing else,
// so that it can run on a worker.
struct FetchAccount {
    std::string url;
    std::string name; // the account name of the requests
    std::string password;
    std::string clientId;

    // The stored account of this run.
    static FetchAccount current();
};

// What is asked for.
struct FetchRequest {
    FetchKind kind = FetchKind::Packet;
    std::string msgId;    // packet, texts
    std::string gsm;      // by number, texts
    std::string firstDay; // date range, by number: yyyy-MM-dd
    std::string lastDay;
    // The texts: the tab that asks, whose refusals read differently.
    TextsTab tab = TextsTab::ByNumber;

    static FetchRequest packet(std::string msgId);
    static FetchRequest dateRange(std::string firstDay, std::string lastDay);
    static FetchRequest byNumber(std::string gsm, std::string firstDay, std::string lastDay);
    static FetchRequest texts(std::string gsm, std::string msgId, TextsTab tab);
};

// The request body posted for a request.
std::string RequestBody(const FetchAccount& account, const FetchRequest& request);

struct FetchOutcome {
    enum class Kind : std::uint8_t {
        // Report lines to list, possibly none: answer.
        Lines,
        // The streamed answer was listed whole by the sink; nothing is left to list.
        Listed,
        // The message texts: texts.
        Texts,
        // The answer "-1" (for the packet and date-range reports also a failed exchange) or, for the
        // by-number report and the texts, a page beginning "<HTML>": the center cannot be reached. refusal
        // holds the fetch's message.
        Offline,
        // A code the fetch refuses: refusal holds its message, answer the answer.
        Refused,
        // The exchange failed, for the fetches that drive their own request (by number, texts): an
        // unexpected failure, failure its description. refusal holds the fetch's message for "-1".
        Dropped,
        // An HTML page the fetch does not refuse by itself: for the form data like any other answer (answer).
        Page,
        // An answer of one line that no refusal names (a code the fetch has no message for), or for the
        // packet report an answer without any line: answer.
        Code,
        // The texts: an answer without any message text, failure its description, answer the answer.
        NoTexts,
    };

    Kind kind = Kind::Lines;
    std::string answer;
    std::optional<Refusal> refusal;
    std::string failure;
    std::vector<std::string> texts;
};

// What the answer of an exchange is taken for.
FetchOutcome ClassifyAnswer(const FetchRequest& request, mdlGenel::PostOutcome posted);

// Posts the request and classifies its answer. Reads no program-wide state: safe on a worker.
FetchOutcome Fetch(const FetchAccount& account, const FetchRequest& request);

// Takes a report answer while it arrives, for an answer too large to hold (the command's listing).
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    // The next piece of the answer body, undecoded. Must not throw.
    virtual void take(std::string_view piece) = 0;
    // After the exchange: true when every line was listed by the sink; false when the answer goes the whole
    // way.
    virtual bool finish(std::string_view contentType) = 0;
    // The whole answer, decoded as every answer is.
    virtual std::string answer(std::string_view contentType) = 0;
};

// Fetch with the answer body going through the sink as it arrives: Listed when the sink listed it all,
// else the whole answer classified as Fetch classifies it.
FetchOutcome Fetch(const FetchAccount& account, const FetchRequest& request, AnswerSink& sink);

// How each side shows an outcome: one call per outcome, made by Deliver.
class FetchListener {
public:
    virtual ~FetchListener() = default;
    virtual void lines(const FetchOutcome& outcome) = 0;
    virtual void listed(const FetchOutcome& outcome) = 0;
    virtual void texts(const FetchOutcome& outcome) = 0;
    virtual void offline(const FetchOutcome& outcome) = 0;
    virtual void refused(const FetchOutcome& outcome) = 0;
    virtual void dropped(const FetchOutcome& outcome) = 0;
    virtual void page(const FetchOutcome& outcome) = 0;
    virtual void code(const FetchOutcome& outcome) = 0;
    virtual void noTexts(const FetchOutcome& outcome) = 0;
};

void Deliver(const FetchOutcome& outcome, FetchListener& listener);

} // namespace reports
