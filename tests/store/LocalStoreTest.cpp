/*
 * Tests the local settings store: opening the user's database, which is a private copy of a
 * template kept in the add-in folder, reading and writing tbl_param rows through quoted SQL text,
 * and opening a second database whose path a parameter holds. Each fixture test starts from reset
 * global state, its own copy of the template and a data folder that does not exist yet. ReadParam
 * and WriteParam open the database themselves, so the first store call in a test makes the copy.
 * Some tests trace every statement the connection runs to check its exact text, and ResetState
 * between steps stands for a new run.
 */
#include "store/LocalStore.h"

#include "common/State.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include "support/DataHome.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testing_support::DataHome;
using testing_support::TempDir;

namespace {

// Reads the whole file as raw bytes, so comparing the result before and after a step shows whether
// the step changed the file at all.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The permission bits of a file or folder.
unsigned modeOf(const std::filesystem::path& path) {
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a private file compares equal to 0600; a path stat cannot read gives 0.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777u : 0u;
}

// Each test gets its own copy of the template the build ships, as the add-in folder, and a data folder of
// its own for the user's database.
class LocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset comes first so that a connection left open by an earlier test is not reused
        // against this test's folders.
        mdlGenel::ResetState();
        std::filesystem::create_directory(addinFolder());
        // The template is copied into this test's own folder, so tests that make it read-only,
        // change it or delete it leave the build's file alone.
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db", templateFile());
        mdlGenel::SetAddinFolder(addinFolder());
        // The data folder itself is not created here; the store's first open creates it, which is
        // why a test can put a plain file at that path instead.
        m_dataHome.emplace(m_dir / "data");
    }
    void TearDown() override {
        // Closing the connections and clearing the add-in folder here means no connection or path
        // outlives the temporary folder.
        mdlGenel::ResetState();
        mdlGenel::SetAddinFolder({});
    }

    std::filesystem::path addinFolder() const { return m_dir / "addin"; }
    std::filesystem::path templateFile() const { return addinFolder() / "bronteks.db"; }
    std::filesystem::path userDatabase() const { return m_dataHome->database(); }

    // Every statement the local connection runs from now on, as the database saw it.
    std::vector<std::string>& traceStatements() {
        // The connection must be open before a trace can be attached to its handle; statements run
        // before this call are not recorded.
        store::OpenLocalDatabase();
        // The callback runs as each statement starts, with bound values expanded into its text;
        // the expanded buffer must be released with sqlite3_free, and a null result is recorded as
        // an empty string so the count of statements stays right.
        sqlite3_trace_v2(
            mdlGenel::LocalDb().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* stmt, void*) {
                char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
                static_cast<std::vector<std::string>*>(context)->push_back(sql != nullptr ? sql : "");
                sqlite3_free(sql);
                return 0;
            },
            &m_statements);
        return m_statements;
    }

    // Declared first, so it is built before and destroyed after the members that hold paths inside
    // it.
    TempDir m_dir;
    std::optional<DataHome> m_dataHome;
    // Filled by the trace callback through its context pointer; TearDown's reset runs before this
    // vector is destroyed.
    std::vector<std::string> m_statements;
};

} // namespace

// Pins the template's contents: six parameters with their defaults, one settings row with nine
// columns in this order, and an empty sent log with nine columns.
TEST_F(LocalStoreTest, ShippedDatabaseHoldsExactlyItsRows) {
    store::OpenLocalDatabase();
    db::Recordset params;
    params.open("SELECT parametre, deger FROM tbl_param ORDER BY parametre", mdlGenel::LocalDb());
    std::map<std::string, std::string> values;
    for (; !params.eof(); params.moveNext()) {
        values[std::string(params.field(0).text())] = params.field(1).text();
    }
    const std::map<std::string, std::string> expected = {
        {"flg_teldef_kullan", "0"},   {"dalvesta_teldef_yolu", ""}, {"flg_interaktif_kullan", "0"},
        {"interaktif_kullanici", ""}, {"interaktif_sifre", ""},     {"interaktif_kontrol", "60"},
    };
    EXPECT_EQ(values, expected);

    db::Recordset settings;
    settings.open("SELECT * FROM tbl_ayarlar", mdlGenel::LocalDb());
    // ASSERT rather than EXPECT, because the checks below read fields of that single row.
    ASSERT_EQ(settings.recordCount(), 1);
    std::vector<std::string> columns;
    for (int i = 0; i < settings.fieldCount(); ++i) {
        columns.push_back(settings.fieldDef(i).name);
    }
    EXPECT_EQ(columns,
              (std::vector<std::string>{"kullanici_adi", "parola", "ckey", "flg_kaydet", "kullanici_adi_i",
                                        "parola_i", "flg_kaydet_i", "flg_gw", "url_nettaro"}));
    EXPECT_EQ(settings.field("flg_kaydet").text(), "0");
    EXPECT_EQ(settings.field("flg_kaydet_i").text(), "0");
    EXPECT_EQ(settings.field("flg_gw").text(), "0");

    db::Recordset sent;
    sent.open("SELECT id,msgid,msg_tip,mesaj,tarih,gtarih,gateway,originator,paket_boyut FROM tbl_giden",
              mdlGenel::LocalDb());
    EXPECT_EQ(sent.recordCount(), 0);
    EXPECT_EQ(sent.fieldCount(), 9);
}

