#include "reports/frmRapor.h"

#include "common/Clock.h"
#include "common/DoEvents.h"
#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "controls/WebPane.h"
#include "dialogs/ClockTimer.h"
#include "dialogs/ControlNames.h"
#include "dialogs/FormKeys.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/frmBekle.h"
#include "gateway/Gateway.h"
#include "gateway/PostRequest.h"
#include "gateway/RequestBodies.h"
#include "platform/ui/RecordsetModel.h"
#include "reports/ExcelExport.h"
#include "reports/ExportToExcel.h"
#include "reports/MessageTexts.h"
#include "reports/ReportList.h"
#include "reports/SentListModel.h"
#include "reports/StatusChart.h"
#include "send/NumberBox.h"
#include "send/frmSender.h"
#include "store/LocalStore.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace reports {

using dialogs::Twips;
using dialogs::TwipsRect;
using dialogs::TwipsSize;
using dialogs::TwipsY;

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Thrown out of a line loop when the form was closed while the loop yielded.
struct FormGone {};

constexpr std::array<std::string_view, 5> kSummaryCaptions{
    "Gönderilen Toplam :", "Bekleyen SMS :", "İletilen SMS :", "Zaman Aşımı :", "Reddedilen SMS :"};
constexpr const char* kResendCaption =
    "Reddedilen ya da Zaman aşımı olan GSM numaralarına tekrar mesaj gönder";
constexpr const char* kResendFilter = "Durum = 'Reddedildi' OR Durum = 'Zaman Aşımı'";

// DataGrid4 captions the report list's two fields "MsgID" and "Tarih"; the rows pass through unchanged.
class NumberTabCaptions final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && (section == 0 || section == 1)) {
            return QString::fromLatin1(section == 0 ? "MsgID" : "Tarih");
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

QTableView* makeGrid(const char* name, QWidget* parent) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(TwipsY(255));
    return grid;
}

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

std::chrono::year_month_day dayOf(const QDate& date) {
    return std::chrono::year_month_day{std::chrono::year{date.year()},
                                       std::chrono::month{static_cast<unsigned>(date.month())},
                                       std::chrono::day{static_cast<unsigned>(date.day())}};
}

dialogs::frmBekle* waitForm() {
    return qobject_cast<dialogs::frmBekle*>(forms::Find(dialogs::kWaitFormName));
}

// Unloads the wait form, its timer and rate put away first; nothing when it is not loaded.
void unloadWait() {
    if (dialogs::frmBekle* wait = waitForm()) {
        wait->Timer1->setEnabled(false);
        wait->lblIslemHiz->setVisible(false);
        wait->Label2->setVisible(false);
        forms::Unload(dialogs::kWaitFormName);
    }
}

} // namespace

std::string StatusFilter(const std::array<bool, 4>& ticked) {
    std::string filter;
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        if (!ticked[i]) {
            continue;
        }
        if (!filter.empty()) {
            filter += " OR ";
        }
        filter += "Durum = '";
        filter += kStatusTexts[i];
        filter += "'";
    }
    return filter;
}

bool GsmNoPasses(const QString& text) {
    return !text.isEmpty() && text.front() == QLatin1Char('5') && text.size() == 10;
}

