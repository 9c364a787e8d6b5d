#include "send/SendForms.h"

#include "common/FormRegistry.h"
#include "send/frmSender.h"

#include <memory>

namespace send {

void RegisterSendForms() {
    forms::RegisterForm(kSenderFormName, [] { return std::make_unique<frmSender>(); });
}

} // namespace send
