#pragma once

#include "controls/ZOZXpButton.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace buttontest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "test_controls";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics are gone by the time a static application would be.
    static auto* application = new QApplication(argc, argv);
    return *application;
}

// Every event of one button, in the order raised, as "Name(args)".
struct Recorder {
    std::vector<std::string> log;

    explicit Recorder(ZOZXpButton& b) {
        const auto mouse = [this](const char* name) {
            return [this, name](short button, short shift, float, float) {
                log.push_back(std::string(name) + "(" + std::to_string(button) + "," + std::to_string(shift) +
                              ")");
            };
        };
        QObject::connect(&b, &ZOZXpButton::Click, [this] { log.emplace_back("Click"); });
        QObject::connect(&b, &ZOZXpButton::MouseDown, mouse("MouseDown"));
        QObject::connect(&b, &ZOZXpButton::MouseMove, mouse("MouseMove"));
        QObject::connect(&b, &ZOZXpButton::MouseUp, mouse("MouseUp"));
        QObject::connect(&b, &ZOZXpButton::KeyPress,
                         [this](short ascii) { log.push_back("KeyPress(" + std::to_string(ascii) + ")"); });
        QObject::connect(&b, &ZOZXpButton::KeyDown, [this](short code, short) {
            log.push_back("KeyDown(" + std::to_string(code) + ")");
        });
        QObject::connect(&b, &ZOZXpButton::KeyUp,
                         [this](short code, short) { log.push_back("KeyUp(" + std::to_string(code) + ")"); });
        QObject::connect(&b, &ZOZXpButton::MouseOver, [this] { log.emplace_back("MouseOver"); });
        QObject::connect(&b, &ZOZXpButton::MouseOut, [this] { log.emplace_back("MouseOut"); });
    }

    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

// A shown, active window holding buttons at known places, so that focus, shortcuts and the pointer lookup are
// the real ones.
struct Form {
    std::unique_ptr<QWidget> window;
    std::vector<ZOZXpButton*> buttons;

    explicit Form(int count = 1, QSize size = {75, 23}) : window((app(), std::make_unique<QWidget>())) {
        window->resize(40 + count * (size.width() + 10), size.height() + 40);
        for (int i = 0; i < count; ++i) {
            auto* b = new ZOZXpButton(window.get());
            b->setObjectName(QStringLiteral("Command%1").arg(i + 1));
            b->setGeometry(20 + i * (size.width() + 10), 20, size.width(), size.height());
            buttons.push_back(b);
        }
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        (void)QTest::qWaitForWindowExposed(window.get());
        QCoreApplication::processEvents();
    }

    ~Form() {
        // A press left held by a case must not leak into the next one.
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
    }
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    ZOZXpButton& button(int i = 0) { return *buttons.at(static_cast<size_t>(i)); }
};

enum class Face { Normal, Pressed, Hover, Focus, Disabled, Other };

// Which face is showing, told by the second row, which every face paints in its own colour.
inline Face faceOf(ZOZXpButton& b) {
    const QImage image = b.grab().toImage();
    const QColor c = image.pixelColor(image.width() / 2, 1);
    if (c == QColor(209, 204, 192)) {
        return Face::Pressed;
    }
    if (c == QColor(255, 240, 207)) {
        return Face::Hover;
    }
    if (c == QColor(206, 231, 251)) {
        return Face::Focus;
    }
    if (c == QColor(245, 244, 234)) {
        return Face::Disabled;
    }
    if (c == b.palette().color(QPalette::Button)) {
        return Face::Normal;
    }
    return Face::Other;
}

// Puts the pointer at a point of the button (or outside it) and sends the move the platform would send.
inline void moveTo(ZOZXpButton& b, QPoint local, Qt::MouseButtons held = Qt::NoButton) {
    QCursor::setPos(b.mapToGlobal(local));
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(b.mapToGlobal(local)), Qt::NoButton, held,
                     Qt::NoModifier);
    QApplication::sendEvent(&b, &move);
}

// One tick of the button's hover timer, as the event loop would deliver it.
inline void tick(ZOZXpButton& b) {
    auto* timer = b.findChild<QTimer*>(QStringLiteral("HoverTimer"));
    if (timer != nullptr && timer->isActive()) {
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }
}

inline QImage shot(ZOZXpButton& b) {
    return b.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace buttontest
