#include "dialogs/frmDestek.h"

#include "common/DoEvents.h"
#include "common/FormRegistry.h"
#include "common/State.h"
#include "common/WebAddresses.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/WebPages.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace dialogs {

frmDestek::frmDestek(QWidget* parent)
    : QWidget(parent),
      m_label1(new QLabel(
          QString::fromStdString(mdlGenel::ProductWebAddress()) + QString::fromUtf8(kSupportOpening), this)) {
    setObjectName(kSupportFormName);
    setWindowTitle(QString::fromUtf8(kSupportCaption));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedSize(Twips(5400), Twips(900));
    m_label1->setObjectName("Label1");
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setGeometry(Twips(120), Twips(240), Twips(5160), Twips(420));
}

void frmDestek::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        // After the show has finished, so that the form is drawn once before it goes.
        QTimer::singleShot(0, this, &frmDestek::Form_Activate);
    }
}

void frmDestek::Form_Activate() {
    const QPointer<frmDestek> self(this);
    DoEventsNow();
    if (!self) {
        return; // unloaded (the add-in went) while the form was being drawn
    }
    try {
        const SupportPage page = SupportPageFor(mdlGenel::GatewayKind, mdlGenel::AccountUser,
                                                mdlGenel::AccountPassword, mdlGenel::AccountClientCode);
        const bool opened = QDesktopServices::openUrl(
            QUrl::fromEncoded(QByteArray::fromStdString(page.url), QUrl::StrictMode));
        if (!page.file.empty()) {
            // The browser reads the page some time after the opener returns; a page nobody opens goes now.
            RemovePrivatePageLater(page.file, opened ? kPrivatePageLifetime : std::chrono::milliseconds(0));
        }
    } catch (...) {
        // The browser's answer does not matter; the form goes either way.
    }
    if (forms::Find(kSupportFormName) == this) {
        forms::Unload(kSupportFormName);
    } else {
        close();
    }
}

} // namespace dialogs
