/*
 * Tests the SQLite-backed Connection and a Recordset opened through it. makeDb writes a database
 * file directly with the sqlite3 C API; the Connection opens it from a connection string naming
 * the SQLite provider and a data source; Recordset.open runs a SELECT into a static snapshot. The
 * tests pin the state after open and close, failures that leave the connection Closed,
 * connection-string parsing, and that each call runs exactly one statement.
 */
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>

using testing_support::TempDir;

namespace {

// Makes a database file with one table t(a TEXT, b INTEGER) holding the given statements' rows.
std::filesystem::path makeDb(const TempDir& dir, const std::string& setup) {
    const auto path = dir / "test.db";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // The error text from sqlite3_exec is shown with a failed EXPECT, then freed with
    // sqlite3_free, which does nothing when no error was set.
    EXPECT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

// Three rows with b equal to 1, 2 and 3. The second holds an escaped quote and a NULL c, and the
// third a NULL a, so Null reads and quote handling have data. VARCHAR(20) supplies the defined
// size checked later.
const char* const kSetup = "CREATE TABLE t (a VARCHAR(20), b INTEGER, c REAL);"
                           "INSERT INTO t VALUES ('x', 1, 1.5);"
                           "INSERT INTO t VALUES ('y''s', 2, NULL);"
                           "INSERT INTO t VALUES (NULL, 3, 2.25);";

// count(*) yields one row with one column, read as an integer. It is used to show that refused
// statements removed nothing.
long countRows(db::Connection& c) {
    db::Recordset rs;
    rs.open("SELECT count(*) FROM t", c);
    return rs.field(0).toInt();
}

} // namespace

TEST(Connection, OpensAndClosesWithState) {
    TempDir dir;
    const auto path = makeDb(dir, kSetup);
    db::Connection c;
    EXPECT_EQ(c.state(), db::ObjectState::Closed);
    c.open(db::connectionStringFor(path), "", "");
    EXPECT_EQ(c.state(), db::ObjectState::Open);
    EXPECT_EQ(c.dataSource(), path.string());
    EXPECT_THROW(c.open(), db::DbError) << "opening an open connection again";
    c.close();
    EXPECT_EQ(c.state(), db::ObjectState::Closed);
    // After close, execute throws; it does not reopen the connection.
    EXPECT_THROW(c.execute("DELETE FROM t"), db::DbError);
}

TEST(Connection, MissingFileIsAFailureAndNothingIsCreated) {
    TempDir dir;
    db::Connection c;
    // A missing file must fail and leave no file behind, so opening never creates a database as a
    // side effect.
    EXPECT_THROW(c.open(db::connectionStringFor((dir / "none.db").string()), "", ""), db::DbError);
    EXPECT_EQ(c.state(), db::ObjectState::Closed);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.db"));
}

TEST(Connection, FileThatIsNoDatabaseIsAFailure) {
    TempDir dir;
    { std::ofstream(dir / "junk.db") << "this is not a database file, just some text that is long enough\n"; }
    db::Connection c;
    EXPECT_THROW(c.open(db::connectionStringFor((dir / "junk.db").string()), "", ""), db::DbError);
    EXPECT_EQ(c.state(), db::ObjectState::Closed);
}

TEST(Connection, ConnectionStringParsing) {
    struct Case {
        const char* text;
        const char* source; // nullptr: a failure
    };
    // Keys match in any letter case, and blanks around keys and values are trimmed. A quoted value
    // may hold a semicolon. Any provider other than SQLite, a missing source or an empty source
    // throws.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=/tmp/a.db", "/tmp/a.db"},
        {"provider=sqlite; data source = /tmp/a b.db ;", "/tmp/a b.db"},
        {"Data Source=\"/tmp/x;y.db\";Provider=SQLite", "/tmp/x;y.db"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/a.mdb", nullptr},
        {"Provider=SQLite", nullptr},
        {"Provider=SQLite;Data Source=", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.source != nullptr) {
            EXPECT_EQ(db::dataSourceOf(c.text), c.source);
        } else {
            EXPECT_THROW(db::dataSourceOf(c.text), db::DbError);
        }
    }
    EXPECT_EQ(db::connectionStringFor("/a/b.db"), "Provider=SQLite;Data Source=/a/b.db");
    // connectionStringFor writes the path unquoted, yet dataSourceOf still returns a path holding
    // a semicolon in full.
    EXPECT_EQ(db::dataSourceOf(db::connectionStringFor("/a;b/c.db")), "/a;b/c.db");
}

TEST(Connection, ExecuteRunsOneStatementAndRefusesASecond) {
    TempDir dir;
    db::Connection c;
    c.open(db::connectionStringFor(makeDb(dir, kSetup)), "", "");

    // Returns the number of changed rows. Rows with b equal to 2 and 3 match, so the result is 2.
    EXPECT_EQ(c.execute("UPDATE t SET b = b + 10 WHERE b > 1"), 2);
    EXPECT_EQ(c.execute("DELETE FROM t WHERE b = 99;  "), 0)
        << "a trailing semicolon and blanks are one statement";
    EXPECT_EQ(c.execute("DELETE FROM t WHERE b = 99 -- a comment"), 0);

    // The second statement must not run, and neither must the first.
    EXPECT_THROW(c.execute("DELETE FROM t WHERE b = 1; DELETE FROM t"), db::DbError);
    EXPECT_THROW(c.execute("UPDATE t SET a = 'x'; DROP TABLE t"), db::DbError);
    // Still three rows after both refused calls: a second statement fails the whole call before
    // its first statement runs.
    EXPECT_EQ(countRows(c), 3);
    // Empty or blank text holds no statement and throws.
    EXPECT_THROW(c.execute(""), db::DbError);
    EXPECT_THROW(c.execute("   "), db::DbError);
    EXPECT_THROW(c.execute("UPDATE nosuch SET a = 1"), db::DbError);
}

TEST(Connection, StaticRecordsetFromSelect) {
    TempDir dir;
    db::Connection c;
    c.open(db::connectionStringFor(makeDb(dir, kSetup)), "", "");
    db::Recordset rs;
    // ORDER BY b gives the rows x, then y's, then the row with a NULL a.
    rs.open("SELECT a, b, c FROM t ORDER BY b", c);
    ASSERT_EQ(rs.fieldCount(), 3);
    EXPECT_EQ(rs.fieldDef(0).name, "a");
    // The defined size of 20 comes from the VARCHAR(20) in the table's declaration.
    EXPECT_EQ(rs.fieldDef(0).definedSize, 20);
    EXPECT_EQ(rs.fieldDef(1).type, db::DataType::Integer);
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.field("A").text(), "x") << "field names ignore letter case";
    EXPECT_EQ(rs.field(2).text(), "1.5");
    rs.moveNext();
    EXPECT_EQ(rs.field(0).text(), "y's");
    EXPECT_TRUE(rs.field("c").isNull());
    // text() on a Null throws rather than returning an empty string, so callers check isNull
    // first.
    EXPECT_THROW(rs.field("c").text(), db::DbError) << "a Null read as text";
    rs.moveNext();
    EXPECT_TRUE(rs.field(0).isNull());
    EXPECT_EQ(rs.field(1).toInt(), 3);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());

    rs.moveFirst();
    EXPECT_THROW(rs.field(0) = "changed", db::DbError) << "a static snapshot is read-only";
    EXPECT_THROW(rs.addNew(), db::DbError);
    EXPECT_THROW(rs.deleteCurrent(), db::DbError);

    // A snapshot does not follow later changes.
    c.execute("DELETE FROM t");
    // The DELETE ran on the connection, but the snapshot taken before it still counts three rows.
    EXPECT_EQ(rs.recordCount(), 3);
    rs.close();
    EXPECT_EQ(rs.state(), db::ObjectState::Closed);
    // Closing this recordset drops its field list, so fieldCount falls to 0.
    EXPECT_EQ(rs.fieldCount(), 0);

    db::Recordset empty;
    empty.open("SELECT a FROM t", c);
    // A SELECT with no rows leaves the set at BOF and EOF at once.
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.recordCount(), 0);
}

TEST(Connection, SelectWithASecondStatementIsRefused) {
    TempDir dir;
    db::Connection c;
    c.open(db::connectionStringFor(makeDb(dir, kSetup)), "", "");
    db::Recordset rs;
    // The refused SELECT leaves the recordset Closed and runs neither statement.
    EXPECT_THROW(rs.open("SELECT a FROM t; DELETE FROM t", c), db::DbError);
    EXPECT_EQ(rs.state(), db::ObjectState::Closed);
    EXPECT_EQ(countRows(c), 3);

    db::Connection closed;
    // Opening through a connection that was never opened throws.
    EXPECT_THROW(rs.open("SELECT 1", closed), db::DbError);
}
