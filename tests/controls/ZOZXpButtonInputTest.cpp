/*
 * Drives a ZOZXpButton on a test Form with synthetic mouse, hover and key input, and checks two
 * things: the ordered event log a Recorder captures and the face that faceOf reports. Each case
 * builds a fresh Form and Recorder, so no press, hover or focus state carries over from one case
 * to the next. The logged numbers follow the button and the modifiers: the cases show 1 for left,
 * 2 for right, 4 for middle, and 3 for shift with control. Hover is checked through the button's
 * child timer named HoverTimer, whose ticks decide when the pointer has left.
 */
#include "ButtonTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace buttontest;
using Log = std::vector<std::string>;

namespace {

// A named action run against the button, so that a table of steps can report which step failed.
struct Step {
    const char* name;
    std::function<void(ZOZXpButton&)> act;
};

// in lies on the button's face; out has a negative x, so it lies left of the button in the
// container.
const QPoint in{10, 10};
const QPoint out{-8, 10};

} // namespace

// Only a left click released over the button ends with Click. Right and middle clicks, a release
// outside and the double-click press all log only down and up, and a disabled button logs nothing.
TEST(ZOZXpButtonMouse, ClicksRaiseTheirEventsInOrder) {
    const struct {
        const char* name;
        std::function<void(ZOZXpButton&)> act;
        Log expected;
    } cases[] = {
        {"left click",
         [](ZOZXpButton& b) { QTest::mouseClick(&b, Qt::LeftButton, {}, in); },
         {"MouseDown(1,0)", "MouseUp(1,0)", "Click"}},
        {"left click with shift and control",
         [](ZOZXpButton& b) {
             QTest::mouseClick(&b, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, in);
         },
         {"MouseDown(1,3)", "MouseUp(1,3)", "Click"}},
        {"right click",
         [](ZOZXpButton& b) { QTest::mouseClick(&b, Qt::RightButton, {}, in); },
         {"MouseDown(2,0)", "MouseUp(2,0)"}},
        {"middle click",
         [](ZOZXpButton& b) { QTest::mouseClick(&b, Qt::MiddleButton, {}, in); },
         {"MouseDown(4,0)", "MouseUp(4,0)"}},
        {"left press released outside",
         [](ZOZXpButton& b) {
             QTest::mousePress(&b, Qt::LeftButton, {}, in);
             QTest::mouseRelease(&b, Qt::LeftButton, {}, out);
         },
         {"MouseDown(1,0)", "MouseUp(1,0)"}},
        {"double click",
         [](ZOZXpButton& b) {
             // After the first full click, the double-click press logs a second MouseDown and the
             // explicit release logs a MouseUp, but no second Click follows.
             QTest::mouseClick(&b, Qt::LeftButton, {}, in);
             QTest::mouseDClick(&b, Qt::LeftButton, {}, in);
             QTest::mouseRelease(&b, Qt::LeftButton, {}, in);
         },
         {"MouseDown(1,0)", "MouseUp(1,0)", "Click", "MouseDown(1,0)", "MouseUp(1,0)"}},
        {"right double click",
         [](ZOZXpButton& b) {
             // With the right button, the double-click press logs no MouseDown, so only a second
             // MouseUp follows the first click.
             QTest::mouseClick(&b, Qt::RightButton, {}, in);
             QTest::mouseDClick(&b, Qt::RightButton, {}, in);
             QTest::mouseRelease(&b, Qt::RightButton, {}, in);
         },
         {"MouseDown(2,0)", "MouseUp(2,0)", "MouseUp(2,0)"}},
        {"right press after a left click",
         [](ZOZXpButton& b) {
             QTest::mouseClick(&b, Qt::LeftButton, {}, in);
             QTest::mouseClick(&b, Qt::RightButton, {}, in);
         },
         {"MouseDown(1,0)", "MouseUp(1,0)", "Click", "MouseDown(2,0)", "MouseUp(2,0)"}},
        {"disabled button",
         [](ZOZXpButton& b) {
             b.setEnabled(false);
             QTest::mouseClick(&b, Qt::LeftButton, {}, in);
         },
         {}},
    };
    for (const auto& c : cases) {
        Form form;
        Recorder rec(form.button());
        c.act(form.button());
        EXPECT_EQ(rec.take(), c.expected) << c.name;
    }
}

