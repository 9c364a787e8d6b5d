/*
 * A push button drawn by hand: each visual state is rendered into an off-screen RGB image,
 * m_surface, and paintEvent only copies that image to the widget. Redraw picks the layers from the
 * state (disabled; pressed by the left button; or normal, with hover or focus on top), then draws
 * the caption and masks off the four corner pixels. Mouse and key events are turned into short
 * button, shift and key codes and raised again as MouseDown, MouseUp, MouseMove, KeyDown, KeyUp
 * and KeyPress. Click fires on a left release over the button, on a release of Enter or Space, or
 * on the caption's access key. While the cursor hovers, a 1 ms timer polls to notice when it
 * leaves. Properties load from and save to a QVariantMap, and m_loading keeps propertyChanged
 * quiet during loads.
 */
#include "controls/ZOZXpButton.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QTimer>

#include <cmath>

namespace {

// Pixels of the client area keep their exact colours: every line is a filled rectangle, never a stroked path.
// A line leaves out its end point; a wider pen grows across the line, half its width before it (up or left)
// and the rest after, as the platform's wide pens do.
void gdiLine(QPainter& p, int x0, int y0, int x1, int y1, int width, const QColor& colour) {
    // Only horizontal and vertical lines are drawn; a diagonal draws nothing. Example: x0 = 0 to
    // x1 = 9 fills x 0 to 8. Reversed, x0 = 9 to x1 = 0 fills x 1 to 9. Width 4 gives before = 2,
    // covering y0-2 to y0+1.
    const int before = width / 2;
    if (y0 == y1) {
        const int left = x1 >= x0 ? x0 : x1 + 1;
        const int length = std::abs(x1 - x0);
        // A zero-length line paints nothing, which is why a side segment from y to y+1 paints the
        // single pixel at y.
        if (length > 0) {
            p.fillRect(QRect(left, y0 - before, length, width), colour);
        }
    } else if (x0 == x1) {
        const int top = y1 >= y0 ? y0 : y1 + 1;
        const int length = std::abs(y1 - y0);
        if (length > 0) {
            p.fillRect(QRect(x0 - before, top, width, length), colour);
        }
    }
}

void setPixel(QPainter& p, int x, int y, const QColor& colour) {
    p.fillRect(QRect(x, y, 1, 1), colour);
}

// A 1-px outline of the rectangle (0, 0, w, h), as a frame brush paints it.
void frameRect(QPainter& p, int w, int h, const QColor& colour) {
    p.fillRect(QRect(0, 0, w, 1), colour);
    p.fillRect(QRect(0, h - 1, w, 1), colour);
    p.fillRect(QRect(0, 0, 1, h), colour);
    p.fillRect(QRect(w - 1, 0, 1, h), colour);
}

// Values are not clamped here. Each caller stops darkening once its blue channel drops below a
// threshold, which limits how far a gradient goes.
void darken(QColor& c, int r, int g, int b) {
    c.setRgb(c.red() - r, c.green() - g, c.blue() - b);
}

// Codes 1, 2 and 4 are the same bits buttonsOf uses, so a single press and a mask of held buttons
// compare alike. Any other button gives 0.
short buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

short buttonsOf(Qt::MouseButtons buttons) {
    short mask = 0;
    if (buttons & Qt::LeftButton) {
        mask |= 1;
    }
    if (buttons & Qt::RightButton) {
        mask |= 2;
    }
    if (buttons & Qt::MiddleButton) {
        mask |= 4;
    }
    return mask;
}

// Bits are 1 for Shift, 2 for Control and 4 for Alt, so Control+Shift gives 3.
short shiftOf(Qt::KeyboardModifiers modifiers) {
    short mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= 1;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= 2;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= 4;
    }
    return mask;
}

// The virtual-key code handlers compare against (13 Enter, 32 Space, 37 to 40 arrows, letters upper case).
short keyCodeOf(int key) {
    // Qt's codes for A to Z and 0 to 9 equal their upper-case ASCII values, so they pass through
    // unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<short>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // Example: Key_F5 gives 112 + 4 = 116.
        return static_cast<short>(112 + (key - Qt::Key_F1));
    }
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        // Any other key gives 0, which matches none of the codes the handlers test.
        return 0;
    }
}

