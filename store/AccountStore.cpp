#include "store/AccountStore.h"

#include "common/State.h"
#include "common/WebAddresses.h"
#include "platform/db/Recordset.h"
#include "store/LocalStore.h"
#include "store/SecretStore.h"

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <tuple>

namespace store {

namespace {

struct Session {
    // Passwords the Secret Service could not keep, for this run only.
    std::map<std::tuple<std::string, std::string, std::string>, std::string> passwords;
    bool serviceFailed = false;
    // A password had to be kept in memory for want of the service, and the user has been told so.
    bool owed = false;
    bool told = false;
    // Callers that tell the user in their own words (QuietSecretNotice) hold the notice back.
    int quiet = 0;
    bool noticePending = false;
    std::function<void(const std::string&)> notice;
};

Session& session() {
    static Session instance;
    return instance;
}

auto tupleOf(const SecretKey& key) {
    return std::make_tuple(key.gateway, key.user, key.clientCode);
}

// After the first failure the service is not asked again in this run: a locked keyring would otherwise
// cost a time-out at every command. A failure is told only when a password has to be kept for this run
// instead of being stored: a password that cannot be read is asked for again, and that is told by the
// login dialog itself.
void noteFailure() {
    session().serviceFailed = true;
}

// Tells the user once per run that a password is kept in memory only, unless a caller will tell it itself.
void notePasswordKeptInMemory() {
    Session& s = session();
    s.owed = true;
    if (s.told || s.quiet > 0) {
        return;
    }
    if (s.notice) {
        s.told = true;
        s.notice(kSecretServiceUnavailableMessage);
    } else {
        s.noticePending = true;
    }
}

void forgetPasswords(const std::string& gateway) {
    auto& passwords = session().passwords;
    for (auto it = passwords.begin(); it != passwords.end();) {
        it = std::get<0>(it->first) == gateway ? passwords.erase(it) : std::next(it);
    }
}

void keepPassword(const SecretKey& key, const std::string& password) {
    forgetPasswords(key.gateway);
    if (!session().serviceFailed) {
        const SecretResult cleared = ClearSecrets(key.gateway);
        if (cleared.status == SecretStatus::Ok && StoreSecret(key, password).status == SecretStatus::Ok) {
            return;
        }
        noteFailure();
    }
    session().passwords[tupleOf(key)] = password;
    notePasswordKeptInMemory();
}

void dropPasswords(const std::string& gateway) {
    forgetPasswords(gateway);
    if (!session().serviceFailed && ClearSecrets(gateway).status != SecretStatus::Ok) {
        noteFailure();
    }
}

std::string passwordOf(const SecretKey& key) {
    const auto& passwords = session().passwords;
    if (const auto it = passwords.find(tupleOf(key)); it != passwords.end()) {
        return it->second;
    }
    if (session().serviceFailed) {
        return {};
    }
    std::string password;
    const SecretResult found = LookupSecret(key, password);
    if (found.status == SecretStatus::Unavailable) {
        noteFailure();
    }
    return found.status == SecretStatus::Ok ? password : std::string();
}

// Freed pages are overwritten, so that a password removed from an older database leaves no trace in the
// file.
void secureDelete() {
    sqlite3_exec(mdlGenel::LocalDb().handle(), "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr);
}

// A database written before passwords moved out may still hold one in the clear: it is removed from the
// file and, when the account is marked as stored, taken over into the Secret Service (or this run's memory).
std::string takeOverClearPassword(const std::string& column, const std::string& clearText,
                                  const SecretKey& key, bool keep) {
    if (clearText.empty()) {
        return {};
    }
    if (keep) {
        keepPassword(key, clearText);
    }
    secureDelete();
    mdlGenel::LocalDb().execute("UPDATE tbl_ayarlar SET " + column + " = ''");
    return clearText;
}

std::string textOrEmpty(db::Recordset& rs, const char* column) {
    return rs.field(column).isNull() ? std::string() : std::string(rs.field(column).text());
}

std::string saveFlagOf(db::Recordset& rs, const char* column) {
    if (rs.field(column).isNull()) {
        throw std::runtime_error(std::string("Invalid use of Null: ") + column);
    }
    return std::string(rs.field(column).text());
}

} // namespace

void SaveAccount(const std::string& user, const std::string& password, const std::string& clientCode,
                 const std::string& saveFlag, const std::string& gatewayKind, const std::string& gatewayUrl) {
    OpenLocalDatabase();
    const bool tavrilo = gatewayKind == mdlGenel::GatewayTavrilo;
    const bool nettaro = gatewayKind == mdlGenel::GatewayNettaro;
    // The password columns only ever receive the empty text; the password goes to the Secret Service.
    std::string sql;
    if (tavrilo && saveFlag == "1") {
        sql = "UPDATE tbl_ayarlar SET kullanici_adi = '" + SqlQuote(user) + "', parola = '', ckey = '" +
              SqlQuote(clientCode) + "', flg_kaydet = '" + SqlQuote(saveFlag) + "', flg_gw = '0'";
    } else if (tavrilo && saveFlag == "0") {
        sql = "UPDATE tbl_ayarlar SET kullanici_adi = '', parola = '', ckey = '', flg_kaydet = '0', flg_gw = "
              "'0'";
    } else if (nettaro && saveFlag == "1") {
        sql = "UPDATE tbl_ayarlar SET kullanici_adi_i = '" + SqlQuote(user) +
              "', parola_i = '', flg_kaydet_i = '" + SqlQuote(saveFlag) + "', flg_gw = '1', url_nettaro = '" +
              SqlQuote(gatewayUrl) + "'";
    } else if (nettaro && saveFlag == "0") {
        sql = "UPDATE tbl_ayarlar SET kullanici_adi_i = '', parola_i = '', flg_kaydet_i = '0', flg_gw = '1', "
              "url_nettaro = '" +
              SqlQuote(gatewayUrl) + "'";
    }
    secureDelete();
    mdlGenel::LocalDb().execute(sql);

    if (saveFlag == "1") {
        keepPassword({gatewayKind, user, tavrilo ? clientCode : std::string()}, password);
    } else {
        dropPasswords(gatewayKind);
    }
}

void LoadAccountState(db::Recordset& settings, bool lookUpPassword) {
    using namespace mdlGenel;
    const std::string gw = textOrEmpty(settings, "flg_gw");
    if (gw == "0") {
        GatewayKind = GatewayTavrilo;
        GatewayUrl = MessageCenterUrl();
        AccountUser = textOrEmpty(settings, "kullanici_adi");
        AccountClientCode = textOrEmpty(settings, "ckey");
        AccountSaveFlag = saveFlagOf(settings, "flg_kaydet");
        const SecretKey key{GatewayKind, AccountUser, AccountClientCode};
        AccountPassword =
            takeOverClearPassword("parola", textOrEmpty(settings, "parola"), key, AccountSaveFlag != "0");
        if (lookUpPassword && AccountPassword.empty() && AccountSaveFlag != "0" && !AccountUser.empty()) {
            AccountPassword = passwordOf(key);
        }
    } else if (gw == "1") {
        GatewayKind = GatewayNettaro;
        GatewayUrl = textOrEmpty(settings, "url_nettaro");
        AccountUser = textOrEmpty(settings, "kullanici_adi_i");
        AccountSaveFlag = saveFlagOf(settings, "flg_kaydet_i");
        const SecretKey key{GatewayKind, AccountUser, {}};
        AccountPassword =
            takeOverClearPassword("parola_i", textOrEmpty(settings, "parola_i"), key, AccountSaveFlag != "0");
        if (lookUpPassword && AccountPassword.empty() && AccountSaveFlag != "0" && !AccountUser.empty()) {
            AccountPassword = passwordOf(key);
        }
    }
}

void CheckMdacVersion() {
    const char* version = sqlite3_libversion();
    if (version != nullptr && *version != '\0') {
        mdlGenel::MdacChecked = true;
        mdlGenel::MdacVersion = version;
    } else {
        mdlGenel::MdacChecked = false;
    }
}

bool DataAccessTooOld(const std::string& version) {
    const auto digit = [&](std::size_t at) {
        if (version.size() <= at || version[at] < '0' || version[at] > '9') {
            throw std::runtime_error("Type mismatch: version \"" + version + "\"");
        }
        return version[at] - '0';
    };
    const int major = digit(0);
    const int minor = digit(2);
    return major < 2 || (major == 2 && minor < 5);
}

void SaveInteractiveAccount(const std::string& user, const std::string& password) {
    WriteParam("interaktif_kullanici", user);
    WriteParam("interaktif_sifre", "");
    keepPassword({kInteractiveSecretGateway, user, {}}, password);
}

void ClearInteractiveAccount() {
    WriteParam("interaktif_kullanici", "");
    WriteParam("interaktif_sifre", "");
    dropPasswords(kInteractiveSecretGateway);
}

std::string InteractivePassword() {
    const std::string user = ReadParam("interaktif_kullanici");
    const std::string clearText = ReadParam("interaktif_sifre");
    const SecretKey key{kInteractiveSecretGateway, user, {}};
    if (!clearText.empty()) {
        keepPassword(key, clearText);
        secureDelete();
        WriteParam("interaktif_sifre", "");
        return clearText;
    }
    return user.empty() ? std::string() : passwordOf(key);
}

void SetSecretNoticeFunction(std::function<void(const std::string& text)> function) {
    Session& s = session();
    s.notice = std::move(function);
    if (s.notice && s.noticePending) {
        s.noticePending = false;
        if (!s.told) {
            s.told = true;
            s.notice(kSecretServiceUnavailableMessage);
        }
    }
}

bool SecretServiceFailed() {
    return session().serviceFailed;
}

void ResetSecretSession() {
    Session& s = session();
    s.passwords.clear();
    s.serviceFailed = false;
    s.owed = false;
    s.told = false;
    s.noticePending = false;
}

QuietSecretNotice::QuietSecretNotice() {
    ++session().quiet;
}

QuietSecretNotice::~QuietSecretNotice() {
    --session().quiet;
}

bool TakeSecretNotice() {
    Session& s = session();
    if (!s.owed || s.told) {
        return false;
    }
    s.told = true;
    s.noticePending = false;
    return true;
}

} // namespace store
