/*
 * Turns the four status counts into whole-percent shares and draws them. StatusShares converts the
 * counts into percents, setCounts stores new counts and rebuilds the tool tip from legend, and
 * paintEvent draws a proportional bar with a legend line under it. The bar widths come from the
 * raw counts as doubles, while the labels come from StatusShares, so the labels total 100 whenever
 * anything is counted.
 */
#include "reports/StatusChart.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace reports {

namespace {

// Pending, delivered, timed out, rejected.
constexpr std::array<QRgb, 4> kColours{0xf0b429, 0x2f9e44, 0x868e96, 0xe03131};
constexpr std::array<const char*, 4> kNames{"Bekleyen", "İletilen", "Zaman Aşımı", "Reddedilen"};
// Height of the bar in pixels; the legend line starts two pixels below it.
constexpr int kBarHeight = 10;

} // namespace

std::array<int, 4> StatusShares(const StatusCounts& counts) {
    std::array<int, 4> shares{};
    std::int64_t total = 0;
    for (std::int64_t count : counts.byClass) {
        total += count;
    }
    // With nothing counted, every share stays 0 and the division by total is never reached.
    if (total == 0) {
        return shares;
    }
    // Whole numbers only: 100 * count / total, with the remainder of each division kept to share out.
    std::array<std::int64_t, 4> remainders{};
    int given = 0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        // For counts {1,1,1,0}, total is 3: each of the first three gets 33 with remainder 1, and
        // given reaches 99. The missing point goes to the earliest of the tied remainders, giving
        // {34,33,33,0}.
        const std::int64_t scaled = 100 * counts.byClass[i];
        shares[i] = static_cast<int>(scaled / total);
        remainders[i] = scaled % total;
        given += shares[i];
    }
    // Each of the four shares loses less than one point to rounding, so at most three points are
    // missing. Setting a remainder to -1 keeps any class from getting a second point.
    for (; given < 100; ++given) {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < remainders.size(); ++i) {
            if (remainders[i] > remainders[largest]) {
                largest = i;
            }
        }
        ++shares[largest];
        remainders[largest] = -1;
    }
    return shares;
}

StatusChart::StatusChart(QWidget* parent) : QWidget(parent) {
    setObjectName("StatusChart");
}

void StatusChart::setCounts(const StatusCounts& counts) {
    // Equal counts return early, so the tip is not rebuilt and no repaint is asked for.
    if (counts == m_counts) {
        return;
    }
    m_counts = counts;
    QString tip;
    for (std::size_t i = 0; i < 4; ++i) {
        tip += (i == 0 ? QString() : QStringLiteral("\n")) + legend(static_cast<StatusClass>(i));
    }
    setToolTip(tip);
    setAccessibleDescription(tip);
    update();
}

QString StatusChart::legend(StatusClass status) const {
    const auto i = static_cast<std::size_t>(status);
    return QStringLiteral("%1 %2 (%%3)")
        .arg(QString::fromUtf8(kNames[i]))
        .arg(m_counts.byClass[i])
        .arg(StatusShares(m_counts)[i]);
}

void StatusChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The outline is one pixel narrower than the widget, so its right edge stays visible.
    const QRect bar(0, 0, width() - 1, kBarHeight);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(bar);
    std::int64_t total = 0;
    for (std::int64_t count : m_counts.byClass) {
        total += count;
    }
    if (total > 0) {
        // Segments start inside the outline and are placed in doubles, so rounding does not build
        // up along the bar. For example, counts {1,1,0,0} over an inner width of 100 give two
        // 50-pixel segments.
        double left = 1;
        const double inner = bar.width() - 1;
        for (std::size_t i = 0; i < 4; ++i) {
            const double width =
                inner * static_cast<double>(m_counts.byClass[i]) / static_cast<double>(total);
            painter.fillRect(QRectF(left, 1, width, kBarHeight - 1), QColor(kColours[i]));
            left += width;
        }
    }
    // Below the bar, on every tab alike: each class's colour and share, in the order of the count boxes.
    const int lineHeight = painter.fontMetrics().height();
    // The legend gets at most one text line plus two pixels, and is left out when less than half a
    // line fits under the bar.
    const int room = std::min(height() - kBarHeight - 2, lineHeight + 2);
    if (room < lineHeight / 2) {
        return;
    }
    const std::array<int, 4> shares = StatusShares(m_counts);
    // The width is split into four equal cells, one per class: a swatch at least 4 pixels square,
    // centred in the line, then the share 5 pixels to its right.
    const int cell = width() / 4;
    const int swatch = std::max(4, lineHeight / 2);
    for (std::size_t i = 0; i < 4; ++i) {
        const int left = static_cast<int>(i) * cell;
        const int top = kBarHeight + 2;
        painter.fillRect(QRect(left + 2, top + (room - swatch) / 2, swatch, swatch), QColor(kColours[i]));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(left + swatch + 5, top, cell - swatch - 5, room),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%%1").arg(shares[i]));
    }
}

} // namespace reports
