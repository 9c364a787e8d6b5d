/*
 * Checks ZOZXpButton's properties: which changes are reported and under what name, how the
 * button's own enabled flag differs from its container's, and which changes redraw. It also checks
 * how InitProperties, ReadProperties and WriteProperties use a ZOZAmbient that holds the
 * container's font, display name and fore colour. Reads take stored values or defaults drawn from
 * the ambient, and writes leave out values equal to their defaults, except ForeColor.
 */
#include "ButtonTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace buttontest;

namespace {

// Fixed ambient values that differ from every value the tests set themselves, so each result can
// be traced to its source.
ZOZAmbient ambient() {
    ZOZAmbient a;
    a.font = QFont(QStringLiteral("Sans"), 9);
    a.displayName = QStringLiteral("cmdTamam");
    a.foreColor = QColor(10, 20, 30);
    return a;
}

// Collects the names that propertyChanged reports while act runs; disconnecting before returning
// stops later signals from writing into the local list after it is gone.
QStringList changesOf(ZOZXpButton& b, const std::function<void(ZOZXpButton&)>& act) {
    QStringList names;
    auto connection =
        QObject::connect(&b, &ZOZXpButton::propertyChanged, [&names](const QString& name) { names << name; });
    act(b);
    QObject::disconnect(connection);
    return names;
}

} // namespace

// Each setter, including the base-class setEnabled and the property system, reports its own name
// exactly once, while loading, a new placement and disabling the container report nothing.
TEST(ZOZXpButtonProperties, EveryChangeIsReportedUnderItsName) {
    const struct {
        const char* name;
        std::function<void(ZOZXpButton&)> act;
        QStringList reported;
    } cases[] = {
        {"caption", [](ZOZXpButton& b) { b.setCaption(QStringLiteral("&Tamam")); }, {"Caption"}},
        {"fore colour", [](ZOZXpButton& b) { b.setForeColor(Qt::red); }, {"ForeColor"}},
        {"hover colour", [](ZOZXpButton& b) { b.setForeHover(Qt::blue); }, {"ForeHover"}},
        {"font", [](ZOZXpButton& b) { b.setFont(QFont(QStringLiteral("Serif"), 15)); }, {"Font"}},
        {"disabled", [](ZOZXpButton& b) { b.setEnabled(false); }, {"Enabled"}},
        {"disabled through the base class",
         [](ZOZXpButton& b) { static_cast<QWidget&>(b).setEnabled(false); },
         {"Enabled"}},
        {"property system",
         [](ZOZXpButton& b) { b.setProperty("Caption", QStringLiteral("x")); },
         {"Caption"}},
        {"loading",
         [](ZOZXpButton& b) {
             b.ReadProperties({{"Caption", "x"}, {"Enabled", false}, {"ForeColor", QColor(Qt::red)}},
                              ambient());
         },
         {}},
        {"new placement", [](ZOZXpButton& b) { b.InitProperties(ambient()); }, {}},
        {"container disabled", [](ZOZXpButton& b) { b.parentWidget()->setEnabled(false); }, {}},
    };
    for (const auto& c : cases) {
        Form form;
        EXPECT_EQ(changesOf(form.button(), c.act), c.reported) << c.name;
    }
}

// Disabling the container neither clears the button's Enabled flag nor shows the disabled face.
// Once the button itself is disabled, enabling the container again does not re-enable it; only the
// button's own setEnabled(true) restores the flag and the normal face.
TEST(ZOZXpButtonProperties, DisabledContainerKeepsTheOwnFlagAndFace) {
    Form form(2);
    form.button(1).setFocus();
    ZOZXpButton& b = form.button();
    form.window->setEnabled(false);
    EXPECT_TRUE(b.Enabled());
    EXPECT_EQ(faceOf(b), Face::Normal);
    b.setEnabled(false);
    EXPECT_FALSE(b.Enabled());
    EXPECT_EQ(faceOf(b), Face::Disabled);
    form.window->setEnabled(true);
    EXPECT_FALSE(b.isEnabled());
    static_cast<QWidget&>(b).setEnabled(true);
    EXPECT_TRUE(b.Enabled());
    EXPECT_EQ(faceOf(b), Face::Normal);
}

