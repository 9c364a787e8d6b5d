// The wait form's arithmetic and the form itself, ticked by moving the injected clock.

#include "DialogTestSupport.h"

#include "common/FormRegistry.h"
#include "dialogs/DialogForms.h"
#include "dialogs/WaitProgress.h"
#include "dialogs/frmBekle.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <chrono>
#include <limits>

using dialogs::AdvanceWaitProgress;
using dialogs::RoundHalfEven;
using dialogs::WaitProgress;

// Half-way values go to the even neighbour: 0.5 to 0, 2.5 to 2, 3.5 to 4, -1.5 to -2. Other values
// go to the nearest whole number, so 14.49 gives 14 and 66.667 gives 67.
TEST(WaitRounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        double value;
        std::int64_t rounded;
    } cases[] = {{0.0, 0},   {0.4, 0},   {0.5, 0},     {0.6, 1},    {1.5, 2},    {2.5, 2},
                 {3.5, 4},   {12.5, 12}, {13.5, 14},   {99.5, 100}, {14.49, 14}, {-0.5, 0},
                 {-1.5, -2}, {-2.5, -2}, {33.333, 33}, {66.667, 67}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
    }
}

// Expected state after one tick from a fresh WaitProgress: bar value, window caption and rate
// text.
struct TickCase {
    const char* name;
    std::int32_t processed;
    std::int32_t total;
    int bar;
    const char* caption;
    const char* rate;
};

// The bar is the rounded percentage, but an in-range first tick shows at least 1: 1 of 300 (0.33%)
// and 0 of 300 both show 1. 5 and 7 of 200 (2.5%, 3.5%) round to 2 and 4. The caption's percent is
// the bar's value, so 150% leaves both at 0. Both counters at 2147483647 give 100, which a 32-bit
// product by 100 could not.
TEST(WaitProgressTick, FirstTickFromFreshState) {
    // From a fresh form (bar 0, no caption yet), one tick.
    const TickCase cases[] = {
        {"one of 300 shows at least 1", 1, 300, 1, "1/300 (%1)", "1 kayıt/saniye"},
        {"nothing processed still shows 1", 0, 300, 1, "0/300 (%1)", "0 kayıt/saniye"},
        {"30 of 200", 30, 200, 15, "30/200 (%15)", "30 kayıt/saniye"},
        {"50 on the first tick", 50, 1000, 5, "50/1000 (%5)", "50 kayıt/saniye"},
        {"2.5 percent rounds down to even", 5, 200, 2, "5/200 (%2)", "5 kayıt/saniye"},
        {"3.5 percent rounds up to even", 7, 200, 4, "7/200 (%4)", "7 kayıt/saniye"},
        {"12.5 percent", 1, 8, 12, "1/8 (%12)", "1 kayıt/saniye"},
        {"all done", 200, 200, 100, "200/200 (%100)", "200 kayıt/saniye"},
        {"total 0 keeps bar and caption", 30, 0, 0, "", "30 kayıt/saniye"},
        {"more than the total leaves the bar", 300, 200, 0, "300/200 (%0)", "300 kayıt/saniye"},
        {"largest counters", std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int32_t>::max(), 100, "2147483647/2147483647 (%100)",
         "2147483647 kayıt/saniye"},
    };
    for (const auto& c : cases) {
        WaitProgress shown;
        AdvanceWaitProgress(shown, c.processed, c.total);
        EXPECT_EQ(shown.ticks, 1) << c.name;
        EXPECT_EQ(shown.bar, c.bar) << c.name;
        EXPECT_EQ(shown.caption, c.caption) << c.name;
        EXPECT_EQ(shown.rate, c.rate) << c.name;
    }
}

// The rate is the processed count divided by the number of ticks so far, not a per-tick
// difference: 21/3 = 7.
TEST(WaitProgressTick, RateIsPerTickRoundedHalfToEven) {
    WaitProgress shown;
    const struct {
        std::int32_t processed;
        const char* rate;
    } ticks[] = {{10, "10 kayıt/saniye"}, {5, "2 kayıt/saniye"},  {21, "7 kayıt/saniye"},
                 {10, "2 kayıt/saniye"},  {27, "5 kayıt/saniye"}, {33, "6 kayıt/saniye"}};
    // 5/2 = 2.5 -> 2, 10/4 = 2.5 -> 2, 27/5 = 5.4 -> 5, 33/6 = 5.5 -> 6.
    for (const auto& t : ticks) {
        AdvanceWaitProgress(shown, t.processed, 100);
        EXPECT_EQ(shown.rate, t.rate) << "tick " << shown.ticks;
    }
    EXPECT_EQ(shown.ticks, 6);
}

