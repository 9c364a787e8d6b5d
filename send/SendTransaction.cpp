/*
 * Runs one send from checked input to its recorded result, and tells the user only through a
 * SendReporter. run wraps runSteps. The input checks come first, and each one can end the send as
 * InputRefused with a notice and a field to focus. Next the numbers are prepared, the request body
 * is built, the credit is compared and the user is asked. After the post, the judged answer picks
 * Refused, OutcomeUnknown (with a marked outbox copy) or Sent (whose log row and copy are
 * written). Any exception ends the send as Failed, and finished is called with the outcome in
 * every case.
 */
#include "send/SendTransaction.h"

#include "common/MsgBox.h"
#include "common/State.h"
#include "gateway/RequestBodies.h"
#include "send/Preparation.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace send {

namespace {

using Kind = SendOutcome::Kind;
using Check = SendOutcome::Check;
using Field = SendOutcome::Field;

// Ends the send as refused input; the notice is an information box under the warning title.
void refuseInput(SendOutcome& outcome, Check check, Field focus, const char* text) {
    outcome.kind = Kind::InputRefused;
    outcome.check = check;
    outcome.focus = focus;
    outcome.notices.push_back({text, vbInformation, kWarningTitle});
}

// Builds the yes/no question. A scheduled send also names the picked date and time in the regional
// format.
std::string confirmationOf(const SendInput& input, std::size_t count) {
    return input.scheduled
               ? "Mesajınız " + std::to_string(count) + " kişiye, " + RegionalDate(input.picked) + " saat " +
                     RegionalTime(input.picked) + " de gönderilecektir. Devam etmek istiyor musunuz?"
               : "Mesajınız " + std::to_string(count) +
                     " kişiye gönderilecektir. Devam etmek istiyor musunuz?";
}

} // namespace

long long CreditValue(std::string_view text) {
    // Only spaces are trimmed, so an empty or all-space credit throws before any parsing.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        throw std::runtime_error("Type mismatch");
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // One leading plus is dropped because from_chars would reject it. " +250 " gives 250, while
    // "12a", "1.5", a lone "+" or a value beyond long long throws.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error("Type mismatch");
    }
    return value;
}

SendTransaction::SendTransaction(SendReporter& reporter, RequestPoster post)
    : m_reporter(reporter), m_post(std::move(post)) {}

SendOutcome SendTransaction::run(SendInput input) {
    SendOutcome outcome;
    try {
        runSteps(input, outcome);
    } catch (...) {
        outcome.kind = Kind::Failed;
        outcome.error = std::current_exception();
        // Any exception, including one from completeInput, CreditValue or the poster, lands here,
        // and the single unexpected-failure notice replaces every notice gathered so far.
        outcome.notices.assign(1, {kUnexpectedFailureMessage, vbCritical, kWarningTitle});
    }
    // Every path reaches this call, so the reporter hears the end before the caller gets the same
    // outcome.
    m_reporter.finished(outcome);
    return outcome;
}

