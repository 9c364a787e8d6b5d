// Report answers: the refusal tests of every fetch, what the shared fetch takes an answer for, the line
// loops that read status lines and sent-message lines into a report list, and the message-text answer.

#include "FuzzCheck.h"
#include "reports/MessageTexts.h"
#include "reports/ReportAnswers.h"
#include "reports/ReportFetch.h"
#include "reports/ReportList.h"

#include <algorithm>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer = fuzz::textOf(data, size);
    reports::packetRefusal(answer);
    reports::dateRangeRefusal(answer);
    reports::numberRefusal(answer);
    reports::textsRefusal(answer, reports::TextsTab::Packet);
    reports::textsRefusal(answer, reports::TextsTab::ByNumber);
    for (const reports::FetchRequest& request :
         {reports::FetchRequest::packet("1"), reports::FetchRequest::dateRange("2026-01-01", "2026-01-02"),
          reports::FetchRequest::byNumber("5321111111", "2026-01-01", "2026-01-02"),
          reports::FetchRequest::texts("5321111111", "1", reports::TextsTab::ByNumber)}) {
        mdlGenel::PostOutcome posted;
        posted.answer = std::string(answer);
        const reports::FetchOutcome outcome = reports::ClassifyAnswer(request, std::move(posted));
        using Kind = reports::FetchOutcome::Kind;
        // The answer reaches whoever shows it as it came; refusals, and only they, carry their message.
        FUZZ_CHECK(outcome.answer == answer);
        FUZZ_CHECK(outcome.refusal.has_value() ==
                   (outcome.kind == Kind::Offline || outcome.kind == Kind::Refused));
        FUZZ_CHECK((outcome.kind == Kind::Texts) == !outcome.texts.empty());
    }

    const auto lineFeeds = std::count(answer.begin(), answer.end(), '\n');
    FUZZ_CHECK(reports::countLines(answer) == lineFeeds);

    std::int32_t total = 0;
    std::int32_t done = 0;
    const bool cancel = false;
    reports::LineProgress progress{total, done, cancel, {}};
    try {
        db::Recordset list = reports::CreateFields1();
        reports::StatusCounts counts;
        FUZZ_CHECK(reports::listStatusLines(answer, list, counts, progress));
        // Every line became a row and was counted in one class.
        FUZZ_CHECK(done == lineFeeds);
        std::int64_t counted = 0;
        for (std::int64_t n : counts.byClass) {
            counted += n;
        }
        FUZZ_CHECK(counted == lineFeeds);
    } catch (const std::exception&) {
        // A line the loop cannot read; the rows before it stay.
        FUZZ_CHECK(done < lineFeeds);
    }
    done = 0;
    try {
        db::Recordset list = reports::CreateFields1();
        reports::listSentMessageLines(answer, list, progress);
        FUZZ_CHECK(done == lineFeeds);
    } catch (const std::exception&) {
        FUZZ_CHECK(done <= lineFeeds);
    }

    std::vector<std::string> texts;
    try {
        texts = reports::messageTexts(answer);
        FUZZ_CHECK(!texts.empty());
    } catch (const std::runtime_error&) {
        // No msgbody, or no XML: the fetch's failure.
    }
    if (!texts.empty()) {
        // The box shows every text.
        const reports::FetchMessage shown = reports::textsDisplay("4711", "5321112233", texts);
        std::size_t from = 0;
        for (const std::string& text : texts) {
            from = shown.text.find(text, from);
            FUZZ_CHECK(from != std::string::npos);
            from += text.size();
        }
    }
    return 0;
}
