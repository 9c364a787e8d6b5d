#pragma once

namespace dialogs {

// Registers the wait form, the login dialog, the About and the Support form with the form registry under
// their names, and connects the login dialog to the account check.
void RegisterDialogForms();

} // namespace dialogs
