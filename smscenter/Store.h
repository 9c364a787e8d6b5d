#pragma once

// Everything the server remembers, in one SQLite file, so that a restart loses nothing. Thread-safe: every
// call takes the store's lock, and every change is one transaction.

#include "smscenter/AccountsFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace smscenter {

// A failure of the database.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A message-center account as a request finds it.
struct Account {
    std::int64_t id = 0;
    std::string password;
    std::int64_t credit = 0;
    std::vector<std::string> senders;
};

// One recipient of a send; `body` is used only when `ownBody` is set (a multi-message send).
struct NewRecipient {
    std::string_view gsm;
    std::string_view body;
    bool ownBody = false;
};

// A send as it is recorded; `body` is the text of every recipient that has no own body.
struct NewMessage {
    std::int64_t accountId = 0;
    int action = 0;
    std::string_view clientId;
    std::string_view originator;
    std::string_view body;
    std::int64_t submitted = 0;
    std::int64_t due = 0;
    std::vector<NewRecipient> recipients;
};

// One number of one sent message as a query reads it; gsm is valid only during the call.
struct StatusView {
    std::int64_t msgId = 0;
    std::int64_t due = 0;
    std::string_view gsm;
    int finalDigit = 0;
};
using StatusVisitor = std::function<void(const StatusView&)>;

// A message that reached an interactive account.
struct IncomingSms {
    std::string gsmno;
    std::string body;
    std::string date;
};

// Which of an interactive account's messages a list takes.
enum class IncomingFilter { Unread, Read, All };

class Store {
public:
    // Opens or creates the file and brings its tables up to date; throws StoreError.
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Makes the configured accounts the ones that can log in. Passwords, sender names and flags follow the
    // configuration; an account that already exists keeps the credit it has left.
    void applyAccounts(const AccountsConfig& config);

    // The active account that `name` ("user-clientcode", or the bare user of an intranet account) names.
    std::optional<Account> findAccount(std::string_view name);

    // Records a send and takes one credit per recipient, all or nothing; nullopt when the credit is short.
    std::optional<std::int64_t> recordSend(const NewMessage& message);

    // Whether the account sent message `msgId`.
    bool hasMessage(std::int64_t accountId, std::int64_t msgId);

    // Every number of one message, in the order sent, handed to `visit` as it is read: a report of a million
    // numbers is never held as a million rows. `visit` runs under the store's lock and must not call it.
    void messageStatuses(std::int64_t accountId, std::int64_t msgId, const StatusVisitor& visit);

    // How many numbers message `msgId` went to (0 for no such message), without reading them.
    std::size_t recipientCount(std::int64_t msgId);

    // Every number of the messages due in [from, to), by message and order sent, handed over the same way.
    // Returns how many there were.
    std::size_t statusesDueBetween(std::int64_t accountId, std::int64_t from, std::int64_t to,
                                   const StatusVisitor& visit);

    // The messages (ID and due time) that went to `gsm` and fall due in [from, to).
    std::vector<std::pair<std::int64_t, std::int64_t>>
    messagesToNumber(std::int64_t accountId, std::string_view gsm, std::int64_t from, std::int64_t to);

    // The texts that message `msgId` carried to `gsm`, in the order sent.
    std::vector<std::string> textsTo(std::int64_t accountId, std::int64_t msgId, std::string_view gsm);

    // The password of an active interactive account.
    std::optional<std::string> interactivePassword(std::string_view user);

    // Lists an interactive account's messages, oldest first; listing the unread ones marks them read.
    std::vector<IncomingSms> listIncoming(std::string_view user, IncomingFilter filter);

    // Stores a message for an active interactive account; nullopt when there is no such account.
    std::optional<std::int64_t> addIncoming(std::string_view user, std::string_view gsmno,
                                            std::string_view body, std::string_view date,
                                            std::int64_t received);

    // Sets an account's credit; false when no active account has that name.
    bool setCredit(std::string_view accountName, std::int64_t credit);

    // Overrides the final digit of `gsm` in message `msgId`; the number of numbers changed.
    int setFinalDigit(std::int64_t msgId, std::string_view gsm, int digit);

    // Seconds the admin API has moved the clock forward.
    std::int64_t clockOffset();
    void setClockOffset(std::int64_t seconds);

private:
    void migrate();

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

} // namespace smscenter
