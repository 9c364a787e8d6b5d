/*
 * Builds the fixed-size settings form in code, fills it from the parameter store and the mdlGenel
 * account globals, and on save checks each setting and writes it back. The constructor creates
 * every control through small helpers that place them in twips, wires the signals, and calls
 * Form_Load last. cmdKaydet_Click works in a fixed order: address book, incoming-SMS account,
 * gateway account, then a restart of the polling form. It stops at the first rejected value and
 * moves focus to its box; sections before that point have already been written. Account checks
 * wait on the network through requests::Wait while the window keeps running, so each later step
 * first checks a QPointer to the form.
 */
#include "dialogs/frmAyarlar.h"

#include "common/FormRegistry.h"
#include "common/HostTexts.h"
#include "common/MsgBox.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "common/WebAddresses.h"
#include "dialogs/ControlNames.h"
#include "dialogs/FormKeys.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/LoginLogic.h"
#include "dialogs/SettingsLogic.h"
#include "gateway/Answers.h"
#include "gateway/Gateway.h"
#include "inbox/mdlInteraktif.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace dialogs {

namespace {

// The polling form the dialog restarts after a save.
constexpr const char* kPollingFormName = "frmSMSGelenKutusu";

// Captions here hold Turkish letters written as UTF-8 in the source, and this decodes them as
// UTF-8.
QString fromUtf8(const char* text) {
    return QString::fromUtf8(text);
}

// A single process-wide slot, created on first use and empty until SetFileOpenFunction fills it;
// while it is empty GetAccessFileToOpen shows the real dialog.
FileOpenFunction& fileOpenFunction() {
    static FileOpenFunction function;
    return function;
}

// The box's text as UTF-8, the form in which the store and the gateway calls receive it.
std::string text(const QLineEdit* box) {
    return box->text().toStdString();
}

// Each helper creates a child of `parent`, which then owns and deletes it, names it, and converts
// twips coordinates to pixels through TwipsRect.
QLabel* label(const char* caption, const char* name, QWidget* parent, int x, int y, int w, int h) {
    auto* l = new QLabel(fromUtf8(caption), parent);
    l->setObjectName(name);
    l->setGeometry(TwipsRect(x, y, w, h));
    return l;
}

// Every text box is 315 twips high. Password boxes hide what is typed and draw each character as
// code 42, the asterisk.
QLineEdit* box(const char* name, QWidget* parent, int x, int y, int w, bool password = false) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    b->setGeometry(TwipsRect(x, y, w, 315));
    if (password) {
        b->setEchoMode(QLineEdit::Password);
        b->setStyleSheet("lineedit-password-character: 42");
    }
    return b;
}

// A titled group box, used as the frame that holds a tab's related controls.
QGroupBox* frame(const char* caption, const char* name, QWidget* parent, int x, int y, int w, int h) {
    auto* f = new QGroupBox(fromUtf8(caption), parent);
    f->setObjectName(name);
    f->setGeometry(TwipsRect(x, y, w, h));
    return f;
}

// Works for any button class whose constructor takes (caption, parent), which here means push
// buttons, check boxes and radio buttons.
template <typename Button>
Button* button(const char* caption, const char* name, QWidget* parent, int x, int y, int w, int h) {
    auto* b = new Button(fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setGeometry(TwipsRect(x, y, w, h));
    return b;
}

} // namespace

// Hands back the function it replaces, so a test can put the earlier one back when it is done.
FileOpenFunction SetFileOpenFunction(FileOpenFunction function) {
    FileOpenFunction previous = std::move(fileOpenFunction());
    fileOpenFunction() = std::move(function);
    return previous;
}

