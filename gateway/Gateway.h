#pragma once

// The message-center client: one method per request, and an SMS basket from which one multi-message send is
// built. Create one per use, call it, drop it. It holds no account: every request takes the user name (the
// account name) and the password from its caller, and posts to the address it was made with.

#include "platform/db/Recordset.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gateway {

class Gateway {
public:
    // Creates the empty basket; each request goes to GatewayUrl as it is when the request is made.
    Gateway();
    // The same, always posting to url: a client for a worker, which must not read program-wide state.
    explicit Gateway(std::string url);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Action 4: credit and sender names. Every request method answers "-1" when the exchange fails.
    std::string GetInfo(std::string_view UserName, std::string_view Password);
    // Action 12: the server time; its only use is as an account check.
    std::string GetSystemTime(std::string_view UserName, std::string_view Password);
    // Empties the basket. Never fails: it always leaves an open, empty basket with its two fields.
    void clearsmsbasket();
    // Appends one row, values unchanged. A record-set failure (a value longer than the field) reaches the
    // caller and leaves the basket as it was.
    void addtosmsbasket(std::string_view MsgBody, std::string_view GSMNo);
    // Action 1 with every basket row in order. "-2" on an empty basket, without a request. The basket is
    // emptied once an answer came back; when the exchange fails ("-1") it keeps its rows.
    std::string sendsms(std::string_view UserName, std::string_view Password, std::string_view Originator,
                        std::string_view SDate);
    // The Action 1 body sendsms posts, built from the basket rows through a string buffer.
    std::string basketRequestBody(std::string_view UserName, std::string_view Password,
                                  std::string_view Originator, std::string_view SDate);
    // Action 11: the status of one package.
    std::string getmsgstatus(std::string_view UserName, std::string_view Password, std::string_view MSGID);
    // Action 9: the undelivered numbers of one package.
    std::string getmsgstatusundelivered(std::string_view UserName, std::string_view Password,
                                        std::string_view MSGID);
    // Action 17: the statuses of every package between FDate and LDate (yyyy-MM-dd).
    std::string getmsgstatustodate(std::string_view UserName, std::string_view Password,
                                   std::string_view FDate, std::string_view LDate);
    // A few lines naming the client and its version.
    std::string about() const;

    // Rows in the basket.
    long basketCount() const;

private:
    void CreateBasketFields();

    // Where requests go: the given address, or GatewayUrl at the time of each request.
    std::string url() const;

    std::optional<std::string> m_url;
    db::Recordset BasketRecordset; // fields "MSG" (160) and "GSM" (20), rows in insertion order
    std::size_t m_basketBytes = 0; // text bytes in the basket, to size the request in one go
};

} // namespace gateway

namespace mdlGenel {

// Action 12 with the stored account of the current gateway ("Tavrilo": user "-" client code; "Nettaro": the
// user alone). The empty text for any other gateway, "-1" on any failure.
std::string GetServerTime();

// The same for an account given whole, so a worker can ask without reading program-wide state.
struct AccountSnapshot {
    std::string gatewayKind;
    std::string gatewayUrl;
    std::string user;
    std::string password;
    std::string clientCode;
};
AccountSnapshot CurrentAccount();
std::string GetServerTime(const AccountSnapshot& account);

} // namespace mdlGenel
