/*
 * Reads the product URL from TAVRILO_WEB_URL, or the built-in default when unset or empty, and
 * reduces it to host and port for display.
 */
#include "addin/WebAddress.h"

#include <algorithm>
#include <cstdlib>

namespace addin {

std::string ProductWebUrl() {
    const char* url = std::getenv("TAVRILO_WEB_URL");
    return url != nullptr && *url != '\0' ? std::string(url) : std::string(kDefaultWebUrl);
}

std::string ProductWebAddress() {
    std::string address = ProductWebUrl();
    if (const auto scheme = address.find("://"); scheme != std::string::npos) {
        address.erase(0, scheme + 3);
    }
    address.erase(std::min(address.find_first_of("/?#"), address.size()));
    if (const auto credentials = address.rfind('@'); credentials != std::string::npos) {
        address.erase(0, credentials + 1);
    }
    return address;
}

} // namespace addin
