#pragma once

// The three tabs of the report form, each a widget of its own: its controls, laid out as the form shows
// them, and the request its fetch makes of them. The form drives them over the shared report fetch.

#include "reports/ReportFetch.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;

namespace reports {

class StatusChart;

// One sent packet: the sent-message list, the packet's report, its counts and its message texts.
class PacketTab final : public QWidget {
public:
    explicit PacketTab(QWidget* parent = nullptr);

    QTableView* DataGrid1;
    QTableView* DataGrid2;
    std::array<QLineEdit*, 5> summary{}; // Text1 .. Text5
    QLineEdit* Text11;
    std::array<QCheckBox*, 4> checks{}; // Check1 .. Check4
    StatusChart* chart;
    QPushButton* cmdRaporGoruntule_1;
    QPushButton* cmdMsgGoster;
    QPushButton* cmdRedZaGonder_1;
    QPushButton* cmdExceleGonder_1;
    QPushButton* cmdVazgec_1;
};

// The reports of a date range and their counts.
class DateRangeTab final : public QWidget {
public:
    explicit DateRangeTab(QWidget* parent = nullptr);

    // The report of the days the pickers show.
    FetchRequest request() const;

    QDateEdit* DTPicker1;
    QDateEdit* DTPicker2;
    QPushButton* cmdRaporGoruntule_2;
    QTableView* DataGrid3;
    std::array<QLineEdit*, 5> summary{}; // Text6 .. Text10
    QLineEdit* Text12;
    QLineEdit* Text13;
    std::array<QCheckBox*, 4> checks{}; // Check5 .. Check8
    StatusChart* chart;
    QPushButton* cmdRedZaGonder_2;
    QPushButton* cmdExceleGonder_2;
    QPushButton* cmdVazgec_2;
};

// The packets sent to one number in a date range, and their message texts.
class NumberTab final : public QWidget {
public:
    explicit NumberTab(QWidget* parent = nullptr);

    // The packets sent to the number as typed, in the days the pickers show.
    FetchRequest request() const;

    QDateEdit* DTPicker3;
    QDateEdit* DTPicker4;
    QLineEdit* txtGSMNo;
    QPushButton* cmdRaporGoruntule_3;
    QTableView* DataGrid4;
    QPushButton* cmdMesajGoster;
    QPushButton* cmdExceleGonder_3;
    QPushButton* cmdVazgec_3;
};

} // namespace reports
