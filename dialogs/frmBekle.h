#pragma once

// The progress window of long report and export loops. Its timer redraws the progress once a second from
// the counters IslenenKayit and ToplamKayit; the caller sets the status text, shows or hides the rate and
// turns the timer on and off.

#include "dialogs/ClockTimer.h"
#include "dialogs/WaitProgress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace dialogs {

inline constexpr const char* kWaitFormName = "frmBekle";
inline constexpr const char* kWaitCaption = "Tavrilo";
inline constexpr const char* kWaitDesignText = "İşleminiz Yapılıyor. Lütfen Bekleyiniz ...";
inline constexpr const char* kWaitRateCaption = "İşlem Hızı : ";

class frmBekle final : public QWidget {
    Q_OBJECT
public:
    explicit frmBekle(QWidget* parent = nullptr);
    frmBekle(const frmBekle&) = delete;
    frmBekle& operator=(const frmBekle&) = delete;

    // The controls the callers drive, by their names.
    QLabel* const Label1;
    QLabel* const Label2;
    QLabel* const lblIslemHiz;
    QProgressBar* const ProgressBar1;
    ClockTimer* const Timer1;

    // One tick of Timer1.
    void Timer1_Timer();

    // Ticks counted since the form was loaded.
    std::int32_t ticks() const { return m_progress.ticks; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();

    WaitProgress m_progress;
    bool m_placedShown = false;
};

} // namespace dialogs
