#include "dialogs/WebPages.h"

#include "common/State.h"

#include <algorithm>
#include <cstdlib>

namespace dialogs {

namespace {

// "host[:port]" of a URL, without credentials.
std::string hostAndPort(std::string url) {
    if (const auto scheme = url.find("://"); scheme != std::string::npos) {
        url.erase(0, scheme + 3);
    }
    url.erase(std::min(url.find_first_of("/?#"), url.size()));
    if (const auto credentials = url.rfind('@'); credentials != std::string::npos) {
        url.erase(0, credentials + 1);
    }
    return url;
}

} // namespace

std::string ProductWebUrl() {
    const char* url = std::getenv("TAVRILO_WEB_URL");
    return url != nullptr && *url != '\0' ? std::string(url) : std::string(kDefaultWebUrl);
}

std::string ProductWebAddress() {
    return hostAndPort(ProductWebUrl());
}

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
    return "https://" + hostAndPort(ProductWebUrl()) + kLoginPagePath + "?username=" + PercentEncode(user) +
           "&password=" + PercentEncode(password) + "&company=" + PercentEncode(clientCode);
}

std::string SupportPageUrl(std::string_view gatewayKind, std::string_view user, std::string_view password,
                           std::string_view clientCode) {
    if (gatewayKind == mdlGenel::GatewayTavrilo) {
        return LoginPageUrl(user, password, clientCode);
    }
    return ProductWebUrl();
}

} // namespace dialogs
