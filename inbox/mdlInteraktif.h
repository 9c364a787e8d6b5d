#pragma once

// The incoming-SMS service client: the list request, its exchange with the service's page, and the
// message list read out of an answer. No widgets; the polling form and the settings dialog build on it.

#include "platform/db/Recordset.h"

#include <functional>
#include <string>
#include <string_view>

namespace mdlInteraktif {

// The two list filters: the polling form asks for the unread messages, the account check for the read ones.
inline constexpr const char* kListUnread = "REC UNREAD";
inline constexpr const char* kListRead = "REC READ";

// The service's answer when it has no message to list.
inline constexpr std::string_view kNoMessages = "ok 08";
// Every error answer of the service begins with this.
inline constexpr std::string_view kErrorPrefix = "err";

// What the error answers to an account check (a list of the read messages) mean, as the user reads them:
// "err 01" and "err 02", "err 03" to "err 05", "err 00". The settings dialog and the tavrilo command say
// the same.
inline constexpr const char* kCheckWrongLogin = "Hatalı İnteraktif kullanıcı adı/parola";
inline constexpr const char* kCheckUncheckable = "İnteraktif SMS hesap bilgileri kontrol edilemiyor.";
inline constexpr const char* kCheckNoService = "İnteraktif SMS merkeziyle bağlantı kurulamıyor.";

// Fields of the message list, in this order.
inline constexpr const char* kFieldGsmNo = "GSMNO";
inline constexpr const char* kFieldMesaj = "MESAJ";
inline constexpr const char* kFieldTarih = "TARiH";

// The longest values the service is expected to send (characters). The fields do not enforce them: a longer
// value is kept whole, so that one odd message does not cost the rest of the answer.
inline constexpr int kGsmNoSize = 25;
inline constexpr int kMesajSize = 255;
inline constexpr int kTarihSize = 25;

// The interactive user name and password of the last poll (or of the settings dialog's last save).
extern std::string InteraktifKullanici;
extern std::string InteraktifSifre;

// The list request: user name and password inserted as they are, without XML escaping.
std::string ListRequestBody(std::string_view user, std::string_view password, std::string_view filter);

// POSTs the body to the service's page (TAVRILO_COLVANE_URL + "/colvane.asp") and returns the answer text
// unchanged, whatever the HTTP status; "-1" when the exchange fails in any way.
std::string InteraktifPost(std::string_view body);

// InteraktifPost to a given address: safe on a worker thread, as it reads no program-wide state.
std::string InteraktifPostTo(const std::string& url, std::string_view body);

// The same, handing every piece of the answer's bytes to `observer` as it arrives, so that they can go to
// disk before the answer is whole.
std::string InteraktifPostTo(const std::string& url, std::string_view body,
                             const std::function<void(std::string_view)>& observer);

// The list request for that account and filter, posted; what InteraktifPost returns.
std::string InteraktifList(const std::string& user, const std::string& password, const std::string& filter);

// The same, posted to a given address (a worker's snapshot of the service's page).
std::string InteraktifListTo(const std::string& url, const std::string& user, const std::string& password,
                             const std::string& filter);

// Whether a list answer ends a poll before any parsing: "ok 08" exactly, or any text beginning with "err".
bool EndsPoll(std::string_view answer);

// An open in-memory record set (GSMNO, MESAJ, TARiH) with one record per msgbody element of the answer, in
// document order; the i-th gsmno and msgdate elements belong to the i-th message, and one that is missing
// leaves its field empty. Empty for "ok 08" and for any answer that is not an XML document.
db::Recordset InteraktifParse(std::string_view answer);

// The subject and body of the item a received message is filed as.
inline constexpr const char* kInboxSubject = "Tavrilo - Gelen mesaj";
std::string InboxItemBody(std::string_view gsmNo, std::string_view tarih, std::string_view mesaj);

} // namespace mdlInteraktif
