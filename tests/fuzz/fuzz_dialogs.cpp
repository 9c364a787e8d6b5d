// What the login and settings dialogs take from outside: the center's answer to the account and the
// interactive-account checks, and the typed poll period.
#include "FuzzCheck.h"
#include "dialogs/LoginLogic.h"
#include "dialogs/SettingsLogic.h"
#include "gateway/Answers.h"

#include <QLocale>
#include <QString>

#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::textOf(data, size);

    // Blanks, CR and LF around an answer do not change what it means.
    const std::string_view trimmed = gateway::trimmedAnswer(input);
    const dialogs::LoginOutcome login = dialogs::ClassifyLoginAnswer(input);
    FUZZ_CHECK(login == dialogs::ClassifyLoginAnswer(trimmed));
    FUZZ_CHECK((dialogs::LoginOutcomeMessage(login) == nullptr) ==
               (login == dialogs::LoginOutcome::SilentCode || login == dialogs::LoginOutcome::Accepted));
    FUZZ_CHECK(dialogs::ClassifyInteractiveAnswer(input) == dialogs::ClassifyInteractiveAnswer(trimmed));

    // A typed period is a whole number of minutes the stored setting can hold, or one of the two refusals.
    const QString typed = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    try {
        const std::int16_t minutes = dialogs::PeriodMinutes(typed);
        FUZZ_CHECK(dialogs::PeriodMinutes(QString::number(minutes)) == minutes);
        FUZZ_CHECK(minutes == 0 || !typed.trimmed().isEmpty());
    } catch (const std::runtime_error& refused) {
        FUZZ_CHECK(std::strcmp(refused.what(), dialogs::kSettingsPeriodNotWhole) == 0 ||
                   std::strcmp(refused.what(), dialogs::kSettingsPeriodTooLong) == 0);
    }

    // A stored period read from the input's first bytes: shown and saved unchanged, it keeps its seconds; a
    // whole number of minutes reads back as itself.
    if (size >= 2) {
        std::int16_t seconds = 0;
        std::memcpy(&seconds, data, sizeof seconds);
        for (const QLocale& locale : {QLocale(QLocale::Turkish, QLocale::Turkey), QLocale::c()}) {
            const QString shown = dialogs::PeriodMinutesText(seconds, locale);
            FUZZ_CHECK(dialogs::KeptPeriodSeconds(shown, dialogs::ShownPeriod{shown, seconds}) == seconds);
            if (seconds % 60 == 0) {
                FUZZ_CHECK(dialogs::PeriodMinutes(shown) == seconds / 60);
                FUZZ_CHECK(dialogs::PeriodSeconds(dialogs::PeriodMinutes(shown)) == seconds);
            }
        }
    }
    return 0;
}
