#pragma once

#include <functional>

namespace inbox {

// Registers the polling form with the form registry under its name.
void RegisterInboxForms();

// Unloads the polling form and loads it again, so that a new period or account takes effect; loads it when
// it was not loaded. Does nothing when the form is not registered.
void RestartPollingForm();

// The system beep after a poll that filed messages; tests replace it to count beeps. An empty function puts
// the system beep back.
void SetBeepFunction(std::function<void()> beep);
void Beep();

} // namespace inbox