constexpr short keyEnter = 13;
constexpr short keySpace = 32;
constexpr short keyLeft = 37;
constexpr short keyUp = 38;
constexpr short keyRight = 39;
constexpr short keyDown = 40;

// Caption colour of a disabled button, whatever ForeColor is.
const QColor disabledText(161, 161, 146);

} // namespace

ZOZAmbient ZOZAmbient::of(const QWidget* container, const QString& name) {
    ZOZAmbient ambient;
    // Without a container, the application's font and palette are used. The display name is always
    // the one passed in.
    ambient.font = container != nullptr ? container->font() : QApplication::font();
    ambient.displayName = name;
    ambient.foreColor =
        (container != nullptr ? container->palette() : QApplication::palette()).color(QPalette::WindowText);
    return ambient;
}

ZOZXpButton::ZOZXpButton(QWidget* parent) : QWidget(parent), m_hoverTimer(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setBackgroundRole(QPalette::Button);
    m_hoverTimer->setObjectName(QStringLiteral("HoverTimer"));
    // A 1 ms interval polls the cursor about as often as the event loop allows, so leaving is
    // noticed even when no move event reaches this widget.
    m_hoverTimer->setInterval(1);
    connect(m_hoverTimer, &QTimer::timeout, this, &ZOZXpButton::HoverTimer_Timer);
    InitProperties(ZOZAmbient::of(parent, objectName()));
}

ZOZXpButton::~ZOZXpButton() = default;

void ZOZXpButton::setCaption(const QString& caption) {
    m_caption = caption;
    // Screen readers read the button by its caption, without the access-key marker.
    QString spoken = caption;
    // Example: "Save && &Quit" becomes "Save & Quit". Doubled ampersands are parked as \x01 so
    // that removing single markers spares them, and are then restored.
    spoken.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    setAccessibleName(spoken);
    Redraw(false);
    UpdateAccessKey();
    report(QStringLiteral("Caption"));
}

void ZOZXpButton::setForeColor(const QColor& colour) {
    m_foreColor = colour;
    Redraw(false);
    report(QStringLiteral("ForeColor"));
}

void ZOZXpButton::setForeHover(const QColor& colour) {
    m_foreHover = colour;
    report(QStringLiteral("ForeHover"));
}

void ZOZXpButton::setEnabled(bool enabled) {
    // The base call sets WA_ForceDisabled only when this button itself is disabled; syncEnabled
    // reads that attribute.
    QWidget::setEnabled(enabled);
    syncEnabled();
}

// Only an explicit change of this button counts: the platform keeps its own mark of that, which a disabled
// container does not set.
void ZOZXpButton::syncEnabled() {
    // Example: disabling a parent leaves the attribute clear, so m_enabled stays true and the
    // button keeps its enabled look. Redraw and the report run only on a real change, so repeated
    // calls stay quiet.
    const bool enabled = !testAttribute(Qt::WA_ForceDisabled);
    if (enabled != m_enabled) {
        m_enabled = enabled;
        Redraw(false);
        report(QStringLiteral("Enabled"));
    }
}

QString ZOZXpButton::accessKeyOf(const QString& caption) {
    const QList<uint> chars = caption.toUcs4();
    // at gives 0 for any index past the end, so looking one step beyond the last character is
    // harmless.
    const auto at = [&](qsizetype i) { return i < chars.size() ? chars[i] : 0U; };
    const auto lower = [](uint c) {
        const char32_t l = QChar::toLower(c);
        return QString::fromUcs4(&l, 1);
    };
    // Fewer than two characters cannot hold both a marker and its key.
    if (chars.size() < 2) {
        return {};
    }
    const qsizetype first = chars.indexOf(U'&');
    if (first < 0 || first == chars.size() - 1) {
        return {};
    }
    // Examples: "&Send" gives "s", "A&&B&c" skips the doubled pair and gives "c", and "A&" gives
    // none because the marker is last.
    if (at(first + 1) != U'&') {
        return lower(at(first + 1));
    }
    const qsizetype second = chars.indexOf(U'&', first + 2);
    if (second < 0 || second == chars.size() - 1 || at(second + 1) == U'&') {
        return {};
    }
    return lower(at(second + 1));
}

