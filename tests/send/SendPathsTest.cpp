// One send, two ways: the send form driven through its controls in this process, and the tavrilo command in
// its own process, each against the same answer of the real local message center, each with a real database
// and a real mail store. Both must end the same way: sent, refused or of unknown outcome, with the same rows
// in tbl_giden and the same items in the SMS Outbox. The command's account goes through the Secret Service,
// so the cases run inside a private keyring (run-with-keyring.sh).

// First: it names a member `signals`, which Qt's headers make a keyword.
#include "cli/RunProgram.h"

#include "dialogs/DialogTestSupport.h"

#include "CenterSupport.h"
#include "common/FormRegistry.h"
#include "mailhost/store/MailStore.h"
#include "platform/db/Recordset.h"
#include "send/NumberBox.h"
#include "send/SendForms.h"
#include "send/frmSender.h"
#include "store/LocalStore.h"
#include "support/TempDir.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using sendtest::CenterFailure;

namespace {

constexpr const char* kAccounts = "[account]\n"
                                  "user = demo\n"
                                  "client = 1234\n"
                                  "password = demo123\n"
                                  "credit = 1000\n"
                                  "sender = DEMO\n";
// Suffix of the center's full url: the form is given the full url, while SetUp cuts this suffix
// off to get the base url the command receives in TAVRILO_CENTER_URL.
constexpr const char* kSendPath = "/sms/com.korvan";
const std::string kProgram = TAVRILO_BINARY_DIR "/bin/tavrilo";

// Refused is also the default in Result, so a send that shows neither a sent nor an unknown
// outcome is counted as refused.
enum class Ending { Sent, Refused, Unknown };

// Gives each ending a string so that a failed EXPECT_EQ prints readable names, and the last return
// is reached only for a value outside the enum.
const char* nameOf(Ending ending) {
    switch (ending) {
    case Ending::Sent:
        return "sent";
    case Ending::Refused:
        return "refused";
    case Ending::Unknown:
        return "unknown";
    }
    return "?";
}

// What one way of sending left behind.
struct Result {
    // Stays Refused unless one of the two send paths finds evidence of another ending.
    Ending ending = Ending::Refused;
    std::vector<std::string> rows;  // msgid|paket_boyut|mesaj|originator|msg_tip|gateway, in order
    std::vector<std::string> items; // subject and body of each SMS Outbox item, without its two dates
};

// The rows of tbl_giden of the database at path, as Result keeps them.
std::vector<std::string> rowsOf(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    // Opened read-only so a wrong path cannot leave an empty database behind; the handle is closed
    // even when the open fails, because sqlite3_open_v2 may still have allocated it.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "no database at " << path;
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    // Joins the six columns with '|' into one string per row, ordered by id so rows compare in
    // insertion order; a NULL column makes the whole text NULL, which the loop keeps as an empty
    // string.
    const char* sql =
        "SELECT msgid || '|' || paket_boyut || '|' || mesaj || '|' || originator || '|' || msg_tip "
        "|| '|' || gateway FROM tbl_giden ORDER BY id";
    // If the prepare fails, as it would with tbl_giden renamed away, the result is no rows and no
    // test failure; sqlite3_finalize on a null statement does nothing.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// ASSERT_EQ in a void helper returns only from this helper, so the caller carries on even when the
// database did not open.
void execute(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << path;
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// An item as Result keeps it: the processing and send times differ between two sends by nature.
std::string withoutDates(const std::string& subject, const std::string& body) {
    // Keeps the subject, then every CRLF-separated body line that does not start with one of the
    // two date labels, each followed by "\n". Example: subject "S" and body "A\r\nİşlem tarihi :
    // x\r\nB" give "S\nA\nB\n".
    std::string kept = subject + "\n";
    std::size_t start = 0;
    // The `<=` keeps an empty last line after a final CRLF. When no CRLF is found, end is the body
    // size, start moves past it, and the loop ends.
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find("\r\n", start), body.size());
        const std::string line = body.substr(start, end - start);
        if (line.rfind("İşlem tarihi : ", 0) != 0 && line.rfind("Gönderim tarihi : ", 0) != 0) {
            kept += line + "\n";
        }
        start = end + 2;
    }
    return kept;
}

// Items are indexed from 1. A null folder yields no items, which happens when the command never
// created an SMS Outbox.
std::vector<std::string> itemsOf(const std::shared_ptr<host::Folder>& folder) {
    std::vector<std::string> items;
    for (int i = 1; folder && i <= folder->items().count(); ++i) {
        const auto mail = folder->items().item(i)->asMail();
        items.push_back(withoutDates(mail->subject(), mail->body()));
    }
    return items;
}

// Returns the direct child with exactly this name, or nullptr when there is none.
std::shared_ptr<host::Folder> subfolder(const std::shared_ptr<host::Folder>& parent,
                                        const std::string& name) {
    for (int i = 1; i <= parent->folders().count(); ++i) {
        if (parent->folders().item(i)->name() == name) {
            return parent->folders().item(i);
        }
    }
    return nullptr;
}

struct Case {
    const char* name;
    CenterFailure answer; // on the send's request
    bool noLogTable;      // tbl_giden cannot be written
    Ending ending;
    // The command must print this id alone on stdout when the send counts as sent.
    std::string id; // logged and filed; empty for none
    // Expected counts that both paths must produce.
    std::size_t rows, items;
    // Checked only against the command; the form has no status.
    int status; // the command's exit status
    std::string message = "Merhaba";
};

class SendPathsTest : public ::testing::Test {
protected:
    // One center for the whole suite; SetUp resets its failures and credit before each test.
    static void SetUpTestSuite() { s_center = std::make_unique<sendtest::Center>(kAccounts); }
    static void TearDownTestSuite() { s_center.reset(); }

