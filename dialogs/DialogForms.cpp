/*
 * Registers five dialog forms with the form registry, each factory building a fresh instance when
 * asked. It also installs a hook through which the account check tells the login dialog which form
 * to open after it.
 */
#include "dialogs/DialogForms.h"

#include "common/FormRegistry.h"
#include "dialogs/SettingsLogic.h"
#include "dialogs/frmAyarlar.h"
#include "dialogs/frmBekle.h"
#include "dialogs/frmDestek.h"
#include "dialogs/frmGiris.h"
#include "dialogs/frmHakkinda.h"
#include "store/AccountCheck.h"

#include <memory>

namespace dialogs {

void RegisterDialogForms() {
    forms::RegisterForm(kWaitFormName, [] { return std::make_unique<frmBekle>(); });
    forms::RegisterForm(kLoginFormName, [] { return std::make_unique<frmGiris>(); });
    forms::RegisterForm(kSettingsFormName, [] { return std::make_unique<frmAyarlar>(); });
    forms::RegisterForm(kAboutFormName, [] { return std::make_unique<frmHakkinda>(); });
    forms::RegisterForm(kSupportFormName, [] { return std::make_unique<frmDestek>(); });
    store::SetLoginDialogHook([](QWidget* loginDialog, const std::string& targetForm) {
        // A widget that is not a frmGiris is ignored, so the hook does nothing for other dialogs.
        if (auto* dialog = qobject_cast<frmGiris*>(loginDialog)) {
            dialog->SetTargetForm(targetForm);
        }
    });
}

} // namespace dialogs
