#pragma once

// The send form: one message, its recipients and an optional later send time; the send itself is
// SendTransaction's, this form reads and writes its controls.

#include <QWidget>

#include <cstddef>
#include <memory>
#include <string>

#include "send/SendPipeline.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QTimer;

namespace http {
class ExchangeControl;
}

namespace dialogs {
class ClockTimer;
}
namespace ui {
class WebPane;
}

namespace send {

class MessageBox;
class NumberBox;

inline constexpr const char* kSenderFormName = "frmSender";
inline constexpr const char* kSenderCaption = "SMS Gönder";
// The busy line of a send waiting for the center: before its request has gone out (when "Vazgeç" can still
// stop it) and after.
inline constexpr const char* kSendConnectingText = "Mesaj merkezine bağlanılıyor... Lütfen bekleyiniz.";
inline constexpr const char* kSendAwaitingText = "Mesaj merkezine iletildi, yanıt bekleniyor...";
inline constexpr const char* kNoConnectionMessage =
    "Lütfen İnternet Bağlantınızı Kontrol Ediniz.\r\nİnternete Bağlı Olmadan SMS Gönderemezsiniz.";

// Told when a paste would make the message longer than can be sent: how many characters were left out.
std::string PasteCutMessage(std::size_t leftOut);

class frmSender final : public QWidget {
    Q_OBJECT
public:
    explicit frmSender(QWidget* parent = nullptr);
    frmSender(const frmSender&) = delete;
    frmSender& operator=(const frmSender&) = delete;
    ~frmSender() override;

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    // What runs on every activation: the focus, and the account information while the credit is unknown.
    void Form_Activate();
    // Puts numbers into the number box as if typed (the count follows).
    void setNumbers(const std::string& numbers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void Timer1_Timer();
    void Text1_Change();
    void Text2_Change();
    bool Text1_KeyPress(QKeyEvent* key);
    bool Text2_KeyPress(QKeyEvent* key);
    void keepSize();
    void unloadSelf();
    void showSendWaiting(bool waiting);
    void cmdVazgec_Click();

    QFrame* m_frame1;
    QLabel* m_image1;
    QLabel* m_label5;
    QLabel* m_label6;
    QGroupBox* m_frame3;
    QPushButton* m_command1;
    NumberBox* m_text1;
    QLabel* m_label3;
    QLabel* m_label2;
    MessageBox* m_text2;
    QLabel* m_label10;
    QGroupBox* m_frame2;
    QLabel* m_label1;
    QComboBox* m_combo1;
    QLabel* m_label4;
    QLineEdit* m_text3;
    QLabel* m_label9;
    QLineEdit* m_text4;
    QLabel* m_label7;
    QLabel* m_label8;
    QCheckBox* m_chkIleriTarih;
    QDateEdit* m_dtPicker1;
    QTimeEdit* m_dtPicker2;
    QPushButton* m_command2;
    QPushButton* m_command3;
    ui::WebPane* m_webBrowser1;
    dialogs::ClockTimer* m_timer1;
    // The busy line shown while a send waits for the center, with its "Vazgeç".
    QFrame* m_sendWait;
    QLabel* m_lblSendWait;
    QPushButton* m_cmdVazgec;
    QTimer* m_sendWatch;
    std::shared_ptr<http::ExchangeControl> m_sendControl;
    bool m_activating = false;
    bool m_activatedOnce = false;
    bool m_backFromMessageBox = false;
    bool m_closing = false;
    // A send is waiting for the center's answer: the form stays until it is handled.
    bool m_sending = false;
};

} // namespace send
