/*
 * The report window: three tabs ask the center for the report of one send, of a date range, or of
 * one GSM number. The fetched rows go into one shared list, rsKopuk1, shown through three
 * recordset models, while the first tab's grid also shows the local sent list rsRapor1. Every
 * button handler brackets its work with beginFetch and endFetch, which switch the tab bar and the
 * action buttons off and on and set m_fetching for Form_Escape. The fetch itself runs through
 * runFetch, which keeps its exchange control in m_exchange so that "Vazgeç", closing or
 * destruction can cancel it. The shared flag mdlGenel::IptalIstendi is cleared by Form_Load and
 * beginFetch and set by "Vazgeç" and close. Handlers hold a QPointer to the form and check it
 * after any step that can run events, because the form may be unloaded in the meantime.
 */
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
#include "gateway/Answers.h"
#include "platform/ui/RecordsetModel.h"
#include "reports/ExcelExport.h"
#include "reports/ExportToExcel.h"
#include "reports/MessageTexts.h"
#include "reports/ReportFetch.h"
#include "reports/ReportList.h"
#include "reports/ReportTabs.h"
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
#include <QFileDialog>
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

namespace {

// Passes the view's length explicitly, so the text needs no terminating NUL and a view into a
// longer buffer converts only its own bytes.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The two statuses whose rows cmdRedZaGonder_Click gathers numbers from; it replaces whatever
// status filter the check boxes had set.
constexpr const char* kResendFilter = "Durum = 'Reddedildi' OR Durum = 'Zaman Aşımı'";

// DataGrid4 captions the report list's two fields "MsgID" and "Tarih"; the rows pass through unchanged.
class NumberTabCaptions final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the horizontal display captions of columns 0 and 1 are replaced; other roles, vertical
    // headers and any further columns come from the source model unchanged.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && (section == 0 || section == 1)) {
            return QString::fromLatin1(section == 0 ? "MsgID" : "Tarih");
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// Null when the wait form is not loaded or the found widget is not a frmBekle, since qobject_cast
// yields null on a type mismatch.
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

// Joins the ticked statuses with OR, in the order of kStatusTexts. For example, ticks {true,
// false, true, false} give "Durum = '<text 0>' OR Durum = '<text 2>'". When nothing is ticked the
// result is an empty string, and Check_Click passes that to setFilter as it stands.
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

// True exactly when the text has ten characters and starts with '5'. For example, "5321234567"
// passes, while "05321234567" (eleven characters) fails. The isEmpty test keeps front() from being
// called on an empty string.
bool GsmNoPasses(const QString& text) {
    return !text.isEmpty() && text.front() == QLatin1Char('5') && text.size() == 10;
}

// Builds the three tabs and copies their control pointers into the form's own fields, so that
// handlers reach the controls without knowing which tab holds them. It then attaches the models
// and connects the signals, and calls Form_Load last, once every control it touches exists.
frmRapor::frmRapor(QWidget* parent) : QWidget(parent) {
    setObjectName(kReportFormName);
    setWindowTitle(fromUtf8(kReportCaption));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // Closing the window does not delete the form object; unloading goes through forms::Unload.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The window keeps one size; the platform cannot stretch it.
    setFixedSize(TwipsSize(9015, 8145));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    SSTab1->setGeometry(TwipsRect(60, 60, 8895, 6525));
    // Each tab is constructed with the form as its ReportHost.
    ReportHost& host = *this;
    auto* packet = new PacketTab(host);
    auto* range = new DateRangeTab(host);
    auto* number = new NumberTab(host);
    SSTab1->addTab(packet, fromUtf8("Bir SMS gönderimine ait rapor"));
    SSTab1->addTab(range, fromUtf8("İki tarih arasındaki SMS raporları"));
    SSTab1->addTab(number, fromUtf8("Bir GSM numarasına ait SMS raporları"));
    // Kept with their concrete types so that the report buttons can call each tab's own RaporCek
    // method.
    m_packetTab = packet;
    m_rangeTab = range;
    m_numberTab = number;
    // The controls the form drives, wherever their tab has them.
    DataGrid1 = packet->DataGrid1;
    DataGrid2 = packet->DataGrid2;
    Text11 = packet->Text11;
    m_checks0 = packet->checks;
    cmdRaporGoruntule_1 = packet->cmdRaporGoruntule_1;
    cmdMsgGoster = packet->cmdMsgGoster;
    cmdRedZaGonder_1 = packet->cmdRedZaGonder_1;
    cmdExceleGonder_1 = packet->cmdExceleGonder_1;
    cmdVazgec_1 = packet->cmdVazgec_1;
    DTPicker1 = range->DTPicker1;
    DTPicker2 = range->DTPicker2;
    cmdRaporGoruntule_2 = range->cmdRaporGoruntule_2;
    DataGrid3 = range->DataGrid3;
    m_checks1 = range->checks;
    cmdRedZaGonder_2 = range->cmdRedZaGonder_2;
    cmdExceleGonder_2 = range->cmdExceleGonder_2;
    cmdVazgec_2 = range->cmdVazgec_2;
    DTPicker3 = number->DTPicker3;
    DTPicker4 = number->DTPicker4;
    txtGSMNo = number->txtGSMNo;
    cmdRaporGoruntule_3 = number->cmdRaporGoruntule_3;
    DataGrid4 = number->DataGrid4;
    cmdMesajGoster = number->cmdMesajGoster;
    cmdExceleGonder_3 = number->cmdExceleGonder_3;
    cmdVazgec_3 = number->cmdVazgec_3;

    // Placed under the tab widget: the tabs start at 60 and are 6525 high, so they end at 6585,
    // and the pane starts 60 twips lower at 6645.
    WebBrowser1 = new ui::WebPane(this);
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->setGeometry(TwipsRect(60, 6645, 8895, 1440));

    // The grids show the lists where they live; no row is copied.
    m_sentModel = new SentListModel(this);
    DataGrid1->setModel(m_sentModel);
    // Model i belongs to the grid of tab i (packet 0, date range 1, number 2); CreateFields1
    // relies on this when it compares i with the current tab index.
    for (std::size_t i = 0; i < m_reportModels.size(); ++i) {
        m_reportModels[i] = new ui::RecordsetModel(this);
    }
    DataGrid2->setModel(m_reportModels[0]);
    DataGrid3->setModel(m_reportModels[1]);
    // Only DataGrid4 sees the list through the caption proxy; DataGrid2 and DataGrid3 use their
    // models directly.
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

    // A tab change rebuilds the report list through CreateFields1 and hands it to the new tab's
    // grid alone.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this] { SSTab1_Click(); });
    connect(cmdRaporGoruntule_1, &QPushButton::clicked, this, [this] { cmdRaporGoruntule_1_Click(); });
    connect(cmdRaporGoruntule_2, &QPushButton::clicked, this, [this] { cmdRaporGoruntule_2_Click(); });
    connect(cmdRaporGoruntule_3, &QPushButton::clicked, this, [this] { cmdRaporGoruntule_3_Click(); });
    connect(cmdMsgGoster, &QPushButton::clicked, this, [this] { cmdMsgGoster_Click(); });
    connect(cmdMesajGoster, &QPushButton::clicked, this, [this] { cmdMesajGoster_Click(); });
    // The tab constant picks which "Vazgeç" button the handler disables, and whether the
    // error-step text is cleared first.
    connect(cmdRedZaGonder_1, &QPushButton::clicked, this, [this] { cmdRedZaGonder_Click(TabPacket); });
    connect(cmdRedZaGonder_2, &QPushButton::clicked, this, [this] { cmdRedZaGonder_Click(TabDateRange); });
    // The number passed in selects the handler's branches: 1 lets events run during the copy, 2
    // runs events once before it, and 3 opens the local database and exports only MsgID and date.
    connect(cmdExceleGonder_1, &QPushButton::clicked, this, [this] { cmdExceleGonder_Click(1); });
    connect(cmdExceleGonder_2, &QPushButton::clicked, this, [this] { cmdExceleGonder_Click(2); });
    connect(cmdExceleGonder_3, &QPushButton::clicked, this, [this] { cmdExceleGonder_Click(3); });
    // The button is captured so that the handler can read its current caption, "Vazgeç" or
    // "Kapat".
    for (QPushButton* cancel : {cmdVazgec_1, cmdVazgec_2, cmdVazgec_3}) {
        connect(cancel, &QPushButton::clicked, this, [this, cancel] { cmdVazgec_Click(cancel); });
    }
    // Each click re-filters the shared list from the ticks of the tab that was clicked.
    for (QCheckBox* check : m_checks0) {
        connect(check, &QCheckBox::clicked, this, [this] { Check_Click(TabPacket); });
    }
    for (QCheckBox* check : m_checks1) {
        connect(check, &QCheckBox::clicked, this, [this] { Check_Click(TabDateRange); });
    }

    Form_Load();
}

// rsRapor1 and rsKopuk1 are members, destroyed before QWidget's destructor deletes the child
// models, so the models are made to let go of them first.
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

// Sets the date pickers to today, opens the local sent list, selects its newest row, builds the
// empty report list and ticks all status boxes. It then loads the advertisement when a URL is
// configured, and finally clears the cancel flag.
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
    // A list that failed to open is not shown at all, and the grid stays empty.
    m_sentModel->setList(rsRapor1.isOpen() ? &rsRapor1 : nullptr);
    // The newest send is the current row.
    if (m_sentModel->rowCount() > 0) {
        DataGrid1->selectionModel()->setCurrentIndex(
            m_sentModel->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Must run after setList, because the column count it checks comes from the list.
    Grid1Ayar();
    try {
        CreateFields1();
    } catch (const std::exception&) {
    }
    // setChecked does not emit clicked, so ticking the boxes here does not trigger Check_Click.
    for (QCheckBox* check : m_checks0) {
        check->setChecked(true);
    }
    for (QCheckBox* check : m_checks1) {
        check->setChecked(true);
    }
    if (!mdlGenel::AdvertUrl.empty()) {
        WebBrowser1->Navigate(QString::fromStdString(mdlGenel::AdvertUrl));
    }
    // Cleared so that a cancel left over from earlier does not make the first runFetch return at
    // once.
    mdlGenel::IptalIstendi = false;
}

void frmRapor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pin happens once, on the first show; later shows keep wherever the user moved the
    // window.
    if (!m_placedShown) {
        // The window's frame is known only once it is shown.
        m_placedShown = true;
        dialogs::PinFormTopRight(this);
    }
}

// The exchange is cancelled and the flag is set before the wait form goes, so a loop or fetch
// still running ends rather than writing to a closing form.
void frmRapor::closeEvent(QCloseEvent* event) {
    if (m_exchange) {
        m_exchange->cancel();
    }
    // A loop still running stops before its next line.
    mdlGenel::IptalIstendi = true;
    closeWait();
    event->accept();
}

// Needs at least five columns: it hides column 0 and sets the widths of columns 1 to 4. For
// example, the first pass (i=0) gives column 1 a width of 800 twips.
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

// The models are detached before rsKopuk1 is closed and replaced, so that no grid reads the list
// in between. Afterwards only the current tab's model gets it; with tab 2 current, models 0 and 1
// get null and model 2 gets the list. Every model is still refreshed, so the other grids show
// empty.
void frmRapor::CreateFields1() {
    for (ui::RecordsetModel* model : m_reportModels) {
        model->setRecordset(nullptr);
    }
    if (rsKopuk1.isOpen()) {
        rsKopuk1.close();
    }
    rsKopuk1 = reports::CreateFields1();
    // Only the grid of the tab shown takes the list (changing tabs makes it anew): a grid holds a header
    // section for every row it shows, which for a list of a million rows is megabytes a grid.
    for (std::size_t i = 0; i < m_reportModels.size(); ++i) {
        m_reportModels[i]->setRecordset(static_cast<int>(i) == SSTab1->currentIndex() ? &rsKopuk1 : nullptr);
        m_reportModels[i]->refresh();
    }
    for (QTableView* grid : {DataGrid2, DataGrid3}) {
        // The number column fits a whole number, "5321234567", in the grid's own font.
        grid->setColumnWidth(
            0, std::max(Twips(1100),
                        grid->fontMetrics().horizontalAdvance(QStringLiteral("5555555555")) + Twips(240)));
        // The second column gets a fixed width; only the number column adapts to the font.
        grid->setColumnWidth(1, Twips(1050));
    }
    DataGrid4->setColumnWidth(0, Twips(3200));
    DataGrid4->setColumnWidth(1, Twips(3200));
}

// CreateFields1 can throw while the list is rebuilt; here that throw becomes a message instead of
// leaving the handler.
void frmRapor::SSTab1_Click() {
    try {
        CreateFields1();
    } catch (const std::exception& error) {
        MsgBox(error.what());
    }
}

// All three models are refreshed, including the two with no list attached, which then show empty.
void frmRapor::refreshReportGrids() {
    for (ui::RecordsetModel* model : m_reportModels) {
        model->refresh();
    }
}

void frmRapor::show(const FetchMessage& message) {
    MsgBox(message.text, message.style, message.title);
}

// --- the wait form

void frmRapor::showWait() {
    // A failure to show the wait form is ignored; the fetch goes on without it.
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

// Like the other wait helpers, it does nothing when the wait form is not loaded.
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

FetchOutcome frmRapor::runFetch(const FetchRequest& request, QPushButton* cancel) {
    // A "Vazgeç" click before the request went out: nothing to ask.
    if (mdlGenel::IptalIstendi) {
        return {};
    }
    // requests::Wait may let the form be unloaded before it returns; the pointer tells afterwards
    // whether the form still exists.
    const QPointer<frmRapor> self(this);
    requests::Options options;
    // A fresh control for each fetch, stored in m_exchange so that "Vazgeç", closeEvent and the
    // destructor can cancel it.
    options.control = std::make_shared<http::ExchangeControl>();
    // The inputs that would start another fetch are off already; "Vazgeç" stays usable, under a busy cursor.
    options.keepEnabled = cancel;
    m_exchange = options.control;
    FetchOutcome outcome = requests::Wait<FetchOutcome>(
        this, [account = FetchAccount::current(), request] { return Fetch(account, request); }, options);
    // m_exchange is reset only if it still holds this fetch's control; a later fetch that replaced
    // it keeps its own.
    if (self && m_exchange == options.control) {
        m_exchange.reset();
    }
    return outcome;
}

void frmRapor::beginFetch() {
    // Cleared here, so a "Vazgeç" click between this call and runFetch (for example during
    // MesajMetniCek's DoEventsNow) still stops the request before it goes out.
    mdlGenel::IptalIstendi = false;
    m_fetching = true;
    // With the tab bar off, the tab cannot change, so CreateFields1 cannot replace rsKopuk1 during
    // a fetch. The "Vazgeç" buttons are not in this list and stay usable.
    SSTab1->tabBar()->setEnabled(false);
    for (QPushButton* button :
         {cmdRaporGoruntule_1, cmdMsgGoster, cmdRedZaGonder_1, cmdExceleGonder_1, cmdRaporGoruntule_2,
          cmdRedZaGonder_2, cmdExceleGonder_2, cmdRaporGoruntule_3, cmdMesajGoster, cmdExceleGonder_3}) {
        button->setEnabled(false);
    }
    DataGrid1->setEnabled(false);
}

void frmRapor::endFetch() {
    // Restores the same controls beginFetch switched off; the status check boxes are left to the
    // callers.
    m_fetching = false;
    SSTab1->tabBar()->setEnabled(true);
    for (QPushButton* button :
         {cmdRaporGoruntule_1, cmdMsgGoster, cmdRedZaGonder_1, cmdExceleGonder_1, cmdRaporGoruntule_2,
          cmdRedZaGonder_2, cmdExceleGonder_2, cmdRaporGoruntule_3, cmdMesajGoster, cmdExceleGonder_3}) {
        button->setEnabled(true);
    }
    DataGrid1->setEnabled(true);
}

// Returns the texts, or nullopt when the form went away, the user cancelled, the center refused
// (the refusal is shown), or the fetch failed (textsFailure is shown). On the packet tab,
// ErrorContextMessage moves from the browser context to the center context, so a failure message
// names the step that was reached.
std::optional<std::vector<std::string>> frmRapor::MesajMetniCek(const std::string& gsm,
                                                                const std::string& msgId, TextsTab tab) {
    const QPointer<frmRapor> self(this);
    try {
        if (tab == TextsTab::Packet) {
            mdlGenel::ErrorContextMessage = kContextBrowser;
        }
        const FetchRequest request = FetchRequest::texts(gsm, msgId, tab);
        DoEventsNow();
        if (!self) {
            return std::nullopt;
        }
        if (tab == TextsTab::Packet) {
            mdlGenel::ErrorContextMessage = kContextCenter;
        }
        FetchOutcome outcome = runFetch(request, tab == TextsTab::Packet ? cmdVazgec_1 : cmdVazgec_3);
        if (!self || mdlGenel::IptalIstendi) {
            return std::nullopt;
        }
        // A failed exchange and an answer without a text are failures of the fetch.
        if (outcome.kind == FetchOutcome::Kind::Dropped || outcome.kind == FetchOutcome::Kind::NoTexts) {
            // Turned into an exception so that these outcomes share the catch path and its
            // message.
            throw std::runtime_error(outcome.failure);
        }
        if (outcome.refusal) {
            show(outcome.refusal->message);
            return std::nullopt;
        }
        return std::move(outcome.texts);
    } catch (const std::exception& error) {
        if (self) {
            show(textsFailure(tab, error.what(), mdlGenel::ErrorContextMessage));
        }
        return std::nullopt;
    }
}

// --- buttons

void frmRapor::cmdRaporGoruntule_1_Click() {
    // Needs an open sent list with rows; otherwise the click does nothing.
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
        // The report is asked for by the msgid of the sent row that is current after the selection
        // above.
        m_packetTab->RaporCek(rsRapor1.text(currentSentRow(), "msgid"));
        if (!self) {
            return;
        }
        // The wait form is closed only on the path without an exception.
        closeWait();
    } catch (const std::exception& error) {
        if (!self) {
            return;
        }
        MsgBox(error.what());
    }
    // The packet tab's status boxes are switched on again whether the fetch ended normally or
    // failed, as long as the form still exists.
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
        m_rangeTab->RaporCek2();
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

// On a failing number it shows the warning and focuses the box. Because MsgBox can run events, the
// form is checked before the box is touched.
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
    // numberCheck may have shown a message box, during which the form could be unloaded.
    if (!self) {
        return;
    }
    beginFetch();
    m_numberTab->RaporCek3();
    if (self) {
        endFetch();
    }
}

// Moves rsKopuk1 to the grid's current row, using 1-based absolute positions. With no current
// index, row 0 is used, and a row past the end is clamped to the last record. For example, with 3
// records and current row 5, min(5, 2) + 1 gives position 3. Returns false on a closed or empty
// list.
bool frmRapor::currentReportRow(QTableView* grid) {
    if (!rsKopuk1.isOpen() || rsKopuk1.recordCount() == 0) {
        return false;
    }
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    rsKopuk1.setAbsolutePosition(std::min<long>(row, rsKopuk1.recordCount() - 1) + 1);
    return true;
}

// -1 when no row is current or the row lies beyond the list's record count.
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
    // The number comes from the current report row and the message ID from Text11;
    // currentReportRow has positioned the list first.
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
    // On this tab the number comes from the checked text box, and the other value from kFieldGsmNo
    // of the current report row.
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

// Returns an empty string when the dialog is cancelled, when no file is chosen, or when the form
// (and with it the dialog) was deleted during exec.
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
    // Deleted explicitly once read, so that dialogs do not pile up under the form on repeated
    // exports.
    delete dialog;
    return path;
}