// Only the left button swaps in the pressed face; right and middle presses show the focus face
// instead, and every release returns to it.
TEST(ZOZXpButtonMouse, PressedFaceOnlyForTheLeftButton) {
    const struct {
        Qt::MouseButton button;
        Face whilePressed;
    } cases[] = {
        {Qt::LeftButton, Face::Pressed}, {Qt::RightButton, Face::Focus}, {Qt::MiddleButton, Face::Focus}};
    for (const auto& c : cases) {
        Form form;
        ZOZXpButton& b = form.button();
        QTest::mousePress(&b, c.button, {}, in);
        EXPECT_EQ(faceOf(b), c.whilePressed);
        QTest::mouseRelease(&b, c.button, {}, in);
        EXPECT_EQ(faceOf(b), Face::Focus);
    }
}

// After a single click, the double-click press shows the pressed face again and keeps it until the
// release.
TEST(ZOZXpButtonMouse, DoubleClickShowsThePressedFaceUntilRelease) {
    Form form;
    ZOZXpButton& b = form.button();
    QTest::mouseClick(&b, Qt::LeftButton, {}, in);
    QTest::mouseDClick(&b, Qt::LeftButton, {}, in);
    EXPECT_EQ(faceOf(b), Face::Pressed);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, in);
    EXPECT_EQ(faceOf(b), Face::Focus);
}

