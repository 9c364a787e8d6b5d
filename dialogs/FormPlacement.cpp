/*
 * Converts form lengths written in twips into pixels, scaled by how much larger the running
 * application font is than the design face, and moves top-level windows so their frame lies inside
 * the screen's work area. The font scale is measured once and cached for the program's life. place
 * works out the frame from the window's own margins or, before the window system reports them,
 * from another visible window's margins. placeNowAndWhenFramed places at once and, if the real
 * frame is still unknown, attaches a FrameWatch that places again when the frame appears and gives
 * up after three seconds.
 */
#include "dialogs/FormPlacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace dialogs {

namespace {

struct Scale {
    double x = 1.0;
    double y = 1.0;
};

// Without a GUI application there is no font to measure, so the scale is 1 both ways; scale()
// caches that result too, so the first call must come after the application object exists.
Scale measure() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return {};
    }
    const QFontMetricsF metrics(QApplication::font());
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The average advance over the 52 letters: letters averaging 7 px give 7 / 5.6 = 1.25 across;
    // max with 1.0 keeps a smaller font from shrinking the forms.
    const double letterWidth = metrics.horizontalAdvance(letters) / static_cast<double>(letters.size());
    return {std::max(1.0, letterWidth / kDesignLetterWidth),
            std::max(1.0, metrics.height() / kDesignLineHeight)};
}

const Scale& scale() {
    static const Scale measured = measure();
    return measured;
}

// Fifteen twips per pixel: 1500 twips at factor 1.2 gives 1500 * 1.2 / 15 = 120 px.
int scaled(int twips, double factor) {
    return static_cast<int>(std::lround(twips * factor / 15.0));
}

QMargins knownMargins(const QWidget* form) {
    if (const QWindow* window = form->windowHandle()) {
        return window->frameMargins();
    }
    return {};
}

// The frame this window will get: its own when the window system has told it, else that of another window
// of the application that has one.
QMargins expectedMargins(const QWidget* form) {
    // A window's own reported frame takes priority over a borrowed one.
    QMargins margins = knownMargins(form);
    if (!margins.isNull()) {
        return margins;
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != form && other->isVisible()) {
            margins = knownMargins(other);
            if (!margins.isNull()) {
                return margins;
            }
        }
    }
    return {};
}

enum class Edge { Right, Keep };

// Moves the window so that its frame lies inside the work area (against its right edge for Edge::Right).
void place(QWidget* form, Edge edge) {
    QScreen* screen = form->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QMargins margins = expectedMargins(form);
    // frameKnown is about this window alone, unlike margins, which may be borrowed from another
    // window.
    const bool frameKnown = !knownMargins(form).isNull();
    const bool created = form->testAttribute(Qt::WA_WState_Created);
    const int frameWidth = form->width() + margins.left() + margins.right();
    const int frameHeight = form->height() + margins.top() + margins.bottom();
    // Where the frame's top-left corner stands now.
    const QPoint now = created && !frameKnown
                           ? form->geometry().topLeft() - QPoint(margins.left(), margins.top())
                           : form->pos();
    // With a 1920 px wide area at x 0 and a 400 px frame, rightmost is 1520; a frame wider than
    // the area is pinned to the area's left edge instead of going negative.
    const int rightmost = std::max(area.left(), area.left() + area.width() - frameWidth);
    const int lowest = std::max(area.top(), area.top() + area.height() - frameHeight);
    const int left = edge == Edge::Right ? rightmost : std::clamp(now.x(), area.left(), rightmost);
    // Clamping the top keeps the title bar inside the work area while leaving an in-range top
    // where it was.
    const int top = std::clamp(now.y(), area.top(), lowest);
    if (created && !frameKnown) {
        // Qt takes the position of a shown window without a known frame as that of its inside.
        form->move(left + margins.left(), top + margins.top());
    } else {
        form->move(left, top);
    }
}

constexpr const char* kWatchName = "FramePlacement";

// Places a shown window once more when the window system has put its frame around it.
class FrameWatch final : public QObject {
public:
    // Parented to the form, so the watch is destroyed with it; m_form is a QPointer so it reads
    // null if the form goes first.
    FrameWatch(QWidget* form, Edge edge) : QObject(form), m_form(form), m_edge(edge) {
        setObjectName(QLatin1String(kWatchName));
        m_age.start();
        form->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_form &&
            (type == QEvent::Move || type == QEvent::Expose || type == QEvent::WindowActivate)) {
            // Past three seconds the window system is not expected to report a frame any more, and
            // the watch goes away without placing.
            if (m_age.elapsed() > kPatienceMs) {
                deleteLater();
            } else if (!knownMargins(m_form).isNull()) {
                // The filter comes off before place runs, so the Move that place causes does not
                // come back into this filter.
                m_form->removeEventFilter(this);
                deleteLater();
                place(m_form, m_edge);
            }
        }
        // Returning false lets the form handle every event as usual; the watch only observes.
        return false;
    }

private:
    static constexpr qint64 kPatienceMs = 3000;
    QPointer<QWidget> m_form;
    Edge m_edge;
    QElapsedTimer m_age;
};

void placeNowAndWhenFramed(QWidget* form, Edge edge) {
    place(form, edge);
    // A watch is added only for a shown window whose frame is unknown, only if it has no watch yet
    // (found by object name among direct children), and not on the offscreen platform.
    if (form->testAttribute(Qt::WA_WState_Created) && knownMargins(form).isNull() &&
        form->findChild<QObject*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly) == nullptr &&
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        new FrameWatch(form, edge);
    }
}

} // namespace

double FontScaleX() {
    return scale().x;
}

double FontScaleY() {
    return scale().y;
}

int Twips(int twips) {
    return scaled(twips, scale().x);
}

int TwipsY(int twips) {
    return scaled(twips, scale().y);
}

QRect TwipsRect(int left, int top, int width, int height) {
    const int x = Twips(left);
    const int y = TwipsY(top);
    // Both ends are rounded, not the width: at factor 1.1 a 150-twip box at 150 spans 11 to 22 px,
    // and a neighbour starting at 300 twips starts at 22 px, so they touch.
    return QRect(x, y, Twips(left + width) - x, TwipsY(top + height) - y);
}

QSize TwipsSize(int width, int height) {
    return QSize(Twips(width), TwipsY(height));
}

void PinFormTopRight(QWidget* form) noexcept {
    try {
        if (form == nullptr) {
            return;
        }
        // Changing the flags of a shown window hides it.
        const bool wasVisible = form->isVisible();
        if (!form->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            if (wasVisible) {
                form->show();
            }
        }
        placeNowAndWhenFramed(form, Edge::Right);
    } catch (...) {
        // Placement is a nicety; the form works wherever it stands.
    }
}

void KeepFrameOnScreen(QWidget* form) noexcept {
    try {
        if (form != nullptr) {
            placeNowAndWhenFramed(form, Edge::Keep);
        }
    } catch (...) {
    }
}

} // namespace dialogs
