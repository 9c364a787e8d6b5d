/*
 * Tests the classifiers that turn a message center's raw answer either into a Refusal or into
 * nothing, which means the answer is read as report data. A Refusal is a box message (text, style
 * and title) plus whether the list is emptied first. Each fetch, the packet, the date range, by
 * number and the texts on either tab, has its own table, extended by with() with answers that no
 * fetch refuses. Further tests pin the empty packet report text, the unexpected-failure messages,
 * the wait form's texts and the request date format.
 */
#include "reports/ReportAnswers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace reports;

namespace {

// The style values these tests expect for information boxes and for critical boxes.
constexpr int kInfo = 64;
constexpr int kCritical = 16;

const std::string kWrongLogin = "Hatalı Kullanıcı Adı veya Parola";
const std::string kNoSms = "Bu Tarihler Arasında Gönderilmiş SMS Bulunamadı";

// A refusal that leaves the list as it is, titled "Uyarı" unless another title is given.
Refusal kept(const std::string& text, int style, const std::string& title = "Uyarı") {
    return {{text, style, title}, false};
}

// A refusal that empties the list before its box is shown. Here only the date range codes use it.
Refusal emptied(const std::string& text, int style) {
    return {{text, style, "Uyar"}, true};
}

struct Case {
    const char* answer;
    std::optional<Refusal> refusal;
};

// Presence is checked with ASSERT first, so a missing refusal stops the loop before got or
// c.refusal is dereferenced. Then text, style, title and listEmptied are compared one by one.
void expectRefusals(const std::function<std::optional<Refusal>(std::string_view)>& classify,
                    const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const std::optional<Refusal> got = classify(c.answer);
        ASSERT_EQ(got.has_value(), c.refusal.has_value()) << '"' << c.answer << '"';
        if (got) {
            EXPECT_EQ(got->message.text, c.refusal->message.text) << c.answer;
            EXPECT_EQ(got->message.style, c.refusal->message.style) << c.answer;
            EXPECT_EQ(got->message.title, c.refusal->message.title) << c.answer;
            EXPECT_EQ(got->listEmptied, c.refusal->listEmptied) << c.answer;
        }
    }
}

// Answers no fetch refuses: codes are whole texts (blanks and CR LF around them aside), and anything else is
// data; a lone line feed ends a line of data.
const std::vector<Case> kData = {
    {"", std::nullopt},       {"-1\n", std::nullopt},
    {"- 1", std::nullopt},    {"4711 5321234567 3\n", std::nullopt},
    {"-2", std::nullopt},     {"02", std::nullopt},
    {"1", std::nullopt},      {"<html><body>Proxy</body></html>", std::nullopt},
    {"<Html>", std::nullopt},
};

// The fetch's own cases come first and kData follows, so each table is also run against the shared
// answers. Examples: "-1\n" ends in a lone line feed and is therefore data, not the code -1, and
// "-2", "02" and "1" are codes that no fetch refuses.
std::vector<Case> with(std::vector<Case> cases) {
    cases.insert(cases.end(), kData.begin(), kData.end());
    return cases;
}

} // namespace