TEST(ZOZXpButtonHover, OverOnFirstMoveMoveEventsOnlyTwiceOutOnTheNextTick) {
    Form form;
    ZOZXpButton& b = form.button();
    auto* timer = b.findChild<QTimer*>(QStringLiteral("HoverTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1);
    EXPECT_FALSE(timer->isActive());
    Recorder rec(b);

    // The second round repeats the same sequence, which shows that after MouseOut the button
    // raises MouseOver anew and again counts two MouseMoves.
    for (int round = 0; round < 2; ++round) {
        moveTo(b, {10, 10});
        EXPECT_EQ(rec.take(), (Log{"MouseOver", "MouseMove(0,0)"}));
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(faceOf(b), Face::Hover);
        moveTo(b, {11, 10});
        EXPECT_EQ(rec.take(), Log{"MouseMove(0,0)"});
        // The third and fourth moves raise no event although the pointer still moves, and a tick
        // while it stays over raises none either.
        moveTo(b, {12, 10});
        moveTo(b, {13, 11});
        tick(b);
        EXPECT_EQ(rec.take(), Log{});
        EXPECT_EQ(faceOf(b), Face::Hover);

        // The cursor moves without any mouse event reaching the button, so the MouseOut can only
        // come from the tick.
        QCursor::setPos(form.window->mapToGlobal(QPoint(2, 2)));
        tick(b);
        EXPECT_EQ(rec.take(), Log{"MouseOut"});
        EXPECT_FALSE(timer->isActive());
        EXPECT_NE(faceOf(b), Face::Hover);
        tick(b);
        EXPECT_EQ(rec.take(), Log{});
    }
}

// The pointer counts as over only where it hits the button itself. The face pixel (1,1) does, but
// the corner pixel (0,0) outside the button's shape, a child widget covering (62,5) and the
// container at (-5,5) each give MouseOut on the next tick.
TEST(ZOZXpButtonHover, OnlyTheButtonsOwnWindowCountsAsOver) {
    const struct {
        const char* where;
        QPoint local;
        bool over;
    } cases[] = {
        {"middle of the face", {37, 11}, true},
        {"face pixel next to a corner", {1, 1}, true},
        {"corner pixel outside the region", {0, 0}, false},
        {"child window on the button", {62, 5}, false},
        {"container beside the button", {-5, 5}, false},
    };
    for (const auto& c : cases) {
        Form form;
        ZOZXpButton& b = form.button();
        auto* child = new QWidget(&b);
        child->setGeometry(60, 2, 10, 10);
        child->show();
        Recorder rec(b);
        // Puts the button into the hover state first, then discards its MouseOver and MouseMove so
        // that only the tick's outcome is compared.
        moveTo(b, {30, 11});
        rec.take();
        QCursor::setPos(b.mapToGlobal(c.local));
        tick(b);
        EXPECT_EQ(rec.take(), c.over ? Log{} : Log{"MouseOut"}) << c.where;
    }
}

// With a non-left button held, all four moves, including the last one at out, raise MouseMove
// carrying the held buttons; left with right gives 1+2=3. Plain hover raises it for only two
// moves.
TEST(ZOZXpButtonHover, MovesWithOtherButtonsAlwaysRaiseMouseMove) {
    const struct {
        Qt::MouseButtons held;
        std::string move;
    } cases[] = {{Qt::RightButton, "MouseMove(2,0)"},
                 {Qt::MiddleButton, "MouseMove(4,0)"},
                 {Qt::LeftButton | Qt::RightButton, "MouseMove(3,0)"}};
    for (const auto& c : cases) {
        Form form;
        ZOZXpButton& b = form.button();
        Recorder rec(b);
        for (const QPoint p : {QPoint(10, 10), QPoint(11, 10), QPoint(12, 10), out}) {
            moveTo(b, p, c.held);
        }
        EXPECT_EQ(rec.take(), Log(4, c.move)) << c.move;
    }
}

// After a left press over the button, a second move over it logs nothing, while each move outside
// logs MouseMove(1,0) and the face drops from pressed to focus.
TEST(ZOZXpButtonHover, DraggingWithTheLeftButton) {
    Form form;
    ZOZXpButton& b = form.button();
    Recorder rec(b);
    QTest::mousePress(&b, Qt::LeftButton, {}, in);
    // Drops the press's MouseDown so that each step's log holds only its own events.
    rec.take();

    const Step steps[] = {
        {"first move over",
         [](ZOZXpButton& x) {
             moveTo(x, {11, 10}, Qt::LeftButton);
         }},
        {"second move over",
         [](ZOZXpButton& x) {
             moveTo(x, {12, 10}, Qt::LeftButton);
         }},
        {"move out", [](ZOZXpButton& x) { moveTo(x, out, Qt::LeftButton); }},
        {"further out", [](ZOZXpButton& x) { moveTo(x, out - QPoint(3, 0), Qt::LeftButton); }},
        {"back over", [](ZOZXpButton& x) { moveTo(x, in, Qt::LeftButton); }},
    };
    const struct {
        Log events;
        Face face;
    } expected[] = {
        {{"MouseMove(1,0)"}, Face::Pressed},
        {{}, Face::Pressed},
        {{"MouseMove(1,0)"}, Face::Focus},
        {{"MouseMove(1,0)"}, Face::Focus},
        // The move handler has not reset its "inside" mark, so the pressed face does not come back.
        {{}, Face::Focus},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act(b);
        EXPECT_EQ(rec.take(), expected[i].events) << steps[i].name;
        EXPECT_EQ(faceOf(b), expected[i].face) << steps[i].name;
    }
    // Releasing outside after the drag raises MouseUp but no Click.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, out);
    EXPECT_EQ(rec.take(), Log{"MouseUp(1,0)"});
}

// Return, keypad Enter and Space click only when the released key is the pressed one, with Click
// placed between KeyPress and KeyUp. KeyDown and KeyUp carry the key code while KeyPress carries
// the typed character, so the letter a gives 65 on down and 97 on press.
TEST(ZOZXpButtonKeys, EnterAndSpaceClickOnRelease) {
    const struct {
        const char* name;
        Qt::Key press;
        Qt::Key release;
        Log expected;
    } cases[] = {
        {"Enter", Qt::Key_Return, Qt::Key_Return, {"KeyDown(13)", "KeyPress(13)", "Click", "KeyUp(13)"}},
        {"keypad Enter", Qt::Key_Enter, Qt::Key_Enter, {"KeyDown(13)", "KeyPress(13)", "Click", "KeyUp(13)"}},
        {"Space", Qt::Key_Space, Qt::Key_Space, {"KeyDown(32)", "KeyPress(32)", "Click", "KeyUp(32)"}},
        {"Enter down, Space up", Qt::Key_Return, Qt::Key_Space, {"KeyDown(13)", "KeyPress(13)", "KeyUp(32)"}},
        {"Space down, Enter up", Qt::Key_Space, Qt::Key_Return, {"KeyDown(32)", "KeyPress(32)", "KeyUp(13)"}},
        {"a letter", Qt::Key_A, Qt::Key_A, {"KeyDown(65)", "KeyPress(97)", "KeyUp(65)"}},
    };
    for (const auto& c : cases) {
        Form form;
        ZOZXpButton& b = form.button();
        b.setFocus();
        Recorder rec(b);
        QTest::keyPress(&b, c.press);
        QTest::keyRelease(&b, c.release);
        EXPECT_EQ(rec.take(), c.expected) << c.name;
    }
}

// A first Space press still shows the focus face; only after one keyboard click does a later
// Return press show the pressed face, which its release clears.
TEST(ZOZXpButtonKeys, KeyboardClickMakesLaterKeyPressesShowThePressedFace) {
    Form form;
    ZOZXpButton& b = form.button();
    b.setFocus();
    QTest::keyPress(&b, Qt::Key_Space);
    EXPECT_EQ(faceOf(b), Face::Focus);
    QTest::keyRelease(&b, Qt::Key_Space);
    QTest::keyPress(&b, Qt::Key_Return);
    EXPECT_EQ(faceOf(b), Face::Pressed);
    QTest::keyRelease(&b, Qt::Key_Return);
    EXPECT_EQ(faceOf(b), Face::Focus);
}

// From the middle of three buttons, left and right move the focus to the third and up and down to
// the first. The KeyDown handler still sees the middle button focused, so the move comes after
// KeyDown is raised.
TEST(ZOZXpButtonKeys, ArrowsMoveTheFocusAfterKeyDown) {
    const struct {
        Qt::Key key;
        int to;
    } cases[] = {{Qt::Key_Left, 2}, {Qt::Key_Right, 2}, {Qt::Key_Up, 0}, {Qt::Key_Down, 0}};
    for (const auto& c : cases) {
        Form form(3);
        ZOZXpButton& middle = form.button(1);
        middle.setFocus();
        QWidget* focusAtKeyDown = nullptr;
        QObject::connect(&middle, &ZOZXpButton::KeyDown,
                         [&] { focusAtKeyDown = QApplication::focusWidget(); });
        QTest::keyClick(&middle, c.key);
        // Delivers posted events so that a focus move queued during the key click has taken place
        // before the check.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(focusAtKeyDown, &middle) << c.key;
        EXPECT_EQ(QApplication::focusWidget(), &form.button(c.to)) << c.key;
    }
}

// A single & marks the next character, in lower case, as the key, and a trailing & marks none.
// "&&" is a literal pair, and the table shows one pair skipped before a mark ("&&a&b", "a&&b&c"
// give a key) but two pairs leaving none ("&&a&&b&c", "a&&b&&c").
TEST(ZOZXpButtonKeys, AccessKeyFollowsTheFirstTwoAmpersands) {
    const struct {
        const char* caption;
        const char* key;
    } cases[] = {
        {"&Tamam", "t"}, {"Ta&mam", "m"}, {"a&&b", ""}, {"&&a&b", "b"},    {"A&B&C", "b"},  {"&&&x", "x"},
        {"x", ""},       {"&", ""},       {"ab&", ""},  {"a&&", ""},       {"a&&b&&c", ""}, {"&&a&&b&c", ""},
        {"a&&b&", ""},   {"&Ümit", "ü"},  {"", ""},     {"&1. adım", "1"},
    };
    for (const auto& c : cases) {
        // Each caption is checked both through the static parser and through setCaption's
        // AccessKeys, so both paths must agree.
        EXPECT_EQ(ZOZXpButton::accessKeyOf(QString::fromUtf8(c.caption)).toStdString(), c.key) << c.caption;
        Form form;
        form.button().setCaption(QString::fromUtf8(c.caption));
        EXPECT_EQ(form.button().AccessKeys().toStdString(), c.key) << c.caption;
    }
}

// Alt with the key goes to the second button, which holds focus, yet clicks the first. In "&&a&b"
// only b counts, "a&&b" has no key, and a disabled button ignores its key.
TEST(ZOZXpButtonKeys, AltWithTheAccessKeyClicks) {
    const struct {
        const char* caption;
        Qt::Key key;
        bool enabled;
        Log expected;
    } cases[] = {
        {"&Tamam", Qt::Key_T, true, {"Click"}}, {"&&a&b", Qt::Key_B, true, {"Click"}},
        {"&&a&b", Qt::Key_A, true, {}},         {"a&&b", Qt::Key_B, true, {}},
        {"&Tamam", Qt::Key_T, false, {}},
    };
    for (const auto& c : cases) {
        Form form(2);
        form.button(1).setFocus();
        ZOZXpButton& b = form.button();
        b.setCaption(QString::fromUtf8(c.caption));
        b.setEnabled(c.enabled);
        Recorder rec(b);
        QTest::keyClick(&form.button(1), c.key, Qt::AltModifier);
        EXPECT_EQ(rec.take(), c.expected) << c.caption << " " << c.key;
    }
}

// setCaption replaces the old key: after "&Tamam" then "&Kapat", Alt+T does nothing and Alt+K
// clicks.
TEST(ZOZXpButtonKeys, NewCaptionReplacesTheAccessKey) {
    Form form(2);
    form.button(1).setFocus();
    ZOZXpButton& b = form.button();
    b.setCaption(QStringLiteral("&Tamam"));
    b.setCaption(QStringLiteral("&Kapat"));
    Recorder rec(b);
    QTest::keyClick(&form.button(1), Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(rec.take(), Log{});
    QTest::keyClick(&form.button(1), Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(rec.take(), Log{"Click"});
}

// The face follows focus alone: Normal while the second button holds it, Focus once this button
// takes it, Normal again when it leaves.
TEST(ZOZXpButtonFocus, GainingAndLosingFocus) {
    Form form(2);
    ZOZXpButton& b = form.button();
    form.button(1).setFocus();
    EXPECT_EQ(faceOf(b), Face::Normal);
    b.setFocus();
    EXPECT_EQ(faceOf(b), Face::Focus);
    form.button(1).setFocus();
    EXPECT_EQ(faceOf(b), Face::Normal);
}
