#pragma once

// A small chart of a report's four status classes beside its count boxes: one bar split in the classes'
// shares and, under it, one line with each class's colour and share, the same on every tab; the names and
// counts are in its tool tip and its accessible description.

#include "reports/ReportStatus.h"

#include <QWidget>

#include <array>

namespace reports {

// Each class's share of the four counts in whole percent, adding up to 100: each share rounded down, then
// the points still missing given one each to the classes with the largest remainders (the earlier class
// first on a tie). All 0 when nothing is counted.
std::array<int, 4> StatusShares(const StatusCounts& counts);

class StatusChart final : public QWidget {
    Q_OBJECT

public:
    explicit StatusChart(QWidget* parent = nullptr);

    void setCounts(const StatusCounts& counts);
    const StatusCounts& counts() const { return m_counts; }
    // What the chart says of one class: "Bekleyen 2 (%40)".
    QString legend(StatusClass status) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusCounts m_counts;
};

} // namespace reports
