#pragma once

namespace send {

// Registers the send form with the form registry under its name.
void RegisterSendForms();

} // namespace send
