/*
 * Keeps the single QApplication of the test run, made lazily by qtApp and deleted by a registered
 * gtest environment once all tests finish.
 */
#include "HostTestSupport.h"

namespace mailhost_test {

namespace {

QApplication* application = nullptr;

class QtEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        delete application;
        application = nullptr;
    }
};

const ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QApplication& qtApp() {
    // Static storage, because QApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "test_mailhost";
    static char* argv[] = {name, nullptr};
    if (application == nullptr) {
        application = new QApplication(argc, argv);
    }
    return *application;
}

} // namespace mailhost_test
