/*
 * Builds the SMS send form, lays out its widgets in twips, and drives a send from it. On its first
 * activation it asks the gateway for the account's credit and senders on a worker, and it closes
 * the form if no answer comes. Key filters add a comma after each ten characters in the number box
 * and hold the message box to the message limit. The send button gathers the fields into a
 * SendInput and runs a SendTransaction, whose poster shows a waiting pane with a cancel button.
 * m_sending and m_sendControl, which close, Escape and cancel also read, mark the send in flight
 * until its outcome moves the focus or closes the form.
 */
#include "send/frmSender.h"

#include "common/Clock.h"
#include "common/FormRegistry.h"
#include "common/HostTexts.h"
#include "common/MsgBox.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "controls/WebPane.h"
#include "dialogs/ClockTimer.h"
#include "dialogs/ControlNames.h"
#include "dialogs/FormKeys.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/Pictures.h"
#include "gateway/Answers.h"
#include "gateway/Gateway.h"
#include "gateway/PostRequest.h"
#include "platform/http/HttpRequest.h"
#include "send/MessageBox.h"
#include "send/NumberBox.h"
#include "send/Preparation.h"
#include "send/frmTelDef.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>
#include <QTimer>

#include <optional>

namespace send {

namespace {

using dialogs::Twips;
using dialogs::TwipsRect;
using dialogs::TwipsSize;
using dialogs::TwipsY;

// Digits in one number. After this many characters without a comma, Text1_Change appends a comma,
// and Backspace on that comma removes this many characters plus one.
constexpr int kNumberLength = 10;
// The message limit as an int, for the Qt widgets and the remaining-characters label.
constexpr int kMessageLimitChars = static_cast<int>(kMessageLimit);

// Turns this file's UTF-8 literals, the Turkish ones included, into QString.
QString fromUtf8(const char* text) {
    return QString::fromUtf8(text);
}

// Characters, not UTF-16 units: a pair of surrogates is one character.
qsizetype characterCount(QStringView text) {
    // Starts from the UTF-16 length and subtracts one for each low surrogate that follows a high
    // one. For one letter followed by an emoji, a size of 3 gives 2.
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) {
            --count;
        }
    }
    return count;
}

// Where the last n characters of text begin; 0 when it has fewer.
qsizetype startOfLast(QStringView text, qsizetype n) {
    // Walks back from the end one character at a time, stepping over a whole surrogate pair. For
    // "12345" with n of 10, the loop stops at the start with n still at 5, so -1 comes back, which
    // callers reject by testing for >= 0.
    qsizetype at = text.size();
    while (n > 0 && at > 0) {
        --at;
        if (at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate()) {
            --at;
        }
        --n;
    }
    return n > 0 ? -1 : at;
}

bool typesText(const QKeyEvent* key) {
    // Key combinations with Ctrl, Alt or Meta never count as typing, so copy, paste and similar
    // shortcuts reach the boxes untouched.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    return IsPrintableText(key->text());
}

