// The message center, spoken to over HTTP as the add-in speaks to it.

#include "Requests.h"
#include "smscenter/StatusRule.h"
#include "support/SmsCenterProcess.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cctype>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace smstest;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

namespace {

class CenterTest : public testing::Test {
protected:
    // Subclasses can pass other options. The default turns admin on and sets the settle delay to
    // zero, so reports show final digits right after a send.
    explicit CenterTest(SmsCenterOptions options = SmsCenterOptions().withAdmin().withSettleSeconds(0))
        : center(std::move(options)) {}

    // Expects every message-center reply to be HTTP 200 with a body, since errors come back as
    // codes in the body.
    std::string ask(const std::string& body, const std::string& path = "/sms/com.korvan") {
        const auto reply = center.post(path, body);
        EXPECT_TRUE(reply.answered);
        EXPECT_EQ(reply.status, 200);
        return reply.body;
    }

    // Sends and returns the message ID; fails the test on any other answer.
    std::string send(const std::string& body) {
        const std::string answer = ask(body);
        EXPECT_EQ(answer.rfind("ID:", 0), 0u) << answer;
        // Drops the three-character "ID:" prefix. A shorter answer gives an empty ID, which later
        // lookups then fail on, rather than throwing here.
        return answer.size() > 3 ? answer.substr(3) : std::string();
    }

    // The credit is the first line of the info answer. at(0) throws if the answer has no lines.
    std::string credit() { return lines(ask(infoBody())).at(0); }

    // Status lines as a settled report shows them.
    static std::string settledLines(const std::string& msgId, const std::vector<std::string>& numbers,
                                    bool undeliveredOnly = false) {
        std::string out;
        for (const auto& gsm : numbers) {
            // finalStatusDigit depends only on the packet ID and the number, so the test can
            // compute what the server must report. Digit 3 counts as delivered and is left out
            // when only undelivered lines are wanted.
            const int digit = smscenter::finalStatusDigit(std::stoll(msgId), gsm);
            if (!undeliveredOnly || digit != 3) {
                out += msgId + " " + gsm + " " + std::to_string(digit) + "\n";
            }
        }
        return out;
    }

    // Puts a comma after every number, the last one included, as the add-in writes its lists;
    // {"a","b"} gives "a,b,".
    static std::string numberList(const std::vector<std::string>& numbers) {
        std::string list;
        for (const auto& n : numbers) {
            list += n + ",";
        }
        return list;
    }

