/*
 * Builds the login dialog and runs one login attempt per click. The constructor lays out the
 * controls and wires both buttons, then calls Form_Load, which fills the fields from the shared
 * account state. btnOturumAc_Click checks the input and locks the dialog. It asks the gateway for
 * the account's information on a worker through requests::Wait and classifies the answer. On an
 * accepted login it saves or clears the stored account, writes the program-wide account, shows the
 * form set by SetTargetForm and unloads itself. SetTargetForm must therefore be called before the
 * click for a form to follow the login.
 */
#include "dialogs/frmGiris.h"

#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "dialogs/ControlNames.h"
#include "dialogs/FormKeys.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/LoginLogic.h"
#include "dialogs/Pictures.h"
#include "gateway/Gateway.h"
#include "store/AccountStore.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace dialogs {

namespace {

QString fromUtf8(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

frmGiris::frmGiris(QWidget* parent)
    : QWidget(parent), m_lblUserName(new QLabel(fromUtf8("Kullanıcı adı:"), this)),
      m_txtUserName(new QLineEdit(this)), m_lblPassWord(new QLabel(fromUtf8("Parola:"), this)),
      m_txtPassWord(new QLineEdit(this)), m_lblClientKodu(new QLabel(fromUtf8("Client kodu:"), this)),
      m_txtClientKodu(new QLineEdit(this)), m_frame1(new QFrame(this)),
      m_chkKaydet(new QCheckBox(fromUtf8("Kullanıcı bilgilerimi kaydet"), m_frame1)),
      m_imgInfo(new QLabel(this)), m_imgHour(new QLabel(this)),
      m_btnOturumAc(new QPushButton(fromUtf8("Oturum Aç"), this)),
      m_btnVazgec(new QPushButton(fromUtf8("Vazgeç"), this)) {
    setObjectName(kLoginFormName);
    setWindowTitle(fromUtf8(kLoginCaption));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedSize(TwipsSize(4935, 2715));

    m_lblUserName->setObjectName("lblUserName");
    m_lblUserName->setGeometry(TwipsRect(120, 165, 1380, 285));
    m_txtUserName->setObjectName("txtUserName");
    m_txtUserName->setGeometry(TwipsRect(1500, 120, 2220, 330));
    m_lblPassWord->setObjectName("lblPassWord");
    m_lblPassWord->setGeometry(TwipsRect(120, 555, 1380, 285));
    m_txtPassWord->setObjectName("txtPassWord");
    m_txtPassWord->setGeometry(TwipsRect(1500, 510, 2220, 330));
    m_txtPassWord->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the style's own mask character.
    m_txtPassWord->setStyleSheet("lineedit-password-character: 42");
    m_lblClientKodu->setObjectName("lblClientKodu");
    m_lblClientKodu->setGeometry(TwipsRect(120, 945, 1380, 285));
    m_txtClientKodu->setObjectName("txtClientKodu");
    m_txtClientKodu->setGeometry(TwipsRect(1500, 900, 2220, 330));
    m_frame1->setObjectName("Frame1");
    m_frame1->setFrameShape(QFrame::StyledPanel);
    m_frame1->setGeometry(TwipsRect(120, 1320, 3600, 480));
    // The check box is a child of m_frame1, so its rectangle is measured from the frame's corner,
    // not the form's.
    m_chkKaydet->setObjectName("chkKaydet");
    m_chkKaydet->setGeometry(TwipsRect(90, 90, 3420, 300));

    m_imgInfo->setObjectName("imgInfo");
    m_imgInfo->setPixmap(InfoPicture(32));
    m_imgInfo->setGeometry(TwipsRect(3960, 300, 600, 600));
    // Both pictures share one rectangle; Form_Load and setBusy keep exactly one of them visible,
    // the information picture at rest and the hourglass while busy.
    m_imgHour->setObjectName("imgHour");
    m_imgHour->setPixmap(HourglassPicture(32));
    m_imgHour->setGeometry(TwipsRect(3960, 300, 600, 600));

    m_btnOturumAc->setObjectName("btnOturumAc");
    m_btnOturumAc->setGeometry(TwipsRect(1500, 2025, 1560, 465));
    m_btnVazgec->setObjectName("btnVazgec");
    m_btnVazgec->setGeometry(TwipsRect(3180, 2025, 1560, 465));

    SetFormKeys(this, m_btnOturumAc, ClickOf(m_btnVazgec));
    NameControls(this);

    connect(m_btnOturumAc, &QPushButton::clicked, this, &frmGiris::btnOturumAc_Click);
    connect(m_btnVazgec, &QPushButton::clicked, this, &frmGiris::btnVazgec_Click);

    // Form_Load runs at construction, so the fields show the account state as it was then; later
    // changes to the globals do not reach an open dialog.
    Form_Load();
}

void frmGiris::Form_Load() {
    // This first placement happens before the window has a frame; showEvent places the form again
    // once it is shown.
    PinFormTopRight(this);
    m_imgInfo->setVisible(true);
    m_imgHour->setVisible(false);
    const bool internet = mdlGenel::GatewayKind == mdlGenel::GatewayTavrilo;
    // With the internet gateway the client code row is shown and enabled; with GatewayNettaro it
    // is hidden and disabled; any other kind leaves the row as built, visible and enabled.
    if (internet || mdlGenel::GatewayKind == mdlGenel::GatewayNettaro) {
        m_lblClientKodu->setVisible(internet);
        m_txtClientKodu->setVisible(internet);
        m_txtClientKodu->setEnabled(internet);
    }
    // A stored account whose password could not be had (no Secret Service, a locked keyring, a refused
    // password) comes back with its user name and client code; the password is always typed again.
    m_txtUserName->setText(QString::fromStdString(mdlGenel::AccountUser));
    // The client code is prefilled only where the row is shown.
    if (internet) {
        m_txtClientKodu->setText(QString::fromStdString(mdlGenel::AccountClientCode));
    }
    // A stored account asks to be stored again: the box shows what the settings row says.
    m_chkKaydet->setChecked(mdlGenel::AccountSaveFlag == "1");
}

void frmGiris::Form_Activate() {
    // Called on every show and every activation, so returning to the dialog always puts the cursor
    // back in the user name field.
    m_txtUserName->setFocus();
}

void frmGiris::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_placedShown) {
        // The window's frame is known only once it is shown.
        m_placedShown = true;
        PinFormTopRight(this);
    }
    Form_Activate();
}

