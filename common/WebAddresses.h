#pragma once

// Every address of the remote services: the message center, the incoming-SMS service and the maker's web
// site with its pages. Each base has a default under the reserved .example domain and an environment
// variable that overrides it (the demo and the tests point them at a local smscenter); a variable set to an
// empty text counts as unset.
//
//   TAVRILO_CENTER_URL   the message center: base + "/sms/com.korvan"
//   TAVRILO_COLVANE_URL  the incoming-SMS service: base + "/colvane.asp"
//   TAVRILO_WEB_URL      the web site as given; the login page "/sms/login.asp" on its host, over its own
//                        scheme; the advert page "/reklam/?prm=Tavrilo" on its host, over plain HTTP
//
// A path joins a base with exactly one slash between them, whatever slashes the base ends with.

#include <cstdlib>
#include <string>
#include <string_view>

namespace mdlGenel {

inline constexpr const char* kCenterUrlVariable = "TAVRILO_CENTER_URL";
inline constexpr const char* kColvaneUrlVariable = "TAVRILO_COLVANE_URL";
inline constexpr const char* kWebUrlVariable = "TAVRILO_WEB_URL";

// Scheme and host of the message center when TAVRILO_CENTER_URL names none.
inline constexpr const char* kDefaultCenterUrl = "https://sms.tavrilo.example";
// The incoming-SMS service, over plain HTTP, when TAVRILO_COLVANE_URL names none.
inline constexpr const char* kDefaultColvaneUrl = "http://colvane.tavrilo.example";
// The maker's web site when TAVRILO_WEB_URL names none.
inline constexpr const char* kDefaultWebSiteUrl = "https://www.tavrilo.example";

inline constexpr const char* kCenterPath = "/sms/com.korvan";
inline constexpr const char* kColvanePath = "/colvane.asp";
inline constexpr const char* kAdvertPathAndQuery = "/reklam/?prm=Tavrilo";
inline constexpr const char* kLoginPagePath = "/sms/login.asp";

namespace web {

// The variable's value when it is set and not empty, otherwise the fallback.
inline std::string baseFromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

// `base` with every trailing slash dropped, then `path` (which starts with a slash).
inline std::string joinPath(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    std::string url(base);
    url += path;
    return url;
}

// The scheme of a URL ("http", "https"), empty when it names none.
inline std::string schemeOf(std::string_view url) {
    const auto end = url.find("://");
    return end == std::string_view::npos ? std::string() : std::string(url.substr(0, end));
}

// The host of a URL and its port when one is given ("host[:port]"), without scheme, credentials or path.
inline std::string hostAndPortOf(std::string_view url) {
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
    }
    url = url.substr(0, url.find_first_of("/?#"));
    if (const auto credentials = url.rfind('@'); credentials != std::string_view::npos) {
        url.remove_prefix(credentials + 1);
    }
    return std::string(url);
}

} // namespace web

// Where every request of the internet gateway is posted.
inline std::string MessageCenterUrl() {
    return web::joinPath(web::baseFromEnvironment(kCenterUrlVariable, kDefaultCenterUrl), kCenterPath);
}

// The incoming-SMS service's page.
inline std::string ColvaneUrl() {
    return web::joinPath(web::baseFromEnvironment(kColvaneUrlVariable, kDefaultColvaneUrl), kColvanePath);
}

// The maker's web site as it is opened: TAVRILO_WEB_URL as given, otherwise the default.
inline std::string ProductWebUrl() {
    return web::baseFromEnvironment(kWebUrlVariable, kDefaultWebSiteUrl);
}

// The web site's address as the user reads it: its host (and port, when one is given), without scheme,
// credentials or path.
inline std::string ProductWebAddress() {
    return web::hostAndPortOf(ProductWebUrl());
}

// The web login page, without any query: the site's host over the site's own scheme (HTTPS when the address
// names none).
inline std::string LoginPageUrl() {
    const std::string site = ProductWebUrl();
    const std::string scheme = web::schemeOf(site);
    return (scheme.empty() ? std::string("https") : scheme) + "://" + web::hostAndPortOf(site) +
           kLoginPagePath;
}

// The advert page of the send and report forms: the web site's host (and port), over plain HTTP.
inline std::string AdvertPageUrl() {
    return "http://" + web::hostAndPortOf(ProductWebUrl()) + kAdvertPathAndQuery;
}

} // namespace mdlGenel
