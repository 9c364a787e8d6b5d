#pragma once

// The parts of a send that need no window, shared by the send form and the tavrilo command: the texts a
// send shows, what the center's answer means, the log row in tbl_giden and the copy in the SMS Outbox.

#include "common/Clock.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace send {

inline constexpr const char* kWarningTitle = "Uyarı";
inline constexpr const char* kConfirmTitle = "Tavrilo Mesaj Gönderim Onayı";
inline constexpr const char* kNoCreditTitle = "Mesaj gönderimi";

inline constexpr const char* kNoNumbersMessage = "GSM No Boş Geçilemez";
inline constexpr const char* kNoMessageMessage = "Mesaj Boş Geçilemez";
inline constexpr const char* kNoSenderMessage = "SMS Göndermek İçin Gönderen Bölümünü Seçmelisiniz";
inline constexpr const char* kNothingToSendMessage =
    "Gönderilecek mesaj bulunamadı.\r\nLütfen mesaj gönderilecek GSM numaralarını belirtiniz.";
inline constexpr const char* kNotEnoughCreditMessage =
    "Mesaj göndermek için yeterli krediniz yok. Kredi satın almak için müşteri temsilcinizle temasa geçiniz.";
inline constexpr const char* kCenterUnreachableMessage =
    "Mesaj Gönderilemedi.\r\nMesaj merkeziyle bağlantı kurulamıyor.\r\nLütfen daha sonra tekrar deneyiniz.";
inline constexpr const char* kConnectionBlockedMessage =
    "Mesaj Gönderilemedi.\r\nBir güvenlik uygulaması ya da işletim sistemi ayarlarınız, mesaj merkezi "
    "bağlantısına izin vermiyor.";
inline constexpr const char* kWrongLoginMessage =
    "Mesaj Gönderilemedi.\r\nKullanıcı Adı veya Parolanız Hatalı";
inline constexpr const char* kNoCreditMessage =
    "Mesaj gönderilemedi.\r\nHesabınızda yeterli miktarda kontör bulunmamaktadır.";
inline constexpr const char* kInfoNotDeliveredMessage =
    "Mesaj merkezine ilgili bilgiler gönderilemiyor\r\nBir güvenlik uygulaması ya da işletim sistemi "
    "ayarlarınız, mesaj merkezi bağlantısına izin vermiyor.";
inline constexpr const char* kSentMessage = "Mesaj Başarı İle Gönderildi.";
// An accepted send whose log row or outbox copy could not be written: the lines that follow kSentMessage.
inline constexpr const char* kSentIdPrefix = "Mesaj kimliği: ";
inline constexpr const char* kNotLoggedLine =
    "Ancak gönderim kaydı (gönderilen mesajlar listesi) yazılamadı.";
inline constexpr const char* kNotFiledLine = "Ancak mesajın kopyası \"SMS Outbox\" klasörüne konamadı.";
inline constexpr const char* kDoNotResendLine = "Mesajı yeniden göndermeyiniz; ücreti ikinci kez alınır.";
// The center took the request but no answer came back: the message may have gone out.
inline constexpr const char* kOutcomeUnknownMessage =
    "Mesaj merkezinden yanıt alınamadı. Mesajınız gönderilmiş olabilir; tekrar göndermeden önce raporları "
    "kontrol ediniz.";
// An answer the send has no message of its own for: the code shown ahead of it, nothing was sent.
inline constexpr const char* kRefusedAnswerPrefix = "Mesaj Gönderilemedi.\r\nMesaj merkezinin yanıtı: ";
inline constexpr const char* kRefusedAnswerSuffix = "\r\nMesajınız gönderilmedi.";
// The first line of an outbox item for a send whose outcome is unknown.
inline constexpr const char* kUnconfirmedMark =
    "ONAYLANMADI: Mesaj merkezinden yanıt alınamadı, mesaj gönderilmiş olabilir.";
// The user stopped a send whose request had not gone out yet.
inline constexpr const char* kSendStoppedMessage = "Gönderim durduruldu. Mesajınız gönderilmedi.";
inline constexpr const char* kUnexpectedFailureMessage =
    "Tanımlanamayan bir hata oluştu.\r\nLütfen sistem yöneticinize başvurun.";

