// What the shared report fetch takes each answer for, kind by kind, without a center: the rows below are the
// answers whose reading differs between the fetches (a failed exchange, "-1", a page, a padded code,
// nothing).

#include "reports/ReportFetch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = reports::FetchOutcome::Kind;
using reports::FetchKind;
using reports::FetchRequest;
using reports::TextsTab;

FetchRequest requestOf(FetchKind kind) {
    switch (kind) {
    case FetchKind::Packet:
        return FetchRequest::packet("4711");
    case FetchKind::DateRange:
        return FetchRequest::dateRange("2026-03-01", "2026-03-14");
    case FetchKind::ByNumber:
        return FetchRequest::byNumber("5321111111", "2026-03-01", "2026-03-14");
    case FetchKind::Texts:
        return FetchRequest::texts("5321111111", "4711", TextsTab::ByNumber);
    }
    return {};
}

mdlGenel::PostOutcome answered(std::string answer) {
    mdlGenel::PostOutcome posted;
    posted.answer = std::move(answer);
    return posted;
}

mdlGenel::PostOutcome dropped() {
    mdlGenel::PostOutcome posted;
    posted.answer = "-1";
    posted.failed = true;
    posted.failure = "Connection reset by peer";
    return posted;
}

TEST(ReportFetchTest, EachAnswerIsTakenForWhatItsFetchMakesOfIt) {
    const std::string page = "<HTML><BODY>Proxy</BODY></HTML>";
    const std::string lowerPage = "<p>\n<html>\n";
    const std::string lines = "  5321111111 3\n  5322222222 5\n";
    const std::string texts = "<MsgReport><msgbody>Merhaba</msgbody></MsgReport>";
    struct Row {
        FetchKind kind;
        mdlGenel::PostOutcome posted;
        Kind outcome;
    };
    const std::vector<Row> table = {
        // The gateway client's fetches take a failed exchange for "-1"; the others for a failure of their
        // own.
        {FetchKind::Packet, dropped(), Kind::Offline},
        {FetchKind::DateRange, dropped(), Kind::Offline},
        {FetchKind::ByNumber, dropped(), Kind::Dropped},
        {FetchKind::Texts, dropped(), Kind::Dropped},
        {FetchKind::Packet, answered("-1\r\n"), Kind::Offline},
        {FetchKind::DateRange, answered(" -1 "), Kind::Offline},
        {FetchKind::ByNumber, answered("-1"), Kind::Offline},
        {FetchKind::Texts, answered("-1"), Kind::Offline},
        // A page beginning "<HTML>" is an unreachable center where the fetch says so; elsewhere a page.
        {FetchKind::Packet, answered(page), Kind::Page},
        {FetchKind::DateRange, answered(page), Kind::Page},
        {FetchKind::ByNumber, answered(page), Kind::Offline},
        {FetchKind::Texts, answered(page), Kind::Offline},
        {FetchKind::ByNumber, answered(lowerPage), Kind::Page},
        // Codes, padded or not.
        {FetchKind::DateRange, answered("17\r\n"), Kind::Refused},
        {FetchKind::ByNumber, answered(" 01 "), Kind::Refused},
        {FetchKind::Texts, answered("08\r\n"), Kind::Refused},
        {FetchKind::Packet, answered("08\r\n"), Kind::Code},
        {FetchKind::DateRange, answered("01"), Kind::Code},
        {FetchKind::ByNumber, answered("99\r\n"), Kind::Code},
        // Nothing at all: no report for a packet, an empty list for the others.
        {FetchKind::Packet, answered(""), Kind::Code},
        {FetchKind::DateRange, answered(""), Kind::Lines},
        {FetchKind::ByNumber, answered("\r\n"), Kind::Lines},
        {FetchKind::Packet, answered(lines), Kind::Lines},
        {FetchKind::DateRange, answered(lines), Kind::Lines},
        {FetchKind::Texts, answered(texts), Kind::Texts},
        {FetchKind::Texts, answered("<MsgReport/>"), Kind::NoTexts},
        {FetchKind::Texts, answered("Merhaba"), Kind::NoTexts},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        SCOPED_TRACE(row.posted.answer);
        const reports::FetchOutcome outcome = reports::ClassifyAnswer(requestOf(row.kind), row.posted);
        EXPECT_EQ(outcome.kind, row.outcome);
        // A refusal, and only an unreachable center or a refusal, carries the fetch's message; a failed
        // exchange of a fetch that drives its own request carries both its description and the "-1" message.
        const bool messaged =
            row.outcome == Kind::Offline || row.outcome == Kind::Refused || row.outcome == Kind::Dropped;
        EXPECT_EQ(outcome.refusal.has_value(), messaged);
        EXPECT_EQ(!outcome.failure.empty(), row.outcome == Kind::Dropped || row.outcome == Kind::NoTexts);
        if (row.outcome != Kind::Dropped) {
            EXPECT_EQ(outcome.answer, row.posted.failed ? "-1" : row.posted.answer);
        }
    }
    EXPECT_EQ(reports::ClassifyAnswer(requestOf(FetchKind::Texts), answered(texts)).texts,
              std::vector<std::string>{"Merhaba"});
}

// The request bodies name the account and what is asked, each in its own Action.
TEST(ReportFetchTest, EachRequestPostsItsOwnAction) {
    const reports::FetchAccount account{"http://127.0.0.1:1/sms", "demo-1234", "Gizli'77", "tavrilo/1.0.0"};
    const struct {
        FetchKind kind;
        const char* action;
        std::vector<const char*> carried;
    } cases[] = {
        {FetchKind::Packet, "<Action>11</Action>", {"4711", "demo-1234"}},
        {FetchKind::DateRange, "<Action>17</Action>", {"2026-03-01", "2026-03-14"}},
        {FetchKind::ByNumber, "<Action>14</Action>", {"5321111111", "2026-03-01"}},
        {FetchKind::Texts, "<Action>15</Action>", {"5321111111", "4711"}},
    };
    for (const auto& c : cases) {
        const std::string body = reports::RequestBody(account, requestOf(c.kind));
        EXPECT_NE(body.find(c.action), std::string::npos) << body;
        for (const char* value : c.carried) {
            EXPECT_NE(body.find(value), std::string::npos) << value << " in " << body;
        }
    }
}

} // namespace
