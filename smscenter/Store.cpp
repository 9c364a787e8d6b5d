/*
 * Keeps accounts, sent messages with their numbers, incoming SMS and the clock offset in one
 * SQLite file. Every method except migrate holds m_mutex for its whole run, so calls from many
 * threads take turns on the single connection, which is opened without SQLite's own locking. Each
 * call prepares its statements through the local Statement wrapper, and any SQLite failure becomes
 * a StoreError. Writes that touch several rows run inside a Transaction, which rolls back unless
 * commit() is reached. Each number's final status digit is fixed by recordSend when the message is
 * stored.
 */
#include "smscenter/Store.h"

#include "smscenter/StatusRule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>

#include <cstdint>

namespace smscenter {

namespace {

// sqlite3_errmsg reports the most recent failure on this connection, so raise must be called
// before any other call on it.
[[noreturn]] void raise(sqlite3* db, const char* what) {
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Owns one prepared statement and finalizes it on destruction; callers make a fresh one per call
// instead of caching it.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            raise(db, "prepare");
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Indexes are 1-based, matching the ?N placeholders, and each bind returns *this so that binds
    // can be chained.
    Statement& bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& bind(int index, std::string_view value) {
        // With the transient destructor SQLite copies the bytes before returning, so the
        // string_view only has to outlive this call.
        check(sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), transient(), SQLITE_UTF8));
        return *this;
    }
    Statement& bindNull(int index) {
        check(sqlite3_bind_null(m_stmt, index));
        return *this;
    }
    // True while there is a row to read.
    bool step() {
        // SQLITE_ROW gives true and SQLITE_DONE gives false. Any other code throws, including
        // SQLITE_BUSY once the busy timeout has run out and constraint failures.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            raise(m_db, "step");
        }
        return false;
    }
    // For statements that return no rows, or whose rows are not needed. The reset lets a loop
    // rerun the same prepared statement, as the upserts and recipient inserts do.
    void run() {
        step();
        reset();
    }
    void reset() {
        // Bindings are cleared as well, so any parameter left unbound on the next run is NULL.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    // The text of a column, valid until the next step.
    std::string_view textView(int col) const {
        const auto* p = sqlite3_column_text(m_stmt, col);
        return p ? std::string_view(reinterpret_cast<const char*>(p),
                                    static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string_view();
    }
    // Copies the value, and a NULL column comes back as an empty string.
    std::string text(int col) const {
        const auto* p = sqlite3_column_text(m_stmt, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(m_stmt, col))
                 : std::string();
    }

private:
    // SQLITE_TRANSIENT spelt without the header's C-style cast.
    static sqlite3_destructor_type transient() {
        return reinterpret_cast<sqlite3_destructor_type>(static_cast<std::intptr_t>(-1));
    }
    void check(int rc) {
        if (rc != SQLITE_OK) {
            raise(m_db, "bind");
        }
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    Statement(db, sql).run();
}

// BEGIN IMMEDIATE takes the write lock at the start, so another connection waits out the busy
// timeout here rather than failing later while upgrading a read lock. The destructor's rollback
// undoes early returns and exceptions, and its result is ignored because a destructor cannot
// throw.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db) { exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!m_done) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    void commit() {
        // If COMMIT throws, m_done stays false and the destructor rolls back.
        exec(m_db, "COMMIT");
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

// Undoes joinLines without yielding a trailing empty element. For example "a\nb\n" gives
// {"a","b"}, "\n" gives {""}, and "" gives {}.
std::vector<std::string> splitLines(const std::string& joined) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < joined.size()) {
        const auto end = joined.find('\n', start);
        out.push_back(joined.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

// Ends every line with '\n', so an empty list is stored as "" and a list holding one empty line as
// "\n", and both come back unchanged.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

// Each step is applied once, in order, inside one transaction with the version bump. Recipients have no index
// by number: it would double the cost of a large send, and searches by number are rare and narrowed by date.
const char* const schemaV1[] = {
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE accounts(id INTEGER PRIMARY KEY, user TEXT NOT NULL, client_code TEXT NOT NULL, "
    "password TEXT NOT NULL, credit INTEGER NOT NULL, senders TEXT NOT NULL, intranet INTEGER NOT NULL, "
    "active INTEGER NOT NULL, UNIQUE(user, client_code))",
    "CREATE TABLE messages(id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, action INTEGER NOT NULL, "
    "client_id TEXT NOT NULL, originator TEXT NOT NULL, body TEXT, submitted INTEGER NOT NULL, "
    "due INTEGER NOT NULL)",
    "CREATE INDEX messages_by_due ON messages(account_id, due)",
    "CREATE TABLE recipients(message_id INTEGER NOT NULL, seq INTEGER NOT NULL, gsm TEXT NOT NULL, body "
    "TEXT, "
    "final INTEGER NOT NULL, PRIMARY KEY(message_id, seq)) WITHOUT ROWID",
    "CREATE TABLE interactive_accounts(user TEXT PRIMARY KEY, password TEXT NOT NULL, active INTEGER NOT "
    "NULL)",
    "CREATE TABLE incoming(id INTEGER PRIMARY KEY, user TEXT NOT NULL, gsmno TEXT NOT NULL, body TEXT NOT "
    "NULL, "
    "msgdate TEXT NOT NULL, received INTEGER NOT NULL, is_read INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX incoming_by_user ON incoming(user, is_read, id)",
};

} // namespace

Store::Store(const std::filesystem::path& file) {
    // The store holds account passwords: only its owner reads it. SQLite gives its journal files the mode of
    // the database file, so they follow.
    {
        // The mode passed to open applies only when the file is created and is reduced by the
        // umask, so fchmod also tightens a file that already exists. A failed open is ignored
        // here, and sqlite3_open_v2 reports the problem.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
    }
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // Only an allocation failure leaves m_db null. Otherwise the handle must be closed even
        // though opening failed, and sqlite3_close accepts null.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw StoreError("cannot open " + file.string() + ": " + message);
    }
    try {
        // Waits up to 5 s for a lock held by another connection before a statement fails with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 5000);
        // WAL with NORMAL keeps every committed change through a crash of the process.
        exec(m_db, "PRAGMA journal_mode=WAL");
        exec(m_db, "PRAGMA synchronous=NORMAL");
        // Reads map the file instead of copying it a page per system call: a report of a million numbers
        // reads tens of megabytes, and the calls cost more than the query.
        exec(m_db, "PRAGMA mmap_size=1073741824");
        migrate();
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

Store::~Store() {
    sqlite3_close(m_db);
}

// user_version is 0 in a new file. Any value of 1 or more is left untouched and no tables are
// created.
void Store::migrate() {
    Statement version(m_db, "PRAGMA user_version");
    version.step();
    const auto current = version.integer(0);
    // Resets the version statement so its read is finished before the write transaction begins.
    version.reset();
    if (current >= 1) {
        return;
    }
    Transaction tx(m_db);
    for (const char* sql : schemaV1) {
        exec(m_db, sql);
    }
    // The version bump commits together with the tables, so a crash partway leaves version 0 and
    // no tables, and the next open starts over.
    exec(m_db, "PRAGMA user_version = 1");
    tx.commit();
}

// Marks every account inactive, then reactivates or inserts each configured one. Accounts missing
// from the config stay as inactive rows, which keeps their ids and messages. On conflict the
// credit is not overwritten, so the config's credit only seeds new accounts.
void Store::applyAccounts(const AccountsConfig& config) {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    exec(m_db, "UPDATE accounts SET active = 0");
    Statement upsert(m_db,
                     "INSERT INTO accounts(user, client_code, password, credit, senders, intranet, active) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, 1) ON CONFLICT(user, client_code) DO UPDATE SET "
                     "password = excluded.password, senders = excluded.senders, "
                     "intranet = excluded.intranet, active = 1");
    for (const auto& a : config.accounts) {
        upsert.bind(1, a.user)
            .bind(2, a.clientCode)
            .bind(3, a.password)
            .bind(4, a.credit)
            .bind(5, joinLines(a.senders))
            .bind(6, std::int64_t{a.intranet})
            .run();
    }
    exec(m_db, "UPDATE interactive_accounts SET active = 0");
    Statement interactive(m_db, "INSERT INTO interactive_accounts(user, password, active) VALUES(?1, ?2, 1) "
                                "ON CONFLICT(user) DO UPDATE SET password = excluded.password, active = 1");
    for (const auto& a : config.interactive) {
        interactive.bind(1, a.user).bind(2, a.password).run();
    }
    tx.commit();
}

// Matches "user-client_code" when the client code is not empty, or the bare user when intranet is
// set. For example user "acme" with code "7" answers to "acme-7", and with intranet 1 also to
// "acme". With several matches the lowest id wins.
std::optional<Account> Store::findAccount(std::string_view name) {
    std::lock_guard lock(m_mutex);
    Statement q(m_db,
                "SELECT id, password, credit, senders FROM accounts WHERE active = 1 AND "
                "((client_code <> '' AND user || '-' || client_code = ?1) OR (intranet = 1 AND user = ?1)) "
                "ORDER BY id LIMIT 1");
    q.bind(1, name);
    if (!q.step()) {
        return std::nullopt;
    }
    return Account{q.integer(0), q.text(1), q.integer(2), splitLines(q.text(3))};
}

// Charges one credit per number. The guarded UPDATE changes a row only when the credit covers the
// count: with credit 5 and 6 numbers nothing changes, nullopt is returned, and the transaction
// rolls back. An unknown account id also gives nullopt. With no numbers the message is recorded at
// no cost.
std::optional<std::int64_t> Store::recordSend(const NewMessage& message) {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    const auto count = static_cast<std::int64_t>(message.recipients.size());
    Statement take(m_db, "UPDATE accounts SET credit = credit - ?1 WHERE id = ?2 AND credit >= ?1");
    take.bind(1, count).bind(2, message.accountId).run();
    if (sqlite3_changes(m_db) != 1) {
        return std::nullopt;
    }
    // Ids are given explicitly: 1001 in an empty table, then one above the highest.
    Statement insert(
        m_db, "INSERT INTO messages(id, account_id, action, client_id, originator, body, submitted, due) "
              "VALUES((SELECT COALESCE(MAX(id), 1000) + 1 FROM messages), ?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.bind(1, message.accountId)
        .bind(2, std::int64_t{message.action})
        .bind(3, message.clientId)
        .bind(4, message.originator)
        .bind(5, message.body)
        .bind(6, message.submitted)
        .bind(7, message.due)
        .run();
    // id is the INTEGER PRIMARY KEY, so the last rowid is the id just inserted.
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);
    Statement recipient(
        m_db, "INSERT INTO recipients(message_id, seq, gsm, body, final) VALUES(?1, ?2, ?3, ?4, ?5)");
    // seq counts from 0 without gaps, which recipientCount relies on.
    std::int64_t seq = 0;
    for (const auto& r : message.recipients) {
        recipient.bind(1, id).bind(2, seq++).bind(3, r.gsm).bind(5,
                                                                 std::int64_t{finalStatusDigit(id, r.gsm)});
        // A NULL body means the number gets the message's body, which textsTo resolves with
        // COALESCE.
        if (r.ownBody) {
            recipient.bind(4, r.body);
        } else {
            recipient.bindNull(4);
        }
        recipient.run();
    }
    tx.commit();
    return id;
}

// Checks the account too, so another account's message reads as absent.
bool Store::hasMessage(std::int64_t accountId, std::int64_t msgId) {
    std::lock_guard lock(m_mutex);
    Statement q(m_db, "SELECT 1 FROM messages WHERE id = ?1 AND account_id = ?2");
    q.bind(1, msgId).bind(2, accountId);
    return q.step();
}

// Calls visit once per number in seq order, and never when the message is missing or belongs to
// another account.
void Store::messageStatuses(std::int64_t accountId, std::int64_t msgId, const StatusVisitor& visit) {
    std::lock_guard lock(m_mutex);
    Statement message(m_db, "SELECT due FROM messages WHERE id = ?1 AND account_id = ?2");
    message.bind(1, msgId).bind(2, accountId);
    if (!message.step()) {
        return;
    }
    // The message's own columns are read once, not once for each of its numbers.
    StatusView row{msgId, message.integer(0), {}, 0};
    Statement q(m_db, "SELECT gsm, final FROM recipients WHERE message_id = ?1 ORDER BY seq");
    q.bind(1, msgId);
    while (q.step()) {
        row.gsm = q.textView(0);
        row.finalDigit = static_cast<int>(q.integer(1));
        visit(row);
    }
}

// Not limited to one account. With no rows MAX gives NULL, which reads as 0; for example seqs 0 to
// 2 give 3.
std::size_t Store::recipientCount(std::int64_t msgId) {
    std::lock_guard lock(m_mutex);
    // The numbers of a message are numbered from 0 without gaps: the last one tells the count.
    Statement q(m_db, "SELECT MAX(seq) + 1 FROM recipients WHERE message_id = ?1");
    q.bind(1, msgId);
    return q.step() ? static_cast<std::size_t>(std::max<std::int64_t>(q.integer(0), 0)) : 0;
}

// The due window is half-open, [from, to), and rows come by message id, then seq. Returns how many
// rows were visited, and each gsm view lasts only for its visit.
std::size_t Store::statusesDueBetween(std::int64_t accountId, std::int64_t from, std::int64_t to,
                                      const StatusVisitor& visit) {
    std::lock_guard lock(m_mutex);
    Statement q(m_db,
                "SELECT m.id, m.due, r.gsm, r.final FROM messages m JOIN recipients r ON r.message_id = m.id "
                "WHERE m.account_id = ?1 AND m.due >= ?2 AND m.due < ?3 ORDER BY m.id, r.seq");
    q.bind(1, accountId).bind(2, from).bind(3, to);
    std::size_t count = 0;
    while (q.step()) {
        visit({q.integer(0), q.integer(1), q.textView(2), static_cast<int>(q.integer(3))});
        ++count;
    }
    return count;
}

// DISTINCT lists a message once even when the number appears in it several times. Each pair is
// (message id, due).
std::vector<std::pair<std::int64_t, std::int64_t>>
Store::messagesToNumber(std::int64_t accountId, std::string_view gsm, std::int64_t from, std::int64_t to) {
    std::lock_guard lock(m_mutex);
    Statement q(m_db, "SELECT DISTINCT m.id, m.due FROM recipients r JOIN messages m ON m.id = r.message_id "
                      "WHERE r.gsm = ?1 AND m.account_id = ?2 AND m.due >= ?3 AND m.due < ?4 ORDER BY m.id");
    q.bind(1, gsm).bind(2, accountId).bind(3, from).bind(4, to);
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    while (q.step()) {
        rows.emplace_back(q.integer(0), q.integer(1));
    }
    return rows;
}

// Returns one text per occurrence of the number in the message: its own body, or else the
// message's body, and an empty string when both are NULL.
std::vector<std::string> Store::textsTo(std::int64_t accountId, std::int64_t msgId, std::string_view gsm) {
    std::lock_guard lock(m_mutex);
    Statement q(m_db,
                "SELECT COALESCE(r.body, m.body) FROM recipients r JOIN messages m ON m.id = r.message_id "
                "WHERE r.message_id = ?1 AND r.gsm = ?2 AND m.account_id = ?3 ORDER BY r.seq");
    q.bind(1, msgId).bind(2, gsm).bind(3, accountId);
    std::vector<std::string> texts;
    while (q.step()) {
        texts.push_back(q.text(0));
    }
    return texts;
}

std::optional<std::string> Store::interactivePassword(std::string_view user) {
    std::lock_guard lock(m_mutex);
    Statement q(m_db, "SELECT password FROM interactive_accounts WHERE user = ?1 AND active = 1");
    q.bind(1, user);
    if (!q.step()) {
        return std::nullopt;
    }
    return q.text(0);
}

// For Unread, listing and marking happen in one transaction under the write lock, so the rows
// marked are exactly the rows returned. For example unread ids 4 and 7 are both marked, and a
// second Unread call returns nothing. Read and All never mark.
std::vector<IncomingSms> Store::listIncoming(std::string_view user, IncomingFilter filter) {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    const char* sql = "SELECT id, gsmno, body, msgdate FROM incoming WHERE user = ?1 ORDER BY id";
    if (filter == IncomingFilter::Unread) {
        sql = "SELECT id, gsmno, body, msgdate FROM incoming WHERE user = ?1 AND is_read = 0 ORDER BY id";
    } else if (filter == IncomingFilter::Read) {
        sql = "SELECT id, gsmno, body, msgdate FROM incoming WHERE user = ?1 AND is_read = 1 ORDER BY id";
    }
    Statement q(m_db, sql);
    q.bind(1, user);
    std::vector<IncomingSms> list;
    std::int64_t last = 0;
    while (q.step()) {
        last = q.integer(0);
        list.push_back({q.text(1), q.text(2), q.text(3)});
    }
    if (filter == IncomingFilter::Unread && !list.empty()) {
        Statement mark(m_db, "UPDATE incoming SET is_read = 1 WHERE user = ?1 AND is_read = 0 AND id <= ?2");
        mark.bind(1, user).bind(2, last).run();
    }
    tx.commit();
    return list;
}

// Returns nullopt when the user is not an active interactive account. The check and the insert
// share one transaction, and the date is stored as the text given.
std::optional<std::int64_t> Store::addIncoming(std::string_view user, std::string_view gsmno,
                                               std::string_view body, std::string_view date,
                                               std::int64_t received) {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    Statement known(m_db, "SELECT 1 FROM interactive_accounts WHERE user = ?1 AND active = 1");
    known.bind(1, user);
    if (!known.step()) {
        return std::nullopt;
    }
    Statement insert(m_db,
                     "INSERT INTO incoming(user, gsmno, body, msgdate, received) VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, user).bind(2, gsmno).bind(3, body).bind(4, date).bind(5, received).run();
    const auto id = sqlite3_last_insert_rowid(m_db);
    tx.commit();
    return id;
}

// Uses the same name match as findAccount and sets the credit to an absolute value. The subquery
// picks at most one row, so the result is false only when no active account matches.
bool Store::setCredit(std::string_view accountName, std::int64_t credit) {
    std::lock_guard lock(m_mutex);
    Statement q(m_db,
                "UPDATE accounts SET credit = ?2 WHERE id = (SELECT id FROM accounts WHERE active = 1 AND "
                "((client_code <> '' AND user || '-' || client_code = ?1) OR (intranet = 1 AND user = ?1)) "
                "ORDER BY id LIMIT 1)");
    q.bind(1, accountName).bind(2, credit).run();
    return sqlite3_changes(m_db) == 1;
}

// Updates every occurrence of the number in that message and returns the number of rows changed,
// which is 0 when it does not appear.
int Store::setFinalDigit(std::int64_t msgId, std::string_view gsm, int digit) {
    std::lock_guard lock(m_mutex);
    Statement q(m_db, "UPDATE recipients SET final = ?3 WHERE message_id = ?1 AND gsm = ?2");
    q.bind(1, msgId).bind(2, gsm).bind(3, std::int64_t{digit}).run();
    return sqlite3_changes(m_db);
}

// The offset is stored as text and read back as an integer, and it is 0 when it has never been
// set.
std::int64_t Store::clockOffset() {
    std::lock_guard lock(m_mutex);
    Statement q(m_db, "SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'clock_offset'");
    return q.step() ? q.integer(0) : 0;
}

// Keeps a single meta row under 'clock_offset', overwriting it on each call.
void Store::setClockOffset(std::int64_t seconds) {
    std::lock_guard lock(m_mutex);
    Statement q(m_db, "INSERT INTO meta(key, value) VALUES('clock_offset', ?1) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    q.bind(1, std::to_string(seconds)).run();
}

} // namespace smscenter
