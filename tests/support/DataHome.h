#pragma once

// XDG_DATA_HOME pointed at a folder of the test's own for the life of the object, the old value put back
// after. The add-in keeps its database under it ($XDG_DATA_HOME/tavrilo/bronteks.db), so a test that runs
// the add-in never reads or writes the database of whoever runs the tests.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

class DataHome {
public:
    explicit DataHome(const std::filesystem::path& folder) : m_folder(folder) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            m_old = old;
        }
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() {
        if (m_old) {
            ::setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    // Where the add-in's own copy of its database is made.
    std::filesystem::path database() const { return m_folder / "tavrilo" / "bronteks.db"; }

private:
    std::filesystem::path m_folder;
    std::optional<std::string> m_old;
};

} // namespace testing_support
