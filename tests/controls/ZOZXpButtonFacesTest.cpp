/*
 * Pixel-exact checks of the button's painted faces and its caption. Expected pictures are lists of
 * (x, y, colour) points: border gives the shared frame and corner pixels, and one builder per
 * state adds the face inside it. mismatches compares a grab against such a list and reports up to
 * eight differing points. Each case builds a fresh two-button Form, drives the state with focus,
 * pointer and key events, and checks both the pixels and the mask, which cuts the four corner
 * pixels. Caption tests find ink by exact colour, using a font without antialiasing.
 */
#include "ButtonTestSupport.h"

#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace buttontest;

namespace {

struct Px {
    int x;
    int y;
    QColor colour;
};
using Pixels = std::vector<Px>;

// Both ends are included, so row(p, 0, 2, 72, c) adds 71 pixels; an x0 past x1 adds none.
void row(Pixels& out, int y, int x0, int x1, QColor c) {
    for (int x = x0; x <= x1; ++x) {
        out.push_back({x, y, c});
    }
}

// Subtracts k steps per channel with no clamping, so callers cap k: steps({254, 223, 154}, 2, 1,
// 3, 7) gives 252, 217, 140.
QColor steps(QColor start, int k, int r, int g, int b) {
    return {start.red() - k * r, start.green() - k * g, start.blue() - k * b};
}

// The light face: rows from 3 darken by one per row, 24 times at most; three fixed rows at the bottom.
QColor normalRow(int y) {
    // Row 3 gets 255, 255, 253 and row 10 gets 248, 248, 246; from row 27 on k stays 24, giving
    // 231, 231, 229.
    return steps({255, 255, 253}, std::min(y - 3, 24), 1, 1, 1);
}

// The frame runs along rows 0 and h - 1 from column 2 to w - 3 and down columns 0 and w - 1 from
// row 2 to h - 3; next to each corner two pixels take the edge colour and one diagonal pixel the
// inner colour, and the four corner pixels themselves are left out, as the mask cuts them.
Pixels border(int w, int h) {
    Pixels p;
    const QColor frame(0, 60, 116), edge(122, 149, 168), inner(37, 87, 131);
    row(p, 0, 2, w - 3, frame);
    row(p, h - 1, 2, w - 3, frame);
    for (int y = 2; y <= h - 3; ++y) {
        p.push_back({0, y, frame});
        p.push_back({w - 1, y, frame});
    }
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 1},
                                                               {1, 0},
                                                               {w - 2, 0},
                                                               {w - 1, 1},
                                                               {0, h - 2},
                                                               {1, h - 1},
                                                               {w - 1, h - 2},
                                                               {w - 2, h - 1}}) {
        p.push_back({x, y, edge});
    }
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}}) {
        p.push_back({x, y, inner});
    }
    return p;
}

// Face pixels of the normal button between the columns x0 and x1.
Pixels normalFace(int h, int x0, int x1, QColor background) {
    Pixels p;
    // Row 1 starts no further left than column 2 and stops one short of x1, so it skips the pixels
    // border already sets: with x0 = 1 and x1 = 73 it covers 2 to 72.
    row(p, 1, std::max(x0, 2), x1 - (x1 >= 2 ? 1 : 0), background);
    row(p, 2, x0, x1, background);
    for (int y = 3; y <= h - 5; ++y) {
        row(p, y, x0, x1, normalRow(y));
    }
    // For h = 23, rows 3 to 18 follow the gradient, rows 19 and 20 are fixed here and row 21 is
    // set by normal.
    row(p, h - 4, x0, x1, {236, 235, 230});
    row(p, h - 3, x0, x1, {226, 223, 214});
    return p;
}

Pixels normal(int w, int h, QColor background) {
    Pixels p = border(w, h);
    const Pixels face = normalFace(h, 1, w - 2, background);
    p.insert(p.end(), face.begin(), face.end());
    row(p, h - 2, 2, w - 3, {214, 208, 197});
    return p;
}