    SmsCenterProcess center;
};

// Twenty valid numbers, ten digits each and starting with 5. The undelivered-status test relies on
// them giving both delivered and undelivered digits.
const std::vector<std::string> twentyNumbers = {
    "5321234567", "5421234567", "5051234567", "5551234567", "5329876543", "5439876543", "5059876543",
    "5559876543", "5320000001", "5420000002", "5050000003", "5550000004", "5321111111", "5422222222",
    "5053333333", "5554444444", "5325555555", "5426666666", "5057777777", "5558888888"};

// --- account information and time

TEST_F(CenterTest, InfoAnswersCreditThenEachSenderNameWithLineFeeds) {
    EXPECT_EQ(ask(infoBody()), "1000\nTAVRILO\nDEMO\n");
}

// Callers first check an answer for an error code or an HTML page. The time answer must match
// neither and must read as date-time text.
TEST_F(CenterTest, TimeIsADateTextThatNoCallerTakesForAnErrorOrAPage) {
    const std::string answer = ask(timeBody());
    EXPECT_TRUE(isDateTimeText(answer)) << answer;
    EXPECT_FALSE(isErrorCode(answer));
    EXPECT_EQ(answer.find("HTML"), std::string::npos);
    EXPECT_EQ(answer.find("html"), std::string::npos);
}

TEST_F(CenterTest, AnyPostPathServesTheMessageCenter) {
    // The message center answers a POST on any path, query string included.
    for (const std::string path : {"/sms/com.korvan", "/", "/intranet/sms.aspx", "/a/b/c?x=1"}) {
        EXPECT_EQ(ask(infoBody(), path), "1000\nTAVRILO\nDEMO\n") << path;
    }
}

// --- credentials, for every Action

std::string validBodyFor(int action, const std::string& user, const std::string& password) {
    switch (action) {
    case 0:
        return sendBody("5321234567,", "Merhaba", "TAVRILO", "", user, password);
    case 1:
        return basketBody({{"Merhaba", "5321234567"}}, "TAVRILO", "", user, password);
    case 4:
        return infoBody(user, password);
    case 9:
        return undeliveredBody("1001", user, password);
    case 11:
        return statusBody("1001", user, password);
    case 12:
        return timeBody(user, password);
    case 14:
        return byNumberBody("5321234567", day(0), day(0), user, password);
    case 15:
        return textsBody("5321234567", "1001", user, password);
    default:
        return byDateBody(day(0), day(0), user, password);
    }
}

struct Credentials {
    const char* what;
    std::string user;
    std::string password;
};

TEST_F(CenterTest, EveryActionRefusesWrongCredentialsWith01AndChargesNothing) {
    // Each case is tried with every Action. A message-center user is the name, a dash and the
    // client code, so the bare name, the code alone or a leading blank make an unknown user. A
    // credit still at 1000 shows nothing was charged.
    const std::vector<Credentials> cases = {
        {"wrong password", "demo-1234", "demo12"},
        {"password in other case", "demo-1234", "DEMO123"},
        {"empty password", "demo-1234", ""},
        {"unknown user", "ali-1234", "demo123"},
        {"wrong client code", "demo-9999", "demo123"},
        {"bare name of an internet account", "demo", "demo123"},
        {"client code alone", "1234", "demo123"},
        {"empty user", "", "demo123"},
        {"blank before the name", " demo-1234", "demo123"},
    };
    for (const auto& c : cases) {
        for (int action : {0, 1, 4, 9, 11, 12, 14, 15, 17}) {
            EXPECT_EQ(ask(validBodyFor(action, c.user, c.password)), "01") << c.what << ", Action " << action;
        }
    }
    EXPECT_EQ(credit(), "1000");
}

TEST_F(CenterTest, UnknownOrMisplacedActionsAnswer06) {
    // Missing, empty or non-numeric Actions count as unknown. Each root accepts only its own
    // Actions: Action 4 under the send root and Action 0 under the report root both answer 06.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Action 5", reportBody(5, clientId)},
        {"Action 99999", reportBody(99999, clientId)},
        {"letters",
         "<MainReportRoot><UserName>demo-1234</UserName><PassWord>demo123</PassWord><Action>dört</Action>"
         "</MainReportRoot>"},
        {"empty Action",
         "<MainReportRoot><UserName>demo-1234</UserName><PassWord>demo123</PassWord><Action></Action>"
         "</MainReportRoot>"},
        {"no Action",
         "<MainReportRoot><UserName>demo-1234</UserName><PassWord>demo123</PassWord></MainReportRoot>"},
        {"report Action under the send root", "<MainmsgBody><UserName>demo-1234</UserName><PassWord>demo123</"
                                              "PassWord><Action>4</Action></MainmsgBody>"},
        {"send Action under the report root",
         reportBody(0, clientId + "<Mesgbody>x</Mesgbody><Numbers>5321234567,"
                                  "</Numbers><Originator>TAVRILO</Originator>")},
    };
    for (const auto& [what, body] : cases) {
        EXPECT_EQ(ask(body), "06") << what;
    }
    EXPECT_EQ(credit(), "1000");
}

// --- Action 0

TEST_F(CenterTest, SendAnswersIdColonIdAndNumbersMessagesInOrder) {
    // IDs start at 1001 on a fresh server and rise by one per accepted send, whatever the number
    // of recipients.
    EXPECT_EQ(ask(sendBody("5321234567,")), "ID:1001");
    EXPECT_EQ(ask(sendBody("5321234567,")), "ID:1002");
    EXPECT_EQ(ask(sendBody("5421234567,5321234567,", "İkinci", "DEMO")), "ID:1003");
}

TEST_F(CenterTest, SendTakesOneCreditPerRecipient) {
    // Three recipients cost three credits, 1000 to 997; one more recipient brings it to 996.
    send(sendBody(numberList({"5321234567", "5421234567", "5051234567"})));
    EXPECT_EQ(credit(), "997");
    send(sendBody("5321234567,"));
    EXPECT_EQ(credit(), "996");
}

TEST_F(CenterTest, SendWithShortCreditAnswers02AndRecordsNothing) {
    center.setCredit("demo-1234", 2);
    // A send that is short of credit is refused whole. The credit stays 2, and no packet exists,
    // so today's by-date report answers 18. The refused send did not use up an ID either, because
    // the next one gets 1001.
    EXPECT_EQ(ask(sendBody(numberList({"5321234567", "5421234567", "5051234567"}))), "02");
    EXPECT_EQ(credit(), "2");
    EXPECT_EQ(ask(byDateBody(day(0), day(0))), "18");
    // Exactly enough is enough.
    EXPECT_EQ(ask(sendBody(numberList({"5321234567", "5421234567"}))), "ID:1001");
    EXPECT_EQ(credit(), "0");
    EXPECT_EQ(ask(sendBody("5321234567,")), "02");
}

