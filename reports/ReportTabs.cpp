/*
 * Builds the report form's three tabs (packet, date range, by number) as widgets placed in twips,
 * and runs each tab's fetch. A fetch has a fixed order: the host runs the request with the tab's
 * cancel button, a refusal's message is shown, the report list is recreated, then the answer's
 * lines are counted and listed while the user interface keeps running its events. Every call that
 * runs pending events is followed by a QPointer test, because the form can be closed during it.
 * The progress counts, the cancel flag and the failure step are the program-wide mdlGenel values,
 * reset before each listing.
 */
#include "reports/ReportTabs.h"

#include "common/DoEvents.h"
#include "common/State.h"
#include "dialogs/FormPlacement.h"
#include "gateway/Answers.h"
#include "reports/ReportList.h"
#include "reports/StatusChart.h"
#include "reports/frmRapor.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <chrono>
#include <exception>
#include <stdexcept>

namespace reports {

using dialogs::TwipsRect;
using dialogs::TwipsY;

namespace {

// Converts by pointer and length, so the view needs no terminating zero.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The five summary rows from top to bottom: the total, then the four classes in StatusClass order.
// showCounts relies on that order when it writes byClass[i] into summary[i + 1].
constexpr std::array<std::string_view, 5> kSummaryCaptions{
    "Gönderilen Toplam :", "Bekleyen SMS :", "İletilen SMS :", "Zaman Aşımı :", "Reddedilen SMS :"};
constexpr const char* kResendCaption =
    "Reddedilen ya da Zaman aşımı olan GSM numaralarına tekrar mesaj gönder";

// Grids are read-only and select one whole row at a time; each row is 255 twips high.
QTableView* makeGrid(const char* name, QWidget* parent) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(TwipsY(255));
    return grid;
}

// Summary and date boxes are read-only, so only the code writes them.
QLineEdit* makeBox(const QString& name, const QString& text, QWidget* parent) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

QPushButton* makeButton(const char* name, std::string_view caption, QWidget* parent) {
    auto* button = new QPushButton(fromUtf8(caption), parent);
    button->setObjectName(name);
    return button;
}

QDateEdit* makeDate(const char* name, QWidget* parent) {
    auto* date = new QDateEdit(parent);
    date->setObjectName(name);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QString::fromLatin1("dd.MM.yyyy"));
    return date;
}

// A picker's day as the requests send it.
std::string dayOf(const QDateEdit* picker) {
    // QDate months and days are 1-based like chrono's, so they pass over unchanged; requestDate
    // makes the text the request fields carry.
    const QDate date = picker->date();
    return requestDate(std::chrono::year_month_day{std::chrono::year{date.year()},
                                                   std::chrono::month{static_cast<unsigned>(date.month())},
                                                   std::chrono::day{static_cast<unsigned>(date.day())}});
}

// Four count rows and the total, each with the check box of its status at its left end.
void addSummary(QWidget* tab, const char* frameName, int firstLabel, int firstBox,
                std::array<QLineEdit*, 5>& boxes, std::array<QCheckBox*, 4>& checks, int firstCheck,
                int top) {
    auto* frame = new QGroupBox(fromUtf8("Özet"), tab);
    frame->setObjectName(frameName);
    // Five rows of 330 twips: the frame ends above the packet tab's "Mesaj ID :" row.
    frame->setGeometry(TwipsRect(5520, top, 3240, 1950));
    // The label numbers do not run on. The packet tab (firstLabel 1) gets Label1, Label2, Label3,
    // Label4, Label5. The date-range tab (firstLabel 8) gets Label8, Label9, Label10, Label12,
    // Label13.
    const std::array<int, 5> labelNumbers{firstLabel, firstLabel + 1, firstLabel + 2,
                                          firstLabel == 1 ? 4 : 12, firstLabel == 1 ? 5 : 13};
    for (int i = 0; i < 5; ++i) {
        // Row i sits 300 + 330·i twips into the frame: 300, 630, 960, 1290 and 1620.
        const int y = 300 + i * 330;
        auto* label = new QLabel(fromUtf8(kSummaryCaptions[static_cast<std::size_t>(i)]), frame);
        label->setObjectName(QStringLiteral("Label%1").arg(labelNumbers[static_cast<std::size_t>(i)]));
        label->setGeometry(TwipsRect(330, y, 1950, 285));
        boxes[static_cast<std::size_t>(i)] =
            makeBox(QStringLiteral("Text%1").arg(firstBox + i), QStringLiteral("0"), frame);
        boxes[static_cast<std::size_t>(i)]->setGeometry(TwipsRect(2310, y, 810, 285));
        // The total row (i == 0) has no check box, so checks[i - 1] follows StatusClass order.
        // Check numbers are firstCheck + i - 1: Check1 to Check4 in the packet tab, Check5 to
        // Check8 in the date-range tab.
        if (i > 0) {
            auto* check = new QCheckBox(frame);
            check->setObjectName(QStringLiteral("Check%1").arg(firstCheck + i - 1));
            check->setGeometry(TwipsRect(90, y, 255, 285));
            checks[static_cast<std::size_t>(i - 1)] = check;
        }
    }
}