void ZOZXpButton::InitProperties(const ZOZAmbient& ambient) {
    // setFont below raises a FontChange whose report is silenced while m_loading is set.
    m_loading = true;
    setFont(ambient.font);
    m_caption = ambient.displayName;
    m_enabled = true;
    // m_enabled is already true, so the EnabledChange this raises finds nothing for syncEnabled to
    // change.
    QWidget::setEnabled(true);
    m_foreColor = ambient.foreColor;
    m_foreHover = QColor(0, 0, 0);
    UpdateAccessKey();
    m_loading = false;
    Redraw(false);
}

void ZOZXpButton::ReadProperties(const QVariantMap& bag, const ZOZAmbient& ambient) {
    m_loading = true;
    // Missing keys fall back: Enabled to true, Font, Caption and ForeColor to the ambient values,
    // and ForeHover to the ForeColor just read.
    m_enabled = bag.value(QStringLiteral("Enabled"), true).toBool();
    setFont(bag.contains(QStringLiteral("Font")) ? bag.value(QStringLiteral("Font")).value<QFont>()
                                                 : ambient.font);
    m_caption = bag.value(QStringLiteral("Caption"), ambient.displayName).toString();
    m_foreColor = bag.contains(QStringLiteral("ForeColor"))
                      ? bag.value(QStringLiteral("ForeColor")).value<QColor>()
                      : ambient.foreColor;
    m_foreHover = bag.contains(QStringLiteral("ForeHover"))
                      ? bag.value(QStringLiteral("ForeHover")).value<QColor>()
                      : m_foreColor;
    // m_enabled is assigned before this call, so the EnabledChange event finds no difference and
    // reports nothing.
    QWidget::setEnabled(m_enabled);
    UpdateAccessKey();
    m_loading = false;
    Redraw(false);
}

void ZOZXpButton::WriteProperties(QVariantMap& bag, const ZOZAmbient& ambient) const {
    // A value equal to its default is removed instead of stored, so the bag holds only what
    // differs. Enabled is stored only when false, and ForeColor is always stored.
    const auto put = [&bag](const QString& key, const QVariant& value, bool isDefault) {
        if (isDefault) {
            bag.remove(key);
        } else {
            bag.insert(key, value);
        }
    };
    put(QStringLiteral("Enabled"), m_enabled, m_enabled);
    put(QStringLiteral("Font"), font(), font() == ambient.font);
    put(QStringLiteral("Caption"), m_caption, m_caption == ambient.displayName);
    put(QStringLiteral("ForeColor"), m_foreColor, false);
    put(QStringLiteral("ForeHover"), m_foreHover, m_foreHover == ambient.foreColor);
}

void ZOZXpButton::report(const QString& name) {
    if (!m_loading) {
        emit propertyChanged(name);
    }
}

void ZOZXpButton::Redraw(bool pressed) {
    // Until the first resize m_clientRect is empty, so nothing is drawn and the surface keeps no
    // size.
    if (m_clientRect.isEmpty()) {
        return;
    }
    // Layer order matters: the background painters clear the surface first, DrawHover and
    // DrawFocus paint over the background, and the border and caption go last.
    if (!m_enabled) {
        DrawDisabled();
    } else if (pressed && m_lastButton == 1) {
        DrawPressed();
        DrawBorder();
    } else {
        DrawNormal();
        // Hover wins over focus, so a hovered button that has focus shows no focus rim.
        if (m_hover) {
            DrawHover();
        } else if (m_focused) {
            DrawFocus();
        }
        DrawBorder();
    }
    DrawCaption();
    SetCornerRegion();
    update();
}

void ZOZXpButton::clearSurface() {
    // The image is reallocated only when the size has changed; otherwise it is reused and refilled
    // with the palette's Button colour.
    if (m_surface.size() != m_clientRect.size()) {
        m_surface = QImage(m_clientRect.size(), QImage::Format_RGB32);
    }
    m_surface.fill(palette().color(QPalette::Button));
}

