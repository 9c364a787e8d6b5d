/*
 * Checks how a 16-bit status code maps to its display text and to a StatusClass. It also checks
 * that StatusCounts keeps a separate tally for each class.
 */
#include "reports/ReportStatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace reports;

// Each case is checked three ways: MesajDurumu gives the text, statusClass gives the class, and
// statusText of that class must give the same text, so the two mappings have to agree. Codes 0 to
// 10 cover each digit. Codes 0 and 1 are both Pending, 3 is Delivered and 5 is TimedOut. Every
// other listed code, including negatives and both int16 ends, is Rejected.
TEST(MesajDurumuTest, EveryDigitAndEveryValueOutsideThem) {
    // min and max are the two ends of the int16 range, and both are expected to fall to Rejected.
    constexpr auto min = std::numeric_limits<std::int16_t>::min();
    constexpr auto max = std::numeric_limits<std::int16_t>::max();
    const struct {
        std::int16_t gel;
        std::string_view text;
        StatusClass counted;
    } cases[] = {
        {0, "Beklemede", StatusClass::Pending},    {1, "Beklemede", StatusClass::Pending},
        {2, "Reddedildi", StatusClass::Rejected},  {3, "İletildi", StatusClass::Delivered},
        {4, "Reddedildi", StatusClass::Rejected},  {5, "Zaman Aşımı", StatusClass::TimedOut},
        {6, "Reddedildi", StatusClass::Rejected},  {7, "Reddedildi", StatusClass::Rejected},
        {8, "Reddedildi", StatusClass::Rejected},  {9, "Reddedildi", StatusClass::Rejected},
        {10, "Reddedildi", StatusClass::Rejected}, {13, "Reddedildi", StatusClass::Rejected},
        {48, "Reddedildi", StatusClass::Rejected}, // the character code of "0" is no status
        {51, "Reddedildi", StatusClass::Rejected}, {max, "Reddedildi", StatusClass::Rejected},
        {-1, "Reddedildi", StatusClass::Rejected}, {-3, "Reddedildi", StatusClass::Rejected},
        {-5, "Reddedildi", StatusClass::Rejected}, {min, "Reddedildi", StatusClass::Rejected},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MesajDurumu(c.gel), c.text) << c.gel;
        EXPECT_EQ(statusClass(c.gel), c.counted) << c.gel;
        EXPECT_EQ(statusText(c.counted), c.text) << c.gel;
    }
}

// Each class gets a different amount (1 to 4) through operator[], so a shared or swapped counter
// shows up as a wrong value from its accessor.
TEST(StatusCountsTest, EachClassHasItsOwnCount) {
    StatusCounts counts;
    ++counts[StatusClass::Pending];
    counts[StatusClass::Delivered] += 2;
    counts[StatusClass::TimedOut] += 3;
    counts[StatusClass::Rejected] += 4;
    EXPECT_EQ(counts.pending(), 1);
    EXPECT_EQ(counts.delivered(), 2);
    EXPECT_EQ(counts.timedOut(), 3);
    EXPECT_EQ(counts.rejected(), 4);
}