// The lines of an answer the form lists: a code, read without the blanks and line breaks around it, has
// none.
std::string_view reportLines(const FetchOutcome& outcome) {
    if (outcome.kind == FetchOutcome::Kind::Code) {
        return gateway::trimmedAnswer(outcome.answer);
    }
    // Every other kind keeps the answer untouched, including the LF after its last line;
    // countLines needs that LF to count the line.
    return outcome.answer;
}

} // namespace

PacketTab::PacketTab(ReportHost& host, QWidget* parent) : StatusTab(host, parent) {
    auto* caption1 = new QLabel(fromUtf8("Yapılan SMS gönderimlerinin listesi"), this);
    caption1->setGeometry(TwipsRect(120, 60, 5640, 255));
    DataGrid1 = makeGrid("DataGrid1", this);
    DataGrid1->setGeometry(TwipsRect(120, 315, 8640, 2100));
    auto* caption2 = new QLabel(fromUtf8("Gönderime ait SMS raporu"), this);
    caption2->setGeometry(TwipsRect(120, 2460, 5280, 255));
    DataGrid2 = makeGrid("DataGrid2", this);
    DataGrid2->setGeometry(TwipsRect(120, 2715, 5280, 2220));
    addSummary(this, "Frame2", 1, 1, summary, checks, 1, 2640);
    auto* label11 = new QLabel(fromUtf8("Mesaj ID :"), this);
    label11->setObjectName("Label11");
    label11->setGeometry(TwipsRect(5520, 4620, 1200, 285));
    // Starts empty and receives the packet identifier once a fetch is accepted.
    Text11 = makeBox(QStringLiteral("Text11"), {}, this);
    Text11->setGeometry(TwipsRect(6720, 4620, 2040, 285));
    chart = new StatusChart(this);
    chart->setObjectName("StatusChart1");
    chart->setGeometry(TwipsRect(5520, 4980, 3240, 390));
    cmdRaporGoruntule_1 = makeButton("cmdRaporGoruntule_1", "Rapor görüntüle", this);
    cmdRaporGoruntule_1->setGeometry(TwipsRect(120, 5040, 1650, 375));
    cmdMsgGoster = makeButton("cmdMsgGoster", "Mesaj göster", this);
    cmdMsgGoster->setGeometry(TwipsRect(1830, 5040, 1400, 375));
    cmdExceleGonder_1 = makeButton("cmdExceleGonder_1", "Excel'e gönder", this);
    cmdExceleGonder_1->setGeometry(TwipsRect(3290, 5040, 1500, 375));
    cmdVazgec_1 = makeButton("cmdVazgec_1", kCaptionCancel, this);
    cmdVazgec_1->setGeometry(TwipsRect(7560, 5460, 1200, 375));
    cmdRedZaGonder_1 = makeButton("cmdRedZaGonder_1", kResendCaption, this);
    cmdRedZaGonder_1->setGeometry(TwipsRect(120, 5460, 7320, 375));
}

