// The tavrilo command as a user runs it: the built program in its own process, against the real smscenter,
// with the account stored in a real Secret Service (the test runs inside a private keyring) and the database
// in the test's own XDG_DATA_HOME.

#include "RunProgram.h"
#include "hostapi/HostApi.h"
#include "inbox/InboxSpool.h"
#include "mailhost/store/MailStore.h"
#include "support/SmsCenterProcess.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using clitest::ProgramOptions;
using clitest::ProgramRun;
using testsupport::SmsCenterFailure;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

// Absolute path of the built command, fixed at compile time from TAVRILO_BINARY_DIR; tests either
// start it through run(), which adds the center's address, or pass it straight to
// clitest::runProgram when they build their own argument list or environment.
const std::string kProgram = TAVRILO_BINARY_DIR "/bin/tavrilo";

// Read from XDG_DATA_HOME on every call, so these helpers and the command under test agree on one
// folder; the command's database sits at dataHome()/tavrilo/bronteks.db.
std::filesystem::path dataHome() {
    return std::getenv("XDG_DATA_HOME");
}

// One value of a query on the command's database; nullopt when there is no row.
std::optional<std::string> queryOne(const std::string& sql) {
    sqlite3* db = nullptr;
    const std::string path = (dataHome() / "tavrilo" / "bronteks.db").string();
    // Read-only opening never creates the file, so a database the command has not made yet gives
    // nullopt; a test comparing with "0" then fails instead of passing on an empty new file. The
    // handle is closed on failure too, since an open can return one even then.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    std::optional<std::string> value;
    sqlite3_stmt* statement = nullptr;
    // Only the first column of the first row is read: a query that does not prepare, or has no
    // row, leaves value empty, and a NULL column becomes "" so it still compares as text. For
    // example, COUNT(*) on an empty table gives "0".
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    // sqlite3_finalize accepts a null statement, so this line runs whether or not the prepare
    // succeeded.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// Runs statements on the command's database.
void execute(const std::string& sql) {
    sqlite3* db = nullptr;
    const std::string path = (dataHome() / "tavrilo" / "bronteks.db").string();
    // Read-write without create: the command must already have made the database, so callers run
    // login() first. ASSERT_EQ in a void helper returns only from this helper; the test itself
    // keeps running.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs each statement in sql in turn. The error text it allocates goes into the
    // failure message and is then released with sqlite3_free.
    const int done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(done, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Reads raw bytes with no newline translation, so CR LF and a workbook's binary content come back
// exactly as written. A missing file gives an empty string. On a FIFO, this blocks until a writer
// opens it and then closes it.
std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fixture for tests that need a center: each test gets a fresh smscenter process and its own
// config folder. run() points the command at that center through the environment, and login()
// stores the demo account the other helpers rely on.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Secret Service exists only inside the wrapper's private keyring, so a test run
        // outside it stops here rather than failing later in confusing ways.
        ASSERT_NE(std::getenv("TAVRILO_TEST_KEYRING"), nullptr) << "run inside run-with-keyring.sh";
        // Password files of one test never reach the next.
        ::setenv("XDG_CONFIG_HOME", (dataHome() / "config").c_str(), 1);
        // Started after the config folder is set. Tests that call emplace again destroy this
        // process and start another, which drops failures, injected messages and a stopped state
        // from before.
        center.emplace(SmsCenterOptions().withAdmin().withSettleSeconds(0));
    }

    // args is taken by value, so the program path goes in front of a copy. Both center addresses
    // are appended to whatever environment the caller passed, so a caller's own variables are kept
    // and the command still talks to this center.
    ProgramRun run(std::vector<std::string> args, ProgramOptions options = {}) {
        args.insert(args.begin(), kProgram);
        options.environment.push_back("TAVRILO_CENTER_URL=" + center->baseUrl());
        options.environment.push_back("TAVRILO_COLVANE_URL=" + center->baseUrl());
        return clitest::runProgram(args, options);
    }

    // The input string becomes the command's standard input. Login and the "-" number list read
    // from it.
    ProgramRun runWithInput(std::vector<std::string> args, std::string input) {
        ProgramOptions options;
        options.input = std::move(input);
        return run(std::move(args), options);
    }

    // Stores the demo account as `tavrilo login` does, the password on standard input.
    void login() {
        // The password goes in on standard input with a newline, as a user would type it. If the
        // status is not 0, ASSERT_EQ ends only this helper; the calling test continues and fails
        // at its own later checks.
        const ProgramRun done = runWithInput({"login", "--user", "demo", "--client", "1234"}, "demo123\n");
        ASSERT_EQ(done.status, 0) << done.err;
    }

    // Sends a text and returns the message ID the command printed.
    std::string sendTo(const std::vector<std::string>& numbers, const std::string& text = "deneme") {
        // The message option comes first, then each number as its own argument, in the order
        // given.
        std::vector<std::string> args = {"send", "-m", text};
        args.insert(args.end(), numbers.begin(), numbers.end());
        const ProgramRun sent = run(args);
        EXPECT_EQ(sent.status, 0) << sent.err;
        EXPECT_FALSE(sent.out.empty());
        // The ID is the first line of standard output. If there is no newline, find returns npos
        // and substr takes the whole output.
        return sent.out.substr(0, sent.out.find('\n'));
    }

    // Held in an optional so that SetUp, and tests that need a clean center, can build it in place
    // with emplace after the environment is ready.
    std::optional<SmsCenterProcess> center;
};

// This test runs without the fixture or a center, so help must need neither an account nor the
// network. rfind(start, 0) returns 0 only when the output begins with start. Note that plain
// "report --help" starts with the packet usage line too.
TEST(CliHelpTest, EverySubcommandHasItsHelp) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--help"}, "Kullanım: tavrilo KOMUT"},
        {{"info", "--help"}, "Kullanım: tavrilo info"},
        {{"send", "--help"}, "Kullanım: tavrilo send"},
        {{"report", "--help"}, "Kullanım: tavrilo report packet"},
        {{"report", "packet", "--help"}, "Kullanım: tavrilo report packet"},
        {{"texts", "-h"}, "Kullanım: tavrilo texts"},
        {{"login", "--help"}, "Kullanım: tavrilo login"},
        {{"inbox", "--help"}, "Kullanım: tavrilo inbox"},
    };
    for (const auto& [args, start] : cases) {
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramRun run = clitest::runProgram(argv);
        EXPECT_EQ(run.status, 0) << args.front();
        EXPECT_EQ(run.out.rfind(start, 0), 0U) << run.out;
    }
}

// The login comes first so that each failure comes from argument checks, not from a missing
// account. Every case must end with status 1, the expected text on standard error and nothing on
// standard output.
TEST_F(CliTest, WrongUseEndsWithStatusOne) {
    login();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "Kullanım"},
        {{"gönder"}, "bilinmeyen komut"},
        {{"send", "5321112233"}, "Mesaj Boş Geçilemez"},
        {{"send", "-m", "deneme"}, "GSM No Boş Geçilemez"},
        {{"send", "-m", "deneme", "12345"}, "Gönderilecek mesaj bulunamadı."},
        {{"send", "-m", "deneme", "--at", "31.02.2030 10:00", "5321112233"}, "--at"},
        {{"report", "packet"}, "report packet MSGID"},
        {{"report", "range", "2026-01-01", "32.01.2026"}, "tarih"},
        {{"report", "packet", "1001", "--status", "Gitti"}, "bilinmeyen durum"},
        {{"login", "--password", "demo123"}, "bilinmeyen seçenek"},
    };
    for (const auto& [args, said] : cases) {
        const ProgramRun done = run(args);
        EXPECT_EQ(done.status, 1) << (args.empty() ? "" : args.front()) << done.err;
        EXPECT_NE(done.err.find(said), std::string::npos) << done.err;
        EXPECT_TRUE(done.out.empty()) << done.out;
    }
    // Nothing above reached the center's send.
    EXPECT_EQ(queryOne("SELECT COUNT(*) FROM tbl_giden"), "0");
}

// This test has no login, so no account is stored. Status 1 is the wrong-use status, and the text
// points the user to the login command.
TEST_F(CliTest, CommandsNeedAStoredAccount) {
    const ProgramRun done = run({"info"});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("tavrilo login"), std::string::npos) << done.err;
}

// A password the center refuses gives status 2, the status this file uses for a code the center
// answered. The center's 01 text is shown with its code.
TEST_F(CliTest, LoginStoresTheAccountWithoutItsPasswordAndInfoUsesIt) {
    const ProgramRun wrong = runWithInput({"login", "--user", "demo", "--client", "1234"}, "yanlis\n");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("01: Girmiş olduğunuz kullanıcı bilgilerinde hata var."), std::string::npos)
        << wrong.err;

    login();
    // The columns are joined with '/', so the trailing slash after "1" is the empty password
    // column: the password is not stored in the table.
    EXPECT_EQ(queryOne("SELECT kullanici_adi || '/' || ckey || '/' || flg_kaydet || '/' || parola "
                       "FROM tbl_ayarlar"),
              "demo/1234/1/");
    // info prints the account answer's lines one per line, without the CR the center may send (see
    // the CR LF cases further down).
    const ProgramRun info = run({"info"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "1000\nTAVRILO\nDEMO\n");
}

TEST_F(CliTest, SendTakesNumbersFromStandardInputAsTheSendFormCleansThem) {
    login();
    const std::filesystem::path store = dataHome() / "store";
    // The traced input sends 5321112233. "532 111 22 44" loses its blanks and becomes 5321112244.
    // The repeated 5321112233 is dropped. "(0500) 111-22-33" loses its punctuation and leading 0
    // and becomes 5001112233. "12345" and 5991112233 are dropped. 5551112233, behind a multi-byte
    // separator and with no final separator, is kept. That makes 4 numbers, which is also the
    // logged paket_boyut.
    const ProgramRun sent = runWithInput({"send", "-m", "Değerli müşterimiz", "--store", store.string(), "-"},
                                         "5321112233\n532 111 22 44;5321112233\t(0500) 111-22-33\r\n"
                                         "12345\n5991112233\xE2\x80\xA8"
                                         "5551112233");
    ASSERT_EQ(sent.status, 0) << sent.err;
    const std::string id = sent.out.substr(0, sent.out.find('\n'));
    // Standard output is exactly the ID and one newline. Nothing else, such as the store item, is
    // reported there.
    EXPECT_EQ(sent.out, id + "\n");

    // The request carries the message with its Turkish letters replaced by plain ones. The log row
    // below keeps the original text, so the two are compared separately.
    const std::string request = center->lastRequest("/sms/com.korvan");
    EXPECT_NE(request.find("<Mesgbody>Degerli musterimiz</Mesgbody>"
                           "<Numbers>5321112233,5321112244,5001112233,5551112233,</Numbers>"
                           "<Originator>TAVRILO</Originator><SDate></SDate>"),
              std::string::npos)
        << request;
    EXPECT_EQ(queryOne("SELECT msgid || '|' || paket_boyut || '|' || mesaj || '|' || originator || '|' || "
                       "msg_tip FROM tbl_giden"),
              id + "|4|Değerli müşterimiz|TAVRILO|Adres defteri");

    std::vector<std::filesystem::path> items;
    // --store puts exactly one item in the outbox's "new" folder. Its content holds the heading
    // and the same ID the command printed.
    for (const auto& entry :
         std::filesystem::directory_iterator(store / "Sent Items" / "SMS Outbox" / "new")) {
        items.push_back(entry.path());
    }
    ASSERT_EQ(items.size(), 1U);
    const std::string item = readWhole(items.front());
    EXPECT_NE(item.find("Tavrilo - Giden mesaj"), std::string::npos);
    EXPECT_NE(item.find("MsgID : " + id), std::string::npos) << item;
}