LocalDateTime pickedOf(const QDate& date, const QTime& time) {
    // Takes the seconds from the time picker as well; Form_Load sets them to zero.
    return LocalDateTime{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

} // namespace

// Names the limit and how many trailing characters of a paste were dropped; the count comes from
// MessageBox's pasteCut signal.
std::string PasteCutMessage(std::size_t leftOut) {
    return "Mesaj en fazla " + std::to_string(kMessageLimit) +
           " karakter olabilir: yapıştırdığınız metnin son " + std::to_string(leftOut) +
           " karakteri alınmadı.";
}

// Each widget is created with its parent here, so Qt deletes them together with the form.
frmSender::frmSender(QWidget* parent)
    : QWidget(parent), m_frame1(new QFrame(this)), m_image1(new QLabel(m_frame1)),
      m_label5(new QLabel(fromUtf8("SMS Gönder"), m_frame1)),
      m_label6(new QLabel(
          fromUtf8((mdlGenel::HostName() + " ya da Dalvesta adres defterinizdeki kişilere mesaj gönderimi "
                                           "yapmanızı sağlar.")
                       .c_str()),
          m_frame1)),
      m_frame3(new QGroupBox(fromUtf8("Mesaj ayarları"), this)),
      m_command1(new QPushButton(fromUtf8("Kime ..."), m_frame3)), m_text1(new NumberBox(m_frame3)),
      m_label3(new QLabel(fromUtf8("(örn : 5427654321)"), m_frame3)),
      m_label2(new QLabel(fromUtf8("Mesaj :"), m_frame3)), m_text2(new MessageBox(m_frame3)),
      m_label10(new QLabel(fromUtf8("160 / 160"), m_frame3)),
      m_frame2(new QGroupBox(fromUtf8("Gönderim seçenekleri"), this)),
      m_label1(new QLabel(fromUtf8("Gönderen :"), m_frame2)), m_combo1(new QComboBox(m_frame2)),
      m_label4(new QLabel(fromUtf8("Mevcut krediniz :"), m_frame2)), m_text3(new QLineEdit(m_frame2)),
      m_label9(new QLabel(fromUtf8("Toplam mesaj :"), m_frame2)), m_text4(new QLineEdit(m_frame2)),
      m_label7(new QLabel(fromUtf8("Sistem tarihiniz :"), m_frame2)), m_label8(new QLabel(m_frame2)),
      m_chkIleriTarih(new QCheckBox(fromUtf8("İleri tarihe gönderim yap"), m_frame2)),
      m_dtPicker1(new QDateEdit(m_frame2)), m_dtPicker2(new QTimeEdit(m_frame2)),
      m_command2(new QPushButton(fromUtf8("Gönder"), this)),
      m_command3(new QPushButton(fromUtf8("Kapat"), this)), m_webBrowser1(new ui::WebPane(this)),
      m_timer1(new dialogs::ClockTimer(this)), m_sendWait(new QFrame(this)),
      m_lblSendWait(new QLabel(fromUtf8(kSendConnectingText), m_sendWait)),
      m_cmdVazgec(new QPushButton(fromUtf8("Vazgeç"), m_sendWait)), m_sendWatch(new QTimer(this)) {
    setObjectName(kSenderFormName);
    setWindowTitle(fromUtf8(kSenderCaption));
    // The size is fixed in twips and there is no maximize button; changeEvent still undoes a
    // maximize that gets through.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedSize(TwipsSize(6735, 8115));

    m_frame1->setObjectName("Frame1");
    m_frame1->setFrameShape(QFrame::StyledPanel);
    m_frame1->setAutoFillBackground(true);
    m_frame1->setBackgroundRole(QPalette::Base);
    m_frame1->setGeometry(TwipsRect(0, 0, 6735, 900));
    m_image1->setObjectName("Image1");
    m_image1->setPixmap(dialogs::ProductPicture(32));
    m_image1->setGeometry(TwipsRect(150, 150, 600, 600));
    m_label5->setObjectName("Label5");
    QFont bold = m_label5->font();
    bold.setBold(true);
    m_label5->setFont(bold);
    m_label5->setGeometry(TwipsRect(900, 120, 5700, 285));
    m_label6->setObjectName("Label6");
    m_label6->setWordWrap(true);
    m_label6->setGeometry(TwipsRect(900, 405, 5700, 450));

    m_frame3->setObjectName("Frame3");
    m_frame3->setGeometry(TwipsRect(120, 1000, 6495, 3000));
    m_command1->setObjectName("Command1");
    m_command1->setGeometry(TwipsRect(120, 300, 1150, 375));
    m_text1->setObjectName("Text1");
    m_text1->setGeometry(TwipsRect(1380, 300, 4995, 900));
    m_label3->setObjectName("Label3");
    m_label3->setGeometry(TwipsRect(1380, 1230, 4995, 255));
    m_label2->setObjectName("Label2");
    m_label2->setGeometry(TwipsRect(120, 1560, 1150, 255));
    m_text2->setObjectName("Text2");
    m_text2->setGeometry(TwipsRect(1380, 1530, 4995, 1050));
    // Tab moves the focus on instead of putting a tab character into the message.
    m_text2->setTabChangesFocus(true);
    m_label10->setObjectName("Label10");
    m_label10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label10->setGeometry(TwipsRect(4380, 2640, 1995, 255));

    m_frame2->setObjectName("Frame2");
    m_frame2->setGeometry(TwipsRect(120, 4080, 6495, 2160));
    m_label1->setObjectName("Label1");
    m_label1->setGeometry(TwipsRect(120, 330, 1700, 285));
    m_combo1->setObjectName("Combo1");
    m_combo1->setGeometry(TwipsRect(1860, 300, 2400, 330));
    m_label4->setObjectName("Label4");
    m_label4->setGeometry(TwipsRect(120, 735, 1700, 285));
    m_text3->setObjectName("Text3");
    // The credit box is display-only, and it also tells Form_Activate whether the account still
    // has to be fetched.
    m_text3->setReadOnly(true);
    m_text3->setGeometry(TwipsRect(1860, 705, 1200, 330));
    m_label9->setObjectName("Label9");
    m_label9->setGeometry(TwipsRect(3240, 735, 1500, 285));
    m_text4->setObjectName("Text4");
    m_text4->setReadOnly(true);
    m_text4->setGeometry(TwipsRect(4740, 705, 1200, 330));
    m_label7->setObjectName("Label7");
    m_label7->setGeometry(TwipsRect(120, 1140, 1700, 285));
    m_label8->setObjectName("Label8");
    m_label8->setGeometry(TwipsRect(1860, 1140, 4400, 285));
    m_chkIleriTarih->setObjectName("chkIleriTarih");
    m_chkIleriTarih->setGeometry(TwipsRect(120, 1605, 2700, 330));
    m_dtPicker1->setObjectName("DTPicker1");
    m_dtPicker1->setCalendarPopup(true);
    m_dtPicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_dtPicker1->setGeometry(TwipsRect(2880, 1590, 1800, 345));
    m_dtPicker2->setObjectName("DTPicker2");
    // Hours and minutes: the send time has no seconds.
    m_dtPicker2->setDisplayFormat(QStringLiteral("HH:mm"));
    m_dtPicker2->setGeometry(TwipsRect(4740, 1590, 1560, 345));

    m_command2->setObjectName("Command2");
    m_command2->setGeometry(TwipsRect(4920, 6360, 1695, 450));
    m_command3->setObjectName("Command3");
    m_command3->setGeometry(TwipsRect(4920, 6930, 1695, 450));
    m_webBrowser1->setObjectName("WebBrowser1");
    m_webBrowser1->setGeometry(TwipsRect(120, 6360, 4680, 1635));
    // Over the advertisement pane while a send waits; hidden at rest.
    m_sendWait->setObjectName("fraGonderim");
    m_sendWait->setFrameShape(QFrame::StyledPanel);
    m_sendWait->setAutoFillBackground(true);
    // Uses the same rectangle as the advertisement pane, so showSendWaiting can raise it over that
    // pane.
    m_sendWait->setGeometry(TwipsRect(120, 6360, 4680, 1635));
    m_lblSendWait->setObjectName("lblGonderim");
    m_lblSendWait->setWordWrap(true);
    m_lblSendWait->setGeometry(TwipsRect(120, 120, 4440, 900));
    m_cmdVazgec->setObjectName("cmdVazgec");
    m_cmdVazgec->setGeometry(TwipsRect(2865, 1080, 1695, 450));
    m_sendWait->setVisible(false);
    // While a send waits, this timer calls showSendWaiting every 100 ms, so the text and the
    // cancel button follow the request from connecting to sent.
    m_sendWatch->setInterval(100);
    connect(m_cmdVazgec, &QPushButton::clicked, this, &frmSender::cmdVazgec_Click);
    connect(m_sendWatch, &QTimer::timeout, this, [this] { showSendWaiting(true); });
    m_timer1->setObjectName("Timer1");
    // Ticks once a second to refresh the system clock label.
    m_timer1->setInterval(std::chrono::milliseconds(1000));

    // The number box has a button beside it, not a label.
    m_text1->setAccessibleName(fromUtf8("Kime"));
    m_text1->setAccessibleDescription(m_label3->text());
    m_label10->setAccessibleName(fromUtf8("Kalan karakter"));
    m_webBrowser1->setAccessibleName(fromUtf8("Duyurular"));
    m_dtPicker1->setAccessibleName(fromUtf8("Gönderim tarihi"));
    m_dtPicker2->setAccessibleName(fromUtf8("Gönderim saati"));
    // Escape closes the form, or stops a send that waits for the center.
    dialogs::SetFormKeys(this, nullptr, [this] {
        if (m_sending) {
            dialogs::ClickOf(m_cmdVazgec)();
        } else {
            dialogs::ClickOf(m_command3)();
        }
    });
    dialogs::NameControls(this);

    // The filters let Text1_KeyPress and Text2_KeyPress veto each key before the boxes see it.
    m_text1->installEventFilter(this);
    m_text2->installEventFilter(this);
    connect(m_command1, &QPushButton::clicked, this, &frmSender::Command1_Click);
    connect(m_command2, &QPushButton::clicked, this, &frmSender::Command2_Click);
    connect(m_command3, &QPushButton::clicked, this, &frmSender::Command3_Click);
    connect(m_text1, &NumberBox::textChanged, this, &frmSender::Text1_Change);
    connect(m_text2, &QPlainTextEdit::textChanged, this, &frmSender::Text2_Change);
    // A paste is cut to what can be sent, and the user is told.
    m_text2->setCharacterLimit(kMessageLimitChars);
    connect(m_text2, &MessageBox::pasteCut, this, [](qsizetype leftOut) {
        MsgBox(PasteCutMessage(static_cast<std::size_t>(leftOut)), vbInformation, kWarningTitle);
    });
    connect(m_timer1, &dialogs::ClockTimer::Timer, this, &frmSender::Timer1_Timer);

    // Runs after every connect, so the clock timer it enables already has its slot.
    Form_Load();
}

frmSender::~frmSender() = default;

void frmSender::Form_Load() {
    // The pickers start at the current date and minute, with the seconds at zero.
    const Clock::TimePoint now = Clock::now();
    m_label8->setText(QString::fromStdString(RegionalDateTime(now)));
    m_timer1->setEnabled(true);
    const LocalDateTime local = toLocal(now);
    m_dtPicker1->setDate(QDate(local.year, local.month, local.day));
    m_dtPicker2->setTime(QTime(local.hour, local.minute, 0));
    // An empty advert URL leaves the pane blank.
    if (!mdlGenel::AdvertUrl.empty()) {
        m_webBrowser1->Navigate(QString::fromStdString(mdlGenel::AdvertUrl));
    }
}

void frmSender::setNumbers(const std::string& numbers) {
    // Goes through setText, so Text1_Change runs and may add a comma and update the count.
    m_text1->setText(QString::fromStdString(numbers));
}

void frmSender::Timer1_Timer() {
    m_label8->setText(QString::fromStdString(RegionalDateTime(Clock::now())));
}

void frmSender::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Where the window system does not activate a new window, the first activation is made here.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !m_activatedOnce) {
            Form_Activate();
        }
    });
}

