#pragma once

// What each report fetch makes of a message-center answer before reading its lines: the answers it refuses
// and the message box each shows, the message of an unexpected failure, and the texts the wait form shows
// while a fetch runs.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace reports {

// Message-box styles of the fetches (only an OK button; the icon).
inline constexpr int kStyleInformation = 64;
inline constexpr int kStyleCritical = 16;

inline constexpr std::string_view kTitleUyari = "Uyarı";
// The date-range fetch's refusals carry this title, without the last letter.
inline constexpr std::string_view kTitleUyar = "Uyar";

// A line break inside a message.
inline constexpr std::string_view kLineBreak = "\r\n";

// --- the wait form's status texts, in the order a fetch shows them
inline constexpr std::string_view kStatusFetching =
    "Raporunuz Mesaj Merkezinden Çekiliyor...Lütfen Bekleyiniz.";
inline constexpr std::string_view kStatusCounting =
    "Raporunuzdaki Kayıt Sayısı Hesaplanıyor...Lütfen Bekleyiniz.";
inline constexpr std::string_view kStatusListing = "Rapor Listesi Oluşturuluyor...Lütfen Bekleyiniz.";

// --- what the packet tab's message-text fetch shows if it fails unexpectedly (ErrorContextMessage): the
// first before the request body is built, the second once it is about to be posted
inline constexpr std::string_view kContextBrowser =
    "Bağlantı Hatası! Lütfen Internet Explorer sürümünüzü kontrol ediniz";
inline constexpr std::string_view kContextCenter = "Bağlantı Hatası! Mesaj merkezine bağlanılamıyor";

// One message box: text, style and title.
struct FetchMessage {
    std::string text;
    int style = 0;
    std::string title;
    bool operator==(const FetchMessage&) const = default;
};

// An answer a fetch refuses, and the message it shows.
struct Refusal {
    FetchMessage message;
    // True when the fetch first replaces the report list with an empty one and then shows the message (the
    // date-range fetch's server answers); false when the list stays as it was.
    bool listEmptied = false;
    bool operator==(const Refusal&) const = default;
};

// The tab asking for message texts: their refusals and failure messages differ.
enum class TextsTab { Packet, ByNumber };

// Answers are compared as whole texts; any answer not refused is data.

// The packet fetch (RaporCek): "-1".
std::optional<Refusal> packetRefusal(std::string_view answer);
// What the packet fetch tells when the center's answer holds no status line (a packet it does not know, a
// code, nothing at all): one line saying that no report came, with the center's answer when there was one.
inline constexpr std::string_view kNoPacketReport = "Mesaj merkezinden bu gönderime ait rapor alınamadı.";
std::optional<FetchMessage> emptyPacketReport(std::string_view answer);
// The date-range fetch (RaporCek2): "-1" with the list kept; "100", "17", "18" and "19" with it emptied.
std::optional<Refusal> dateRangeRefusal(std::string_view answer);
// The by-number fetch (RaporCek3): "-1" or an HTML page, a wrong login ("01", "03", "04", "05"), nothing sent
// in the range ("08").
std::optional<Refusal> numberRefusal(std::string_view answer);
// The message-text fetch (MesajMetniCek) of either tab.
std::optional<Refusal> textsRefusal(std::string_view answer, TextsTab tab);

// The message of an unexpected failure (a platform call, a conversion, a line the loop cannot read) of each
// fetch; description is the failure's own text, hataAdimi the program-wide HataAdimi.
FetchMessage packetFailure(std::string_view description, std::string_view hataAdimi);
FetchMessage dateRangeFailure(std::string_view description, std::string_view hataAdimi);
FetchMessage numberFailure(std::string_view hataAdimi);
// The packet tab shows the ErrorContextMessage in force; the by-number tab the description.
FetchMessage textsFailure(TextsTab tab, std::string_view description, std::string_view errorContextMessage);

// A day as the date-range and by-number requests send it: yyyy-MM-dd.
std::string requestDate(std::chrono::year_month_day day);

} // namespace reports
