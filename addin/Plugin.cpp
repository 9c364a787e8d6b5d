// The entry points the host finds by name in the plug-in library; nothing else of the library is
// visible from outside.

#include "addin/Client.h"
#include "addin/Registration.h"
#include "common/FormRegistry.h"
#include "hostapi/HostApi.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>

#define TAVRILO_EXPORT __attribute__((visibility("default")))

namespace {

void copyMessage(const std::string& message, char* error, int errorSize) {
    if (error == nullptr || errorSize <= 0) {
        return;
    }
    const size_t length = std::min(message.size(), static_cast<size_t>(errorSize - 1));
    std::memcpy(error, message.data(), length);
    error[length] = '\0';
}

// This library's own file, for a registration that names no path.
std::filesystem::path ownLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ownLibrary), &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("The add-in library cannot find its own file");
    }
    return info.dli_fname;
}

template <class Action> int reportFailure(Action&& action, char* error, int errorSize) {
    try {
        action();
        copyMessage("", error, errorSize);
        return 0;
    } catch (const std::exception& failure) {
        copyMessage(failure.what(), error, errorSize);
    } catch (...) {
        copyMessage("Unknown failure", error, errorSize);
    }
    return 1;
}

} // namespace

extern "C" {

TAVRILO_EXPORT host::AddInConnection* mailhost_create_addin() {
    try {
        return new addin::Client();
    } catch (...) {
        return nullptr;
    }
}

TAVRILO_EXPORT void mailhost_destroy_addin(host::AddInConnection* addin) {
    delete addin;
    // The library may be unloaded next: no form whose code lives here may outlast it.
    forms::DestroyUnloadedForms();
}

TAVRILO_EXPORT int mailhost_register_addin(const char* libraryPath, char* error, int errorSize) {
    return reportFailure(
        [libraryPath] {
            addin::RegisterAddin(libraryPath != nullptr && *libraryPath != '\0'
                                     ? std::filesystem::path(libraryPath)
                                     : ownLibrary());
        },
        error, errorSize);
}

TAVRILO_EXPORT int mailhost_unregister_addin(char* error, int errorSize) {
    return reportFailure([] { addin::UnregisterAddin(); }, error, errorSize);
}

} // extern "C"

// The entry points keep the host's signatures.
static_assert(std::is_same_v<decltype(&mailhost_create_addin), MailhostCreateAddInFn>);
static_assert(std::is_same_v<decltype(&mailhost_destroy_addin), MailhostDestroyAddInFn>);
static_assert(std::is_same_v<decltype(&mailhost_register_addin), MailhostRegisterFn>);
static_assert(std::is_same_v<decltype(&mailhost_unregister_addin), MailhostUnregisterFn>);
