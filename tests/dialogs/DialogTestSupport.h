#pragma once

// What the dialog tests share: the one application object, recorded message boxes, a fixed clock and the
// program-wide state put back after each test.

#include "common/Clock.h"
#include "common/MsgBox.h"
#include "common/State.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace dialogtest {

// The one QApplication of the test program, made on first use and deleted when the tests end, before the
// statics of Qt's test library go.
QApplication& app();

struct RecordedBox {
    std::string text;
    int style;
    std::string title;
};

// Answers every message box with its first button and keeps it; `onShow` runs while the box would be up.
class MsgBoxRecorder {
public:
    MsgBoxRecorder() {
        m_previous = SetMsgBoxFunction([this](const std::string& text, int style, const std::string& title) {
            boxes.push_back({text, style, title});
            if (onShow) {
                onShow();
            }
            return (style & 0x0F) == vbYesNo ? vbYes : vbOK;
        });
    }
    ~MsgBoxRecorder() { SetMsgBoxFunction(m_previous); }
    MsgBoxRecorder(const MsgBoxRecorder&) = delete;
    MsgBoxRecorder& operator=(const MsgBoxRecorder&) = delete;

    std::vector<RecordedBox> boxes;
    std::function<void()> onShow;

private:
    MsgBoxFunction m_previous;
};

// True when no byte sequence of `secret` is in the file or its journals.
inline bool fileLacks(const std::filesystem::path& file, const std::string& secret) {
    for (const char* suffix : {"", "-journal", "-wal"}) {
        std::ifstream in(file.string() + suffix, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(secret) != std::string::npos) {
            return false;
        }
    }
    return true;
}

// Sets an environment variable (or removes it) for the life of the object.
class EnvOverride {
public:
    EnvOverride(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvOverride() {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A child of `parent` by object name and type; fails the test when there is none.
template <typename T> T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no control " << name;
    return found;
}

// The account state and counters, as a test found them.
struct SavedState {
    std::string kind = mdlGenel::GatewayKind;
    std::string url = mdlGenel::GatewayUrl;
    std::string user = mdlGenel::AccountUser;
    std::string password = mdlGenel::AccountPassword;
    std::string clientCode = mdlGenel::AccountClientCode;
    std::string saveFlag = mdlGenel::AccountSaveFlag;
    std::int32_t total = mdlGenel::ToplamKayit;
    std::int32_t processed = mdlGenel::IslenenKayit;
    ~SavedState() {
        mdlGenel::GatewayKind = kind;
        mdlGenel::GatewayUrl = url;
        mdlGenel::AccountUser = user;
        mdlGenel::AccountPassword = password;
        mdlGenel::AccountClientCode = clientCode;
        mdlGenel::AccountSaveFlag = saveFlag;
        mdlGenel::ToplamKayit = total;
        mdlGenel::IslenenKayit = processed;
    }
};

} // namespace dialogtest
