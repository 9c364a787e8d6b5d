#pragma once

#include <string>

namespace addin {

// The maker's web site when TAVRILO_WEB_URL does not name another.
inline constexpr const char* kDefaultWebUrl = "https://www.tavrilo.example";

// The maker's web site: TAVRILO_WEB_URL when set and not empty, otherwise the default.
std::string ProductWebUrl();

// The product's web address as the user reads it: the site's host (and port, when one is given),
// without scheme, credentials or path.
std::string ProductWebAddress();

} // namespace addin
