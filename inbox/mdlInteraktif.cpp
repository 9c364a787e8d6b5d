/*
 * Builds the incoming-SMS service's list request, posts it and reads the answer into an in-memory
 * message list. ListRequestBody makes the request text, InteraktifList and InteraktifListTo post
 * it through InteraktifPost or InteraktifPostTo, EndsPoll decides from the raw answer whether a
 * poll stops, and InteraktifParse turns any other answer into a record set whose three fields
 * InboxItemBody formats for filing. The two globals hold the last account used; callers read and
 * write them, and no function here touches them.
 */
#include "inbox/mdlInteraktif.h"

#include "common/WebAddresses.h"
#include "gateway/Answers.h"
#include "gateway/PostRequest.h"
#include "platform/http/HttpRequest.h"
#include "platform/xml/XmlDocument.h"

#include <cstddef>
#include <vector>

namespace mdlInteraktif {

std::string InteraktifKullanici;
std::string InteraktifSifre;

std::string ListRequestBody(std::string_view user, std::string_view password, std::string_view filter) {
    std::string body;
    body.reserve(96 + user.size() + password.size() + filter.size());
    body += "<ColvaneMain>";
    body += "<UserName>";
    body += user;
    body += "</UserName>";
    body += "<PassWord>";
    body += password;
    body += "</PassWord>";
    // Action is 0 in every list request built here; only the filter text tells the unread list
    // from the read one.
    body += "<Action>0</Action>";
    body += "<List>";
    body += filter;
    body += "</List>";
    body += "</ColvaneMain>";
    return body;
}

std::string InteraktifPost(std::string_view body) {
    return InteraktifPostTo(mdlGenel::ColvaneUrl(), body);
}

// Only the answer member of PostRequestTo's result is returned; anything else it carries is
// dropped here.
std::string InteraktifPostTo(const std::string& url, std::string_view body) {
    return mdlGenel::PostRequestTo(url, body).answer;
}

std::string InteraktifPostTo(const std::string& url, std::string_view body,
                             const std::function<void(std::string_view)>& observer) {
    // Any exception from opening, sending or reading, standard or not, becomes the Failed code, so
    // a failed exchange reaches the caller as an answer text like any other.
    try {
        http::Request request;
        request.setBodyObserver(observer);
        request.open("POST", url);
        request.send(body);
        return std::move(request).responseText();
    } catch (...) {
        return std::string(gateway::code::Failed);
    }
}

std::string InteraktifList(const std::string& user, const std::string& password, const std::string& filter) {
    return InteraktifPost(ListRequestBody(user, password, filter));
}

std::string InteraktifListTo(const std::string& url, const std::string& user, const std::string& password,
                             const std::string& filter) {
    return InteraktifPostTo(url, ListRequestBody(user, password, filter));
}

// Only the first three characters are compared for errors, so "err 03" and "error" both end the
// poll and "er" does not; the no-messages test is exact, so "ok 08 " with a trailing space goes on
// to parsing.
bool EndsPoll(std::string_view answer) {
    return answer == kNoMessages || answer.substr(0, kErrorPrefix.size()) == kErrorPrefix;
}

db::Recordset InteraktifParse(std::string_view answer) {
    db::Recordset list;
    // Size 0: no limit (see kGsmNoSize).
    list.appendField(kFieldGsmNo, db::DataType::VarChar, 0);
    list.appendField(kFieldMesaj, db::DataType::VarChar, 0);
    list.appendField(kFieldTarih, db::DataType::VarChar, 0);
    // Opened before the early return, so "ok 08" yields an open set with the three fields and zero
    // records.
    list.open();
    if (answer == kNoMessages) {
        return list;
    }
    // A text that is not one XML document loads as an empty one, which holds no message.
    xml::Document document;
    document.loadXml(answer);
    // The three node lists are paired by index, not by shared parent: with two msgbody and one
    // gsmno, the second record gets an empty GSMNO.
    const std::vector<xml::Node> dates = document.selectNodes("//msgdate");
    const std::vector<xml::Node> bodies = document.selectNodes("//msgbody");
    const std::vector<xml::Node> numbers = document.selectNodes("//gsmno");
    const auto textAt = [](const std::vector<xml::Node>& nodes, std::size_t i) {
        return i < nodes.size() ? nodes[i].text() : std::string();
    };
    // The msgbody count sets the record count; dates or numbers past the last msgbody are ignored.
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::string gsmNo = textAt(numbers, i);
        const std::string mesaj = bodies[i].text();
        const std::string tarih = textAt(dates, i);
        list.addNew({gsmNo, mesaj, tarih});
        // Each record is written to the set right after it is added.
        list.updateBatch();
    }
    // Leaves the cursor on the first record, so the caller reads the list from the start.
    list.moveFirst();
    return list;
}

// Example: gsmNo "123", tarih "t", mesaj "hi" give "Kimden : 123\r\nTarih : t\r\n\r\nMesaj : hi",
// with CRLF line ends and a blank line before the message.
std::string InboxItemBody(std::string_view gsmNo, std::string_view tarih, std::string_view mesaj) {
    std::string body;
    body.reserve(40 + gsmNo.size() + tarih.size() + mesaj.size());
    body += "Kimden : ";
    body += gsmNo;
    body += "\r\nTarih : ";
    body += tarih;
    body += "\r\n\r\nMesaj : ";
    body += mesaj;
    return body;
}

} // namespace mdlInteraktif