DateRangeTab::DateRangeTab(ReportHost& host, QWidget* parent) : StatusTab(host, parent) {
    auto* frame3 = new QGroupBox(fromUtf8("Tarih aralığı"), this);
    frame3->setObjectName("Frame3");
    frame3->setGeometry(TwipsRect(120, 60, 8640, 735));
    auto* label6 = new QLabel(fromUtf8("Başlangıç tarihi :"), frame3);
    label6->setObjectName("Label6");
    label6->setGeometry(TwipsRect(120, 330, 1740, 285));
    DTPicker1 = makeDate("DTPicker1", frame3);
    DTPicker1->setGeometry(TwipsRect(1860, 300, 1500, 315));
    auto* label7 = new QLabel(fromUtf8("Bitiş tarihi :"), frame3);
    label7->setObjectName("Label7");
    label7->setGeometry(TwipsRect(3480, 330, 1200, 285));
    DTPicker2 = makeDate("DTPicker2", frame3);
    DTPicker2->setGeometry(TwipsRect(4680, 300, 1500, 315));
    cmdRaporGoruntule_2 = makeButton("cmdRaporGoruntule_2", "Rapor görüntüle", frame3);
    cmdRaporGoruntule_2->setGeometry(TwipsRect(6840, 270, 1680, 375));
    auto* caption3 = new QLabel(fromUtf8("SMS raporu"), this);
    caption3->setGeometry(TwipsRect(120, 840, 5280, 255));
    DataGrid3 = makeGrid("DataGrid3", this);
    DataGrid3->setGeometry(TwipsRect(120, 1095, 5280, 3840));
    // The date-range summary uses boxes Text6 to Text10 and checks Check5 to Check8, with its
    // frame at 840 twips beside the grid.
    addSummary(this, "Frame4", 8, 6, summary, checks, 5, 840);
    auto* label17 = new QLabel(fromUtf8("Rapor başlangıcı:"), this);
    label17->setObjectName("Label17");
    label17->setGeometry(TwipsRect(5520, 3000, 1500, 285));
    // Shows a zero date until a listed report writes the asked range.
    Text12 = makeBox(QStringLiteral("Text12"), QStringLiteral("00.00.0000"), this);
    Text12->setGeometry(TwipsRect(7020, 3000, 1740, 285));
    auto* label18 = new QLabel(fromUtf8("Rapor Bitişi:"), this);
    label18->setObjectName("Label18");
    label18->setGeometry(TwipsRect(5520, 3345, 1500, 285));
    Text13 = makeBox(QStringLiteral("Text13"), QStringLiteral("00.00.0000"), this);
    Text13->setGeometry(TwipsRect(7020, 3345, 1740, 285));
    chart = new StatusChart(this);
    chart->setObjectName("StatusChart2");
    chart->setGeometry(TwipsRect(5520, 3720, 3240, 1260));
    cmdExceleGonder_2 = makeButton("cmdExceleGonder_2", "Excel'e gönder", this);
    cmdExceleGonder_2->setGeometry(TwipsRect(120, 5040, 1500, 375));
    cmdVazgec_2 = makeButton("cmdVazgec_2", kCaptionCancel, this);
    cmdVazgec_2->setGeometry(TwipsRect(7560, 5460, 1200, 375));
    cmdRedZaGonder_2 = makeButton("cmdRedZaGonder_2", kResendCaption, this);
    cmdRedZaGonder_2->setGeometry(TwipsRect(120, 5460, 7320, 375));
}

FetchRequest DateRangeTab::request() const {
    // Reads the pickers at the moment of the call; RaporCek2 calls this before the fetch runs
    // events.
    return FetchRequest::dateRange(dayOf(DTPicker1), dayOf(DTPicker2));
}