void SendTransaction::runSteps(SendInput& input, SendOutcome& outcome) {
    if (input.numbers.empty()) {
        return refuseInput(outcome, Check::NoNumbers, Field::Numbers, kNoNumbersMessage);
    }
    if (input.message.empty()) {
        return refuseInput(outcome, Check::NoMessage, Field::Message, kNoMessageMessage);
    }
    // The reporter may fill in the sender, credit or outbox flag only at this point, which is why
    // the sender is checked after this call.
    m_reporter.completeInput(input);
    if (input.sender.empty()) {
        return refuseInput(outcome, Check::NoSender, Field::Sender, kNoSenderMessage);
    }

    SendRecord& record = outcome.record;
    std::string request;
    {
        const std::string prepared = mdlGenel::PrepareNumberList(input.numbers);
        // An empty prepared list leaves count at 0, so the send is refused below as NothingToSend.
        if (!prepared.empty()) {
            record.count = mdlGenel::appendDistinctNumbers(record.numberList, prepared);
            // The request is built before the credit check and the question, with the message cut
            // to kMessageLimit, so the recipients are shown even for a send that goes no further.
            request = gateway::body::action0(
                mdlGenel::AccountName(), mdlGenel::AccountPassword, gateway::ClientID(),
                mdlGenel::PrepareMessageText(FirstCharacters(input.message, kMessageLimit)),
                record.numberList, input.sender,
                input.scheduled
                    ? gateway::scheduledSDate(input.picked.year, input.picked.month, input.picked.day,
                                              input.picked.hour, input.picked.minute)
                    : std::string());
            m_reporter.showRecipients(record.numberList, record.count);
        }
    }
    if (record.count == 0) {
        return refuseInput(outcome, Check::NothingToSend, Field::Message, kNothingToSendMessage);
    }
    // The count must not exceed the credit: 5 numbers against a credit of "3" are refused. An
    // unreadable credit throws here, and the send ends as Failed.
    if (static_cast<long long>(record.count) > CreditValue(input.credit)) {
        return refuseInput(outcome, Check::NotEnoughCredit, Field::Message, kNotEnoughCreditMessage);
    }
    // A no ends the send as Declined with no notice.
    if (!m_reporter.confirm(confirmationOf(input, record.count), kConfirmTitle)) {
        outcome.kind = Kind::Declined;
        return;
    }

    // The body is moved into the poster and is not used again.
    outcome.posted = m_post(std::move(request));
    // What went out is what is logged and filed: the message as the center received it, cut to its limit.
    record.message = FirstCharacters(input.message, kMessageLimit);
    record.sender = input.sender;
    record.now = Clock::now();
    // processingTime is the regional form of now, and an unscheduled send uses it as its send time
    // too.
    record.processingTime = RegionalDateTime(record.now);
    record.sendTime = input.scheduled ? ScheduledSendTime(input.picked) : record.processingTime;

    outcome.verdict = JudgeSendAnswer(outcome.posted);
    const SendVerdict& verdict = outcome.verdict;
    if (verdict.kind == SendVerdict::Kind::OutcomeUnknown) {
        // The center may have taken the message: the attempt is kept in the outbox, marked, so that the user
        // checks the reports instead of paying twice.
        outcome.kind = Kind::OutcomeUnknown;
        outcome.notices.push_back({verdict.message, vbCritical, verdict.title});
        if (input.fileInOutbox) {
            try {
                // The mark line comes first, then the usual outbox body.
                FileInOutbox(std::string(kUnconfirmedMark) + "\r\n" + OutboxBody(record));
                outcome.unconfirmedFiled = true;
            } catch (const std::exception& error) {
                outcome.unconfirmedError = error.what();
            } catch (...) {
                outcome.unconfirmedError = "?";
            }
            // A failed filing adds a second notice, and the reason stays in unconfirmedError.
            if (!outcome.unconfirmedFiled) {
                outcome.notices.push_back({kUnexpectedFailureMessage, vbCritical, kWarningTitle});
            }
        }
        return;
    }
    if (verdict.kind == SendVerdict::Kind::Refused) {
        outcome.kind = Kind::Refused;
        outcome.notices.push_back({verdict.message, vbCritical, verdict.title});
        return;
    }
    record.messageId = verdict.messageId;
    outcome.kind = Kind::Sent;
    // The reporter hears the ID before RecordAcceptedSend writes anything.
    m_reporter.accepted(record.messageId);

    // The center has the message now: the log row and the outbox copy are each tried, and a failure is told
    // as what it is, never as a failed send.
    outcome.accepted = RecordAcceptedSend(record, input.fileInOutbox);
    // The notice is an information box when recorded() is true and an exclamation otherwise.
    outcome.notices.push_back({AcceptedSendMessage(outcome.accepted, record),
                               outcome.accepted.recorded() ? vbInformation : vbExclamation, kWarningTitle});
}

} // namespace send
