#pragma once

// The login dialog: asks for the account of the gateway in use, tries it on the message center, stores it
// when asked to, makes it the program-wide account and then shows the form the user asked for.

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dialogs {

inline constexpr const char* kLoginFormName = "frmGiris";
inline constexpr const char* kLoginCaption = "Tavrilo - Kullanıcı girişi";

// How an accepted account is stored: user, password, client code, save flag ("1" or "0"), gateway kind and
// gateway URL. Failures are thrown and shown by the dialog.
using SaveAccountFunction = std::function<void(
    const std::string& user, const std::string& password, const std::string& clientCode,
    const std::string& saveFlag, const std::string& gatewayKind, const std::string& gatewayUrl)>;

// Replaces how the dialog stores an account; returns the one in force before.
SaveAccountFunction SetSaveAccountFunction(SaveAccountFunction function);

class frmGiris final : public QWidget {
    Q_OBJECT
public:
    explicit frmGiris(QWidget* parent = nullptr);
    frmGiris(const frmGiris&) = delete;
    frmGiris& operator=(const frmGiris&) = delete;

    // The form shown after a successful login; a later call replaces an earlier one.
    void SetTargetForm(const std::string& formName);
    const std::string& targetForm() const { return m_targetForm; }

    void btnOturumAc_Click();
    void btnVazgec_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Form_Load();
    void Form_Activate();
    void setBusy(bool busy);
    void unloadSelf();

    QLabel* m_lblUserName;
    QLineEdit* m_txtUserName;
    QLabel* m_lblPassWord;
    QLineEdit* m_txtPassWord;
    QLabel* m_lblClientKodu;
    QLineEdit* m_txtClientKodu;
    QFrame* m_frame1;
    QCheckBox* m_chkKaydet;
    QLabel* m_imgInfo;
    QLabel* m_imgHour;
    QPushButton* m_btnOturumAc;
    QPushButton* m_btnVazgec;
    std::string m_targetForm;
    bool m_placedShown = false;
};

// Hands the target form to the login dialog when it is loaded; does nothing otherwise.
void SetLoginTargetForm(const std::string& formName);

} // namespace dialogs