void frmSender::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            // A message box of the form's own is no other form: coming back from it is no activation.
            if (m_backFromMessageBox) {
                m_backFromMessageBox = false;
            } else {
                Form_Activate();
            }
        } else {
            // Remembers when the focus leaves for one of the application's message boxes, so the
            // reactivation that follows is ignored once above.
            m_backFromMessageBox = qobject_cast<QMessageBox*>(QApplication::activeWindow()) != nullptr;
        }
    } else if (event->type() == QEvent::WindowStateChange &&
               (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        keepSize();
    }
}

void frmSender::keepSize() {
    // Clears only the maximized and full-screen bits, keeping any other state, and moves the
    // window to its screen's top-left corner.
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    if (const QScreen* where = screen()) {
        move(where->geometry().topLeft());
    }
}

void frmSender::Form_Activate() {
    // m_activating blocks re-entry while the account wait below runs the event loop, and m_closing
    // blocks an activation during unload.
    if (m_activating || m_closing) {
        return;
    }
    m_activating = true;
    m_activatedOnce = true;
    // The wait below processes other events, which may delete the form. self becomes null then,
    // and each later step checks it.
    const QPointer<frmSender> self(this);
    if (!m_text1->text().isEmpty()) {
        m_text2->setFocus();
    } else {
        m_text1->setFocus();
    }
    // The account is asked for only while the credit box is empty. After a fetch that filled it,
    // later activations only move the focus.
    if (m_text3->text().isEmpty()) {
        std::optional<gateway::AccountInfo> info;
        try {
            // The worker gets copies: the account may change while it waits.
            info = requests::Wait<std::optional<gateway::AccountInfo>>(
                this, [url = mdlGenel::GatewayUrl, name = mdlGenel::AccountName(),
                       password = mdlGenel::AccountPassword] {
                    gateway::Gateway client(url);
                    return gateway::parseAccountInfo(client.GetInfo(name, password));
                });
        } catch (...) {
            // Any exception from the worker or the parser is handled the same as no answer.
            info.reset();
        }
        if (!self) {
            return;
        }
        // The inputs were off while the account was asked for; the focus goes back where it was put.
        if (!m_text1->text().isEmpty()) {
            m_text2->setFocus();
        } else {
            m_text1->setFocus();
        }
        // Without account info there is no credit or sender to send with, so the form closes after
        // the message.
        if (!info) {
            MsgBox(kNoConnectionMessage, vbCritical, kWarningTitle);
            // MsgBox runs its own event loop, so the form is checked again before its members are
            // used.
            if (self) {
                m_activating = false;
                unloadSelf();
            }
            return;
        }
        m_text3->setText(QString::fromStdString(info->credit));
        for (const std::string& sender : info->senders) {
            m_combo1->addItem(QString::fromStdString(sender));
        }
        // Preselects the first sender. With no senders the combo stays empty, and a send is
        // refused as NoSender.
        if (m_combo1->count() > 0) {
            m_combo1->setCurrentIndex(0);
        }
    }
    m_activating = false;
}

