/*
 * Tests the message box and event-pumping helpers in a real Qt application. Against a real
 * QMessageBox, a zero-delay timer finds the box through the active modal widget, records its
 * title, text, icon and buttons, and presses one of them. Against a replacement installed with
 * SetMsgBoxFunction, every call is recorded and answered without any window. The DoEvents test
 * checks that pending events run at most once per time slice.
 */
#include "common/MsgBox.h"
#include "common/DoEvents.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One QApplication is built on the first call and shared by every test. argc and argv are static
// because QApplication keeps references to them for its whole lifetime.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_common_gui";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

// buttons holds each standard button code as a number, and labels holds the text shown on each
// button.
struct Shown {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QStringList labels;
};

// Shows a real box and presses the button with the given text as soon as it is up.
int showAndPress(const std::string& text, int style, const std::string& title, const QString& press,
                 Shown& seen) {
    // An application must exist before the timer is scheduled and before MsgBox opens its modal
    // loop.
    app();
    // The timer fires only once MsgBox's modal loop processes events, so the box is up by then.
    // Capturing by reference holds because MsgBox returns only after the box closes. A failing
    // ASSERT_NE only returns from the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << QString::number(box->standardButton(b));
            seen.labels << b->text();
        }
        for (QAbstractButton* b : box->buttons()) {
            // press carries the standard button code as text, for example
            // QString::number(QMessageBox::Yes), and is converted back to compare.
            if (box->standardButton(b) == QMessageBox::StandardButton(press.toInt())) {
                b->click();
                return;
            }
        }
        // When no button matches, rejecting the box still closes it, so the test cannot hang.
        box->reject();
    });
    return MsgBox(text, style, title);
}

} // namespace

TEST(MsgBox, StylesGiveIconsButtonsAndResults) {
    const struct {
        int style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton press;
        int result;
        // Both label lists are sorted before comparing, so only the set of labels matters and not
        // the order of the buttons.
        QStringList labels; // in Turkish, whatever the desktop's language
    } cases[] = {
        {vbOKOnly, QMessageBox::NoIcon, QMessageBox::Ok, vbOK, {"Tamam"}},
        {vbCritical, QMessageBox::Critical, QMessageBox::Ok, vbOK, {"Tamam"}},
        {vbInformation, QMessageBox::Information, QMessageBox::Ok, vbOK, {"Tamam"}},
        {vbQuestion + vbYesNo, QMessageBox::Question, QMessageBox::Yes, vbYes, {"Evet", "Hayır"}},
        {vbQuestion + vbYesNo, QMessageBox::Question, QMessageBox::No, vbNo, {"Evet", "Hayır"}},
        {vbOKCancel, QMessageBox::NoIcon, QMessageBox::Cancel, vbCancel, {"Tamam", "İptal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        Shown seen;
        const int result =
            showAndPress("Birinci satır\r\nİkinci satır", c.style, "Uyarı", QString::number(c.press), seen);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen.icon, c.icon);
        QStringList labels = seen.labels;
        labels.sort();
        QStringList expected = c.labels;
        expected.sort();
        EXPECT_EQ(labels, expected);
        EXPECT_EQ(seen.title, QStringLiteral("Uyarı"));
        EXPECT_EQ(seen.text, QStringLiteral("Birinci satır\nİkinci satır"));
    }
}

TEST(MsgBox, EmptyTitleIsTheProgramName) {
    Shown seen;
    showAndPress("x", vbOKOnly, "", QString::number(QMessageBox::Ok), seen);
    EXPECT_EQ(seen.title, QStringLiteral("Tavrilo"));
}

TEST(MsgBox, ReplacementAnswersAndRecordsEveryBox) {
    std::vector<std::tuple<std::string, int, std::string>> boxes;
    // SetMsgBoxFunction returns the previous function, which is restored below so that the later
    // real box works again.
    auto previous = SetMsgBoxFunction([&](const std::string& text, int style, const std::string& title) {
        boxes.emplace_back(text, style, title);
        return vbNo;
    });
    EXPECT_EQ(MsgBox("Emin misiniz?", 36, "Uyarı"), vbNo);
    // A call with the text alone still reaches the replacement with the title Tavrilo, as the
    // check on boxes[1] shows.
    EXPECT_EQ(MsgBox("Bitti"), vbNo);
    SetMsgBoxFunction(std::move(previous));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], std::make_tuple(std::string("Emin misiniz?"), 36, std::string("Uyarı")));
    EXPECT_EQ(std::get<2>(boxes[1]), "Tavrilo");

    // The real box is back.
    Shown seen;
    EXPECT_EQ(showAndPress("y", vbOKOnly, "T", QString::number(QMessageBox::Ok), seen), vbOK);
    EXPECT_EQ(seen.text, QStringLiteral("y"));
}

TEST(DoEvents, RunsPendingEventsAtMostOncePerSlice) {
    app();
    int ran = 0;
    // An hour-long slice: DoEventsNow runs events and starts the slice, so a later DoEvents inside
    // it runs nothing. A zero slice lets DoEvents run each time. The test ends by leaving the
    // slice at 8 ms.
    SetDoEventsSlice(std::chrono::hours(1));
    DoEventsNow();
    QTimer::singleShot(0, [&] { ++ran; });
    DoEvents();
    EXPECT_EQ(ran, 0) << "within the slice nothing runs";
    DoEventsNow();
    EXPECT_EQ(ran, 1);
    QTimer::singleShot(0, [&] { ++ran; });
    SetDoEventsSlice(std::chrono::milliseconds(0));
    DoEvents();
    EXPECT_EQ(ran, 2);
    SetDoEventsSlice(std::chrono::milliseconds(8));
}
