#pragma once

// One QApplication for a whole test program: made before the first test, deleted after the last, while
// Qt's own statics are still there. Include it in exactly one source file of the program.

#include <QApplication>

#include <gtest/gtest.h>

namespace testing_support {

class QtTestApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tavrilo-test";
        static char* argv[] = {name, nullptr};
        m_application = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete m_application;
        m_application = nullptr;
    }

private:
    QApplication* m_application = nullptr;
};

inline const ::testing::Environment* const g_qtTestApplication =
    ::testing::AddGlobalTestEnvironment(new QtTestApplication);

} // namespace testing_support
