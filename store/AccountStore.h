#pragma once

// Storing accounts and loading the settings row into the account state, without any window. Passwords never
// reach the database: the password columns and the "interaktif_sifre" parameter hold the empty text, and the
// passwords live in the Secret Service (SecretStore.h). When that service is missing or locked, a password
// is kept in memory for this run only, and the user is told once.

#include <functional>
#include <string>

namespace db {
class Recordset;
}

namespace store {

// The gateway name the incoming-SMS account's password is kept under.
inline constexpr const char* kInteractiveSecretGateway = "interaktif";

// Told once per run, when the Secret Service cannot keep a password and it is kept for this run instead. A
// password that cannot be read is not told: the login dialog asks for it.
inline constexpr const char* kSecretServiceUnavailableMessage =
    "Parolanız güvenli biçimde saklanamıyor: masaüstünün parola hizmetine (Secret Service) ulaşılamadı "
    "ya da parola deposu kilitli.\r\n"
    "Hesap bilgileriniz yalnızca bu oturum boyunca kullanılacak; parolanız diske yazılmayacak.";

// Stores the account of a gateway in the settings row with one UPDATE, and its password in the Secret
// Service. saveFlag "0" empties the stored account of that gateway (and forgets its passwords) but still
// records which gateway is in use. Any gatewayKind other than "Tavrilo" or "Nettaro", or saveFlag other
// than "1" or "0", runs an empty statement, which fails. Database failures reach the caller; a missing
// Secret Service does not (the password is kept for this run and the notice is given).
void SaveAccount(const std::string& user, const std::string& password, const std::string& clientCode,
                 const std::string& saveFlag, const std::string& gatewayKind, const std::string& gatewayUrl);

// Loads the account state from the current row of a "SELECT * FROM tbl_ayarlar" record set, by flg_gw:
// "0" the internet account, "1" the intranet one, anything else changes nothing. NULL texts load as empty;
// a NULL save flag is a failure. The password comes from this run's memory or the Secret Service, and only
// when the account is marked as stored; with `lookUpPassword` false (the caller has the password from
// elsewhere) the Secret Service is not asked.
void LoadAccountState(db::Recordset& settings, bool lookUpPassword = true);

// Sets MdacChecked and MdacVersion from the version text of the SQLite library. Never fails.
void CheckMdacVersion();

// True when a dotted version text is older than 2.5, judged on its first character (major) and third
// character (minor) alone. Throws when either is not a digit.
bool DataAccessTooOld(const std::string& version);

// The incoming-SMS account: the user name in "interaktif_kullanici", the password in the Secret Service.
void SaveInteractiveAccount(const std::string& user, const std::string& password);
// Its password, or the empty text when none is stored or it cannot be read.
std::string InteractivePassword();
// Empties the incoming-SMS account: both parameters hold the empty text and its password is forgotten.
void ClearInteractiveAccount();

// How the notice about a missing Secret Service is shown. A notice that came before any function was set
// is shown as soon as one is.
void SetSecretNoticeFunction(std::function<void(const std::string& text)> function);

// While one lives, a password kept in memory for want of the Secret Service is not told through the notice
// function: its maker tells the user in its own words after asking TakeSecretNotice.
class QuietSecretNotice {
public:
    QuietSecretNotice();
    ~QuietSecretNotice();
    QuietSecretNotice(const QuietSecretNotice&) = delete;
    QuietSecretNotice& operator=(const QuietSecretNotice&) = delete;
};

// True once per run, when a password is kept for this run only and the user has not been told yet; from
// then on the user counts as told.
bool TakeSecretNotice();

// Whether the Secret Service failed in this run; from then on passwords are kept in memory only.
bool SecretServiceFailed();

// Forgets the passwords kept for this run and the failure of the Secret Service (tests, and a fresh start).
void ResetSecretSession();

} // namespace store
