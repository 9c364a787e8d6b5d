#include "addin/Client.h"

#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "dialogs/DialogForms.h"
#include "inbox/InboxForms.h"
#include "reports/frmRapor.h"
#include "send/SendForms.h"
#include "store/LocalStore.h"

#include <cerrno>
#include <cstdlib>

namespace addin {

namespace {

// Element 1 of `custom` compared with 1 as the host's variants compare: a number by value, a numeric
// text by its value, an empty element is 0; any other text cannot be compared and is a failure.
bool elementOneIsOne(const host::CustomArray& custom) {
    const host::Variant& element = custom.element(1);
    if (std::holds_alternative<long long>(element)) {
        return std::get<long long>(element) == 1;
    }
    if (std::holds_alternative<std::string>(element)) {
        const std::string& text = std::get<std::string>(element);
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(begin, &end);
        while (end != nullptr && (*end == ' ' || *end == '\t')) {
            ++end;
        }
        if (end == begin || end == nullptr || *end != '\0' || errno == ERANGE) {
            throw host::HostError("Type mismatch");
        }
        return value == 1.0;
    }
    return false;
}

template <class T> T& required(const std::shared_ptr<T>& object) {
    if (!object) {
        throw host::HostError("Object variable not set");
    }
    return *object;
}

// The forms the commands open, made by the form registry on first show. Their code lives in this library,
// so every release unloads them (kFormUnloadOrder) before the library can go.
void registerForms() {
    dialogs::RegisterDialogForms();
    send::RegisterSendForms();
    reports::RegisterReportForms();
    inbox::RegisterInboxForms();
}

// Runs one step of a clean-up sequence; its failure does not stop the next step.
template <class Step> void attempt(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

} // namespace

Client::~Client() {
    ReleaseObjectsAndForms();
    mdlGenel::AddinConnected = false;
    mdlGenel::OutlookApp.reset();
    mdlGenel::SmsInboxFolder.reset();
    mdlGenel::SmsOutboxFolder.reset();
}

void Client::OnConnection(const std::shared_ptr<host::Application>& Application, int /*ConnectMode*/,
                          host::AddInInstance& AddInInst, const host::CustomArray& custom) {
    mdlGenel::AddinConnected = false;
    try {
        // The host passes 1 when it was started from its own user interface; otherwise stay dormant.
        if (!elementOneIsOne(custom)) {
            return;
        }
        registerForms();
        mdlGenel::LocalDb().close();
        mdlGenel::LocalDb().setConnectionString("");
        store::OpenLocalDatabase();
        mdlGenel::OutlookApp = Application;
        AddInInst.setObject(this);
        AddKorvanMenu();
        AddKorvanButtonBar();
        InitAddin(mdlGenel::OutlookApp);
        mdlGenel::AddinConnected = true;
    } catch (...) {
        // Reads the same element again: an array without it fails here too, and that reaches the host.
        if (elementOneIsOne(custom)) {
            MsgBox(kStartupFailureMessage, vbCritical, kStartupFailureTitle);
            // A failure here (no toolbar yet, say) reaches the host as the failure of the connection.
            required(required(Application).activeExplorer()).commandBars().item(kToolbarName)->deleteBar();
            required(required(Application).activeExplorer()).commandBars().item(kMenuBarName)->reset();
        }
    }
}

void Client::InitAddin(const std::shared_ptr<host::Application>& app) {
    attempt([&] {
        moOL.assign(app);
        moOL.events = required(moOL.object).onOptionsPagesAdd([this](host::PropertyPages& pages) {
            moOL_OptionsPagesAdd(pages);
        });
    });
    attempt([&] { moNS = required(app).getNamespace("MAPI"); });
    attempt([&] {
        moActiveExplorer.assign(required(moOL.object).activeExplorer());
        moActiveExplorer.events =
            required(moActiveExplorer.object).onClose([this] { moActiveExplorer_Close(); });
    });
    attempt([&] { CreateSMSInbox(); });
    attempt([&] { CreateSMSOutbox(); });
    attempt([&] { AddReplyCommand(); });
    mdlGenel::OutlookApp = app;
}

void Client::ReleaseObjectsAndForms() {
    for (WithEvents<host::CommandBarControl>* button :
         {&oButton1, &oButton2, &oButton3, &oButton4, &oButton5, &oButton6, &oButton7, &oButton8, &oButton9,
          &oButton10, &oButton11, &oButtonReply}) {
        attempt([&] { button->release(); });
    }
    attempt([&] { moOL.release(); });
    attempt([&] { moNS.reset(); });
    attempt([&] { moActiveExplorer.release(); });
    for (const char* form : kFormUnloadOrder) {
        attempt([&] { forms::Unload(form); });
    }
    // No exchange may outlive the library whose code it runs: fetches are cancelled, a send is waited for.
    attempt([] { requests::CancelAndJoinAll(); });
}

void Client::ReleaseAddin() {
    ReleaseObjectsAndForms();
    // moOL is gone by now; the program-wide application object still reaches the window.
    attempt([] {
        required(required(mdlGenel::OutlookApp).activeExplorer())
            .commandBars()
            .item(kToolbarName)
            ->deleteBar();
    });
    attempt([] {
        required(required(mdlGenel::OutlookApp).activeExplorer()).commandBars().item(kMenuBarName)->reset();
    });
}

void Client::OnDisconnection(int /*RemoveMode*/, const host::CustomArray& /*custom*/) {
    attempt([&] {
        if (mdlGenel::AddinConnected) {
            ReleaseAddin();
        }
    });
    mdlGenel::AddinConnected = false;
}

void Client::OnStartupComplete(const host::CustomArray& /*custom*/) {
    // The polling form starts the incoming-SMS polling as it loads. A build without the inbox has no such
    // form registered, and then there is nothing to poll.
    if (mdlGenel::AddinConnected && forms::IsRegistered(kPollingForm)) {
        forms::Load(kPollingForm);
    }
}

void Client::OnBeginShutdown(const host::CustomArray& /*custom*/) {
    ReleaseObjectsAndForms();
}

void Client::OnAddInsUpdate(const host::CustomArray& /*custom*/) {}

void Client::moActiveExplorer_Close() {
    // The window closing is still counted; below 2 it is the last one. The flag stays as it is, so the
    // host's disconnection releases a second time.
    attempt([&] {
        if (required(moOL.object).explorers().count() < 2) {
            ReleaseAddin();
        }
    });
}

void Client::moOL_OptionsPagesAdd(host::PropertyPages& /*Pages*/) {}

} // namespace addin
