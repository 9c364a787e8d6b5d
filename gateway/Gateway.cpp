#include "gateway/Gateway.h"

#include "common/State.h"
#include "gateway/Answers.h"
#include "gateway/PostRequest.h"
#include "gateway/RequestBodies.h"
#include "gateway/strBuffer_com.h"
#include "platform/http/HttpRequest.h"

namespace gateway {

namespace {

constexpr int MsgSize = 160;
constexpr int GsmSize = 20;

// Releases a string buffer however the send ends, so a failed send leaks no handle.
class BufferHandle {
public:
    BufferHandle() : m_handle(strBuffer_com::BufferAlloc()) {}
    ~BufferHandle() {
        if (m_handle >= 0) {
            strBuffer_com::BufferRelease(m_handle);
        }
    }
    BufferHandle(const BufferHandle&) = delete;
    BufferHandle& operator=(const BufferHandle&) = delete;
    std::int32_t get() const { return m_handle; }
    // The text, and the handle given back.
    std::string take() {
        std::string text = strBuffer_com::BufferTake(m_handle);
        m_handle = -1;
        return text;
    }

private:
    std::int32_t m_handle;
};

} // namespace

Gateway::Gateway() {
    CreateBasketFields();
    BasketRecordset.open();
}

Gateway::Gateway(std::string url) : m_url(std::move(url)) {
    CreateBasketFields();
    BasketRecordset.open();
}

Gateway::~Gateway() {
    try {
        BasketRecordset.close();
    } catch (...) {
    }
}

void Gateway::CreateBasketFields() {
    BasketRecordset.appendField("MSG", db::DataType::VarChar, MsgSize);
    BasketRecordset.appendField("GSM", db::DataType::VarChar, GsmSize);
}

std::string Gateway::GetInfo(std::string_view UserName, std::string_view Password) {
    return mdlGenel::PostRequestTo(url(), body::action4(UserName, Password, ClientID())).answer;
}

std::string Gateway::GetSystemTime(std::string_view UserName, std::string_view Password) {
    return mdlGenel::PostRequestTo(url(), body::action12(UserName, Password, ClientID())).answer;
}

void Gateway::clearsmsbasket() {
    // Each step on its own: the fields usually exist already, and that must not keep the basket closed.
    try {
        BasketRecordset.close();
    } catch (...) {
    }
    try {
        BasketRecordset.appendField("MSG", db::DataType::VarChar, MsgSize);
    } catch (...) {
    }
    try {
        BasketRecordset.appendField("GSM", db::DataType::VarChar, GsmSize);
    } catch (...) {
    }
    try {
        BasketRecordset.open();
    } catch (...) {
    }
    m_basketBytes = 0;
}

void Gateway::addtosmsbasket(std::string_view MsgBody, std::string_view GSMNo) {
    // Both values are checked before the row is added, so a refused one leaves no half-written row that would
    // make every later send of this basket fail.
    BasketRecordset.addNew({MsgBody, GSMNo});
    BasketRecordset.updateBatch();
    m_basketBytes += MsgBody.size() + GSMNo.size();
}

std::string Gateway::sendsms(std::string_view UserName, std::string_view Password,
                             std::string_view Originator, std::string_view SDate) {
    if (BasketRecordset.bof() && BasketRecordset.eof()) {
        return std::string(code::EmptyBasket);
    }
    try {
        const std::string request = basketRequestBody(UserName, Password, Originator, SDate);
        std::string answer = http::post(url(), request);
        clearsmsbasket();
        return answer;
    } catch (...) {
        return std::string(code::Failed);
    }
}

std::string Gateway::basketRequestBody(std::string_view UserName, std::string_view Password,
                                       std::string_view Originator, std::string_view SDate) {
    std::size_t elementMarkup = 0;
    for (const std::string_view part : body::messageElementParts({}, {})) {
        elementMarkup += part.size();
    }
    const std::string head = body::action1Head(UserName, Password, ClientID());
    const std::string tail = body::action1Tail(Originator, SDate);
    // Head, message elements and tail go into one buffer sized for all of them, which then becomes the
    // body: a basket of tens of megabytes is written once and never moved.
    BufferHandle buffer;
    const std::int32_t handle = buffer.get();
    strBuffer_com::BufferReserve(handle, head.size() + m_basketBytes +
                                             elementMarkup * static_cast<std::size_t>(basketCount()) +
                                             tail.size());
    strBuffer_com::BufferAppend(head, handle);
    // Each row appends the markup before its message, so one text joins an element to the next: four
    // appends a row instead of five, which a basket of many rows feels.
    std::string_view before = body::messageElementOpen;
    BasketRecordset.forEachRow([handle, &before](const db::RowRef& row) {
        const std::string_view parts[] = {before, row.text(0), body::messageElementMiddle, row.text(1)};
        strBuffer_com::BufferAppendParts(parts, handle);
        before = body::messageElementsBetween;
    });
    if (before != body::messageElementOpen) {
        strBuffer_com::BufferAppend(body::messageElementClose, handle);
    }
    strBuffer_com::BufferAppend(tail, handle);
    return buffer.take();
}

std::string Gateway::getmsgstatus(std::string_view UserName, std::string_view Password,
                                  std::string_view MSGID) {
    return mdlGenel::PostRequestTo(url(), body::action11(UserName, Password, ClientID(), MSGID)).answer;
}

std::string Gateway::getmsgstatusundelivered(std::string_view UserName, std::string_view Password,
                                             std::string_view MSGID) {
    return mdlGenel::PostRequestTo(url(), body::action9(UserName, Password, ClientID(), MSGID)).answer;
}

std::string Gateway::getmsgstatustodate(std::string_view UserName, std::string_view Password,
                                        std::string_view FDate, std::string_view LDate) {
    return mdlGenel::PostRequestTo(url(), body::action17(UserName, Password, ClientID(), FDate, LDate))
        .answer;
}

std::string Gateway::about() const {
    return "Tavrilo SMS Gateway\r\nMesaj merkezi istemcisi\r\nSürüm " + clientVersion() +
           "\r\nİstemci kimliği " + ClientID();
}

std::string Gateway::url() const {
    return m_url ? *m_url : mdlGenel::GatewayUrl;
}

long Gateway::basketCount() const {
    return BasketRecordset.recordCount();
}

} // namespace gateway

namespace mdlGenel {

std::string GetServerTime() {
    return GetServerTime(CurrentAccount());
}

AccountSnapshot CurrentAccount() {
    return {GatewayKind, GatewayUrl, AccountUser, AccountPassword, AccountClientCode};
}

std::string GetServerTime(const AccountSnapshot& account) {
    try {
        gateway::Gateway gateway(account.gatewayUrl);
        if (account.gatewayKind == GatewayTavrilo) {
            return gateway.GetSystemTime(account.user + "-" + account.clientCode, account.password);
        }
        if (account.gatewayKind == GatewayNettaro) {
            return gateway.GetSystemTime(account.user, account.password);
        }
        return std::string();
    } catch (...) {
        return std::string(gateway::code::Failed);
    }
}

} // namespace mdlGenel
