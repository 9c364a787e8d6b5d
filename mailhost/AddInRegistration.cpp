/*
 * Finds, reads and writes the per-user add-in registration files, and runs a plug-in library's own
 * register or unregister entry. readRegistrations collects a folder's .ini files in sorted order
 * and parses each one with readRegistration, a line-based INI reader that keeps the five known
 * keys; writeRegistration writes the same keys back. registerPlugin and unregisterPlugin share
 * callEntry, which loads the library, calls one entry with an error buffer and turns the result
 * into an empty text or a message. Nothing here keeps state between calls.
 */
#include "mailhost/AddInRegistration.h"

#include "hostapi/HostApi.h"
#include "mailhost/PluginLibrary.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace mailhost {

namespace {

// Strips spaces, tabs, CR and LF from both ends: "  a b \r" becomes "a b", and a line of blanks
// only becomes empty.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string text) {
    // Each byte goes through unsigned char, so bytes above 127 never reach tolower as negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int toInt(const std::string& text) {
    try {
        size_t used = 0;
        // Base 0 lets the text choose its base: "3" gives 3, "0x10" gives 16, "010" gives 8.
        // Leftover characters, as in "3x", give 0, and so do empty or out-of-range texts, for
        // which stoi throws.
        const int value = std::stoi(text, &used, 0);
        return used == text.size() ? value : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string unquote(const std::string& value) {
    // Only a pair of double quotes around the whole value is removed: "\"a" stays as it is, and
    // "\"\"" becomes empty.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

std::filesystem::path configHome() {
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory convention says.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/') {
        return xdg;
    }
    // An unset or empty HOME falls back to the password database entry, and to "./.config" when
    // there is no entry.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".config";
    }
    const passwd* entry = getpwuid(getuid());
    return std::filesystem::path(entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : ".") /
           ".config";
}

std::filesystem::path addInsDirectory() {
    return configHome() / "mailhost" / "addins";
}

AddInRegistration readRegistration(const std::filesystem::path& iniFile) {
    std::ifstream in(iniFile);
    if (!in) {
        throw std::runtime_error("cannot read " + iniFile.string());
    }
    AddInRegistration registration;
    // The ProgId comes from the file name, not from a key: "tools.ini" gives "tools", "a.b.ini"
    // gives "a.b".
    registration.progId = iniFile.stem().string();
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        // Section headers are skipped like comments, so keys from every section go into one
        // registration.
        if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') {
            continue;
        }
        // Split at the first '=', so a value may contain '=': "Path=/x=y" gives the path "/x=y".
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // A later duplicate key overwrites an earlier one; unknown keys are ignored.
        const std::string key = lower(trim(line.substr(0, equals)));
        const std::string value = unquote(trim(line.substr(equals + 1)));
        if (key == "friendlyname") {
            registration.friendlyName = value;
        } else if (key == "description") {
            registration.description = value;
        } else if (key == "loadbehavior") {
            registration.loadBehavior = toInt(value);
        } else if (key == "commandlinesafe") {
            // "CommandLineSafe=2" counts as true and "yes" as false, because only numbers other
            // than 0 count.
            registration.commandLineSafe = toInt(value) != 0;
        } else if (key == "path") {
            registration.path = value;
        }
    }
    return registration;
}

std::vector<AddInRegistration> readRegistrations(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code form makes a missing or unreadable folder yield no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // The extension test is case-sensitive: "a.INI" is not read.
        if (entry.is_regular_file() && entry.path().extension() == ".ini") {
            files.push_back(entry.path());
        }
    }
    // Sorted by full path, which in one folder is file-name order; loadRegistered connects in this
    // order.
    std::sort(files.begin(), files.end());
    std::vector<AddInRegistration> registrations;
    for (const auto& file : files) {
        try {
            registrations.push_back(readRegistration(file));
        } catch (const std::exception&) {
            // A registration that vanished or cannot be read is no add-in.
        }
    }
    return registrations;
}

void writeRegistration(const std::filesystem::path& folder, const AddInRegistration& registration) {
    // create_directories throws if the folder cannot be made, before any file is opened.
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / (registration.progId + ".ini"), std::ios::trunc);
    out << "[AddIn]\n"
        << "FriendlyName=" << registration.friendlyName << "\n"
        << "Description=" << registration.description << "\n"
        << "LoadBehavior=" << registration.loadBehavior << "\n"
        << "CommandLineSafe=" << (registration.commandLineSafe ? 1 : 0) << "\n"
        << "Path=" << registration.path << "\n";
    // Checked once, after all the writes: a failure at open or at any write leaves the stream
    // failed and throws here.
    if (!out) {
        throw std::runtime_error("cannot write the registration of " + registration.progId);
    }
}

namespace {

template <typename Call>
std::string callEntry(const std::filesystem::path& library, const char* entry, Call call) {
    try {
        // Loaded by its absolute path, the same path registerPlugin hands to the entry.
        PluginLibrary plugin(std::filesystem::absolute(library));
        // Zero-filled, so an entry that writes no message leaves an empty text.
        std::array<char, 1024> error{};
        const int result = call(plugin, entry, error.data(), static_cast<int>(error.size()));
        if (result == 0) {
            return {};
        }
        // The last byte is forced to zero, so a message that filled the buffer is still read as at
        // most 1023 characters.
        error.back() = '\0';
        // A result of 0 is success whatever the buffer holds; a non-zero result with nothing
        // written, say 5, gives "<entry name> returned 5".
        return error[0] != '\0' ? std::string(error.data())
                                : std::string(entry) + " returned " + std::to_string(result);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::string(entry) + " failed";
    }
}

} // namespace

std::string registerPlugin(const std::filesystem::path& library) {
    // The absolute path is computed once and passed to the plug-in's register entry.
    const std::string path = std::filesystem::absolute(library).string();
    return callEntry(library, kMailhostRegister,
                     [&](const PluginLibrary& plugin, const char* entry, char* error, int size) {
                         return plugin.function<MailhostRegisterFn>(entry)(path.c_str(), error, size);
                     });
}

std::string unregisterPlugin(const std::filesystem::path& library) {
    return callEntry(library, kMailhostUnregister,
                     [](const PluginLibrary& plugin, const char* entry, char* error, int size) {
                         return plugin.function<MailhostUnregisterFn>(entry)(error, size);
                     });
}

} // namespace mailhost
