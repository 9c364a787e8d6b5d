/*
 * Turns one XML request body into one answer. read() parses it without touching state. answer()
 * checks the user name and password, checks that the Action belongs under the root element, and
 * hands the root to an ActionHandler built for that request alone. The handler records sends
 * through the store and builds report answers from store queries. The CenterRequest from read()
 * owns the parsed tree, so it must outlive answer().
 */
#include "smscenter/MessageCenter.h"

#include "smscenter/RequestXml.h"
#include "smscenter/StatusRule.h"
#include "smscenter/TimeText.h"

#include <pugixml.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>

namespace smscenter {

namespace {

constexpr std::string_view sendRoot = "MainmsgBody";
constexpr std::string_view reportRoot = "MainReportRoot";

// Exactly ten ASCII digits starting with 5: "5321234567" passes, while "05321234567" and "532 123
// 4567" fail.
bool isGsm(std::string_view s) {
    return s.size() == 10 && s[0] == '5' &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> parseId(std::string_view s) {
    s = trimBlanks(s);
    std::int64_t value = 0;
    // At most 18 digits, so from_chars cannot overflow an int64. Signs, inner blanks and empty
    // text give nullopt, and "007" reads as 7.
    if (s.empty() || s.size() > 18 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

// Any Action not listed, including -1 from read(), is refused with unknownAction.
bool actionFitsRoot(int action, std::string_view root) {
    switch (action) {
    case 0:
    case 1:
        return root == sendRoot;
    case 4:
    case 9:
    case 11:
    case 12:
    case 14:
    case 15:
    case 17:
        return root == reportRoot;
    default:
        return false;
    }
}

// An immediate send is due now; a scheduled one at its minute, or now when that has passed.
std::optional<std::int64_t> dueTime(std::string_view sdate, std::int64_t now) {
    // A date that parseScheduleDate cannot read refuses the send. Example: with now at 1000, a
    // schedule at 400 gives 1000 and one at 5000 gives 5000.
    sdate = trimBlanks(sdate);
    if (sdate.empty()) {
        return now;
    }
    const auto t = parseScheduleDate(sdate);
    if (!t) {
        return std::nullopt;
    }
    return std::max(*t, now);
}

struct DayRange {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// FDate equal to LDate is allowed. The upper bound handed on is nextDay(LDate), not LDate itself.
std::optional<DayRange> dayRange(pugi::xml_node root) {
    const auto first = parseDay(trimBlanks(textOf(root.child("FDate"))));
    const auto last = parseDay(trimBlanks(textOf(root.child("LDate"))));
    if (!first || !last || *first > *last) {
        return std::nullopt;
    }
    return DayRange{*first, nextDay(*last)};
}

// A status line after its message ID: a blank, a ten-digit number, a blank, the digit and the line break.
constexpr std::size_t kStatusLineTail = 14;

// Reserves room for an answer; a large one asks for huge pages, as thousands of page faults cost more than
// writing tens of megabytes on some virtual machines. Only advice: without it everything works the same.
void reserveLarge(std::string& out, std::size_t bytes) {
    out.reserve(bytes);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
    // Only whole 2 MiB pages inside the buffer are advised, with the start rounded up and the end
    // rounded down. Example: data at 0x1000 with capacity 0x500000 gives 0x200000 to 0x400000; a
    // capacity under 2 MiB never reaches madvise.
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + out.capacity()) & ~(hugePage - 1);
    if (first < last) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

// Lives for one answer() call and holds references to the store and the matched account; run()
// picks one method by Action.
class ActionHandler {
public:
    ActionHandler(Store& store, const Account& account, pugi::xml_node root, std::int64_t now,
                  std::int64_t settle)
        : m_store(store), m_account(account), m_root(root), m_now(now), m_settle(settle) {}

    Answer run(int action) {
        switch (action) {
        case 0:
            return sendOne();
        case 1:
            return sendMany();
        case 4:
            return info();
        case 9:
            return packetStatus(true);
        case 11:
            return packetStatus(false);
        case 12:
            return {formatDateTime(m_now)};
        case 14:
            return packetsToNumber();
        case 15:
            return texts();
        case 17:
            return statusesByDate();
        }
        return {code::unknownAction};
    }

private:
    bool senderAllowed(std::string_view originator) const {
        const auto& s = m_account.senders;
        // An empty sender list accepts any originator, even an empty one.
        return s.empty() || std::find(s.begin(), s.end(), originator) != s.end();
    }

    // Checks run in order: no recipients or a foreign sender, then an unreadable SDate, give
    // invalidField, and only a refusal by recordSend gives creditShort. Success answers "ID:"
    // followed by the new number.
    Answer record(NewMessage& message, int action) {
        if (message.recipients.empty() || !senderAllowed(message.originator)) {
            return {code::invalidField};
        }
        const auto due = dueTime(textOf(m_root.child("SDate")), m_now);
        if (!due) {
            return {code::invalidField};
        }
        message.accountId = m_account.id;
        message.action = action;
        message.submitted = m_now;
        message.due = *due;
        const auto id = m_store.recordSend(message);
        if (!id) {
            return {code::creditShort};
        }
        return {"ID:" + std::to_string(*id)};
    }

    Answer sendOne() {
        const std::string body = textOf(m_root.child("Mesgbody"));
        const std::string numbers = textOf(m_root.child("Numbers"));
        const std::string originator = textOf(m_root.child("Originator"));
        const std::string clientId = textOf(m_root.child("ClientID"));
        if (body.empty()) {
            return {code::invalidField};
        }
        NewMessage message;
        message.body = body;
        message.originator = originator;
        message.clientId = clientId;
        // A number and its comma take eleven characters.
        message.recipients.reserve(numbers.size() / 11 + 1);
        std::string_view rest = numbers;
        // Items are trimmed, empty ones are skipped ("5321234567,,5331234567," gives two) and
        // repeats are kept; one bad item refuses the whole request.
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const auto item = trimBlanks(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            if (item.empty()) {
                continue;
            }
            if (!isGsm(item)) {
                return {code::invalidField};
            }
            // No text of its own here; sendMany sets a text per recipient and true instead.
            message.recipients.push_back({item, {}, false});
        }
        return record(message, 0);
    }

    Answer sendMany() {
        const std::string originator = textOf(m_root.child("Originator"));
        const std::string clientId = textOf(m_root.child("ClientID"));
        std::vector<std::pair<std::string, std::string>> items;
        // The first bad pair refuses everything. With no Message elements, the empty recipient
        // list is refused in record().
        for (auto m : m_root.child("Messages").children("Message")) {
            items.emplace_back(trimBlanks(textOf(m.child("Number"))), textOf(m.child("Mesgbody")));
            if (!isGsm(items.back().first) || items.back().second.empty()) {
                return {code::invalidField};
            }
        }
        NewMessage message;
        message.originator = originator;
        message.clientId = clientId;
        for (const auto& [gsm, body] : items) {
            message.recipients.push_back({gsm, body, true});
        }
        return record(message, 1);
    }

    Answer info() const {
        std::string out = std::to_string(m_account.credit) + "\n";
        for (const auto& name : m_account.senders) {
            out += name;
            out += '\n';
        }
        return {out};
    }

    // Appends one "MSGID GSM DIGIT" line to out for each number it is handed.
    StatusVisitor statusLines(std::string& out, bool undeliveredOnly) const {
        // The visitor holds a reference to out, which must outlive it, and rebuilds the ID prefix
        // only when a row's message ID differs from the last one. Example: ID 12345, number
        // 5321234567 and digit 3 append "12345 5321234567 3\n"; with undeliveredOnly that row is
        // skipped.
        return [&out, undeliveredOnly, now = m_now, settle = m_settle, lastId = std::int64_t{-1},
                prefix = std::string()](const StatusView& row) mutable {
            const int digit = statusDigitAt(now, row.due, settle, row.finalDigit);
            if (undeliveredOnly && digit == 3) {
                return;
            }
            if (row.msgId != lastId) {
                lastId = row.msgId;
                prefix = std::to_string(row.msgId);
                prefix += ' ';
            }
            out += prefix;
            out += row.gsm;
            out += ' ';
            out += static_cast<char>('0' + digit);
            out += '\n';
        };
    }

    Answer packetStatus(bool undeliveredOnly) {
        const auto id = parseId(textOf(m_root.child("MsgID")));
        // An unparsable ID and an ID that does not belong to this account both answer
        // nothingFound.
        if (!id || !m_store.hasMessage(m_account.id, *id)) {
            return {code::nothingFound};
        }
        // Each line is the ID plus 14 bytes: ID 12345 with 1000 numbers reserves 19000 bytes, and
        // skipped rows leave part of it unused.
        Answer answer;
        // Room for every line at once: a million-number answer is then written without being moved.
        reserveLarge(answer.body,
                     m_store.recipientCount(*id) * (std::to_string(*id).size() + kStatusLineTail));
        m_store.messageStatuses(m_account.id, *id, statusLines(answer.body, undeliveredOnly));
        return answer;
    }

    Answer packetsToNumber() {
        const std::string gsm(trimBlanks(textOf(m_root.child("GsmNo"))));
        const auto range = dayRange(m_root);
        // A bad range answers nothingFound here, unlike Action 17.
        if (!isGsm(gsm) || !range) {
            return {code::nothingFound};
        }
        const auto rows = m_store.messagesToNumber(m_account.id, gsm, range->from, range->to);
        if (rows.empty()) {
            return {code::nothingFound};
        }
        Answer answer;
        // One line per message: its ID, a blank, and formatDateTime of its due time.
        for (const auto& [id, due] : rows) {
            answer.body += std::to_string(id) + " " + formatDateTime(due) + "\n";
        }
        return answer;
    }

    Answer texts() {
        const std::string gsm(trimBlanks(textOf(m_root.child("GsmNo"))));
        const auto id = parseId(textOf(m_root.child("MsgID")));
        if (!id || !isGsm(gsm)) {
            return {code::nothingFound};
        }
        const auto list = m_store.textsTo(m_account.id, *id, gsm);
        if (list.empty()) {
            return {code::nothingFound};
        }
        // The number passed isGsm, so only digits go in raw; each text is escaped.
        Answer answer{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><MsgReport>", "text/xml; charset=UTF-8"};
        for (const auto& text : list) {
            answer.body +=
                "<Message><MsgID>" + std::to_string(*id) + "</MsgID><GsmNo>" + gsm + "</GsmNo><msgbody>";
            appendXmlEscaped(answer.body, text);
            answer.body += "</msgbody></Message>";
        }
        answer.body += "</MsgReport>";
        return answer;
    }

    Answer statusesByDate() {
        const auto range = dayRange(m_root);
        if (!range) {
            return {code::badDates};
        }
        Answer answer;
        // Zero rows visited answers noReport.
        if (m_store.statusesDueBetween(m_account.id, range->from, range->to,
                                       statusLines(answer.body, false)) == 0) {
            return {code::noReport};
        }
        return answer;
    }

    Store& m_store;
    const Account& m_account;
    pugi::xml_node m_root;
    std::int64_t m_now;
    std::int64_t m_settle;
};

} // namespace

// Defaulted here because the header only declares pugi::xml_document, and unique_ptr needs the
// complete type where the document is destroyed.
CenterRequest::CenterRequest() = default;
CenterRequest::~CenterRequest() = default;
CenterRequest::CenterRequest(CenterRequest&&) noexcept = default;
CenterRequest& CenterRequest::operator=(CenterRequest&&) noexcept = default;

CenterRequest MessageCenter::read(std::string_view body) {
    CenterRequest request;
    if (trimBlanks(body).empty()) {
        request.refusal = code::emptyRequest;
        return request;
    }
    request.doc = std::make_unique<pugi::xml_document>();
    const bool parsed = loadRequest(*request.doc, body);
    const auto root = request.doc->document_element();
    const std::string_view rootName = root.name();
    // A failed parse, a foreign root, or a missing UserName or PassWord element gives
    // unreadableRequest; empty elements still pass.
    if (!parsed || (rootName != sendRoot && rootName != reportRoot) || !root.child("UserName") ||
        !root.child("PassWord")) {
        request.refusal = code::unreadableRequest;
        return request;
    }
    const std::string actionText(trimBlanks(textOf(root.child("Action"))));
    // Only one to four plain digits count, so stoi cannot overflow; "-1", "+4" or "4a" leave the
    // Action at -1.
    if (!actionText.empty() && actionText.size() <= 4 &&
        std::all_of(actionText.begin(), actionText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        request.action = std::stoi(actionText);
    }
    return request;
}

Answer MessageCenter::answer(const CenterRequest& request) {
    // A refused request may hold no document, so it is answered before root is read.
    if (!request.refusal.empty()) {
        return {request.refusal};
    }
    try {
        const auto root = request.doc->document_element();
        const auto account = m_store.findAccount(textOf(root.child("UserName")));
        // Credentials are checked before the Action, so a wrong password wins over an unknown
        // Action.
        if (!account || account->password != textOf(root.child("PassWord"))) {
            return {code::wrongCredentials};
        }
        if (!actionFitsRoot(request.action, root.name())) {
            return {code::unknownAction};
        }
        return ActionHandler(m_store, *account, root, m_clock.now(), m_settleSeconds).run(request.action);
    } catch (const std::exception&) {
        // Action 17 answers undefinedError for any exception; every other Action answers
        // internalError.
        return {request.action == 17 ? code::undefinedError : code::internalError};
    }
}

} // namespace smscenter
