/*
 * Creates, finds and opens the user's copy of the add-in database, and reads and writes its named
 * parameters. OpenLocalDatabase points the shared local connection at the path in the user's data
 * folder. Before opening, ensureUserCopy makes any missing folders with makeFolder and the file
 * with copyTemplate, which gives the copy its name only while that name is free. ReadParam and
 * WriteParam open the local database first and build their statements with SqlQuote.
 * OpenDalvestaDatabase reads its path through ReadParam, so it opens the local database too.
 */
#include "store/LocalStore.h"

#include "common/State.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace store {

namespace {

// Every failure in this file reaches the caller as a DbError whose text ends with the system's
// description of the errno value.
[[noreturn]] void fail(const std::string& what, int error) {
    throw db::DbError(what + ": " + std::strerror(error));
}

// Owns one descriptor and closes it on destruction. A negative value, as after a failed open or
// after release, owns nothing. Copying is deleted, so a descriptor is closed only once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool isFolder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes a folder and whatever of its parents is missing, each one for the user alone.
void makeFolder(const std::filesystem::path& folder) {
    std::filesystem::path at;
    // Walks the path one part at a time: for /a/b it checks /, then /a, then /a/b. It makes only
    // the missing parts and leaves the modes of existing folders as they are. EEXIST is let
    // through because another process may make the same folder in between.
    for (const auto& part : folder) {
        at /= part;
        if (!isFolder(at) && ::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            fail("Cannot make the folder '" + at.string() + "'", errno);
        }
    }
    // A part that exists as a file passes the loop with EEXIST, so the result is checked again
    // here. A file in the last place fails with ENOTDIR.
    if (!isFolder(folder)) {
        fail("Cannot make the folder '" + folder.string() + "'", ENOTDIR);
    }
}

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Copies the template to `target` under a temporary name in the same folder, flushes it to the disk and
// only then gives it its name, so that no one ever opens half a copy. The name is taken only while it is
// free: a copy made meanwhile by another run of the add-in stays as it is.
void copyTemplate(const std::filesystem::path& from, const std::filesystem::path& target) {
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        if (errno == ENOENT) {
            throw db::DbError("Could not find file '" + from.string() + "'.");
        }
        fail("Cannot read '" + from.string() + "'", errno);
    }
    const std::filesystem::path folder = target.parent_path();
    // The temporary file lies in the target's own folder, so the rename stays on one file system.
    // For bronteks.db the name is .bronteks.db.XXXXXX, and mkostemp fills in the six X's.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) {
        fail("Cannot write in the folder '" + folder.string() + "'", errno);
    }
    try {
        if (::fchmod(out.get(), 0600) != 0) {
            throw std::system_error(errno, std::generic_category());
        }
        std::array<char, 65536> buffer{};
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::system_error(errno, std::generic_category());
            }
            if (got == 0) {
                break;
            }
            writeAll(out.get(), buffer.data(), static_cast<std::size_t>(got));
        }
        // fsync comes first, so the data is on the disk before the name points at it. The
        // descriptor is released before close, so the destructor never closes it a second time,
        // whether close succeeds or not.
        if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
            throw std::system_error(errno, std::generic_category());
        }
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            // EINVAL or ENOSYS means the flag is unsupported, so a hard link is used instead. If
            // that link finds the name taken (EEXIST), the existing file stays. Either way the
            // temporary name is removed.
            if (errno == EINVAL || errno == ENOSYS) {
                // A file system without a rename that keeps the target: a hard link never replaces either.
                if (::link(temporary.c_str(), target.c_str()) != 0 && errno != EEXIST) {
                    throw std::system_error(errno, std::generic_category());
                }
                ::unlink(temporary.c_str());
            } else if (errno == EEXIST) {
                ::unlink(temporary.c_str());
            } else {
                throw std::system_error(errno, std::generic_category());
            }
        }
    } catch (const std::system_error& e) {
        ::unlink(temporary.c_str());
        // Any system error during the copy removes the temporary file first, then turns the
        // failure into a DbError.
        fail("Cannot copy '" + from.string() + "' to '" + target.string() + "'", e.code().value());
    }
    // The new name itself reaches the disk with the folder.
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0) {
        ::fsync(folderFd.get());
    }
}

// Makes the user's copy of the database from the template unless there is one.
void ensureUserCopy(const std::filesystem::path& path) {
    if (!path.is_absolute()) {
        throw db::DbError("No home folder to keep the database in: '" + path.string() + "'.");
    }
    struct stat info {};
    // Any entry under that name, even a folder or a dangling link, counts as the copy, so it is
    // never replaced. Only ENOENT goes on to copying; every other error fails.
    if (::lstat(path.c_str(), &info) == 0) {
        return;
    }
    if (errno != ENOENT) {
        fail("Cannot look at '" + path.string() + "'", errno);
    }
    makeFolder(path.parent_path());
    copyTemplate(LocalDatabaseTemplate(), path);
}

} // namespace

std::filesystem::path LocalDatabaseTemplate() {
    return mdlGenel::AddinFolder() / kLocalDbFile;
}

std::filesystem::path LocalDatabasePath() {
    return mdlGenel::UserDataFolder() / kLocalDbFile;
}

void OpenLocalDatabase() {
    db::Connection& connection = mdlGenel::LocalDb();
    if (connection.state() == db::ObjectState::Closed) {
        const std::filesystem::path path = LocalDatabasePath();
        // The connection string is set before the copy is made. If the copy fails, the connection
        // stays closed, so the next call tries again.
        connection.setConnectionString(db::connectionStringFor(path.string()));
        ensureUserCopy(path);
        connection.open();
    }
}

void OpenDalvestaDatabase() {
    db::Connection& connection = mdlGenel::DalvestaDb();
    if (connection.state() != db::ObjectState::Closed) {
        return;
    }
    // Every exception is swallowed here, including one from opening the local database inside
    // ReadParam.
    try {
        const std::string path = ReadParam("dalvesta_teldef_yolu");
        connection.setConnectionString(db::connectionStringFor(path));
        connection.open();
    } catch (const std::exception&) {
        // The address-book form sees the closed connection and says so itself.
    }
}

std::string SqlQuote(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 8);
    // For example, O'Neil becomes O''Neil. No other character changes, and the surrounding
    // apostrophes are up to the caller.
    for (const char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted;
}

std::string ReadParam(const std::string& name) {
    const std::string sql = "SELECT     deger "
                            "FROM   tbl_param "
                            "WHERE  parametre = '" +
                            SqlQuote(name) + "'";
    OpenLocalDatabase();
    db::Recordset rs;
    rs.open(sql, mdlGenel::LocalDb());
    if (rs.eof()) {
        return {};
    }
    return std::string(rs.field(0).text());
}

void WriteParam(const std::string& name, const std::string& value) {
    const std::string sql = "UPDATE    tbl_param "
                            "SET        deger = '" +
                            SqlQuote(value) +
                            "' "
                            "WHERE  parametre = '" +
                            SqlQuote(name) + "'";
    OpenLocalDatabase();
    mdlGenel::LocalDb().execute(sql);
}

} // namespace store