void ZOZXpButton::DrawNormal() {
    clearSurface();
    const int w = m_clientRect.width();
    const int h = m_clientRect.height();
    QPainter p(&m_surface);
    QColor c(255, 255, 253);
    // Each row is one shade darker than the row above until blue drops below 230. Row 3 gets blue
    // 253, row 26 gets 230, and rows from 27 on stay at 229.
    for (int y = 3; y <= h - 3; ++y) {
        gdiLine(p, 0, y, w - 1, y, 1, c);
        if (c.blue() >= 230) {
            darken(c, 1, 1, 1);
        }
    }
    // These three rows overwrite the last rows of the gradient with shades leading into the
    // border.
    gdiLine(p, 0, h - 2, w - 1, h - 2, 1, QColor(214, 208, 197));
    gdiLine(p, 0, h - 3, w - 1, h - 3, 1, QColor(226, 223, 214));
    gdiLine(p, 0, h - 4, w - 1, h - 4, 1, QColor(236, 235, 230));
}

void ZOZXpButton::DrawPressed() {
    clearSurface();
    const int w = m_clientRect.width();
    const int h = m_clientRect.height();
    QPainter p(&m_surface);
    QColor c(239, 238, 231);
    for (int y = 3; y <= h - 2; ++y) {
        // A width-4 line at row y covers y-2 to y+1, so each shade is partly painted over by the
        // next. The top two rows are then replaced by the fixed shades that follow.
        gdiLine(p, 0, y, w - 1, y, 4, c);
        if (c.blue() >= 218) {
            darken(c, 1, 1, 1);
        }
    }
    gdiLine(p, 0, 1, w - 1, 1, 1, QColor(209, 204, 192));
    gdiLine(p, 0, 2, w - 1, 2, 1, QColor(220, 216, 207));
    gdiLine(p, 0, h - 3, w - 1, h - 3, 1, QColor(234, 233, 227));
    gdiLine(p, 0, h - 2, w - 1, h - 2, 1, QColor(242, 241, 238));
}

void ZOZXpButton::DrawHover() {
    const int w = m_clientRect.width();
    const int h = m_clientRect.height();
    QPainter p(&m_surface);
    // Paints the top rim (rows 1 and 2), then two side gradients in columns 1 and w-2 and in
    // columns 2 and w-3, then the bottom rows h-3 and h-2.
    gdiLine(p, 2, 1, w - 2, 1, 1, QColor(255, 240, 207));
    gdiLine(p, 1, 2, w - 1, 2, 1, QColor(253, 216, 137));
    QColor c(254, 223, 154);
    for (int y = 2; y <= h - 3; ++y) {
        gdiLine(p, 1, y, 1, y + 1, 1, c);
        gdiLine(p, w - 2, y, w - 2, y + 1, 1, c);
        // The per-channel steps differ, so the rim shifts in hue as it darkens. It stops once blue
        // is below 49.
        if (c.blue() >= 49) {
            darken(c, 1, 3, 7);
        }
    }
    c = QColor(252, 210, 121);
    for (int y = 3; y <= h - 3; ++y) {
        gdiLine(p, 2, y, 2, y + 1, 1, c);
        gdiLine(p, w - 3, y, w - 3, y + 1, 1, c);
        if (c.blue() >= 57) {
            darken(c, 1, 4, 8);
        }
    }
    // This line reuses c as the second loop left it, so it matches the bottom end of that
    // gradient.
    gdiLine(p, 3, h - 3, w - 1, h - 3, 1, c);
    gdiLine(p, 2, h - 2, w - 2, h - 2, 1, QColor(229, 151, 0));
}

void ZOZXpButton::DrawFocus() {
    const int w = m_clientRect.width();
    const int h = m_clientRect.height();
    QPainter p(&m_surface);
    gdiLine(p, 2, 1, w - 2, 1, 1, QColor(206, 231, 251));
    gdiLine(p, 1, 2, w - 1, 2, 1, QColor(188, 212, 246));
    QColor c(186, 211, 246);
    for (int y = 3; y <= h - 4; ++y) {
        // Width 2 on a vertical line covers columns x-1 and x: columns 1 and 2 on the left, and
        // w-3 and w-2 on the right.
        gdiLine(p, 2, y, 2, y + 1, 2, c);
        gdiLine(p, w - 2, y, w - 2, y + 1, 2, c);
        if (c.blue() >= 228) {
            darken(c, 4, 3, 1);
        }
    }
    gdiLine(p, 1, h - 3, w - 2, h - 3, 1, c);
    setPixel(p, 2, h - 2, QColor(77, 125, 193));
    gdiLine(p, 3, h - 2, w - 3, h - 2, 1, QColor(97, 125, 229));
    setPixel(p, w - 3, h - 2, QColor(77, 125, 193));
}

