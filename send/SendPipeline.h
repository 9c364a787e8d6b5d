#pragma once

// The send of the send form without its widgets: checks the input in order, builds and posts the Action 0
// request, acts on the answer, logs an accepted send in tbl_giden and files a copy in the SMS Outbox.

#include "common/Clock.h"

#include <cstddef>
#include <functional>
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
inline constexpr const char* kUnexpectedFailureMessage =
    "Tanımlanamayan bir hata oluştu.\r\nLütfen sistem yöneticinize başvurun.";

inline constexpr const char* kOutboxSubject = "Tavrilo - Giden mesaj";
inline constexpr const char* kLogMessageKind = "Adres defteri";

// Longest message the center takes, in characters.
inline constexpr std::size_t kMessageLimit = 160;

// The form's input when "Gönder" is clicked.
struct SendInput {
    std::string numbers; // Text1
    std::string message; // Text2, as typed
    std::string sender;  // Combo1
    std::string credit;  // Text3
    bool scheduled = false;
    // The pickers' date and time; the seconds appear in the confirmation only.
    LocalDateTime picked;
};

struct SendResult {
    enum class Focus { None, Numbers, Message, Sender };
    Focus focus = Focus::None;
    bool closeForm = false;
};

// Called once the numbers are prepared: the distinct numbers as a list and how many there are.
using RecipientsSink = std::function<void(const std::string& numberList, std::size_t count)>;

// What one post of the request gave: the answer ("-1" on failure) and whether the failure came after the
// whole request had gone out.
struct PostResult {
    std::string answer;
    bool answerLost = false;
};
// Posts a request body to the message center; the form runs it off the user-interface thread.
using RequestPoster = std::function<PostResult(std::string body)>;

// Posts to GatewayUrl on the calling thread.
PostResult PostDirect(std::string body);

// The whole send: every message box on the way, the request, the log row and the outbox item. Never
// throws: an unexpected failure is shown and leaves the form open.
SendResult RunSend(const SendInput& input, const RecipientsSink& showRecipients,
                   const RequestPoster& post = PostDirect);

// The message for an answer the send does not know: what the center said and that nothing was sent.
std::string RefusedAnswerMessage(std::string_view answer);

// The first `limit` characters of a UTF-8 text.
std::string FirstCharacters(std::string_view text, std::size_t limit);

// Dates and times as the system's regional settings write them.
std::string RegionalDate(const LocalDateTime& local);
std::string RegionalTime(const LocalDateTime& local);
std::string RegionalDateTime(Clock::TimePoint instant);
// The format RegionalTime writes with, in Qt's date-time format letters (for the time picker).
std::string RegionalTimeFormat();

// A scheduled send time as it is logged: dd.MM.yyyy HH:mm:00.
std::string ScheduledSendTime(const LocalDateTime& picked);

} // namespace send
