/*
 * Answers a request to the incoming-SMS service. The body must be an XML ColvaneMain document with
 * UserName and PassWord, and those are checked against the store's interactive accounts. The List
 * text picks an incoming filter, and the matching messages are written as a ColvaneList XML
 * document. Each refusal is one of the short colvane codes, sent with the default plain-text type
 * and status 200, and any exception from the store or the text helpers becomes the internal-error
 * code.
 */
#include "smscenter/Colvane.h"

#include "smscenter/RequestXml.h"

#include <pugixml.hpp>

#include <exception>

namespace smscenter {

Answer Colvane::answer(std::string_view body) {
    // A body of only blanks gets the empty-request code rather than the one for unreadable XML.
    if (trimBlanks(body).empty()) {
        return {colvane::emptyRequest};
    }
    pugi::xml_document doc;
    const bool parsed = loadRequest(doc, body);
    const auto root = doc.document_element();
    // The root is read before the parse result is tested; a failed parse leaves a nameless root,
    // so one combined test covers both bad XML and a wrong root.
    if (!parsed || std::string_view(root.name()) != "ColvaneMain" || !root.child("UserName") ||
        !root.child("PassWord")) {
        return {colvane::unreadableRequest};
    }
    try {
        const std::string user = textOf(root.child("UserName"));
        const auto password = m_store.interactivePassword(user);
        if (!password) {
            return {colvane::unknownUser};
        }
        if (*password != textOf(root.child("PassWord"))) {
            return {colvane::wrongPassword};
        }
        const std::string actionText = textOf(root.child("Action"));
        const std::string listText = textOf(root.child("List"));
        // Action and List are compared after trimming blanks, so " 0 " matches; a missing element
        // reads as empty text and ends in the unknown-request code.
        const std::string_view action = trimBlanks(actionText);
        const std::string_view list = trimBlanks(listText);
        IncomingFilter filter;
        if (action != "0") {
            return {colvane::unknownRequest};
        }
        if (list == "REC UNREAD") {
            filter = IncomingFilter::Unread;
        } else if (list == "REC READ") {
            filter = IncomingFilter::Read;
        } else if (list == "REC ALL") {
            filter = IncomingFilter::All;
        } else {
            return {colvane::unknownRequest};
        }
        const auto messages = m_store.listIncoming(user, filter);
        // An empty list gives the nothing-unread code even when the filter asked for read or all
        // messages.
        if (messages.empty()) {
            return {colvane::nothingUnread};
        }
        Answer answer{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><ColvaneList>", "text/xml; charset=UTF-8"};
        for (const auto& m : messages) {
            answer.body += "<sms><gsmno>";
            appendXmlEscaped(answer.body, m.gsmno);
            answer.body += "</gsmno><msgbody>";
            appendXmlEscaped(answer.body, m.body);
            answer.body += "</msgbody><msgdate>";
            appendXmlEscaped(answer.body, m.date);
            answer.body += "</msgdate></sms>";
        }
        answer.body += "</ColvaneList>";
        return answer;
    } catch (const std::exception&) {
        return {colvane::internalError};
    }
}

} // namespace smscenter