TEST_F(CenterTest, SendWithInvalidFieldsAnswers07AndChargesNothing) {
    // A number must be ten digits starting with 5, and one bad number fails the whole list. The
    // sender must match one of the account's names exactly. SDate must be twelve digits for day,
    // month, year, hour and minute that form a real moment, so 31 February, hour 24 and month 13
    // all fail.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty text", sendBody("5321234567,", "")},
        {"no numbers", sendBody("")},
        {"only commas", sendBody(",,,")},
        {"number without the leading 5", sendBody("4321234567,")},
        {"nine digits", sendBody("532123456,")},
        {"eleven digits", sendBody("05321234567,")},
        {"a letter inside", sendBody("53212x4567,")},
        {"one bad among good ones", sendBody("5321234567,5421234567,+905321234567,")},
        {"sender name the account does not have", sendBody("5321234567,", "Merhaba", "BASKA")},
        {"sender name in other case", sendBody("5321234567,", "Merhaba", "tavrilo")},
        {"empty sender name", sendBody("5321234567,", "Merhaba", "")},
        {"SDate too short", sendBody("5321234567,", "Merhaba", "TAVRILO", "0101202700")},
        {"SDate with letters", sendBody("5321234567,", "Merhaba", "TAVRILO", "01012027aa00")},
        {"SDate of 31 February", sendBody("5321234567,", "Merhaba", "TAVRILO", "310220271200")},
        {"SDate at hour 24", sendBody("5321234567,", "Merhaba", "TAVRILO", "010120272400")},
        {"SDate in month 13", sendBody("5321234567,", "Merhaba", "TAVRILO", "011320271200")},
        {"SDate as yyyy-MM-dd", sendBody("5321234567,", "Merhaba", "TAVRILO", "2027-01-01")},
    };
    for (const auto& [what, body] : cases) {
        EXPECT_EQ(ask(body), "07") << what;
    }
    EXPECT_EQ(credit(), "1000");
}

TEST_F(CenterTest, SendReadsTheNumberListLikeTheAddInWritesIt) {
    // The list always ends with a comma; a missing last comma or blanks around items are tolerated.
    const auto id = send(sendBody(" 5321234567 ,5421234567"));
    // Both numbers appear in order, so the blanks were trimmed and the last item was read without
    // its comma.
    EXPECT_EQ(ask(statusBody(id)), settledLines(id, {"5321234567", "5421234567"}));
}

// --- Action 1

TEST_F(CenterTest, BasketSendKeepsEveryMessageInOrderAndChargesEach) {
    // The second text is written with XML entities, as it stands inside the request body. Three
    // messages cost three credits: 1000 - 3 = 997.
    const auto id = send(
        basketBody({{"Bir", "5321234567"}, {"İki &amp; &lt;b&gt;", "5421234567"}, {"Üç", "5321234567"}}));
    EXPECT_EQ(credit(), "997");
    // The same number twice in one packet gives two lines.
    EXPECT_EQ(ask(statusBody(id)), settledLines(id, {"5321234567", "5421234567", "5321234567"}));
}

TEST_F(CenterTest, BasketWithInvalidFieldsAnswers07) {
    // Any one bad entry, an empty basket, an unknown sender or an unreadable SDate refuses the
    // whole basket without charging.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty basket", basketBody({})},
        {"bad number", basketBody({{"Bir", "5321234567"}, {"İki", "12345"}})},
        {"empty text", basketBody({{"", "5321234567"}})},
        {"unknown sender", basketBody({{"Bir", "5321234567"}}, "BASKA")},
        {"bad SDate", basketBody({{"Bir", "5321234567"}}, "TAVRILO", "yarın")},
    };
    for (const auto& [what, body] : cases) {
        EXPECT_EQ(ask(body), "07") << what;
    }
    EXPECT_EQ(credit(), "1000");
}

// --- Actions 9 and 11

TEST_F(CenterTest, PacketStatusListsEveryNumberWithItsFinalDigit) {
    const auto id = send(sendBody(numberList(twentyNumbers)));
    EXPECT_EQ(ask(statusBody(id)), settledLines(id, twentyNumbers));
}

TEST_F(CenterTest, UndeliveredStatusLeavesOutTheDeliveredNumbers) {
    const auto id = send(sendBody(numberList(twentyNumbers)));
    const std::string all = settledLines(id, twentyNumbers);
    const std::string undelivered = settledLines(id, twentyNumbers, true);
    // The numbers are chosen so that both kinds occur.
    ASSERT_NE(undelivered, all);
    ASSERT_FALSE(undelivered.empty());
    // The undelivered report keeps the order and the format of the full report and leaves out only
    // the digit-3 lines.
    EXPECT_EQ(ask(undeliveredBody(id)), undelivered);
}

TEST_F(CenterTest, UndeliveredStatusOfAFullyDeliveredPacketIsEmpty) {
    const auto id = send(sendBody("5321234567,5421234567,"));
    // setFinalStatus overrides the computed digit. With both numbers set to 3, the undelivered
    // report is an empty answer, not the 08 used for unknown packets.
    center.setFinalStatus(id, "5321234567", 3);
    center.setFinalStatus(id, "5421234567", 3);
    EXPECT_EQ(ask(undeliveredBody(id)), "");
    EXPECT_EQ(ask(statusBody(id)), id + " 5321234567 3\n" + id + " 5421234567 3\n");
}

