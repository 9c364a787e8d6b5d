#include "store/LocalStore.h"

#include "common/State.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

// Each test gets its own copy of the database the build ships, as the add-in folder.
class LocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        mdlGenel::ResetState();
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db", m_dir / "bronteks.db");
        mdlGenel::SetAddinFolder(m_dir.path());
    }
    void TearDown() override {
        mdlGenel::ResetState();
        mdlGenel::SetAddinFolder({});
    }

    // Every statement the local connection runs from now on, as the database saw it.
    std::vector<std::string>& traceStatements() {
        store::OpenLocalDatabase();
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

    TempDir m_dir;
    std::vector<std::string> m_statements;
};

}  // namespace

TEST_F(LocalStoreTest, ShippedDatabaseHoldsExactlyItsRows) {
    store::OpenLocalDatabase();
    db::Recordset params;
    params.open("SELECT parametre, deger FROM tbl_param ORDER BY parametre", mdlGenel::LocalDb());
    std::map<std::string, std::string> values;
    for (; !params.eof(); params.moveNext()) {
        values[std::string(params.field(0).text())] = params.field(1).text();
    }
    const std::map<std::string, std::string> expected = {
        {"flg_teldef_kullan", "0"},     {"dalvesta_teldef_yolu", ""}, {"flg_interaktif_kullan", "0"},
        {"interaktif_kullanici", ""},   {"interaktif_sifre", ""},     {"interaktif_kontrol", "60"},
    };
    EXPECT_EQ(values, expected);

    db::Recordset settings;
    settings.open("SELECT * FROM tbl_ayarlar", mdlGenel::LocalDb());
    ASSERT_EQ(settings.recordCount(), 1);
    std::vector<std::string> columns;
    for (int i = 0; i < settings.fieldCount(); ++i) {
        columns.push_back(settings.fieldDef(i).name);
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"kullanici_adi", "parola", "ckey", "flg_kaydet", "kullanici_adi_i",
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

TEST_F(LocalStoreTest, SentLogListsNewestFirstByText) {
    store::OpenLocalDatabase();
    const char* const times[] = {"2026-03-09 23:59:59", "2026-11-01 08:00:00", "2026-03-10 00:00:00"};
    for (const char* t : times) {
        mdlGenel::LocalDb().execute(
            std::string("INSERT INTO tbl_giden (msgid,msg_tip,gateway,paket_boyut,mesaj,originator,tarih,gtarih) "
                        "VALUES('1','Adres defteri','Tavrilo',2,'m','o','") +
            t + "','" + t + "')");
    }
    db::Recordset rs;
    rs.open("SELECT id,msgid,msg_tip,mesaj,tarih,gtarih,gateway,originator,paket_boyut FROM tbl_giden WHERE gateway "
            "= 'Tavrilo' ORDER BY tarih DESC",
            mdlGenel::LocalDb());
    std::vector<std::string> order;
    for (; !rs.eof(); rs.moveNext()) {
        order.emplace_back(rs.field("tarih").text());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"2026-11-01 08:00:00", "2026-03-10 00:00:00", "2026-03-09 23:59:59"}));
}

TEST(SqlQuote, DoublesEveryApostrophe) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"O'Neil", "O''Neil"},
        {"''", "''''"},
        {"'a'b'", "''a''b''"},
        {"İş'te ŞÖ", "İş''te ŞÖ"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(store::SqlQuote(in), out) << in;
    }
}

TEST_F(LocalStoreTest, ReadAndWriteParamWithTheirStatementTexts) {
    auto& statements = traceStatements();
    EXPECT_EQ(store::ReadParam("interaktif_kontrol"), "60");
    store::WriteParam("interaktif_kontrol", "120");
    EXPECT_EQ(store::ReadParam("interaktif_kontrol"), "120");
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0], "SELECT     deger FROM   tbl_param WHERE  parametre = 'interaktif_kontrol'");
    EXPECT_EQ(statements[1], "UPDATE    tbl_param SET        deger = '120' WHERE  parametre = 'interaktif_kontrol'");
}

TEST_F(LocalStoreTest, ApostrophesInNameAndValueAreMatchedLiterally) {
    store::OpenLocalDatabase();
    mdlGenel::LocalDb().execute("INSERT INTO tbl_param (parametre, deger) VALUES ('a''b', 'old')");
    auto& statements = traceStatements();
    store::WriteParam("a'b", "it's");
    EXPECT_EQ(store::ReadParam("a'b"), "it's");
    EXPECT_EQ(statements[0], "UPDATE    tbl_param SET        deger = 'it''s' WHERE  parametre = 'a''b'");
    // A value that tries to end the statement stays a value.
    store::WriteParam("a'b", "x'; DELETE FROM tbl_param; --");
    EXPECT_EQ(store::ReadParam("a'b"), "x'; DELETE FROM tbl_param; --");
    EXPECT_EQ(store::ReadParam("interaktif_kontrol"), "60");
}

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
    mdlGenel::LocalDb().execute("UPDATE tbl_param SET deger = NULL WHERE parametre = 'interaktif_sifre'");
    EXPECT_THROW(store::ReadParam("interaktif_sifre"), db::DbError);
}

TEST_F(LocalStoreTest, OpeningTwiceKeepsTheFirstConnection) {
    store::OpenLocalDatabase();
    sqlite3* first = mdlGenel::LocalDb().handle();
    store::OpenLocalDatabase();
    EXPECT_EQ(mdlGenel::LocalDb().handle(), first);
    EXPECT_EQ(mdlGenel::LocalDb().connectionString(),
              "Provider=SQLite;Data Source=" + (m_dir.path() / "bronteks.db").string());
}

TEST_F(LocalStoreTest, MissingDatabaseFailsWithoutMakingOne) {
    std::filesystem::remove(m_dir / "bronteks.db");
    EXPECT_THROW(store::OpenLocalDatabase(), db::DbError);
    EXPECT_THROW(store::ReadParam("interaktif_kontrol"), db::DbError);
    EXPECT_THROW(store::WriteParam("interaktif_kontrol", "1"), db::DbError);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "bronteks.db"));
    EXPECT_EQ(mdlGenel::LocalDb().state(), db::ObjectState::Closed);
}

TEST_F(LocalStoreTest, FolderAtTheRootStillGetsTheFileName) {
    mdlGenel::SetAddinFolder("/");
    EXPECT_THROW(store::OpenLocalDatabase(), db::DbError);
    EXPECT_EQ(mdlGenel::LocalDb().connectionString(), "Provider=SQLite;Data Source=/bronteks.db");
}

TEST_F(LocalStoreTest, AddressBookDatabase) {
    // No path stored: stays closed, says nothing.
    store::OpenDalvestaDatabase();
    EXPECT_EQ(mdlGenel::DalvestaDb().state(), db::ObjectState::Closed);

    store::WriteParam("dalvesta_teldef_yolu", (m_dir / "missing.db").string());
    store::OpenDalvestaDatabase();
    EXPECT_EQ(mdlGenel::DalvestaDb().state(), db::ObjectState::Closed);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing.db"));

    const auto book = m_dir / "tel def's.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(book.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE TelDef (GsmNo TEXT, Ad TEXT, Soyad TEXT); INSERT INTO TelDef VALUES "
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
    mdlGenel::LocalDb().execute("DELETE FROM tbl_param WHERE parametre = 'dalvesta_teldef_yolu'");
    store::OpenDalvestaDatabase();
    EXPECT_EQ(mdlGenel::DalvestaDb().state(), db::ObjectState::Closed);
}