// tarih is stored as text, so ORDER BY compares characters; in this fixed-width year-month-day
// form that equals time order, including the step from 23:59:59 of one day to 00:00:00 of the
// next.
TEST_F(LocalStoreTest, SentLogListsNewestFirstByText) {
    store::OpenLocalDatabase();
    // Inserted out of order, so a query that returned rows in id order would fail the check.
    const char* const times[] = {"2026-03-09 23:59:59", "2026-11-01 08:00:00", "2026-03-10 00:00:00"};
    for (const char* t : times) {
        mdlGenel::LocalDb().execute(
            std::string(
                "INSERT INTO tbl_giden (msgid,msg_tip,gateway,paket_boyut,mesaj,originator,tarih,gtarih) "
                "VALUES('1','Adres defteri','Tavrilo',2,'m','o','") +
            t + "','" + t + "')");
    }
    db::Recordset rs;
    rs.open("SELECT id,msgid,msg_tip,mesaj,tarih,gtarih,gateway,originator,paket_boyut FROM tbl_giden WHERE "
            "gateway "
            "= 'Tavrilo' ORDER BY tarih DESC",
            mdlGenel::LocalDb());
    std::vector<std::string> order;
    for (; !rs.eof(); rs.moveNext()) {
        order.emplace_back(rs.field("tarih").text());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"2026-11-01 08:00:00", "2026-03-10 00:00:00",
                                               "2026-03-09 23:59:59"}));
}

// Each apostrophe is doubled and every other byte, including multibyte UTF-8 letters, is kept; an
// empty input stays empty.
TEST(SqlQuote, DoublesEveryApostrophe) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},       {"plain", "plain"},    {"O'Neil", "O''Neil"},
        {"''", "''''"}, {"'a'b'", "''a''b''"}, {"İş'te ŞÖ", "İş''te ŞÖ"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(store::SqlQuote(in), out) << in;
    }
}

TEST_F(LocalStoreTest, ReadAndWriteParamWithTheirStatementTexts) {
    // Tracing starts after the open, so exactly three statements are seen: the read, the update
    // and the second read; the spacing in the expected texts is kept by the expansion.
    auto& statements = traceStatements();
    EXPECT_EQ(store::ReadParam("interaktif_kontrol"), "60");
    store::WriteParam("interaktif_kontrol", "120");
    EXPECT_EQ(store::ReadParam("interaktif_kontrol"), "120");
    // ASSERT first, so indexing the vector below cannot go past its end.
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0], "SELECT     deger FROM   tbl_param WHERE  parametre = 'interaktif_kontrol'");
    EXPECT_EQ(statements[1],
              "UPDATE    tbl_param SET        deger = '120' WHERE  parametre = 'interaktif_kontrol'");
}

TEST_F(LocalStoreTest, ApostrophesInNameAndValueAreMatchedLiterally) {
    store::OpenLocalDatabase();
    // The apostrophe in the name is written doubled in the literal; the row exists before tracing
    // starts, so statements[0] is the update.
    mdlGenel::LocalDb().execute("INSERT INTO tbl_param (parametre, deger) VALUES ('a''b', 'old')");
    auto& statements = traceStatements();
    store::WriteParam("a'b", "it's");
    EXPECT_EQ(store::ReadParam("a'b"), "it's");
    EXPECT_EQ(statements[0], "UPDATE    tbl_param SET        deger = 'it''s' WHERE  parametre = 'a''b'");
    // A value that tries to end the statement stays a value.
    store::WriteParam("a'b", "x'; DELETE FROM tbl_param; --");
    EXPECT_EQ(store::ReadParam("a'b"), "x'; DELETE FROM tbl_param; --");
    // An untouched parameter still reading its default shows that the stored text ran as a value
    // and nothing more.
    EXPECT_EQ(store::ReadParam("interaktif_kontrol"), "60");
}