// The checks run first, then the user's confirmation and the file path. Next comes a copy of the
// shown rows, made while the form is busy, which is then written to Excel. After a completed
// export the form unloads itself. Every message box and event pump is followed by a check that the
// form still exists.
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
        // bof and eof together mean the list has no current row, that is, nothing has been fetched
        // into it.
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
        // Anything but Yes cancels. The form is checked as well, since the message box runs
        // events.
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
        // This counts the rows that pass the current filter.
        if (rsKopuk1.recordCount() == 0) {
            MsgBox(kMsgNothingToExport, vbInformation, uyari);
            return;
        }
        // Nothing may start another loop or change the filter while the rows are copied; a "Vazgeç" click
        // still stops the copy.
        setBusy(true);
        // Only button 1 gives the copy a yield. That yield runs events and throws FormGone once
        // the form is gone, which the inner catch turns into a quiet return.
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
        // When no copy comes back the export is skipped, but the steps below still close the wait
        // form and unload the report form.
        if (copy) {
            const std::vector<std::string> names = ExportColumnNames(*copy);
            showWait();
            DoEventsNow();
            // The copy is this handler's own: the export goes on even if the form went meanwhile.
            mdlGenel::ExportToExcel(*copy, path, names);
            DoEventsNow();
        }
        // The busy state is not undone on this path, because the form is unloaded right after.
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
        // Undone only if it was set, so a failure before the copy does not call endFetch.
        if (busy) {
            setBusy(false);
        }
        // Button 1 prefixes a fixed text, while the other buttons prefix the step recorded in
        // ErrorContextMessage.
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
        // The old filter is cleared before the new one is set; an empty result from StatusFilter
        // is set as it stands.
        rsKopuk1.setFilter({});
        rsKopuk1.setFilter(StatusFilter(ticked));
    } catch (const std::exception& error) {
        MsgBox(error.what());
    }
    // The grids are refreshed even when setting the filter failed, so they show the list's current
    // state.
    refreshReportGrids();
}

