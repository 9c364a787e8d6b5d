#pragma once

// The keyboard paths every form shares: Return and Enter press the form's default button, Escape its
// closing one. The keys reach the form when the control that has the focus does not use them (a text box
// passes Return and Escape on; a multi-line box keeps Return).

#include <functional>

class QPushButton;
class QWidget;

namespace dialogs {

// Return and Enter click defaultButton (when it can be clicked); it is drawn as the default. Escape runs
// onEscape. Either may be empty. Every push button of the form clicks itself on Return when it has the
// focus, as in a dialog.
void SetFormKeys(QWidget* form, QPushButton* defaultButton, std::function<void()> onEscape);

// An Escape that clicks button, when it can be clicked.
std::function<void()> ClickOf(QPushButton* button);

} // namespace dialogs
