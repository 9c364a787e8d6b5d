/*
 * Opens plug-in libraries with dlopen and looks up their exported functions. Each loader failure
 * becomes a std::runtime_error.
 */
#include "mailhost/PluginLibrary.h"

#include <dlfcn.h>
#include <stdexcept>

namespace mailhost {

PluginLibrary::PluginLibrary(const std::filesystem::path& path) : m_path(path) {
    // RTLD_LOCAL keeps one plug-in's symbols from resolving another's.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* error = dlerror();
        // When the loader has no message pending, the path is named instead.
        throw std::runtime_error(error != nullptr ? error : "cannot load " + path.string());
    }
}

void* PluginLibrary::address(const char* name) const {
    dlerror();
    void* symbol = dlsym(m_handle, name);
    if (symbol == nullptr) {
        // A missing symbol throws, so callers never receive a null function pointer.
        throw std::runtime_error(m_path.filename().string() + " exports no " + name);
    }
    return symbol;
}

} // namespace mailhost
