#include "send/frmSender.h"

#include "common/Clock.h"
#include "common/FormRegistry.h"
#include "common/HostTexts.h"
#include "common/MsgBox.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "dialogs/ClockTimer.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/Pictures.h"
#include "gateway/Answers.h"
#include "gateway/Gateway.h"
#include "gateway/PostRequest.h"
#include "platform/ui/WebPane.h"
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
#include <QLocale>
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

constexpr int kNumberLength = 10;
constexpr int kMessageLimitChars = static_cast<int>(kMessageLimit);

QString fromUtf8(const char* text) {
    return QString::fromUtf8(text);
}

// Characters, not UTF-16 units: a pair of surrogates is one character.
qsizetype characterCount(QStringView text) {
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
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    return IsPrintableText(key->text());
}

LocalDateTime pickedOf(const QDate& date, const QTime& time) {
    return LocalDateTime{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

} // namespace

frmSender::frmSender(QWidget* parent)
    : QWidget(parent), m_frame1(new QFrame(this)), m_image1(new QLabel(m_frame1)),
      m_label5(new QLabel(fromUtf8("SMS Gönder"), m_frame1)),
      m_label6(new QLabel(fromUtf8((mdlGenel::HostName() +
                                    " ya da Dalvesta adres defterinizdeki kişilere mesaj gönderimi "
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
      m_timer1(new dialogs::ClockTimer(this)) {
    setObjectName(kSenderFormName);
    setWindowTitle(fromUtf8(kSenderCaption));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedSize(Twips(6735), Twips(8115));

    m_frame1->setObjectName("Frame1");
    m_frame1->setFrameShape(QFrame::StyledPanel);
    m_frame1->setAutoFillBackground(true);
    m_frame1->setBackgroundRole(QPalette::Base);
    m_frame1->setGeometry(0, 0, Twips(6735), Twips(900));
    m_image1->setObjectName("Image1");
    m_image1->setPixmap(dialogs::ProductPicture(32));
    m_image1->setGeometry(Twips(150), Twips(150), Twips(600), Twips(600));
    m_label5->setObjectName("Label5");
    QFont bold = m_label5->font();
    bold.setBold(true);
    m_label5->setFont(bold);
    m_label5->setGeometry(Twips(900), Twips(120), Twips(5700), Twips(285));
    m_label6->setObjectName("Label6");
    m_label6->setWordWrap(true);
    m_label6->setGeometry(Twips(900), Twips(405), Twips(5700), Twips(450));

    m_frame3->setObjectName("Frame3");
    m_frame3->setGeometry(Twips(120), Twips(1000), Twips(6495), Twips(3000));
    m_command1->setObjectName("Command1");
    m_command1->setGeometry(Twips(120), Twips(300), Twips(1150), Twips(375));
    m_text1->setObjectName("Text1");
    m_text1->setGeometry(Twips(1380), Twips(300), Twips(4995), Twips(900));
    m_label3->setObjectName("Label3");
    m_label3->setGeometry(Twips(1380), Twips(1230), Twips(4995), Twips(255));
    m_label2->setObjectName("Label2");
    m_label2->setGeometry(Twips(120), Twips(1560), Twips(1150), Twips(255));
    m_text2->setObjectName("Text2");
    m_text2->setGeometry(Twips(1380), Twips(1530), Twips(4995), Twips(1050));
    m_text2->setTabChangesFocus(true);
    m_label10->setObjectName("Label10");
    m_label10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label10->setGeometry(Twips(4380), Twips(2640), Twips(1995), Twips(255));

    m_frame2->setObjectName("Frame2");
    m_frame2->setGeometry(Twips(120), Twips(4080), Twips(6495), Twips(2160));
    m_label1->setObjectName("Label1");
    m_label1->setGeometry(Twips(120), Twips(330), Twips(1700), Twips(285));
    m_combo1->setObjectName("Combo1");
    m_combo1->setGeometry(Twips(1860), Twips(300), Twips(2400), Twips(330));
    m_label4->setObjectName("Label4");
    m_label4->setGeometry(Twips(120), Twips(735), Twips(1700), Twips(285));
    m_text3->setObjectName("Text3");
    m_text3->setReadOnly(true);
    m_text3->setGeometry(Twips(1860), Twips(705), Twips(1200), Twips(330));
    m_label9->setObjectName("Label9");
    m_label9->setGeometry(Twips(3240), Twips(735), Twips(1500), Twips(285));
    m_text4->setObjectName("Text4");
    m_text4->setReadOnly(true);
    m_text4->setGeometry(Twips(4740), Twips(705), Twips(1200), Twips(330));
    m_label7->setObjectName("Label7");
    m_label7->setGeometry(Twips(120), Twips(1140), Twips(1700), Twips(285));
    m_label8->setObjectName("Label8");
    m_label8->setGeometry(Twips(1860), Twips(1140), Twips(4400), Twips(285));
    m_chkIleriTarih->setObjectName("chkIleriTarih");
    m_chkIleriTarih->setGeometry(Twips(120), Twips(1605), Twips(2700), Twips(330));
    m_dtPicker1->setObjectName("DTPicker1");
    m_dtPicker1->setCalendarPopup(true);
    m_dtPicker1->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    m_dtPicker1->setGeometry(Twips(2880), Twips(1590), Twips(1800), Twips(345));
    m_dtPicker2->setObjectName("DTPicker2");
    // Hours and minutes: the send time has no seconds.
    m_dtPicker2->setDisplayFormat(QLocale::system().timeFormat(QLocale::ShortFormat));
    m_dtPicker2->setGeometry(Twips(4740), Twips(1590), Twips(1560), Twips(345));

    m_command2->setObjectName("Command2");
    m_command2->setGeometry(Twips(4920), Twips(6360), Twips(1695), Twips(450));
    m_command3->setObjectName("Command3");
    m_command3->setGeometry(Twips(4920), Twips(6930), Twips(1695), Twips(450));
    m_webBrowser1->setObjectName("WebBrowser1");
    m_webBrowser1->setGeometry(Twips(120), Twips(6360), Twips(4680), Twips(1635));
    m_timer1->setObjectName("Timer1");
    m_timer1->setInterval(std::chrono::milliseconds(1000));

    m_text1->installEventFilter(this);
    m_text2->installEventFilter(this);
    connect(m_command1, &QPushButton::clicked, this, &frmSender::Command1_Click);
    connect(m_command2, &QPushButton::clicked, this, &frmSender::Command2_Click);
    connect(m_command3, &QPushButton::clicked, this, &frmSender::Command3_Click);
    connect(m_text1, &NumberBox::textChanged, this, &frmSender::Text1_Change);
    connect(m_text2, &QPlainTextEdit::textChanged, this, &frmSender::Text2_Change);
    connect(m_timer1, &dialogs::ClockTimer::Timer, this, &frmSender::Timer1_Timer);

    Form_Load();
}

frmSender::~frmSender() = default;

void frmSender::Form_Load() {
    const Clock::TimePoint now = Clock::now();
    m_label8->setText(QString::fromStdString(RegionalDateTime(now)));
    m_timer1->setEnabled(true);
    const LocalDateTime local = toLocal(now);
    m_dtPicker1->setDate(QDate(local.year, local.month, local.day));
    m_dtPicker2->setTime(QTime(local.hour, local.minute, 0));
    if (!mdlGenel::AdvertUrl.empty()) {
        m_webBrowser1->Navigate(QString::fromStdString(mdlGenel::AdvertUrl));
    }
}

void frmSender::setNumbers(const std::string& numbers) {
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
            m_backFromMessageBox = qobject_cast<QMessageBox*>(QApplication::activeWindow()) != nullptr;
        }
    } else if (event->type() == QEvent::WindowStateChange &&
               (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        keepSize();
    }
}

void frmSender::keepSize() {
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    if (const QScreen* where = screen()) {
        move(where->geometry().topLeft());
    }
}

void frmSender::Form_Activate() {
    if (m_activating || m_closing) {
        return;
    }
    m_activating = true;
    m_activatedOnce = true;
    const QPointer<frmSender> self(this);
    if (!m_text1->text().isEmpty()) {
        m_text2->setFocus();
    } else {
        m_text1->setFocus();
    }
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
        if (!info) {
            MsgBox(kNoConnectionMessage, vbCritical, kWarningTitle);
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
        if (m_combo1->count() > 0) {
            m_combo1->setCurrentIndex(0);
        }
    }
    m_activating = false;
}

void frmSender::Command1_Click() {
    const QPointer<frmSender> self(this);
    const QPointer<frmTelDef> picker = new frmTelDef(
        [self](const QString& numbers) {
            if (self) {
                self->m_text1->setText(numbers);
            }
        },
        this);
    picker->exec();
    delete picker.data();
}

void frmSender::Command2_Click() {
    const QPointer<frmSender> self(this);
    SendInput input;
    input.numbers = m_text1->text().toStdString();
    input.message = m_text2->exactText().toStdString();
    input.sender = m_combo1->currentText().toStdString();
    input.credit = m_text3->text().toStdString();
    input.scheduled = m_chkIleriTarih->isChecked();
    input.picked = pickedOf(m_dtPicker1->date(), m_dtPicker2->time());

    // The send is not cancelled when the form goes: its answer is still logged and filed.
    const auto post = [self](std::string body) {
        const std::string url = mdlGenel::GatewayUrl;
        return requests::Wait<PostResult>(
            self.data(),
            [url, body = std::move(body)] {
                const mdlGenel::PostOutcome outcome = mdlGenel::PostRequestTo(url, body);
                return PostResult{outcome.answer, outcome.answerLost};
            },
            requests::Options{std::chrono::milliseconds(0), false});
    };
    m_sending = true;
    const SendResult result = RunSend(
        input,
        [&](const std::string& numberList, std::size_t count) {
            if (self) {
                m_text4->setText(QString::number(count));
                m_text1->setText(QString::fromStdString(numberList));
            }
        },
        post);
    if (!self) {
        return;
    }
    m_sending = false;
    switch (result.focus) {
    case SendResult::Focus::Numbers:
        m_text1->setFocus();
        break;
    case SendResult::Focus::Message:
        m_text2->setFocus();
        break;
    case SendResult::Focus::Sender:
        m_combo1->setFocus();
        break;
    case SendResult::Focus::None:
        break;
    }
    if (result.closeForm) {
        unloadSelf();
    }
}

void frmSender::closeEvent(QCloseEvent* event) {
    if (m_sending) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void frmSender::Command3_Click() {
    unloadSelf();
}

void frmSender::unloadSelf() {
    m_closing = true;
    m_timer1->setEnabled(false);
    if (forms::Find(kSenderFormName) == this) {
        forms::Unload(kSenderFormName);
    } else {
        close();
    }
}

void frmSender::Text1_Change() {
    const QString& text = m_text1->text();
    const qsizetype lastTen = startOfLast(text, kNumberLength);
    if (lastTen >= 0 && !QStringView(text).sliced(lastTen).contains(u',')) {
        // Setting the text raises this handler again, which counts.
        m_text1->setText(text + u',');
        return;
    }
    m_text1->setCursorPosition(static_cast<int>(text.size()));
    const std::string list = mdlGenel::PrepareNumberList(text.toStdString());
    m_text4->setText(QString::number(mdlGenel::countDistinctNumbers(list)));
}

void frmSender::Text2_Change() {
    m_label10->setText(QStringLiteral("160 / ") +
                       QString::number(kMessageLimitChars - characterCount(m_text2->exactText())));
}

bool frmSender::Text1_KeyPress(QKeyEvent* key) {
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
    return !(text.size() == 1 && text[0] >= u'0' && text[0] <= u'9');
}

bool frmSender::Text2_KeyPress(QKeyEvent* key) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        return true;
    }
    if (!typesText(key)) {
        return false;
    }
    const QString current = m_text2->exactText();
    const qsizetype selected = characterCount(m_text2->textCursor().selectedText());
    return characterCount(current) - selected + characterCount(key->text()) > kMessageLimitChars;
}

bool frmSender::eventFilter(QObject* watched, QEvent* event) {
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