// Takes the same arguments as normal so it fits FaceCase::expected; only width and height shape
// it.
Pixels hover(int w, int h, QColor) {
    Pixels p = border(w, h);
    row(p, 1, 2, w - 3, {255, 240, 207});
    row(p, 2, 2, w - 3, {253, 216, 137});
    // Both rims stop darkening at their caps: outer(16) is 238, 175, 42 and innerRim(9) is 243,
    // 174, 49.
    const auto outer = [](int k) { return steps({254, 223, 154}, std::min(k, 16), 1, 3, 7); };
    const auto innerRim = [](int k) { return steps({252, 210, 121}, std::min(k, 9), 1, 4, 8); };
    for (int y = 2; y <= h - 3; ++y) {
        p.push_back({1, y, outer(y - 2)});
    }
    for (int y = 2; y <= h - 4; ++y) {
        p.push_back({w - 2, y, outer(y - 2)});
    }
    for (int y = 3; y <= h - 3; ++y) {
        p.push_back({2, y, innerRim(y - 3)});
    }
    for (int y = 3; y <= h - 4; ++y) {
        p.push_back({w - 3, y, innerRim(y - 3)});
    }
    // For h = 23 this is innerRim(18), which the cap makes the same as innerRim(9).
    row(p, h - 3, 3, w - 2, innerRim(h - 5));
    row(p, h - 2, 2, w - 3, {229, 151, 0});
    // Inside the rims the normal gradient returns, over columns 3 to w - 4.
    for (int y = 3; y <= h - 5; ++y) {
        row(p, y, 3, w - 4, normalRow(y));
    }
    row(p, h - 4, 3, w - 4, {236, 235, 230});
    return p;
}

Pixels focus(int w, int h, QColor) {
    Pixels p = border(w, h);
    row(p, 1, 2, w - 3, {206, 231, 251});
    row(p, 2, 1, w - 2, {188, 212, 246});
    // The rim darkens by 4, 3, 1 per row for at most 19 steps, ending at 110, 154, 227.
    const auto rim = [](int k) { return steps({186, 211, 246}, std::min(k, 19), 4, 3, 1); };
    for (int y = 3; y <= h - 4; ++y) {
        for (int x : {1, 2, w - 3, w - 2}) {
            p.push_back({x, y, rim(y - 3)});
        }
    }
    // For h = 23 this row takes rim(17): 118, 160, 229.
    row(p, h - 3, 1, w - 3, rim(h - 6));
    p.push_back({w - 2, h - 3, {226, 223, 214}});
    p.push_back({2, h - 2, {77, 125, 193}});
    row(p, h - 2, 3, w - 4, {97, 125, 229});
    p.push_back({w - 3, h - 2, {77, 125, 193}});
    for (int y = 3; y <= h - 5; ++y) {
        row(p, y, 3, w - 4, normalRow(y));
    }
    row(p, h - 4, 3, w - 4, {236, 235, 230});
    return p;
}

Pixels pressed(int w, int h, QColor) {
    Pixels p = border(w, h);
    row(p, 1, 2, w - 3, {209, 204, 192});
    row(p, 2, 1, w - 2, {220, 216, 207});
    // A 4-px line at y covers the rows y - 2 to y + 1, so each row shows the line two below it.
    for (int y = 3; y <= h - 4; ++y) {
        const int line = std::min(y + 2, h - 2);
        row(p, y, 1, w - 2, steps({239, 238, 231}, std::min(line - 3, 14), 1, 1, 1));
    }
    row(p, h - 3, 1, w - 2, {234, 233, 227});
    row(p, h - 2, 2, w - 3, {242, 241, 238});
    return p;
}

