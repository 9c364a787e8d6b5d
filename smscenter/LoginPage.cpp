/*
 * Serves the web login page. form() builds an HTML form that posts to kLoginPagePath. answer()
 * decodes the posted fields, looks up the account and answers with a welcome page or a 403 failure
 * page. The account key is the user name alone, or the user name and company code joined by a
 * hyphen, and the password is compared with sameToken. Any exception from the store counts as a
 * failed login.
 */
#include "smscenter/LoginPage.h"

#include "smscenter/Server.h"
#include "smscenter/Store.h"

#include <exception>

namespace smscenter {

namespace {

constexpr const char* htmlType = "text/html; charset=UTF-8";

// Title and content are inserted unescaped, so callers must escape any text taken from a request.
std::string page(std::string_view title, const std::string& content) {
    std::string html = "<!DOCTYPE html><html lang=\"tr\"><head><meta charset=\"utf-8\"><title>";
    html += title;
    html += "</title></head><body>";
    html += content;
    html += "</body></html>";
    return html;
}

// Value of one hexadecimal digit of either case, or -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes form-encoded text: '+' becomes a space and "%41" becomes 'A'. A '%' without two hex
// digits after it is kept as it is.
std::string formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Splits on '&', then each pair at its first '='. Empty pairs are skipped, and a pair without '='
// gets an empty value. For a repeated name the first value stays, as emplace does not replace;
// "a=1&&b&a=2" gives a "1" and b "".
std::map<std::string, std::string> parseFormFields(std::string_view body) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const auto end = body.find('&');
        const std::string_view pair = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (pair.empty()) {
            continue;
        }
        const auto equals = pair.find('=');
        fields.emplace(formDecode(pair.substr(0, equals)), equals == std::string_view::npos
                                                               ? std::string()
                                                               : formDecode(pair.substr(equals + 1)));
    }
    return fields;
}

Answer LoginPage::form() {
    std::string content = "<h3>Tavrilo SMS</h3><form method=\"post\" action=\"";
    content += kLoginPagePath;
    content += "\" accept-charset=\"UTF-8\">"
               "<p><label>Kullanıcı adı <input name=\"username\"></label></p>"
               "<p><label>Şifre <input name=\"password\" type=\"password\"></label></p>"
               "<p><label>Firma kodu <input name=\"company\"></label></p>"
               "<p><button type=\"submit\">Giriş</button></p></form>";
    return {page("Tavrilo giriş", content), htmlType};
}

Answer LoginPage::answer(std::string_view body) {
    const auto fields = parseFormFields(body);
    const auto field = [&](const char* name) {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    const std::string user = field("username");
    const std::string company = field("company");
    bool valid = false;
    try {
        // User "u" with company "c" looks up "u-c"; an empty user name skips the lookup and fails.
        const auto account =
            user.empty() ? std::nullopt : m_store.findAccount(company.empty() ? user : user + "-" + company);
        valid = account && sameToken(field("password"), account->password);
    } catch (const std::exception&) {
        valid = false;
    }
    // An unknown user, a wrong password and a store error all get this same page with status 403.
    if (!valid) {
        return {page("Tavrilo giriş",
                     "<h3>Giriş yapılamadı</h3><p>Kullanıcı adı, şifre veya firma kodu hatalı.</p>"
                     "<p><a href=\"/sms/login.asp\">Tekrar deneyin</a></p>"),
                htmlType, 403};
    }
    std::string welcome = "<h3>Hoş geldiniz, ";
    // The user name comes from the request, so it is escaped before it goes into the page.
    appendXmlEscaped(welcome, user);
    welcome += "</h3><p>Tavrilo hesabınızla giriş yaptınız.</p>";
    return {page("Tavrilo", welcome), htmlType};
}

} // namespace smscenter
