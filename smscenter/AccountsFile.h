#pragma once

// The accounts the server knows, read from an INI-style file (format in README.md).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace smscenter {

// A message-center account.
struct AccountConfig {
    std::string user;
    std::string clientCode;
    std::string password;
    std::int64_t credit = 0;
    std::vector<std::string> senders;
    // Also reachable by the bare user name, as an intranet server is.
    bool intranet = false;
};

// An account of the incoming-SMS service.
struct InteractiveAccountConfig {
    std::string user;
    std::string password;
};

struct AccountsConfig {
    std::vector<AccountConfig> accounts;
    std::vector<InteractiveAccountConfig> interactive;
};

// A file that cannot be used; the text names the line.
class AccountsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The accounts used when no file is given: "demo"/"1234"/"demo123" with 1000 credits and the sender names
// "TAVRILO" and "DEMO", and the interactive account "demo"/"demo123".
AccountsConfig demoAccounts();

// Parses the file's text; throws AccountsFileError.
AccountsConfig parseAccounts(std::string_view text);

// Reads and parses a file; throws AccountsFileError.
AccountsConfig loadAccountsFile(const std::filesystem::path& file);

} // namespace smscenter