// Builds its own paler frame instead of using border, fills rows 1 to h - 2 inside it, and sets
// twelve pixels near the corners to outer and eight to inner.
Pixels disabled(int w, int h, QColor) {
    Pixels p;
    const QColor fill(245, 244, 234), frame(201, 199, 186), outer(216, 213, 199), inner(234, 233, 222);
    row(p, 0, 2, w - 3, frame);
    row(p, h - 1, 2, w - 3, frame);
    for (int y = 2; y <= h - 3; ++y) {
        p.push_back({0, y, frame});
        p.push_back({w - 1, y, frame});
    }
    for (int y = 3; y <= h - 4; ++y) {
        row(p, y, 2, w - 3, fill);
    }
    row(p, 1, 3, w - 4, fill);
    row(p, 2, 2, w - 3, fill);
    row(p, h - 2, 3, w - 4, fill);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 1},
                                                               {1, 1},
                                                               {1, 0},
                                                               {w - 2, 0},
                                                               {w - 2, 1},
                                                               {w - 1, 1},
                                                               {0, h - 2},
                                                               {1, h - 2},
                                                               {1, h - 1},
                                                               {w - 1, h - 2},
                                                               {w - 2, h - 2},
                                                               {w - 2, h - 1}}) {
        p.push_back({x, y, outer});
    }
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{1, 2},
                                                               {2, 1},
                                                               {w - 3, 1},
                                                               {w - 2, 2},
                                                               {1, h - 3},
                                                               {2, h - 2},
                                                               {w - 2, h - 3},
                                                               {w - 3, h - 2}}) {
        p.push_back({x, y, inner});
    }
    return p;
}

std::string mismatches(const QImage& image, const Pixels& expected) {
    std::ostringstream out;
    int count = 0;
    for (const Px& px : expected) {
        const QColor got = image.pixelColor(px.x, px.y);
        // Compares full rgba, so alpha must match too; every mismatch is counted but only the
        // first eight are printed, and an empty string means all pixels matched.
        if (got.rgba() != px.colour.rgba() && ++count <= 8) {
            out << "(" << px.x << "," << px.y << ") got " << got.red() << "," << got.green() << ","
                << got.blue() << "," << got.alpha() << " want " << px.colour.red() << "," << px.colour.green()
                << "," << px.colour.blue() << "\n";
        }
    }
    if (count > 0) {
        out << count << " of " << expected.size() << " pixels differ";
    }
    return out.str();
}

QRegion cornerRegion(int w, int h) {
    // The whole rectangle less its four corner pixels: for 75 by 23 those are (0,0), (74,0),
    // (0,22) and (74,22).
    return QRegion(0, 0, w, h) - QRegion(0, 0, 1, 1) - QRegion(w - 1, 0, 1, 1) - QRegion(0, h - 1, 1, 1) -
           QRegion(w - 1, h - 1, 1, 1);
}

struct FaceCase {
    const char* name;
    std::function<void(Form&)> setup;
    std::function<Pixels(int, int, QColor)> expected;
};

// Focusing button 1 keeps focus off the button under test, which is how the normal and
// pointer-over cases avoid the focus face.
const FaceCase faceCases[] = {
    {"normal without focus", [](Form& f) { f.button(1).setFocus(); }, normal},
    {"pointer over",
     [](Form& f) {
         f.button(1).setFocus();
         moveTo(f.button(), {5, 5});
     },
     hover},
    {"focused", [](Form& f) { f.button().setFocus(); }, focus},
    {"pointer over a focused button",
     [](Form& f) {
         f.button().setFocus();
         moveTo(f.button(), {5, 5});
     },
     hover},
    {"left button held",
     [](Form& f) {
         QTest::mousePress(&f.button(), Qt::LeftButton, {}, {5, 5});
     },
     pressed},
    {"focused again after a left click",
     [](Form& f) {
         // The table shows a left click changes later faces: refocusing after one or holding space
         // after one paints the pressed face, while space before any left click and a held right
         // button paint the focus face.
         QTest::mouseClick(&f.button(), Qt::LeftButton, {}, {5, 5});
         f.button(1).setFocus();
         f.button().setFocus();
     },
     pressed},
    {"right button held",
     [](Form& f) {
         QTest::mousePress(&f.button(), Qt::RightButton, {}, {5, 5});
     },
     focus},
    {"keyboard press before any left click",
     [](Form& f) {
         f.button().setFocus();
         QTest::keyPress(&f.button(), Qt::Key_Space);
     },
     focus},
    {"space held after a left click",
     [](Form& f) {
         QTest::mouseClick(&f.button(), Qt::LeftButton, {}, {5, 5});
         QTest::keyPress(&f.button(), Qt::Key_Space);
     },
     pressed},
    {"disabled", [](Form& f) { f.button().setEnabled(false); }, disabled},
    {"disabled while focused and hovered",
     [](Form& f) {
         f.button().setFocus();
         moveTo(f.button(), {5, 5});
         // Disabling wins over focus and pointer-over: the disabled picture shows.
         f.button().setEnabled(false);
     },
     disabled},
};

} // namespace