// Standard input as a file is read whole in one go, a pipe a piece at a time: the same numbers either way,
// whatever separator the input ends with (or none).
TEST_F(CliTest, NumbersReadTheSameFromAFileAsFromAPipe) {
    login();
    // Three endings: a multi-byte separator after CR LF, no final separator, and a tab with two
    // trailing newlines. Each must give the same two numbers by both routes.
    const std::vector<std::string> inputs = {"5321112233\r\n532 111 22 44\xE2\x80\xA9",
                                             "5321112233;5321112244", "5321112233\t5321112244\n\n"};
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::filesystem::path file = dataHome() / "numaralar.txt";
        std::ofstream(file, std::ios::binary) << input;
        ProgramOptions withCenter;
        withCenter.environment.push_back("TAVRILO_CENTER_URL=" + center->baseUrl());
        // The shell runs the command as "$0" (kProgram) with its standard input redirected from
        // "$1", so the command sees a regular file rather than a pipe. Only the center's address
        // is passed, because run() is not used here.
        const ProgramRun fromFile = clitest::runProgram(
            {"/bin/sh", "-c", "exec \"$0\" send -m deneme --from DEMO - < \"$1\"", kProgram, file.string()},
            withCenter);
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
        // The request made by each run is read right after it, before the next send replaces it.
        const std::string fileRequest = center->lastRequest("/sms/com.korvan");
        const ProgramRun fromPipe = runWithInput({"send", "-m", "deneme", "--from", "DEMO", "-"}, input);
        ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
        const std::string pipeRequest = center->lastRequest("/sms/com.korvan");
        EXPECT_NE(fileRequest.find("<Numbers>5321112233,5321112244,</Numbers>"), std::string::npos)
            << fileRequest;
        EXPECT_NE(pipeRequest.find("<Numbers>5321112233,5321112244,</Numbers>"), std::string::npos)
            << pipeRequest;
    }
}

TEST_F(CliTest, ScheduledSendCarriesItsTimeAndTheGivenSender) {
    login();
    // One argument holding two numbers separated by a comma counts as two recipients, so
    // paket_boyut is 2.
    const ProgramRun sent =
        run({"send", "-m", "yarın", "--from", "DEMO", "--at", "14.03.2030 09:05", "5321112233,5321112244"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    const std::string request = center->lastRequest("/sms/com.korvan");
    // "14.03.2030 09:05" goes out as SDate 140320300905 (day, month, year, hour, minute run
    // together). The log keeps it as "14.03.2030 09:05:00", with seconds added.
    EXPECT_NE(request.find("<Originator>DEMO</Originator><SDate>140320300905</SDate>"), std::string::npos)
        << request;
    EXPECT_EQ(queryOne("SELECT paket_boyut || '|' || gtarih FROM tbl_giden"), "2|14.03.2030 09:05:00");
}

// The center took the message but its log row cannot be written: the ID still comes out, standard error says
// the message went and what was not recorded, and the status is the one of its own, never success.
TEST_F(CliTest, AcceptedSendThatCannotBeLoggedHasAStatusOfItsOwn) {
    login();
    // The log table is renamed away so that the insert fails after the center has accepted the
    // send. It is renamed back right after the run, so that the count below reads the real, still
    // empty table.
    execute("ALTER TABLE tbl_giden RENAME TO tbl_giden_eski");
    const ProgramRun sent = run({"send", "-m", "deneme", "5321112233"});
    execute("ALTER TABLE tbl_giden_eski RENAME TO tbl_giden");
    // Status 5 belongs to this case alone, so a caller can tell a message that went out but was
    // not logged from every other outcome.
    EXPECT_EQ(sent.status, 5) << sent.err;
    const std::string id = sent.out.substr(0, sent.out.find('\n'));
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(sent.out, id + "\n");
    // The error output must hold the success text with the ID, the notice that the log row was not
    // written, the advice not to send again, and the database's own reason prefixed with the table
    // name.
    for (const std::string& said :
         {"Mesaj Başarı İle Gönderildi.\nMesaj kimliği: " + id,
          std::string("Ancak gönderim kaydı (gönderilen mesajlar listesi) yazılamadı."),
          std::string("Mesajı yeniden göndermeyiniz"), std::string("tbl_giden: ")}) {
        EXPECT_NE(sent.err.find(said), std::string::npos) << said << " in " << sent.err;
    }
    // Standard error must not mention the outbox folder.
    EXPECT_EQ(sent.err.find("SMS Outbox"), std::string::npos) << sent.err;
    EXPECT_EQ(queryOne("SELECT COUNT(*) FROM tbl_giden"), "0");
}

// A code or an ID with blanks or a line break around it is that code or ID, for every subcommand.
TEST_F(CliTest, CodesAndIdsAreReadWithoutTheBlanksAndLineBreaksAroundThem) {
    // said is searched for in standard error, and an empty said is always found. A null out means
    // standard output is not checked. status 0 cases must also leave a log row carrying the
    // printed ID.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        SmsCenterFailure failure;
        int status;
        const char* said; // on standard error
        const char* out;
    };
    const std::vector<std::string> sendArgs = {"send", "-m", "deneme", "--from", "DEMO", "5321112233"};
    // Action 0 is the one the send cases fail, 4 is the account answer, and 11, 14, 15 and 17 are
    // the report and text actions; the mapping is taken from how the cases below pair them. In the
    // "sender names" case a send with --from asks action 4 first, so an account answer with CR LF
    // must still let DEMO through.
    const std::vector<Case> cases = {
        {"send ID CR LF", sendArgs, SmsCenterFailure::code("ID:4711\r\n").onAction(0), 0, "", "4711\n"},
        {"send 01 blanks", sendArgs, SmsCenterFailure::code(" 01 ").onAction(0), 2,
         "01: Mesaj Gönderilemedi.\nKullanıcı Adı veya Parolanız Hatalı", ""},
        {"send 02 CR LF", sendArgs, SmsCenterFailure::code("02\r\n").onAction(0), 2,
         "02: Mesaj gönderilemedi.\nHesabınızda yeterli miktarda kontör bulunmamaktadır.", ""},
        {"sender names CR LF", sendArgs, SmsCenterFailure::code("1000\r\nTAVRILO\r\nDEMO\r\n").onAction(4), 0,
         "", nullptr},
        {"info 01 CR LF",
         {"info"},
         SmsCenterFailure::code("01\r\n").onAction(4),
         2,
         "01: Hatalı Kullanıcı Adı veya Parola",
         ""},
        {"packet 08 CR LF",
         {"report", "packet", "1001"},
         SmsCenterFailure::code("08\r\n").onAction(11),
         2,
         "08: Bu mesaj kimliğiyle gönderilmiş bir paket bulunamadı.",
         ""},
        {"packet 02 CR LF",
         {"report", "packet", "1001"},
         SmsCenterFailure::code("02\r\n").onAction(11),
         2,
         "02: Mesaj merkezi isteği yanıtlamadı: hesabınızda yeterli miktarda kontör bulunmamaktadır.",
         ""},
        {"range 18 CR LF",
         {"report", "range", "2001-01-01", "2001-01-02"},
         SmsCenterFailure::code("18\r\n").onAction(17),
         2,
         "18: Bu Tarihler Arasında Gönderilmiş Rapor Yok.",
         ""},
        {"number 08 blanks",
         {"report", "number", "5321112233", "2001-01-01", "2001-01-02"},
         SmsCenterFailure::code(" 08\r\n").onAction(14),
         2,
         "08: Bu Tarihler Arasında Gönderilmiş SMS Bulunamadı",
         ""},
        {"texts 08 CR LF",
         {"texts", "5321112233", "1001"},
         SmsCenterFailure::code("08\r\n").onAction(15),
         2,
         "08: Bu numaraya bu mesaj kimliğiyle gönderilmiş bir mesaj bulunamadı.",
         ""},
    };
    login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty log, and resetFailures clears the previous case's failure
        // so that only this case's one is in force.
        execute("DELETE FROM tbl_giden");
        center->resetFailures();
        center->fail(c.failure);
        const ProgramRun done = run(c.args);
        EXPECT_EQ(done.status, c.status) << done.err;
        EXPECT_NE(done.err.find(c.said), std::string::npos) << done.err;
        // The trimmed ID is what gets printed: "ID:4711\r\n" has to come out as "4711\n", with no
        // CR.
        if (c.out != nullptr) {
            EXPECT_EQ(done.out, c.out);
        }
        if (c.status == 0) {
            EXPECT_EQ(queryOne("SELECT msgid FROM tbl_giden"), done.out.substr(0, done.out.find('\n')));
        }
    }
}

// A report answer one of whose lines is no report line: the command's own text names the line and what it
// lacks, says that nothing was written, and ends with the status of its own.
TEST_F(CliTest, ReportLinesThatCannotBeReadHaveTheirOwnTextAndStatus) {
    // Each case runs twice, once printing to standard output and once into --xlsx. Both must end
    // with status 6, the text naming the line, the notice that no row was written, and no workbook
    // file left behind.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        SmsCenterFailure failure;
        std::string said;
    };
    const std::string head = "Mesaj merkezinin rapor yanıtı okunamadı: ";
    const std::vector<Case> cases = {
        {"packet CR LF",
         {"report", "packet", "1001"},
         SmsCenterFailure::code("1001 5321112233 3\r\n1001 5321112244 4\r\n").onAction(11),
         head + "1. satır bir durum rakamıyla bitmiyor (satırlar CR LF ile bitiyor"},
        {"range letter",
         {"report", "range", "2001-01-01", "2001-01-02"},
         SmsCenterFailure::code("1001 5321112233 3\n1001 5321112244 x\n").onAction(17),
         head + "2. satır bir durum rakamıyla bitmiyor\n"},
        {"number no blank",
         {"report", "number", "5321112233", "2001-01-01", "2001-01-02"},
         SmsCenterFailure::code("1001 14.03.2026\n1002\n").onAction(14),
         head + "2. satır mesaj kimliğiyle tarihi ayıran boşluğu taşımıyor\n"},
    };
    login();
    const std::filesystem::path workbook = dataHome() / "rapor.xlsx";
    for (const Case& c : cases) {
        for (const bool toWorkbook : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (toWorkbook ? " xlsx" : ""));
            std::vector<std::string> args = c.args;
            if (toWorkbook) {
                args.push_back("--xlsx");
                args.push_back(workbook.string());
            }
            center->fail(c.failure);
            const ProgramRun done = run(args);
            EXPECT_EQ(done.status, 6) << done.err;
            EXPECT_NE(done.err.find(c.said), std::string::npos) << done.err;
            EXPECT_NE(done.err.find("Raporun hiçbir satırı yazılmadı."), std::string::npos) << done.err;
            // The English word "line" must not appear, so the message is the command's own Turkish
            // text and not a parser's raw one.
            EXPECT_EQ(done.err.find("line"), std::string::npos) << done.err;
            EXPECT_TRUE(done.out.empty()) << done.out;
            EXPECT_FALSE(std::filesystem::exists(workbook));
        }
    }
}