frmRapor::frmRapor(QWidget* parent) : QWidget(parent) {
    setObjectName(kReportFormName);
    setWindowTitle(fromUtf8(kReportCaption));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The window keeps one size; the platform cannot stretch it.
    setFixedSize(TwipsSize(9015, 8145));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    SSTab1->setGeometry(TwipsRect(60, 60, 8895, 6525));
    auto* tab0 = new QWidget;
    auto* tab1 = new QWidget;
    auto* tab2 = new QWidget;
    SSTab1->addTab(tab0, fromUtf8("Bir SMS gönderimine ait rapor"));
    SSTab1->addTab(tab1, fromUtf8("İki tarih arasındaki SMS raporları"));
    SSTab1->addTab(tab2, fromUtf8("Bir GSM numarasına ait SMS raporları"));

    // Four count rows and the total, each with the check box of its status at its left end (tabs 0 and 1).
    const auto summary = [](QWidget* tab, const char* frameName, int firstLabel, int firstBox,
                            std::array<QLineEdit*, 5>& boxes, std::array<QCheckBox*, 4>& checks,
                            int firstCheck, int top) {
        auto* frame = new QGroupBox(fromUtf8("Özet"), tab);
        frame->setObjectName(frameName);
        // Five rows of 330 twips: the frame ends above the packet tab's "Mesaj ID :" row.
        frame->setGeometry(TwipsRect(5520, top, 3240, 1950));
        const std::array<int, 5> labelNumbers{firstLabel, firstLabel + 1, firstLabel + 2,
                                              firstLabel == 1 ? 4 : 12, firstLabel == 1 ? 5 : 13};
        for (int i = 0; i < 5; ++i) {
            const int y = 300 + i * 330;
            auto* label = new QLabel(fromUtf8(kSummaryCaptions[static_cast<std::size_t>(i)]), frame);
            label->setObjectName(QStringLiteral("Label%1").arg(labelNumbers[static_cast<std::size_t>(i)]));
            label->setGeometry(TwipsRect(330, y, 1950, 285));
            boxes[static_cast<std::size_t>(i)] =
                makeBox(QStringLiteral("Text%1").arg(firstBox + i), QStringLiteral("0"), frame);
            boxes[static_cast<std::size_t>(i)]->setGeometry(TwipsRect(2310, y, 810, 285));
            if (i > 0) {
                auto* check = new QCheckBox(frame);
                check->setObjectName(QStringLiteral("Check%1").arg(firstCheck + i - 1));
                check->setGeometry(TwipsRect(90, y, 255, 285));
                checks[static_cast<std::size_t>(i - 1)] = check;
            }
        }
    };

    // --- tab 0: one sent packet
    auto* caption1 = new QLabel(fromUtf8("Yapılan SMS gönderimlerinin listesi"), tab0);
    caption1->setGeometry(TwipsRect(120, 60, 5640, 255));
    DataGrid1 = makeGrid("DataGrid1", tab0);
    DataGrid1->setGeometry(TwipsRect(120, 315, 8640, 2100));
    auto* caption2 = new QLabel(fromUtf8("Gönderime ait SMS raporu"), tab0);
    caption2->setGeometry(TwipsRect(120, 2460, 5280, 255));
    DataGrid2 = makeGrid("DataGrid2", tab0);
    DataGrid2->setGeometry(TwipsRect(120, 2715, 5280, 2220));
    summary(tab0, "Frame2", 1, 1, m_summary0, m_checks0, 1, 2640);
    auto* label11 = new QLabel(fromUtf8("Mesaj ID :"), tab0);
    label11->setObjectName("Label11");
    label11->setGeometry(TwipsRect(5520, 4620, 1200, 285));
    Text11 = makeBox(QStringLiteral("Text11"), {}, tab0);
    Text11->setGeometry(TwipsRect(6720, 4620, 2040, 285));
    m_chart0 = new StatusChart(tab0);
    m_chart0->setObjectName("StatusChart1");
    m_chart0->setGeometry(TwipsRect(5520, 4980, 3240, 390));
    cmdRaporGoruntule_1 = makeButton("cmdRaporGoruntule_1", "Rapor görüntüle", tab0);
    cmdRaporGoruntule_1->setGeometry(TwipsRect(120, 5040, 1650, 375));
    cmdMsgGoster = makeButton("cmdMsgGoster", "Mesaj göster", tab0);
    cmdMsgGoster->setGeometry(TwipsRect(1830, 5040, 1400, 375));
    cmdExceleGonder_1 = makeButton("cmdExceleGonder_1", "Excel'e gönder", tab0);
    cmdExceleGonder_1->setGeometry(TwipsRect(3290, 5040, 1500, 375));
    cmdVazgec_1 = makeButton("cmdVazgec_1", kCaptionCancel, tab0);
    cmdVazgec_1->setGeometry(TwipsRect(7560, 5460, 1200, 375));
    cmdRedZaGonder_1 = makeButton("cmdRedZaGonder_1", kResendCaption, tab0);
    cmdRedZaGonder_1->setGeometry(TwipsRect(120, 5460, 7320, 375));

    // --- tab 1: a date range
    auto* frame3 = new QGroupBox(fromUtf8("Tarih aralığı"), tab1);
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
    auto* caption3 = new QLabel(fromUtf8("SMS raporu"), tab1);
    caption3->setGeometry(TwipsRect(120, 840, 5280, 255));
    DataGrid3 = makeGrid("DataGrid3", tab1);
    DataGrid3->setGeometry(TwipsRect(120, 1095, 5280, 3840));
    summary(tab1, "Frame4", 8, 6, m_summary1, m_checks1, 5, 840);
    auto* label17 = new QLabel(fromUtf8("Rapor başlangıcı:"), tab1);
    label17->setObjectName("Label17");
    label17->setGeometry(TwipsRect(5520, 3000, 1500, 285));
    Text12 = makeBox(QStringLiteral("Text12"), QStringLiteral("00.00.0000"), tab1);
    Text12->setGeometry(TwipsRect(7020, 3000, 1740, 285));
    auto* label18 = new QLabel(fromUtf8("Rapor Bitişi:"), tab1);
    label18->setObjectName("Label18");
    label18->setGeometry(TwipsRect(5520, 3345, 1500, 285));
    Text13 = makeBox(QStringLiteral("Text13"), QStringLiteral("00.00.0000"), tab1);
    Text13->setGeometry(TwipsRect(7020, 3345, 1740, 285));
    m_chart1 = new StatusChart(tab1);
    m_chart1->setObjectName("StatusChart2");
    m_chart1->setGeometry(TwipsRect(5520, 3720, 3240, 1260));
    cmdExceleGonder_2 = makeButton("cmdExceleGonder_2", "Excel'e gönder", tab1);
    cmdExceleGonder_2->setGeometry(TwipsRect(120, 5040, 1500, 375));
    cmdVazgec_2 = makeButton("cmdVazgec_2", kCaptionCancel, tab1);
    cmdVazgec_2->setGeometry(TwipsRect(7560, 5460, 1200, 375));
    cmdRedZaGonder_2 = makeButton("cmdRedZaGonder_2", kResendCaption, tab1);
    cmdRedZaGonder_2->setGeometry(TwipsRect(120, 5460, 7320, 375));

    // --- tab 2: one GSM number
    auto* frame5 = new QGroupBox(fromUtf8("Tarih aralığı"), tab2);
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
    auto* frame6 = new QGroupBox(fromUtf8("GSM Numarası"), tab2);
    frame6->setObjectName("Frame6");
    frame6->setGeometry(TwipsRect(3840, 60, 4920, 1140));
    txtGSMNo = new QLineEdit(frame6);
    txtGSMNo->setObjectName("txtGSMNo");
    txtGSMNo->setMaxLength(10);
    txtGSMNo->setGeometry(TwipsRect(120, 300, 1500, 315));
    cmdRaporGoruntule_3 = makeButton("cmdRaporGoruntule_3", "Rapor görüntüle", frame6);
    cmdRaporGoruntule_3->setGeometry(TwipsRect(1740, 270, 1680, 375));
    DataGrid4 = makeGrid("DataGrid4", tab2);
    DataGrid4->setGeometry(TwipsRect(120, 1260, 8640, 3675));
    cmdMesajGoster = makeButton("cmdMesajGoster", "Mesaj göster", tab2);
    cmdMesajGoster->setGeometry(TwipsRect(120, 5040, 1400, 375));
    cmdExceleGonder_3 = makeButton("cmdExceleGonder_3", "Excel'e gönder", tab2);
    cmdExceleGonder_3->setGeometry(TwipsRect(1580, 5040, 1500, 375));
    cmdVazgec_3 = makeButton("cmdVazgec_3", kCaptionCancel, tab2);
    cmdVazgec_3->setGeometry(TwipsRect(7560, 5040, 1200, 375));

    WebBrowser1 = new ui::WebPane(this);
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->setGeometry(TwipsRect(60, 6645, 8895, 1440));

    // The grids show the lists where they live; no row is copied.
    m_sentModel = new SentListModel(this);
    DataGrid1->setModel(m_sentModel);
    for (std::size_t i = 0; i < m_reportModels.size(); ++i) {
        m_reportModels[i] = new ui::RecordsetModel(this);
    }
    DataGrid2->setModel(m_reportModels[0]);
    DataGrid3->setModel(m_reportModels[1]);
    auto* captions = new NumberTabCaptions(this);
    captions->setSourceModel(m_reportModels[2]);
    m_grid4Captions = captions;
    DataGrid4->setModel(captions);

    // Each status box is read by the status it filters.
    for (const auto* checks : {&m_checks0, &m_checks1}) {
        for (std::size_t i = 0; i < checks->size(); ++i) {
            (*checks)[i]->setAccessibleName(fromUtf8(kStatusTexts[i]));
        }
    }
    // The grid of the number tab has no caption of its own, and the advertisement pane none at all.
    DataGrid4->setAccessibleName(fromUtf8("Bir GSM numarasına ait SMS raporları"));
    WebBrowser1->setAccessibleName(fromUtf8("Duyurular"));
    dialogs::SetFormKeys(this, nullptr, [this] { Form_Escape(); });
    dialogs::NameControls(this);

    connect(SSTab1, &QTabWidget::currentChanged, this, [this] { SSTab1_Click(); });
    connect(cmdRaporGoruntule_1, &QPushButton::clicked, this, [this] { cmdRaporGoruntule_1_Click(); });
    connect(cmdRaporGoruntule_2, &QPushButton::clicked, this, [this] { cmdRaporGoruntule_2_Click(); });
    connect(cmdRaporGoruntule_3, &QPushButton::clicked, this, [this] { cmdRaporGoruntule_3_Click(); });
    connect(cmdMsgGoster, &QPushButton::clicked, this, [this] { cmdMsgGoster_Click(); });
    connect(cmdMesajGoster, &QPushButton::clicked, this, [this] { cmdMesajGoster_Click(); });
    connect(cmdRedZaGonder_1, &QPushButton::clicked, this, [this] { cmdRedZaGonder_Click(TabPacket); });
    connect(cmdRedZaGonder_2, &QPushButton::clicked, this, [this] { cmdRedZaGonder_Click(TabDateRange); });
    connect(cmdExceleGonder_1, &QPushButton::clicked, this, [this] { cmdExceleGonder_Click(1); });
    connect(cmdExceleGonder_2, &QPushButton::clicked, this, [this] { cmdExceleGonder_Click(2); });
    connect(cmdExceleGonder_3, &QPushButton::clicked, this, [this] { cmdExceleGonder_Click(3); });
    for (QPushButton* cancel : {cmdVazgec_1, cmdVazgec_2, cmdVazgec_3}) {
        connect(cancel, &QPushButton::clicked, this, [this, cancel] { cmdVazgec_Click(cancel); });
    }
    for (QCheckBox* check : m_checks0) {
        connect(check, &QCheckBox::clicked, this, [this] { Check_Click(TabPacket); });
    }
    for (QCheckBox* check : m_checks1) {
        connect(check, &QCheckBox::clicked, this, [this] { Check_Click(TabDateRange); });
    }

    Form_Load();
}

