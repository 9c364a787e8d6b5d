/*
 * Builds the support page a browser opens: for the Tavrilo gateway, an HTML form that posts the
 * user name, password and client code to the login page as soon as it loads. The page is written
 * to a file only this user can read, under the runtime directory or a per-user 0700 directory in
 * the temporary directory. Each file is recorded in a process-wide set; RemovePrivatePageLater
 * deletes it after a lifetime, and anything left goes when RemovePrivatePages runs or the set is
 * destroyed at exit. Other gateways get the product address, and a page that cannot be written
 * gives the plain login address.
 */
#include "dialogs/WebPages.h"

#include "common/State.h"
#include "common/WebAddresses.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <system_error>

namespace dialogs {

namespace {

std::runtime_error systemError(const std::string& what, int error) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

// The private pages not yet removed. Whatever is left when the program ends (or the add-in's library is
// unloaded) goes then.
class PendingPages {
public:
    ~PendingPages() { removeAll(); }

    void add(const std::filesystem::path& page) { m_pages.insert(page); }

    // Only recorded pages are deleted, and each at most once, so a timer that fires after
    // removeAll does nothing.
    void remove(const std::filesystem::path& page) {
        if (m_pages.erase(page) > 0) {
            std::error_code ignored;
            std::filesystem::remove(page, ignored);
        }
    }

    void removeAll() {
        for (const auto& page : m_pages) {
            std::error_code ignored;
            std::filesystem::remove(page, ignored);
        }
        m_pages.clear();
    }

private:
    std::set<std::filesystem::path> m_pages;
};

PendingPages& pendingPages() {
    // A function-local static: created on first use, destroyed at program end, when its destructor
    // removes every page still recorded.
    static PendingPages pages;
    return pages;
}

// Our own directory under the temporary directory: made 0700, or taken only when it is a real directory of
// ours that nobody else can enter (another user could have made it first to read what we put there).
std::filesystem::path ownTemporaryDirectory() {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        throw std::runtime_error("no temporary directory: " + ec.message());
    }
    // The directory name carries the effective user id, so each user gets a separate one.
    const std::filesystem::path dir = temp / ("tavrilo-" + std::to_string(::geteuid()));
    if (::mkdir(dir.c_str(), 0700) == 0) {
        return dir;
    }
    if (errno != EEXIST) {
        throw systemError("cannot make " + dir.string(), errno);
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this name fails the directory test below.
    if (::lstat(dir.c_str(), &st) != 0) {
        throw systemError("cannot read " + dir.string(), errno);
    }
    // Any permission bit for group or others refuses the directory, as does an owner other than
    // us.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        throw std::runtime_error(dir.string() + " is not a private directory of this user");
    }
    return dir;
}

} // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // Both quote kinds are escaped, so a value cannot end the double-quoted attribute it is
        // written into: a"b becomes a&quot;b.
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string LoginFormPage(std::string_view user, std::string_view password, std::string_view clientCode) {
    std::string html = "<!DOCTYPE html>\n"
                       "<html lang=\"tr\">\n"
                       "<head>\n"
                       "<meta charset=\"utf-8\">\n"
                       "<meta name=\"referrer\" content=\"no-referrer\">\n"
                       "<title>Tavrilo</title>\n"
                       "</head>\n"
                       "<body onload=\"document.getElementById('login').submit()\">\n"
                       "<form id=\"login\" method=\"post\" action=\"";
    html += HtmlEscape(mdlGenel::LoginPageUrl());
    html += "\" accept-charset=\"UTF-8\">\n";
    const std::pair<const char*, std::string_view> fields[] = {
        {"username", user}, {"password", password}, {"company", clientCode}};
    for (const auto& [name, value] : fields) {
        html += "<input type=\"hidden\" name=\"";
        html += name;
        html += "\" value=\"";
        html += HtmlEscape(value);
        html += "\">\n";
    }
    html += "<p>Tavrilo web sayfasına giriş yapılıyor...</p>\n"
            "<button type=\"submit\">Giriş</button>\n"
            "</form>\n"
            "</body>\n"
            "</html>\n";
    return html;
}

std::filesystem::path PrivatePageDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it holds an absolute path; otherwise the per-user
    // temporary directory is used.
    if (runtime != nullptr && runtime[0] == '/') {
        return runtime;
    }
    return ownTemporaryDirectory();
}

std::filesystem::path WritePrivatePage(std::string_view html) {
    std::string name = (PrivatePageDirectory() / "tavrilo-login-XXXXXX.html").string();
    // mkostemps makes the file new (never an existing one or a link's target) with mode 0600.
    const int fd = ::mkostemps(name.data(), 5, O_CLOEXEC);
    if (fd < 0) {
        throw systemError("cannot make a page in " + PrivatePageDirectory().string(), errno);
    }
    int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    // Short writes continue from where they stopped, and EINTR retries; the loop ends on the first
    // other error.
    for (std::size_t written = 0; error == 0 && written < html.size();) {
        const ssize_t n = ::write(fd, html.data() + written, html.size() - written);
        if (n < 0 && errno != EINTR) {
            error = errno;
        } else if (n > 0) {
            written += static_cast<std::size_t>(n);
        }
    }
    // A failed close is reported only when no earlier error was recorded, so the first cause is
    // kept.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(name.c_str());
        throw systemError("cannot write " + name, error);
    }
    return name;
}

void RemovePrivatePageLater(const std::filesystem::path& page, std::chrono::milliseconds lifetime) {
    // The page is recorded before any timer, so without an application object it is still removed
    // at exit.
    pendingPages().add(page);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The timer belongs to the application object, and the lambda keeps its own copy of the
        // path.
        QTimer::singleShot(lifetime, app, [page] { pendingPages().remove(page); });
    }
}

void RemovePrivatePages() {
    pendingPages().removeAll();
}

SupportPage SupportPageFor(std::string_view gatewayKind, std::string_view user, std::string_view password,
                           std::string_view clientCode) {
    if (gatewayKind != mdlGenel::GatewayTavrilo) {
        return {mdlGenel::ProductWebUrl(), {}};
    }
    try {
        SupportPage page;
        page.file = WritePrivatePage(LoginFormPage(user, password, clientCode));
        // QUrl::fromLocalFile gives a file URL, and toEncoded percent-encodes it for the browser.
        page.url = QUrl::fromLocalFile(QString::fromStdString(page.file.string())).toEncoded().toStdString();
        return page;
    } catch (const std::exception&) {
        // Without a private page the user logs in on the page itself.
        return {mdlGenel::LoginPageUrl(), {}};
    }
}

} // namespace dialogs
