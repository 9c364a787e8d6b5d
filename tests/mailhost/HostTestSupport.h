#pragma once

// What the mail host's tests share: the one QApplication, environment overrides, and real clicks on the
// window's widgets.

#include "mailhost/CommandBars.h"
#include "mailhost/ExplorerWindow.h"
#include "mailhost/MailHost.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace mailhost_test {

// The one QApplication of the test program, made on first use. It is deleted when the tests end, before
// the program's static objects go: Qt's own exit routines need them.
QApplication& qtApp();

// Sets (or with nullopt unsets) an environment variable for the life of the object.
class EnvOverride {
public:
    EnvOverride(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvOverride() {
        if (m_old) {
            setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A host in-process on a fresh store, configuration and log folder.
class HostTest : public ::testing::Test {
protected:
    HostTest() { qtApp(); }
    ~HostTest() override { host.reset(); }

    void startHost(int explorers = 1, bool automation = false) {
        mailhost::HostOptions options;
        options.storeDir = dir / "store";
        options.explorers = explorers;
        options.automation = automation;
        host = std::make_unique<mailhost::MailHost>(options);
        host->start();
    }

    mailhost::ExplorerWindow& window(int index = 0) {
        mailhost::ExplorerWindow* found = host->explorer(index);
        if (found == nullptr) {
            throw std::runtime_error("no explorer window " + std::to_string(index));
        }
        return *found;
    }

    host::CommandBars& bars(int index = 0) { return window(index).commandBars(); }

    // The lines a test plug-in has recorded.
    std::vector<std::string> logOf(const std::string& progId) const {
        std::vector<std::string> lines;
        std::ifstream in(dir / (progId + ".log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    testing_support::TempDir dir;
    EnvOverride config{"XDG_CONFIG_HOME", (dir / "config").string()};
    EnvOverride log{"MAILHOST_TEST_LOG_DIR", dir.path().string()};
    std::unique_ptr<mailhost::MailHost> host;
};

// The texts of a widget's actions in order, separators as "|", mnemonics removed.
inline std::vector<std::string> actionTexts(const QWidget& widget) {
    std::vector<std::string> texts;
    for (QAction* action : widget.actions()) {
        texts.push_back(action->isSeparator() ? "|" : action->text().remove('&').toStdString());
    }
    return texts;
}

inline QToolBar* toolbar(mailhost::ExplorerWindow& window, const QString& name) {
    return window.findChild<QToolBar*>(name);
}

// The tool button showing the control with that caption on the named toolbar, or nullptr.
inline QToolButton* toolButton(mailhost::ExplorerWindow& window, const QString& bar, const QString& caption) {
    QToolBar* found = toolbar(window, bar);
    if (found == nullptr) {
        return nullptr;
    }
    for (QAction* action : found->actions()) {
        if (action->text() == caption) {
            return qobject_cast<QToolButton*>(found->widgetForAction(action));
        }
    }
    return nullptr;
}

// Clicks a tool button with the mouse.
inline void click(QToolButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Opens a menu of the menu bar and clicks one of its entries with the mouse.
inline void clickMenuEntry(mailhost::ExplorerWindow& window, const QString& menuTitle, const QString& entry) {
    QMenu* menu = nullptr;
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text().remove('&') == menuTitle && action->menu() != nullptr) {
            menu = action->menu();
        }
    }
    ASSERT_NE(menu, nullptr) << menuTitle.toStdString();
    QAction* target = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text().remove('&') == entry) {
            target = action;
        }
    }
    ASSERT_NE(target, nullptr) << entry.toStdString();
    menu->popup(window.mapToGlobal(QPoint(0, 0)));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(target).center());
}

// Clicks a menu entry that opens a modal dialog, hands the dialog to `look` once it is up, then closes it.
inline void clickMenuEntryForDialog(mailhost::ExplorerWindow& window, const QString& menuTitle,
                                    const QString& entry, const std::function<void(QDialog&)>& look) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            seen = true;
            look(*dialog);
            dialog->reject();
        }
    });
    clickMenuEntry(window, menuTitle, entry);
    EXPECT_TRUE(seen) << "no dialog opened from " << entry.toStdString();
}

} // namespace mailhost_test