inline constexpr const char* kOutboxSubject = "Tavrilo - Giden mesaj";
inline constexpr const char* kLogMessageKind = "Adres defteri";

// Longest message the center takes, in characters.
inline constexpr std::size_t kMessageLimit = 160;

// What one post of the request gave: the answer ("-1" on failure) and whether the failure came after the
// whole request had gone out.
struct PostResult {
    std::string answer;
    bool answerLost = false;
    // The user asked to stop the exchange ("Vazgeç"), which ends it only while its request has not gone out:
    // with a failed exchange and answerLost false, the request never went out.
    bool stopped = false;
};

// Posts to GatewayUrl on the calling thread.
PostResult PostDirect(std::string body);

// What the answer to a send means, tested in the send form's order.
struct SendVerdict {
    enum class Kind {
        Accepted,       // the center took the message: messageId holds its ID
        OutcomeUnknown, // the request went out but no answer came back: the message may have gone out
        Refused,        // nothing was sent
    };
    Kind kind = Kind::Refused;
    std::string messageId;
    // The message shown for the other kinds, and its title.
    std::string message;
    std::string title;
    // False when no answer of the center's own came back: a failed exchange ("-1"), an HTML page in its
    // place, or an answer lost on the way.
    bool answered = true;
};
SendVerdict JudgeSendAnswer(const PostResult& posted);

// The message for an answer the send does not know: what the center said and that nothing was sent.
std::string RefusedAnswerMessage(std::string_view answer);

// The first `limit` characters of a UTF-8 text.
std::string FirstCharacters(std::string_view text, std::size_t limit);

// Dates and times as the user reads them, in Turkish formats whatever the desktop's language: 14.03.2026
// and 09:05:07.
std::string RegionalDate(const LocalDateTime& local);
std::string RegionalTime(const LocalDateTime& local);
std::string RegionalDateTime(Clock::TimePoint instant);
// The format RegionalTime writes with, in Qt's date-time format letters.
std::string RegionalTimeFormat();

// A scheduled send time as it is logged: dd.MM.yyyy HH:mm:00.
std::string ScheduledSendTime(const LocalDateTime& picked);

// One send the center took (or may have taken), as it is logged and filed.
struct SendRecord {
    std::string messageId; // empty when the outcome is unknown
    std::size_t count = 0; // distinct numbers
    std::string message;   // as typed
    std::string sender;
    std::string numberList;
    Clock::TimePoint now{};
    std::string processingTime; // RegionalDateTime(now)
    // What tbl_giden.gtarih keeps, always dd.MM.yyyy HH:mm:ss: processingTime for an immediate send, the
    // scheduled time as ScheduledSendTime writes it for a later one. Rows logged before this form was fixed
    // may hold a text in the desktop's own format; the reports show either as it is.
    std::string sendTime;
};

// The log row of an accepted send in tbl_giden of the user's database (opened when it is not). Failures
// reach the caller.
void LogSend(const SendRecord& record);

// The body of the SMS Outbox item of a send.
std::string OutboxBody(const SendRecord& record);

// Files an item with that body in the SMS Outbox folder (mdlGenel::SmsOutboxFolder). Failures, a missing
// folder included, reach the caller.
void FileInOutbox(const std::string& body);

// A send the center accepted, with what became of its log row and its outbox copy. The message is sent
// whatever became of them: a failure is told as such, never as a failed send, so that nobody sends again and
// pays twice.
struct AcceptedSend {
    bool logged = false;
    bool filed = false;
    bool fileWanted = true;
    // The errors behind a failure, one line each, for whoever keeps a trace (the command's standard error).
    std::string details;
    bool recorded() const { return logged && (filed || !fileWanted); }
};

// Writes the log row and, when `fileWanted`, the outbox copy of an accepted send (record.messageId set), each
// whatever became of the other. Never throws.
AcceptedSend RecordAcceptedSend(const SendRecord& record, bool fileWanted);

// What the user is told after an accepted send: kSentMessage when everything was recorded, otherwise that the
// message was sent, under which ID, what could not be recorded, and not to send it again.
std::string AcceptedSendMessage(const AcceptedSend& outcome, const SendRecord& record);

} // namespace send