// Each answer of the center, and a center that cannot be reached, as an exit status with its message.
TEST_F(CliTest, EachAnswerGivesItsExitStatus) {
    // credit -1 leaves the center's own value alone. stopCenter stops the center after login, so
    // the account is stored but the connection fails. The statuses are 2 for a refusal the center
    // or the command stated, and 3 for no usable answer: an HTML page, a dropped answer or no
    // connection.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<SmsCenterFailure> failure;
        bool stopCenter;
        int credit; // the account's credit, when not negative
        int status;
        const char* said;
    };
    const std::vector<std::string> sendArgs = {"send", "-m", "deneme", "--from", "DEMO", "5321112233"};
    const std::vector<Case> cases = {
        {"send 01", sendArgs, SmsCenterFailure::code("01").onAction(0), false, -1, 2,
         "01: Mesaj Gönderilemedi.\nKullanıcı Adı veya Parolanız Hatalı"},
        {"send 02", sendArgs, SmsCenterFailure::code("02").onAction(0), false, -1, 2,
         "02: Mesaj gönderilemedi.\nHesabınızda yeterli miktarda kontör bulunmamaktadır."},
        // A credit short of the numbers is refused before the request, as the send form does.
        {"send no credit", sendArgs, std::nullopt, false, 0, 2, "Mesaj göndermek için yeterli krediniz yok."},
        {"send 07", sendArgs, SmsCenterFailure::code("07").onAction(0), false, -1, 2,
         "07: Mesaj Gönderilemedi."},
        {"send page", sendArgs, SmsCenterFailure::html().onAction(0), false, -1, 3, "Mesaj Gönderilemedi."},
        {"send answer lost", sendArgs, SmsCenterFailure::drop().onAction(0), false, -1, 3,
         "Mesajınız gönderilmiş olabilir"},
        {"send -1", sendArgs, std::nullopt, true, -1, 3, "Mesaj merkeziyle bağlantı kurulamıyor."},
        {"info 01",
         {"info"},
         SmsCenterFailure::code("01").onAction(4),
         false,
         -1,
         2,
         "01: Hatalı Kullanıcı Adı veya Parola"},
        {"info -1", {"info"}, std::nullopt, true, -1, 3, "Mesaj merkeziyle bağlantı kurulamıyor."},
        {"packet 01",
         {"report", "packet", "1001"},
         SmsCenterFailure::code("01").onAction(11),
         false,
         -1,
         2,
         "01: Hatalı Kullanıcı Adı veya Parola"},
        {"packet 08",
         {"report", "packet", "1001"},
         std::nullopt,
         false,
         -1,
         2,
         "08: Bu mesaj kimliğiyle gönderilmiş bir paket bulunamadı."},
        {"packet -1",
         {"report", "packet", "1001"},
         std::nullopt,
         true,
         -1,
         3,
         "Bağlantı Hatası! İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz"},
        {"range 18",
         {"report", "range", "2001-01-01", "2001-01-02"},
         std::nullopt,
         false,
         -1,
         2,
         "18: Bu Tarihler Arasında Gönderilmiş Rapor Yok."},
        {"number 08",
         {"report", "number", "5321112233", "2001-01-01", "2001-01-02"},
         std::nullopt,
         false,
         -1,
         2,
         "08: Bu Tarihler Arasında Gönderilmiş SMS Bulunamadı"},
    };
    for (const Case& c : cases) {
        // The center is rebuilt for every case so that one case's failure, credit or stopped state
        // does not leak into the next. The login is repeated because it needs a running center.
        center.emplace(SmsCenterOptions().withAdmin().withSettleSeconds(0));
        login();
        if (c.failure) {
            center->fail(*c.failure);
        }
        if (c.credit >= 0) {
            center->setCredit("demo-1234", c.credit);
        }
        if (c.stopCenter) {
            center->stop();
        }
        const ProgramRun done = run(c.args);
        EXPECT_EQ(done.status, c.status) << c.name << ": " << done.err;
        EXPECT_NE(done.err.find(c.said), std::string::npos) << c.name << ": " << done.err;
        EXPECT_TRUE(done.out.empty()) << c.name << ": " << done.out;
    }
    // No refused send was logged.
    EXPECT_EQ(queryOne("SELECT COUNT(*) FROM tbl_giden"), "0");
}