TEST_F(CenterTest, StatusLinesEndWithTenDigitNumberBlankAndDigit) {
    // The add-in reads a line from its end: the last character, one skipped, ten digits of number.
    const auto id = send(sendBody(numberList(twentyNumbers)));
    const auto report = lines(ask(statusBody(id)));
    ASSERT_EQ(report.size(), twentyNumbers.size());
    for (std::size_t i = 0; i < report.size(); ++i) {
        const std::string& line = report[i];
        ASSERT_GE(line.size(), 12u);
        // Counting from the end, the last character is the digit, the one before it is a blank,
        // and the ten before that are the number. The number therefore starts at line.size() - 12.
        EXPECT_EQ(line.substr(line.size() - 12, 10), twentyNumbers[i]);
        EXPECT_EQ(line[line.size() - 2], ' ');
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line.back())));
    }
}

TEST_F(CenterTest, PacketStatusOfAnUnknownPacketAnswers08) {
    const auto id = send(sendBody("5321234567,"));
    // Unknown, empty, non-numeric, negative or trailing-junk IDs all answer 08 in both reports.
    // Blanks around a real ID are trimmed, so that request finds the packet.
    for (const std::string msgId : {"999999", "", "abc", "-1", "1001x"}) {
        EXPECT_EQ(ask(statusBody(msgId)), "08") << msgId;
        EXPECT_EQ(ask(undeliveredBody(msgId)), "08") << msgId;
    }
    EXPECT_NE(ask(statusBody(" " + id + " ")), "08");
}

// --- settling and scheduled sends

class SlowSettleTest : public CenterTest {
protected:
    // A settle delay of 600 seconds keeps numbers pending until the server clock has moved that
    // far.
    SlowSettleTest() : CenterTest(SmsCenterOptions().withAdmin().withSettleSeconds(600)) {}
};

TEST_F(SlowSettleTest, NumbersStayPendingUntilTheSettleDelayHasPassed) {
    const std::vector<std::string> numbers = {"5321234567", "5421234567", "5051234567"};
    const auto id = send(sendBody(numberList(numbers)));
    std::string pending;
    for (const auto& gsm : numbers) {
        pending += id + " " + gsm + " 1\n";
    }
    // Every number shows digit 1 while pending, and the undelivered report lists them too.
    // Advancing the clock by exactly the delay brings the final digits.
    EXPECT_EQ(ask(statusBody(id)), pending);
    // Pending numbers are not delivered ones.
    EXPECT_EQ(ask(undeliveredBody(id)), pending);
    center.advanceClock(600);
    EXPECT_EQ(ask(statusBody(id)), settledLines(id, numbers));
}

TEST_F(CenterTest, ScheduledSendIsPendingUntilItsMinuteThenSettles) {
    const std::vector<std::string> numbers = {"5321234567", "5421234567"};
    // Credit is taken when the send is accepted (1000 - 2 = 998), yet every number shows digit 0
    // until the scheduled time. Three days on the clock take it past that time, and with no settle
    // delay the final digits show at once.
    const auto id = send(sendBody(numberList(numbers), "Sonra", "TAVRILO", scheduleDate(1, 12, 0)));
    EXPECT_EQ(credit(), "998");
    const std::string waiting = id + " 5321234567 0\n" + id + " 5421234567 0\n";
    EXPECT_EQ(ask(statusBody(id)), waiting);
    EXPECT_EQ(ask(undeliveredBody(id)), waiting);
    // Date-range reports place it on the day it is due.
    EXPECT_EQ(ask(byDateBody(day(0), day(0))), "18");
    EXPECT_EQ(ask(byDateBody(day(1), day(1))), waiting);
    center.advanceClock(3 * 86400);
    EXPECT_EQ(ask(statusBody(id)), settledLines(id, numbers));
}

TEST_F(CenterTest, ScheduledSendInThePastGoesAtOnce) {
    // A schedule in the past is sent at once, and today's by-date report lists it with its final
    // digits.
    const auto id = send(sendBody("5321234567,", "Geç", "TAVRILO", scheduleDate(-1, 12, 0)));
    EXPECT_EQ(ask(statusBody(id)), settledLines(id, {"5321234567"}));
    EXPECT_EQ(ask(byDateBody(day(0), day(0))), settledLines(id, {"5321234567"}));
}

TEST_F(CenterTest, ScheduledBasketSendIsPendingToo) {
    // A scheduled basket also shows digit 0 until its time.
    const auto id = send(basketBody({{"Bir", "5321234567"}}, "TAVRILO", scheduleDate(2, 9, 30)));
    EXPECT_EQ(ask(statusBody(id)), id + " 5321234567 0\n");
}

// --- Action 14