// An absent row reads as an empty string, and the write is an UPDATE that matches no row, so the
// table keeps its six shipped rows.
TEST_F(LocalStoreTest, MissingParameterRow) {
    EXPECT_EQ(store::ReadParam("no_such_param"), "");
    store::WriteParam("no_such_param", "1");
    EXPECT_EQ(store::ReadParam("no_such_param"), "") << "an update never inserts";
    db::Recordset rs;
    rs.open("SELECT count(*) FROM tbl_param", mdlGenel::LocalDb());
    EXPECT_EQ(rs.field(0).toInt(), 6);
}

TEST_F(LocalStoreTest, NullValueIsAFailure) {
    store::OpenLocalDatabase();
    // NULL differs from an empty value: reading it throws DbError instead of returning empty text.
    mdlGenel::LocalDb().execute("UPDATE tbl_param SET deger = NULL WHERE parametre = 'interaktif_sifre'");
    EXPECT_THROW(store::ReadParam("interaktif_sifre"), db::DbError);
}

TEST_F(LocalStoreTest, OpeningTwiceKeepsTheFirstConnection) {
    store::OpenLocalDatabase();
    sqlite3* first = mdlGenel::LocalDb().handle();
    // A second open while a connection is open keeps the same sqlite handle, and the connection
    // string names the user's copy, not the template.
    store::OpenLocalDatabase();
    EXPECT_EQ(mdlGenel::LocalDb().handle(), first);
    EXPECT_EQ(mdlGenel::LocalDb().connectionString(),
              "Provider=SQLite;Data Source=" + userDatabase().string());
}