    void SetUp() override {
        ASSERT_NE(std::getenv("TAVRILO_TEST_KEYRING"), nullptr) << "run inside run-with-keyring.sh";
        dialogtest::app();
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        const std::string url = center().url();
        // Assumes the url ends with kSendPath. Example: "/sms/com.korvan" has 15 characters, so
        // those last 15 characters are removed and the scheme, host and port remain.
        m_baseUrl = url.substr(0, url.size() - std::string(kSendPath).size());
        center().resetFailures();
        center().setCredit("demo-1234", 1000);
        clitest::ProgramOptions options;
        options.input = "demo123\n";
        // The password reaches login on standard input rather than as an argument.
        const clitest::ProgramRun login = program({"login", "--user", "demo", "--client", "1234"}, options);
        ASSERT_EQ(login.status, 0) << login.err;
        // Registers the form so forms::Show can find it; TearDown unregisters it again.
        send::RegisterSendForms();
    }

    void TearDown() override {
        // Unloads and destroys every form and clears the global state, so the next test starts
        // without the previous form or addin folder.
        for (const std::string& name : forms::LoadedForms()) {
            forms::Unload(name);
        }
        forms::DestroyUnloadedForms();
        forms::UnregisterForm(send::kSenderFormName);
        mdlGenel::ResetState();
        mdlGenel::SetAddinFolder({});
    }

    static sendtest::Center& center() { return *s_center; }

    clitest::ProgramRun program(std::vector<std::string> args, clitest::ProgramOptions options = {}) {
        // The program path becomes the first argument, and the center's base url is added to the
        // child's environment.
        args.insert(args.begin(), kProgram);
        options.environment.push_back("TAVRILO_CENTER_URL=" + m_baseUrl);
        return clitest::runProgram(args, options);
    }

    // The send form, in a folder of its own (its database too), opened as a command does and sent with
    // "Gönder".
    Result sendWithForm(const Case& c, const std::filesystem::path& folder) {
        // The command's data home is saved and then restored after the form has run under
        // folder/data, so sendWithCommand still finds its own database.
        const std::string commandHome = std::getenv("XDG_DATA_HOME");
        std::filesystem::create_directories(folder / "data");
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        Result result = formSend(c, folder);
        ::setenv("XDG_DATA_HOME", commandHome.c_str(), 1);
        return result;
    }

