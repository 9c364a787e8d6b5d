#include "dialogs/FormPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace dialogs {

void PinFormTopRight(QWidget* form) noexcept {
    try {
        if (form == nullptr) {
            return;
        }
        // Changing the flags of a shown window hides it.
        const bool wasVisible = form->isVisible();
        form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (wasVisible) {
            form->show();
        }
        QScreen* screen = form->screen();
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen == nullptr) {
            return;
        }
        const QRect area = screen->geometry();
        form->move(area.x() + area.width() - form->frameGeometry().width(), form->pos().y());
    } catch (...) {
        // Placement is a nicety; the form works wherever it stands.
    }
}

} // namespace dialogs