frmRapor::~frmRapor() {
    // A fetch still waiting for the center is of no use once the form is gone.
    if (m_exchange) {
        m_exchange->cancel();
    }
    for (ui::RecordsetModel* model : m_reportModels) {
        model->setRecordset(nullptr);
    }
    m_sentModel->setList(nullptr);
}

void frmRapor::Form_Load() {
    // Every step that fails is skipped; the form opens whatever is missing.
    const LocalDateTime local = toLocal(Clock::now());
    const QDate today(local.year, local.month, local.day);
    for (QDateEdit* picker : {DTPicker1, DTPicker2, DTPicker3, DTPicker4}) {
        picker->setDate(today);
    }
    try {
        store::OpenLocalDatabase();
        // Only the rows the grid shows are read; the others as it scrolls to them.
        rsRapor1.open(mdlGenel::GatewayKind, mdlGenel::LocalDb());
    } catch (const std::exception&) {
        rsRapor1.close();
    }
    m_sentModel->setList(rsRapor1.isOpen() ? &rsRapor1 : nullptr);
    // The newest send is the current row.
    if (m_sentModel->rowCount() > 0) {
        DataGrid1->selectionModel()->setCurrentIndex(
            m_sentModel->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    Grid1Ayar();
    try {
        CreateFields1();
    } catch (const std::exception&) {
    }
    for (QCheckBox* check : m_checks0) {
        check->setChecked(true);
    }
    for (QCheckBox* check : m_checks1) {
        check->setChecked(true);
    }
    if (!mdlGenel::AdvertUrl.empty()) {
        WebBrowser1->Navigate(QString::fromStdString(mdlGenel::AdvertUrl));
    }
    mdlGenel::IptalIstendi = false;
}

void frmRapor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_placedShown) {
        // The window's frame is known only once it is shown.
        m_placedShown = true;
        dialogs::PinFormTopRight(this);
    }
}