    Result formSend(const Case& c, const std::filesystem::path& folder) {
        mdlGenel::ResetState();
        // copy_file throws when the target exists, so every round needs a fresh folder; the round
        // counter in the test provides one.
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   folder / "bronteks.db");
        mdlGenel::SetAddinFolder(folder);
        const auto store = mailstore::MailStore::open(folder / "store");
        // Creates SMS Outbox under Sent Mail and hands it to the form through mdlGenel, which is
        // where the form files the message.
        const auto outbox = store->getDefaultFolder(host::FolderSentMail)->folders().add("SMS Outbox");
        mdlGenel::SmsOutboxFolder = outbox;
        mdlGenel::GatewayKind = mdlGenel::GatewayTavrilo;
        mdlGenel::GatewayUrl = center().url();
        mdlGenel::AccountUser = "demo";
        mdlGenel::AccountClientCode = "1234";
        mdlGenel::AccountPassword = "demo123";
        store::OpenLocalDatabase();
        const std::filesystem::path database = store::LocalDatabasePath();
        // Renaming the table makes writes to tbl_giden fail while the rest of the database stays
        // usable; the original name is restored after the send.
        if (c.noLogTable) {
            mdlGenel::LocalDb().execute("ALTER TABLE tbl_giden RENAME TO tbl_giden_kopya");
        }

        // Records the message boxes shown during the send, so the last one can tell which failure
        // happened.
        dialogtest::MsgBoxRecorder boxes;
        auto* form = qobject_cast<send::frmSender*>(forms::Show(send::kSenderFormName));
        EXPECT_NE(form, nullptr);
        // Pumps events a few times so the form has finished showing before its controls are used.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        Result result;
        if (form == nullptr) {
            return result;
        }
        // The answer applies only between fail and resetFailures, so only requests made by the
        // click meet it.
        center().fail(c.answer);
        // The trailing comma appears unchanged in the expected item's recipient line.
        dialogtest::child<send::NumberBox>(form, "Text1")->setText("5321234567,");
        dialogtest::child<QPlainTextEdit>(form, "Text2")->setPlainText(QString::fromStdString(c.message));
        QTest::mouseClick(dialogtest::child<QPushButton>(form, "Command2"), Qt::LeftButton);
        center().resetFailures();

        // The form closes after an accepted send and stays open otherwise; the last box tells which failure.
        if (!forms::IsLoaded(send::kSenderFormName)) {
            result.ending = Ending::Sent;
        } else if (!boxes.boxes.empty() && boxes.boxes.back().text == send::kOutcomeUnknownMessage) {
            result.ending = Ending::Unknown;
        }
        if (forms::IsLoaded(send::kSenderFormName)) {
            forms::Unload(send::kSenderFormName);
        }
        forms::DestroyUnloadedForms();
        if (c.noLogTable) {
            // The database is reopened before restoring the table name, so rowsOf below reads
            // tbl_giden under its usual name.
            store::OpenLocalDatabase();
            mdlGenel::LocalDb().execute("ALTER TABLE tbl_giden_kopya RENAME TO tbl_giden");
        }
        // Items are read while the store is still open; rows are read only after ResetState.
        result.items = itemsOf(outbox);
        mdlGenel::ResetState();
        result.rows = rowsOf(database);
        return result;
    }

    // The tavrilo command with its own database (in XDG_DATA_HOME) and its own mail store.
    Result sendWithCommand(const Case& c, const std::filesystem::path& storeFolder, int& status) {
        const std::filesystem::path database =
            std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "tavrilo" / "bronteks.db";
        // The command uses the same database in every round, unlike the form's per-round copy, so
        // earlier rounds' rows are deleted first.
        execute(database, "DELETE FROM tbl_giden");
        if (c.noLogTable) {
            execute(database, "ALTER TABLE tbl_giden RENAME TO tbl_giden_kopya");
        }
        center().fail(c.answer);
        const clitest::ProgramRun sent =
            program({"send", "-m", c.message, "--store", storeFolder.string(), "5321234567"});
        center().resetFailures();
        if (c.noLogTable) {
            execute(database, "ALTER TABLE tbl_giden_kopya RENAME TO tbl_giden");
        }
        status = sent.status;
        Result result;
        // Exit statuses 0 and 5 both count as sent; the "no log table" case expects 5, meaning the
        // message was accepted but not logged. In both cases stdout must be exactly the id and a
        // newline.
        if (sent.status == 0 || sent.status == 5) {
            result.ending = Ending::Sent;
            EXPECT_EQ(sent.out, c.id + "\n");
        } else if (sent.err.find("Mesajınız gönderilmiş olabilir") != std::string::npos) {
            result.ending = Ending::Unknown;
        }
        result.rows = rowsOf(database);
        const auto store = mailstore::MailStore::open(storeFolder);
        // subfolder returns null when the command filed nothing, and itemsOf then gives no items.
        result.items = itemsOf(subfolder(store->getDefaultFolder(host::FolderSentMail), "SMS Outbox"));
        return result;
    }

