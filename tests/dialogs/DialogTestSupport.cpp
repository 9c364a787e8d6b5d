/*
 * Keeps the test program's one QApplication, made on first call to app(), and a global test
 * environment that, once all tests end, destroys unloaded forms and then deletes that application.
 */
#include "DialogTestSupport.h"

#include "common/FormRegistry.h"

namespace dialogtest {

namespace {

QApplication* application = nullptr;

class QtEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        forms::DestroyUnloadedForms();
        delete application;
        application = nullptr;
    }
};

const ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QApplication& app() {
    // Static, because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "test_dialogs";
    static char* argv[] = {name, nullptr};
    if (application == nullptr) {
        application = new QApplication(argc, argv);
    }
    return *application;
}

} // namespace dialogtest
