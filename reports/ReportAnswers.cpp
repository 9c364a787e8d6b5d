/*
 * Decides, for each report fetch, whether an answer is refused, and builds the message boxes for
 * unexpected failures and the date text of requests. Each refusal function trims the answer
 * through gateway::trimmedAnswer, compares it whole against gateway code constants in a fixed
 * order and returns the first match. An answer that matches none is left to the caller as data.
 * The failure builders only join fixed texts with the caller's description and step text, and each
 * result carries a style and one of the header's titles.
 */
#include "reports/ReportAnswers.h"

#include "gateway/Answers.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace reports {

namespace {

namespace code = gateway::code;

constexpr std::string_view kPacketOffline =
    "Bağlantı Hatası! İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz\r\n"
    "İnternet bağlantınızı denetleyen bir güvenlik uygulaması Dalvesta'in internete çıkışını engelliyor "
    "olabilir.";
constexpr std::string_view kDateRangeOffline = "İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz";
constexpr std::string_view kServerBusy = "Server Yoğun Lütfen Daha Sonra Tekrar Deneyiniz";
constexpr std::string_view kBadDates = "Hatalı Tarih Girişi";
constexpr std::string_view kNoReport = "Bu Tarihler Arasında Gönderilmiş Rapor Yok.";
constexpr std::string_view kUndefinedError = "Tanımlanamıyan Hata.";
constexpr std::string_view kNumberOffline =
    "Lütfen İnternet Bağlantınızı Kontrol Ediniz. Bir Güvenlik Uygulaması Internet Bağlantınızı Denetliyor "
    "Olabilir.";
constexpr std::string_view kWrongLogin = "Hatalı Kullanıcı Adı veya Parola";
constexpr std::string_view kNoSms = "Bu Tarihler Arasında Gönderilmiş SMS Bulunamadı";
constexpr std::string_view kTextsOffline = "Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\n"
                                           "İnternet Bağlantınız kapalı ya da bir güvenlik uygulaması "
                                           "internet bağlantınızı kontrol ediyor olabilir.";
constexpr std::string_view kTextsBlocked =
    "Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\n"
    "Proxy ya da güvenlik duvarı ayarlarınız programın çalışmasına izin vermiyor olabilir.";
constexpr std::string_view kCheckConnection = "Lütfen İnternet Bağlantınızı Kontrol Ediniz";

constexpr std::string_view kFailureHead = "Bir Hata Oluştu. Lütfen İnternet Bağlantınızı Kontrol Ediniz";
constexpr std::string_view kCannotUpdate = "İnternete Bağlı Olmadan Rapor Güncelleyemezsiniz.";
constexpr std::string_view kUndefinedFailure =
    "Tanımlanamayan hata oluştu\r\nSistemin ürettiği hata mesajı : ";

FetchMessage message(std::string_view text, int style, std::string_view title) {
    return {std::string(text), style, std::string(title)};
}

// listEmptied defaults to false; only the date-range fetch's server codes pass true.
Refusal refusal(std::string_view text, int style, std::string_view title, bool listEmptied = false) {
    return {message(text, style, title), listEmptied};
}

// This is an exact whole-text comparison; an empty list matches nothing.
bool isOneOf(std::string_view answer, std::initializer_list<std::string_view> codes) {
    for (const std::string_view c : codes) {
        if (answer == c) {
            return true;
        }
    }
    return false;
}

// The by-number and message-text fetches take an HTML page for a failed exchange.
bool failedOrPage(std::string_view answer) {
    return answer == code::Failed || gateway::startsWithHtmlTag(answer);
}

} // namespace

std::optional<Refusal> packetRefusal(std::string_view answer) {
    answer = gateway::trimmedAnswer(answer);
    if (answer == code::Failed) {
        return refusal(kPacketOffline, kStyleInformation, kTitleUyari);
    }
    return std::nullopt;
}