    testing_support::TempDir m_dir;
    std::string m_baseUrl;
    static inline std::unique_ptr<sendtest::Center> s_center;
};

TEST_F(SendPathsTest, FormAndCommandEndTheSameWayForTheSameAnswer) {
    const std::string row = "4711|1|Merhaba|DEMO|Adres defteri|Tavrilo";
    const std::string item = "Tavrilo - Giden mesaj\nGönderen : DEMO\nKime : 5321234567,\nMsgID : 4711\n\n"
                             "Mesaj : Merhaba\n";
    // An unknown outcome is filed with kUnconfirmedMark after the subject line and an empty MsgID.
    const std::string unconfirmed = std::string("Tavrilo - Giden mesaj\n") + send::kUnconfirmedMark +
                                    "\nGönderen : DEMO\nKime : 5321234567,\nMsgID : \n\nMesaj : Merhaba\n";
    // Fields are the center's answer, whether tbl_giden is unwritable, the ending, the printed id,
    // the row and item counts, and the exit status. "answer lost" files one item but logs no row,
    // and "no log table" files without logging.
    const Case cases[] = {
        {"ID", {"code", "ID:4711", 500, 0}, false, Ending::Sent, "4711", 1, 1, 0},
        {"ID CR LF", {"code", "ID:4711\r\n", 500, 0}, false, Ending::Sent, "4711", 1, 1, 0},
        {"01", {"code", "01", 500, 0}, false, Ending::Refused, "", 0, 0, 2},
        {"02", {"code", "02", 500, 0}, false, Ending::Refused, "", 0, 0, 2},
        {"unknown code", {"code", "07", 500, 0}, false, Ending::Refused, "", 0, 0, 2},
        {"page", {"html", "", 500, 0}, false, Ending::Refused, "", 0, 0, 3},
        {"-1", {"code", "-1", 500, 0}, false, Ending::Refused, "", 0, 0, 3},
        {"answer lost", {"drop", "", 500, 0}, false, Ending::Unknown, "", 0, 1, 3},
        {"no log table", {"code", "ID:4711", 500, 0}, true, Ending::Sent, "4711", 0, 1, 5},
        // What goes out is what is logged and filed: a long message as cut to what the center takes.
        {"long message",
         {"code", "ID:4711", 500, 0},
         false,
         Ending::Sent,
         "4711",
         1,
         1,
         0,
         std::string(170, 'a')},
    };
    // The round number gives both paths a new folder in each case.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const Result form = sendWithForm(c, m_dir / ("form" + std::to_string(round)));
        int status = -1;
        const Result command = sendWithCommand(c, m_dir / ("command" + std::to_string(round)), status);

        EXPECT_EQ(nameOf(form.ending), nameOf(c.ending));
        EXPECT_EQ(nameOf(command.ending), nameOf(c.ending));
        EXPECT_EQ(status, c.status);
        // Both paths must leave identical rows and items. The counts are then checked with
        // ASSERT_EQ, which stops the test before indexing [0] on an empty vector.
        EXPECT_EQ(form.rows, command.rows);
        EXPECT_EQ(form.items, command.items);
        ASSERT_EQ(form.rows.size(), c.rows);
        ASSERT_EQ(form.items.size(), c.items);
        // For the long message only the counts and the agreement between the two paths are
        // checked, because the exact text depends on how the message is cut.
        if (c.message != "Merhaba") {
            continue;
        }
        if (c.rows == 1) {
            EXPECT_EQ(form.rows[0], row);
        }
        if (c.items == 1) {
            // An unknown ending must leave the unconfirmed form of the item rather than the one
            // with id 4711.
            EXPECT_EQ(form.items[0], c.ending == Ending::Unknown ? unconfirmed : item);
        }
    }
}

} // namespace