TEST_F(CenterTest, ByNumberListsEachPacketThatReachedTheNumberWithItsDate) {
    // One line per packet, holding the ID and the send date-time, in send order. A packet that
    // carried two messages to the number still gives one line. The wider range for the other
    // number finds only the first packet.
    const auto first = send(sendBody("5321234567,5421234567,"));
    const auto second = send(sendBody("5421234567,"));
    const auto basket = send(basketBody({{"Bir", "5421234567"}, {"İki", "5421234567"}}));
    const auto report = lines(ask(byNumberBody("5421234567", day(0), day(0))));
    // One line per packet, even when the packet carried two messages to the number.
    ASSERT_EQ(report.size(), 3u);
    const std::vector<std::string> ids = {first, second, basket};
    char today[16];
    const std::tm tm = localDay(0);
    // Builds today's local date as dd.mm.yyyy to compare with the first ten characters of each
    // date text.
    std::strftime(today, sizeof today, "%d.%m.%Y", &tm);
    for (std::size_t i = 0; i < report.size(); ++i) {
        const auto blank = report[i].find(' ');
        ASSERT_NE(blank, std::string::npos);
        EXPECT_EQ(report[i].substr(0, blank), ids[i]);
        const std::string date = report[i].substr(blank + 1);
        EXPECT_TRUE(isDateTimeText(date)) << date;
        EXPECT_EQ(date.substr(0, 10), today);
    }
    EXPECT_EQ(lines(ask(byNumberBody("5321234567", day(-1), day(1)))).size(), 1u);
}

TEST_F(CenterTest, ByNumberWithNothingToShowAnswers08) {
    send(sendBody("5321234567,"));
    // Here everything that finds nothing answers 08: no send to the number, a range that misses
    // the send, a reversed range, an unreadable date, or a number that would be invalid for
    // sending. Action 17 instead answers 17 for dates it cannot read.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"number never sent to", byNumberBody("5559999999", day(0), day(0))},
        {"range before the send", byNumberBody("5321234567", day(-10), day(-1))},
        {"range after the send", byNumberBody("5321234567", day(1), day(10))},
        {"first day after the last", byNumberBody("5321234567", day(1), day(0))},
        {"unreadable date", byNumberBody("5321234567", "14.03.2026", day(0))},
        {"number with a leading 0", byNumberBody("05321234567", day(0), day(0))},
        {"empty number", byNumberBody("", day(0), day(0))},
    };
    for (const auto& [what, body] : cases) {
        EXPECT_EQ(ask(body), "08") << what;
    }
}

// --- Action 15

std::vector<std::string> msgbodyTexts(const std::string& answer) {
    // Collects the text of every msgbody element in document order. pugixml decodes entities, so
    // the texts come back as plain characters.
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(answer.c_str())) << answer;
    std::vector<std::string> texts;
    for (const auto& node : doc.select_nodes("//msgbody")) {
        texts.emplace_back(node.node().child_value());
    }
    return texts;
}

TEST_F(CenterTest, TextsAnswerIsXmlWithOneMsgbodyPerMessage) {
    // Only the messages that went to the given number in the given packet are listed, in order. A
    // basket text sent with entities comes back decoded.
    const auto sent = send(sendBody("5321234567,5421234567,", "Merhaba [b]dunya[/b]"));
    EXPECT_EQ(msgbodyTexts(ask(textsBody("5421234567", sent))),
              std::vector<std::string>{"Merhaba [b]dunya[/b]"});
    const auto basket = send(basketBody(
        {{"Bir", "5321234567"}, {"İki &amp; &lt;b&gt; \"x\"", "5421234567"}, {"Üç", "5321234567"}}));
    EXPECT_EQ(msgbodyTexts(ask(textsBody("5321234567", basket))), (std::vector<std::string>{"Bir", "Üç"}));
    EXPECT_EQ(msgbodyTexts(ask(textsBody("5421234567", basket))),
              std::vector<std::string>{"İki & <b> \"x\""});
}

TEST_F(CenterTest, TextsWithNothingToShowAnswer08) {
    // 08 covers a number that was not in the packet, an unknown or empty packet ID, and a
    // nine-digit number.
    const auto id = send(sendBody("5321234567,"));
    EXPECT_EQ(ask(textsBody("5421234567", id)), "08");
    EXPECT_EQ(ask(textsBody("5321234567", "999999")), "08");
    EXPECT_EQ(ask(textsBody("5321234567", "")), "08");
    EXPECT_EQ(ask(textsBody("532123456", id)), "08");
}

// --- Action 17

TEST_F(CenterTest, ByDateListsEveryNumberOfEveryPacketDueInTheRange) {
    // Every number of every packet, in packet order, with final digits. Today alone and a range of
    // sixty-one days give the same lines, because all the sends happened today.
    const auto first = send(sendBody("5321234567,5421234567,"));
    const auto second = send(basketBody({{"Bir", "5051234567"}, {"İki", "5321234567"}}));
    const std::string expected = settledLines(first, {"5321234567", "5421234567"}) +
                                 settledLines(second, {"5051234567", "5321234567"});
    EXPECT_EQ(ask(byDateBody(day(0), day(0))), expected);
    EXPECT_EQ(ask(byDateBody(day(-30), day(30))), expected);
}