// Form_Load runs only after every control exists, signals are connected and keys are set, because
// it writes into those controls.
frmAyarlar::frmAyarlar(QWidget* parent) : QWidget(parent) {
    setObjectName(kSettingsFormName);
    setWindowTitle(fromUtf8(kSettingsCaption));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedSize(TwipsSize(6030, 5175));
    // The dialog's fixed size was laid out for an 8-point face; a larger desktop font would cut its captions.
    QFont small = font();
    // pointSize() is -1 when the font is sized in pixels, and then 8 is used. The rest caps the
    // size at 8: a 10-point desktop font becomes 8, while a 7-point one stays 7.
    small.setPointSize(std::min(small.pointSize() > 0 ? small.pointSize() : 8, 8));
    setFont(small);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("SSTab1");
    m_tabs->setGeometry(TwipsRect(90, 90, 5850, 4320));
    // All four tabs in view, as narrow as their captions allow.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideRight);
    m_tabs->setStyleSheet("QTabBar::tab { padding: 3px 5px; }");
    auto* general = new QWidget;
    auto* accounts = new QWidget;
    auto* inbox = new QWidget;
    auto* reminder = new QWidget;
    m_tabs->addTab(general, fromUtf8("Genel"));
    m_tabs->addTab(accounts, fromUtf8("Kullanıcı hesapları"));
    m_tabs->addTab(inbox, fromUtf8("SMS Gelen kutusu"));
    m_tabs->addTab(reminder, fromUtf8("Randevu Hatırlatma"));

    // Tab 0: the sibling address book and the gateway.
    m_frame4 = frame("Dalvesta telefon defteri", "Frame4", general, 90, 60, 5550, 1500);
    m_chkTeldefKullan = button<QCheckBox>("Mesaj gönderirken Dalvesta telefon defteri kayıtlarını da kullan.",
                                          "chkTeldefKullan", m_frame4, 120, 300, 5310, 300);
    label("Dalvesta veri dosyası :", "Label4", m_frame4, 120, 720, 5310, 285);
    m_txtTeldefYolu = box("txtTeldefYolu", m_frame4, 120, 1020, 4230);
    // The path box and its browse button start disabled. Form_Load and chkTeldefKullan_Click
    // enable them when the address-book box is ticked.
    m_txtTeldefYolu->setEnabled(false);
    m_cmdGozat = button<QPushButton>("Gözat", "cmdGozat", m_frame4, 4440, 990, 990, 375);
    m_cmdGozat->setEnabled(false);
    m_frame3 = frame("SMS Gateway", "Frame3", general, 90, 1650, 5550, 2160);
    // Both radio buttons share m_frame3 as parent, so Qt's automatic exclusivity lets only one of
    // them be checked.
    m_optAnaHesap = button<QRadioButton>("Mesajları Tavrilo kullanıcı hesabıyla gönder", "optAnaHesap",
                                         m_frame3, 120, 300, 5310, 300);
    m_optNettaro = button<QRadioButton>("Mesajları Nettaro kullanıcı hesabıyla gönder", "optNettaro",
                                        m_frame3, 120, 660, 5310, 300);
    label("Nettaro adresi:", "Label5", m_frame3, 120, 1080, 1400, 285);
    m_txtNettaroYolu = box("txtNettaroYolu", m_frame3, 1560, 1035, 3870);
    label("Örn: http://sunucu/nettaro/gateway.asp ya da http://192.168.1.10/nettaro/gateway.asp", "Label7",
          m_frame3, 120, 1440, 5310, 600)
        ->setWordWrap(true);

    // Tab 1: the two accounts.
    auto* frame1 = frame("Vermasto kullanıcı hesabı", "Frame1", accounts, 90, 60, 5550, 1860);
    label("Kullanıcı adı:", "lblUserName", frame1, 120, 360, 1500, 285);
    m_txtUserName_m = box("txtUserName_m", frame1, 1680, 315, 3000);
    label("Parola:", "lblPassWord", frame1, 120, 735, 1500, 285);
    m_txtPassWord_m = box("txtPassWord_m", frame1, 1680, 690, 3000, true);
    label("Client kodu:", "Label1", frame1, 120, 1110, 1500, 285);
    m_txtClientKodu_m = box("txtClientKodu_m", frame1, 1680, 1065, 3000);
    m_chkKaydet_m = button<QCheckBox>("Bilgilerimi kaydet", "chkKaydet_m", frame1, 1680, 1440, 3000, 300);
    auto* frame2 = frame("Nettaro kullanıcı hesabı", "Frame2", accounts, 90, 2010, 5550, 1500);
    label("Kullanıcı adı:", "Label2", frame2, 120, 360, 1500, 285);
    m_txtUserName_i = box("txtUserName_i", frame2, 1680, 315, 3000);
    label("Parola:", "Label3", frame2, 120, 735, 1500, 285);
    m_txtPassWord_i = box("txtPassWord_i", frame2, 1680, 690, 3000, true);
    m_chkKaydet_i = button<QCheckBox>("Bilgilerimi kaydet", "chkKaydet_i", frame2, 1680, 1080, 3000, 300);

    // Tab 2: the incoming-SMS account.
    auto* frame5 = frame("", "Frame5", inbox, 90, 60, 5550, 1200);
    // The temporary std::string lives until the end of the full expression, so c_str() stays valid
    // for the whole label call.
    label(("İnteraktif SMS hesabınıza gelen mesajları " + mdlGenel::HostLocative() + " görebilirsiniz.")
              .c_str(),
          "Label6", frame5, 120, 180, 5310, 450)
        ->setWordWrap(true);
    m_chkIntKullan = button<QCheckBox>(
        ("İnteraktif SMS hesabıma gelen mesajlar " + mdlGenel::HostName() + " içinde görünsün.").c_str(),
        "chkIntKullan", frame5, 120, 750, 5310, 300);
    auto* frame6 = frame("Kullanıcı ayarları", "Frame6", inbox, 90, 1350, 5550, 2100);
    label("Kullanıcı adı :", "Label8", frame6, 120, 360, 1500, 285);
    m_txtIntKullanici = box("txtIntKullanici", frame6, 1680, 315, 3000);
    label("Parola :", "Label9", frame6, 120, 735, 1500, 285);
    m_txtIntSifre = box("txtIntSifre", frame6, 1680, 690, 3000, true);
    label("İnteraktif SMS hesabımı her ", "Label10", frame6, 120, 1200, 2700, 285);
    m_txtIntPeriyot = box("txtIntPeriyot", frame6, 2820, 1155, 600);
    label("dakikada bir kontrol et.", "Label11", frame6, 3480, 1200, 1950, 285);

    // Tab 3: appointment reminders, never offered.
    auto* frame7 = frame("", "Frame7", reminder, 90, 60, 5550, 900);
    label("Takviminize kaydettiğiniz randevularının, GSM nuamaranıza SMS mesajı olarak gönderilmesini "
          "sağlayabilirsiniz.",
          "Label12", frame7, 120, 180, 5310, 600)
        ->setWordWrap(true);
    auto* frame8 = frame("", "Frame8", reminder, 90, 1050, 5550, 1800);
    button<QCheckBox>("Takvim'deki randevularımı GSM numarama gönder.", "chkSMSReminder", frame8, 120, 180,
                      5310, 300);
    label("Randevularımı her", "Label15", frame8, 120, 660, 1700, 285);
    box("txtRandevuKontrol", frame8, 1860, 615, 600);
    label("dakikada bir kontrol et.", "Label16", frame8, 2520, 660, 2700, 285);
    label("GSM Numarası :", "Label13", frame8, 120, 1140, 1700, 285);
    // Ten characters, the length of the example number shown beside it.
    box("txtGSMNo", frame8, 1860, 1095, 1500)->setMaxLength(10);
    label("Örn: 5329876543", "Label14", frame8, 3450, 1140, 1900, 285);

    m_cmdKaydet = button<QPushButton>("Kaydet", "cmdKaydet", this, 3120, 4560, 1335, 420);
    m_cmdVazgec = button<QPushButton>("Vazgeç", "cmdVazgec", this, 4560, 4560, 1335, 420);

    // Only these five account boxes are filtered through eventFilter. The incoming-SMS boxes and
    // the Nettaro address accept any character.
    for (QLineEdit* filtered :
         {m_txtUserName_m, m_txtPassWord_m, m_txtClientKodu_m, m_txtUserName_i, m_txtPassWord_i}) {
        filtered->installEventFilter(this);
    }
    connect(m_optAnaHesap, &QRadioButton::clicked, this, &frmAyarlar::optAnaHesap_Click);
    connect(m_optNettaro, &QRadioButton::clicked, this, &frmAyarlar::optNettaro_Click);
    connect(m_chkTeldefKullan, &QCheckBox::clicked, this, &frmAyarlar::chkTeldefKullan_Click);
    connect(m_cmdGozat, &QPushButton::clicked, this, &frmAyarlar::cmdGozat_Click);
    SetFormKeys(this, m_cmdKaydet, ClickOf(m_cmdVazgec));
    NameControls(this);
    connect(m_cmdKaydet, &QPushButton::clicked, this, &frmAyarlar::cmdKaydet_Click);
    connect(m_cmdVazgec, &QPushButton::clicked, this, &frmAyarlar::cmdVazgec_Click);

    Form_Load();
}