void ZOZXpButton::DrawBorder() {
    const int w = m_clientRect.width();
    const int h = m_clientRect.height();
    QPainter p(&m_surface);
    // After the frame, each corner is softened: the two pixels beside it get the edge colour and
    // the diagonal pixel inside gets the inner colour. The corner pixel itself is cut off by
    // SetCornerRegion.
    frameRect(p, w, h, QColor(0, 60, 116));
    const QColor edge(122, 149, 168);
    const QColor inner(37, 87, 131);
    setPixel(p, 0, 1, edge);
    setPixel(p, 1, 0, edge);
    setPixel(p, 1, 1, inner);
    setPixel(p, w - 2, 0, edge);
    setPixel(p, w - 1, 1, edge);
    setPixel(p, w - 2, 1, inner);
    setPixel(p, 0, h - 2, edge);
    setPixel(p, 1, h - 1, edge);
    setPixel(p, 1, h - 2, inner);
    setPixel(p, w - 1, h - 2, edge);
    setPixel(p, w - 2, h - 1, edge);
    setPixel(p, w - 2, h - 2, inner);
}

void ZOZXpButton::DrawDisabled() {
    clearSurface();
    const int w = m_clientRect.width();
    const int h = m_clientRect.height();
    QPainter p(&m_surface);
    p.fillRect(QRect(0, 0, w, h), QColor(245, 244, 234));
    frameRect(p, w, h, QColor(201, 199, 186));
    const QColor outer(216, 213, 199);
    const QColor inner(234, 233, 222);
    // These are the three pixels around each corner, one set per corner. The corner pixel itself
    // is left to the mask.
    for (const QPoint& pt : {QPoint(0, 1), QPoint(1, 1), QPoint(1, 0), QPoint(w - 2, 0), QPoint(w - 2, 1),
                             QPoint(w - 1, 1), QPoint(0, h - 2), QPoint(1, h - 2), QPoint(1, h - 1),
                             QPoint(w - 1, h - 2), QPoint(w - 2, h - 2), QPoint(w - 2, h - 1)}) {
        setPixel(p, pt.x(), pt.y(), outer);
    }
    // These are the two pixels that sit one step further in, on each corner's diagonal.
    for (const QPoint& pt : {QPoint(1, 2), QPoint(2, 1), QPoint(w - 3, 1), QPoint(w - 2, 2), QPoint(1, h - 3),
                             QPoint(2, h - 2), QPoint(w - 2, h - 3), QPoint(w - 3, h - 2)}) {
        setPixel(p, pt.x(), pt.y(), inner);
    }
}

void ZOZXpButton::DrawCaption() {
    // A disabled button ignores hover; otherwise hover switches the caption to ForeHover.
    const QColor colour = !m_enabled ? disabledText : (m_hover ? m_foreHover : m_foreColor);
    const int w = m_clientRect.width();
    const int h = m_clientRect.height();
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
    const QFontMetrics metrics(font(), &m_surface);
    // The height comes from laying the caption out word-wrapped across the full width, so a
    // wrapped caption is centred as one block. An empty caption has height 0.
    const int textHeight =
        m_caption.isEmpty() ? 0 : metrics.boundingRect(QRect(0, 0, w, h), flags, m_caption).height();
    // Halves round to even, so that a caption sits where the button's layout rules put it to the pixel.
    const int top = static_cast<int>(std::lrint(h / 2.0 - textHeight / 2.0));
    // Example: with h = 22 and a 15-pixel caption, top = lrint(3.5) = 4 and bottom = lrint(18.5) =
    // 18. With h = 23, the values are 4 and 19.
    const int bottom = static_cast<int>(std::lrint(h / 2.0 + textHeight / 2.0));
    QPainter p(&m_surface);
    p.setFont(font());
    p.setPen(colour);
    p.drawText(QRect(0, top, w, bottom - top), flags, m_caption);
}

void ZOZXpButton::SetCornerRegion() {
    const int w = m_clientRect.width();
    const int h = m_clientRect.height();
    const QRegion region = QRegion(0, 0, w, h) - QRegion(0, 0, 1, 1) - QRegion(0, h - 1, 1, 1) -
                           QRegion(w - 1, 0, 1, 1) - QRegion(w - 1, h - 1, 1, 1);
    // setMask runs only when the region differs from the one applied last, which happens after a
    // resize.
    if (region != m_region) {
        m_region = region;
        setMask(m_region);
    }
}