void frmGiris::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange arrives both when the window gains and when it loses activation;
    // isActiveWindow keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Form_Activate();
    } else if (event->type() == QEvent::WindowStateChange &&
               (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // The dialog keeps its one size.
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    }
}

void frmGiris::SetTargetForm(const std::string& formName) {
    m_targetForm = formName;
}

void frmGiris::btnVazgec_Click() {
    unloadSelf();
}

void frmGiris::unloadSelf() {
    if (forms::Find(kLoginFormName) == this) {
        forms::Unload(kLoginFormName);
    } else {
        close();
    }
}

void frmGiris::setBusy(bool busy) {
    m_imgInfo->setVisible(!busy);
    m_imgHour->setVisible(busy);
    // Both buttons are disabled, so no second request or cancel can start while an answer is
    // awaited.
    m_btnOturumAc->setEnabled(!busy);
    m_btnVazgec->setEnabled(!busy);
}

void frmGiris::btnOturumAc_Click() {
    // requests::Wait and MsgBox can run events during which the dialog may be unloaded; after each
    // such call the guard is checked, and the method returns without touching any member if it is
    // null.
    const QPointer<frmGiris> self(this);
    try {
        const std::string user = m_txtUserName->text().toStdString();
        const std::string password = m_txtPassWord->text().toStdString();
        const std::string clientCode = m_txtClientKodu->text().toStdString();
        // Only the user name and password are required here; an empty client code is sent as
        // typed.
        if (IsMissingLoginValue(user) || IsMissingLoginValue(password)) {
            MsgBox(kLoginMissingInput, vbCritical, kLoginTitle);
            m_txtUserName->setFocus();
            return;
        }

        setBusy(true);

        // The kind is copied once, so the storing and the internet test below use the same kind
        // the request was made for.
        const std::string kind = mdlGenel::GatewayKind;
        std::string answer;
        // For any other gateway kind no request is made, and the empty answer goes to
        // ClassifyLoginAnswer as it is.
        if (kind == mdlGenel::GatewayTavrilo || kind == mdlGenel::GatewayNettaro) {
            answer = requests::Wait<std::string>(
                this,
                [url = mdlGenel::GatewayUrl, name = LoginRequestName(kind, user, clientCode), password] {
                    gateway::Gateway client(url);
                    return client.GetInfo(name, password);
                });
        }
        if (!self) {
            return;
        }

        const LoginOutcome outcome = ClassifyLoginAnswer(answer);
        if (outcome != LoginOutcome::Accepted) {
            // A null message means that outcome is shown without a box.
            if (const char* message = LoginOutcomeMessage(outcome)) {
                MsgBox(message, vbCritical, kLoginTitle);
            }
            if (!self) {
                return;
            }
            // Only wrong credentials move the focus back; other refusals leave it where it was.
            if (outcome == LoginOutcome::WrongCredentials) {
                m_txtUserName->setFocus();
            }
            setBusy(false);
            return;
        }

        const bool internet = kind == mdlGenel::GatewayTavrilo;
        bool keptForThisRun = false;
        // The inner block ends the quiet scope before TakeSecretNotice is asked. A true answer
        // means the password could not be stored and is kept for this run only; that message is
        // shown after the globals are set.
        if (m_chkKaydet->isChecked()) {
            {
                // Should the password not be storable, the dialog says so itself, once the login is done.
                const store::QuietSecretNotice quiet;
                store::SaveAccount(user, password, internet ? clientCode : std::string(), "1", kind,
                                   mdlGenel::GatewayUrl);
            }
            keptForThisRun = store::TakeSecretNotice();
            mdlGenel::AccountSaveFlag = "1";
        } else {
            // Unchecking clears the stored user, password and client code and writes the flag "0",
            // but still records the gateway kind and address.
            store::SaveAccount("", "", "", "0", kind, mdlGenel::GatewayUrl);
            mdlGenel::AccountSaveFlag = "0";
        }
        // The program-wide account changes only after an accepted answer, and the password is set
        // even when it was not stored.
        mdlGenel::AccountUser = user;
        if (internet) {
            mdlGenel::AccountClientCode = clientCode;
        }
        mdlGenel::AccountPassword = password;
        if (keptForThisRun) {
            MsgBox(kLoginKeptForThisRunMessage, vbExclamation, kLoginTitle);
            if (!self) {
                return;
            }
        }

        // The name is copied because showing the target may unload this dialog and its member with
        // it; the guard then skips unloadSelf.
        const std::string target = m_targetForm;
        if (!target.empty()) {
            forms::Show(target);
        }
        if (self) {
            unloadSelf();
        }
    } catch (const std::exception& failure) {
        // The hourglass stays and the buttons stay off until the dialog is closed.
        MsgBox(failure.what(), vbOKOnly, kDefaultMsgBoxTitle);
    }
}

} // namespace dialogs
