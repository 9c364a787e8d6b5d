#pragma once

// The settings dialog's decisions, without a window: which typed characters the account boxes take, how the
// poll period is shown and read back, and what an answer of the incoming-SMS service means.

#include "inbox/mdlInteraktif.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QLocale;

namespace dialogs {

inline constexpr const char* kSettingsFormName = "frmAyarlar";
inline constexpr const char* kSettingsCaption = "Tavrilo - Ayarlar";

// The messages of the dialog and their titles.
inline constexpr const char* kSettingsDalvestaPathMissing =
    "Lütfen Dalvesta veri dosyasının yolunu belirtiniz.";
inline constexpr const char* kSettingsDalvestaTitle = "tavrilo"; // the add-in library's name
inline constexpr const char* kSettingsPeriodTooShort =
    "Kontrol süresi en az 1 dakika olabilir. Lütfen kontrol süresini belirtiniz.";
inline constexpr const char* kSettingsInboxSettingsTitle = "SMS Gelen kutusu ayarları";
inline constexpr const char* kSettingsInteractiveWrongLogin = mdlInteraktif::kCheckWrongLogin;
inline constexpr const char* kSettingsInteractiveUncheckable = mdlInteraktif::kCheckUncheckable;
inline constexpr const char* kSettingsInteractiveNoService = mdlInteraktif::kCheckNoService;
inline constexpr const char* kSettingsInboxTitle = "SMS Gelen Kutusu";
inline constexpr const char* kSettingsAccountError =
    "Girmiş olduğunuz kullanıcı bilgilerinde hata var.Lütfen kontrol ediniz.";
inline constexpr const char* kSettingsAccountSaved = "Kullanıcı bilgileriniz başarıyla kaydedildi.";
inline constexpr const char* kSettingsNoConnection =
    "internet bağlantınızdaki bir sorundan dolayı Mesaj merkezine ulaşılamıyor.\r\n"
    "İnternet bağlantınız, kapalı olabilir ya da bir güvenlik uygulaması denetiminde olabilir.\r\n"
    "Lütfen internet bağlantınızı kontrol ediniz.";
inline constexpr const char* kSettingsAccountsTitle = "Tavrilo Kullanıcı hesapları";
inline constexpr const char* kSettingsNettaroMissing =
    "Lütfen Nettaro uygulamasının bulunduğu adresi belirtin.";
inline constexpr const char* kSettingsGeneralTitle = "Tavrilo Genel ayarlar";

// The descriptions of the two ways a typed period fails.
inline constexpr const char* kSettingsPeriodNotWhole = "Kontrol süresi dakika olarak tam sayı yazılmalıdır.";
inline constexpr const char* kSettingsPeriodTooLong = "Kontrol süresi en fazla 546 dakika olabilir.";

// The list filter of the interactive account check.
inline constexpr const char* kInteractiveCheckFilter = mdlInteraktif::kListRead;

// The account boxes take Backspace, ASCII digits and ASCII letters; every other typed character, Enter
// included, is dropped.
bool AccountBoxAccepts(char32_t typed);

// The poll period in seconds, shown in minutes in the locale's number format ("1,5" for 90 under a Turkish
// locale), without group separators.
QString PeriodMinutesText(std::int32_t seconds, const QLocale& locale);

// The whole number a period box holds, blanks around it ignored; an empty box counts as 0. Throws
// std::runtime_error (kSettingsPeriodNotWhole) for anything else, and (kSettingsPeriodTooLong) for a value
// outside the 16-bit range.
std::int16_t PeriodMinutes(const QString& text);

// Minutes times 60 in the 16-bit arithmetic the stored setting has always used; throws std::runtime_error
// (kSettingsPeriodTooLong) when the product leaves that range.
std::int16_t PeriodSeconds(std::int16_t minutes);

// The period as the dialog showed it when it opened: the text in the box and the stored seconds behind it.
struct ShownPeriod {
    QString text;
    std::int16_t seconds = 0;
};

// The stored seconds, kept when the box still shows the text it opened with: a stored 90 s reads "1,5",
// which is no whole number of minutes, and saving the dialog unchanged keeps the 90 s. nullopt when the box
// was edited (or nothing was shown from the store): the typed minutes count then.
std::optional<std::int16_t> KeptPeriodSeconds(const QString& shown, const std::optional<ShownPeriod>& opened);

// What the dialog does with the interactive check's answer.
enum class InteractiveCheck {
    WrongLogin,  // "err 01", "err 02": M3, boxes emptied
    Uncheckable, // "err 03", "err 04", "err 05"
    NoService,   // "err 00"
    Accepted,    // anything else, "-1" and "ok 08" included
};
InteractiveCheck ClassifyInteractiveAnswer(std::string_view answer);

} // namespace dialogs
