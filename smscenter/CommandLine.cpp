/*
 * Turns the program's arguments into a CommandLine. Options are read left to right, each value is
 * taken from the argument after it, and numbers are checked against a range. Anything unusable
 * throws UsageError naming the option. Help and version stop the scan at once, so they succeed
 * without --data; otherwise a non-empty --data is required once all arguments are read.
 */
#include "smscenter/CommandLine.h"

#include <charconv>

namespace smscenter {

namespace {

// All of the text must be a decimal integer within [min, max]. For --port, "70000" fails as above
// 65535 and "10x" fails because parsing stops at 'x'; empty text or an overflow fails too.
std::int64_t number(const std::string& option, const std::string& text, std::int64_t min, std::int64_t max) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
        throw UsageError(option + " needs a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", got \"" + text + "\"");
    }
    return value;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    bool haveData = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances i past the value so the loop never reads it as an option; an option given last,
        // with nothing after it, throws.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw UsageError(a + " needs a value");
            }
            return args[++i];
        };
        if (a == "--port") {
            cl.server.port = static_cast<int>(number(a, value(), 0, 65535));
        } else if (a == "--data") {
            cl.dataDir = value();
            // A later --data replaces an earlier one, and an empty value leaves the requirement
            // unmet.
            haveData = !cl.dataDir.empty();
        } else if (a == "--accounts") {
            cl.accountsFile = value();
        } else if (a == "--host") {
            cl.server.host = value();
        } else if (a == "--admin") {
            cl.server.admin = true;
        } else if (a == "--settle-seconds") {
            // The upper bound is a year of seconds: 365 * 24 * 3600 = 31536000.
            cl.server.settleSeconds = number(a, value(), 0, 365LL * 24 * 3600);
        } else if (a == "--max-body") {
            // The upper bound is 2^40 bytes.
            cl.server.maxBody = static_cast<std::size_t>(number(a, value(), 1, std::int64_t{1} << 40));
        } else if (a == "--request-seconds") {
            cl.server.requestSeconds = number(a, value(), 1, 24 * 3600);
        } else if (a == "--verbose") {
            cl.server.verbose = true;
        } else if (a == "--help" || a == "-h") {
            // Returning here skips the --data check and leaves every later argument unread, even
            // an unknown one.
            cl.help = true;
            return cl;
        } else if (a == "--version" || a == "-V") {
            cl.version = true;
            return cl;
        } else {
            throw UsageError("unknown argument " + a);
        }
    }
    if (!haveData) {
        throw UsageError("--data DIR is required");
    }
    return cl;
}

} // namespace smscenter
