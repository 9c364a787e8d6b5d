#include "send/SendPipeline.h"

#include "common/MsgBox.h"
#include "common/State.h"
#include "gateway/RequestBodies.h"
#include "send/Preparation.h"

#include <charconv>
#include <stdexcept>

namespace send {

namespace {

// The credit box read as a whole number; anything else is a failure of the send.
long long wholeNumber(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        throw std::runtime_error("Type mismatch");
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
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

SendResult runSteps(const SendInput& input, const RecipientsSink& showRecipients, const RequestPoster& post) {
    using Focus = SendResult::Focus;
    if (input.numbers.empty()) {
        MsgBox(kNoNumbersMessage, vbInformation, kWarningTitle);
        return {Focus::Numbers};
    }
    if (input.message.empty()) {
        MsgBox(kNoMessageMessage, vbInformation, kWarningTitle);
        return {Focus::Message};
    }
    if (input.sender.empty()) {
        MsgBox(kNoSenderMessage, vbInformation, kWarningTitle);
        return {Focus::Sender};
    }

    std::size_t count = 0;
    std::string numberList;
    std::string request;
    {
        const std::string prepared = mdlGenel::PrepareNumberList(input.numbers);
        if (!prepared.empty()) {
            count = mdlGenel::appendDistinctNumbers(numberList, prepared);
            const std::string sdate =
                input.scheduled
                    ? gateway::scheduledSDate(input.picked.year, input.picked.month, input.picked.day,
                                              input.picked.hour, input.picked.minute)
                    : std::string();
            request = gateway::body::action0(
                mdlGenel::AccountName(), mdlGenel::AccountPassword, gateway::ClientID(),
                mdlGenel::PrepareMessageText(FirstCharacters(input.message, kMessageLimit)), numberList,
                input.sender, sdate);
            if (showRecipients) {
                showRecipients(numberList, count);
            }
        }
    }

    if (count == 0) {
        MsgBox(kNothingToSendMessage, vbInformation, kWarningTitle);
        return {Focus::Message};
    }
    if (static_cast<long long>(count) > wholeNumber(input.credit)) {
        MsgBox(kNotEnoughCreditMessage, vbInformation, kWarningTitle);
        return {Focus::Message};
    }

    const std::string confirmation =
        input.scheduled
            ? "Mesajınız " + std::to_string(count) + " kişiye, " + RegionalDate(input.picked) + " saat " +
                  RegionalTime(input.picked) + " de gönderilecektir. Devam etmek istiyor musunuz?"
            : "Mesajınız " + std::to_string(count) + " kişiye gönderilecektir. Devam etmek istiyor musunuz?";
    if (MsgBox(confirmation, vbYesNo | vbQuestion, kConfirmTitle) != vbYes) {
        return {};
    }

    const PostResult posted = post(std::move(request));
    SendRecord record;
    record.count = count;
    // What went out is what is logged and filed: the message as the center received it, cut to its limit.
    record.message = FirstCharacters(input.message, kMessageLimit);
    record.sender = input.sender;
    record.numberList = std::move(numberList);
    record.now = Clock::now();
    record.processingTime = RegionalDateTime(record.now);
    record.sendTime = input.scheduled ? ScheduledSendTime(input.picked) : record.processingTime;

    const SendVerdict verdict = JudgeSendAnswer(posted);
    if (verdict.kind == SendVerdict::Kind::OutcomeUnknown) {
        // The center may have taken the message: the attempt is kept in the outbox, marked, so that the user
        // checks the reports instead of paying twice.
        MsgBox(verdict.message, vbCritical, verdict.title);
        try {
            FileInOutbox(std::string(kUnconfirmedMark) + "\r\n" + OutboxBody(record));
        } catch (...) {
            MsgBox(kUnexpectedFailureMessage, vbCritical, kWarningTitle);
        }
        return {};
    }
    if (verdict.kind == SendVerdict::Kind::Refused) {
        // The form keeps what the user wrote.
        MsgBox(verdict.message, vbCritical, verdict.title);
        return {};
    }
    record.messageId = verdict.messageId;

    // The center has the message now: the log row and the outbox copy are each tried, and a failure is told
    // as what it is, the form closing as after any accepted send.
    const AcceptedSend accepted = RecordAcceptedSend(record, true);
    MsgBox(AcceptedSendMessage(accepted, record), accepted.recorded() ? vbInformation : vbExclamation,
           kWarningTitle);
    return {Focus::None, true};
}

} // namespace

SendResult RunSend(const SendInput& input, const RecipientsSink& showRecipients, const RequestPoster& post) {
    try {
        return runSteps(input, showRecipients, post);
    } catch (...) {
        MsgBox(kUnexpectedFailureMessage, vbCritical, kWarningTitle);
        return {};
    }
}

} // namespace send
