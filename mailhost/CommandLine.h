#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mailhost {

// What mailhost was asked to do.
struct CommandLine {
    std::filesystem::path store;          // --store DIR
    std::filesystem::path config;         // --config DIR: used in place of $XDG_CONFIG_HOME
    bool automation = false;              // --automation
    std::filesystem::path registerPath;   // --register PATH
    std::filesystem::path unregisterPath; // --unregister PATH
    std::filesystem::path
        screenshot;       // --screenshot FILE: saves the window as a PNG once it is up, then exits
    bool help = false;    // --help
    bool version = false; // --version
    std::string error;    // what is wrong with the arguments; empty when nothing
};

// Reads the arguments after the program name; "--name VALUE" and "--name=VALUE" both work.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The help text.
std::string usage();

// Whether a window can be opened: a display is named, or a Qt platform is chosen explicitly.
bool displayAvailable();

} // namespace mailhost
