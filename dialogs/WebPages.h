#pragma once

// The maker's web pages the Support form opens. The addresses themselves come from common/WebAddresses.h.

#include <string>
#include <string_view>

namespace dialogs {

// Every byte outside the unreserved characters (letters, digits, "-", ".", "_", "~") as %XX.
std::string PercentEncode(std::string_view text);

// The web login page with the three values percent-encoded so that an "&" or "#" in a password cannot cut
// the query.
std::string LoginPageUrl(std::string_view user, std::string_view password, std::string_view clientCode);

// What the Support form opens: the login page for "Tavrilo", the web site itself for any other gateway.
std::string SupportPageUrl(std::string_view gatewayKind, std::string_view user, std::string_view password,
                           std::string_view clientCode);

} // namespace dialogs
