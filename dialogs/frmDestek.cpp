#include "dialogs/frmDestek.h"

#include "common/DoEvents.h"
#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/State.h"
#include "common/WebAddresses.h"
#include "dialogs/DesktopOpen.h"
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
    setFixedSize(TwipsSize(5400, 900));
    m_label1->setObjectName("Label1");
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setGeometry(TwipsRect(120, 240, 5160, 420));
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
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(page.url), QUrl::StrictMode);
        const std::filesystem::path file = page.file;
        OpenWithDesktop(url.toString(QUrl::FullyEncoded), [file] {
            // A page nobody opens goes now; the address is not shown, it may carry the account.
            if (!file.empty()) {
                RemovePrivatePageLater(file, std::chrono::milliseconds(0));
            }
            MsgBox(kNoBrowserMessage, vbInformation, kSupportCaption);
        });
        if (!page.file.empty()) {
            // The browser reads the page some time after the opener returns.
            RemovePrivatePageLater(page.file, kPrivatePageLifetime);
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