// Only the button's own window counts: a child window or a window on top is not "over", nor is a cut corner.
bool ZOZXpButton::IsMouseOver() const {
    return QApplication::widgetAt(QCursor::pos()) == this;
}

void ZOZXpButton::UpdateAccessKey() {
    // The old grab is released first, so a changed or removed marker leaves no stale shortcut. An
    // id of 0 means no shortcut is held.
    if (m_accessShortcut != 0) {
        releaseShortcut(m_accessShortcut);
        m_accessShortcut = 0;
    }
    m_accessKeys = accessKeyOf(m_caption);
    if (!m_accessKeys.isEmpty()) {
        // For "&k", QKeySequence::mnemonic gives Alt plus that key.
        m_accessShortcut = grabShortcut(QKeySequence::mnemonic(QStringLiteral("&") + m_accessKeys));
    }
}

void ZOZXpButton::refresh() {
    if (isVisible()) {
        // repaint paints at once rather than scheduling a paint, so the new look shows before the
        // signal that follows is handled.
        repaint();
    }
}

void ZOZXpButton::handleClick() {
    // Only a left-button sequence clicks. The access-key and Enter/Space paths set m_lastButton to
    // 1 first so that they qualify.
    if (m_lastButton == 1) {
        Redraw(false);
        refresh();
        emit Click();
    }
}

void ZOZXpButton::handleMouseDown(short button, short shift, float x, float y) {
    if (!m_enabled) {
        return;
    }
    // A disabled button neither records the press nor signals it. Otherwise the press code is kept
    // for handleClick and for Redraw's pressed look.
    m_lastButton = button;
    refresh();
    if (button != 2) {
        Redraw(true);
    }
    emit MouseDown(button, shift, x, y);
}

void ZOZXpButton::HoverTimer_Timer() {
    // When the cursor has gone, hover ends: the timer stops, and m_inside returns to 0 so the next
    // move over the button counts as entering again.
    if (!IsMouseOver()) {
        m_hoverTimer->stop();
        m_hover = false;
        m_inside = 0;
        Redraw(false);
        emit MouseOut();
    }
}

bool ZOZXpButton::event(QEvent* event) {
    // The access-key shortcut acts as a left click when the button is enabled. The event is
    // consumed either way, so it goes no further.
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == m_accessShortcut && m_accessShortcut != 0) {
        if (m_enabled) {
            m_lastButton = 1;
            handleClick();
        }
        return true;
    }
    return QWidget::event(event);
}

void ZOZXpButton::changeEvent(QEvent* event) {
    // This also catches a parent's change of enablement; syncEnabled ignores that case.
    if (event->type() == QEvent::EnabledChange) {
        syncEnabled();
    } else if (event->type() == QEvent::FontChange) {
        Redraw(false);
        report(QStringLiteral("Font"));
    }
    QWidget::changeEvent(event);
}

void ZOZXpButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Only copies the prepared image. Before the first resize the image is null and nothing shows.
    p.drawImage(0, 0, m_surface);
}

void ZOZXpButton::resizeEvent(QResizeEvent*) {
    // m_clientRect is set only here in this file, so the drawing code has a size only after a
    // resize.
    m_clientRect = QRect(0, 0, width(), height());
    Redraw(false);
}

void ZOZXpButton::showEvent(QShowEvent*) {
    Redraw(false);
}

void ZOZXpButton::focusInEvent(QFocusEvent*) {
    m_focused = true;
    // Passing true draws the pressed look when the last press was a left one. Otherwise it draws
    // the normal look with the focus rim, unless the cursor is hovering.
    Redraw(true);
}

void ZOZXpButton::focusOutEvent(QFocusEvent*) {
    m_focused = false;
    Redraw(false);
}

void ZOZXpButton::mousePressEvent(QMouseEvent* event) {
    // Each fresh press clears the mark, so the only release skipped is the one that ends a double
    // click.
    m_afterDoubleClick = false;
    const QPointF pos = event->position();
    handleMouseDown(buttonOf(event->button()), shiftOf(event->modifiers()), static_cast<float>(pos.x()),
                    static_cast<float>(pos.y()));
}

