/*
 * Registers the add-in with the host by writing a small key=value file under the user's
 * configuration folder, and unregisters it by deleting that file. RegisterAddin checks the library
 * path and writes the text from RegistrationText to a temporary file beside the target. It then
 * renames that file over the target, so the folder shows either the old file or the complete new
 * one.
 */
#include "addin/Registration.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace addin {

namespace {

std::filesystem::path homeFolder() {
    // A non-empty HOME wins; otherwise the password database entry of the real user id is used.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    throw std::runtime_error("No home folder for the registration of the add-in");
}

[[noreturn]] void failWithErrno(const std::string& what, const std::filesystem::path& path) {
    // errno is taken first, before building the message can change it.
    const int error = errno;
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// Writes all of the text to the descriptor, going on after short writes and interruptions.
void writeAll(int fd, const std::string& text, const std::filesystem::path& path) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        // A short write is not a failure: the loop advances past what was written and writes the
        // rest.
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno("Cannot write", path);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace

std::filesystem::path RegistrationFolder() {
    std::filesystem::path config;
    // By the XDG base directory rules a relative XDG_CONFIG_HOME is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        // Unset, empty or relative values fall back to HOME: HOME=/home/u gives
        // /home/u/.config/mailhost/addins.
        config = xdg;
    } else {
        config = homeFolder() / ".config";
    }
    return config / "mailhost" / "addins";
}

std::filesystem::path RegistrationFile() {
    return RegistrationFolder() / (std::string(kProgId) + ".ini");
}

std::string RegistrationText(const std::filesystem::path& library) {
    return std::string("FriendlyName=") + kFriendlyName + "\n" + "Description=" + kDescription + "\n" +
           "LoadBehavior=" + std::to_string(kLoadBehavior) + "\n" +
           "CommandLineSafe=" + std::to_string(kCommandLineSafe) + "\n" + "Path=" + library.string() + "\n";
}

void RegisterAddin(const std::filesystem::path& library) {
    if (library.empty()) {
        throw std::invalid_argument("No library path to register");
    }
    // Stored absolute and normalised: "lib/../x.so" from /opt becomes /opt/x.so.
    const std::filesystem::path path = std::filesystem::absolute(library).lexically_normal();
    // One value per line: a path that would break its line cannot be written.
    if (path.string().find_first_of("\r\n") != std::string::npos) {
        throw std::invalid_argument("The library path holds a line break: " + path.string());
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw std::invalid_argument("No library at " + path.string());
    }

    const std::filesystem::path folder = RegistrationFolder();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = RegistrationFile();
    std::string temporary = (folder / (target.filename().string() + ".XXXXXX")).string();
    // The temporary file lives in the target's folder, so the rename below stays within one file
    // system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        failWithErrno("Cannot create a file in", folder);
    }
    try {
        writeAll(fd, RegistrationText(path), temporary);
        // mkstemp makes the file readable by its owner only; 0644 opens it to reading by others
        // before it goes into place.
        if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
            failWithErrno("Cannot finish", temporary);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        // errno is restored after unlink so the message reports why close failed.
        errno = error;
        failWithErrno("Cannot finish", temporary);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        failWithErrno("Cannot replace", target);
    }
}

void UnregisterAddin() {
    const std::filesystem::path target = RegistrationFile();
    // A file already absent counts as unregistered, so unregistering twice succeeds.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        failWithErrno("Cannot remove", target);
    }
}

} // namespace addin
