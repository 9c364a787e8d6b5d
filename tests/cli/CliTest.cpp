// The tavrilo command as a user runs it: the built program in its own process, against the real smscenter,
// with the account stored in a real Secret Service (the test runs inside a private keyring) and the database
// in the test's own XDG_DATA_HOME.

#include "RunProgram.h"
#include "hostapi/HostApi.h"
#include "inbox/InboxSpool.h"
#include "mailhost/store/MailStore.h"
#include "support/SmsCenterProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <optional>
#include <string>
#include <vector>

namespace {

using clitest::ProgramOptions;
using clitest::ProgramRun;
using testsupport::SmsCenterFailure;
using testsupport::SmsCenterOptions;
using testsupport::SmsCenterProcess;

const std::string kProgram = TAVRILO_BINARY_DIR "/bin/tavrilo";

std::filesystem::path dataHome() {
    return std::getenv("XDG_DATA_HOME");
}

// One value of a query on the command's database; nullopt when there is no row.
std::optional<std::string> queryOne(const std::string& sql) {
    sqlite3* db = nullptr;
    const std::string path = (dataHome() / "tavrilo" / "bronteks.db").string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    std::optional<std::string> value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// Runs statements on the command's database.
void execute(const std::string& sql) {
    sqlite3* db = nullptr;
    const std::string path = (dataHome() / "tavrilo" / "bronteks.db").string();
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    const int done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(done, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("TAVRILO_TEST_KEYRING"), nullptr) << "run inside run-with-keyring.sh";
        center.emplace(SmsCenterOptions().withAdmin().withSettleSeconds(0));
    }

    ProgramRun run(std::vector<std::string> args, ProgramOptions options = {}) {
        args.insert(args.begin(), kProgram);
        options.environment.push_back("TAVRILO_CENTER_URL=" + center->baseUrl());
        options.environment.push_back("TAVRILO_COLVANE_URL=" + center->baseUrl());
        return clitest::runProgram(args, options);
    }

    ProgramRun runWithInput(std::vector<std::string> args, std::string input) {
        ProgramOptions options;
        options.input = std::move(input);
        return run(std::move(args), options);
    }

    // Stores the demo account as `tavrilo login` does, the password on standard input.
    void login() {
        const ProgramRun done = runWithInput({"login", "--user", "demo", "--client", "1234"}, "demo123\n");
        ASSERT_EQ(done.status, 0) << done.err;
    }

    // Sends a text and returns the message ID the command printed.
    std::string sendTo(const std::vector<std::string>& numbers, const std::string& text = "deneme") {
        std::vector<std::string> args = {"send", "-m", text};
        args.insert(args.end(), numbers.begin(), numbers.end());
        const ProgramRun sent = run(args);
        EXPECT_EQ(sent.status, 0) << sent.err;
        EXPECT_FALSE(sent.out.empty());
        return sent.out.substr(0, sent.out.find('\n'));
    }

    std::optional<SmsCenterProcess> center;
};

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

TEST_F(CliTest, CommandsNeedAStoredAccount) {
    const ProgramRun done = run({"info"});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("tavrilo login"), std::string::npos) << done.err;
}

TEST_F(CliTest, LoginStoresTheAccountWithoutItsPasswordAndInfoUsesIt) {
    const ProgramRun wrong = runWithInput({"login", "--user", "demo", "--client", "1234"}, "yanlis\n");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("01: Girmiş olduğunuz kullanıcı bilgilerinde hata var."), std::string::npos)
        << wrong.err;

    login();
    EXPECT_EQ(queryOne("SELECT kullanici_adi || '/' || ckey || '/' || flg_kaydet || '/' || parola "
                       "FROM tbl_ayarlar"),
              "demo/1234/1/");
    const ProgramRun info = run({"info"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "1000\nTAVRILO\nDEMO\n");
}

