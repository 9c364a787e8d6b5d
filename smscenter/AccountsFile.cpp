/*
 * Reads an accounts file of line-based text into an AccountsConfig. Lines are split and trimmed,
 * blanks and lines starting with # or ; are skipped, "[account]" and "[interactive]" headers open
 * a section, and key = value lines fill the section being built. A section is checked and appended
 * only when the next header or the end of the text closes it, so a missing field is reported at
 * its header's line. Every error throws AccountsFileError naming the line.
 */
#include "smscenter/AccountsFile.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace smscenter {

namespace {

// Strips spaces and tabs from both ends, so "  user = x\t" becomes "user = x"; a line of only
// blanks becomes empty and is skipped by the caller.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

[[noreturn]] void fail(int line, const std::string& what) {
    throw AccountsFileError("accounts file, line " + std::to_string(line) + ": " + what);
}

// Only these six spellings are taken, and case matters: "Yes" fails.
bool parseFlag(std::string_view value, int line) {
    if (value == "1" || value == "yes" || value == "true") {
        return true;
    }
    if (value == "0" || value == "no" || value == "false") {
        return false;
    }
    fail(line, "expected yes or no, got \"" + std::string(value) + "\"");
}

enum class Section { None, Account, Interactive };

class Parser {
public:
    // Lines are numbered from 1 for the messages. A last line without a newline is still read, and
    // a trailing '\r' is dropped so CRLF text parses the same.
    AccountsConfig run(std::string_view text) {
        int line = 0;
        while (!text.empty()) {
            ++line;
            const auto eol = text.find('\n');
            std::string_view raw = text.substr(0, eol);
            text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
            if (!raw.empty() && raw.back() == '\r') {
                raw.remove_suffix(1);
            }
            const std::string_view s = trim(raw);
            if (s.empty() || s.front() == '#' || s.front() == ';') {
                continue;
            }
            // A header first closes and validates the previous section. Headers must match exactly
            // after trimming, so "[ account ]" is an unknown section.
            if (s.front() == '[') {
                finishSection();
                if (s == "[account]") {
                    m_section = Section::Account;
                    m_account = {};
                } else if (s == "[interactive]") {
                    m_section = Section::Interactive;
                    m_interactive = {};
                } else {
                    fail(line, "unknown section " + std::string(s));
                }
                m_sectionLine = line;
                m_seen.clear();
                continue;
            }
            // Splits at the first '=', so a value may itself hold '=': "password = a=b" gives
            // "a=b".
            const auto eq = s.find('=');
            if (eq == std::string_view::npos) {
                fail(line, "expected key = value");
            }
            setKey(std::string(trim(s.substr(0, eq))), std::string(trim(s.substr(eq + 1))), line);
        }
        finishSection();
        return std::move(m_config);
    }

private:
    // "sender" is the one key that may repeat, each occurrence adding a name; any other key given
    // twice in one section fails. m_seen is cleared at each header.
    void setKey(const std::string& key, std::string value, int line) {
        if (m_section == Section::None) {
            fail(line, "\"" + key + "\" outside a section");
        }
        if (key != "sender" && !m_seen.insert(key).second) {
            fail(line, "\"" + key + "\" given twice");
        }
        if (m_section == Section::Interactive) {
            if (key == "user") {
                m_interactive.user = std::move(value);
            } else if (key == "password") {
                m_interactive.password = std::move(value);
            } else {
                fail(line, "unknown key \"" + key + "\" in [interactive]");
            }
            return;
        }
        if (key == "user") {
            m_account.user = std::move(value);
        } else if (key == "client") {
            m_account.clientCode = std::move(value);
        } else if (key == "password") {
            m_account.password = std::move(value);
        } else if (key == "credit") {
            // The whole value must be digits: "12x" stops short of the end and fails, an empty
            // value fails in from_chars, and "-5" parses but fails the sign check.
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), m_account.credit);
            if (ec != std::errc{} || end != value.data() + value.size() || m_account.credit < 0) {
                fail(line, "credit must be a whole number of 0 or more");
            }
        } else if (key == "sender") {
            if (value.empty()) {
                fail(line, "empty sender name");
            }
            m_account.senders.push_back(std::move(value));
        } else if (key == "intranet") {
            m_account.intranet = parseFlag(value, line);
        } else {
            fail(line, "unknown key \"" + key + "\" in [account]");
        }
    }

    // Password is required by presence in m_seen, not by content, so "password =" with an empty
    // value passes, while user must be non-empty. With no open section this only resets the state.
    void finishSection() {
        if (m_section == Section::Account) {
            if (m_account.user.empty()) {
                fail(m_sectionLine, "[account] without user");
            }
            if (!m_seen.count("password")) {
                fail(m_sectionLine, "[account] without password");
            }
            if (m_account.clientCode.empty() && !m_account.intranet) {
                fail(m_sectionLine, "[account] needs a client code unless it is an intranet account");
            }
            // Accounts are unique by the pair of user and client code: one user with two different
            // client codes is two accounts.
            if (!m_accountKeys.emplace(m_account.user, m_account.clientCode).second) {
                fail(m_sectionLine,
                     "account " + m_account.user + "-" + m_account.clientCode + " defined twice");
            }
            m_config.accounts.push_back(std::move(m_account));
        } else if (m_section == Section::Interactive) {
            if (m_interactive.user.empty()) {
                fail(m_sectionLine, "[interactive] without user");
            }
            if (!m_seen.count("password")) {
                fail(m_sectionLine, "[interactive] without password");
            }
            // Interactive accounts are unique by user alone.
            if (!m_interactiveUsers.insert(m_interactive.user).second) {
                fail(m_sectionLine, "interactive account " + m_interactive.user + " defined twice");
            }
            m_config.interactive.push_back(std::move(m_interactive));
        }
        m_section = Section::None;
    }

    AccountsConfig m_config;
    Section m_section = Section::None;
    int m_sectionLine = 0;
    std::set<std::string> m_seen;
    AccountConfig m_account;
    InteractiveAccountConfig m_interactive;
    std::set<std::pair<std::string, std::string>> m_accountKeys;
    std::set<std::string> m_interactiveUsers;
};

} // namespace

// A fixed account and interactive login built in code, needing no file.
AccountsConfig demoAccounts() {
    AccountsConfig config;
    config.accounts.push_back({"demo", "1234", "demo123", 1000, {"TAVRILO", "DEMO"}, false});
    config.interactive.push_back({"demo", "demo123"});
    return config;
}

AccountsConfig parseAccounts(std::string_view text) {
    return Parser().run(text);
}

AccountsConfig loadAccountsFile(const std::filesystem::path& file) {
    // Opened in binary so the bytes reach the parser unchanged; line endings are handled there.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw AccountsFileError("cannot read accounts file " + file.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseAccounts(text.str());
}

} // namespace smscenter