NumberTab::NumberTab(ReportHost& host, QWidget* parent) : QWidget(parent), m_host(host) {
    auto* frame5 = new QGroupBox(fromUtf8("Tarih aralığı"), this);
    frame5->setObjectName("Frame5");
    frame5->setGeometry(TwipsRect(120, 60, 3600, 1140));
    auto* label15 = new QLabel(fromUtf8("Başlangıç tarihi :"), frame5);
    label15->setObjectName("Label15");
    label15->setGeometry(TwipsRect(120, 330, 1740, 285));
    DTPicker3 = makeDate("DTPicker3", frame5);
    DTPicker3->setGeometry(TwipsRect(1860, 300, 1500, 315));
    auto* label16 = new QLabel(fromUtf8("Bitiş tarihi :"), frame5);
    label16->setObjectName("Label16");
    label16->setGeometry(TwipsRect(120, 720, 1740, 285));
    DTPicker4 = makeDate("DTPicker4", frame5);
    DTPicker4->setGeometry(TwipsRect(1860, 690, 1500, 315));
    auto* frame6 = new QGroupBox(fromUtf8("GSM Numarası"), this);
    frame6->setObjectName("Frame6");
    frame6->setGeometry(TwipsRect(3840, 60, 4920, 1140));
    txtGSMNo = new QLineEdit(frame6);
    txtGSMNo->setObjectName("txtGSMNo");
    // The typed number is kept to ten characters.
    txtGSMNo->setMaxLength(10);
    txtGSMNo->setGeometry(TwipsRect(120, 300, 1500, 315));
    cmdRaporGoruntule_3 = makeButton("cmdRaporGoruntule_3", "Rapor görüntüle", frame6);
    cmdRaporGoruntule_3->setGeometry(TwipsRect(1740, 270, 1680, 375));
    DataGrid4 = makeGrid("DataGrid4", this);
    DataGrid4->setGeometry(TwipsRect(120, 1260, 8640, 3675));
    cmdMesajGoster = makeButton("cmdMesajGoster", "Mesaj göster", this);
    cmdMesajGoster->setGeometry(TwipsRect(120, 5040, 1400, 375));
    cmdExceleGonder_3 = makeButton("cmdExceleGonder_3", "Excel'e gönder", this);
    cmdExceleGonder_3->setGeometry(TwipsRect(1580, 5040, 1500, 375));
    cmdVazgec_3 = makeButton("cmdVazgec_3", kCaptionCancel, this);
    cmdVazgec_3->setGeometry(TwipsRect(7560, 5040, 1200, 375));
}

FetchRequest NumberTab::request() const {
    return FetchRequest::byNumber(txtGSMNo->text().toStdString(), dayOf(DTPicker3), dayOf(DTPicker4));
}

// --- the fetches and what the form makes of their answers

void StatusTab::showCounts() {
    // summary[0] is the total box, which listStatusAnswer writes from ToplamKayit, so the class
    // counts fill summary[1] to summary[4].
    for (std::size_t i = 0; i < 4; ++i) {
        summary[i + 1]->setText(QString::number(m_counts.byClass[i]));
    }
    chart->setCounts(m_counts);
}

void StatusTab::yieldInLoop() {
    // DoEvents may close and delete the form. The QPointer then reads null, and throwing FormGone
    // leaves the line loop without touching the deleted tab; listStatusAnswer catches it.
    const QPointer<StatusTab> self(this);
    DoEvents();
    if (!self) {
        throw FormGone{};
    }
    // At each yield, that is once every kLinesPerYield lines, the counts, the chart and the grids
    // are redrawn so the listing shows progress.
    showCounts();
    m_host.refreshReportGrids();
}