void ZOZXpButton::mouseDoubleClickEvent(QMouseEvent*) {
    // The platform's own capture of a pressed button already sends the release here.
    if (m_lastButton == 1) {
        // The second press of a double click arrives here rather than as a press. It is handled as
        // a left press at (0, 0) with no modifiers, and the mark stops its release from clicking
        // again.
        handleMouseDown(1, 0, 0.0F, 0.0F);
        m_afterDoubleClick = true;
    }
}

void ZOZXpButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    // The button is redrawn and repainted before MouseUp, so handlers already see the released
    // look.
    Redraw(false);
    refresh();
    emit MouseUp(buttonOf(event->button()), shiftOf(event->modifiers()), static_cast<float>(pos.x()),
                 static_cast<float>(pos.y()));
    // The platform clicks on a release over the control, but not on the release that ends a double click.
    const bool click = !m_afterDoubleClick && rect().contains(pos.toPoint());
    m_afterDoubleClick = false;
    if (click) {
        handleClick();
    }
}

void ZOZXpButton::mouseMoveEvent(QMouseEvent* event) {
    const short button = buttonsOf(event->buttons());
    const short shift = shiftOf(event->modifiers());
    const QPointF pos = event->position();
    // The buttons value is a mask, so a right or middle button, or several buttons at once, give 2
    // or more. Then only MouseMove is emitted.
    if (button < 2) {
        if (IsMouseOver()) {
            // While m_inside is 1 and the cursor stays over the button, the move returns before
            // MouseMove.
            if (m_inside == 1) {
                return;
            }
            m_inside = 1;
            // Entering with no button held starts the hover poll. m_inside goes back to 0, so the
            // next move over the button is not dropped.
            if (button == 0 && !m_hover) {
                m_hoverTimer->start();
                m_hover = true;
                m_inside = 0;
                Redraw(false);
                emit MouseOver();
            } else if (button == 1) {
                // m_hover is true only for this Redraw: the pressed look gets the ForeHover
                // caption colour, while hover stays off, so a drag never starts the timer.
                m_hover = true;
                Redraw(true);
                m_hover = false;
            }
        } else {
            // A move outside while m_inside is 0 is dropped without MouseMove.
            if (m_inside == 0) {
                return;
            }
            Redraw(false);
        }
    }
    emit MouseMove(button, shift, static_cast<float>(pos.x()), static_cast<float>(pos.y()));
}

void ZOZXpButton::keyPressEvent(QKeyEvent* event) {
    const short keyCode = keyCodeOf(event->key());
    const short shift = shiftOf(event->modifiers());
    // The release clicks only when the same key went down here last.
    m_lastKey = keyCode;
    // Enter and Space only show the pressed look here; the click waits for their release.
    if (keyCode == keySpace || keyCode == keyEnter) {
        Redraw(true);
    } else if (keyCode == keyLeft || keyCode == keyRight) {
        // Posted like a typed Tab, so the focus moves after this key-down has been raised.
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    } else if (keyCode == keyUp || keyCode == keyDown) {
        // Up and Down post Shift+Backtab, so they move the focus backwards where Left and Right
        // move it forwards.
        QCoreApplication::postEvent(this,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier));
    }
    emit KeyDown(keyCode, shift);
    const QString text = event->text();
    if (!text.isEmpty()) {
        // KeyPress carries the first UTF-16 unit of the typed text. Enter that produces no text
        // still sends 13.
        emit KeyPress(static_cast<short>(text.at(0).unicode()));
    } else if (keyCode == keyEnter) {
        emit KeyPress(keyEnter);
    }
}

void ZOZXpButton::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat releases are ignored, so holding Space or Enter clicks only on the real release.
    if (event->isAutoRepeat()) {
        return;
    }
    const short keyCode = keyCodeOf(event->key());
    // Example: press Space, then release Space, and Click fires. Press Enter, then release Space,
    // and nothing fires, because m_lastKey is Enter.
    if (keyCode == m_lastKey && (keyCode == keyEnter || keyCode == keySpace)) {
        Redraw(false);
        // Setting m_lastButton to 1 lets later Redraw(true) calls, such as on focus-in, show the
        // pressed look.
        m_lastButton = 1;
        refresh();
        emit Click();
    }
    emit KeyUp(keyCode, shiftOf(event->modifiers()));
}
