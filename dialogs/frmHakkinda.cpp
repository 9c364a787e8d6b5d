/*
 * Builds the About window at a fixed size from twip measures: a framed panel with the product
 * picture, a bold title and the account rows, plus a close button. Form_Load fills the account
 * rows once from the shared state. Both the button's Click and the form's key route end in
 * ZOZXpButton1_Click.
 */
#include "dialogs/frmHakkinda.h"

#include "common/FormRegistry.h"
#include "common/State.h"
#include "controls/ZOZXpButton.h"
#include "dialogs/FormKeys.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/Pictures.h"

#include <QFrame>
#include <QLabel>

namespace dialogs {

frmHakkinda::frmHakkinda(QWidget* parent)
    : QWidget(parent), m_frame1(new QFrame(this)), m_image1(new QLabel(m_frame1)),
      m_label1(new QLabel(QString::fromUtf8(kProductAndVersion), m_frame1)),
      m_lblKullaniciAdi(new QLabel(QString::fromUtf8("Kullanıcı adı :"), m_frame1)),
      m_lblKullanici(new QLabel(m_frame1)),
      m_lblBayiKodu(new QLabel(QString::fromUtf8("Client kodu :"), m_frame1)),
      m_lblBayi(new QLabel(m_frame1)), m_zozXpButton1(new ZOZXpButton(this)) {
    setObjectName(kAboutFormName);
    setWindowTitle(QString::fromUtf8(kAboutCaption));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedSize(TwipsSize(5040, 2880));

    m_frame1->setObjectName("Frame1");
    m_frame1->setFrameShape(QFrame::StyledPanel);
    m_frame1->setGeometry(TwipsRect(120, 120, 4800, 1980));
    m_image1->setObjectName("Image1");
    m_image1->setPixmap(ProductPicture(48));
    m_image1->setGeometry(TwipsRect(120, 180, 720, 720));
    m_label1->setObjectName("Label1");
    // The title is the label's own font, made bold and enlarged by 1.3, e.g. 9 points becomes
    // 11.7.
    QFont title = m_label1->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.3);
    m_label1->setFont(title);
    m_label1->setGeometry(TwipsRect(960, 300, 3720, 420));
    m_lblKullaniciAdi->setObjectName("lblKullaniciAdi");
    m_lblKullaniciAdi->setGeometry(TwipsRect(120, 1080, 1440, 285));
    m_lblKullanici->setObjectName("lblKullanici");
    m_lblKullanici->setGeometry(TwipsRect(1620, 1080, 3060, 285));
    m_lblBayiKodu->setObjectName("lblBayiKodu");
    m_lblBayiKodu->setGeometry(TwipsRect(120, 1440, 1440, 285));
    m_lblBayi->setObjectName("lblBayi");
    m_lblBayi->setGeometry(TwipsRect(1620, 1440, 3060, 285));

    m_zozXpButton1->setObjectName("ZOZXpButton1");
    m_zozXpButton1->setCaption(QString::fromUtf8("Kapat"));
    m_zozXpButton1->setGeometry(TwipsRect(3480, 2220, 1440, 495));
    connect(m_zozXpButton1, &ZOZXpButton::Click, this, &frmHakkinda::ZOZXpButton1_Click);
    // Unlike the login dialog, no button is given in the second place; the third argument runs the
    // same close as the button.
    SetFormKeys(this, nullptr, [this] { ZOZXpButton1_Click(); });

    Form_Load();
}

void frmHakkinda::Form_Load() {
    m_lblKullanici->setText(QString::fromStdString(mdlGenel::AccountUser));
    // Read once at construction; the client code text is set only for the internet gateway, and on
    // any other kind both client code labels stay hidden and empty.
    const bool internet = mdlGenel::GatewayKind == mdlGenel::GatewayTavrilo;
    if (internet) {
        m_lblBayi->setText(QString::fromStdString(mdlGenel::AccountClientCode));
    }
    m_lblBayiKodu->setVisible(internet);
    m_lblBayi->setVisible(internet);
}

void frmHakkinda::ZOZXpButton1_Click() {
    // When the registry holds this instance under kAboutFormName, the unload goes through the
    // registry; any other instance only closes.
    if (forms::Find(kAboutFormName) == this) {
        forms::Unload(kAboutFormName);
    } else {
        close();
    }
}

} // namespace dialogs