void PacketTab::RaporCek(const std::string& msgId) {
    const QPointer<PacketTab> self(this);
    try {
        // While the fetch runs, every status filter is checked and locked; this tab never unlocks
        // them.
        for (QCheckBox* check : checks) {
            check->setEnabled(false);
            check->setChecked(true);
        }
        m_counts = {};
        m_host.waitStatus(kStatusFetching);
        DoEventsNow();
        if (!self) {
            return;
        }
        FetchOutcome outcome = m_host.runFetch(FetchRequest::packet(msgId), cmdVazgec_1);
        // A cancel during the exchange leaves quietly: the list and the counts from before stay.
        if (!self || mdlGenel::IptalIstendi) {
            return;
        }
        // "-1": the list and the counts stay as they were.
        if (outcome.refusal) {
            m_host.show(outcome.refusal->message);
            return;
        }
        DoEventsNow();
        if (!self) {
            return;
        }
        // The list is recreated only after the refusal test, so a refused fetch keeps showing the
        // previous report.
        m_host.CreateFields1();
        mdlGenel::ToplamKayit = 0;
        mdlGenel::IslenenKayit = 0;
        // The counts are 0 since the fetch started.
        showCounts();
        m_host.waitRate(true, false);
        Text11->setText(QString::fromStdString(msgId));
        // When emptyPacketReport gives a message, it is shown instead of an empty list.
        if (const auto nothing = emptyPacketReport(reportLines(outcome))) {
            // No status line came: the empty report is said to be one, not left to be guessed.
            m_host.show(*nothing);
            return;
        }
        listStatusAnswer(outcome.answer, summary[0]);
    } catch (const std::exception& error) {
        if (self) {
            // The message combines the exception's text with the step recorded in HataAdimi.
            m_host.show(packetFailure(error.what(), mdlGenel::HataAdimi));
        }
    }
}

bool StatusTab::listStatusAnswer(std::string_view answer, QLineEdit* totalBox) {
    const QPointer<StatusTab> self(this);
    m_host.waitStatus(kStatusCounting);
    DoEventsNow();
    if (!self) {
        return false;
    }
    // countLines throws overflow_error above kMaxCount. The exception reaches the caller's catch
    // before any row is listed.
    mdlGenel::ToplamKayit = countLines(answer);
    totalBox->setText(QString::number(mdlGenel::ToplamKayit));
    m_host.waitRate(true, true);
    m_host.waitTimer(true);
    m_host.waitStatus(kStatusListing);
    DoEventsNow();
    if (!self) {
        return false;
    }
    // The yield refreshes the display. The loop reads IptalIstendi after each yield, so a click on
    // the tab's cancel button stops the loop before its next line.
    LineProgress progress{mdlGenel::ToplamKayit, mdlGenel::IslenenKayit, mdlGenel::IptalIstendi,
                          [this] { yieldInLoop(); }};
    try {
        // The releasing loop gives back the pages of the lines already listed. The answer
        // therefore must not be read after this call, and neither caller reads outcome.answer
        // again.
        listStatusLinesReleasing(answer, m_host.reportList(), m_counts, progress);
    } catch (const FormGone&) {
        // The tab is gone, so there is nothing left to update.
        return false;
    } catch (...) {
        // The rows listed so far stay shown with their counts; the caller reports the failure.
        showCounts();
        m_host.refreshReportGrids();
        throw;
    }
    showCounts();
    m_host.refreshReportGrids();
    return true;
}

void DateRangeTab::RaporCek2() {
    const QPointer<DateRangeTab> self(this);
    try {
        for (QCheckBox* check : checks) {
            check->setEnabled(false);
            check->setChecked(true);
        }
        m_counts = {};
        m_host.waitStatus(kStatusFetching);
        DoEventsNow();
        if (!self) {
            return;
        }
        // The dates are read before the fetch, because events run during runFetch could change the
        // pickers. Text12 and Text13 then show the range that was asked for.
        const QDate first = DTPicker1->date();
        const QDate last = DTPicker2->date();
        FetchOutcome outcome = m_host.runFetch(request(), cmdVazgec_2);
        if (!self || mdlGenel::IptalIstendi) {
            return;
        }
        const std::optional<Refusal>& refusal = outcome.refusal;
        // A refusal that does not empty the list leaves the previous report shown. A refusal that
        // does empty it recreates the list empty first and then shows its message.
        if (refusal && !refusal->listEmptied) {
            m_host.show(refusal->message);
            return;
        }
        m_host.CreateFields1();
        if (refusal) {
            m_host.show(refusal->message);
            return;
        }
        mdlGenel::ToplamKayit = 0;
        mdlGenel::IslenenKayit = 0;
        // The counts are 0 since the fetch started.
        showCounts();
        m_host.waitRate(true, false);
        Text12->setText(first.toString(QStringLiteral("dd.MM.yyyy")));
        Text13->setText(last.toString(QStringLiteral("dd.MM.yyyy")));
        const std::string_view lines = reportLines(outcome);
        // An empty answer skips listing, and the counts stay 0. A false result means the form is
        // gone, so the checks are not touched.
        if (!lines.empty() && !listStatusAnswer(lines, summary[0])) {
            return;
        }
        // The filters are unlocked only after a full listing; a failure or a closed form leaves
        // them locked.
        for (QCheckBox* check : checks) {
            check->setEnabled(true);
        }
    } catch (const std::exception& error) {
        if (self) {
            m_host.show(dateRangeFailure(error.what(), mdlGenel::HataAdimi));
        }
    }
}