void frmSender::Command1_Click() {
    const QPointer<frmSender> self(this);
    // The picker passes the chosen numbers to the callback, which checks self because the form may
    // be gone by then.
    const QPointer<frmTelDef> picker = new frmTelDef(
        [self](const QString& numbers) {
            if (self) {
                self->m_text1->setText(numbers);
            }
        },
        this);
    picker->exec();
    // exec returns once the dialog has closed. Deleting through the QPointer does nothing if the
    // dialog was already deleted.
    delete picker.data();
}

void frmSender::Command2_Click() {
    const QPointer<frmSender> self(this);
    // numberText must outlive the send, because input.numbers is a string_view into it.
    const std::string numberText = m_text1->text().toStdString();
    SendInput input;
    input.numbers = numberText;
    input.message = m_text2->exactText().toStdString();
    input.sender = m_combo1->currentText().toStdString();
    input.credit = m_text3->text().toStdString();
    input.scheduled = m_chkIleriTarih->isChecked();
    input.picked = pickedOf(m_dtPicker1->date(), m_dtPicker2->time());

    // The send is not cancelled when the form goes: its answer is still logged and filed. Only "Vazgeç" stops
    // it, and only while its request has not gone out.
    const auto post = [self](std::string body) {
        const std::string url = mdlGenel::GatewayUrl;
        auto control = std::make_shared<http::ExchangeControl>();
        if (self) {
            // Published for showSendWaiting, cmdVazgec_Click and closeEvent while the post waits.
            self->m_sendControl = control;
            self->showSendWaiting(true);
        }
        // self.data() is null once the form is gone, yet the post still goes ahead so that its
        // answer is handled.
        PostResult result = requests::Wait<PostResult>(
            self.data(),
            [url, body = std::move(body), control] {
                const mdlGenel::PostOutcome outcome = mdlGenel::PostRequestTo(url, body);
                return PostResult{outcome.answer, outcome.answerLost, control->cancelledUnlessSent()};
            },
            [&] {
                requests::Options options{std::chrono::milliseconds(0), false};
                options.control = control;
                // Only the cancel button stays usable during the wait.
                options.keepEnabled = self ? self->m_cmdVazgec : nullptr;
                return options;
            }());
        if (self) {
            self->showSendWaiting(false);
            self->m_sendControl.reset();
        }
        return result;
    };
    // Set before the run, so Escape and closing the window turn into a cancel instead of closing
    // in the middle of a send.
    m_sending = true;
    // Shows the distinct count and replaces the number box text with the prepared list; that
    // setText also runs Text1_Change.
    MessageBoxSendReporter reporter([&](const std::string& numberList, std::size_t count) {
        if (self) {
            m_text4->setText(QString::number(count));
            m_text1->setText(QString::fromStdString(numberList));
        }
    });
    const SendOutcome outcome = SendTransaction(reporter, post).run(std::move(input));
    // The form may have been closed and deleted while a message box or the post was running; in
    // that case no member is touched.
    if (!self) {
        return;
    }
    m_sending = false;
    // After a refused input, the focus goes to the field the user has to correct.
    switch (outcome.focus) {
    case SendOutcome::Field::Numbers:
        m_text1->setFocus();
        break;
    case SendOutcome::Field::Message:
        m_text2->setFocus();
        break;
    case SendOutcome::Field::Sender:
        m_combo1->setFocus();
        break;
    case SendOutcome::Field::None:
        break;
    }
    // An accepted send closes the form, whatever became of its row and its copy.
    if (outcome.kind == SendOutcome::Kind::Sent) {
        unloadSelf();
    }
}

