#pragma once

// The maker's web pages the Support form opens.

#include <string>
#include <string_view>

namespace dialogs {

// The maker's web site when TAVRILO_WEB_URL does not name another.
inline constexpr const char* kDefaultWebUrl = "https://www.tavrilo.example";
inline constexpr const char* kLoginPagePath = "/sms/login.asp";

// TAVRILO_WEB_URL when set and not empty, otherwise the default.
std::string ProductWebUrl();

// The site's host (and port, when one is given) as the user reads it: no scheme, credentials or path.
std::string ProductWebAddress();

// Every byte outside the unreserved characters (letters, digits, "-", ".", "_", "~") as %XX.
std::string PercentEncode(std::string_view text);

// The web login page on the site's host, always over HTTPS because its query carries the password, with the
// three values percent-encoded so that an "&" or "#" in a password cannot cut the query.
std::string LoginPageUrl(std::string_view user, std::string_view password, std::string_view clientCode);

// What the Support form opens: the login page for "Tavrilo", the web site itself for any other gateway.
std::string SupportPageUrl(std::string_view gatewayKind, std::string_view user, std::string_view password,
                           std::string_view clientCode);

} // namespace dialogs
