/*
 * Turns the program's arguments into a CommandLine, supplies the help text, and checks the
 * environment for a display. parseCommandLine walks the arguments once, splits "--name=VALUE"
 * forms, hands each known name to a lambda that either reads a path or sets a flag, and stops at
 * the first error; a last check rejects two options that conflict.
 */
#include "mailhost/CommandLine.h"

#include <cstdlib>

namespace mailhost {

namespace {

// True only when the variable exists and is non-empty, so DISPLAY set to "" counts as unset.
bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    // Stops at the first error, so the error text only ever names the first bad argument.
    for (size_t i = 0; i < arguments.size() && line.error.empty(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        // Only "--" arguments are split, at the first '=': "--store=a=b" gives name "--store" and
        // value "a=b", while "-h=x" stays whole and ends up unknown.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // Without an inline value this takes the next argument whatever it looks like, so "--store
        // --help" stores "--help"; an empty value such as "--store=" is an error.
        const auto takeValue = [&](std::filesystem::path& into) {
            if (!hasValue) {
                if (i + 1 >= arguments.size()) {
                    line.error = name + " needs a value";
                    return;
                }
                value = arguments[++i];
            }
            if (value.empty()) {
                line.error = name + " needs a value";
                return;
            }
            into = value;
        };
        // A flag given an inline value, as in "--help=yes", is an error rather than ignored.
        const auto noValue = [&](bool& flag) {
            if (hasValue) {
                line.error = name + " takes no value";
                return;
            }
            flag = true;
        };
        // A repeated option keeps the last value given.
        if (name == "--store") {
            takeValue(line.store);
        } else if (name == "--config") {
            takeValue(line.config);
        } else if (name == "--register") {
            takeValue(line.registerPath);
        } else if (name == "--unregister") {
            takeValue(line.unregisterPath);
        } else if (name == "--screenshot") {
            takeValue(line.screenshot);
        } else if (name == "--automation") {
            noValue(line.automation);
        } else if (name == "--help" || name == "-h") {
            noValue(line.help);
        } else if (name == "--version" || name == "-V") {
            noValue(line.version);
        } else {
            line.error = "unknown argument " + name;
        }
    }
    // Checked after the loop so both orders are caught; an empty path means the option was not
    // given.
    if (line.error.empty() && !line.registerPath.empty() && !line.unregisterPath.empty()) {
        line.error = "--register and --unregister cannot be given together";
    }
    return line;
}

std::string usage() {
    return "Usage: mailhost [OPTION]...\n"
           "A small mail window: Maildir folders, vCard contacts, and the add-ins registered for the user.\n"
           "\n"
           "  --store DIR         the mail store folder (default $XDG_DATA_HOME/mailhost/store)\n"
           "  --automation        start as a program started by automation, not by the user\n"
           "  --register PATH     let the plug-in at PATH register itself for the current user, then exit\n"
           "  --unregister PATH   let the plug-in at PATH remove its registration, then exit\n"
           "  --config DIR        use DIR in place of $XDG_CONFIG_HOME (add-in registrations are in\n"
           "                      DIR/mailhost/addins)\n"
           "  --screenshot FILE   save the window as a PNG once it is up, then exit\n"
           "  --help              show this text\n"
           "  -V, --version       print the version and exit\n";
}

bool displayAvailable() {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

} // namespace mailhost