TEST(ZOZXpButtonFaces, EveryStatePaintsItsPixels) {
    // At height 44 the gradients run long enough to reach their caps; at 23 the normal one stops
    // at 15 steps.
    for (const QSize size : {QSize(75, 23), QSize(64, 44)}) {
        for (const FaceCase& c : faceCases) {
            // A fresh form per case, so a held press or hover from one case cannot reach the next;
            // the form's destructor also clears the held buttons.
            Form form(2, size);
            // An empty caption keeps text pixels off the face being compared.
            form.button().setCaption(QString());
            c.setup(form);
            const QImage image = shot(form.button());
            const QColor background = form.button().palette().color(QPalette::Button);
            EXPECT_EQ(mismatches(image, c.expected(size.width(), size.height(), background)), "")
                << c.name << " at " << size.width() << "x" << size.height();
            EXPECT_EQ(form.button().mask(), cornerRegion(size.width(), size.height())) << c.name;
        }
    }
}

TEST(ZOZXpButtonFaces, CornersShowTheContainerBehindTheButton) {
    Form form(2);
    QPalette palette = form.window->palette();
    // A distinct window colour: corner pixels showing it prove the mask lets the container show
    // through.
    palette.setColor(QPalette::Window, QColor(1, 250, 2));
    form.window->setPalette(palette);
    form.window->setAutoFillBackground(true);
    ZOZXpButton& b = form.button();
    const QImage image = form.window->grab().toImage();
    const QPoint origin = b.pos();
    for (const QPoint p : {QPoint(0, 0), QPoint(74, 0), QPoint(0, 22), QPoint(74, 22)}) {
        EXPECT_EQ(image.pixelColor(origin + p), QColor(1, 250, 2)) << p.x() << "," << p.y();
    }
    for (const QPoint p : {QPoint(1, 0), QPoint(0, 1), QPoint(73, 22), QPoint(74, 21)}) {
        // The pixels next to the corners carry border's edge colour, so only the corner pixels
        // themselves are cut.
        EXPECT_EQ(image.pixelColor(origin + p), QColor(122, 149, 168)) << p.x() << "," << p.y();
    }
}

TEST(ZOZXpButtonFaces, ResizeRepaintsForTheNewSizeAndMovesTheRegion) {
    Form form(2);
    form.button(1).setFocus();
    form.button().setCaption(QString());
    // Resizing must recompute the mask and repaint for 90 by 30; focus sits on button 1, so the
    // normal face is expected.
    form.button().resize(90, 30);
    EXPECT_EQ(form.button().mask(), cornerRegion(90, 30));
    const QColor background = form.button().palette().color(QPalette::Button);
    EXPECT_EQ(mismatches(shot(form.button()), normal(90, 30, background)), "");
}