TEST_F(CenterTest, ByDateRefusesDatesItCannotReadWith17) {
    // Both dates must be yyyy-MM-dd with two-digit month and day and form a real date, the first
    // no later than the last. Any other shape, an empty field or a missing date answers 17.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2026-13-01", "2026-13-02"},
        {"2026-02-30", "2026-03-01"},
        {"", ""},
        {"14.03.2026", "15.03.2026"},
        {"2026-3-14", "2026-3-15"},
        {"20260314", "20260315"},
        {day(0), "yarın"},
        {day(1), day(0)},
    };
    for (const auto& [first, last] : cases) {
        EXPECT_EQ(ask(byDateBody(first, last)), "17") << first << " .. " << last;
    }
    EXPECT_EQ(ask(reportBody(17, clientId)), "17");
}

TEST_F(CenterTest, ByDateWithoutSendsInTheRangeAnswers18) {
    // A readable range without packets answers 18, both before any send and for ranges that miss
    // today's send.
    EXPECT_EQ(ask(byDateBody(day(0), day(0))), "18");
    send(sendBody("5321234567,"));
    EXPECT_EQ(ask(byDateBody("2001-01-01", "2001-12-31")), "18");
    EXPECT_EQ(ask(byDateBody(day(1), day(1))), "18");
}

// --- load and concurrency

TEST_F(CenterTest, OneSendOfAHundredThousandNumbers) {
    // Credit is set to exactly the number of recipients, so the send leaves 0 and the next one
    // answers 02. Checks at the first, a middle and the last index show the report keeps the send
    // order.
    center.setCredit("demo-1234", 100000);
    std::vector<std::string> numbers;
    std::string list;
    for (int i = 0; i < 100000; ++i) {
        // Below the modulo, i*7919 stays under 10^9 for every i here (99999*7919 = 791,892,081),
        // so the modulo changes nothing. The numbers are therefore distinct, ten digits long, and
        // start with 5.
        numbers.push_back(std::to_string(5000000000LL + i * 7919LL % 1000000000LL));
        list += numbers.back() + ",";
    }
    const auto id = send(sendBody(list));
    EXPECT_EQ(credit(), "0");
    const auto report = lines(ask(statusBody(id)));
    ASSERT_EQ(report.size(), numbers.size());
    for (std::size_t i : {std::size_t{0}, std::size_t{4711}, numbers.size() - 1}) {
        EXPECT_EQ(report[i], id + " " + numbers[i] + " " +
                                 std::to_string(smscenter::finalStatusDigit(std::stoll(id), numbers[i])));
    }
    EXPECT_EQ(ask(sendBody("5321234567,")), "02");
}

TEST_F(CenterTest, ConcurrentSendsGetDistinctIdsAndChargeExactly) {
    // Each thread appends only to its own vector, so no lock is needed. The 30 answers must be
    // distinct IDs, and the credit must drop by exactly 30 * 2 = 60, to 940.
    constexpr int threads = 6, sendsEach = 5;
    std::vector<std::thread> workers;
    std::vector<std::vector<std::string>> answers(threads);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < sendsEach; ++i) {
                answers[t].push_back(center.post("/sms/com.korvan", sendBody("5321234567,5421234567,")).body);
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    std::set<std::string> ids;
    for (const auto& list : answers) {
        for (const auto& a : list) {
            EXPECT_EQ(a.rfind("ID:", 0), 0u) << a;
            ids.insert(a);
        }
    }
    EXPECT_EQ(ids.size(), std::size_t{threads * sendsEach});
    EXPECT_EQ(credit(), std::to_string(1000 - threads * sendsEach * 2));
}

// --- bodies that are not requests

TEST_F(CenterTest, BodiesThatAreNotRequestsGetACodeAndTheServerGoesOn) {
    // Empty or blank bodies answer 04. Anything that is not the expected XML answers 03, very deep
    // nesting included. After all of them the server still gives the normal info answer.
    const std::string deep = "<MainReportRoot>" + nestedElements(100000) + "</MainReportRoot>";
    // About 2 MB of elements inside the user name, well under the body limit.
    const std::string deepName = "<MainReportRoot><UserName>" + nestedElements(300000) +
                                 "</UserName><PassWord>demo123</PassWord><Action>4</Action></MainReportRoot>";
    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        // 131 is odd, so i*131 mod 256 passes through every byte value once in each run of 256.
        // The pattern therefore includes a zero byte and 0xFF, which UTF-8 never uses.
        binary += static_cast<char>((i * 131) & 0xFF);
    }
    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"empty", "", "04"},
        {"blanks and line breaks", " \r\n\t ", "04"},
        {"plain text", "merhaba", "03"},
        {"binary", binary, "03"},
        {"cut short", infoBody().substr(0, 40), "03"},
        {"unclosed element",
         "<MainReportRoot><UserName>demo-1234</UserName><PassWord>demo123</PassWord><Action>4"
         "</MainReportRoot>",
         "03"},
        {"unescaped < in the password", reportBody(4, clientId, "demo-1234", "de<mo123"), "03"},
        {"other root",
         "<Root><UserName>demo-1234</UserName><PassWord>demo123</PassWord><Action>4</Action></Root>", "03"},
        {"root names in other case",
         "<mainreportroot><UserName>demo-1234</UserName><PassWord>demo123</PassWord>"
         "<Action>4</Action></mainreportroot>",
         "03"},
        {"Password instead of PassWord",
         "<MainReportRoot><UserName>demo-1234</UserName><Password>demo123</Password>"
         "<Action>4</Action></MainReportRoot>",
         "03"},
        {"no UserName", "<MainReportRoot><PassWord>demo123</PassWord><Action>4</Action></MainReportRoot>",
         "03"},
        {"two roots", infoBody() + infoBody(), "03"},
        {"deep nesting", deep, "03"},
        {"deep nesting inside the user name", deepName, "03"},
        {"an HTML page", "<HTML><BODY>hello</BODY></HTML>", "03"},
    };
    for (const auto& [what, body, code] : cases) {
        EXPECT_EQ(ask(body), code) << what;
    }
    EXPECT_EQ(ask(infoBody()), "1000\nTAVRILO\nDEMO\n");
}

