#pragma once

// The three tabs of the report form, each a widget of its own: its controls, laid out as the form shows
// them, and the request its fetch makes of them. The form drives them over the shared report fetch.

#include "platform/db/Recordset.h"
#include "reports/ReportFetch.h"
#include "reports/ReportStatus.h"

#include <QWidget>

#include <array>
#include <string>
#include <string_view>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;

namespace reports {

class StatusChart;

// Thrown out of a line loop when the form was closed while the loop yielded.
struct FormGone {};

// What a tab's fetch asks of the form it sits in: the request runner, the one report list the three tabs
// show, the wait form and the message boxes.
class ReportHost {
public:
    // Runs one fetch while the window keeps running, every input off but cancel.
    virtual FetchOutcome runFetch(const FetchRequest& request, QPushButton* cancel) = 0;
    virtual db::Recordset& reportList() = 0;
    // Replaces the report list with an empty one.
    virtual void CreateFields1() = 0;
    virtual void refreshReportGrids() = 0;
    // The wait form's parts; each does nothing when the wait form is not loaded.
    virtual void showWait() = 0;
    virtual void closeWait() = 0;
    virtual void waitStatus(std::string_view text) = 0;
    virtual void waitRate(bool labelVisible, bool rateVisible) = 0;
    virtual void waitTimer(bool on) = 0;
    virtual void show(const FetchMessage& message) = 0;

protected:
    ~ReportHost() = default;
};

// A tab whose report is status lines: its counts, the boxes and the chart that show them.
class StatusTab : public QWidget {
public:
    std::array<QLineEdit*, 5> summary{}; // the total, then the four counts
    std::array<QCheckBox*, 4> checks{};
    StatusChart* chart = nullptr;

protected:
    StatusTab(ReportHost& host, QWidget* parent) : QWidget(parent), m_host(host) {}

    // Counts the lines of a status answer into ToplamKayit and totalBox, then lists them into the report
    // list with the wait form showing the progress. False when the form went while it yielded; a failure
    // of the loop is thrown after the rows so far are shown. The answer is the caller's to drop afterwards,
    // never to read again: the memory of the lines listed is given back as the list grows.
    bool listStatusAnswer(std::string_view answer, QLineEdit* totalBox);
    void showCounts();
    // Yields, then shows the counts and the rows so far; throws when the form went meanwhile.
    void yieldInLoop();

    ReportHost& m_host;
    // The counts of the fetch in progress.
    StatusCounts m_counts;
};

// One sent packet: the sent-message list, the packet's report, its counts and its message texts.
class PacketTab final : public StatusTab {
public:
    explicit PacketTab(ReportHost& host, QWidget* parent = nullptr);

    // The report of packet msgId: the shared fetch, its refusals shown, its lines listed and counted.
    void RaporCek(const std::string& msgId);

    // summary: Text1 .. Text5; checks: Check1 .. Check4
    QTableView* DataGrid1;
    QTableView* DataGrid2;
    QLineEdit* Text11;
    QPushButton* cmdRaporGoruntule_1;
    QPushButton* cmdMsgGoster;
    QPushButton* cmdRedZaGonder_1;
    QPushButton* cmdExceleGonder_1;
    QPushButton* cmdVazgec_1;
};

// The reports of a date range and their counts.
class DateRangeTab final : public StatusTab {
public:
    explicit DateRangeTab(ReportHost& host, QWidget* parent = nullptr);

    // The report of the days the pickers show.
    FetchRequest request() const;
    // Fetches it: the refusals shown, the lines listed and counted.
    void RaporCek2();

    // summary: Text6 .. Text10; checks: Check5 .. Check8

    QDateEdit* DTPicker1;
    QDateEdit* DTPicker2;
    QPushButton* cmdRaporGoruntule_2;
    QTableView* DataGrid3;
    QLineEdit* Text12;
    QLineEdit* Text13;
    QPushButton* cmdRedZaGonder_2;
    QPushButton* cmdExceleGonder_2;
    QPushButton* cmdVazgec_2;
};

// The packets sent to one number in a date range, and their message texts.
class NumberTab final : public QWidget {
public:
    explicit NumberTab(ReportHost& host, QWidget* parent = nullptr);

    // The packets sent to the number as typed, in the days the pickers show.
    FetchRequest request() const;
    // Fetches them with the wait form shown: the refusals shown, the packets listed.
    void RaporCek3();

    QDateEdit* DTPicker3;
    QDateEdit* DTPicker4;
    QLineEdit* txtGSMNo;
    QPushButton* cmdRaporGoruntule_3;
    QTableView* DataGrid4;
    QPushButton* cmdMesajGoster;
    QPushButton* cmdExceleGonder_3;
    QPushButton* cmdVazgec_3;

private:
    ReportHost& m_host;
};

} // namespace reports
