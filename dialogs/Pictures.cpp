/*
 * Draws the small pictures of the login and About dialogs into transparent square pixmaps of any
 * requested size; all coordinates are fractions of that size, so one drawing serves every size.
 * The information picture comes from the current style instead.
 */
#include "dialogs/Pictures.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyle>

namespace dialogs {

QPixmap InfoPicture(int size) {
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size);
}

QPixmap HourglassPicture(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // m is a 20% side margin: at the default 32 px it is 6.4 px, and the frame pen s / 16 is 2 px.
    const qreal s = size;
    const qreal m = s * 0.2;
    // Frame bars at top and bottom, two glass bulbs, sand in the lower one.
    painter.setPen(QPen(QColor(90, 60, 30), s / 16));
    painter.setBrush(QColor(140, 95, 45));
    painter.drawRect(QRectF(m * 0.5, s * 0.06, s - m, s * 0.08));
    painter.drawRect(QRectF(m * 0.5, s * 0.86, s - m, s * 0.08));
    painter.setPen(QPen(QColor(60, 60, 90), s / 24));
    painter.setBrush(QColor(220, 235, 250));
    // Six points trace the outline, two bulbs meeting at a narrow waist between 0.46 and 0.54 of
    // the width at mid-height.
    const QPolygonF glass({{m, s * 0.14},
                           {s - m, s * 0.14},
                           {s * 0.54, s * 0.5},
                           {s - m, s * 0.86},
                           {m, s * 0.86},
                           {s * 0.46, s * 0.5}});
    painter.drawPolygon(glass);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 180, 60));
    // The lower heap rises from the bottom bar to a point just below the waist; the triangle below
    // it is what is left in the upper bulb.
    painter.drawPolygon(QPolygonF({{s * 0.5, s * 0.6}, {s - m * 1.3, s * 0.84}, {m * 1.3, s * 0.84}}));
    painter.drawPolygon(QPolygonF({{m * 1.8, s * 0.2}, {s - m * 1.8, s * 0.2}, {s * 0.5, s * 0.42}}));
    return picture;
}

QPixmap ProductPicture(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A speech bubble with three dots: a short message.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(s * 0.06, s * 0.1, s * 0.88, s * 0.62), s * 0.14, s * 0.14);
    // The tail is a separate closed subpath overlapping the bubble's lower edge.
    bubble.moveTo(s * 0.26, s * 0.7);
    bubble.lineTo(s * 0.2, s * 0.92);
    bubble.lineTo(s * 0.46, s * 0.7);
    bubble.closeSubpath();
    painter.setPen(QPen(QColor(20, 80, 150), s / 24));
    painter.setBrush(QColor(60, 140, 220));
    // simplified() merges the tail and the bubble into one outline, so the pen does not draw the
    // bubble's edge across the tail.
    painter.drawPath(bubble.simplified());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i) {
        // The three dots sit at 0.3, 0.5 and 0.7 of the width on one line inside the bubble.
        painter.drawEllipse(QPointF(s * (0.3 + 0.2 * i), s * 0.41), s * 0.06, s * 0.06);
    }
    return picture;
}

} // namespace dialogs