void frmRapor::closeEvent(QCloseEvent* event) {
    if (m_exchange) {
        m_exchange->cancel();
    }
    // A loop still running stops before its next line.
    mdlGenel::IptalIstendi = true;
    closeWait();
    event->accept();
}

void frmRapor::Grid1Ayar() {
    if (m_sentModel->columnCount() < 5) {
        return;
    }
    DataGrid1->setColumnHidden(0, true);
    const std::array<int, 4> widths{800, 1800, 3300, 1800};
    for (int i = 0; i < 4; ++i) {
        DataGrid1->setColumnWidth(i + 1, Twips(widths[static_cast<std::size_t>(i)]));
    }
}

void frmRapor::CreateFields1() {
    for (ui::RecordsetModel* model : m_reportModels) {
        model->setRecordset(nullptr);
    }
    if (rsKopuk1.isOpen()) {
        rsKopuk1.close();
    }
    rsKopuk1 = reports::CreateFields1();
    for (ui::RecordsetModel* model : m_reportModels) {
        model->setRecordset(&rsKopuk1);
        model->refresh();
    }
    for (QTableView* grid : {DataGrid2, DataGrid3}) {
        // The number column fits a whole number, "5321234567", in the grid's own font.
        grid->setColumnWidth(
            0, std::max(Twips(1100),
                        grid->fontMetrics().horizontalAdvance(QStringLiteral("5555555555")) + Twips(240)));
        grid->setColumnWidth(1, Twips(1050));
    }
    DataGrid4->setColumnWidth(0, Twips(3200));
    DataGrid4->setColumnWidth(1, Twips(3200));
}

void frmRapor::SSTab1_Click() {
    try {
        CreateFields1();
    } catch (const std::exception& error) {
        MsgBox(error.what());
    }
}

void frmRapor::refreshReportGrids() {
    for (ui::RecordsetModel* model : m_reportModels) {
        model->refresh();
    }
}

void frmRapor::showCounts() {
    if (m_countBoxes == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        (*m_countBoxes)[i + 1]->setText(QString::number(m_counts.byClass[i]));
    }
    if (m_chart != nullptr) {
        m_chart->setCounts(m_counts);
    }
}

void frmRapor::yieldInLoop() {
    const QPointer<frmRapor> self(this);
    DoEvents();
    if (!self) {
        throw FormGone{};
    }
    showCounts();
    refreshReportGrids();
}

void frmRapor::show(const FetchMessage& message) {
    MsgBox(message.text, message.style, message.title);
}

// --- the wait form

void frmRapor::showWait() {
    try {
        QWidget* wait = forms::Show(dialogs::kWaitFormName);
        if (wait != nullptr) {
            wait->show();
        }
    } catch (const std::exception&) {
    }
}

void frmRapor::closeWait() {
    unloadWait();
}

void frmRapor::waitStatus(std::string_view text) {
    if (dialogs::frmBekle* wait = waitForm()) {
        wait->Label1->setText(fromUtf8(text));
    }
}

void frmRapor::waitRate(bool labelVisible, bool rateVisible) {
    if (dialogs::frmBekle* wait = waitForm()) {
        wait->Label2->setVisible(labelVisible);
        wait->lblIslemHiz->setVisible(rateVisible);
    }
}

void frmRapor::waitTimer(bool on) {
    if (dialogs::frmBekle* wait = waitForm()) {
        wait->Timer1->setEnabled(on);
    }
}

// --- fetching

namespace {

// The answer of an exchange the form drives itself; a failed exchange leaves its description in `failure`
// (written on the worker, read once the exchange is over).
std::string answerOrFailure(mdlGenel::PostOutcome outcome, std::optional<std::string>& failure) {
    if (outcome.failed) {
        failure = outcome.failure.empty() ? std::string("?") : outcome.failure;
    }
    return std::move(outcome.answer);
}

} // namespace

std::string frmRapor::exchange(std::function<std::string()> work) {
    // A "Vazgeç" click before the request went out: nothing to ask.
    if (mdlGenel::IptalIstendi) {
        return "-1";
    }
    const QPointer<frmRapor> self(this);
    QEventLoop loop;
    std::string answer = "-1";
    bool answered = false;
    // The loop is the context: once it is gone, nothing comes back to this frame.
    auto control = requests::Start<std::string>(
        &loop,
        [work = std::move(work)]() -> std::string {
            try {
                return work();
            } catch (...) {
                return "-1";
            }
        },
        [&loop, &answer, &answered](std::string result) {
            answer = std::move(result);
            answered = true;
            loop.quit();
        });
    m_exchange = control;
    connect(this, &QObject::destroyed, &loop, [control, &loop] {
        control->cancel();
        loop.quit();
    });
    // The inputs that would start another fetch are off already; "Vazgeç" stays usable, under a busy cursor.
    setCursor(Qt::BusyCursor);
    if (!answered) {
        loop.exec();
    }
    if (self) {
        unsetCursor();
        if (m_exchange == control) {
            m_exchange.reset();
        }
    }
    return answer;
}