TEST(WaitProgressTick, ZeroTotalKeepsTheLastBarAndCaptionButUpdatesTheRate) {
    WaitProgress shown;
    AdvanceWaitProgress(shown, 30, 200);
    AdvanceWaitProgress(shown, 40, 0);
    EXPECT_EQ(shown.bar, 15);
    EXPECT_EQ(shown.caption, "30/200 (%15)");
    EXPECT_EQ(shown.rate, "20 kayıt/saniye");
}

// 250 of 200 is 125% and -20 of 200 is -10%, both outside 0 to 100. The bar keeps 75, and the
// caption repeats it beside the new counts.
TEST(WaitProgressTick, OutOfRangePercentKeepsTheBarButWritesTheCaption) {
    WaitProgress shown;
    AdvanceWaitProgress(shown, 150, 200);
    AdvanceWaitProgress(shown, 250, 200);
    EXPECT_EQ(shown.bar, 75);
    EXPECT_EQ(shown.caption, "250/200 (%75)");
    AdvanceWaitProgress(shown, -20, 200);
    EXPECT_EQ(shown.bar, 75);
    EXPECT_EQ(shown.caption, "-20/200 (%75)");
}

// The counter stays at its maximum instead of wrapping; the bar is still computed, 10 of 20 giving
// 50.
TEST(WaitProgressTick, TickCounterStopsAtItsMaximum) {
    WaitProgress shown;
    shown.ticks = std::numeric_limits<std::int32_t>::max();
    AdvanceWaitProgress(shown, 10, 20);
    EXPECT_EQ(shown.ticks, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(shown.bar, 50);
}

namespace {

// Time moves only when advance() sets the injected clock, and the timer acts only when polled, so
// each tick falls exactly where a test puts it.
class WaitFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogtest::app();
        // Fixed before any form is shown, so the clock already reads m_now when the timer first
        // looks.
        Clock::setFixed(m_now);
        dialogs::RegisterDialogForms();
    }
    void TearDown() override {
        forms::Unload(dialogs::kWaitFormName);
        forms::DestroyUnloadedForms();
        // Reset after unloading, so no later test sees the fixed time.
        Clock::reset();
    }

    dialogs::frmBekle* show() {
        auto* form = qobject_cast<dialogs::frmBekle*>(forms::Show(dialogs::kWaitFormName));
        EXPECT_NE(form, nullptr);
        return form;
    }

    // Moves the clock and lets the form's timer look at it.
    void advance(dialogs::frmBekle* form, std::chrono::milliseconds step) {
        m_now += step;
        Clock::setFixed(m_now);
        // The timer compares the clock with its last tick only here; moving m_now alone changes
        // nothing.
        form->Timer1->poll();
    }

    QString caption(dialogs::frmBekle* form) { return form->windowTitle(); }

    Clock::TimePoint m_now = Clock::TimePoint() + std::chrono::hours(24 * 365 * 50);
    dialogtest::SavedState m_state;
};

} // namespace

