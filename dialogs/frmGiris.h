#pragma once

// The login dialog: asks for the account of the gateway in use, tries it on the message center, stores it
// when asked to, makes it the program-wide account and then shows the form the user asked for.

#include <QWidget>

#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dialogs {

inline constexpr const char* kLoginFormName = "frmGiris";
inline constexpr const char* kLoginCaption = "Tavrilo - Kullanıcı girişi";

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

} // namespace dialogs
