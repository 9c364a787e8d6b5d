#include "send/SendPipeline.h"

#include "addin/host/HostApi.h"
#include "common/MsgBox.h"
#include "common/State.h"
#include "gateway/Answers.h"
#include "gateway/PostRequest.h"
#include "gateway/RequestBodies.h"
#include "send/Preparation.h"
#include "store/LocalStore.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <utf8.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace send {

namespace {

// The locale's long time format without its time-zone part: what a time picker and a clock show.
QString timeFormatWithSeconds(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
        }
        if (!quoted && c == u't') {
            continue;
        }
        out += c;
    }
    return out.simplified();
}

QDate dateOf(const LocalDateTime& local) {
    return QDate(local.year, local.month, local.day);
}

QTime timeOf(const LocalDateTime& local) {
    return QTime(local.hour, local.minute, local.second);
}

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

void logSend(const std::string& messageId, std::size_t count, const SendInput& input, Clock::TimePoint now,
             const std::string& sendTime) {
    store::OpenLocalDatabase();
    // The message ID comes from the server and the sender name from the account: both are quoted like the
    // message, so that no text can change the statement.
    mdlGenel::LocalDb().execute(
        "INSERT INTO tbl_giden (msgid,msg_tip,gateway,paket_boyut,mesaj,originator,tarih,gtarih) VALUES('" +
        store::SqlQuote(messageId) + "','" + kLogMessageKind + "','" +
        store::SqlQuote(mdlGenel::GatewayKind) + "'," + std::to_string(count) + ",'" +
        store::SqlQuote(input.message) + "','" + store::SqlQuote(input.sender) + "','" +
        formatDbDateTime(now) + "','" + store::SqlQuote(sendTime) + "')");
}

void fileInOutbox(const std::string& body) {
    const std::shared_ptr<host::Folder> outbox = mdlGenel::SmsOutboxFolder;
    if (!outbox) {
        throw host::HostError("Object variable not set");
    }
    const std::shared_ptr<host::MailItem> item = outbox->items().addMail();
    if (!item) {
        throw host::HostError("Object variable not set");
    }
    item->setSubject(kOutboxSubject);
    item->setBody(body);
    item->close(0);
    item->move(*outbox);
}

std::string outboxBody(const SendInput& input, const std::string& processingTime, const std::string& sendTime,
                       const std::string& numberList, const std::string& messageId) {
    const std::string crlf = "\r\n";
    return "Gönderen : " + input.sender + crlf + "İşlem tarihi : " + processingTime + crlf +
           "Gönderim tarihi : " + sendTime + crlf + "Kime : " + numberList + crlf + "MsgID : " + messageId +
           crlf + crlf + "Mesaj : " + input.message;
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
    const std::string& answer = posted.answer;
    const Clock::TimePoint now = Clock::now();
    const std::string processingTime = RegionalDateTime(now);
    const std::string sendTime = input.scheduled ? ScheduledSendTime(input.picked) : processingTime;

    if (posted.answerLost) {
        // The center may have taken the message: the attempt is kept in the outbox, marked, so that the user
        // checks the reports instead of paying twice.
        MsgBox(kOutcomeUnknownMessage, vbCritical, kWarningTitle);
        try {
            fileInOutbox(std::string(kUnconfirmedMark) + "\r\n" +
                         outboxBody(input, processingTime, sendTime, numberList, std::string()));
        } catch (...) {
            MsgBox(kUnexpectedFailureMessage, vbCritical, kWarningTitle);
        }
        return {};
    }
    if (answer == gateway::code::CenterUnreachable) {
        MsgBox(kCenterUnreachableMessage, vbCritical, kWarningTitle);
        return {};
    }
    if (answer == gateway::code::Failed || gateway::containsHtmlTag(answer)) {
        MsgBox(kConnectionBlockedMessage, vbCritical, kWarningTitle);
        return {};
    }
    if (answer == gateway::code::WrongLogin) {
        MsgBox(kWrongLoginMessage, vbCritical, kWarningTitle);
        return {};
    }
    if (answer == gateway::code::NoCredit) {
        MsgBox(kNoCreditMessage, vbCritical, kNoCreditTitle);
        return {};
    }
    if (answer == gateway::code::NotDelivered4 || answer == gateway::code::NotDelivered5) {
        MsgBox(kInfoNotDeliveredMessage, vbCritical, kWarningTitle);
        return {};
    }
    const std::optional<std::string> messageId = gateway::messageIdOf(answer);
    if (!messageId) {
        // Any other code means the center refused the message; the form keeps what the user wrote.
        MsgBox(RefusedAnswerMessage(answer), vbCritical, kWarningTitle);
        return {};
    }

    // The center has the message now: the log row and the outbox copy are each tried, so that one failing
    // does not lose the other, and a failure is told without taking the send back.
    bool recorded = true;
    try {
        logSend(*messageId, count, input, now, sendTime);
    } catch (...) {
        recorded = false;
    }
    try {
        fileInOutbox(outboxBody(input, processingTime, sendTime, numberList, *messageId));
    } catch (...) {
        recorded = false;
    }
    if (!recorded) {
        MsgBox(kUnexpectedFailureMessage, vbCritical, kWarningTitle);
        return {};
    }
    MsgBox(kSentMessage, vbInformation, kWarningTitle);
    return {Focus::None, true};
}

} // namespace

PostResult PostDirect(std::string body) {
    const mdlGenel::PostOutcome outcome = mdlGenel::PostRequestTo(mdlGenel::GatewayUrl, body);
    return {outcome.answer, outcome.answerLost};
}

std::string RefusedAnswerMessage(std::string_view answer) {
    // A page or a long text is cut: the box names the code, it does not show a document.
    constexpr std::size_t kShown = 40;
    std::string shown = FirstCharacters(answer, kShown);
    if (shown.size() < answer.size()) {
        shown += "...";
    }
    if (shown.empty()) {
        shown = "(boş)";
    }
    return std::string(kRefusedAnswerPrefix) + shown + kRefusedAnswerSuffix;
}

SendResult RunSend(const SendInput& input, const RecipientsSink& showRecipients, const RequestPoster& post) {
    try {
        return runSteps(input, showRecipients, post);
    } catch (...) {
        MsgBox(kUnexpectedFailureMessage, vbCritical, kWarningTitle);
        return {};
    }
}

std::string FirstCharacters(std::string_view text, std::size_t limit) {
    auto it = text.begin();
    for (std::size_t n = 0; n < limit && it != text.end(); ++n) {
        const auto start = it;
        try {
            utf8::next(it, text.end());
        } catch (const utf8::exception&) {
            it = start + 1; // a broken byte counts as one character
        }
    }
    return std::string(text.begin(), it);
}

std::string RegionalDate(const LocalDateTime& local) {
    return QLocale::system().toString(dateOf(local), QLocale::ShortFormat).toStdString();
}

std::string RegionalTime(const LocalDateTime& local) {
    const QLocale locale = QLocale::system();
    return locale.toString(timeOf(local), timeFormatWithSeconds(locale)).toStdString();
}

std::string RegionalTimeFormat() {
    return timeFormatWithSeconds(QLocale::system()).toStdString();
}

std::string RegionalDateTime(Clock::TimePoint instant) {
    const LocalDateTime local = toLocal(instant);
    return RegionalDate(local) + " " + RegionalTime(local);
}

std::string ScheduledSendTime(const LocalDateTime& picked) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:00", picked.day, picked.month, picked.year,
                  picked.hour, picked.minute);
    return text;
}

} // namespace send
