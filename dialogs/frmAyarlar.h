#pragma once

// The settings dialog: the sibling address book, the gateway and its account, and the incoming-SMS account
// with its poll period. Accounts are tried online before they are stored; passwords go to the Secret Service.

#include <QWidget>

#include "dialogs/SettingsLogic.h"

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace dialogs {

// How the dialog asks for the sibling address book's file: (title, start folder, filter) → the chosen path,
// or the empty text when the user cancels. Tests answer it; an empty function puts the real dialog back.
using FileOpenFunction = std::function<std::string(const std::string& title, const std::string& folder,
                                                   const std::string& filter)>;
FileOpenFunction SetFileOpenFunction(FileOpenFunction function);

// The file dialog's filter for the sibling address book.
inline constexpr const char* kDalvestaBookFilter = "Dalvesta telefon defteri (*.db)";
// The title of the dialog that finds the Dalvesta book.
inline constexpr const char* kOpenDialogTitle = "Aç";

class frmAyarlar final : public QWidget {
    Q_OBJECT
public:
    explicit frmAyarlar(QWidget* parent = nullptr);
    frmAyarlar(const frmAyarlar&) = delete;
    frmAyarlar& operator=(const frmAyarlar&) = delete;

    void cmdKaydet_Click();
    void cmdVazgec_Click();
    void cmdGozat_Click();
    // The chosen file, or the empty text.
    std::string GetAccessFileToOpen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Form_Load();
    void optAnaHesap_Click();
    void optNettaro_Click();
    void chkTeldefKullan_Click();
    void useInternetAccount(bool internet);
    void stopAt(QWidget* focus, int tab = -1);
    void restartPolling();
    // The answer of the account request to that address; the window keeps running meanwhile.
    std::string tryAccount(const std::string& url, const std::string& name, const std::string& password);

    QTabWidget* m_tabs;
    // Tab 0
    QGroupBox* m_frame4;
    QCheckBox* m_chkTeldefKullan;
    QLineEdit* m_txtTeldefYolu;
    QPushButton* m_cmdGozat;
    QGroupBox* m_frame3;
    QRadioButton* m_optAnaHesap;
    QRadioButton* m_optNettaro;
    QLineEdit* m_txtNettaroYolu;
    // Tab 1
    QLineEdit* m_txtUserName_m;
    QLineEdit* m_txtPassWord_m;
    QLineEdit* m_txtClientKodu_m;
    QCheckBox* m_chkKaydet_m;
    QLineEdit* m_txtUserName_i;
    QLineEdit* m_txtPassWord_i;
    QCheckBox* m_chkKaydet_i;
    // Tab 2
    QCheckBox* m_chkIntKullan;
    QLineEdit* m_txtIntKullanici;
    QLineEdit* m_txtIntSifre;
    QLineEdit* m_txtIntPeriyot;

    QPushButton* m_cmdKaydet;
    QPushButton* m_cmdVazgec;

    std::string m_teldefFlag = "0";
    std::string m_interactiveFlag = "0";
    // The stored period as the box showed it on opening; kept when the box is saved unedited.
    std::optional<ShownPeriod> m_shownPeriod;
    std::string m_saveFlagInternet = "0";
    std::string m_saveFlagIntranet = "0";
    bool m_saving = false;
};

} // namespace dialogs