TEST_F(CliTest, SendTakesNumbersFromStandardInputAsTheSendFormCleansThem) {
    login();
    const std::filesystem::path store = dataHome() / "store";
    const ProgramRun sent = runWithInput({"send", "-m", "Değerli müşterimiz", "--store", store.string(), "-"},
                                         "5321112233\n532 111 22 44;5321112233\t(0500) 111-22-33\r\n"
                                         "12345\n5991112233\xE2\x80\xA8"
                                         "5551112233");
    ASSERT_EQ(sent.status, 0) << sent.err;
    const std::string id = sent.out.substr(0, sent.out.find('\n'));
    EXPECT_EQ(sent.out, id + "\n");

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
    const std::vector<std::string> inputs = {"5321112233\r\n532 111 22 44\xE2\x80\xA9",
                                             "5321112233;5321112244", "5321112233\t5321112244\n\n"};
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::filesystem::path file = dataHome() / "numaralar.txt";
        std::ofstream(file, std::ios::binary) << input;
        ProgramOptions withCenter;
        withCenter.environment.push_back("TAVRILO_CENTER_URL=" + center->baseUrl());
        const ProgramRun fromFile = clitest::runProgram(
            {"/bin/sh", "-c", "exec \"$0\" send -m deneme --from DEMO - < \"$1\"", kProgram, file.string()},
            withCenter);
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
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
    const ProgramRun sent =
        run({"send", "-m", "yarın", "--from", "DEMO", "--at", "14.03.2030 09:05", "5321112233,5321112244"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    const std::string request = center->lastRequest("/sms/com.korvan");
    EXPECT_NE(request.find("<Originator>DEMO</Originator><SDate>140320300905</SDate>"), std::string::npos)
        << request;
    EXPECT_EQ(queryOne("SELECT paket_boyut || '|' || gtarih FROM tbl_giden"), "2|14.03.2030 09:05:00");
}

// Each answer of the center, and a center that cannot be reached, as an exit status with its message.
TEST_F(CliTest, EachAnswerGivesItsExitStatus) {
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
        {"send 02", sendArgs, std::nullopt, false, 0, 2,
         "02: Mesaj gönderilemedi.\nHesabınızda yeterli miktarda kontör bulunmamaktadır."},
        {"send 07", sendArgs, SmsCenterFailure::code("07").onAction(0), false, -1, 2,
         "07: Mesaj Gönderilemedi."},
        {"send page", sendArgs, SmsCenterFailure::html().onAction(0), false, -1, 3, "Mesaj Gönderilemedi."},
        {"send answer lost", sendArgs, SmsCenterFailure::drop().onAction(0), false, -1, 3,
         "Mesajınız gönderilmiş olabilir"},
        {"send -1", sendArgs, std::nullopt, true, -1, 3, "Mesaj Gönderilemedi."},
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

    const ProgramRun filtered = run({"report", "packet", id, "--status", "Reddedildi,Zaman Aşımı", "--json"});
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_EQ(filtered.out, "[\n{\"GsmNo\":\"5321112244\",\"Durum\":\"Zaman Aşımı\"},\n"
                            "{\"GsmNo\":\"5321112255\",\"Durum\":\"Reddedildi\"}\n]\n");
    // The counts are those of the whole report.
    EXPECT_EQ(filtered.err, tsv.err);

    // The same rows through the export engine, read back as the sheet holds them.
    const std::filesystem::path workbook = dataHome() / "rapor.xlsx";
    const ProgramRun exported =
        run({"report", "packet", id, "--status", "Reddedildi,Zaman Aşımı", "--xlsx", workbook.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(exported.out.empty()) << exported.out;
    EXPECT_EQ(exported.err, tsv.err);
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
    constexpr int kLines = 20000;
    for (int i = 0; i < kLines; ++i) {
        const std::string gsm = std::to_string(5321000000LL + i);
        answer += "1001 " + gsm + (i % 2 == 0 ? " 3\n" : " 4\n");
        expected += gsm + (i % 2 == 0 ? "\tİletildi\n" : "\tReddedildi\n");
    }
    center->fail(SmsCenterFailure::code(answer).onAction(11));
    const ProgramRun whole = run({"report", "packet", "1001"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, expected);
    EXPECT_EQ(whole.err, "Beklemede: 0\nİletildi: 10000\nZaman Aşımı: 0\nReddedildi: 10000\n");

    center->fail(SmsCenterFailure::code(answer + "1001 5329999999 x\n" + answer).onAction(11));
    const ProgramRun bad = run({"report", "packet", "1001"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("line 20001 of the report does not end in a status digit"), std::string::npos)
        << bad.err;
    EXPECT_TRUE(bad.out.empty()) << bad.out.substr(0, 200);
}

TEST_F(CliTest, RangeAndNumberReportsAndTheTextsOfAPacket) {
    login();
    const std::string first = sendTo({"5321112233", "5321112244"}, "İlk mesaj");
    const std::string second = sendTo({"5321112233"}, "İkinci mesaj");
    center->setFinalStatus(first, "5321112233", 3);
    center->setFinalStatus(first, "5321112244", 9);
    center->setFinalStatus(second, "5321112233", 3);

    const ProgramRun range = run({"report", "range", "01.01.2000", "2099-12-31", "--status", "İletildi"});
    ASSERT_EQ(range.status, 0) << range.err;
    EXPECT_EQ(range.out, "GsmNo\tDurum\n5321112233\tİletildi\n5321112233\tİletildi\n");
    EXPECT_EQ(range.err, "Beklemede: 0\nİletildi: 2\nZaman Aşımı: 0\nReddedildi: 1\n");

    const ProgramRun number = run({"report", "number", "5321112233", "2000-01-01", "2099-12-31"});
    ASSERT_EQ(number.status, 0) << number.err;
    EXPECT_EQ(number.out.rfind("MsgID\tTarih\n" + first + "\t", 0), 0U) << number.out;
    EXPECT_NE(number.out.find("\n" + second + "\t"), std::string::npos) << number.out;
    EXPECT_TRUE(number.err.empty()) << number.err;

    const ProgramRun texts = run({"texts", "5321112244", first});
    ASSERT_EQ(texts.status, 0) << texts.err;
    EXPECT_EQ(texts.out, "Ilk mesaj\n");
}

TEST_F(CliTest, ProgressIsDrawnOnlyOnATerminal) {
    login();
    const std::string id = sendTo({"5321112233"});
    ProgramOptions onTerminal;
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
            execute("UPDATE tbl_param SET deger = '" + value + "' WHERE parametre = '" + name + "'");
        }
    }

    // The bodies of the items of "SMS Inbox" in the mail store at `folder`, in the folder's order.
    static std::vector<std::string> inboxBodies(const std::filesystem::path& folder) {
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

    static std::string body(const std::string& gsm, const std::string& date, const std::string& text) {
        return "Kimden : " + gsm + "\r\nTarih : " + date + "\r\n\r\nMesaj : " + text;
    }

    static std::size_t spooled() {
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

    const ProgramRun first = run({"inbox", "--store", store.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.out.empty()) << first.out;
    EXPECT_EQ(first.err, "\"SMS Inbox\" klasörüne konan mesaj: 2\n");
    EXPECT_EQ(inboxBodies(store), expected);
    EXPECT_EQ(spooled(), 0U);
    // The password went into the Secret Service.
    EXPECT_EQ(queryOne("SELECT deger FROM tbl_param WHERE parametre = 'interaktif_sifre'"), "");

    const ProgramRun second = run({"inbox", "--store", store.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "\"SMS Inbox\" klasörüne konan mesaj: 0\n");
    EXPECT_EQ(inboxBodies(store), expected);
}

TEST_F(CliInboxTest, PrintsTheMessagesAsTsvThroughTheSpool) {
    // An answer an earlier poll kept but did not deliver comes out first.
    const inbox::InboxSpool spool(dataHome() / "tavrilo" / "inbox-spool");
    spool.keep("<ColvaneList><msg><gsmno>5001112233</gsmno><msgbody>Kalan</msgbody>"
               "<msgdate>13.03.2026 08:00:00</msgdate></msg></ColvaneList>");
    center->inject("demo", "5321234567", "Sekme\tve\nsatır", "14.03.2026 09:05:07");
    center->inject("demo", "5559876543", "İkinci mesaj", "14.03.2026 09:06:00");

    const ProgramRun first = run({"inbox"});
    ASSERT_EQ(first.status, 0) << first.err;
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
    EXPECT_EQ(spooled(), 0U);
}

TEST_F(CliInboxTest, NoInteractiveAccountIsAWrongUse) {
    setInteractiveAccount("1", "", "");
    const ProgramRun done = run({"inbox"});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("kayıtlı interaktif hesap yok"), std::string::npos) << done.err;
}

TEST_F(CliInboxTest, AnswerThatIsNoListIsKeptInRejectedWithStatusThree) {
    center->fail(SmsCenterFailure::code("<?xml version=\"1.0\"?><ColvaneList><sms><gsmno>5321234567</gsmno>"
                                        "<msgbody>Yarım")
                     .onPath("/colvane.asp"));
    const ProgramRun done = run({"inbox", "--store", (dataHome() / "gelen").string()});
    EXPECT_EQ(done.status, 3) << done.err;
    const std::filesystem::path rejected = dataHome() / "tavrilo" / "inbox-spool" / "rejected";
    ASSERT_TRUE(std::filesystem::is_directory(rejected));
    const auto file = std::filesystem::directory_iterator(rejected)->path();
    EXPECT_NE(done.err.find(file.string()), std::string::npos) << done.err;
    EXPECT_TRUE(inboxBodies(dataHome() / "gelen").empty());
    EXPECT_EQ(spooled(), 0U);
}

TEST_F(CliInboxTest, TwoFilersAtOnceFileEachMessageOnce) {
    const std::filesystem::path store = dataHome() / "gelen";
    std::size_t injected = 0;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 150; ++i) {
            // The same text twice in a row: two messages.
            center->inject("demo", "5321234567", "Tur " + std::to_string(round) + " mesaj " + std::to_string(i / 2),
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
    const auto held = inbox::SpoolLock::acquire(dataHome() / "tavrilo" / "inbox-spool", std::chrono::milliseconds(0));
    ASSERT_TRUE(held);
    const ProgramRun done = run({"inbox", "--wait", "0"});
    EXPECT_EQ(done.status, 4) << done.err;
    EXPECT_NE(done.err.find("başka bir yoklama"), std::string::npos) << done.err;
    EXPECT_TRUE(done.out.empty());
    // Nothing was asked: the message is still unread at the service.
    EXPECT_NE(center->post("/colvane.asp", "<ColvaneMain><UserName>demo</UserName><PassWord>demo123</PassWord>"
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
    const ProgramRun done = clitest::runProgram(
        {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", kProgram, "inbox", "--store",
         (dataHome() / "gelen").string()},
        options);
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_EQ(done.out, "5321234567\t14.03.2026 09:05:07\tBir " + text + "\n5559876543\t14.03.2026 09:05:08\tİki " +
                            text + "\n");
    EXPECT_NE(done.err.find("standart çıktıya yazıldı"), std::string::npos) << done.err;
    // The next run with room files nothing twice.
    EXPECT_EQ(run({"inbox", "--store", (dataHome() / "gelen").string()}).status, 0);
    EXPECT_TRUE(inboxBodies(dataHome() / "gelen").empty());
}

} // namespace
