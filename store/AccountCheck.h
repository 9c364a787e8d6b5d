#pragma once

// The check every form-opening command goes through: load the stored account, ask the message center
// whether it works, then show the requested form or the login dialog.

#include <functional>
#include <string>

class QWidget;

namespace store {

// Message texts of the account check, all shown with style 16 under the title "Tavrilo".
inline constexpr const char* kMsgCannotCheck =
    "Sistem bilgileri kontrol edilemiyor. \r\nSınırlı kullanıcı hesabıyla oturum açmış olabilirsiniz.";
inline constexpr const char* kMsgCannotStore = "Sistem bilgileri kaydedilemiyor.\r\n"
                                               "Sınırlı kullanıcı hesabıyla oturum açmış olabilirsiniz\r\n"
                                               "Lütfen sistem yöneticinize başvurun.";
inline constexpr const char* kMsgNoCenter = "Mesaj merkeziyle bağlantı kurulamıyor.";
inline constexpr const char* kAccountCheckTitle = "Tavrilo";
// Where a newer data-access library can be had (named in the "too old" message).
inline constexpr const char* kDataAccessDownloadUrl = "https://www.sqlite.org/download.html";

// The "data-access components too old" message for the version found.
std::string TooOldMessage(const std::string& version);

// The form name of the login dialog in the form registry.
inline constexpr const char* kLoginFormName = "frmGiris";

// Hands the login dialog the form to show after a successful login. The dialogs install it when they
// register "frmGiris"; it keeps this folder free of the dialog's class.
using LoginTargetHook = std::function<void(QWidget* loginDialog, const std::string& targetForm)>;
void SetLoginDialogHook(LoginTargetHook hook);

// Loads the account settings, checks the stored account with the message center and shows the form of
// that name (through the form registry), or the login dialog with that form as its target. Failures are
// shown as a message box; nothing is thrown.
void ShowWithAccountCheck(const std::string& formName);

} // namespace store
