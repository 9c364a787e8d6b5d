/*
 * Gives a form Enter and Escape keys. SetFormKeys marks every push button auto-default and the
 * chosen one default, then attaches a FormKeys filter owned by the form. The filter catches
 * unmodified key presses sent to the form itself: Escape calls the supplied action, and Enter
 * clicks the default button if it is visible and enabled. ClickOf builds such an action from a
 * button.
 */
#include "dialogs/FormKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace dialogs {

namespace {

bool clickable(const QPushButton* button) {
    return button != nullptr && button->isVisible() && button->isEnabled();
}

class FormKeys final : public QObject {
public:
    FormKeys(QWidget* form, QPushButton* defaultButton, std::function<void()> onEscape)
        : QObject(form), m_form(form), m_default(defaultButton), m_escape(std::move(onEscape)) {
        form->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_form || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries the keypad modifier, so that modifier is masked off before
        // requiring none. Shift+Enter or Ctrl+Escape still pass through untouched.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier) {
            return false;
        }
        if (key->key() == Qt::Key_Escape && m_escape) {
            m_escape();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && clickable(m_default)) {
            m_default->click();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> m_form;
    // The QPointer turns null if the button is deleted, and clickable then refuses it.
    QPointer<QPushButton> m_default;
    std::function<void()> m_escape;
};

} // namespace

void SetFormKeys(QWidget* form, QPushButton* defaultButton, std::function<void()> onEscape) {
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
    if (defaultButton != nullptr) {
        defaultButton->setDefault(true);
    }
    new FormKeys(form, defaultButton, std::move(onEscape));
}

std::function<void()> ClickOf(QPushButton* button) {
    return [target = QPointer<QPushButton>(button)] {
        if (clickable(target)) {
            target->click();
        }
    };
}

} // namespace dialogs
