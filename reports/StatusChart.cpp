#include "reports/StatusChart.h"

#include <QPainter>

#include <cmath>

namespace reports {

namespace {

// Pending, delivered, timed out, rejected.
constexpr std::array<QRgb, 4> kColours{0xf0b429, 0x2f9e44, 0x868e96, 0xe03131};
constexpr std::array<const char*, 4> kNames{"Bekleyen", "İletilen", "Zaman Aşımı", "Reddedilen"};
constexpr int kBarHeight = 10;

} // namespace

std::array<int, 4> StatusShares(const StatusCounts& counts) {
    std::array<int, 4> shares{};
    std::int64_t total = 0;
    for (std::int64_t count : counts.byClass) {
        total += count;
    }
    if (total == 0) {
        return shares;
    }
    for (std::size_t i = 0; i < shares.size(); ++i) {
        shares[i] = static_cast<int>(
            std::lround(100.0 * static_cast<double>(counts.byClass[i]) / static_cast<double>(total)));
    }
    return shares;
}

StatusChart::StatusChart(QWidget* parent) : QWidget(parent) {
    setObjectName("StatusChart");
}

void StatusChart::setCounts(const StatusCounts& counts) {
    if (counts == m_counts) {
        return;
    }
    m_counts = counts;
    QString tip;
    for (std::size_t i = 0; i < 4; ++i) {
        tip += (i == 0 ? QString() : QStringLiteral("\n")) + legend(static_cast<StatusClass>(i));
    }
    setToolTip(tip);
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
    const QRect bar(0, 0, width() - 1, kBarHeight);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(bar);
    std::int64_t total = 0;
    for (std::int64_t count : m_counts.byClass) {
        total += count;
    }
    if (total > 0) {
        double left = 1;
        const double inner = bar.width() - 1;
        for (std::size_t i = 0; i < 4; ++i) {
            const double width =
                inner * static_cast<double>(m_counts.byClass[i]) / static_cast<double>(total);
            painter.fillRect(QRectF(left, 1, width, kBarHeight - 1), QColor(kColours[i]));
            left += width;
        }
    }
    // Below the bar: one legend line per class where there is room, else the four shares in one line.
    const int lineHeight = painter.fontMetrics().height();
    const int room = height() - kBarHeight - 2;
    const std::array<int, 4> shares = StatusShares(m_counts);
    if (room >= 4 * lineHeight) {
        for (std::size_t i = 0; i < 4; ++i) {
            const int top = kBarHeight + 2 + static_cast<int>(i) * lineHeight;
            painter.fillRect(QRect(0, top + lineHeight / 4, lineHeight / 2, lineHeight / 2),
                             QColor(kColours[i]));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(lineHeight, top, width() - lineHeight, lineHeight), Qt::AlignVCenter,
                             legend(static_cast<StatusClass>(i)));
        }
    } else if (room >= lineHeight / 2) {
        const int cell = width() / 4;
        for (std::size_t i = 0; i < 4; ++i) {
            painter.setPen(QColor(kColours[i]).darker(130));
            painter.drawText(QRect(static_cast<int>(i) * cell, kBarHeight + 1, cell, room), Qt::AlignCenter,
                             QStringLiteral("%%1").arg(shares[i]));
        }
    }
}

} // namespace reports
