#include "dialogs/WebPages.h"

#include "common/State.h"
#include "common/WebAddresses.h"

namespace dialogs {

std::string PercentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string LoginPageUrl(std::string_view user, std::string_view password, std::string_view clientCode) {
    return mdlGenel::LoginPageUrl() + "?username=" + PercentEncode(user) +
           "&password=" + PercentEncode(password) + "&company=" + PercentEncode(clientCode);
}

std::string SupportPageUrl(std::string_view gatewayKind, std::string_view user, std::string_view password,
                           std::string_view clientCode) {
    if (gatewayKind == mdlGenel::GatewayTavrilo) {
        return LoginPageUrl(user, password, clientCode);
    }
    return mdlGenel::ProductWebUrl();
}

} // namespace dialogs
