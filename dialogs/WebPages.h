#pragma once

// What the Support form hands to the browser. On the internet gateway that is a private local page which
// posts the account to the maker's web login page, so that the password never appears in a URL or on any
// command line (where every local user could read it), nor in the browser's history.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace dialogs {

// How long a private page waits for the browser to read it before it is removed.
inline constexpr std::chrono::milliseconds kPrivatePageLifetime{60000};

// The text with "&", "<", ">", '"' and "'" written as character references, for HTML text and attribute
// values alike.
std::string HtmlEscape(std::string_view text);

// A page that posts the three values as the form fields "username", "password" and "company" to the web
// login page as soon as it loads; its button does the same where scripts are off.
std::string LoginFormPage(std::string_view user, std::string_view password, std::string_view clientCode);

// Where private pages go: $XDG_RUNTIME_DIR when it names an absolute path, otherwise our own directory
// "tavrilo-UID" under the temporary directory, made with mode 0700 when missing and refused when it is not
// a directory of ours that only we can enter. Throws std::runtime_error.
std::filesystem::path PrivatePageDirectory();

// Writes `html` to a new file in PrivatePageDirectory() that only the user can read or write (mode 0600);
// its path. Throws std::runtime_error.
std::filesystem::path WritePrivatePage(std::string_view html);

// Removes `page` once `lifetime` has passed, on the user-interface thread's event loop; pages still waiting
// when the program ends are removed then.
void RemovePrivatePageLater(const std::filesystem::path& page,
                            std::chrono::milliseconds lifetime = kPrivatePageLifetime);

// Removes every private page still waiting, at once.
void RemovePrivatePages();

// What the Support form opens.
struct SupportPage {
    // The address for the desktop's opener; it never carries the password.
    std::string url;
    // The private page behind `url`, to be removed after use; empty when the address is a web page.
    std::filesystem::path file;
};

// For "Tavrilo" a private page logging the account in (written now), or the bare login page when no private
// page can be written; for any other gateway the web site itself.
SupportPage SupportPageFor(std::string_view gatewayKind, std::string_view user, std::string_view password,
                           std::string_view clientCode);

} // namespace dialogs
