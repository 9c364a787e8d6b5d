/*
 * Works out what the message center's answer to a send means, builds the texts the user is shown,
 * and records an accepted send. PostDirect posts the request and gives a PostResult, which
 * JudgeSendAnswer reads into a SendVerdict. For an accepted send, RecordAcceptedSend writes the
 * tbl_giden row and the SMS Outbox item, each tried whatever became of the other.
 * AcceptedSendMessage then turns that outcome into the text the user sees. Dates and times are
 * written through Qt in fixed Turkish formats, so they read the same whatever the desktop's
 * language.
 */
#include "send/SendCore.h"

#include "common/State.h"
#include "gateway/Answers.h"
#include "gateway/PostRequest.h"
#include "hostapi/HostApi.h"
#include "store/LocalStore.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <utf8.h>

#include <cstdio>
#include <memory>

namespace send {

namespace {

// The Turkish ways of writing a day and a time of day, whatever the desktop's language: the same texts on
// every machine, so that what one user logged reads the same to another.
constexpr const char* kTurkishDate = "dd.MM.yyyy";
constexpr const char* kTurkishTime = "HH:mm:ss";

QDate dateOf(const LocalDateTime& local) {
    return QDate(local.year, local.month, local.day);
}

QTime timeOf(const LocalDateTime& local) {
    return QTime(local.hour, local.minute, local.second);
}

// Builds a Refused verdict, since Kind defaults to Refused. Callers that need another kind change
// it afterwards, as the OutcomeUnknown case does.
SendVerdict refused(std::string message, const char* title = kWarningTitle, bool answered = true) {
    SendVerdict verdict;
    verdict.message = std::move(message);
    verdict.title = title;
    verdict.answered = answered;
    return verdict;
}

} // namespace

// Both the answer and answerLost come straight from PostRequestTo. stopped keeps its default of
// false, because a direct post offers no way to stop it.
PostResult PostDirect(std::string body) {
    const mdlGenel::PostOutcome outcome = mdlGenel::PostRequestTo(mdlGenel::GatewayUrl, body);
    return {outcome.answer, outcome.answerLost};
}

SendVerdict JudgeSendAnswer(const PostResult& posted) {
    // Codes are read without the blanks and line breaks around them; the page test reads the whole answer.
    const std::string_view answer = gateway::trimmedAnswer(posted.answer);
    // This test must come first: a lost answer also arrives as a failed exchange, and testing it
    // later would report "connection blocked" for a message that may already have gone out.
    if (posted.answerLost) {
        SendVerdict verdict = refused(kOutcomeUnknownMessage, kWarningTitle, false);
        verdict.kind = SendVerdict::Kind::OutcomeUnknown;
        return verdict;
    }
    // This compares the raw answer, not the trimmed one, against the failure code. It only applies
    // when answerLost is false, because that case has already returned.
    if (posted.stopped && posted.answer == gateway::code::Failed) {
        // Stopped before the request went out: the center never saw it.
        return refused(kSendStoppedMessage, kWarningTitle, false);
    }
    if (answer == gateway::code::CenterUnreachable) {
        return refused(kCenterUnreachableMessage);
    }
    // An HTML page in place of a code counts as an unanswered exchange, just like "-1", and so it
    // is marked not answered.
    if (answer == gateway::code::Failed || gateway::containsHtmlTag(posted.answer)) {
        return refused(kConnectionBlockedMessage, kWarningTitle, false);
    }
    if (answer == gateway::code::WrongLogin) {
        return refused(kWrongLoginMessage);
    }
    if (answer == gateway::code::NoCredit) {
        return refused(kNoCreditMessage, kNoCreditTitle);
    }
    if (answer == gateway::code::NotDelivered4 || answer == gateway::code::NotDelivered5) {
        return refused(kInfoNotDeliveredMessage);
    }
    // Every code with a message of its own has been handled above this point. Only an answer that
    // carries a message ID counts as accepted.
    std::optional<std::string> messageId = gateway::messageIdOf(answer);
    if (!messageId) {
        // Any other code means the center refused the message.
        return refused(RefusedAnswerMessage(answer));
    }
    SendVerdict verdict;
    verdict.kind = SendVerdict::Kind::Accepted;
    verdict.messageId = std::move(*messageId);
    return verdict;
}

std::string RefusedAnswerMessage(std::string_view answer) {
    // A page or a long text is cut: the box names the code, it does not show a document.
    constexpr std::size_t kShown = 40;
    // The size check works because shown is always a byte prefix of answer. For example, a
    // 50-character answer keeps 40 characters plus "...", while a 40-character answer is shown
    // whole.
    std::string shown = FirstCharacters(answer, kShown);
    if (shown.size() < answer.size()) {
        shown += "...";
    }
    // An empty answer would leave an empty gap after the prefix, so a placeholder names it
    // instead.
    if (shown.empty()) {
        shown = "(boş)";
    }
    return std::string(kRefusedAnswerPrefix) + shown + kRefusedAnswerSuffix;
}

std::string FirstCharacters(std::string_view text, std::size_t limit) {
    auto it = text.begin();
    // The loop counts characters, not bytes: "ş" advances the iterator by two bytes but counts as
    // one character toward the limit.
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
    return dateOf(local).toString(QString::fromLatin1(kTurkishDate)).toStdString();
}

std::string RegionalTime(const LocalDateTime& local) {
    return timeOf(local).toString(QString::fromLatin1(kTurkishTime)).toStdString();
}

std::string RegionalTimeFormat() {
    return kTurkishTime;
}

// Converts the instant to local time once, so the date part and the time part come from the same
// moment, joined by a single space.
std::string RegionalDateTime(Clock::TimePoint instant) {
    const LocalDateTime local = toLocal(instant);
    return RegionalDate(local) + " " + RegionalTime(local);
}

std::string ScheduledSendTime(const LocalDateTime& picked) {
    // Seconds are always written as 00 and each field is zero-padded, so day 5 at hour 9 gives
    // "05" and "09".
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:00", picked.day, picked.month, picked.year,
                  picked.hour, picked.minute);
    return text;
}

