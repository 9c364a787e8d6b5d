#pragma once

// The addresses of the message center and the maker's web site. Each has a default under the reserved
// .example domain and an environment variable that overrides it (the demo and the tests point them at a
// local smscenter).

#include <cstdlib>
#include <string>

namespace mdlGenel {

// Scheme and host of the message center when TAVRILO_CENTER_URL names none.
inline constexpr const char* kDefaultCenterUrl = "https://sms.tavrilo.example";
// The maker's web site when TAVRILO_WEB_URL names none.
inline constexpr const char* kDefaultWebSiteUrl = "https://www.tavrilo.example";

inline constexpr const char* kCenterPath = "/sms/com.korvan";
inline constexpr const char* kAdvertPathAndQuery = "/reklam/?prm=Tavrilo";

namespace detail {
// The variable's value when it is set and not empty, otherwise the fallback; one trailing slash dropped so
// that a path can be appended.
inline std::string urlFromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    std::string url = value != nullptr && *value != '\0' ? value : fallback;
    if (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}
} // namespace detail

// Where every request of the internet gateway is posted.
inline std::string MessageCenterUrl() {
    return detail::urlFromEnvironment("TAVRILO_CENTER_URL", kDefaultCenterUrl) + kCenterPath;
}

// The advert page of the send and report forms: the web site's host (and port), always over plain HTTP.
inline std::string AdvertPageUrl() {
    std::string host = detail::urlFromEnvironment("TAVRILO_WEB_URL", kDefaultWebSiteUrl);
    if (const auto scheme = host.find("://"); scheme != std::string::npos) {
        host.erase(0, scheme + 3);
    }
    if (const auto pathStart = host.find_first_of("/?#"); pathStart != std::string::npos) {
        host.erase(pathStart);
    }
    if (const auto credentials = host.rfind('@'); credentials != std::string::npos) {
        host.erase(0, credentials + 1);
    }
    return "http://" + host + kAdvertPathAndQuery;
}

} // namespace mdlGenel
