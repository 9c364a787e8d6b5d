#include "store/LocalStore.h"

#include "common/State.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

namespace store {

void OpenLocalDatabase() {
    db::Connection& connection = mdlGenel::LocalDb();
    if (connection.state() == db::ObjectState::Closed) {
        connection.setConnectionString(
            db::connectionStringFor((mdlGenel::AddinFolder() / kLocalDbFile).string()));
        connection.open();
    }
}

void OpenDalvestaDatabase() {
    db::Connection& connection = mdlGenel::DalvestaDb();
    if (connection.state() != db::ObjectState::Closed) {
        return;
    }
    try {
        const std::string path = ReadParam("dalvesta_teldef_yolu");
        connection.setConnectionString(db::connectionStringFor(path));
        connection.open();
    } catch (const std::exception&) {
        // The address-book form sees the closed connection and says so itself.
    }
}

std::string SqlQuote(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 8);
    for (const char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted;
}

std::string ReadParam(const std::string& name) {
    const std::string sql = "SELECT     deger "
                            "FROM   tbl_param "
                            "WHERE  parametre = '" +
                            SqlQuote(name) + "'";
    OpenLocalDatabase();
    db::Recordset rs;
    rs.open(sql, mdlGenel::LocalDb());
    if (rs.eof()) {
        return {};
    }
    return std::string(rs.field(0).text());
}

void WriteParam(const std::string& name, const std::string& value) {
    const std::string sql = "UPDATE    tbl_param "
                            "SET        deger = '" +
                            SqlQuote(value) +
                            "' "
                            "WHERE  parametre = '" +
                            SqlQuote(name) + "'";
    OpenLocalDatabase();
    mdlGenel::LocalDb().execute(sql);
}

}  // namespace store