void LogSend(const SendRecord& record) {
    // Opens the database before writing, so a send logged from the command works without the form
    // having opened it first. count is written unquoted, as a number.
    store::OpenLocalDatabase();
    // The message ID comes from the server and the sender name from the account: both are quoted like the
    // message, so that no text can change the statement.
    mdlGenel::LocalDb().execute(
        "INSERT INTO tbl_giden (msgid,msg_tip,gateway,paket_boyut,mesaj,originator,tarih,gtarih) VALUES('" +
        store::SqlQuote(record.messageId) + "','" + kLogMessageKind + "','" +
        store::SqlQuote(mdlGenel::GatewayKind) + "'," + std::to_string(record.count) + ",'" +
        store::SqlQuote(record.message) + "','" + store::SqlQuote(record.sender) + "','" +
        formatDbDateTime(record.now) + "','" + store::SqlQuote(record.sendTime) + "')");
}

std::string OutboxBody(const SendRecord& record) {
    const std::string crlf = "\r\n";
    return "Gönderen : " + record.sender + crlf + "İşlem tarihi : " + record.processingTime + crlf +
           "Gönderim tarihi : " + record.sendTime + crlf + "Kime : " + record.numberList + crlf +
           "MsgID : " + record.messageId + crlf + crlf + "Mesaj : " + record.message;
}

void FileInOutbox(const std::string& body) {
    const std::shared_ptr<host::Folder> outbox = mdlGenel::SmsOutboxFolder;
    // A missing folder or a failed item creation is thrown rather than skipped, so
    // RecordAcceptedSend can report it as not filed.
    if (!outbox) {
        throw host::HostError("Object variable not set");
    }
    const std::shared_ptr<host::MailItem> item = outbox->items().addMail();
    if (!item) {
        throw host::HostError("Object variable not set");
    }
    item->setSubject(kOutboxSubject);
    item->setBody(body);
    // The item is closed before it is moved into the outbox folder.
    item->close(0);
    item->move(*outbox);
}

AcceptedSend RecordAcceptedSend(const SendRecord& record, bool fileWanted) {
    AcceptedSend outcome;
    outcome.fileWanted = fileWanted;
    // Called only from inside a catch block, where the bare throw rethrows the exception being
    // handled so its text can be read. An exception not derived from std::exception leaves the
    // reason as "?".
    const auto failed = [&](const char* what) {
        std::string reason = "?";
        try {
            throw;
        } catch (const std::exception& error) {
            reason = error.what();
        } catch (...) {
        }
        // Failures are joined with CRLF, one line each, so a run where both writes fail gives two
        // lines.
        outcome.details += (outcome.details.empty() ? "" : "\r\n") + std::string(what) + reason;
    };
    try {
        LogSend(record);
        outcome.logged = true;
    } catch (...) {
        failed("tbl_giden: ");
    }
    // A filing failure does not undo a logged row, and a logging failure does not stop the filing.
    if (fileWanted) {
        try {
            FileInOutbox(OutboxBody(record));
            outcome.filed = true;
        } catch (...) {
            failed("SMS Outbox: ");
        }
    }
    return outcome;
}

std::string AcceptedSendMessage(const AcceptedSend& outcome, const SendRecord& record) {
    if (outcome.recorded()) {
        return kSentMessage;
    }
    std::string text = std::string(kSentMessage) + "\r\n" + kSentIdPrefix + record.messageId;
    // For example, a logged send whose filing failed gives four lines: kSentMessage, the ID line,
    // kNotFiledLine and kDoNotResendLine.
    if (!outcome.logged) {
        text += std::string("\r\n") + kNotLoggedLine;
    }
    // A copy that was never wanted is not reported as missing.
    if (outcome.fileWanted && !outcome.filed) {
        text += std::string("\r\n") + kNotFiledLine;
    }
    return text + "\r\n" + kDoNotResendLine;
}

} // namespace send
