/*
 * Registers the polling form by name, restarts it through the form registry, and routes beeps
 * through one replaceable function that falls back to the system beep while it is empty.
 */
#include "inbox/InboxForms.h"

#include "common/FormRegistry.h"
#include "inbox/frmSMSGelenKutusu.h"

#include <QApplication>

#include <memory>

namespace inbox {

namespace {

// A function-local static, built on first call, so the beep can be set before any other use.
std::function<void()>& beepFunction() {
    static std::function<void()> function;
    return function;
}

} // namespace

void RegisterInboxForms() {
    forms::RegisterForm(kPollingFormName, [] { return std::make_unique<frmSMSGelenKutusu>(); });
}

void RestartPollingForm() {
    if (!forms::IsRegistered(kPollingFormName)) {
        return;
    }
    // Unloading first means the fresh load reads the current period and account.
    forms::Unload(kPollingFormName);
    forms::Load(kPollingFormName);
}

void SetBeepFunction(std::function<void()> beep) {
    beepFunction() = std::move(beep);
}

void Beep() {
    if (beepFunction()) {
        beepFunction()();
    } else {
        QApplication::beep();
    }
}

} // namespace inbox