// Design state right after showing: two labels, a 0-100 bar, a disabled one-second timer,
// stay-on-top, and the frame's right edge on the screen's right edge. No ticks yet.
TEST_F(WaitFormTest, ShowsItsDesignTextsPinnedAtTheRightEdge) {
    dialogs::frmBekle* form = show();
    EXPECT_EQ(dialogtest::child<QLabel>(form, "Label1")->text().toStdString(),
              "İşleminiz Yapılıyor. Lütfen Bekleyiniz ...");
    EXPECT_EQ(dialogtest::child<QLabel>(form, "Label2")->text().toStdString(), "İşlem Hızı : ");
    auto* bar = dialogtest::child<QProgressBar>(form, "ProgressBar1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_NE(dialogtest::child<dialogs::ClockTimer>(form, "Timer1"), nullptr);
    EXPECT_FALSE(form->Timer1->isEnabled());
    EXPECT_EQ(form->Timer1->interval(), std::chrono::milliseconds(1000));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect screen = form->screen()->geometry();
    EXPECT_EQ(form->frameGeometry().right(), screen.right());
    EXPECT_EQ(form->ticks(), 0);
}

// Counters come from the globals ToplamKayit and IslenenKayit. The 5 seconds that pass while the
// timer is disabled do not count. After enabling, 999 ms gives no tick, and 1 ms more completes
// the second. A 10-second jump gives one tick, not ten.
TEST_F(WaitFormTest, TimerTicksOnlyWhileEnabledAndOncePerSecond) {
    dialogs::frmBekle* form = show();
    mdlGenel::ToplamKayit = 300;
    mdlGenel::IslenenKayit = 1;
    advance(form, std::chrono::seconds(5));
    EXPECT_EQ(form->ticks(), 0) << "a disabled timer must not tick";

    form->Timer1->setEnabled(true);
    advance(form, std::chrono::milliseconds(999));
    EXPECT_EQ(form->ticks(), 0);
    advance(form, std::chrono::milliseconds(1));
    EXPECT_EQ(form->ticks(), 1);
    EXPECT_EQ(dialogtest::child<QProgressBar>(form, "ProgressBar1")->value(), 1);
    EXPECT_EQ(caption(form).toStdString(), "1/300 (%1)");
    EXPECT_EQ(dialogtest::child<QLabel>(form, "lblIslemHiz")->text().toStdString(), "1 kayıt/saniye");

    // A poll within the same second does not tick again; a clock away for long gives one tick.
    form->Timer1->poll();
    EXPECT_EQ(form->ticks(), 1);
    advance(form, std::chrono::seconds(10));
    EXPECT_EQ(form->ticks(), 2);

    form->Timer1->setEnabled(false);
    advance(form, std::chrono::seconds(2));
    EXPECT_EQ(form->ticks(), 2);
}

// Three ticks. First, 50/200 is 25% at a rate of 50. With total 0, bar and caption stay while the
// rate is 60/2 = 30. Last, 30/200 is 15% and the rate is 30/3 = 10.
TEST_F(WaitFormTest, FormFollowsTheCountersTickByTick) {
    dialogs::frmBekle* form = show();
    form->Timer1->setEnabled(true);
    auto* bar = dialogtest::child<QProgressBar>(form, "ProgressBar1");
    auto* rate = dialogtest::child<QLabel>(form, "lblIslemHiz");

    mdlGenel::ToplamKayit = 200;
    mdlGenel::IslenenKayit = 50;
    advance(form, std::chrono::seconds(1));
    EXPECT_EQ(bar->value(), 25);
    EXPECT_EQ(caption(form).toStdString(), "50/200 (%25)");
    EXPECT_EQ(rate->text().toStdString(), "50 kayıt/saniye");

    // A total of 0: bar and caption stay, the rate moves on.
    mdlGenel::ToplamKayit = 0;
    mdlGenel::IslenenKayit = 60;
    advance(form, std::chrono::seconds(1));
    EXPECT_EQ(bar->value(), 25);
    EXPECT_EQ(caption(form).toStdString(), "50/200 (%25)");
    EXPECT_EQ(rate->text().toStdString(), "30 kayıt/saniye");

    mdlGenel::ToplamKayit = 200;
    mdlGenel::IslenenKayit = 30;
    advance(form, std::chrono::seconds(1));
    EXPECT_EQ(bar->value(), 15);
    EXPECT_EQ(caption(form).toStdString(), "30/200 (%15)");
    EXPECT_EQ(rate->text().toStdString(), "10 kayıt/saniye");
}

// While the form is loaded, show() returns the same form. After unload and destroy, a new one
// starts with no ticks, a disabled timer and an empty bar.
TEST_F(WaitFormTest, UnloadingAndShowingAgainStartsCountingAfresh) {
    dialogs::frmBekle* form = show();
    form->Timer1->setEnabled(true);
    mdlGenel::ToplamKayit = 10;
    mdlGenel::IslenenKayit = 4;
    advance(form, std::chrono::seconds(1));
    EXPECT_EQ(form->ticks(), 1);
    EXPECT_EQ(show(), form) << "one wait form at a time";

    forms::Unload(dialogs::kWaitFormName);
    forms::DestroyUnloadedForms();
    dialogs::frmBekle* again = show();
    EXPECT_EQ(again->ticks(), 0);
    EXPECT_FALSE(again->Timer1->isEnabled());
    EXPECT_EQ(dialogtest::child<QProgressBar>(again, "ProgressBar1")->value(), 0);
}