// Any exception from the store stops loading where it happens and shows one message. Fields not
// reached yet keep the state the constructor gave them.
void frmAyarlar::Form_Load() {
    try {
        m_interactiveFlag = store::ReadParam("flg_interaktif_kullan");
        // Every stored value except "0" counts as on, even an empty or unexpected one.
        if (m_interactiveFlag != "0") {
            m_chkIntKullan->setChecked(true);
            m_txtIntKullanici->setText(QString::fromStdString(store::ReadParam("interaktif_kullanici")));
            m_txtIntSifre->setText(QString::fromStdString(store::InteractivePassword()));
            bool whole = false;
            // The period is stored in seconds. Text that is not a whole number throws, which goes
            // to the message below.
            const int seconds =
                QString::fromStdString(store::ReadParam("interaktif_kontrol")).trimmed().toInt(&whole);
            if (!whole) {
                throw std::runtime_error("Kontrol süresi okunamadı.");
            }
            // Reset first so that a period from an earlier load is never kept after a new one.
            m_shownPeriod.reset();
            if (seconds >= 60) {
                m_txtIntPeriyot->setText(PeriodMinutesText(seconds, QLocale()));
                // ShownPeriod holds a 16-bit value. A stored 40000 s is still shown but not
                // recorded, so a save works it out again from the box.
                if (seconds <= std::numeric_limits<std::int16_t>::max()) {
                    m_shownPeriod = ShownPeriod{m_txtIntPeriyot->text(), static_cast<std::int16_t>(seconds)};
                }
            } else {
                // A stored period under 60 s is rewritten as 60 at once, and the box shows 1
                // minute to match.
                store::WriteParam("interaktif_kontrol", "60");
                m_txtIntPeriyot->setText("1");
            }
        } else {
            m_chkIntKullan->setChecked(false);
            m_txtIntKullanici->clear();
            m_txtIntSifre->clear();
            m_txtIntPeriyot->setText("5");
        }

        // For any other gateway kind neither radio button is checked, and both account frames stay
        // enabled as the constructor left them.
        if (mdlGenel::GatewayKind == mdlGenel::GatewayTavrilo) {
            m_optAnaHesap->setChecked(true);
            useInternetAccount(true);
            m_txtUserName_m->setText(QString::fromStdString(mdlGenel::AccountUser));
            m_txtPassWord_m->setText(QString::fromStdString(mdlGenel::AccountPassword));
            m_txtClientKodu_m->setText(QString::fromStdString(mdlGenel::AccountClientCode));
            // Only the exact value "1" ticks the save box.
            m_chkKaydet_m->setChecked(mdlGenel::AccountSaveFlag == "1");
        } else if (mdlGenel::GatewayKind == mdlGenel::GatewayNettaro) {
            m_optNettaro->setChecked(true);
            useInternetAccount(false);
            m_txtNettaroYolu->setText(QString::fromStdString(mdlGenel::GatewayUrl));
            m_txtUserName_i->setText(QString::fromStdString(mdlGenel::AccountUser));
            m_txtPassWord_i->setText(QString::fromStdString(mdlGenel::AccountPassword));
            m_chkKaydet_i->setChecked(mdlGenel::AccountSaveFlag == "1");
        }

        m_teldefFlag = store::ReadParam("flg_teldef_kullan");
        // Here only "1" counts as on, unlike the incoming-SMS flag above, which treats anything
        // but "0" as on.
        if (m_teldefFlag == "1") {
            m_chkTeldefKullan->setChecked(true);
            m_txtTeldefYolu->setText(QString::fromStdString(store::ReadParam("dalvesta_teldef_yolu")));
            m_txtTeldefYolu->setEnabled(true);
        } else {
            m_chkTeldefKullan->setChecked(false);
            m_txtTeldefYolu->clear();
            m_txtTeldefYolu->setEnabled(false);
        }
        // Set here directly because `clicked` fires only on user clicks, not on the setChecked
        // calls above.
        m_cmdGozat->setEnabled(m_chkTeldefKullan->isChecked());

        // The reminder tab is disabled on every load, so its controls can never be reached.
        m_tabs->setTabEnabled(3, false);
    } catch (const std::exception& failure) {
        MsgBox(failure.what() + mdlGenel::HataAdimi, vbCritical, kDefaultMsgBoxTitle);
    }
}

