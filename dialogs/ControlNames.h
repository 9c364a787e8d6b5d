#pragma once

// Names for screen readers. A button or a check box is read by its caption; a box, a list or a picker by
// the text of the label beside it, which becomes its buddy (the label on its left on the same row, else
// the one right above it, else the caption of its frame). A control that has none of these keeps the name
// its form gave it.

class QWidget;

namespace dialogs {

// Gives every interactive control of the form that has no accessible name the caption of the label beside
// it, as above. Call it once the form's controls stand where they will stay.
void NameControls(QWidget* form);

// Whether the widget is one the user works with: a button, a check box, a text box, a list, a grid, a
// combo box or a date or time picker.
bool IsInteractiveControl(const QWidget* widget);

} // namespace dialogs