// An answer without a status line is no report, and the packet fetch says so in one line.
TEST(ReportAnswersTest, PacketAnswerWithoutStatusLinesIsToldAsNoReport) {
    // Without a status line the message is the head alone or, when the answer is not empty, the
    // head followed by the answer. A long answer is cut: "<html><body>" plus 60 x's is 72
    // characters, and only its first 40 ("<html><body>" plus 28 x's) are shown, followed by "...".
    // An answer with a line ended by LF, or with two lines, gives no message.
    const std::string head = "Mesaj merkezinden bu gönderime ait rapor alınamadı.";
    const struct {
        std::string answer;
        std::optional<std::string> told;
    } cases[] = {
        {"", head},
        {"08", head + " Mesaj merkezinin yanıtı: 08"},
        {"<html><body>" + std::string(60, 'x'),
         head + " Mesaj merkezinin yanıtı: <html><body>" + std::string(28, 'x') + "..."},
        {"5321234567 3\n", std::nullopt},
        {"5321234567 3\n5421234567 1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto message = emptyPacketReport(c.answer);
        ASSERT_EQ(message.has_value(), c.told.has_value()) << c.answer;
        if (message) {
            EXPECT_EQ(message->text, *c.told);
            EXPECT_EQ(message->style, kInfo);
            EXPECT_EQ(message->title, "Uyarı");
        }
    }
}

// Only -1 refuses, kept and with kInfo style.
TEST(ReportAnswersTest, PacketFetchRefusesOnlyAFailedExchange) {
    expectRefusals(packetRefusal,
                   with({
                       {"-1", kept("Bağlantı Hatası! İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz\r\n"
                                   "İnternet bağlantınızı denetleyen bir güvenlik uygulaması Dalvesta'in "
                                   "internete çıkışını engelliyor olabilir.",
                                   kInfo)},
                       // Other codes hold no LF and so give an empty report without a message.
                       {"01", std::nullopt},
                       {"08", std::nullopt},
                       {"17", std::nullopt},
                       {"100", std::nullopt},
                       {"<HTML>", std::nullopt},
                   }));
}

// 100, 17 and 19 are critical and 18 is informational, and all four empty the list first. -1 keeps
// the list. 01 and 08 are not refused here, and 1000 is not read as 100.
TEST(ReportAnswersTest, DateRangeFetchRefusesTheServersCodesAfterEmptyingTheList) {
    expectRefusals(dateRangeRefusal,
                   with({
                       {"-1", kept("İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz", kInfo)},
                       {"100", emptied("Server Yoğun Lütfen Daha Sonra Tekrar Deneyiniz", kCritical)},
                       {"17", emptied("Hatalı Tarih Girişi", kCritical)},
                       {"18", emptied("Bu Tarihler Arasında Gönderilmiş Rapor Yok.", kInfo)},
                       {"19", emptied("Tanımlanamıyan Hata.", kCritical)},
                       {"01", std::nullopt},
                       {"08", std::nullopt},
                       {"<HTML>", std::nullopt},
                       {"1000", std::nullopt},
                   }));
}

// -1 and answers that start with <HTML> after leading blanks are offline; " <HTML>" refuses while
// "x<HTML>" does not. The match is case-sensitive, because the lowercase pages in kData are read
// as data. 01, 03, 04 and 05 share the wrong-login text, 08 reports no SMS with kInfo, and 17 and
// 100 are data here.
TEST(ReportAnswersTest, NumberFetchRefusesFailuresPagesLoginsAndAnEmptyRange) {
    const Refusal offline =
        kept("Lütfen İnternet Bağlantınızı Kontrol Ediniz. Bir Güvenlik Uygulaması Internet "
             "Bağlantınızı Denetliyor Olabilir.",
             kCritical);
    expectRefusals(numberRefusal, with({
                                      {"-1", offline},
                                      {"<HTML>", offline},
                                      {"<HTML><BODY>Proxy</BODY></HTML>", offline},
                                      {"01", kept(kWrongLogin, kCritical)},
                                      {"03", kept(kWrongLogin, kCritical)},
                                      {"04", kept(kWrongLogin, kCritical)},
                                      {"05", kept(kWrongLogin, kCritical)},
                                      {"08", kept(kNoSms, kInfo)},
                                      {"17", std::nullopt},
                                      {"100", std::nullopt},
                                      {" <HTML>", offline},
                                      {"x<HTML>", std::nullopt},
                                  }));
}

// Every fetch reads a code with blanks, tabs or CR LF around it as the code itself.
TEST(ReportAnswersTest, CodesAreReadWithoutTheBlanksAndLineBreaksAroundThem) {
    const std::vector<std::pair<const char*, std::function<std::optional<Refusal>(std::string_view)>>>
        fetches = {
            {"packet", packetRefusal},
            {"date range", dateRangeRefusal},
            {"by number", numberRefusal},
            {"texts, packet tab", [](std::string_view a) { return textsRefusal(a, TextsTab::Packet); }},
            {"texts, by-number tab", [](std::string_view a) { return textsRefusal(a, TextsTab::ByNumber); }},
        };
    // Each code, padded in four ways, must classify exactly as the bare code does, whether that is
    // a refusal or nothing, in both its text and listEmptied.
    for (const auto& [name, classify] : fetches) {
        for (const std::string code : {"-1", "01", "04", "08", "17", "18", "19", "100", "<HTML>"}) {
            const std::optional<Refusal> bare = classify(code);
            for (const std::string& padded :
                 {" " + code + " ", code + "\r\n", "\r\n" + code, "\t" + code + " \r\n"}) {
                const std::optional<Refusal> got = classify(padded);
                ASSERT_EQ(got.has_value(), bare.has_value()) << name << ": \"" << padded << '"';
                if (got) {
                    EXPECT_EQ(got->message.text, bare->message.text) << name << ": " << padded;
                    EXPECT_EQ(got->listEmptied, bare->listEmptied) << name << ": " << padded;
                }
            }
        }
    }
    // The codes do refuse, so the table above compares refusals and not only their absence.
    EXPECT_TRUE(dateRangeRefusal("18\r\n").has_value());
    EXPECT_TRUE(numberRefusal(" 08 ").has_value());
    EXPECT_TRUE(packetRefusal("-1\r\n").has_value());
}

// On the packet tab, 04 has its own proxy text, unlike 01, 03 and 05, and an answer holding a
// msgbody is not refused.
TEST(ReportAnswersTest, TextsFetchOfThePacketTab) {
    const Refusal offline = kept("Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\n"
                                 "İnternet Bağlantınız kapalı ya da bir güvenlik uygulaması internet "
                                 "bağlantınızı kontrol ediyor olabilir.",
                                 kCritical);
    expectRefusals([](std::string_view answer) { return textsRefusal(answer, TextsTab::Packet); },
                   with({
                       {"-1", offline},
                       {"<HTML>", offline},
                       {"01", kept(kWrongLogin, kCritical)},
                       {"03", kept(kWrongLogin, kCritical)},
                       {"04", kept("Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\n"
                                   "Proxy ya da güvenlik duvarı ayarlarınız programın çalışmasına izin "
                                   "vermiyor olabilir.",
                                   kCritical)},
                       {"05", kept(kWrongLogin, kCritical)},
                       {"08", kept(kNoSms, kInfo)},
                       {"<MsgReport><msgbody>x</msgbody></MsgReport>", std::nullopt},
                   }));
}

// On the by-number tab, 04 falls in with the other wrong-login codes, and the offline text is a
// single line.
TEST(ReportAnswersTest, TextsFetchOfTheByNumberTab) {
    const Refusal offline = kept("Lütfen İnternet Bağlantınızı Kontrol Ediniz", kCritical);
    expectRefusals([](std::string_view answer) { return textsRefusal(answer, TextsTab::ByNumber); },
                   with({
                       {"-1", offline},
                       {"<HTML>", offline},
                       {"01", kept(kWrongLogin, kCritical)},
                       {"03", kept(kWrongLogin, kCritical)},
                       {"04", kept(kWrongLogin, kCritical)},
                       {"05", kept(kWrongLogin, kCritical)},
                       {"08", kept(kNoSms, kInfo)},
                       {"<MsgReport><msgbody>x</msgbody></MsgReport>", std::nullopt},
                   }));
}

// The fetches build their failure texts differently. The packet fetch puts the error, a space and
// the step at the end. The date range fetch puts the step first and joins the error right onto the
// sentence without a space. The by-number fetch puts the step first. The packet tab of the texts
// fetch picks its text by context (center or browser), while the by-number tab ignores the context
// and appends the error. All of them use kCritical and the title "Uyarı".
TEST(ReportAnswersTest, UnexpectedFailureMessagesOfEachFetch) {
    const struct {
        const char* name;
        FetchMessage got;
        std::string text;
    } cases[] = {
        {"packet", packetFailure("Type mismatch", "1"),
         "Bir Hata Oluştu. Lütfen İnternet Bağlantınızı Kontrol Ediniz\r\n"
         "İnternete Bağlı Olmadan Rapor Güncelleyemezsiniz.\r\nType mismatch 1"},
        {"packet, no step", packetFailure("Type mismatch", ""),
         "Bir Hata Oluştu. Lütfen İnternet Bağlantınızı Kontrol Ediniz\r\n"
         "İnternete Bağlı Olmadan Rapor Güncelleyemezsiniz.\r\nType mismatch "},
        {"date range", dateRangeFailure("Overflow", "1"),
         "1 Bir Hata Oluştu. Lütfen İnternet Bağlantınızı Kontrol EdinizOverflow\r\n"
         "İnternete Bağlı Olmadan Rapor Güncelleyemezsiniz."},
        {"date range, no step", dateRangeFailure("Overflow", ""),
         " Bir Hata Oluştu. Lütfen İnternet Bağlantınızı Kontrol EdinizOverflow\r\n"
         "İnternete Bağlı Olmadan Rapor Güncelleyemezsiniz."},
        {"by number", numberFailure("1"), "1Lütfen İnternet Bağlantınızı Kontrol Ediniz"},
        {"texts, packet tab", textsFailure(TextsTab::Packet, "no msgbody", std::string(kContextCenter)),
         "Bağlantı Hatası! Mesaj merkezine bağlanılamıyor"},
        {"texts, packet tab before the request",
         textsFailure(TextsTab::Packet, "no msgbody", std::string(kContextBrowser)),
         "Bağlantı Hatası! Lütfen Internet Explorer sürümünüzü kontrol ediniz"},
        {"texts, by-number tab", textsFailure(TextsTab::ByNumber, "no msgbody", "ignored"),
         "Tanımlanamayan hata oluştu\r\nSistemin ürettiği hata mesajı : no msgbody"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, (FetchMessage{c.text, kCritical, "Uyarı"})) << c.name;
    }
}

TEST(ReportAnswersTest, WaitFormTexts) {
    EXPECT_EQ(kStatusFetching, "Raporunuz Mesaj Merkezinden Çekiliyor...Lütfen Bekleyiniz.");
    EXPECT_EQ(kStatusCounting, "Raporunuzdaki Kayıt Sayısı Hesaplanıyor...Lütfen Bekleyiniz.");
    EXPECT_EQ(kStatusListing, "Rapor Listesi Oluşturuluyor...Lütfen Bekleyiniz.");
}

// Pads the year to four digits and the month and day to two, so year 999 gives "0999-01-01".
TEST(ReportAnswersTest, RequestDatesAreZeroPadded) {
    using namespace std::chrono;
    EXPECT_EQ(requestDate(2026y / March / 5), "2026-03-05");
    EXPECT_EQ(requestDate(2025y / December / 31), "2025-12-31");
    EXPECT_EQ(requestDate(year(999) / January / 1), "0999-01-01");
}
