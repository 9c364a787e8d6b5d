#pragma once

// The add-in's registration for the current user: one INI file named after the ProgId in the host's
// add-in folder, holding the values the host reads to list and load the add-in.

#include <filesystem>
#include <string>

namespace addin {

inline constexpr const char* kProgId = "Tavrilo.Client";
inline constexpr const char* kFriendlyName = "Tavrilo";
inline constexpr const char* kDescription = "Microsoft Tavrilo Addin";
inline constexpr int kLoadBehavior = 3; // load at start-up, connected
inline constexpr int kCommandLineSafe = 0;

// $XDG_CONFIG_HOME/mailhost/addins, or ~/.config/mailhost/addins when XDG_CONFIG_HOME is unset, empty or
// not an absolute path.
std::filesystem::path RegistrationFolder();

// The add-in's registration file in that folder.
std::filesystem::path RegistrationFile();

// The text of the registration file for a library at that path.
std::string RegistrationText(const std::filesystem::path& library);

// Writes the registration file for the library at that path (made absolute), replacing any earlier one
// in one step: a reader sees the old file or the new one, never a part. Throws when the library is no
// file or the file cannot be written.
void RegisterAddin(const std::filesystem::path& library);

// Removes the registration file; no file is no failure. Throws when it cannot be removed.
void UnregisterAddin();

} // namespace addin