namespace {

// The caption's pixels: those in the given colour (captions are drawn without antialiasing here).
QRect inkOf(const QImage& image, QColor colour, int fromRow = 0) {
    // The union of one-pixel rectangles gives the bounding box of matching pixels, empty when none
    // match; rows above fromRow are skipped.
    QRect box;
    for (int y = fromRow; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

QFont crispFont(int pixelSize) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    // Without antialiasing, glyph pixels are exactly the fore colour, so inkOf can find them by
    // exact match.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

const QColor foreColour(200, 0, 0);
const QColor hoverColour(0, 0, 200);
const QColor disabledColour(161, 161, 146);

} // namespace

TEST(ZOZXpButtonCaption, ColourFollowsTheState) {
    const struct {
        const char* name;
        std::function<void(Form&)> setup;
        QColor shown;
    } cases[] = {
        {"normal", [](Form& f) { f.button(1).setFocus(); }, foreColour},
        {"focused", [](Form& f) { f.button().setFocus(); }, foreColour},
        {"pointer over",
         [](Form& f) {
             moveTo(f.button(), {5, 5});
         },
         hoverColour},
        {"pressed by a click",
         [](Form& f) {
             QTest::mousePress(&f.button(), Qt::LeftButton, {}, {5, 5});
         },
         foreColour},
        {"pressed and dragged back in",
         [](Form& f) {
             QTest::mousePress(&f.button(), Qt::LeftButton, {}, {5, 5});
             moveTo(f.button(), {6, 6}, Qt::LeftButton);
         },
         hoverColour},
        {"disabled", [](Form& f) { f.button().setEnabled(false); }, disabledColour},
    };
    for (const auto& c : cases) {
        Form form(2, {100, 30});
        ZOZXpButton& b = form.button();
        b.setFont(crispFont(14));
        b.setForeColor(foreColour);
        b.setForeHover(hoverColour);
        b.setCaption(QStringLiteral("WWW"));
        c.setup(form);
        const QImage image = shot(b);
        for (const QColor colour : {foreColour, hoverColour, disabledColour}) {
            // Exactly one colour may appear, the expected one; a left press alone keeps the fore
            // colour, while dragging back in with it held shows the hover colour.
            EXPECT_EQ(inkOf(image, colour).isEmpty(), colour != c.shown) << c.name;
        }
    }
}

TEST(ZOZXpButtonCaption, IsCentredBothWaysAndWrappedToTheWidth) {
    const struct {
        QSize size;
        QString caption;
        bool wraps;
    } cases[] = {
        {{120, 40}, QStringLiteral("Tamam"), false},
        {{75, 23}, QStringLiteral("Kapat"), false},
        {{70, 60}, QStringLiteral("Web sitemizi ziyaret edin"), true},
    };
    for (const auto& c : cases) {
        Form form(2, c.size);
        ZOZXpButton& b = form.button();
        form.button(1).setFocus();
        b.setFont(crispFont(12));
        b.setForeColor(foreColour);
        b.setCaption(c.caption);
        const QRect ink = inkOf(shot(b), foreColour);
        ASSERT_FALSE(ink.isEmpty()) << c.caption.toStdString();
        const QFontMetrics metrics(b.font());
        // The horizontal centre must lie within 2 px; vertically the tolerance is the font descent
        // plus one pixel.
        EXPECT_NEAR(ink.center().x(), c.size.width() / 2.0, 2.0) << c.caption.toStdString();
        EXPECT_NEAR(ink.center().y(), c.size.height() / 2.0, metrics.descent() + 1.0)
            << c.caption.toStdString();
        // Wrapping is judged by ink taller than one line spacing; only the 70 by 60 caption of
        // several words wraps.
        EXPECT_EQ(ink.height() > metrics.lineSpacing(), c.wraps) << c.caption.toStdString();
        EXPECT_LE(ink.width(), c.size.width());
    }
}

TEST(ZOZXpButtonCaption, AccessKeyIsUnderlinedAndDoubleAmpersandShowsOne) {
    const auto inkFor = [](const QString& caption) {
        Form form(2, {100, 30});
        form.button(1).setFocus();
        form.button().setFont(crispFont(14));
        form.button().setForeColor(foreColour);
        form.button().setCaption(caption);
        return shot(form.button());
    };
    const QRect plain = inkOf(inkFor(QStringLiteral("Tamam")), foreColour);
    const QImage marked = inkFor(QStringLiteral("&Tamam"));
    // The underline is the only ink below the letters, and it lies under the first one.
    const QRect underline = inkOf(marked, foreColour, plain.bottom() + 1);
    ASSERT_FALSE(underline.isEmpty());
    // The underline starts within 2 px of the first letter and ends inside the first quarter of
    // the word.
    EXPECT_LE(underline.left(), plain.left() + 2);
    EXPECT_LT(underline.right(), plain.left() + plain.width() / 4);

    // "a&&b" shows three glyphs and underlines none of them.
    const QRect shownAmpersand = inkOf(inkFor(QStringLiteral("a&&b")), foreColour);
    const QRect twoLetters = inkOf(inkFor(QStringLiteral("ab")), foreColour);
    const QRect underlinedB = inkOf(inkFor(QStringLiteral("a&b")), foreColour);
    // Wider than ab with the same bottom means a third glyph is drawn with no underline; a&b
    // reaching lower shows its underline.
    EXPECT_GT(shownAmpersand.width(), twoLetters.width());
    EXPECT_EQ(shownAmpersand.bottom(), twoLetters.bottom());
    EXPECT_GT(underlinedB.bottom(), twoLetters.bottom());
}