void frmRapor::beginFetch() {
    mdlGenel::IptalIstendi = false;
    m_fetching = true;
    SSTab1->tabBar()->setEnabled(false);
    for (QPushButton* button :
         {cmdRaporGoruntule_1, cmdMsgGoster, cmdRedZaGonder_1, cmdExceleGonder_1, cmdRaporGoruntule_2,
          cmdRedZaGonder_2, cmdExceleGonder_2, cmdRaporGoruntule_3, cmdMesajGoster, cmdExceleGonder_3}) {
        button->setEnabled(false);
    }
    DataGrid1->setEnabled(false);
}

void frmRapor::endFetch() {
    m_fetching = false;
    SSTab1->tabBar()->setEnabled(true);
    for (QPushButton* button :
         {cmdRaporGoruntule_1, cmdMsgGoster, cmdRedZaGonder_1, cmdExceleGonder_1, cmdRaporGoruntule_2,
          cmdRedZaGonder_2, cmdExceleGonder_2, cmdRaporGoruntule_3, cmdMesajGoster, cmdExceleGonder_3}) {
        button->setEnabled(true);
    }
    DataGrid1->setEnabled(true);
}

void frmRapor::RaporCek() {
    const QPointer<frmRapor> self(this);
    try {
        for (QCheckBox* check : m_checks0) {
            check->setEnabled(false);
            check->setChecked(true);
        }
        m_counts = {};
        m_countBoxes = &m_summary0;
        m_chart = m_chart0;
        waitStatus(kStatusFetching);
        DoEventsNow();
        if (!self) {
            return;
        }
        const std::string msgId = rsRapor1.text(currentSentRow(), "msgid");
        std::string answer = exchange([url = mdlGenel::GatewayUrl, name = mdlGenel::AccountName(),
                                       password = mdlGenel::AccountPassword, msgId] {
            gateway::Gateway client(url);
            return client.getmsgstatus(name, password, msgId);
        });
        if (!self || mdlGenel::IptalIstendi) {
            return;
        }
        if (const auto refusal = packetRefusal(answer)) {
            show(refusal->message);
            return;
        }
        DoEventsNow();
        if (!self) {
            return;
        }
        CreateFields1();
        mdlGenel::ToplamKayit = 0;
        mdlGenel::IslenenKayit = 0;
        // The counts are 0 since the fetch started.
        showCounts();
        waitRate(true, false);
        Text11->setText(QString::fromStdString(msgId));
        if (const auto nothing = emptyPacketReport(answer)) {
            // No status line came: the empty report is said to be one, not left to be guessed.
            show(*nothing);
            return;
        }
        listStatusAnswer(answer, m_summary0[0]);
    } catch (const std::exception& error) {
        if (self) {
            show(packetFailure(error.what(), mdlGenel::HataAdimi));
        }
    }
}

bool frmRapor::listStatusAnswer(const std::string& answer, QLineEdit* totalBox) {
    const QPointer<frmRapor> self(this);
    waitStatus(kStatusCounting);
    DoEventsNow();
    if (!self) {
        return false;
    }
    mdlGenel::ToplamKayit = countLines(answer);
    totalBox->setText(QString::number(mdlGenel::ToplamKayit));
    waitRate(true, true);
    waitTimer(true);
    waitStatus(kStatusListing);
    DoEventsNow();
    if (!self) {
        return false;
    }
    LineProgress progress{mdlGenel::ToplamKayit, mdlGenel::IslenenKayit, mdlGenel::IptalIstendi,
                          [this] { yieldInLoop(); }};
    try {
        listStatusLines(answer, rsKopuk1, m_counts, progress);
    } catch (const FormGone&) {
        return false;
    } catch (...) {
        // The rows listed so far stay shown with their counts; the caller reports the failure.
        showCounts();
        refreshReportGrids();
        throw;
    }
    showCounts();
    refreshReportGrids();
    return true;
}

void frmRapor::RaporCek2() {
    const QPointer<frmRapor> self(this);
    try {
        for (QCheckBox* check : m_checks1) {
            check->setEnabled(false);
            check->setChecked(true);
        }
        m_counts = {};
        m_countBoxes = &m_summary1;
        m_chart = m_chart1;
        waitStatus(kStatusFetching);
        DoEventsNow();
        if (!self) {
            return;
        }
        const QDate first = DTPicker1->date();
        const QDate last = DTPicker2->date();
        std::string answer = exchange([url = mdlGenel::GatewayUrl, name = mdlGenel::AccountName(),
                                       password = mdlGenel::AccountPassword,
                                       fdate = requestDate(dayOf(first)), ldate = requestDate(dayOf(last))] {
            gateway::Gateway client(url);
            return client.getmsgstatustodate(name, password, fdate, ldate);
        });
        if (!self || mdlGenel::IptalIstendi) {
            return;
        }
        const auto refusal = dateRangeRefusal(answer);
        if (refusal && !refusal->listEmptied) {
            show(refusal->message);
            return;
        }
        CreateFields1();
        if (refusal) {
            show(refusal->message);
            return;
        }
        mdlGenel::ToplamKayit = 0;
        mdlGenel::IslenenKayit = 0;
        // The counts are 0 since the fetch started.
        showCounts();
        waitRate(true, false);
        Text12->setText(first.toString(QStringLiteral("dd.MM.yyyy")));
        Text13->setText(last.toString(QStringLiteral("dd.MM.yyyy")));
        if (!answer.empty() && !listStatusAnswer(answer, m_summary1[0])) {
            return;
        }
        for (QCheckBox* check : m_checks1) {
            check->setEnabled(true);
        }
    } catch (const std::exception& error) {
        if (self) {
            show(dateRangeFailure(error.what(), mdlGenel::HataAdimi));
        }
    }
}

