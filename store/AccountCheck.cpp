#include "store/AccountCheck.h"

#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "common/WebAddresses.h"
#include "gateway/Answers.h"
#include "gateway/Gateway.h"
#include "platform/db/Recordset.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"

#include <stdexcept>

namespace store {

namespace {

LoginTargetHook& loginHook() {
    static LoginTargetHook hook;
    return hook;
}

void showLoginDialog(const std::string& target) {
    if (!loginHook()) {
        throw std::runtime_error("The login dialog takes no target form.");
    }
    QWidget* dialog = forms::Show(kLoginFormName);
    loginHook()(dialog, target);
}

// The notice about a missing Secret Service goes through the same message box as everything else.
void installSecretNotice() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        SetSecretNoticeFunction(
            [](const std::string& text) { MsgBox(text, vbExclamation, kAccountCheckTitle); });
    }
}

// Whether the answer to the time request says the stored account works: no error code (a substring test
// on the code list, which the empty answer and lone digits fail) and no HTML page.
bool accepted(const std::string& answer) {
    return !gateway::isErrorCode(answer) && !gateway::containsHtmlWord(answer);
}

void checkAndShow(const std::string& formName) {
    using namespace mdlGenel;
    CheckMdacVersion();
    if (MdacChecked && DataAccessTooOld(MdacVersion)) {
        ErrorContextMessage = TooOldMessage(MdacVersion);
    }

    OpenLocalDatabase();
    db::Recordset settings;
    settings.open("SELECT * FROM tbl_ayarlar", LocalDb());

    ErrorContextMessage = kMsgCannotStore;
    AdvertUrl = AdvertPageUrl();

    if (settings.eof()) {
        showLoginDialog(formName);
        return;
    }
    LoadAccountState(settings);
    settings.close();

    if (AccountSaveFlag != "0" && !AccountPassword.empty() && !AccountUser.empty()) {
        const std::string answer = requests::Wait<std::string>(
            nullptr, [account = CurrentAccount()] { return GetServerTime(account); });
        if (accepted(answer)) {
            forms::Show(formName);
        } else if (gateway::trimmedAnswer(answer) == gateway::code::WrongLogin) {
            showLoginDialog(formName);
        } else {
            MsgBox(kMsgNoCenter, vbCritical, kAccountCheckTitle);
        }
        return;
    }
    showLoginDialog(formName);
}

} // namespace

std::string TooOldMessage(const std::string& version) {
    return std::string("Dalvesta veritabanına ulaşılamıyor.\r\n"
                       "Dalvesta veri tabanına bağlantı sağlayabilmek için bilgisayarınızda MDAC 2.8 yüklü "
                       "olması gerekmektedir.\r\n"
                       "Mevcut MDAC sürümünüz : ") +
           version + "\r\n" + kDataAccessDownloadUrl + " adresinden en son MDAC sürümünü indirebilirsiniz";
}

void SetLoginDialogHook(LoginTargetHook hook) {
    loginHook() = std::move(hook);
}

void ShowWithAccountCheck(const std::string& formName) {
    // A second command while the center is still being asked for the first is not run: the events keep
    // going while the check waits, and the check of one command must not end inside another's.
    static bool checking = false;
    if (checking) {
        return;
    }
    checking = true;
    struct Done {
        ~Done() { checking = false; }
    } done;
    installSecretNotice();
    mdlGenel::ErrorContextMessage = kMsgCannotCheck;
    try {
        checkAndShow(formName);
    } catch (...) {
        MsgBox(mdlGenel::ErrorContextMessage, vbCritical, kAccountCheckTitle);
    }
}

} // namespace store