// Enables exactly one account side. The Nettaro address belongs to the Nettaro side, so choosing
// the main account disables it too.
void frmAyarlar::useInternetAccount(bool internet) {
    m_txtNettaroYolu->setEnabled(!internet);
    m_txtUserName_i->setEnabled(!internet);
    m_txtPassWord_i->setEnabled(!internet);
    m_chkKaydet_i->setEnabled(!internet);
    m_txtUserName_m->setEnabled(internet);
    m_txtPassWord_m->setEnabled(internet);
    m_txtClientKodu_m->setEnabled(internet);
    m_chkKaydet_m->setEnabled(internet);
}

void frmAyarlar::optAnaHesap_Click() {
    useInternetAccount(true);
}

void frmAyarlar::optNettaro_Click() {
    useInternetAccount(false);
}

// Connected to `clicked`, so it runs only on user action; Form_Load sets the same states itself.
void frmAyarlar::chkTeldefKullan_Click() {
    const bool on = m_chkTeldefKullan->isChecked();
    m_txtTeldefYolu->setEnabled(on);
    m_cmdGozat->setEnabled(on);
}

// Returning true swallows the event, so a rejected character never reaches the box. When a string
// holds several characters, one rejected character drops all of them.
bool frmAyarlar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (!typed.isEmpty()) {
            for (const char32_t c : typed.toUcs4()) {
                // Keys that type nothing (arrows, Tab, Delete) are not characters and pass.
                if (c != U'\r' && c < 0x20 && c != U'\b') {
                    return QWidget::eventFilter(watched, event);
                }
                if (!AccountBoxAccepts(c)) {
                    return true;
                }
            }
        }
    } else if (event->type() == QEvent::InputMethod) {
        // Composed characters (dead keys, input methods) are typed characters too.
        auto* input = static_cast<QInputMethodEvent*>(event);
        for (const char32_t c : input->commitString().toUcs4()) {
            if (!AccountBoxAccepts(c)) {
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The maximize button is hidden, but a window manager can still maximize or go full screen, so
// those state bits are cleared again here.
void frmAyarlar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // The dialog keeps its one size.
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    }
}

// A test hook, when one is set, answers instead of the dialog. The real dialog starts at the root
// folder, and a cancel or an empty selection returns the empty text.
std::string frmAyarlar::GetAccessFileToOpen() {
    const std::string title = kOpenDialogTitle;
    const std::string folder = "/";
    const std::string filter = kDalvestaBookFilter;
    if (fileOpenFunction()) {
        return fileOpenFunction()(title, folder, filter);
    }
    QFileDialog dialog(this, fromUtf8(title.c_str()), QString::fromStdString(folder),
                       fromUtf8(filter.c_str()));
    // Qt's own dialog, which speaks Turkish through Qt's translations whatever the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // In Qt's dialog a name typed without an extension gets ".db" added.
    dialog.setDefaultSuffix("db");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front().toStdString();
}

void frmAyarlar::cmdGozat_Click() {
    // exec() runs a nested event loop during which the form may be destroyed, so the box is only
    // touched while the pointer is still valid.
    const QPointer<frmAyarlar> self(this);
    const std::string chosen = GetAccessFileToOpen();
    // A result that IsMissingLoginValue rejects, such as a cancelled dialog, leaves the current
    // path in place.
    if (self && !IsMissingLoginValue(chosen)) {
        m_txtTeldefYolu->setText(QString::fromStdString(chosen));
    }
}

// A form registered under the settings name is unloaded through the registry, so the registry
// stops holding it; any other instance simply closes.
void frmAyarlar::cmdVazgec_Click() {
    if (forms::Find(kSettingsFormName) == this) {
        forms::Unload(kSettingsFormName);
    } else {
        close();
    }
}

// A negative tab keeps the current page. Callers pass 0 for the general tab and 1 for the accounts
// tab.
void frmAyarlar::stopAt(QWidget* focus, int tab) {
    if (tab >= 0) {
        m_tabs->setCurrentIndex(tab);
    }
    focus->setFocus();
}

std::string frmAyarlar::tryAccount(const std::string& url, const std::string& name,
                                   const std::string& password) {
    // The lambda captures copies so it can still run safely even if the form goes away during the
    // wait.
    return requests::Wait<std::string>(this, [url, name, password] {
        gateway::Gateway client(url);
        return client.GetInfo(name, password);
    });
}

// Does nothing when no polling form is registered. Otherwise it unloads and loads the form, so it
// starts again from the values just saved.
void frmAyarlar::restartPolling() {
    if (forms::IsRegistered(kPollingFormName)) {
        forms::Unload(kPollingFormName);
        forms::Load(kPollingFormName);
    }
}

void frmAyarlar::cmdKaydet_Click() {
    // Message boxes and network waits run nested event loops, during which a second click could
    // re-enter; this flag turns such a click away.
    if (m_saving) {
        return;
    }
    m_saving = true;
    const QPointer<frmAyarlar> self(this);
    // Clears m_saving on every way out, returns and exceptions alike, but only while the form
    // still exists. `self` is declared first, so it outlives `done`.
    struct Done {
        const QPointer<frmAyarlar>& form;
        ~Done() {
            if (form) {
                form->m_saving = false;
            }
        }
    } done{self};
    try {
        // The sibling address book.
        if (m_chkTeldefKullan->isChecked()) {
            m_teldefFlag = "1";
            if (m_txtTeldefYolu->text().isEmpty()) {
                MsgBox(kSettingsDalvestaPathMissing, vbInformation, kSettingsDalvestaTitle);
                if (self) {
                    stopAt(m_txtTeldefYolu);
                }
                return;
            }
        } else {
            m_teldefFlag = "0";
        }
        // The path is read even when the box is unticked, so whatever text it holds is stored as
        // well.
        const std::string bookPath = text(m_txtTeldefYolu);
        // Compared with the stored values before they are overwritten. Turning the option on or
        // off, or changing the path, both count as a change.
        const bool bookChanged = store::ReadParam("flg_teldef_kullan") != m_teldefFlag ||
                                 store::ReadParam("dalvesta_teldef_yolu") != bookPath;
        store::WriteParam("flg_teldef_kullan", m_teldefFlag);
        store::WriteParam("dalvesta_teldef_yolu", bookPath);
        if (bookChanged) {
            // The address-book picker opens the book again, from the new path.
            mdlGenel::DalvestaDb().close();
        }

        // The incoming-SMS account.
        if (m_chkIntKullan->isChecked()) {
            // A period shown from the store and left as it was saves as it was stored (a stored 90 s reads
            // "1,5", which no whole number of minutes gives back).
            const std::optional<std::int16_t> kept =
                KeptPeriodSeconds(m_txtIntPeriyot->text(), m_shownPeriod);
            const std::int16_t minutes =
                kept ? static_cast<std::int16_t>(1) : PeriodMinutes(m_txtIntPeriyot->text());
            if (minutes < 1) {
                MsgBox(kSettingsPeriodTooShort, vbCritical, kSettingsInboxSettingsTitle);
                if (self) {
                    stopAt(m_txtIntPeriyot);
                }
                return;
            }
            m_interactiveFlag = "1";
            const std::string user = text(m_txtIntKullanici);
            const std::string password = text(m_txtIntSifre);
            // The typed account is checked online before anything about it is stored. A wrong
            // login also clears both boxes.
            const std::string answer =
                requests::Wait<std::string>(this, [url = mdlGenel::ColvaneUrl(), user, password] {
                    return mdlInteraktif::InteraktifListTo(url, user, password, kInteractiveCheckFilter);
                });
            if (!self) {
                return;
            }
            switch (ClassifyInteractiveAnswer(answer)) {
            case InteractiveCheck::WrongLogin:
                MsgBox(kSettingsInteractiveWrongLogin, vbCritical, kSettingsInboxTitle);
                if (self) {
                    m_txtIntKullanici->clear();
                    m_txtIntSifre->clear();
                    stopAt(m_txtIntKullanici);
                }
                return;
            case InteractiveCheck::Uncheckable:
                MsgBox(kSettingsInteractiveUncheckable, vbCritical, kSettingsInboxTitle);
                if (self) {
                    stopAt(m_txtIntKullanici);
                }
                return;
            case InteractiveCheck::NoService:
                MsgBox(kSettingsInteractiveNoService, vbCritical, kSettingsInboxTitle);
                if (self) {
                    stopAt(m_txtIntKullanici);
                }
                return;
            case InteractiveCheck::Accepted:
                break;
            }
            // The account is stored only after it was accepted. m_shownPeriod is updated so that a
            // second save with the box untouched keeps the same seconds.
            store::WriteParam("flg_interaktif_kullan", "1");
            mdlInteraktif::InteraktifKullanici = user;
            mdlInteraktif::InteraktifSifre = password;
            store::SaveInteractiveAccount(user, password);
            store::WriteParam("interaktif_kontrol", std::to_string(kept ? *kept : PeriodSeconds(minutes)));
            m_shownPeriod = ShownPeriod{m_txtIntPeriyot->text(), kept ? *kept : PeriodSeconds(minutes)};
        } else {
            // Turning the inbox off also removes the stored account and resets the period to 60 s,
            // the lowest value Form_Load accepts.
            m_interactiveFlag = "0";
            store::WriteParam("flg_interaktif_kullan", "0");
            store::ClearInteractiveAccount();
            store::WriteParam("interaktif_kontrol", "60");
        }

        if (m_optAnaHesap->isChecked()) {
            const std::string user = text(m_txtUserName_m);
            const std::string password = text(m_txtPassWord_m);
            const std::string clientCode = text(m_txtClientKodu_m);
            if (IsMissingLoginValue(user) || IsMissingLoginValue(password) ||
                IsMissingLoginValue(clientCode)) {
                MsgBox(kSettingsAccountError, vbCritical, kSettingsAccountsTitle);
                if (self) {
                    stopAt(m_txtUserName_m, 1);
                }
                return;
            }
            // The account is tried on the message center it is for, not on the gateway in use now.
            const std::string answer =
                tryAccount(mdlGenel::MessageCenterUrl(), user + "-" + clientCode, password);
            if (!self) {
                return;
            }
            // A connection error only shows a message, and the save goes on to restart polling.
            // Any error code other than a wrong login shows nothing and also goes on.
            if (ClassifyLoginAnswer(answer) == LoginOutcome::ConnectionError) {
                MsgBox(kSettingsNoConnection, vbCritical, kSettingsAccountsTitle);
            } else if (!gateway::isErrorCode(answer)) {
                m_saveFlagInternet = m_chkKaydet_m->isChecked() ? "1" : "0";
                // Saved as the GatewayTavrilo kind with no address; the cancel button then reads
                // "Kapat".
                store::SaveAccount(user, password, clientCode, m_saveFlagInternet, mdlGenel::GatewayTavrilo,
                                   "");
                m_cmdVazgec->setText(fromUtf8("Kapat"));
                MsgBox(kSettingsAccountSaved, vbInformation, kSettingsAccountsTitle);
            } else if (gateway::trimmedAnswer(answer) == gateway::code::WrongLogin) {
                MsgBox(kSettingsAccountError, vbCritical, kSettingsAccountsTitle);
                if (self) {
                    stopAt(m_txtUserName_m, 1);
                }
                return;
            }
        } else if (m_optNettaro->isChecked()) {
            const std::string address = text(m_txtNettaroYolu);
            if (IsMissingLoginValue(address)) {
                MsgBox(kSettingsNettaroMissing, vbCritical, kSettingsGeneralTitle);
                if (self) {
                    stopAt(m_txtNettaroYolu, 0);
                }
                return;
            }
            const std::string user = text(m_txtUserName_i);
            const std::string password = text(m_txtPassWord_i);
            if (IsMissingLoginValue(user) || IsMissingLoginValue(password)) {
                MsgBox(kSettingsAccountError, vbCritical, kSettingsAccountsTitle);
                if (self) {
                    stopAt(m_txtUserName_i, 1);
                }
                return;
            }
            // The account is tried on the server just typed, the one it will be stored with.
            const std::string answer = tryAccount(address, user, password);
            if (!self) {
                return;
            }
            // Unlike the main account, a wrong login here shows its message but does not return,
            // so polling is still restarted.
            if (ClassifyLoginAnswer(answer) == LoginOutcome::ConnectionError) {
                MsgBox(kSettingsNoConnection, vbCritical, kSettingsAccountsTitle);
            } else if (!gateway::isErrorCode(answer)) {
                m_saveFlagIntranet = m_chkKaydet_i->isChecked() ? "1" : "0";
                // Saved as the GatewayNettaro kind, with the typed address and an empty client
                // code.
                store::SaveAccount(user, password, "", m_saveFlagIntranet, mdlGenel::GatewayNettaro, address);
                MsgBox(kSettingsAccountSaved, vbInformation, kSettingsAccountsTitle);
                if (self) {
                    m_cmdVazgec->setText(fromUtf8("Kapat"));
                }
            } else if (gateway::trimmedAnswer(answer) == gateway::code::WrongLogin) {
                MsgBox(kSettingsAccountError, vbCritical, kSettingsAccountsTitle);
            }
        }
        // Checked again because the message boxes above may have let the form be destroyed before
        // the registry is touched.
        if (!self) {
            return;
        }

        restartPolling();
    } catch (const std::exception& failure) {
        // Any store or request exception ends the save where it was thrown, after a message that
        // adds HataAdimi.
        MsgBox(std::string(failure.what()) + " " + mdlGenel::HataAdimi, vbOKOnly, kDefaultMsgBoxTitle);
    }
}

} // namespace dialogs