// The first use copies the template into a folder of the user's own; from then on the copy is the user's,
// and a changed template (a new version of the add-in) does not replace it.
TEST_F(LocalStoreTest, FirstUseCopiesTheTemplateForTheUserAlone) {
    const std::string shipped = bytesOf(templateFile());
    // WriteParam is the first store call of the test, so it opens the database, which makes the
    // copy.
    store::WriteParam("interaktif_kontrol", "90");
    EXPECT_EQ(mdlGenel::LocalDb().dataSource(), userDatabase().string());
    // The copy is readable by its owner alone: 0600 for the file and 0700 for its folder.
    EXPECT_EQ(modeOf(userDatabase()), 0600u);
    EXPECT_EQ(modeOf(userDatabase().parent_path()), 0700u);
    // Nothing is left of the copy's temporary file.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(userDatabase().parent_path())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"bronteks.db"});
    // The template itself is only read.
    EXPECT_EQ(bytesOf(templateFile()), shipped);
    // The add-in folder still holds only the template.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(addinFolder()), {}), 1);

    // After a reset the template is changed directly; the reopened store still reads 90, so an
    // existing copy is not refreshed from the template.
    mdlGenel::ResetState();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(templateFile().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "UPDATE tbl_param SET deger = '15' WHERE parametre = 'interaktif_kontrol'", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(store::ReadParam("interaktif_kontrol"), "90");
}

// Two users (or two runs with separate homes) have two databases.
TEST_F(LocalStoreTest, EachDataFolderHasItsOwnDatabase) {
    store::WriteParam("interaktif_kullanici", "birinci");
    // The reset closes the connection, so the next store call reopens against whichever data
    // folder is current; inside this scope that is the other folder, and after it the fixture's
    // first folder again.
    mdlGenel::ResetState();
    {
        const DataHome other(m_dir / "other");
        EXPECT_EQ(store::ReadParam("interaktif_kullanici"), "");
        store::WriteParam("interaktif_kullanici", "ikinci");
        EXPECT_EQ(mdlGenel::LocalDb().dataSource(), other.database().string());
        mdlGenel::ResetState();
    }
    EXPECT_EQ(store::ReadParam("interaktif_kullanici"), "birinci");
}

// An installed add-in lies in a folder the user cannot write: its template is copied, never written.
TEST_F(LocalStoreTest, ReadOnlyTemplateFolderStillWorks) {
    // With the template read-only and its folder not writable, the copy must be made by reading
    // alone, and writes go only to the user's copy.
    std::filesystem::permissions(templateFile(), std::filesystem::perms::owner_read);
    std::filesystem::permissions(addinFolder(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string shipped = bytesOf(templateFile());
    store::WriteParam("interaktif_kontrol", "120");
    EXPECT_EQ(store::ReadParam("interaktif_kontrol"), "120");
    mdlGenel::ResetState();
    EXPECT_EQ(bytesOf(templateFile()), shipped);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(addinFolder()), {}), 1);
    // Owner rights are given back so the temporary folder can be removed.
    std::filesystem::permissions(addinFolder(), std::filesystem::perms::owner_all);
}

// A user copy already there is used as it is, even when the template is gone.
TEST_F(LocalStoreTest, AnExistingUserCopyIsKept) {
    store::WriteParam("interaktif_kontrol", "75");
    // The user's copy is made and closed before the template is removed, and the reopen still
    // reads the stored value.
    mdlGenel::ResetState();
    std::filesystem::remove(templateFile());
    EXPECT_EQ(store::ReadParam("interaktif_kontrol"), "75");
}

TEST_F(LocalStoreTest, MissingTemplateFailsWithoutMakingADatabase) {
    // Without a template, opening throws with the exact message checked below, later reads and
    // writes throw as well, no database file is made, the data folder is left empty and the
    // connection stays closed.
    std::filesystem::remove(templateFile());
    try {
        store::OpenLocalDatabase();
        ADD_FAILURE() << "opened";
    } catch (const db::DbError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not find file '" + templateFile().string() + "'.");
    }
    EXPECT_THROW(store::ReadParam("interaktif_kontrol"), db::DbError);
    EXPECT_THROW(store::WriteParam("interaktif_kontrol", "1"), db::DbError);
    EXPECT_FALSE(std::filesystem::exists(userDatabase()));
    EXPECT_TRUE(std::filesystem::is_empty(userDatabase().parent_path()));
    EXPECT_FALSE(std::filesystem::exists(templateFile()));
    EXPECT_EQ(mdlGenel::LocalDb().state(), db::ObjectState::Closed);
}

// A data folder that cannot be made (here a file stands where a folder should be) fails the same way.
TEST_F(LocalStoreTest, DataFolderThatCannotBeMadeFails) {
    // A regular file at the data folder's path makes creating the folder fail; the message must
    // contain that path.
    std::ofstream(m_dir / "data") << "not a folder";
    try {
        store::OpenLocalDatabase();
        ADD_FAILURE() << "opened";
    } catch (const db::DbError& e) {
        EXPECT_NE(std::string(e.what()).find((m_dir / "data").string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(mdlGenel::LocalDb().state(), db::ObjectState::Closed);
}

// OpenDalvestaDatabase leaves the connection closed, without an error, when the stored path is
// empty or the file is missing, and it does not create the file.
TEST_F(LocalStoreTest, AddressBookDatabase) {
    // No path stored: stays closed, says nothing.
    store::OpenDalvestaDatabase();
    EXPECT_EQ(mdlGenel::DalvestaDb().state(), db::ObjectState::Closed);

    store::WriteParam("dalvesta_teldef_yolu", (m_dir / "missing.db").string());
    store::OpenDalvestaDatabase();
    EXPECT_EQ(mdlGenel::DalvestaDb().state(), db::ObjectState::Closed);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing.db"));

    // The name holds a space and an apostrophe, so the path must pass through the parameter and
    // the open unchanged.
    const auto book = m_dir / "tel def's.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(book.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE TelDef (GsmNo TEXT, Ad TEXT, Soyad TEXT); INSERT INTO TelDef VALUES "
                 "('5321234567','Ali','Can')",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    store::WriteParam("dalvesta_teldef_yolu", book.string());
    store::OpenDalvestaDatabase();
    ASSERT_EQ(mdlGenel::DalvestaDb().state(), db::ObjectState::Open);
    db::Recordset rs;
    rs.open("SELECT GsmNo,Ad,Soyad FROM TelDef", mdlGenel::DalvestaDb());
    EXPECT_EQ(rs.field("Ad").text(), "Ali");

    // Once open it stays open, whatever the parameter says now.
    store::WriteParam("dalvesta_teldef_yolu", "");
    store::OpenDalvestaDatabase();
    EXPECT_EQ(mdlGenel::DalvestaDb().state(), db::ObjectState::Open);
}

TEST_F(LocalStoreTest, MissingParameterRowLeavesTheAddressBookClosed) {
    store::OpenLocalDatabase();
    // A deleted parameter row reads as empty, so the open takes the same no-path branch and leaves
    // the address book closed.
    mdlGenel::LocalDb().execute("DELETE FROM tbl_param WHERE parametre = 'dalvesta_teldef_yolu'");
    store::OpenDalvestaDatabase();
    EXPECT_EQ(mdlGenel::DalvestaDb().state(), db::ObjectState::Closed);
}
