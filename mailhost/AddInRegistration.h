#pragma once

// Registrations of add-ins for the current user: one INI file per add-in in the host's add-ins folder, the
// ProgId as the file name, holding FriendlyName, Description, LoadBehavior, CommandLineSafe and Path.

#include <filesystem>
#include <string>
#include <vector>

namespace mailhost {

// Load behaviour that makes the host load and connect an add-in when it starts.
inline constexpr int kLoadAtStartup = 3;

struct AddInRegistration {
    std::string progId; // the file name without ".ini"
    std::string friendlyName;
    std::string description;
    int loadBehavior = 0;
    bool commandLineSafe = false;
    std::string path; // the plug-in library
};

// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or relative.
std::filesystem::path configHome();

// Where registrations are kept: configHome()/mailhost/addins.
std::filesystem::path addInsDirectory();

// Reads one registration file; throws std::runtime_error when it cannot be read. Sections are ignored,
// key names compared without regard to case; a value that is not a number counts as 0.
AddInRegistration readRegistration(const std::filesystem::path& iniFile);

// Every "*.ini" registration in the folder, ordered by file name; none when the folder does not exist.
std::vector<AddInRegistration> readRegistrations(const std::filesystem::path& folder);

// Writes a registration file as the plug-ins write theirs (tests and tools use it).
void writeRegistration(const std::filesystem::path& folder, const AddInRegistration& registration);

// Calls a plug-in library's own registration or unregistration entry, as a registration tool would.
// Returns an empty text on success, otherwise what went wrong.
std::string registerPlugin(const std::filesystem::path& library);
std::string unregisterPlugin(const std::filesystem::path& library);

} // namespace mailhost
