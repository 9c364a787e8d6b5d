/*
 * Tests SaveAccount, which writes one gateway kind's account into the single tbl_ayarlar row and
 * gives the password to the Secret Service instead of the database. Each test starts from a
 * prepared database whose settings row already holds an old account, and then traces every
 * statement the connection runs. That lets the tests check that each call makes exactly one
 * UPDATE, touching only the chosen kind's columns, that no statement text carries the password,
 * and that invalid input writes nothing. A parameterised suite covers both kinds with the save
 * flag on and off.
 */
#include "AccountFixture.h"

#include <sqlite3.h>

using accounttest::AccountFixture;

namespace {

class SaveAccountTest : public AccountFixture {
public:
    void SetUp() override {
        if (!accounttest::privateKeyring()) {
            GTEST_SKIP() << "needs the private keyring of run-with-keyring.sh";
        }
        prepare(true);
        // Old values in every column but the passwords, so a shape's expected row differs from the
        // old one only where the call writes.
        sql("UPDATE tbl_ayarlar SET kullanici_adi = 'eski', ckey = '9', flg_kaydet = '1', kullanici_adi_i = "
            "'eski_i', "
            "flg_kaydet_i = '1', flg_gw = '0', url_nettaro = 'http://eski.example/'");
        // Tracing begins after the setup's own update, so m_statements holds only what the test
        // itself causes.
        sqlite3_trace_v2(
            mdlGenel::LocalDb().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* stmt, void*) {
                char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
                static_cast<std::vector<std::string>*>(context)->push_back(text != nullptr ? text : "");
                sqlite3_free(text);
                return 0;
            },
            &m_statements);
    }

    // The statements that changed the settings table, in the order they ran.
    std::vector<std::string> settingsWrites() const {
        std::vector<std::string> writes;
        for (const std::string& statement : m_statements) {
            // A statement counts as a write when it names the settings table and does not start
            // with SELECT; rfind at position 0 tests only for that prefix.
            if (statement.find("tbl_ayarlar") != std::string::npos && statement.rfind("SELECT", 0) != 0) {
                writes.push_back(statement);
            }
        }
        return writes;
    }

    std::map<std::string, std::string> row() {
        std::map<std::string, std::string> values;
        // Reads each of the nine settings columns through the fixture's setting(), giving a full
        // snapshot to compare before and after a call.
        for (const char* column : {"kullanici_adi", "parola", "ckey", "flg_kaydet", "kullanici_adi_i",
                                   "parola_i", "flg_kaydet_i", "flg_gw", "url_nettaro"}) {
            values[column] = setting(column);
        }
        return values;
    }

    std::vector<std::string> m_statements;
};

struct ShapeCase {
    const char* name;
    const char* gatewayKind;
    const char* saveFlag;
    const char* statement;
    // Only these columns are overlaid on the snapshot taken before the call; every other column
    // must keep its old value.
    std::map<std::string, std::string> changes; // columns that differ from the row before
};

class SaveAccountShapeTest : public SaveAccountTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(SaveAccountShapeTest, OneUpdateOfTheGatewaysColumns) {
    const ShapeCase& c = GetParam();
    std::map<std::string, std::string> expected = row();
    for (const auto& [column, value] : c.changes) {
        expected[column] = value;
    }
    // Every argument holds an apostrophe, so the expected statement shows it doubled while the row
    // read back holds it single; the client code is absent from the second kind's statement and
    // the address from the first kind's.
    store::SaveAccount("ali'ş", "P@ss'w0rd-Ğ", "12'34", c.saveFlag, c.gatewayKind, "http://ic.example/a'b");
    EXPECT_EQ(settingsWrites(), std::vector<std::string>{c.statement});
    EXPECT_EQ(row(), expected);
    for (const std::string& statement : m_statements) {
        EXPECT_EQ(statement.find("P@ss"), std::string::npos) << statement;
    }
    EXPECT_FALSE(onDisk("P@ss'w0rd-Ğ"));
}