void frmRapor::RaporCek3() {
    const QPointer<frmRapor> self(this);
    const auto finish = [this, &self] {
        if (self) {
            closeWait();
        }
    };
    try {
        showWait();
        waitStatus(kStatusFetching);
        DoEventsNow();
        if (!self) {
            return;
        }
        const std::string body = gateway::body::action14(
            mdlGenel::AccountName(), mdlGenel::AccountPassword, txtGSMNo->text().toStdString(),
            requestDate(dayOf(DTPicker3->date())), requestDate(dayOf(DTPicker4->date())));
        DoEventsNow();
        if (!self) {
            return;
        }
        const auto failure = std::make_shared<std::optional<std::string>>();
        const std::string answer = exchange([url = mdlGenel::GatewayUrl, body, failure] {
            return answerOrFailure(mdlGenel::PostRequestTo(url, body), *failure);
        });
        if (!self) {
            return;
        }
        if (mdlGenel::IptalIstendi) {
            finish();
            return;
        }
        // This fetch drives its own request: a failed exchange is a failure of the fetch, and only an
        // answer that reads "-1" is the center's.
        if (*failure) {
            throw std::runtime_error(**failure);
        }
        if (const auto refusal = numberRefusal(answer)) {
            finish();
            show(refusal->message);
            return;
        }
        mdlGenel::HataAdimi = "1";
        CreateFields1();
        mdlGenel::ToplamKayit = 0;
        mdlGenel::IslenenKayit = 0;
        waitRate(true, true);
        if (!answer.empty()) {
            waitStatus(kStatusCounting);
            DoEventsNow();
            if (!self) {
                return;
            }
            LineProgress progress{mdlGenel::ToplamKayit, mdlGenel::IslenenKayit, mdlGenel::IptalIstendi,
                                  [&self] {
                                      DoEvents();
                                      if (!self) {
                                          throw FormGone{};
                                      }
                                  }};
            try {
                countLinesInto(answer, progress);
                waitStatus(kStatusListing);
                DoEventsNow();
                if (!self) {
                    return;
                }
                waitTimer(true);
                progress.yield = nullptr;
                listSentMessageLines(answer, rsKopuk1, progress);
            } catch (const FormGone&) {
                return;
            } catch (...) {
                refreshReportGrids();
                throw;
            }
            refreshReportGrids();
        }
        finish();
    } catch (const std::exception&) {
        if (self) {
            finish();
            show(numberFailure(mdlGenel::HataAdimi));
        }
    }
}

std::optional<std::vector<std::string>> frmRapor::MesajMetniCek(const std::string& gsm,
                                                                const std::string& msgId, TextsTab tab) {
    const QPointer<frmRapor> self(this);
    try {
        if (tab == TextsTab::Packet) {
            mdlGenel::ErrorContextMessage = kContextBrowser;
        }
        const std::string body =
            gateway::body::action15(mdlGenel::AccountName(), mdlGenel::AccountPassword, gsm, msgId);
        DoEventsNow();
        if (!self) {
            return std::nullopt;
        }
        if (tab == TextsTab::Packet) {
            mdlGenel::ErrorContextMessage = kContextCenter;
        }
        const auto failure = std::make_shared<std::optional<std::string>>();
        const std::string answer = exchange([url = mdlGenel::GatewayUrl, body, failure] {
            return answerOrFailure(mdlGenel::PostRequestTo(url, body), *failure);
        });
        if (!self || mdlGenel::IptalIstendi) {
            return std::nullopt;
        }
        if (*failure) {
            throw std::runtime_error(**failure);
        }
        if (const auto refusal = textsRefusal(answer, tab)) {
            show(refusal->message);
            return std::nullopt;
        }
        return messageTexts(answer);
    } catch (const std::exception& error) {
        if (self) {
            show(textsFailure(tab, error.what(), mdlGenel::ErrorContextMessage));
        }
        return std::nullopt;
    }
}

// --- buttons