TEST_F(CliTest, PacketReportIsWrittenAsTsvWithTheCountsOnStandardError) {
    login();
    // Final statuses 3, 5, 4 and 3 show as İletildi, Zaman Aşımı, Reddedildi and İletildi. That
    // gives counts of 0 waiting, 2 delivered, 1 timed out and 1 rejected, printed on standard
    // error in that fixed order.
    const std::string id = sendTo({"5321112233", "5321112244", "5321112255", "5321112266"});
    center->setFinalStatus(id, "5321112233", 3);
    center->setFinalStatus(id, "5321112244", 5);
    center->setFinalStatus(id, "5321112255", 4);
    center->setFinalStatus(id, "5321112266", 3);

    const ProgramRun tsv = run({"report", "packet", id});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(tsv.out, "GsmNo\tDurum\n"
                       "5321112233\tİletildi\n"
                       "5321112244\tZaman Aşımı\n"
                       "5321112255\tReddedildi\n"
                       "5321112266\tİletildi\n");
    EXPECT_EQ(tsv.err, "Beklemede: 0\nİletildi: 2\nZaman Aşımı: 1\nReddedildi: 1\n");

    // --status takes a comma-separated list of status words. Rows keep the report's order, not the
    // filter's: the Zaman Aşımı row comes before Reddedildi. The JSON carries the raw digit beside
    // each word.
    const ProgramRun filtered = run({"report", "packet", id, "--status", "Reddedildi,Zaman Aşımı", "--json"});
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_EQ(filtered.out,
              "{\"rows\":[\n{\"GsmNo\":\"5321112244\",\"Durum\":\"Zaman Aşımı\",\"DurumKodu\":\"5\"},\n"
              "{\"GsmNo\":\"5321112255\",\"Durum\":\"Reddedildi\",\"DurumKodu\":\"4\"}\n],\n"
              "\"counts\":{\"Beklemede\":0,\"İletildi\":2,\"Zaman Aşımı\":1,\"Reddedildi\":1}}\n");
    // The counts are those of the whole report, in the JSON as on standard error.
    EXPECT_EQ(filtered.err, tsv.err);

    // The same rows through the export engine, read back as the sheet holds them.
    const std::filesystem::path workbook = dataHome() / "rapor.xlsx";
    // With --xlsx, standard output stays empty, and the counts still go to standard error, just as
    // for the listing.
    const ProgramRun exported =
        run({"report", "packet", id, "--status", "Reddedildi,Zaman Aşımı", "--xlsx", workbook.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(exported.out.empty()) << exported.out;
    EXPECT_EQ(exported.err, tsv.err);
    // '\t'.join fails on any cell that is not a string, so a clean exit here also shows that the
    // numbers are stored as text cells. The first printed line is the list of sheet names.
    const ProgramRun sheet = clitest::runProgram(
        {"/usr/bin/python3", "-c",
         "import openpyxl, sys\n"
         "book = openpyxl.load_workbook(sys.argv[1])\n"
         "print(book.sheetnames)\n"
         "for row in book['Sayfa1'].iter_rows(values_only=True): print('\\t'.join(row))\n",
         workbook.string()});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(sheet.out, "['Sayfa1']\nGsmNo\tDurum\n5321112244\tZaman Aşımı\n5321112255\tReddedildi\n");
}

// A report far larger than one slice of the listing comes out whole and in order, and a bad line near its
// end fails the whole command with that line's place in the answer and no row written.
TEST_F(CliTest, LargeReportIsListedWholeAndABadLineFailsItWhole) {
    login();
    std::string answer;
    std::string expected = "GsmNo\tDurum\n";
    std::string rejected = "GsmNo\tDurum\n";
    // 20000 lines alternate between status 3 and status 4, so each word is counted 10000 times,
    // far more than a single slice of the listing holds.
    constexpr int kLines = 20000;
    for (int i = 0; i < kLines; ++i) {
        std::string gsm = std::to_string(5321000000LL + i);
        std::string shown = gsm;
        if (i == 7 || i == 9) {
            // A tab or a CR inside the number is a blank in the TSV.
            gsm[4] = i == 7 ? '\t' : '\r';
            shown[4] = ' ';
        }
        answer += "1001 " + gsm + (i % 2 == 0 ? " 3\n" : " 4\n");
        expected += shown + (i % 2 == 0 ? "\tİletildi\n" : "\tReddedildi\n");
        rejected += i % 2 == 0 ? "" : shown + "\tReddedildi\n";
    }
    center->fail(SmsCenterFailure::code(answer).onAction(11));
    const ProgramRun whole = run({"report", "packet", "1001"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, expected);
    EXPECT_EQ(whole.err, "Beklemede: 0\nİletildi: 10000\nZaman Aşımı: 0\nReddedildi: 10000\n");
    // The status filter keeps its rows; the counts stay those of the whole report.
    center->fail(SmsCenterFailure::code(answer).onAction(11));
    const ProgramRun filtered = run({"report", "packet", "1001", "--status", "Reddedildi"});
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_EQ(filtered.out, rejected);
    EXPECT_EQ(filtered.err, whole.err);

    center->fail(SmsCenterFailure::code(answer + "1001 5329999999 x\n" + answer).onAction(11));
    const ProgramRun bad = run({"report", "packet", "1001"});
    EXPECT_EQ(bad.status, 6);
    EXPECT_NE(
        bad.err.find("Mesaj merkezinin rapor yanıtı okunamadı: 20001. satır bir durum rakamıyla bitmiyor"),
        std::string::npos)
        << bad.err;
    EXPECT_TRUE(bad.out.empty()) << bad.out.substr(0, 200);
}

// Answers one request on 127.0.0.1 with a 200 whose head announces twice the body it sends; then closes the
// connection, or holds it open until the server is destroyed.
class CutAnswerServer {
public:
    // The port is left at 0 so the system picks a free one, which getsockname then reads back. Any
    // failing step throws before the thread starts. The pipe is what lets a held answer end.
    CutAnswerServer(std::string body, bool hold) : m_body(std::move(body)), m_hold(hold) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_fd, 1) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            ::pipe2(m_release, O_CLOEXEC) != 0) {
            throw std::runtime_error("no loopback server");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { answer(); });
    }
    // Closing the pipe's write end makes the pending read in answer() return, which releases a
    // held connection. Only then does join wait for the thread, and the descriptors the thread
    // used are closed after it has finished.
    ~CutAnswerServer() {
        ::close(m_release[1]);
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_release[0]);
        ::close(m_fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    // Serves exactly one connection. It reads the whole request first, so the client has finished
    // sending before the cut answer arrives.
    void answer() {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        std::string request;
        char buffer[4096];
        // The head, then as many bytes as it announces.
        for (;;) {
            const std::size_t head = request.find("\r\n\r\n");
            if (head != std::string::npos) {
                // "Content-Length: " is 16 characters long, and stoul stops at the CR after the
                // digits. For example, a head that ends at offset 100 with a length of 50 needs
                // 154 bytes in total before the loop breaks.
                const std::size_t length = request.find("Content-Length: ");
                const std::size_t body =
                    length == std::string::npos ? 0 : std::stoul(request.substr(length + 16));
                if (request.size() >= head + 4 + body) {
                    break;
                }
            }
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(client);
                return;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // The head announces twice the body it sends: for a 300000-byte body it announces 600000.
        // The client therefore always sees a body cut off halfway.
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " +
            std::to_string(2 * m_body.size()) + "\r\n\r\n" + m_body;
        for (std::size_t sent = 0; sent < reply.size();) {
            // MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE in the test
            // process. A failed send just stops the loop.
            const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        // When holding, this read blocks until the destructor closes the write end, keeping the
        // connection open so the client keeps waiting for the missing half.
        if (m_hold) {
            char byte = 0;
            [[maybe_unused]] const ssize_t released = ::read(m_release[0], &byte, 1);
        }
        ::close(client);
    }

    std::string m_body;
    bool m_hold;
    // Listening socket. m_release[0] is the pipe's read end and m_release[1] its write end.
    int m_fd = -1;
    int m_port = 0;
    int m_release[2] = {-1, -1};
    std::thread m_thread;
};

// When standard output is a file the report appends to, the rows go into it as they are listed, and stay
// there only when the report ends well: a late bad line, a connection dropped half way or an interrupt cut
// the file back to what it held before, and an answer that then goes the whole way is written once, as
// into a pipe.
TEST_F(CliTest, ReportWrittenIntoAFileIsTakenBackUnlessItEndsWell) {
    login();
    std::string answer;
    std::string rows = "GsmNo\tDurum\n";
    for (int i = 0; i < 20000; ++i) {
        const std::string gsm = std::to_string(5321000000LL + i);
        answer += "1001 " + gsm + (i % 2 == 0 ? " 3\n" : " 4\n");
        rows += gsm + (i % 2 == 0 ? "\tİletildi\n" : "\tReddedildi\n");
    }
    const std::filesystem::path file = dataHome() / "rapor.tsv";
    const std::string before = "önceki rapor\n";
    // Each run first resets the file to the "before" text. The command's standard output is then
    // that file opened for appending, and the environment is set to the center's address alone.
    const auto runInto = [&](const std::string& centerUrl, ProgramOptions options) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
        options.outputFile = file.string();
        options.outputAppend = true;
        options.environment = {"TAVRILO_CENTER_URL=" + centerUrl};
        return clitest::runProgram({kProgram, "report", "packet", "1001"}, options);
    };

    struct Case {
        const char* name;
        std::string answer;
        int status;
    };
    const Case cases[] = {
        {"whole", answer, 0},
        {"a bad line near the end", answer + "1001 5329999999 x\n" + answer, 6},
        {"a byte that is not UTF-8 near the end",
         answer + "1001 53299\xff"
                  "9999 3\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        center->fail(SmsCenterFailure::code(c.answer).onAction(11));
        const ProgramRun piped = run({"report", "packet", "1001"});
        EXPECT_EQ(piped.status, c.status) << piped.err;
        center->fail(SmsCenterFailure::code(c.answer).onAction(11));
        const ProgramRun filed = runInto(center->baseUrl(), {});
        EXPECT_EQ(filed.status, c.status) << filed.err;
        EXPECT_EQ(filed.err, piped.err);
        const std::string written = readWhole(file);
        EXPECT_EQ(written.size(), before.size() + piped.out.size());
        EXPECT_TRUE(written == before + piped.out) << written.substr(0, 200);
        if (c.status == 0) {
            // For a run that ends well, the file must start with the 20000 rows exactly once after
            // "before", showing that rows written early are not written a second time at the end.
            EXPECT_EQ(written.substr(0, before.size() + rows.size()), before + rows);
        }
    }

    {
        SCOPED_TRACE("dropped half way");
        // The server closes after half the body. The transfer failure gives status 3, and the rows
        // already written to the file are taken back out.
        CutAnswerServer server(answer, false);
        const ProgramRun dropped = runInto(server.url(), {});
        EXPECT_EQ(dropped.status, 3) << dropped.err;
        EXPECT_EQ(readWhole(file), before);
    }
    {
        SCOPED_TRACE("interrupted once rows were written");
        // The server holds the connection, so the command waits with part of the answer written.
        // The watch callback is handed the child's pid, and it sends SIGINT once, as soon as the
        // file has grown past "before".
        CutAnswerServer server(answer, true);
        ProgramOptions options;
        bool sent = false;
        options.watch = [&](pid_t pid) {
            std::error_code ec;
            if (!sent && std::filesystem::file_size(file, ec) > before.size()) {
                sent = true;
                ::kill(pid, SIGINT);
            }
        };
        // The 20-second limit stops the test if SIGINT never arrives while the server holds the
        // connection.
        options.limit = std::chrono::seconds(20);
        const ProgramRun interrupted = runInto(server.url(), options);
        EXPECT_TRUE(sent);
        EXPECT_EQ(interrupted.signal, SIGINT) << interrupted.status << interrupted.err;
        EXPECT_EQ(readWhole(file), before);
    }
}

// A large report goes into the workbook as its answer comes in, with the sheets and cells of the listing:
// 65535 rows a sheet under the header row, the status filter applied; an answer the streamed listing
// cannot vouch for goes the whole way into the same cells, and one that fails on a late line leaves no
// workbook and no file of its own.
TEST_F(CliTest, LargeReportGoesIntoTheWorkbookSheetBySheet) {
    login();
    std::string answer;
    for (int i = 0; i < 70000; ++i) {
        // "3451"[i % 4] cycles the status digits 3, 4, 5 and 1. Of the 70000 lines, 35000 carry 4
        // or 5, which is the filtered case.
        answer += "1001 " + std::to_string(5321000000LL + i) + " " + "3451"[i % 4] + "\n";
    }
    const std::filesystem::path folder = dataHome() / "kitap";
    std::filesystem::create_directories(folder);
    const std::filesystem::path workbook = folder / "rapor.xlsx";
    // The sheets as "name" lines, each followed by its rows as tab-separated lines.
    const auto sheetsOf = [](const std::filesystem::path& file) {
        const ProgramRun read = clitest::runProgram(
            {"/usr/bin/python3", "-c",
             "import openpyxl, sys\n"
             "book = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
             "for sheet in book.worksheets:\n"
             "    print(sheet.title)\n"
             "    for row in sheet.iter_rows(values_only=True): print('\\t'.join(v or '' for v in row))\n",
             file.string()});
        EXPECT_EQ(read.status, 0) << read.err;
        return read.out;
    };
    // The sheets the rows of a TSV listing make.
    const auto sheetsOfRows = [](const std::string& tsv) {
        const std::size_t headerEnd = tsv.find('\n') + 1;
        const std::string header = tsv.substr(0, headerEnd);
        std::string sheets;
        std::size_t at = headerEnd;
        for (int sheet = 1; sheet == 1 || at < tsv.size(); ++sheet) {
            sheets += "Sayfa" + std::to_string(sheet) + "\n" + header;
            for (int row = 0; row < 65535 && at < tsv.size(); ++row) {
                const std::size_t end = tsv.find('\n', at) + 1;
                sheets += tsv.substr(at, end - at);
                at = end;
            }
        }
        return sheets;
    };
    const std::string badByte = "\xFF";
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> filter;
        int sheets;
    };
    // Expected sheet counts: all 70000 rows make 2 sheets. The filtered 35000 fit in 1. 140001
    // rows, two answers plus the bad-byte line, make 3 sheets, since 131070 rows fill the first
    // two and 8931 remain.
    const std::vector<Case> cases = {
        {"every row", answer, {}, 2},
        {"filtered", answer, {"--status", "Reddedildi,Zaman Aşımı"}, 1},
        {"invalid byte, the whole way", answer + "1001 5321" + badByte + "112233 4\n" + answer, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        center->fail(SmsCenterFailure::code(c.answer).onAction(11));
        std::vector<std::string> args = {"report", "packet", "1001"};
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        const ProgramRun listed = run(args);
        ASSERT_EQ(listed.status, 0) << listed.err;
        args.insert(args.end(), {"--xlsx", workbook.string()});
        center->fail(SmsCenterFailure::code(c.answer).onAction(11));
        const ProgramRun exported = run(args);
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.err, listed.err);
        const std::string sheets = sheetsOf(workbook);
        EXPECT_TRUE(sheets == sheetsOfRows(listed.out)) << sheets.substr(0, 300);
        // These two checks together pin the count exactly: sheet c.sheets exists and sheet
        // c.sheets+1 does not.
        EXPECT_NE(sheets.find("Sayfa" + std::to_string(c.sheets) + "\n"), std::string::npos);
        EXPECT_EQ(sheets.find("Sayfa" + std::to_string(c.sheets + 1) + "\n"), std::string::npos);
    }

    std::filesystem::remove(workbook);
    center->fail(SmsCenterFailure::code(answer + "1001 5329999999 x\n" + answer).onAction(11));
    const ProgramRun bad = run({"report", "packet", "1001", "--xlsx", workbook.string()});
    EXPECT_EQ(bad.status, 6) << bad.err;
    // The folder was emptied just before, so is_empty shows that a late bad line leaves neither
    // the workbook nor a temporary file of its own.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A large answer is listed as it comes in only where its bytes are the text the fetch would make of them:
// a page whose tag comes after many good lines is still an unreachable center with no row written, and an
// invalid sequence or a byte-order mark, in whichever slice it falls, is listed as the decoded text.
TEST_F(CliTest, LargeAnswersAreListedAsTheirDecodedText) {
    login();
    std::string lines;
    std::string rows;
    std::string dated;
    std::string datedRows;
    for (int i = 0; i < 20000; ++i) {
        const std::string gsm = std::to_string(5321000000LL + i);
        lines += "1001 " + gsm + " 3\n";
        rows += gsm + "\tİletildi\n";
        dated += std::to_string(2000 + i) + " 01.01.2026 10:00\n";
        datedRows += std::to_string(2000 + i) + "\t01.01.2026 10:00\n";
    }
    struct Case {
        const char* name;
        int action;
        std::string answer;
        int status;
        std::string out;
        const char* said;
    };
    const std::vector<std::string> packet = {"report", "packet", "1001"};
    const std::vector<std::string> number = {"report", "number", "5321112233", "2000-01-01", "2099-12-31"};
    const std::string badByte = "\xFF";
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD, what the fetch makes of it
    // The two page cases both give status 3 with no output, even though 20000 good lines came
    // before the tag. The BOM case uses action 14, which picks the number report below.
    const std::vector<Case> cases = {
        {"page after the lines", 11, lines + "<html><body>Oturum</body></html>\n", 3, "",
         "Mesaj merkeziyle bağlantı kurulamıyor."},
        {"page tag after the last line break", 11, lines + "<html>", 3, "",
         "Mesaj merkeziyle bağlantı kurulamıyor."},
        {"invalid byte in a late line", 11, lines + "1001 5321" + badByte + "112233 4\n" + lines, 0,
         "GsmNo\tDurum\n" + rows + "321" + replacement + "112233\tReddedildi\n" + rows, ""},
        {"byte-order mark", 14, "\xEF\xBB\xBF" + dated, 0, "MsgID\tTarih\n" + datedRows, ""},
    };
    for (const Case& c : cases) {
        center->fail(SmsCenterFailure::code(c.answer).onAction(c.action));
        const ProgramRun result = run(c.action == 14 ? number : packet);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        EXPECT_TRUE(result.out == c.out) << c.name << ": " << result.out.substr(0, 200);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << c.name << ": " << result.err;
    }
}

TEST_F(CliTest, RangeAndNumberReportsAndTheTextsOfAPacket) {
    login();
    // Statuses 3, 9 and 3 are set. Status 9 counts as Reddedildi, so the range report filtered to
    // İletildi lists two rows for 5321112233 while its counts still include the one rejection.
    const std::string first = sendTo({"5321112233", "5321112244"}, "İlk mesaj");
    const std::string second = sendTo({"5321112233"}, "İkinci mesaj");
    center->setFinalStatus(first, "5321112233", 3);
    center->setFinalStatus(first, "5321112244", 9);
    center->setFinalStatus(second, "5321112233", 3);

    // The range report takes dates both as dd.mm.yyyy and as yyyy-mm-dd.
    const ProgramRun range = run({"report", "range", "01.01.2000", "2099-12-31", "--status", "İletildi"});
    ASSERT_EQ(range.status, 0) << range.err;
    EXPECT_EQ(range.out, "GsmNo\tDurum\n5321112233\tİletildi\n5321112233\tİletildi\n");
    EXPECT_EQ(range.err, "Beklemede: 0\nİletildi: 2\nZaman Aşımı: 0\nReddedildi: 1\n");

    const ProgramRun number = run({"report", "number", "5321112233", "2000-01-01", "2099-12-31"});
    ASSERT_EQ(number.status, 0) << number.err;
    EXPECT_EQ(number.out.rfind("MsgID\tTarih\n" + first + "\t", 0), 0U) << number.out;
    EXPECT_NE(number.out.find("\n" + second + "\t"), std::string::npos) << number.out;
    // The number report prints no counts, so its standard error stays empty.
    EXPECT_TRUE(number.err.empty()) << number.err;

    const ProgramRun texts = run({"texts", "5321112244", first});
    ASSERT_EQ(texts.status, 0) << texts.err;
    // The text comes back as the center holds it, with the plain letters sent in the request:
    // "İlk" comes out as "Ilk".
    EXPECT_EQ(texts.out, "Ilk mesaj\n");
}

TEST_F(CliTest, ProgressIsDrawnOnlyOnATerminal) {
    login();
    const std::string id = sendTo({"5321112233"});
    ProgramOptions onTerminal;
    // errorOnTerminal makes standard error a terminal. Each progress redraw then begins with a CR
    // and the ANSI erase-to-end-of-line sequence. On a pipe, neither character may appear.
    onTerminal.errorOnTerminal = true;
    const ProgramRun drawn = run({"report", "packet", id}, onTerminal);
    EXPECT_EQ(drawn.status, 0);
    EXPECT_NE(drawn.err.find("\r\x1b[K"), std::string::npos);
    const ProgramRun piped = run({"report", "packet", id});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find('\x1b'), std::string::npos) << piped.err;
}

// The incoming-SMS account as the add-in's settings leave it. The password is written where older versions
// kept it: the first poll moves it into the Secret Service.
class CliInboxTest : public CliTest {
protected:
    // The interactive account is set after login(), because the parameter rows exist only in the
    // database that login creates.
    void SetUp() override {
        CliTest::SetUp();
        login();
        setInteractiveAccount("1", "demo", "demo123");
    }

    static void setInteractiveAccount(const std::string& inUse, const std::string& user,
                                      const std::string& password) {
        const std::vector<std::pair<std::string, std::string>> values = {
            {"flg_interaktif_kullan", inUse}, {"interaktif_kullanici", user}, {"interaktif_sifre", password}};
        for (const auto& [name, value] : values) {
            // UPDATE changes only rows that already exist. If a parameter row were missing,
            // nothing would be written and no error would be raised.
            execute("UPDATE tbl_param SET deger = '" + value + "' WHERE parametre = '" + name + "'");
        }
    }

    // The bodies of the items of "SMS Inbox" in the mail store at `folder`, in the folder's order.
    static std::vector<std::string> inboxBodies(const std::filesystem::path& folder) {
        // Folders and items are indexed from 1 up to count(). Only the "SMS Inbox" subfolder is
        // read, and each of its items must carry the incoming-message subject.
        const auto store = mailstore::MailStore::open(folder.string());
        host::Folders& subfolders = store->getDefaultFolder(host::FolderInbox)->folders();
        std::vector<std::string> bodies;
        for (int i = 1; i <= subfolders.count(); ++i) {
            const auto sub = subfolders.item(i);
            if (sub->name() != "SMS Inbox") {
                continue;
            }
            host::Items& items = sub->items();
            for (int k = 1; k <= items.count(); ++k) {
                const auto mail = items.item(k)->asMail();
                EXPECT_EQ(mail->subject(), "Tavrilo - Gelen mesaj");
                bodies.push_back(mail->body());
            }
        }
        return bodies;
    }

    // Builds the body the filer is expected to write: sender and date lines, a blank line, then
    // the message, all joined with CR LF.
    static std::string body(const std::string& gsm, const std::string& date, const std::string& text) {
        return "Kimden : " + gsm + "\r\nTarih : " + date + "\r\n\r\nMesaj : " + text;
    }

    static std::size_t spooled() {
        // Counts the answers kept in the spool but not yet delivered. 0 after a run means
        // everything fetched was filed or printed.
        return inbox::InboxSpool(dataHome() / "tavrilo" / "inbox-spool").pending().size();
    }
};

TEST_F(CliInboxTest, FilesTheMessagesInOrderAndASecondRunFilesNothingNew) {
    center->inject("demo", "5321234567", "Merhaba, nasılsın?", "14.03.2026 09:05:07");
    center->inject("demo", "5559876543", "İkinci mesaj", "14.03.2026 09:06:00");
    const std::filesystem::path store = dataHome() / "gelen";
    const std::vector<std::string> expected = {
        body("5321234567", "14.03.2026 09:05:07", "Merhaba, nasılsın?"),
        body("5559876543", "14.03.2026 09:06:00", "İkinci mesaj")};

    // A run with --store files both messages in arrival order, keeps standard output empty and
    // reports the filed count on standard error.
    const ProgramRun first = run({"inbox", "--store", store.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.out.empty()) << first.out;
    EXPECT_EQ(first.err, "\"SMS Inbox\" klasörüne konan mesaj: 2\n");
    EXPECT_EQ(inboxBodies(store), expected);
    EXPECT_EQ(spooled(), 0U);
    // The password went into the Secret Service.
    EXPECT_EQ(queryOne("SELECT deger FROM tbl_param WHERE parametre = 'interaktif_sifre'"), "");

    // The second run finds nothing new: a count of 0 and the same two bodies, with nothing filed
    // twice.
    const ProgramRun second = run({"inbox", "--store", store.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "\"SMS Inbox\" klasörüne konan mesaj: 0\n");
    EXPECT_EQ(inboxBodies(store), expected);
}

TEST_F(CliInboxTest, PrintsTheMessagesAsTsvThroughTheSpool) {
    // An answer an earlier poll kept but did not deliver comes out first.
    const inbox::InboxSpool spool(dataHome() / "tavrilo" / "inbox-spool");
    // A raw answer is kept in the spool before the poll. It is delivered ahead of the freshly
    // fetched messages, and then the spool is empty.
    spool.keep("<ColvaneList><msg><gsmno>5001112233</gsmno><msgbody>Kalan</msgbody>"
               "<msgdate>13.03.2026 08:00:00</msgdate></msg></ColvaneList>");
    center->inject("demo", "5321234567", "Sekme\tve\nsatır", "14.03.2026 09:05:07");
    center->inject("demo", "5559876543", "İkinci mesaj", "14.03.2026 09:06:00");

    const ProgramRun first = run({"inbox"});
    ASSERT_EQ(first.status, 0) << first.err;
    // Without --store the messages are printed as TSV. The tab and the newline inside
    // "Sekme\tve\nsatır" become blanks, so each message stays on one row.
    EXPECT_EQ(first.out, "5001112233\t13.03.2026 08:00:00\tKalan\n"
                         "5321234567\t14.03.2026 09:05:07\tSekme ve satır\n"
                         "5559876543\t14.03.2026 09:06:00\tİkinci mesaj\n");
    EXPECT_TRUE(first.err.empty()) << first.err;
    EXPECT_EQ(spooled(), 0U);

    const ProgramRun second = run({"inbox"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(second.out.empty()) << second.out;
}

// The service's refusals, a dead service and an account the command cannot use, as exit statuses.
TEST_F(CliInboxTest, EachAnswerGivesItsExitStatus) {
    struct Case {
        const char* name;
        std::string password;
        std::string inUse;
        std::optional<SmsCenterFailure> failure;
        bool stopCenter;
        int status;
        const char* said;
    };
    // "err 02" comes from the center itself, because the stored password is wrong; the other codes
    // are forced on /colvane.asp. "not in use" stores flag 0 and gives the wrong-use status 1.
    const std::vector<Case> cases = {
        {"err 02", "yanlis", "1", std::nullopt, false, 2, "err 02: Hatalı İnteraktif kullanıcı adı/parola"},
        {"err 04", "demo123", "1", SmsCenterFailure::code("err 04").onPath("/colvane.asp"), false, 2,
         "err 04: İnteraktif SMS hesap bilgileri kontrol edilemiyor."},
        {"err 09", "demo123", "1", SmsCenterFailure::code("err 09").onPath("/colvane.asp"), false, 2,
         "err 09: İnteraktif SMS merkezi isteği kabul etmedi."},
        {"-1", "demo123", "1", std::nullopt, true, 3, "İnteraktif SMS merkeziyle bağlantı kurulamıyor."},
        {"page", "demo123", "1", SmsCenterFailure::html().onPath("/colvane.asp"), false, 3,
         "İnteraktif SMS merkeziyle bağlantı kurulamıyor."},
        {"not in use", "demo123", "0", std::nullopt, false, 1, "interaktif hesap kullanılmıyor"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh center holding one pending message, and then its own account
        // values. The earlier login's account stays stored in the database and the keyring.
        center.emplace(SmsCenterOptions().withAdmin().withSettleSeconds(0));
        center->inject("demo", "5321234567", "Bekleyen", "14.03.2026 09:05:07");
        setInteractiveAccount(c.inUse, "demo", c.password);
        if (c.failure) {
            center->fail(*c.failure);
        }
        if (c.stopCenter) {
            center->stop();
        }
        const ProgramRun done = run({"inbox"});
        EXPECT_EQ(done.status, c.status) << c.name << ": " << done.err;
        EXPECT_NE(done.err.find(c.said), std::string::npos) << c.name << ": " << done.err;
        EXPECT_TRUE(done.out.empty()) << c.name << ": " << done.out;
    }
    // None of the refused or failed polls leaves an answer behind in the spool.
    EXPECT_EQ(spooled(), 0U);
}

TEST_F(CliInboxTest, NoInteractiveAccountIsAWrongUse) {
    setInteractiveAccount("1", "", "");
    const ProgramRun done = run({"inbox"});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("kayıtlı interaktif hesap yok"), std::string::npos) << done.err;
}

TEST_F(CliInboxTest, AnswerThatIsNoListIsKeptInRejectedWithStatusThree) {
    // A cut-off XML answer is not a list. It gives status 3, is stored under the spool's rejected
    // folder, and is named on standard error by its full path.
    center->fail(SmsCenterFailure::code("<?xml version=\"1.0\"?><ColvaneList><sms><gsmno>5321234567</gsmno>"
                                        "<msgbody>Yarım")
                     .onPath("/colvane.asp"));
    const ProgramRun done = run({"inbox", "--store", (dataHome() / "gelen").string()});
    EXPECT_EQ(done.status, 3) << done.err;
    const std::filesystem::path rejected = dataHome() / "tavrilo" / "inbox-spool" / "rejected";
    ASSERT_TRUE(std::filesystem::is_directory(rejected));
    // The first entry of the rejected folder is taken as the stored answer; it must be the file
    // named in the message.
    const auto file = std::filesystem::directory_iterator(rejected)->path();
    EXPECT_NE(done.err.find(file.string()), std::string::npos) << done.err;
    // Nothing was filed and nothing is pending: the rejected file does not count as spooled.
    EXPECT_TRUE(inboxBodies(dataHome() / "gelen").empty());
    EXPECT_EQ(spooled(), 0U);
}

TEST_F(CliInboxTest, TwoFilersAtOnceFileEachMessageOnce) {
    const std::filesystem::path store = dataHome() / "gelen";
    std::size_t injected = 0;
    // Each round injects 150 messages. Because of i / 2 every text is sent twice in a row, making
    // 75 pairs. Then two filers run at once, one on a separate thread.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 150; ++i) {
            // The same text twice in a row: two messages.
            center->inject("demo", "5321234567",
                           "Tur " + std::to_string(round) + " mesaj " + std::to_string(i / 2),
                           "14.03.2026 09:05:07");
            ++injected;
        }
        ProgramRun first, second;
        std::thread other([&] { second = run({"inbox", "--store", store.string()}); });
        first = run({"inbox", "--store", store.string()});
        other.join();
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(second.status, 0) << second.err;
    }
    const std::vector<std::string> bodies = inboxBodies(store);
    // 600 bodies in total, and each distinct body exactly twice. No message is lost or filed twice
    // across the concurrent runs, and the two identical messages of a pair are not merged.
    EXPECT_EQ(bodies.size(), injected);
    std::map<std::string, int> counts;
    for (const std::string& b : bodies) {
        ++counts[b];
    }
    for (const auto& [text, count] : counts) {
        EXPECT_EQ(count, 2) << text;
    }
}

TEST_F(CliInboxTest, AnotherFilerAtWorkSkipsTheRoundWithStatusFour) {
    center->inject("demo", "5321234567", "Beklesin", "14.03.2026 09:05:07");
    // The test process takes the spool lock itself with no wait, and keeps holding it while the
    // command runs with --wait 0.
    const auto held =
        inbox::SpoolLock::acquire(dataHome() / "tavrilo" / "inbox-spool", std::chrono::milliseconds(0));
    ASSERT_TRUE(held);
    const ProgramRun done = run({"inbox", "--wait", "0"});
    EXPECT_EQ(done.status, 4) << done.err;
    EXPECT_NE(done.err.find("başka bir yoklama"), std::string::npos) << done.err;
    EXPECT_TRUE(done.out.empty());
    // Nothing was asked: the message is still unread at the service.
    EXPECT_NE(center
                  ->post("/colvane.asp", "<ColvaneMain><UserName>demo</UserName><PassWord>demo123</PassWord>"
                                         "<Action>0</Action><List>REC UNREAD</List></ColvaneMain>")
                  .body.find("Beklesin"),
              std::string::npos);
}

TEST_F(CliInboxTest, MessagesNeitherDiskTakesComeOutOnStandardOutput) {
    // A first run moves the password into the Secret Service (a write to the database).
    ASSERT_EQ(run({"inbox"}).status, 0);
    const std::string text(400, 'x');
    center->inject("demo", "5321234567", "Bir " + text, "14.03.2026 09:05:07");
    center->inject("demo", "5559876543", "İki " + text, "14.03.2026 09:05:08");
    // No file of this run may grow past 512 bytes: neither the spool nor the mail store can take a message.
    ProgramOptions options;
    options.environment = {"TAVRILO_COLVANE_URL=" + center->baseUrl()};
    // trap '' XFSZ sets SIGXFSZ to be ignored, which survives exec, so a write past the limit
    // fails instead of killing the command. With ulimit -f 1, a file can hold at most 512 bytes,
    // while each message is over 400 bytes. Standard output is a pipe here, so the limit does not
    // touch it.
    const ProgramRun done =
        clitest::runProgram({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", kProgram,
                             "inbox", "--store", (dataHome() / "gelen").string()},
                            options);
    // Both messages come out on standard output with status 1, and standard error says they went
    // to standard output.
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_EQ(done.out, "5321234567\t14.03.2026 09:05:07\tBir " + text +
                            "\n5559876543\t14.03.2026 09:05:08\tİki " + text + "\n");
    EXPECT_NE(done.err.find("standart çıktıya yazıldı"), std::string::npos) << done.err;
    // The next run with room files nothing twice.
    EXPECT_EQ(run({"inbox", "--store", (dataHome() / "gelen").string()}).status, 0);
    // The next run with room exits 0 and files nothing, so the printed messages are not delivered
    // a second time.
    EXPECT_TRUE(inboxBodies(dataHome() / "gelen").empty());
}

// ---- Targets of --xlsx, interrupts, output, unattended use, argument checks ----

bool isWorkbook(const std::string& bytes) {
    // An xlsx workbook is a zip archive, and zip files start with "PK\x03\x04". More than 1000
    // bytes rules out a file that only begins like one.
    return bytes.rfind("PK\x03\x04", 0) == 0 && bytes.size() > 1000;
}

std::vector<std::string> temporaryFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Matches hidden names ending in ".tmp" that are longer than the suffix alone, such as
        // ".rapor.xlsx.tmp".
        if (name.front() == '.' && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
            found.push_back(name);
        }
    }
    return found;
}

// A workbook goes into what the path names: the file behind a link (the link stays, the file keeps its
// mode), a FIFO's reader, standard output; never a file of its own in place of a link, a FIFO or a device.
TEST_F(CliTest, WorkbookGoesIntoWhatThePathNamesAndKeepsItsKindAndMode) {
    login();
    const std::string id = sendTo({"5321112233"});
    const std::filesystem::path folder = dataHome() / "out";
    std::filesystem::create_directories(folder);

    // A link to a file only its owner may read.
    const std::filesystem::path real = folder / "gercek.xlsx";
    const std::filesystem::path link = folder / "bag.xlsx";
    { std::ofstream(real) << "eski"; }
    std::filesystem::permissions(real,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The link target is relative, so it resolves inside the same folder. The file holds "eski"
    // and has mode 0600, so both the replaced content and the kept mode can be checked afterwards.
    std::filesystem::create_symlink("gercek.xlsx", link);
    const ProgramRun throughLink = run({"report", "packet", id, "--xlsx", link.string()});
    ASSERT_EQ(throughLink.status, 0) << throughLink.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(isWorkbook(readWhole(real)));
    struct stat status {};
    ASSERT_EQ(::stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    EXPECT_TRUE(temporaryFilesIn(folder).empty());

    // A FIFO: its reader gets the workbook and it stays a FIFO.
    const std::filesystem::path fifo = folder / "kanal";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string fromFifo;
    // The reader thread opens the FIFO and reads until the command's write end closes, so join
    // after the run collects the whole workbook.
    std::thread reader([&] { fromFifo = readWhole(fifo); });
    const ProgramRun intoFifo = run({"report", "packet", id, "--xlsx", fifo.string()});
    reader.join();
    EXPECT_EQ(intoFifo.status, 0) << intoFifo.err;
    EXPECT_TRUE(isWorkbook(fromFifo));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // "-" and /dev/stdout: standard output, a pipe here.
    for (const std::string target : {"-", "/dev/stdout"}) {
        const ProgramRun out = run({"report", "packet", id, "--xlsx", target});
        EXPECT_EQ(out.status, 0) << target << ": " << out.err;
        EXPECT_TRUE(isWorkbook(out.out)) << target;
    }
    // /dev/stdout must still be a link: the command wrote through it and did not replace it.
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
}

// An interrupt while the workbook is written leaves neither the temporary file nor a new target behind.
TEST_F(CliTest, InterruptedWorkbookLeavesNoTemporaryFile) {
    login();
    std::string answer;
    // 200000 lines keep the export running long enough for the watch callback to see the temporary
    // file appear.
    for (int i = 0; i < 200000; ++i) {
        answer += "1001 " + std::to_string(5321000000LL + i) + " 3\n";
    }
    center->fail(SmsCenterFailure::code(answer).onAction(11));
    const std::filesystem::path folder = dataHome() / "out";
    std::filesystem::create_directories(folder);
    ProgramOptions options;
    bool interrupted = false;
    // SIGINT is sent at most once, at the first moment a temporary file shows up in the target
    // folder.
    options.watch = [&](pid_t pid) {
        if (!interrupted && !temporaryFilesIn(folder).empty()) {
            interrupted = true;
            ::kill(pid, SIGINT);
        }
    };
    const ProgramRun done =
        run({"report", "packet", "1001", "--xlsx", (folder / "rapor.xlsx").string()}, options);
    ASSERT_TRUE(interrupted) << "the temporary file never appeared: " << done.err;
    // The command must die by SIGINT, after removing its temporary file and without creating the
    // target.
    EXPECT_EQ(done.signal, SIGINT) << done.status << " " << done.err;
    EXPECT_TRUE(temporaryFilesIn(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "rapor.xlsx"));
}

// Run as cron runs a job: no session bus, no Secret Service, nothing in the environment but the home, the
// XDG folders and the center's address. The password file that `login --store-file` writes makes it work.
TEST_F(CliTest, RunsUnattendedWithThePasswordFileOfLoginStoreFile) {
    // onlyEnvironment passes exactly these four variables, so there is no session bus to reach a
    // Secret Service. XDG_CONFIG_HOME is the folder SetUp exported. No login() runs before this
    // point.
    const std::vector<std::string> cronEnvironment = {
        std::string("HOME=") + std::getenv("HOME"), "XDG_DATA_HOME=" + dataHome().string(),
        std::string("XDG_CONFIG_HOME=") + std::getenv("XDG_CONFIG_HOME"),
        "TAVRILO_CENTER_URL=" + center->baseUrl()};
    ProgramOptions cron;
    cron.onlyEnvironment = true;
    cron.environment = cronEnvironment;

    // Without a Secret Service a plain login cannot keep the password, and says what to do instead.
    ProgramOptions plain = cron;
    plain.input = "demo123\n";
    const ProgramRun refusedLogin = run({"login", "--user", "demo", "--client", "1234"}, plain);
    EXPECT_EQ(refusedLogin.status, 1);
    EXPECT_NE(refusedLogin.err.find("--store-file"), std::string::npos) << refusedLogin.err;

    ProgramOptions storing = cron;
    storing.input = "demo123\n";
    // --store-file keeps the password, newline included, in the config folder's tavrilo/password
    // file with mode 0600.
    const ProgramRun stored = run({"login", "--user", "demo", "--client", "1234", "--store-file"}, storing);
    ASSERT_EQ(stored.status, 0) << stored.err;
    const std::filesystem::path file =
        std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "tavrilo" / "password";
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    EXPECT_EQ(readWhole(file), "demo123\n");

    // With the password file in place, send works in the cron environment: it exits 0, logs its ID
    // and writes nothing to standard error.
    const ProgramRun sent = run({"send", "-m", "cron", "5321112233"}, cron);
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_TRUE(sent.err.empty()) << sent.err;
    EXPECT_EQ(queryOne("SELECT msgid FROM tbl_giden"), sent.out.substr(0, sent.out.find('\n')));

    // A file others may read is refused, and so is a link.
    ::chmod(file.c_str(), 0644);
    const ProgramRun open = run({"info"}, cron);
    EXPECT_EQ(open.status, 1);
    EXPECT_NE(open.err.find("chmod 600"), std::string::npos) << open.err;
    ::chmod(file.c_str(), 0600);
    const std::filesystem::path linked = dataHome() / "bag";
    std::filesystem::create_symlink(file, linked);
    const ProgramRun throughLink = run({"info", "--password-file", linked.string()}, cron);
    EXPECT_EQ(throughLink.status, 1);
    EXPECT_NE(throughLink.err.find("sembolik bağ"), std::string::npos) << throughLink.err;

    // --password-file stands for the stored one.
    const std::filesystem::path given = dataHome() / "parola";
    { std::ofstream(given) << "yanlis\n"; }
    ::chmod(given.c_str(), 0600);
    // The given file holds a wrong password, and the center's refusal (status 2) shows that this
    // file was used instead of the stored one.
    const ProgramRun wrong = run({"info", "--password-file", given.string()}, cron);
    EXPECT_EQ(wrong.status, 2) << wrong.err;
}

// Ctrl-C after the request has gone out waits for the answer: the ID is printed and the row written. A
// second Ctrl-C stops waiting with the warning that the message may have gone.
TEST_F(CliTest, InterruptDuringSendWaitsForTheAnswerOfARequestThatWentOut) {
    login();
    // The send's answer is delayed by 3000 ms, and SIGINT arrives at 1500 ms, after the request
    // has gone out. The command keeps waiting, prints the ID, writes the log row and exits 0.
    center->fail(SmsCenterFailure::delay(3000).onAction(0));
    ProgramOptions once;
    once.signals = {{1500, SIGINT}};
    const ProgramRun answered = run({"send", "-m", "deneme", "5321112233"}, once);
    ASSERT_EQ(answered.status, 0) << answered.err;
    const std::string id = answered.out.substr(0, answered.out.find('\n'));
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(queryOne("SELECT msgid FROM tbl_giden"), id);
    EXPECT_NE(answered.err.find(id), std::string::npos) << answered.err;

    center->fail(SmsCenterFailure::delay(8000).onAction(0));
    ProgramOptions twice;
    // Two SIGINTs within an 8000 ms delay: the second stops the wait. The run must end well before
    // the delay, with status 3 and the warning that the message may have gone.
    twice.signals = {{1500, SIGINT}, {2500, SIGINT}};
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun cut = run({"send", "-m", "deneme", "5321112244"}, twice);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(7));
    EXPECT_EQ(cut.status, 3) << cut.err;
    EXPECT_NE(cut.err.find("gönderilmiş olabilir"), std::string::npos) << cut.err;

    // Before anything is sent, an interrupt ends the command at once, by the signal.
    ProgramOptions early;
    early.input = "5321112255\n";
    early.signals = {{1500, SIGTERM}};
    // Here the delay is on action 4, which a send asks before sending, so SIGTERM arrives before
    // any send. The command dies by the signal, and the log still holds only the first run's row.
    center->fail(SmsCenterFailure::delay(5000).onAction(4));
    const ProgramRun stopped = run({"send", "-m", "deneme", "-"}, early);
    EXPECT_EQ(stopped.signal, SIGTERM) << stopped.status << " " << stopped.err;
    EXPECT_EQ(queryOne("SELECT COUNT(*) FROM tbl_giden"), "1");
}

// Ctrl-C at the hidden password prompt gives the terminal back with its echo.
TEST_F(CliTest, InterruptAtThePasswordPromptRestoresTheTerminal) {
    ProgramOptions options;
    // The command gets a controlling terminal. When the password prompt shows, the run is
    // interrupted, and terminalEchoes reports whether echo was switched back on.
    options.controllingTerminal = true;
    options.whenTerminalShows = "Parola:";
    options.limit = std::chrono::seconds(30);
    const ProgramRun done = run({"login", "--user", "demo", "--client", "1234"}, options);
    EXPECT_EQ(done.signal, SIGINT) << done.status << " " << done.err;
    EXPECT_TRUE(done.terminalEchoes);
}

// Output that cannot be written is a failure; a reader that leaves ends the command quietly. The ID of a
// send whose output failed is still logged and told on standard error.
TEST_F(CliTest, OutputThatCannotBeWrittenIsAFailureAndAClosedPipeEndsQuietly) {
    login();
    const std::string id = sendTo({"5321112233"});
    const std::vector<std::vector<std::string>> commands = {
        {"info"}, {"texts", "5321112233", id}, {"report", "packet", id}, {"--version"}, {"help", "send"}};
    for (const auto& args : commands) {
        ProgramOptions full;
        // Writes to /dev/full fail for lack of space. Each command must then exit 1 with its own
        // text rather than reporting success.
        full.outputFile = "/dev/full";
        const ProgramRun failed = run(args, full);
        EXPECT_EQ(failed.status, 1) << args.front() << ": " << failed.err;
        EXPECT_NE(failed.err.find("standart çıktıya yazılamadı"), std::string::npos) << args.front();

        ProgramOptions closed;
        closed.outputClosed = true;
        const ProgramRun quiet = run(args, closed);
        // A closed pipe must end the command by SIGPIPE, or with 141, the status a shell gives for
        // it, and without any "tavrilo:" error line.
        EXPECT_TRUE(quiet.status == 141 || quiet.signal == SIGPIPE) << args.front() << ": " << quiet.status;
        EXPECT_EQ(quiet.err.find("tavrilo:"), std::string::npos) << args.front() << ": " << quiet.err;
    }

    ProgramOptions full;
    full.outputFile = "/dev/full";
    const ProgramRun sent = run({"send", "-m", "deneme", "5321112244"}, full);
    EXPECT_EQ(sent.status, 1);
    ProgramOptions closed;
    closed.outputClosed = true;
    const ProgramRun piped = run({"send", "-m", "deneme", "5321112255"}, closed);
    EXPECT_TRUE(piped.status == 141 || piped.signal == SIGPIPE) << piped.status;
    // Three rows: the sendTo row and both sends above. Those two sends were made at the center
    // even though their output failed.
    EXPECT_EQ(queryOne("SELECT COUNT(*) FROM tbl_giden"), "3");
    // The lowest of the two new IDs is taken and must appear in the /dev/full send's standard
    // error, the first of the two sends.
    const auto loggedId =
        queryOne("SELECT msgid FROM tbl_giden WHERE msgid <> '" + id + "' ORDER BY msgid LIMIT 1");
    ASSERT_TRUE(loggedId.has_value());
    EXPECT_NE(sent.err.find(*loggedId), std::string::npos) << sent.err;
}

// Entries that are no GSM number are named on standard error; --strict sends nothing when there are any.
TEST_F(CliTest, DroppedRecipientsAreToldAndStrictRefusesThem) {
    login();
    const std::vector<std::string> numbers = {"abc", "5321112233", "4321112233", "53211122"};
    std::vector<std::string> args = {"send", "-m", "deneme"};
    args.insert(args.end(), numbers.begin(), numbers.end());
    const ProgramRun lenient = run(args);
    ASSERT_EQ(lenient.status, 0) << lenient.err;
    // The three entries the command drops are counted and named, each in quotes, while 5321112233
    // alone is sent.
    EXPECT_NE(lenient.err.find("3 giriş"), std::string::npos) << lenient.err;
    for (const char* dropped : {"\"abc\"", "\"4321112233\"", "\"53211122\""}) {
        EXPECT_NE(lenient.err.find(dropped), std::string::npos) << lenient.err;
    }
    EXPECT_NE(center->lastRequest("/sms/com.korvan").find("<Numbers>5321112233,</Numbers>"),
              std::string::npos);

    args.push_back("--strict");
    // --strict sends nothing while any entry would be dropped: status 1, and the log keeps its
    // single row.
    const ProgramRun strict = run(args);
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("3 giriş"), std::string::npos) << strict.err;
    EXPECT_EQ(queryOne("SELECT COUNT(*) FROM tbl_giden"), "1");

    // A clean list says nothing.
    const ProgramRun clean = run({"send", "-m", "deneme", "--strict", "5321112233", "0532 111 22 44"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_TRUE(clean.err.empty()) << clean.err;
}

// A message that is not UTF-8 is refused before anything is sent; a UTF-8 file with a byte-order mark and a
// message on standard input are taken.
TEST_F(CliTest, MessageThatIsNotUtf8IsRefused) {
    login();
    const std::filesystem::path latin1 = dataHome() / "latin1.txt";
    { std::ofstream(latin1, std::ios::binary) << "Caf\xE9 \xE7\xFC\n"; }
    const ProgramRun fromFile = run({"send", "--message-file", latin1.string(), "5321112233"});
    EXPECT_EQ(fromFile.status, 1);
    EXPECT_NE(fromFile.err.find("UTF-8 değil"), std::string::npos) << fromFile.err;
    const ProgramRun fromArgument = run({"send", "-m", "Caf\xE9", "5321112233"});
    EXPECT_EQ(fromArgument.status, 1);
    EXPECT_NE(fromArgument.err.find("UTF-8 değil"), std::string::npos) << fromArgument.err;
    EXPECT_EQ(queryOne("SELECT COUNT(*) FROM tbl_giden"), "0");

    const std::filesystem::path marked = dataHome() / "bom.txt";
    {
        std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBF"
                                                   "Çay\n";
    }
    // The byte-order mark is removed, and "Çay" goes out with a plain C. With "-", the message is
    // read from standard input, and its final newline does not reach the request body.
    EXPECT_EQ(run({"send", "--message-file", marked.string(), "5321112233"}).status, 0);
    EXPECT_NE(center->lastRequest("/sms/com.korvan").find("<Mesgbody>Cay</Mesgbody>"), std::string::npos);
    const ProgramRun piped = runWithInput({"send", "--message-file", "-", "5321112233"}, "Girdiden\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(center->lastRequest("/sms/com.korvan").find("<Mesgbody>Girdiden</Mesgbody>"),
              std::string::npos);
}

// Values that would change the request's shape, or that the center could only refuse, are refused here
// with exit 1 before any request goes out.
TEST_F(CliTest, ArgumentsAreCheckedBeforeTheyReachARequest) {
    login();
    // Snapshot of the last request the center saw. If it is unchanged after all the cases, none of
    // them, login included, made a request.
    const std::string before = center->lastRequest();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"send", "-m", "x", "--from", "A</Originator><Originator>B", "5321112233"}, "gönderen adında"},
        {{"report", "packet", "abc"}, "MSGID"},
        {{"report", "packet", "1001</MsgID><MsgID>1"}, "MSGID"},
        {{"report", "number", "abc", "2001-01-01", "2001-01-02"}, "GSM numarası"},
        {{"texts", "5321112233", "10x1"}, "MSGID"},
        {{"texts", "53211</GsmNo>", "1001"}, "GSM numarası"},
        {{"login", "--user", "a<b", "--client", "1234"}, "kullanıcı adı içinde"},
        {{"login", "--intranet", "sunucu", "--user", "demo"}, "http://"},
    };
    for (const auto& [args, said] : cases) {
        const ProgramRun done = runWithInput(args, "demo123\n");
        EXPECT_EQ(done.status, 1) << args.front() << " " << args.back() << ": " << done.err;
        EXPECT_NE(done.err.find(said), std::string::npos) << done.err;
    }
    EXPECT_EQ(center->lastRequest(), before);

    // A sender name the account does not have is refused before the send.
    const ProgramRun unknown = run({"send", "-m", "x", "--from", "BASKA", "5321112233"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("TAVRILO, DEMO"), std::string::npos) << unknown.err;
    EXPECT_EQ(center->lastRequest().find("<Action>0</Action>"), std::string::npos);
}

// --timeout ends an exchange that trickles for ever with exit 3.
TEST_F(CliTest, TimeoutEndsAnExchangeThatNeverEnds) {
    login();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"report", "packet", "1001", "--timeout", "2"},
          std::vector<std::string>{"info", "--timeout=2"}}) {
        // trickle keeps the answer from ever finishing. Both the "--timeout 2" and "--timeout=2"
        // forms must end the run well within 20 seconds with status 3. The failure is cleared
        // after each run.
        center->fail(SmsCenterFailure::trickle());
        const auto started = std::chrono::steady_clock::now();
        ProgramOptions options;
        options.limit = std::chrono::seconds(40);
        const ProgramRun done = run(args, options);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << args.front();
        EXPECT_EQ(done.status, 3) << args.front() << ": " << done.err;
        EXPECT_NE(done.err.find("--timeout"), std::string::npos) << done.err;
        center->resetFailures();
    }
    // A timeout value that is not a number is a wrong use and gives status 1.
    const ProgramRun wrong = run({"info", "--timeout", "bir"});
    EXPECT_EQ(wrong.status, 1);
}

