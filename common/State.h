#pragma once

// Program-wide state of the add-in, in one place. Every entry point runs on the one user-interface thread,
// so nothing here is locked.

#include "platform/db/Connection.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace host {
class Application;
class Folder;
} // namespace host

namespace mdlGenel {

// --- account state, loaded by the account check before every command and overwritten by a login
extern std::string GatewayKind; // "Tavrilo" (internet message center) or "Nettaro" (intranet server)
extern std::string GatewayUrl;  // where every message-center request is posted
extern std::string AccountUser;
extern std::string AccountPassword;
extern std::string AccountClientCode; // internet account only
extern std::string AccountSaveFlag;   // "1" stored, "0" not
extern std::string AdvertUrl;
extern bool MdacChecked;
extern std::string MdacVersion;

inline constexpr const char* GatewayTavrilo = "Tavrilo";
inline constexpr const char* GatewayNettaro = "Nettaro";

// The user name sent in every message-center request: user "-" client code for Tavrilo, the user alone
// for Nettaro.
std::string AccountName();

// --- host state
extern bool AddinConnected;
extern std::shared_ptr<host::Application> OutlookApp;
extern std::shared_ptr<host::Folder> SmsInboxFolder;
extern std::shared_ptr<host::Folder> SmsOutboxFolder;

// --- the two database connections; both stay open once opened
db::Connection& LocalDb();
db::Connection& DalvestaDb();

// --- progress, cancel and failure context of long loops
extern bool IptalIstendi;
extern std::int32_t ToplamKayit;
extern std::int32_t IslenenKayit;
extern std::string ErrorContextMessage;
extern std::string HataAdimi;

// The folder that holds the add-in library (the template of its database and its help page lie beside
// it). Found from the loaded library itself unless set.
std::filesystem::path AddinFolder();
void SetAddinFolder(const std::filesystem::path& folder);

// The add-in's folder among the user's data: $XDG_DATA_HOME/tavrilo, where an unset, empty or relative
// XDG_DATA_HOME stands for ~/.local/share. Each user's own database lives there. Empty when no home folder
// is known.
std::filesystem::path UserDataFolder();

// Puts every value above back to its start value and closes both connections (tests, and a fresh start).
void ResetState();

} // namespace mdlGenel