// setForeHover alone leaves the picture unchanged, and setting the same caption again redraws it
// in the new hover colour because the pointer is still over. A font change redraws at once, but a
// fore colour change stays hidden until a tick after the pointer leaves.
TEST(ZOZXpButtonProperties, RedrawsOnChangeExceptForTheHoverColour) {
    Form form(2);
    ZOZXpButton& b = form.button();
    b.setCaption(QStringLiteral("Tamam"));
    moveTo(b, {10, 10});
    const QImage before = shot(b);
    b.setForeHover(QColor(0, 200, 0));
    EXPECT_EQ(shot(b), before) << "hover colour takes effect only at the next redraw";
    b.setCaption(QStringLiteral("Tamam"));
    const QImage recoloured = shot(b);
    EXPECT_NE(recoloured, before);

    b.setFont(QFont(QStringLiteral("Serif"), 15));
    EXPECT_NE(shot(b), recoloured) << "font";

    const QImage hovered = shot(b);
    b.setForeColor(QColor(200, 0, 0));
    EXPECT_EQ(shot(b), hovered) << "the fore colour does not show while the pointer is over";
    QCursor::setPos(form.window->mapToGlobal(QPoint(1, 1)));
    tick(b);
    EXPECT_NE(shot(b), hovered);
}

TEST(ZOZXpButtonProperties, NewlyPlacedButtonTakesTheAmbientValues) {
    Form form;
    ZOZXpButton& b = form.button();
    b.setEnabled(false);
    b.setForeHover(Qt::red);
    // InitProperties overrides the values set just before: the button is enabled again, takes the
    // ambient font and the display name as caption, and gets hover colour (0,0,0) rather than the
    // ambient fore colour (10,20,30).
    b.InitProperties(ambient());
    EXPECT_TRUE(b.Enabled());
    EXPECT_TRUE(b.isEnabled());
    EXPECT_EQ(b.font(), ambient().font);
    EXPECT_EQ(b.Caption(), QStringLiteral("cmdTamam"));
    EXPECT_EQ(b.ForeHover(), QColor(0, 0, 0));
}

TEST(ZOZXpButtonProperties, AmbientValuesComeFromTheContainer) {
    app();
    QWidget container;
    QFont font(QStringLiteral("Serif"), 11);
    container.setFont(font);
    QPalette palette = container.palette();
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    container.setPalette(palette);
    // of takes the font and the WindowText colour from the container's palette, and the display
    // name from its argument.
    const ZOZAmbient a = ZOZAmbient::of(&container, QStringLiteral("Command1"));
    EXPECT_EQ(a.font, container.font());
    EXPECT_EQ(a.displayName, QStringLiteral("Command1"));
    EXPECT_EQ(a.foreColor, QColor(1, 2, 3));
}

