#pragma once

#include <string>

namespace send {

// Registers the send form with the form registry under its name.
void RegisterSendForms();

// Numbers the send form's number box holds when it opens next (or now, when it is open): an answer to an
// incoming SMS starts with its sender's number.
void PresetNumbers(const std::string& numbers);

} // namespace send
