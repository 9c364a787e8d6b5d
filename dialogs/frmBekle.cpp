/*
 * Shows a small progress window pinned to the top right of the screen. Timer1 is created disabled;
 * once enabled, it reads the processed and total record counts from mdlGenel each second.
 * AdvanceWaitProgress turns those counts into the bar, a caption and a rate text kept in
 * m_progress.
 */
#include "dialogs/frmBekle.h"

#include "common/DoEvents.h"
#include "common/State.h"
#include "dialogs/FormPlacement.h"

#include <QLabel>
#include <QProgressBar>

namespace dialogs {

frmBekle::frmBekle(QWidget* parent)
    : QWidget(parent), Label1(new QLabel(QString::fromUtf8(kWaitDesignText), this)),
      Label2(new QLabel(QString::fromUtf8(kWaitRateCaption), this)), lblIslemHiz(new QLabel(this)),
      ProgressBar1(new QProgressBar(this)), Timer1(new ClockTimer(this)) {
    setObjectName(kWaitFormName);
    setWindowTitle(QString::fromUtf8(kWaitCaption));
    setFixedSize(TwipsSize(5400, 1500));

    Label1->setObjectName("Label1");
    Label1->setGeometry(TwipsRect(120, 120, 5160, 285));
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(TwipsRect(120, 480, 5160, 330));
    Label2->setObjectName("Label2");
    Label2->setGeometry(TwipsRect(120, 960, 1200, 285));
    lblIslemHiz->setObjectName("lblIslemHiz");
    lblIslemHiz->setGeometry(TwipsRect(1320, 960, 3960, 285));

    Timer1->setObjectName("Timer1");
    Timer1->setInterval(std::chrono::milliseconds(1000));
    Timer1->setEnabled(false);
    connect(Timer1, &ClockTimer::Timer, this, &frmBekle::Timer1_Timer);

    Form_Load();
}

void frmBekle::Form_Load() {
    // Placed once here so the window starts in the corner; showEvent places it again once its
    // frame is known.
    PinFormTopRight(this);
    m_progress.ticks = 0;
}

void frmBekle::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_placedShown) {
        // The window's frame is known only once it is shown.
        m_placedShown = true;
        PinFormTopRight(this);
    }
}

// An empty caption leaves the window title as it was.
void frmBekle::Timer1_Timer() {
    AdvanceWaitProgress(m_progress, mdlGenel::IslenenKayit, mdlGenel::ToplamKayit);
    ProgressBar1->setValue(m_progress.bar);
    if (!m_progress.caption.empty()) {
        setWindowTitle(QString::fromStdString(m_progress.caption));
    }
    lblIslemHiz->setText(QString::fromStdString(m_progress.rate));
    // Lets pending events run, so the new values are drawn while the counting work keeps going.
    DoEvents();
}

} // namespace dialogs
