/*
 * Registers the send form and passes it numbers that arrive before it opens. PresetNumbers hands
 * them to the open form at once, or keeps them until the registered factory next builds one.
 */
#include "send/SendForms.h"

#include "common/FormRegistry.h"
#include "send/frmSender.h"

#include <memory>

namespace send {

namespace {

// Numbers waiting for the next form that is built; empty when nothing is waiting.
std::string g_presetNumbers;

} // namespace

void RegisterSendForms() {
    forms::RegisterForm(kSenderFormName, [] {
        auto form = std::make_unique<frmSender>();
        if (!g_presetNumbers.empty()) {
            form->setNumbers(g_presetNumbers);
            // Cleared after use, so a later opening starts with an empty number box.
            g_presetNumbers.clear();
        }
        return form;
    });
}

void PresetNumbers(const std::string& numbers) {
    if (auto* open = qobject_cast<frmSender*>(forms::Find(kSenderFormName))) {
        open->setNumbers(numbers);
        // Any numbers still waiting are dropped, so a later opening does not bring back stale
        // ones.
        g_presetNumbers.clear();
    } else {
        g_presetNumbers = numbers;
    }
}

} // namespace send
