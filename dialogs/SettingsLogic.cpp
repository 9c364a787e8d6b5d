/*
 * Pure functions behind the settings dialog: the character filter of the account boxes, converting
 * the poll period between stored seconds and the minutes shown, and classifying the incoming-SMS
 * service's answer. PeriodMinutes and PeriodSeconds report bad input by throwing
 * std::runtime_error carrying the dialog's message text.
 */
#include "dialogs/SettingsLogic.h"

#include "gateway/Answers.h"

#include <QLocale>

#include <limits>
#include <stdexcept>

namespace dialogs {

bool AccountBoxAccepts(char32_t typed) {
    return typed == U'\b' || (typed >= U'0' && typed <= U'9') || (typed >= U'A' && typed <= U'Z') ||
           (typed >= U'a' && typed <= U'z');
}

QString PeriodMinutesText(std::int32_t seconds, const QLocale& locale) {
    QLocale plain(locale);
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    // Fifteen significant digits: 100 seconds read "1,66666666666667".
    return plain.toString(static_cast<double>(seconds) / 60.0, 'g', 15);
}

std::int16_t PeriodMinutes(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return 0;
    }
    // A sign is taken only as the first character; a lone "-" or "+" falls into the not-whole
    // case.
    int start = trimmed.front() == u'-' || trimmed.front() == u'+' ? 1 : 0;
    if (start == trimmed.size()) {
        throw std::runtime_error(kSettingsPeriodNotWhole);
    }
    // Only ASCII digits pass, so decimal commas, inner blanks and other scripts' digits are all
    // not whole.
    for (int i = start; i < trimmed.size(); ++i) {
        if (trimmed[i] < u'0' || trimmed[i] > u'9') {
            throw std::runtime_error(kSettingsPeriodNotWhole);
        }
    }
    bool ok = false;
    // toLongLong fails only on a digit run too long for 64 bits, which is reported as too long as
    // well.
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok || value > std::numeric_limits<std::int16_t>::max() ||
        value < std::numeric_limits<std::int16_t>::min()) {
        throw std::runtime_error(kSettingsPeriodTooLong);
    }
    return static_cast<std::int16_t>(value);
}

std::int16_t PeriodSeconds(std::int16_t minutes) {
    const std::int32_t product = static_cast<std::int32_t>(minutes) * 60;
    // 546 minutes give 32760 s and pass; 547 give 32820, beyond 32767, and throw.
    if (product > std::numeric_limits<std::int16_t>::max() ||
        product < std::numeric_limits<std::int16_t>::min()) {
        throw std::runtime_error(kSettingsPeriodTooLong);
    }
    return static_cast<std::int16_t>(product);
}

std::optional<std::int16_t> KeptPeriodSeconds(const QString& shown,
                                              const std::optional<ShownPeriod>& opened) {
    // The comparison is exact, so adding a blank counts as an edit and the typed minutes take
    // over.
    if (!opened || shown != opened->text) {
        return std::nullopt;
    }
    return opened->seconds;
}

InteractiveCheck ClassifyInteractiveAnswer(std::string_view answer) {
    // Trimmed first, so surrounding blanks still match; the comparisons that follow are exact and
    // case-sensitive.
    answer = gateway::trimmedAnswer(answer);
    if (answer == "err 01" || answer == "err 02") {
        return InteractiveCheck::WrongLogin;
    }
    if (answer == "err 03" || answer == "err 04" || answer == "err 05") {
        return InteractiveCheck::Uncheckable;
    }
    if (answer == "err 00") {
        return InteractiveCheck::NoService;
    }
    return InteractiveCheck::Accepted;
}

} // namespace dialogs