// Each answer and local failure in the command's own words and with its documented status.
TEST_F(CliTest, EachFailureHasItsOwnMessage) {
    login();
    const std::string id = sendTo({"5321112233"});
    const ProgramRun unknownText = run({"texts", "5321112233", "999999"});
    EXPECT_EQ(unknownText.status, 2);
    EXPECT_NE(unknownText.err.find("08: Bu numaraya bu mesaj kimliğiyle gönderilmiş bir mesaj bulunamadı."),
              std::string::npos)
        << unknownText.err;

    // Code 02 on a report speaks of credit and must not use the send's "Mesaj gönderilemedi"
    // wording.
    center->fail(SmsCenterFailure::code("02").onAction(11));
    const ProgramRun noCredit = run({"report", "packet", id});
    EXPECT_EQ(noCredit.status, 2);
    EXPECT_NE(noCredit.err.find("kontör"), std::string::npos) << noCredit.err;
    EXPECT_EQ(noCredit.err.find("Mesaj gönderilemedi"), std::string::npos) << noCredit.err;

    // An account answer with only two lines is printed as two lines; info does not require a
    // second sender name.
    center->fail(SmsCenterFailure::code("125\r\nFIRMA\r\n").onAction(4));
    const ProgramRun info = run({"info"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "125\nFIRMA\n");

    const std::filesystem::path file = dataHome() / "dosya";
    { std::ofstream(file) << "x"; }
    const std::vector<std::pair<std::vector<std::string>, std::string>> local = {
        {{"send", "--message-file", dataHome().string(), "5321112233"}, "bir klasör"},
        {{"send", "-m", "x", "--store", file.string(), "5321112233"}, "posta deposu"},
    };
    for (const auto& [args, said] : local) {
        const ProgramRun done = run(args);
        EXPECT_EQ(done.status, 1) << args.front() << ": " << done.err;
        EXPECT_NE(done.err.find(said), std::string::npos) << done.err;
        // A folder given as the message file, or a regular file given as the store, fails with the
        // command's own text; a raw std::filesystem error text must not reach the user.
        EXPECT_EQ(done.err.find("filesystem"), std::string::npos) << done.err;
    }
}

TEST(CliConventionsTest, VersionAndHelpOfEachSubcommand) {
    // Each program's version output must begin with its name and " 1.". mailhost is checked only
    // when it was built.
    for (const char* program : {"tavrilo", "smscenter", "mailhost"}) {
        const std::string path = TAVRILO_BINARY_DIR "/bin/" + std::string(program);
        if (std::string(program) == "mailhost" && !std::filesystem::exists(path)) {
            continue; // a build without the forms has no mail window
        }
        for (const char* option : {"--version", "-V"}) {
            const ProgramRun run = clitest::runProgram({path, option});
            EXPECT_EQ(run.status, 0) << program << option << run.err;
            EXPECT_EQ(run.out.rfind(std::string(program) + " 1.", 0), 0U) << run.out;
        }
    }
    for (const char* subcommand : {"info", "send", "report", "texts", "login", "logout", "inbox"}) {
        const ProgramRun help = clitest::runProgram({kProgram, "help", subcommand});
        EXPECT_EQ(help.status, 0) << subcommand;
        EXPECT_EQ(help.out.rfind("Kullanım: tavrilo " + std::string(subcommand), 0), 0U) << help.out;
    }
    // A packet report without its ID gives status 1 and points to the subcommand's help.
    const ProgramRun hint = clitest::runProgram({kProgram, "report", "packet"});
    EXPECT_EQ(hint.status, 1);
    EXPECT_NE(hint.err.find("tavrilo help report"), std::string::npos) << hint.err;
    const ProgramRun main = clitest::runProgram({kProgram, "--help"});
    EXPECT_NE(main.out.find("--version"), std::string::npos);
}

// logout forgets the account; login --interactive sets the incoming-SMS account that inbox then uses.
TEST_F(CliTest, LogoutAndTheInteractiveLogin) {
    login();
    // After logout, info finds no stored account and exits 1.
    const ProgramRun out = run({"logout"});
    EXPECT_EQ(out.status, 0) << out.err;
    const ProgramRun after = run({"info"});
    EXPECT_EQ(after.status, 1);
    EXPECT_NE(after.err.find("kayıtlı hesap yok"), std::string::npos) << after.err;

    const ProgramRun wrong = runWithInput({"login", "--interactive", "--user", "demo"}, "yanlis\n");
    EXPECT_EQ(wrong.status, 2) << wrong.err;
    // The interactive login checks the password with the center (a wrong one gives 2). A --period
    // of 5 is stored as 300, sixty times the given value.
    const ProgramRun interactive =
        runWithInput({"login", "--interactive", "--user", "demo", "--period", "5"}, "demo123\n");
    ASSERT_EQ(interactive.status, 0) << interactive.err;
    center->inject("demo", "5321234567", "Merhaba", "14.03.2026 09:05:07");
    const ProgramRun polled = run({"inbox"});
    EXPECT_EQ(polled.status, 0) << polled.err;
    EXPECT_EQ(polled.out, "5321234567\t14.03.2026 09:05:07\tMerhaba\n");
    EXPECT_EQ(queryOne("SELECT deger FROM tbl_param WHERE parametre = 'interaktif_kontrol'"), "300");
}

// --json carries the status digit beside the Turkish word, and the four counts.
TEST_F(CliTest, JsonCarriesTheStatusDigitAndTheCounts) {
    login();
    const std::string id = sendTo({"5321112233", "5321112244"});
    center->setFinalStatus(id, "5321112233", 3);
    center->setFinalStatus(id, "5321112244", 9);
    // Status 9 shows as Reddedildi with DurumKodu "9", keeping the raw digit. The TSV shows only
    // the word.
    const ProgramRun json = run({"report", "packet", id, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"rows\":[\n"
              "{\"GsmNo\":\"5321112233\",\"Durum\":\"İletildi\",\"DurumKodu\":\"3\"},\n"
              "{\"GsmNo\":\"5321112244\",\"Durum\":\"Reddedildi\",\"DurumKodu\":\"9\"}\n"
              "],\n\"counts\":{\"Beklemede\":0,\"İletildi\":1,\"Zaman Aşımı\":0,\"Reddedildi\":1}}\n");
    const ProgramRun tsv = run({"report", "packet", id});
    EXPECT_EQ(tsv.out, "GsmNo\tDurum\n5321112233\tİletildi\n5321112244\tReddedildi\n");
}

// Every line the progress bar draws fits the terminal, however narrow.
TEST_F(CliTest, ProgressFitsTheTerminalWidth) {
    login();
    std::string answer;
    for (int i = 0; i < 50000; ++i) {
        answer += "1001 " + std::to_string(5321000000LL + i) + " 3\n";
    }
    // The export runs at three terminal widths, with standard error on a terminal of that many
    // columns, and with a long enough answer that progress is redrawn.
    for (const unsigned short columns : {80, 60, 30}) {
        center->fail(SmsCenterFailure::code(answer).onAction(11));
        ProgramOptions options;
        options.errorOnTerminal = true;
        options.terminalColumns = columns;
        const ProgramRun done =
            run({"report", "packet", "1001", "--xlsx", (dataHome() / "r.xlsx").string()}, options);
        ASSERT_EQ(done.status, 0) << done.err;
        std::size_t drawn = 0;
        std::size_t at = 0;
        // Each redraw starts with the four bytes CR, ESC, '[', 'K' and runs to the next CR or LF.
        // Characters are counted as the UTF-8 bytes that are not continuation bytes, so "Ş" counts
        // once, and every line must stay shorter than the width.
        while ((at = done.err.find("\r\x1b[K", at)) != std::string::npos) {
            at += 4;
            const std::size_t end = done.err.find_first_of("\r\n", at);
            const std::string line =
                done.err.substr(at, end == std::string::npos ? std::string::npos : end - at);
            std::size_t characters = 0;
            for (const char c : line) {
                characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
            }
            EXPECT_LT(characters, columns) << "'" << line << "'";
            drawn += characters > 0 ? 1 : 0;
        }
        // At least one non-empty line must have been drawn at each width, so the size check did
        // not pass on nothing.
        EXPECT_GT(drawn, 0U) << columns;
    }
}

} // namespace
