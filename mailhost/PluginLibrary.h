#pragma once

#include <filesystem>
#include <string>

namespace mailhost {

// A plug-in library opened with dlopen. The library is never closed again: code of an add-in may still
// sit behind handlers and objects the host holds until the process ends.
class PluginLibrary {
public:
    // Opens the library; throws std::runtime_error with the loader's message when it cannot.
    explicit PluginLibrary(const std::filesystem::path& path);
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The exported function of that name; throws std::runtime_error when the library has none.
    template <typename Function> Function function(const char* name) const {
        return reinterpret_cast<Function>(address(name));
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    void* address(const char* name) const;

    std::filesystem::path m_path;
    void* m_handle = nullptr;
};

} // namespace mailhost