TEST_F(CenterTest, XmlDeclarationAndEntitiesAreRead) {
    // An XML declaration before the root is accepted. Character references in the user name and
    // password are decoded before the account is checked.
    EXPECT_EQ(ask("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + infoBody()), "1000\nTAVRILO\nDEMO\n");
    EXPECT_EQ(ask(infoBody("demo&#45;1234", "demo&#x31;23")), "1000\nTAVRILO\nDEMO\n");
}

TEST(CenterBodyLimit, ABodyOverTheDefaultLimitAnswers05AndTheServerGoesOn) {
    SmsCenterProcess center;
    std::string body = sendBody("5321234567,");
    // Commas go in just before </Numbers>, so the XML stays well formed and only the size can
    // cause the 05. The body ends exactly one byte over 64 MiB.
    body.insert(body.find("</Numbers>"), std::string((std::size_t{64} << 20) + 1 - body.size(), ','));
    ASSERT_EQ(body.size(), (std::size_t{64} << 20) + 1);
    EXPECT_EQ(center.post("/sms/com.korvan", body).body, "05");
    EXPECT_EQ(center.post("/sms/com.korvan", infoBody()).body, "1000\nTAVRILO\nDEMO\n");
}

TEST(CenterBodyLimit, TheLimitIsInclusive) {
    const std::string fits = infoBody();
    // --max-body is set to the exact size of an info body, so that body passes and one more byte
    // is refused. The message center refuses with 05 and the incoming-SMS service with err 05.
    SmsCenterProcess center(SmsCenterOptions().withArgs({"--max-body", std::to_string(fits.size())}));
    EXPECT_EQ(center.post("/sms/com.korvan", fits).body, "1000\nTAVRILO\nDEMO\n");
    EXPECT_EQ(center.post("/sms/com.korvan", fits + " ").body, "05");
    EXPECT_EQ(center.post("/colvane.asp", fits + " ").body, "err 05");
}

// --- accounts from a file

const char* const accountsText = R"(# two internet accounts and an intranet one
[account]
user = ali
client = 4711
password = a&b<c
credit = 50
sender = FIRMA
sender = İKİNCİ AD

[account]
user = veli
client = 99
password = v
credit = 10

[account]
user = ayse
client = 5
password = p&ss

[account]
user = kurum
client = 7
password = k
credit = 5
intranet = yes
sender = KURUM
)";

class AccountsFileTest : public CenterTest {
protected:
    // Starts the server with the accounts file below in place of the built-in demo account.
    AccountsFileTest()
        : CenterTest(SmsCenterOptions().withAdmin().withSettleSeconds(0).withAccounts(accountsText)) {}
};

TEST_F(AccountsFileTest, AccountsComeFromTheFileAndTheDemoAccountIsGone) {
    // Info gives the credit, then each sender name in file order. An account without senders
    // answers only its credit line.
    EXPECT_EQ(ask(infoBody("ali-4711", "a&amp;b&lt;c")), "50\nFIRMA\nİKİNCİ AD\n");
    EXPECT_EQ(ask(infoBody("veli-99", "v")), "10\n");
    EXPECT_EQ(ask(infoBody()), "01");
}

TEST_F(AccountsFileTest, AStrayAmpersandInAnUnescapedPasswordIsTakenLiterally) {
    // The add-in inserts passwords without escaping them.
    EXPECT_EQ(ask(infoBody("ayse-5", "p&ss")), "0\n");
    EXPECT_EQ(ask(infoBody("ayse-5", "p&amp;ss")), "0\n");
    EXPECT_EQ(ask(infoBody("ayse-5", "p&amp;amp;ss")), "01");
}

TEST_F(AccountsFileTest, IntranetAccountsAnswerToTheBareNameAsWell) {
    // An intranet account answers to its bare name as well as to name-dash-client, on any path. An
    // internet account's bare name and a wrong intranet password still answer 01.
    for (const std::string path : {"/sms/com.korvan", "/nettaro/gateway.asp"}) {
        EXPECT_EQ(ask(infoBody("kurum", "k"), path), "5\nKURUM\n") << path;
        EXPECT_EQ(ask(infoBody("kurum-7", "k"), path), "5\nKURUM\n") << path;
    }
    EXPECT_EQ(ask(infoBody("ali", "a&amp;b&lt;c")), "01");
    EXPECT_EQ(ask(infoBody("kurum", "x")), "01");
}

TEST_F(AccountsFileTest, AnAccountWithoutSenderNamesMaySendUnderAnyName) {
    // With no sender lines in its entry, the account sends under a name the file never lists.
    EXPECT_EQ(ask(sendBody("5321234567,", "Merhaba", "HERHANGI", "", "veli-99", "v")), "ID:1001");
}

TEST_F(AccountsFileTest, AccountsSeeOnlyTheirOwnPackets) {
    // To any other account the packet is unknown: packet lookups answer 08 and the date range
    // answers 18, while the owner sees it settled.
    const auto id = send(sendBody("5321234567,", "Merhaba", "FIRMA", "", "ali-4711", "a&amp;b&lt;c"));
    EXPECT_EQ(ask(statusBody(id, "veli-99", "v")), "08");
    EXPECT_EQ(ask(undeliveredBody(id, "veli-99", "v")), "08");
    EXPECT_EQ(ask(textsBody("5321234567", id, "veli-99", "v")), "08");
    EXPECT_EQ(ask(byNumberBody("5321234567", day(0), day(0), "veli-99", "v")), "08");
    EXPECT_EQ(ask(byDateBody(day(0), day(0), "veli-99", "v")), "18");
    EXPECT_EQ(ask(statusBody(id, "ali-4711", "a&amp;b&lt;c")), settledLines(id, {"5321234567"}));
}

// --- restart

TEST_F(CenterTest, ARestartLosesNothing) {
    // The restart keeps the port and everything stored: the credit after three recipients and a
    // digit set by hand. It also keeps a scheduled packet still at 0 with its text, and an unread
    // incoming message.
    const auto now = send(sendBody("5321234567,5421234567,"));
    const auto later = send(sendBody("5051234567,", "Sonra", "TAVRILO", scheduleDate(1, 12, 0)));
    center.setFinalStatus(now, "5421234567", 7);
    center.inject("demo", "5329998877", "Okunmadı");
    const std::string nowReport = ask(statusBody(now));
    const int port = center.port();

    center.restart();

    EXPECT_EQ(center.port(), port);
    EXPECT_EQ(credit(), "997");
    EXPECT_EQ(ask(statusBody(now)), nowReport);
    EXPECT_NE(nowReport.find(now + " 5421234567 7\n"), std::string::npos);
    EXPECT_EQ(ask(statusBody(later)), later + " 5051234567 0\n");
    EXPECT_EQ(msgbodyTexts(ask(textsBody("5051234567", later))), std::vector<std::string>{"Sonra"});
    // The next ID follows the last one given before the restart, so the ID counter is stored as
    // well.
    EXPECT_EQ(ask(sendBody("5321234567,")), "ID:" + std::to_string(std::stoll(later) + 1));
    const std::string inbox =
        ask("<ColvaneMain><UserName>demo</UserName><PassWord>demo123</PassWord><Action>0"
            "</Action><List>REC UNREAD</List></ColvaneMain>",
            "/colvane.asp");
    EXPECT_EQ(msgbodyTexts(inbox), std::vector<std::string>{"Okunmadı"});
}

TEST_F(CenterTest, AMovedClockStaysMovedAfterARestart) {
    // The clock offset from advanceClock is kept across the restart, so the scheduled packet is
    // still past due and shows final digits.
    const auto id = send(sendBody("5051234567,", "Sonra", "TAVRILO", scheduleDate(1, 12, 0)));
    center.advanceClock(3 * 86400);
    center.restart();
    EXPECT_EQ(ask(statusBody(id)), settledLines(id, {"5051234567"}));
}

TEST(CenterRestart, CreditLeftSurvivesARestartWithTheSameAccountsFile) {
    // The account starts with 10 credits in the file, and two recipients cost 2. After a restart
    // with the same file the stored 8 is reported, not the file's 10. An empty sender is accepted
    // because the account lists no senders.
    SmsCenterProcess center(SmsCenterOptions().withSettleSeconds(0).withAccounts(accountsText));
    EXPECT_EQ(center.post("/", sendBody("5321234567,5421234567,", "x", "", "", "veli-99", "v")).body,
              "ID:1001");
    center.restart();
    EXPECT_EQ(center.post("/", infoBody("veli-99", "v")).body, "8\n");
}

} // namespace