void frmRapor::cmdRaporGoruntule_1_Click() {
    if (!rsRapor1.isOpen() || rsRapor1.recordCount() == 0) {
        return;
    }
    const QPointer<frmRapor> self(this);
    try {
        // With no row current, the fetch is for the first one.
        if (currentSentRow() < 0) {
            DataGrid1->selectionModel()->setCurrentIndex(
                m_sentModel->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        beginFetch();
        showWait();
        RaporCek();
        if (!self) {
            return;
        }
        closeWait();
    } catch (const std::exception& error) {
        if (!self) {
            return;
        }
        MsgBox(error.what());
    }
    if (self) {
        for (QCheckBox* check : m_checks0) {
            check->setEnabled(true);
        }
        endFetch();
    }
}

void frmRapor::cmdRaporGoruntule_2_Click() {
    const QPointer<frmRapor> self(this);
    try {
        beginFetch();
        showWait();
        RaporCek2();
        if (!self) {
            return;
        }
        closeWait();
    } catch (const std::exception& error) {
        if (!self) {
            return;
        }
        MsgBox(error.what());
    }
    if (self) {
        for (QCheckBox* check : m_checks1) {
            check->setEnabled(true);
        }
        endFetch();
    }
}

bool frmRapor::numberCheck() {
    if (GsmNoPasses(txtGSMNo->text())) {
        return true;
    }
    const QPointer<frmRapor> self(this);
    MsgBox(kMsgCheckGsmNo, vbInformation, std::string(kTitleUyari));
    if (self) {
        txtGSMNo->setFocus();
    }
    return false;
}

void frmRapor::cmdRaporGoruntule_3_Click() {
    const QPointer<frmRapor> self(this);
    if (!numberCheck()) {
        return;
    }
    if (!self) {
        return;
    }
    beginFetch();
    RaporCek3();
    if (self) {
        endFetch();
    }
}

bool frmRapor::currentReportRow(QTableView* grid) {
    if (!rsKopuk1.isOpen() || rsKopuk1.recordCount() == 0) {
        return false;
    }
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    rsKopuk1.setAbsolutePosition(std::min<long>(row, rsKopuk1.recordCount() - 1) + 1);
    return true;
}

int frmRapor::currentSentRow() const {
    const QModelIndex current = DataGrid1->currentIndex();
    return current.isValid() && current.row() < rsRapor1.recordCount() ? current.row() : -1;
}

void frmRapor::cmdMsgGoster_Click() {
    const QPointer<frmRapor> self(this);
    if (!currentReportRow(DataGrid2)) {
        MsgBox(kMsgFetchFirst, vbInformation, std::string(kTitleUyari));
        return;
    }
    const std::string gsm = std::string(rsKopuk1.field(kFieldGsmNo).text());
    const std::string msgId = Text11->text().toStdString();
    beginFetch();
    const auto texts = MesajMetniCek(gsm, msgId, TextsTab::Packet);
    if (!self) {
        return;
    }
    endFetch();
    if (texts) {
        show(textsDisplay(msgId, gsm, *texts));
    }
}

void frmRapor::cmdMesajGoster_Click() {
    const QPointer<frmRapor> self(this);
    if (!numberCheck() || !self) {
        return;
    }
    if (!currentReportRow(DataGrid4)) {
        MsgBox(kMsgFetchFirst, vbInformation, std::string(kTitleUyari));
        return;
    }
    const std::string gsm = txtGSMNo->text().toStdString();
    const std::string msgId = std::string(rsKopuk1.field(kFieldGsmNo).text());
    beginFetch();
    const auto texts = MesajMetniCek(gsm, msgId, TextsTab::ByNumber);
    if (!self) {
        return;
    }
    endFetch();
    if (texts) {
        show(textsDisplay(msgId, gsm, *texts));
    }
}

std::string frmRapor::GetExcelFileToSave() {
    // On the heap: the dialog goes with the form should the form be unloaded while it is open.
    const QPointer<QFileDialog> dialog = new QFileDialog(this, fromUtf8(kSaveDialogTitle));
    // Qt's own dialog, which speaks Turkish through Qt's translations whatever the desktop's language.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QDir::homePath());
    dialog->setNameFilter(fromUtf8(kExcelFilter));
    dialog->setDefaultSuffix(QString::fromLatin1(kExcelSuffix));
    dialog->selectFile(QString());
    const int result = dialog->exec();
    if (!dialog) {
        return {};
    }
    std::string path;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        path = dialog->selectedFiles().front().toStdString();
    }
    delete dialog;
    return path;
}

void frmRapor::cmdExceleGonder_Click(int button) {
    const QPointer<frmRapor> self(this);
    const std::string uyari(kTitleUyari);
    bool busy = false;
    const auto setBusy = [this, &busy](bool on) {
        busy = on;
        if (on) {
            beginFetch();
        } else {
            endFetch();
        }
        for (QCheckBox* check : m_checks0) {
            check->setEnabled(!on);
        }
        for (QCheckBox* check : m_checks1) {
            check->setEnabled(!on);
        }
    };
    try {
        if (!rsKopuk1.isOpen() || (rsKopuk1.bof() && rsKopuk1.eof())) {
            MsgBox(kMsgFetchFirst, vbInformation, uyari);
            return;
        }
        // The first tab's status boxes decide for every tab.
        if (std::none_of(m_checks0.begin(), m_checks0.end(),
                         [](QCheckBox* check) { return check->isChecked(); })) {
            MsgBox(kMsgSelectStatuses, vbInformation, kTitleDalvesta);
            return;
        }
        if (MsgBox(kMsgConfirmExport, vbYesNo + vbQuestion, uyari) != vbYes || !self) {
            return;
        }
        const std::string path = GetExcelFileToSave();
        if (!self || path.empty()) {
            return;
        }
        if (button == 2) {
            DoEventsNow();
            if (!self) {
                return;
            }
        }
        mdlGenel::ErrorContextMessage = kContextDatabase;
        if (button == 3) {
            store::OpenLocalDatabase();
        }
        if (rsKopuk1.recordCount() == 0) {
            MsgBox(kMsgNothingToExport, vbInformation, uyari);
            return;
        }
        // Nothing may start another loop or change the filter while the rows are copied; a "Vazgeç" click
        // still stops the copy.
        setBusy(true);
        std::function<void()> yield;
        if (button == 1) {
            yield = [&self] {
                DoEvents();
                if (!self) {
                    throw FormGone{};
                }
            };
        }
        std::optional<db::Recordset> copy;
        try {
            copy =
                CopyForExport(rsKopuk1, button == 3 ? ExportColumns::MsgIdAndDate : ExportColumns::AllFields,
                              mdlGenel::IptalIstendi, yield);
        } catch (const FormGone&) {
            unloadWait();
            return;
        }
        if (copy) {
            const std::vector<std::string> names = ExportColumnNames(*copy);
            showWait();
            DoEventsNow();
            // The copy is this handler's own: the export goes on even if the form went meanwhile.
            mdlGenel::ExportToExcel(*copy, path, names);
            DoEventsNow();
        }
        unloadWait();
        if (self) {
            for (ui::RecordsetModel* model : m_reportModels) {
                model->setRecordset(nullptr);
            }
            rsKopuk1.close();
            forms::Unload(kReportFormName);
        }
    } catch (const std::exception& error) {
        if (!self) {
            return;
        }
        if (busy) {
            setBusy(false);
        }
        MsgBox(button == 1 ? std::string(kMsgUnexpectedFailure) + error.what()
                           : mdlGenel::ErrorContextMessage + error.what(),
               vbCritical, uyari);
    }
}

void frmRapor::Check_Click(int tab) {
    const auto& checks = tab == TabPacket ? m_checks0 : m_checks1;
    const std::array<bool, 4> ticked{checks[0]->isChecked(), checks[1]->isChecked(), checks[2]->isChecked(),
                                     checks[3]->isChecked()};
    try {
        rsKopuk1.setFilter({});
        rsKopuk1.setFilter(StatusFilter(ticked));
    } catch (const std::exception& error) {
        MsgBox(error.what());
    }
    refreshReportGrids();
}

void frmRapor::cmdRedZaGonder_Click(int tab) {
    QPushButton* cancel = tab == TabPacket ? cmdVazgec_1 : cmdVazgec_2;
    if (tab == TabDateRange) {
        mdlGenel::HataAdimi.clear();
    }
    const QPointer<frmRapor> self(this);
    try {
        cancel->setEnabled(false);
        if (!rsKopuk1.isOpen() || rsKopuk1.recordCount() == 0) {
            cancel->setEnabled(true);
            return;
        }
        rsKopuk1.setFilter(kResendFilter);
        refreshReportGrids();
        if (rsKopuk1.recordCount() == 0) {
            cancel->setEnabled(true);
            return;
        }
        rsKopuk1.setSort("GsmNo ASC");
        rsKopuk1.moveFirst();
        // The working list: each number once, in ascending order.
        db::Recordset numbers;
        numbers.appendField(std::string(kFieldGsmNo), db::DataType::VarChar, 10);
        numbers.open();
        std::string last = std::string(rsKopuk1.field(kFieldGsmNo).text());
        numbers.addNew({last});
        numbers.updateBatch();
        for (rsKopuk1.moveNext(); !rsKopuk1.eof(); rsKopuk1.moveNext()) {
            const std::string_view gsm = rsKopuk1.field(kFieldGsmNo).text();
            if (gsm != last) {
                last = std::string(gsm);
                numbers.addNew({last});
                numbers.updateBatch();
            }
        }
        cancel->setEnabled(true);
        std::string output;
        for (numbers.moveFirst(); !numbers.eof(); numbers.moveNext()) {
            output += numbers.field(kFieldGsmNo).text();
            output += ",";
        }
        QWidget* sender = forms::Load(send::kSenderFormName);
        if (auto* box = sender->findChild<send::NumberBox*>("Text1")) {
            box->setText(QString::fromStdString(output));
        }
        forms::Show(send::kSenderFormName);
        if (self) {
            forms::Unload(kReportFormName);
        }
    } catch (const std::exception& error) {
        if (self) {
            refreshReportGrids();
            MsgBox(std::string(error.what()) + mdlGenel::HataAdimi);
        }
    }
}

void frmRapor::cmdVazgec_Click(QPushButton* button) {
    const QString caption = button->text();
    if (caption == fromUtf8(kCaptionCancel)) {
        mdlGenel::IptalIstendi = true;
        // A fetch still waiting for the center ends as the line loops do.
        if (m_exchange) {
            m_exchange->cancel();
        }
        button->setText(fromUtf8(kCaptionClose));
        closeWait();
    } else if (caption == fromUtf8(kCaptionClose)) {
        forms::Unload(kReportFormName);
        closeWait();
    }
}

void frmRapor::Form_Escape() {
    // While something runs, Escape is the tab's "Vazgeç"; otherwise it closes the form as "Kapat" does.
    if (m_fetching) {
        QPushButton* cancel = SSTab1->currentIndex() == TabPacket     ? cmdVazgec_1
                              : SSTab1->currentIndex() == TabDateRange ? cmdVazgec_2
                                                                       : cmdVazgec_3;
        if (cancel->text() == fromUtf8(kCaptionCancel)) {
            cmdVazgec_Click(cancel);
        }
        return;
    }
    forms::Unload(kReportFormName);
    closeWait();
}

void RegisterReportForms() {
    forms::RegisterForm(kReportFormName, [] { return std::make_unique<frmRapor>(); });
}

} // namespace reports
