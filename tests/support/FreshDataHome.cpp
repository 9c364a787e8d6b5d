// Linked into every test program: each test runs with XDG_DATA_HOME at a fresh temporary folder, removed
// after it. Whatever a test makes per user (the add-in's database first of all) starts empty for each test
// and never lands in the home of whoever runs the tests. A fixture may still set its own folder.

#include "support/DataHome.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FreshDataHome final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        m_folder = std::make_unique<testing_support::TempDir>();
        m_home = std::make_unique<testing_support::DataHome>(m_folder->path());
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        m_home.reset();
        m_folder.reset();
    }

private:
    std::unique_ptr<testing_support::TempDir> m_folder;
    std::unique_ptr<testing_support::DataHome> m_home;
};

[[maybe_unused]] const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDataHome);
    return true;
}();

} // namespace