void frmSender::closeEvent(QCloseEvent* event) {
    if (m_sending) {
        // A send in flight is handled to its end; closing the window asks to stop it where it still can.
        cmdVazgec_Click();
        // The close is ignored, and the form stays open until the send returns.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void frmSender::showSendWaiting(bool waiting) {
    // Hides the pane and stops the refresh timer when waiting ends or no send control exists.
    if (!waiting || !m_sendControl) {
        m_sendWatch->stop();
        m_sendWait->setVisible(false);
        return;
    }
    // Before the request leaves, the pane shows the connecting text and offers Vazgeç. Once it has
    // left, it shows the awaiting text and Vazgeç is disabled, as it also is once a cancel has
    // been asked for.
    const bool sent = m_sendControl->requestSent();
    m_lblSendWait->setText(fromUtf8(sent ? kSendAwaitingText : kSendConnectingText));
    m_cmdVazgec->setEnabled(!sent && !m_sendControl->cancelledUnlessSent());
    m_sendWait->setVisible(true);
    // Raised over the advertisement pane, whose rectangle it shares.
    m_sendWait->raise();
    if (!m_sendWatch->isActive()) {
        m_sendWatch->start();
    }
}

void frmSender::cmdVazgec_Click() {
    // Once the request has gone out the center may act on it: the answer is waited for and handled.
    if (m_sendControl && !m_sendControl->requestSent()) {
        // Marks the shared control, and the worker's result carries the mark back as
        // cancelledUnlessSent.
        m_sendControl->cancelUnlessSent();
        m_cmdVazgec->setEnabled(false);
    }
}

void frmSender::Command3_Click() {
    unloadSelf();
}

void frmSender::unloadSelf() {
    // Keeps Form_Activate from running during the unload, and stops the clock.
    m_closing = true;
    m_timer1->setEnabled(false);
    // When the registry holds this form, the registry unloads it; any other instance just closes.
    if (forms::Find(kSenderFormName) == this) {
        forms::Unload(kSenderFormName);
    } else {
        close();
    }
}

void frmSender::Text1_Change() {
    const QString& text = m_text1->text();
    // Appends a comma when the last ten characters contain none. Typing the tenth digit of
    // 5427654321 gives "5427654321,", and the nested call finds the comma and goes on.
    const qsizetype lastTen = startOfLast(text, kNumberLength);
    if (lastTen >= 0 && !QStringView(text).sliced(lastTen).contains(u',')) {
        // Setting the text raises this handler again, which counts.
        m_text1->setText(text + u',');
        return;
    }
    // Keeps the cursor at the end of the text.
    m_text1->setCursorPosition(static_cast<int>(text.size()));
    const std::string list = mdlGenel::PrepareNumberList(text.toStdString());
    // The total counts distinct numbers, so a number that appears twice counts once.
    m_text4->setText(QString::number(mdlGenel::countDistinctNumbers(list)));
}

void frmSender::Text2_Change() {
    // Shows how many characters remain, counting a surrogate pair as one; 158 characters show "160
    // / 2".
    m_label10->setText(QStringLiteral("160 / ") +
                       QString::number(kMessageLimitChars - characterCount(m_text2->exactText())));
}

bool frmSender::Text1_KeyPress(QKeyEvent* key) {
    // Returning true swallows the key, and returning false lets the box handle it.
    if (key->key() == Qt::Key_Backspace) {
        const QString& text = m_text1->text();
        if (text.endsWith(u',')) {
            // The number before the automatic comma goes as a whole.
            const qsizetype cut = startOfLast(text, kNumberLength + 1);
            m_text1->setText(cut >= 0 ? text.left(cut) : QString());
            return true;
        }
        return false;
    }
    if (!typesText(key) && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return false; // moving, selecting and the clipboard shortcuts
    }
    const QString text = key->text();
    // Only single digits get through. Enter, letters, spaces and a typed comma are swallowed, so
    // commas come only from Text1_Change or a paste.
    return !(text.size() == 1 && text[0] >= u'0' && text[0] <= u'9');
}

bool frmSender::Text2_KeyPress(QKeyEvent* key) {
    // Enter is swallowed, so typing never adds a line break.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        return true;
    }
    if (!typesText(key)) {
        return false;
    }
    const QString current = m_text2->exactText();
    // A typed character replaces the selection, so the selected characters are subtracted first:
    // 160 characters with 2 selected plus 1 typed gives 159, which is allowed.
    const qsizetype selected = characterCount(m_text2->textCursor().selectedText());
    return characterCount(current) - selected + characterCount(key->text()) > kMessageLimitChars;
}

bool frmSender::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the two boxes are filtered; every other event goes on to the base class.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_text1) {
            return Text1_KeyPress(key);
        }
        if (watched == m_text2) {
            return Text2_KeyPress(key);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace send
