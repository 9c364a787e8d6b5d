#pragma once

// The report form: the report of one sent packet, the reports of a date range and the messages sent to one
// number, each on its own tab over the one report list; the status filters, the message texts and the
// resend of the rejected or timed-out numbers.

#include "platform/db/Recordset.h"
#include "reports/ReportAnswers.h"
#include "reports/ReportFetch.h"
#include "reports/ReportStatus.h"
#include "reports/ReportTabs.h"
#include "reports/SentList.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemModel;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace http {
class ExchangeControl;
}
namespace ui {
class RecordsetModel;
class WebPane;
} // namespace ui

namespace reports {

class DateRangeTab;
class NumberTab;
class PacketTab;
class SentListModel;

inline constexpr const char* kReportFormName = "frmRapor";
inline constexpr const char* kReportCaption = "Tavrilo - Rapor görüntüleme";
inline constexpr const char* kMsgFetchFirst = "Önce Rapor Çekmelisiniz";
inline constexpr const char* kMsgCheckGsmNo = "GSMNo Alanını Kontrol Ediniz";
inline constexpr const char* kCaptionCancel = "Vazgeç";
inline constexpr const char* kCaptionClose = "Kapat";

// The filter of the four status boxes of a tab (pending, delivered, timed out, rejected): the ticked
// statuses joined by " OR "; empty when none is ticked, which shows every row.
std::string StatusFilter(const std::array<bool, 4>& ticked);

// The number check of the by-number tab: ten characters, the first of them "5".
bool GsmNoPasses(const QString& text);

class frmRapor final : public QWidget, private ReportHost {
    Q_OBJECT

public:
    explicit frmRapor(QWidget* parent = nullptr);
    ~frmRapor() override;
    frmRapor(const frmRapor&) = delete;
    frmRapor& operator=(const frmRapor&) = delete;

    // The report list all three report grids show.
    db::Recordset& reportList() override { return rsKopuk1; }
    // The sent-message list the packet tab's upper grid shows.
    SentList& sentList() { return rsRapor1; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum Tab { TabPacket = 0, TabDateRange = 1, TabNumber = 2 };

    void Form_Load();
    void Grid1Ayar();
    void CreateFields1() override;
    void SSTab1_Click();

    void cmdRaporGoruntule_1_Click();
    void cmdRaporGoruntule_2_Click();
    void cmdRaporGoruntule_3_Click();
    void cmdMsgGoster_Click();
    void cmdMesajGoster_Click();
    void cmdRedZaGonder_Click(int tab);
    // The "Excel'e gönder" button of tab 1, 2 or 3.
    void cmdExceleGonder_Click(int button);
    // The workbook file the user picks in the save dialog, or empty when the dialog is cancelled.
    std::string GetExcelFileToSave();
    void cmdVazgec_Click(QPushButton* button);
    void Check_Click(int tab);

    // The texts sent to gsm in packet msgId; nullopt after a failure, whose message is already shown.
    std::optional<std::vector<std::string>> MesajMetniCek(const std::string& gsm, const std::string& msgId,
                                                          TextsTab tab);

    // Runs one fetch on the request runner while the window keeps running, its inputs off but the tab's
    // cancel button; a "Vazgeç" click or the form's closing cancels it.
    FetchOutcome runFetch(const FetchRequest& request, QPushButton* cancel) override;
    // While a fetch runs, the tab bar and every report button are off; the "Vazgeç" buttons stay usable.
    void beginFetch();
    void endFetch();
    // The wait form's parts the fetches drive; each does nothing when it is not loaded.
    void showWait() override;
    void closeWait() override;
    void waitStatus(std::string_view text) override;
    void waitRate(bool labelVisible, bool rateVisible) override;
    void waitTimer(bool on) override;
    void refreshReportGrids() override;
    bool currentReportRow(QTableView* grid);
    // The row of the sent-message list the packet tab's grid has current; -1 when none.
    int currentSentRow() const;
    bool numberCheck();
    void show(const FetchMessage& message) override;

    QTabWidget* SSTab1;
    PacketTab* m_packetTab;
    DateRangeTab* m_rangeTab;
    NumberTab* m_numberTab;
    // The controls of the tabs the form drives.
    // tab 0
    QTableView* DataGrid1;
    QTableView* DataGrid2;
    QLineEdit* Text11;
    std::array<QCheckBox*, 4> m_checks0{}; // Check1 .. Check4
    QPushButton* cmdRaporGoruntule_1;
    QPushButton* cmdMsgGoster;
    QPushButton* cmdRedZaGonder_1;
    QPushButton* cmdExceleGonder_1;
    QPushButton* cmdVazgec_1;
    // tab 1
    QDateEdit* DTPicker1;
    QDateEdit* DTPicker2;
    QPushButton* cmdRaporGoruntule_2;
    QTableView* DataGrid3;
    std::array<QCheckBox*, 4> m_checks1{}; // Check5 .. Check8
    QPushButton* cmdRedZaGonder_2;
    QPushButton* cmdExceleGonder_2;
    QPushButton* cmdVazgec_2;
    // tab 2
    QDateEdit* DTPicker3;
    QDateEdit* DTPicker4;
    QLineEdit* txtGSMNo;
    QPushButton* cmdRaporGoruntule_3;
    QTableView* DataGrid4;
    QPushButton* cmdMesajGoster;
    QPushButton* cmdExceleGonder_3;
    QPushButton* cmdVazgec_3;

    ui::WebPane* WebBrowser1;

    SentList rsRapor1;
    db::Recordset rsKopuk1;
    SentListModel* m_sentModel;
    std::array<ui::RecordsetModel*, 3> m_reportModels{}; // DataGrid2, DataGrid3, DataGrid4
    QAbstractItemModel* m_grid4Captions;

    std::shared_ptr<http::ExchangeControl> m_exchange;
    bool m_placedShown = false;
    // A fetch or an export is running: Escape cancels it instead of closing the form.
    bool m_fetching = false;
    void Form_Escape();
};

// Registers the report form with the form registry under its name.
void RegisterReportForms();

} // namespace reports
