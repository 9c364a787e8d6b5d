/*
 * Defines the add-in's shared values declared in the header, the two database connections and the
 * lookups of the add-in and user-data folders. AddinFolder tries a folder set through
 * SetAddinFolder first, then the folder of the loaded module, then the working folder.
 * UserDataFolder tries an absolute XDG_DATA_HOME, then an absolute HOME, then the current user's
 * password-database entry. ResetState returns every value to its starting state and closes both
 * connections.
 */
#include "common/State.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace mdlGenel {

std::string GatewayKind;
std::string GatewayUrl;
std::string AccountUser;
std::string AccountPassword;
std::string AccountClientCode;
std::string AccountSaveFlag;
std::string AdvertUrl;
bool MdacChecked = false;
std::string MdacVersion;

bool AddinConnected = false;
std::shared_ptr<host::Application> OutlookApp;
std::shared_ptr<host::Folder> SmsInboxFolder;
std::shared_ptr<host::Folder> SmsOutboxFolder;

bool IptalIstendi = false;
std::int32_t ToplamKayit = 0;
std::int32_t IslenenKayit = 0;
std::string ErrorContextMessage;
std::string HataAdimi;

namespace {
// A function-local static exists before its first use, whatever order globals are built in. An
// empty path means no folder has been set.
std::filesystem::path& addinFolderOverride() {
    static std::filesystem::path folder;
    return folder;
}
} // namespace

std::string AccountName() {
    // Example: user "u1" with client code "42" gives "u1-42" on Tavrilo. Any other gateway kind,
    // an empty one included, gives "u1" alone.
    if (GatewayKind == GatewayTavrilo) {
        return AccountUser + "-" + AccountClientCode;
    }
    return AccountUser;
}

db::Connection& LocalDb() {
    static db::Connection connection;
    return connection;
}

db::Connection& DalvestaDb() {
    static db::Connection connection;
    return connection;
}

std::filesystem::path AddinFolder() {
    if (!addinFolderOverride().empty()) {
        return addinFolderOverride();
    }
    // The module this code is linked into: the plug-in library in the host, the program itself elsewhere.
    Dl_info info{};
    // Taking the address of this function makes dladdr report the module it was linked into. When
    // dladdr fails or canonical cannot resolve the path, the working folder is returned.
    if (dladdr(reinterpret_cast<const void*>(&AddinFolder), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ec;
        const auto module = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec) {
            return module.parent_path();
        }
    }
    return std::filesystem::current_path();
}

void SetAddinFolder(const std::filesystem::path& folder) {
    addinFolderOverride() = folder;
}

std::filesystem::path UserDataFolder() {
    // The value must start with a slash, so an empty or relative XDG_DATA_HOME falls through to
    // HOME.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/') {
        return std::filesystem::path(dataHome) / "tavrilo";
    }
    std::filesystem::path home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
        home = variable;
    } else {
        // No HOME: the home folder of the account itself.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r writes the entry's strings into buffer. A nonzero result, no entry, or a
        // relative home directory leaves home empty, and the empty path is returned below.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        }
    }
    if (home.empty()) {
        return {};
    }
    return home / ".local" / "share" / "tavrilo";
}

void ResetState() {
    GatewayKind.clear();
    GatewayUrl.clear();
    AccountUser.clear();
    AccountPassword.clear();
    AccountClientCode.clear();
    AccountSaveFlag.clear();
    AdvertUrl.clear();
    MdacChecked = false;
    MdacVersion.clear();
    AddinConnected = false;
    // Resetting these pointers only drops this module's hold on the host objects.
    OutlookApp.reset();
    SmsInboxFolder.reset();
    SmsOutboxFolder.reset();
    IptalIstendi = false;
    ToplamKayit = 0;
    IslenenKayit = 0;
    ErrorContextMessage.clear();
    HataAdimi.clear();
    LocalDb().close();
    LocalDb().setConnectionString("");
    DalvestaDb().close();
    DalvestaDb().setConnectionString("");
}

} // namespace mdlGenel