// Gathers each distinct number among the rejected and timed-out rows into a comma-ended list, for
// example "5321234567,5331234567,". It puts this list into the sender form's Text1, shows that
// form and unloads this one. The tab's "Vazgeç" stays off while the numbers are gathered.
void frmRapor::cmdRedZaGonder_Click(int tab) {
    QPushButton* cancel = tab == TabPacket ? cmdVazgec_1 : cmdVazgec_2;
    if (tab == TabDateRange) {
        // Only the date-range button clears this step text, which is appended to the error message
        // in the catch.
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
        // The resend filter may leave no rows even when the list had some; the click then ends
        // with the filtered rows on screen.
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
        // The count above guarantees that moveFirst lands on a row, so the first number can be
        // read before the loop.
        std::string last = std::string(rsKopuk1.field(kFieldGsmNo).text());
        numbers.addNew({last});
        numbers.updateBatch();
        // The list is sorted by number, so equal numbers are adjacent and a comparison with the
        // previous one is enough to drop duplicates.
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
        // The sender form is loaded before its number box is looked up; a missing box only leaves
        // the text unset.
        QWidget* sender = forms::Load(send::kSenderFormName);
        if (auto* box = sender->findChild<send::NumberBox*>("Text1")) {
            box->setText(QString::fromStdString(output));
        }
        forms::Show(send::kSenderFormName);
        // forms::Show may run events, so the report form unloads itself only if it still exists.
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

// The caption decides the action. "Vazgeç" sets the cancel flag, cancels a pending fetch and turns
// the button into "Kapat"; "Kapat" unloads the form. Any other caption does nothing.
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
        QPushButton* cancel = SSTab1->currentIndex() == TabPacket      ? cmdVazgec_1
                              : SSTab1->currentIndex() == TabDateRange ? cmdVazgec_2
                                                                       : cmdVazgec_3;
        // Only while the button still reads "Vazgeç": a second Escape after a cancel does nothing
        // until the fetch ends.
        if (cancel->text() == fromUtf8(kCaptionCancel)) {
            cmdVazgec_Click(cancel);
        }
        return;
    }
    forms::Unload(kReportFormName);
    closeWait();
}

// The registry builds a new frmRapor through this factory whenever the form is loaded by its name.
void RegisterReportForms() {
    forms::RegisterForm(kReportFormName, [] { return std::make_unique<frmRapor>(); });
}

} // namespace reports