void NumberTab::RaporCek3() {
    const QPointer<NumberTab> self(this);
    // Closes the wait form only while the tab still exists.
    const auto finish = [this, &self] {
        if (self) {
            m_host.closeWait();
        }
    };
    try {
        // Unlike the other tabs, this one opens and closes the wait form itself, on every path
        // that still has the tab.
        m_host.showWait();
        m_host.waitStatus(kStatusFetching);
        DoEventsNow();
        if (!self) {
            return;
        }
        const FetchRequest asked = request();
        DoEventsNow();
        if (!self) {
            return;
        }
        const FetchOutcome outcome = m_host.runFetch(asked, cmdVazgec_3);
        if (!self) {
            return;
        }
        // A cancel during the exchange closes the wait form and keeps the previous list.
        if (mdlGenel::IptalIstendi) {
            finish();
            return;
        }
        // This fetch drives its own request: a failed exchange is a failure of the fetch, and only an
        // answer that reads "-1" is the center's.
        if (outcome.kind == FetchOutcome::Kind::Dropped) {
            // The failure goes to the outer catch, which shows numberFailure like any other
            // failure of this fetch.
            throw std::runtime_error(outcome.failure);
        }
        if (outcome.refusal) {
            finish();
            m_host.show(outcome.refusal->message);
            return;
        }
        const std::string_view answer = reportLines(outcome);
        // HataAdimi is set before the list is recreated, so a failure from here on reports this
        // step.
        mdlGenel::HataAdimi = std::string(1, '1');
        m_host.CreateFields1();
        mdlGenel::ToplamKayit = 0;
        mdlGenel::IslenenKayit = 0;
        m_host.waitRate(true, true);
        if (!answer.empty()) {
            m_host.waitStatus(kStatusCounting);
            DoEventsNow();
            if (!self) {
                return;
            }
            // Unlike StatusTab::yieldInLoop, this yield only runs events and tests for a closed
            // form; it shows no counts.
            LineProgress progress{mdlGenel::ToplamKayit, mdlGenel::IslenenKayit, mdlGenel::IptalIstendi,
                                  [&self] {
                                      DoEvents();
                                      if (!self) {
                                          throw FormGone{};
                                      }
                                  }};
            try {
                // ToplamKayit grows from 0 as the LFs are found, so the wait form shows the count
                // rising.
                countLinesInto(answer, progress);
                m_host.waitStatus(kStatusListing);
                DoEventsNow();
                if (!self) {
                    return;
                }
                m_host.waitTimer(true);
                // The listing loop neither yields nor reads the cancel flag. Clearing yield means
                // nothing runs events while rows are appended.
                progress.yield = nullptr;
                listSentMessageLines(answer, m_host.reportList(), progress);
            } catch (const FormGone&) {
                return;
            } catch (...) {
                // Rows appended before the failure stay, and they are shown.
                m_host.refreshReportGrids();
                throw;
            }
            m_host.refreshReportGrids();
        }
        finish();
    } catch (const std::exception&) {
        // This also catches the runtime_error raised for a dropped exchange. The message is built
        // from HataAdimi alone, without the exception's text.
        if (self) {
            finish();
            m_host.show(numberFailure(mdlGenel::HataAdimi));
        }
    }
}

} // namespace reports
