/*
 * Declares the parsed command line, the error its parser throws and the usage text shown to the
 * user. Options not given keep the defaults of ServerOptions and of the fields below.
 */
#pragma once

#include "smscenter/Server.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace smscenter {

// When help or version is set, the other fields hold only what came before that option.
struct CommandLine {
    ServerOptions server;
    std::filesystem::path dataDir;
    // nullopt when --accounts was not given.
    std::optional<std::filesystem::path> accountsFile;
    bool help = false;
    bool version = false;
};

// A command line that cannot be used.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Must be kept in step with parseCommandLine by hand: the option names, ranges and defaults quoted
// here are not read by any code.
inline constexpr const char* usageText =
    "usage: smscenter --data DIR [--port N] [--host ADDR] [--accounts FILE] [--admin]\n"
    "                 [--settle-seconds N] [--max-body BYTES] [--request-seconds N] [--verbose]\n"
    "  --data DIR          state directory (created when missing)\n"
    "  --port N            port to listen on; 0 (default) picks a free one\n"
    "  --host ADDR         address to listen on (default 127.0.0.1)\n"
    "  --accounts FILE     accounts file; without it the demo accounts\n"
    "  --admin             enable the loopback-only admin endpoints under /admin/; their token is\n"
    "                      printed on the second line of output\n"
    "  --settle-seconds N  seconds a number stays pending after its send is due (default 5)\n"
    "  --max-body BYTES    largest request body read (default 67108864)\n"
    "  --request-seconds N seconds a connection has to send a whole request before it is closed (default "
    "10)\n"
    "  --verbose           log every request to stderr\n"
    "  -V, --version       print the version and exit\n";

// Reads the arguments after the program name; throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& args);

} // namespace smscenter