// For the first kind the name, ckey and flg_kaydet are written, parola always as empty, and flag 0
// blanks the name and code too; the second kind writes the _i columns, sets flg_gw to 1 and stores
// the address whatever the flag.
const ShapeCase kShapes[] = {
    {"InternetStored",
     "Tavrilo",
     "1",
     "UPDATE tbl_ayarlar SET kullanici_adi = 'ali''ş', parola = '', ckey = '12''34', flg_kaydet = '1', "
     "flg_gw = '0'",
     {{"kullanici_adi", "ali'ş"}, {"ckey", "12'34"}}},
    {"InternetNotStored",
     "Tavrilo",
     "0",
     "UPDATE tbl_ayarlar SET kullanici_adi = '', parola = '', ckey = '', flg_kaydet = '0', flg_gw = '0'",
     {{"kullanici_adi", ""}, {"ckey", ""}, {"flg_kaydet", "0"}}},
    {"IntranetStored",
     "Nettaro",
     "1",
     "UPDATE tbl_ayarlar SET kullanici_adi_i = 'ali''ş', parola_i = '', flg_kaydet_i = '1', flg_gw = '1', "
     "url_nettaro = 'http://ic.example/a''b'",
     {{"kullanici_adi_i", "ali'ş"}, {"flg_gw", "1"}, {"url_nettaro", "http://ic.example/a'b"}}},
    // Not storing still records the gateway in use and its address.
    {"IntranetNotStored",
     "Nettaro",
     "0",
     "UPDATE tbl_ayarlar SET kullanici_adi_i = '', parola_i = '', flg_kaydet_i = '0', flg_gw = '1', "
     "url_nettaro = 'http://ic.example/a''b'",
     {{"kullanici_adi_i", ""},
      {"flg_kaydet_i", "0"},
      {"flg_gw", "1"},
      {"url_nettaro", "http://ic.example/a'b"}}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, SaveAccountShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Kinds must match one of the two names exactly, case included, and the flag must be exactly the
// text 0 or 1; each rejected pair throws, stores no secret and leaves the row and the trace
// without a write.
TEST_F(SaveAccountTest, InvalidKindOrFlagFailsAndChangesNothing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Foo", "1"}, {"tavrilo", "1"}, {"", "1"}, {"Tavrilo", "2"}, {"Nettaro", ""}, {"Tavrilo", " 1"}};
    const auto before = row();
    for (const auto& [kind, flag] : cases) {
        EXPECT_THROW(store::SaveAccount("ali", "gizli", "1", flag, kind, "http://x.example/"), std::exception)
            << kind << "/" << flag;
        std::string password;
        EXPECT_EQ(store::LookupSecret({kind, "ali", "1"}, password).status, store::SecretStatus::NotFound);
    }
    EXPECT_EQ(row(), before);
    EXPECT_TRUE(settingsWrites().empty());
}

TEST_F(SaveAccountTest, DatabaseFailureReachesTheCaller) {
    // With the database removed, SaveAccount throws to its caller instead of failing quietly.
    removeDatabase();
    EXPECT_THROW(store::SaveAccount("ali", "gizli", "1", "1", "Tavrilo", ""), std::exception);
}

// The first kind's secret is keyed by kind, user and client code; the second kind's is stored with
// an empty client code, so the code passed for it is dropped, and a different code or kind finds
// nothing.
TEST_F(SaveAccountTest, PasswordGoesToTheSecretServiceUnderItsKey) {
    store::SaveAccount("ali", "internet-parola", "77", "1", "Tavrilo", "");
    store::SaveAccount("veli", "intranet-parola", "yok-sayilir", "1", "Nettaro", "http://ic.example/");
    std::string password;
    ASSERT_EQ(store::LookupSecret({"Tavrilo", "ali", "77"}, password).status, store::SecretStatus::Ok);
    EXPECT_EQ(password, "internet-parola");
    ASSERT_EQ(store::LookupSecret({"Nettaro", "veli", ""}, password).status, store::SecretStatus::Ok);
    EXPECT_EQ(password, "intranet-parola");
    EXPECT_EQ(store::LookupSecret({"Tavrilo", "ali", "78"}, password).status, store::SecretStatus::NotFound);
    EXPECT_EQ(store::LookupSecret({"Nettaro", "ali", "77"}, password).status, store::SecretStatus::NotFound);
}

// Saving an account for a kind removes that kind's earlier secret, even under a different user and
// code, so only the newest password can be found.
TEST_F(SaveAccountTest, NewAccountReplacesTheGatewaysOldPassword) {
    store::SaveAccount("ali", "birinci", "77", "1", "Tavrilo", "");
    store::SaveAccount("veli", "ikinci", "88", "1", "Tavrilo", "");
    std::string password;
    EXPECT_EQ(store::LookupSecret({"Tavrilo", "ali", "77"}, password).status, store::SecretStatus::NotFound);
    ASSERT_EQ(store::LookupSecret({"Tavrilo", "veli", "88"}, password).status, store::SecretStatus::Ok);
    EXPECT_EQ(password, "ikinci");
}

// A save with flag 0 clears only the first kind's secret, keeps the other kind's and shows no
// message box.
TEST_F(SaveAccountTest, NotStoringForgetsOnlyThatGatewaysPassword) {
    store::SaveAccount("ali", "internet-parola", "77", "1", "Tavrilo", "");
    store::SaveAccount("veli", "intranet-parola", "", "1", "Nettaro", "http://ic.example/");
    store::SaveAccount("", "", "", "0", "Tavrilo", "");
    std::string password;
    EXPECT_EQ(store::LookupSecret({"Tavrilo", "ali", "77"}, password).status, store::SecretStatus::NotFound);
    EXPECT_EQ(store::LookupSecret({"Nettaro", "veli", ""}, password).status, store::SecretStatus::Ok);
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