std::optional<FetchMessage> emptyPacketReport(std::string_view answer) {
    // Unlike the refusal functions, this does not trim the answer: any line break, even a trailing
    // one, means the answer has lines and no message is made.
    if (answer.find('\n') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string text(kNoPacketReport);
    // An empty answer gives only the fixed line. A 50-byte answer adds its first 40 bytes and
    // "...", and one of 40 bytes or fewer is added whole.
    if (!answer.empty()) {
        // A page or a long text is cut: the line names the answer, it does not show a document.
        constexpr std::size_t kShown = 40;
        text += " Mesaj merkezinin yanıtı: ";
        text += answer.substr(0, kShown);
        if (answer.size() > kShown) {
            text += "...";
        }
    }
    return message(text, kStyleInformation, kTitleUyari);
}

std::optional<Refusal> dateRangeRefusal(std::string_view answer) {
    answer = gateway::trimmedAnswer(answer);
    // code::Failed keeps the list; every later code here empties it and uses the shorter title.
    if (answer == code::Failed) {
        return refusal(kDateRangeOffline, kStyleInformation, kTitleUyari);
    }
    if (answer == code::Busy) {
        return refusal(kServerBusy, kStyleCritical, kTitleUyar, true);
    }
    if (answer == code::BadDates) {
        return refusal(kBadDates, kStyleCritical, kTitleUyar, true);
    }
    if (answer == code::NoReport) {
        return refusal(kNoReport, kStyleInformation, kTitleUyar, true);
    }
    if (answer == code::Undefined) {
        return refusal(kUndefinedError, kStyleCritical, kTitleUyar, true);
    }
    return std::nullopt;
}

std::optional<Refusal> numberRefusal(std::string_view answer) {
    answer = gateway::trimmedAnswer(answer);
    // code::Failed and an answer starting with an HTML tag both get the same connection message.
    if (failedOrPage(answer)) {
        return refusal(kNumberOffline, kStyleCritical, kTitleUyari);
    }
    // Four codes share the wrong-login message here, whereas the texts fetch handles NotDelivered4
    // separately.
    if (isOneOf(answer, {code::WrongLogin, code::WrongUser, code::NotDelivered4, code::NotDelivered5})) {
        return refusal(kWrongLogin, kStyleCritical, kTitleUyari);
    }
    if (answer == code::NothingInRange) {
        return refusal(kNoSms, kStyleInformation, kTitleUyari);
    }
    return std::nullopt;
}

std::optional<Refusal> textsRefusal(std::string_view answer, TextsTab tab) {
    answer = gateway::trimmedAnswer(answer);
    const bool packet = tab == TextsTab::Packet;
    // The packet tab shows the longer offline text; the by-number tab shows the short
    // check-connection line.
    if (failedOrPage(answer)) {
        return refusal(packet ? kTextsOffline : kCheckConnection, kStyleCritical, kTitleUyari);
    }
    if (isOneOf(answer, {code::WrongLogin, code::WrongUser, code::NotDelivered5})) {
        return refusal(kWrongLogin, kStyleCritical, kTitleUyari);
    }
    if (answer == code::NotDelivered4) {
        // The packet tab says what usually stops this one: a proxy or a firewall.
        return refusal(packet ? kTextsBlocked : kWrongLogin, kStyleCritical, kTitleUyari);
    }
    if (answer == code::NothingInRange) {
        return refusal(kNoSms, kStyleInformation, kTitleUyari);
    }
    return std::nullopt;
}

// The order is head, break, cannot-update line, break, description, a space, then the step text.
FetchMessage packetFailure(std::string_view description, std::string_view hataAdimi) {
    std::string text(kFailureHead);
    text += kLineBreak;
    text += kCannotUpdate;
    text += kLineBreak;
    text += description;
    text += ' ';
    text += hataAdimi;
    return {std::move(text), kStyleCritical, std::string(kTitleUyari)};
}

FetchMessage dateRangeFailure(std::string_view description, std::string_view hataAdimi) {
    // Here the step text comes first, the description follows the head directly, and the
    // cannot-update line comes last.
    std::string text(hataAdimi);
    text += ' ';
    text += kFailureHead;
    text += description;
    text += kLineBreak;
    text += kCannotUpdate;
    return {std::move(text), kStyleCritical, std::string(kTitleUyari)};
}

FetchMessage numberFailure(std::string_view hataAdimi) {
    // The step text is followed directly by the check-connection line; no description is shown.
    std::string text(hataAdimi);
    text += kCheckConnection;
    return {std::move(text), kStyleCritical, std::string(kTitleUyari)};
}

FetchMessage textsFailure(TextsTab tab, std::string_view description, std::string_view errorContextMessage) {
    // The packet tab ignores description and shows only the context text that was passed in.
    if (tab == TextsTab::Packet) {
        return message(errorContextMessage, kStyleCritical, kTitleUyari);
    }
    std::string text(kUndefinedFailure);
    text += description;
    return {std::move(text), kStyleCritical, std::string(kTitleUyari)};
}

std::string requestDate(std::chrono::year_month_day day) {
    // Month and day are zero-padded to two digits, so month 3 and day 5 print as "03" and "05".
    // snprintf stops at the 32-byte buffer even for an unusually wide year.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

} // namespace reports