// An empty bag yields the defaults: enabled, the ambient font, the display name as caption, the
// ambient fore colour, and a hover colour equal to the fore colour just read. The access key
// follows the caption, so "a&&b&c" gives c, and the disabled face shows exactly when Enabled is
// false.
TEST(ZOZXpButtonProperties, ReadingTakesStoredValuesOrTheDefaults) {
    const QFont otherFont(QStringLiteral("Serif"), 14);
    const struct {
        const char* name;
        QVariantMap bag;
        bool enabled;
        QFont font;
        QString caption;
        QColor fore;
        QColor hover;
        QString accessKey;
    } cases[] = {
        {"empty bag", {}, true, ambient().font, "cmdTamam", ambient().foreColor, ambient().foreColor, ""},
        {"every key",
         {{"Enabled", false},
          {"Font", otherFont},
          {"Caption", "&Kapat"},
          {"ForeColor", QColor(1, 2, 3)},
          {"ForeHover", QColor(4, 5, 6)}},
         false,
         otherFont,
         "&Kapat",
         QColor(1, 2, 3),
         QColor(4, 5, 6),
         "k"},
        {"hover colour absent follows the fore colour read",
         {{"ForeColor", QColor(7, 8, 9)}, {"Caption", "a&&b&c"}},
         true,
         ambient().font,
         "a&&b&c",
         QColor(7, 8, 9),
         QColor(7, 8, 9),
         "c"},
    };
    for (const auto& c : cases) {
        Form form;
        ZOZXpButton& b = form.button();
        b.ReadProperties(c.bag, ambient());
        EXPECT_EQ(b.Enabled(), c.enabled) << c.name;
        EXPECT_EQ(b.isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(b.font(), c.font) << c.name;
        EXPECT_EQ(b.Caption(), c.caption) << c.name;
        EXPECT_EQ(b.ForeColor(), c.fore) << c.name;
        EXPECT_EQ(b.ForeHover(), c.hover) << c.name;
        EXPECT_EQ(b.AccessKeys(), c.accessKey) << c.name;
        EXPECT_EQ(faceOf(b) == Face::Disabled, !c.enabled) << c.name;
    }
}

// Entries equal to their defaults are removed, including stale ones already in the bag, but
// ForeColor is written even when it equals the ambient colour.
TEST(ZOZXpButtonProperties, WritingLeavesOutDefaultsButAlwaysTheForeColour) {
    const QFont otherFont(QStringLiteral("Serif"), 14);
    const struct {
        const char* name;
        std::function<void(ZOZXpButton&)> set;
        QVariantMap written;
    } cases[] = {
        {"as read from an empty bag", [](ZOZXpButton&) {}, {{"ForeColor", ambient().foreColor}}},
        {"everything changed",
         [&](ZOZXpButton& b) {
             b.setEnabled(false);
             b.setFont(otherFont);
             b.setCaption(QStringLiteral("&Kapat"));
             b.setForeColor(QColor(1, 2, 3));
             b.setForeHover(QColor(4, 5, 6));
         },
         {{"Enabled", false},
          {"Font", otherFont},
          {"Caption", "&Kapat"},
          {"ForeColor", QColor(1, 2, 3)},
          {"ForeHover", QColor(4, 5, 6)}}},
        // The hover colour's write default is the ambient colour, its read default the fore colour.
        {"hover colour equal to the ambient one",
         [](ZOZXpButton& b) {
             b.setForeColor(QColor(1, 2, 3));
             b.setForeHover(ambient().foreColor);
         },
         {{"ForeColor", QColor(1, 2, 3)}}},
        {"hover colour equal to the fore colour",
         [](ZOZXpButton& b) {
             b.setForeColor(QColor(1, 2, 3));
             b.setForeHover(QColor(1, 2, 3));
         },
         {{"ForeColor", QColor(1, 2, 3)}, {"ForeHover", QColor(1, 2, 3)}}},
    };
    for (const auto& c : cases) {
        Form form;
        ZOZXpButton& b = form.button();
        // Every case starts from the values an empty bag gives.
        b.ReadProperties({}, ambient());
        c.set(b);
        QVariantMap bag{
            {"Caption", "stale"}, {"Enabled", false}, {"Font", otherFont}, {"ForeHover", QColor(9, 9, 9)}};
        b.WriteProperties(bag, ambient());
        EXPECT_EQ(bag, c.written) << c.name;
    }
}

// Round trip: the hover colour (10,20,30) equals the ambient one and is dropped on write, so on
// reload the missing hover takes the fore colour (1,2,3).
TEST(ZOZXpButtonProperties, HoverColourEqualToTheAmbientOneIsNotKeptOnReload) {
    Form form;
    ZOZXpButton& b = form.button();
    b.ReadProperties({}, ambient());
    b.setForeColor(QColor(1, 2, 3));
    b.setForeHover(ambient().foreColor);
    QVariantMap bag;
    b.WriteProperties(bag, ambient());
    Form again;
    again.button().ReadProperties(bag, ambient());
    EXPECT_EQ(again.button().ForeHover(), QColor(1, 2, 3));
}
