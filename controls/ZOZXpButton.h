#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QTimer;

// What the container supplies when a button is placed or loaded: its font, the button's name on the form and
// its foreground colour.
struct ZOZAmbient {
    QFont font;
    QString displayName;
    QColor foreColor;

    // The ambient values of a button about to live in container under the given name.
    static ZOZAmbient of(const QWidget* container, const QString& name);
};

// A push button with softened corners that paints every face itself, line by line, and raises the events of a
// classic windowed control (Button: 1 left, 2 right, 4 middle; Shift: 1 shift, 2 control, 4 alt).
class ZOZXpButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZOZXpButton)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QColor ForeHover READ ForeHover WRITE setForeHover)

public:
    // A newly placed button: takes the container's ambient values (InitProperties).
    explicit ZOZXpButton(QWidget* parent = nullptr);
    ~ZOZXpButton() override;

    // The own enabled flag, copied to the window's enabled state; a disabled container leaves it alone.
    bool Enabled() const { return m_enabled; }
    // Also reached through QWidget::setEnabled, except while the container is disabled.
    void setEnabled(bool enabled);
    QString Caption() const { return m_caption; }
    // Redraws and derives the access key; "&" marks it, "&&" shows one "&".
    void setCaption(const QString& caption);
    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor& colour);
    // The caption colour while the pointer is over the button; takes effect at the next redraw.
    QColor ForeHover() const { return m_foreHover; }
    void setForeHover(const QColor& colour);
    // The access key in lower case, or empty; pressing Alt with it clicks the button.
    QString AccessKeys() const { return m_accessKeys; }

    // The access key a caption yields: only its first two "&" are looked at.
    static QString accessKeyOf(const QString& caption);

    // Defaults of a newly placed button: ambient font and display name, enabled, ForeHover black.
    void InitProperties(const ZOZAmbient& ambient);
    // Loads the persisted keys "Enabled", "Font", "Caption", "ForeColor", "ForeHover"; absent ones take the
    // ambient defaults. Raises no propertyChanged.
    void ReadProperties(const QVariantMap& bag, const ZOZAmbient& ambient);
    // Saves the same keys, leaving out those equal to their defaults; "ForeColor" is always written.
    void WriteProperties(QVariantMap& bag, const ZOZAmbient& ambient) const;

    QSize sizeHint() const override { return {75, 23}; }

signals:
    void Click();
    void MouseDown(short Button, short Shift, float X, float Y);
    void MouseMove(short Button, short Shift, float X, float Y);
    void MouseUp(short Button, short Shift, float X, float Y);
    void KeyPress(short KeyAscii);
    void KeyDown(short KeyCode, short Shift);
    void KeyUp(short KeyCode, short Shift);
    void MouseOver();
    void MouseOut();
    // A persisted property changed, named by its key.
    void propertyChanged(const QString& name);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void Redraw(bool pressed);
    void DrawNormal();
    void DrawPressed();
    void DrawHover();
    void DrawFocus();
    void DrawDisabled();
    void DrawBorder();
    void DrawCaption();
    void SetCornerRegion();
    bool IsMouseOver() const;
    void UpdateAccessKey();

    void HoverTimer_Timer();
    void handleMouseDown(short button, short shift, float x, float y);
    void handleClick();
    void refresh();
    void clearSurface();
    void report(const QString& name);
    void syncEnabled();

    bool m_enabled = true;
    QString m_caption;
    QColor m_foreColor = Qt::black;
    QColor m_foreHover = Qt::black;
    QString m_accessKeys;
    int m_accessShortcut = 0;

    bool m_hover = false;
    short m_inside = 0;
    bool m_focused = false;
    short m_lastButton = 0;
    short m_lastKey = 0;
    bool m_afterDoubleClick = false;
    bool m_loading = false;
    QRect m_clientRect;
    QRegion m_region;
    QImage m_surface;
    QTimer* m_hoverTimer = nullptr;
};
