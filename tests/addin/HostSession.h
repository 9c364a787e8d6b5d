#pragma once

// The mail host made in-process for the add-in's tests: its application object over a real store in a
// temporary folder, explorer windows offscreen, the add-in's database template copied beside a stand-in
// library folder and the user's database made in a data folder of the test, message boxes recorded, and
// stand-ins registered for the add-in's forms (in place of the real ones unless a test asks for those) so
// that loading and unloading them can be watched.

#include "addin/Client.h"
#include "common/FormRegistry.h"
#include "common/MsgBox.h"
#include "common/State.h"
#include "hostapi/HostApi.h"
#include "mailhost/AddInManager.h"
#include "mailhost/ExplorerWindow.h"
#include "mailhost/HostApplication.h"
#include "mailhost/MailStoreView.h"
#include "mailhost/store/MailStore.h"

#include "support/DataHome.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// Made on first use and destroyed once every test has run, before the program's exit handlers: the
// plug-in modules the tests load stay loaded to the end, and Qt's clean-up must not run after theirs.
class QtEnvironment final : public ::testing::Environment {
public:
    static QApplication& app() {
        static int argc = 1;
        static char name[] = "test_addin";
        static char* argv[] = {name, nullptr};
        if (s_app == nullptr) {
            s_app = new QApplication(argc, argv);
        }
        return *s_app;
    }
    void TearDown() override {
        delete s_app;
        s_app = nullptr;
    }

private:
    static inline QApplication* s_app = nullptr;
};

inline ::testing::Environment* const g_qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

inline QApplication& qtApp() {
    return QtEnvironment::app();
}

struct ShownBox {
    std::string text;
    int style = 0;
    std::string title;
    bool operator==(const ShownBox&) const = default;
};

inline void PrintTo(const ShownBox& box, std::ostream* out) {
    *out << "{\"" << box.text << "\", " << box.style << ", \"" << box.title << "\"}";
}

// What the add-in's stand-in forms saw: "load NAME" and "unload NAME", in order.
inline std::vector<std::string>& formEvents() {
    static std::vector<std::string> events;
    return events;
}

class StandInForm final : public QWidget {
public:
    explicit StandInForm(std::string name) : m_name(std::move(name)) {
        formEvents().push_back("load " + m_name);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        formEvents().push_back("unload " + m_name);
        event->accept();
    }

private:
    std::string m_name;
};

// One bar's controls as the add-in set them.
struct ControlView {
    int type = 0;
    std::string caption;
    std::string tag;
    int face = 0;
    bool beginGroup = false;
    std::string tooltip;
    int style = 0;
    int hyperlinkType = 0;
    bool enabled = true;
    bool temporary = false;
    bool operator==(const ControlView&) const = default;
};

inline void PrintTo(const ControlView& c, std::ostream* out) {
    *out << "{type " << c.type << ", \"" << c.caption << "\", tag \"" << c.tag << "\", face " << c.face
         << ", group " << c.beginGroup << ", tip \"" << c.tooltip << "\", style " << c.style << ", link "
         << c.hyperlinkType << ", enabled " << c.enabled << ", temporary " << c.temporary << "}";
}

inline std::vector<ControlView> viewControls(host::CommandBarControls& controls) {
    std::vector<ControlView> views;
    for (int i = 1; i <= controls.count(); ++i) {
        const auto control = controls.item(i);
        ControlView view;
        view.type = control->type();
        view.caption = control->caption();
        view.tag = control->tag();
        view.beginGroup = control->beginGroup();
        view.tooltip = control->tooltipText();
        view.enabled = control->enabled();
        view.temporary = control->temporary();
        if (view.type == host::ControlButton) {
            view.face = control->faceId();
            view.style = control->style();
            view.hyperlinkType = control->hyperlinkType();
        }
        views.push_back(view);
    }
    return views;
}

inline std::vector<std::string> captions(host::CommandBarControls& controls) {
    std::vector<std::string> names;
    for (int i = 1; i <= controls.count(); ++i) {
        names.push_back(controls.item(i)->caption());
    }
    return names;
}

inline std::vector<std::string> subfolderNames(host::Folder& folder) {
    std::vector<std::string> names;
    for (int i = 1; i <= folder.folders().count(); ++i) {
        names.push_back(folder.folders().item(i)->name());
    }
    return names;
}

inline host::CustomArray customWith(host::Variant elementOne) {
    return host::CustomArray{1, {std::move(elementOne)}};
}

class HostSession : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        mdlGenel::ResetState();
        formEvents().clear();
        m_dir = std::make_unique<TempDir>();
        std::filesystem::create_directory(dir() / "addin");
        std::filesystem::copy_file(std::filesystem::path(TAVRILO_ADDIN_DIR) / "bronteks.db",
                                   dir() / "addin" / "bronteks.db");
        mdlGenel::SetAddinFolder(dir() / "addin");
        m_dataHome = std::make_unique<testing_support::DataHome>(dir() / "data");
        m_previousBox =
            SetMsgBoxFunction([this](const std::string& text, int style, const std::string& title) {
                m_boxes.push_back({text, style, title});
                return static_cast<int>(vbOK);
            });
        registerStandIns();
    }

    // Stand-ins for every form of the add-in, in place of whatever was registered.
    static void registerStandIns() {
        for (const char* name : addin::kFormUnloadOrder) {
            forms::RegisterForm(name, [name] { return std::make_unique<StandInForm>(name); });
        }
    }

    void TearDown() override {
        // The add-in goes before the host, as the host unloads it before it closes.
        m_client.reset();
        // Windows closed during the test are deleted from the event loop, and they still reach the
        // application object while they go: let them go before it does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_store.reset();
        m_app.reset();
        forms::DestroyUnloadedForms();
        for (const char* name : addin::kFormUnloadOrder) {
            forms::UnregisterForm(name);
        }
        SetMsgBoxFunction(m_previousBox);
        mdlGenel::ResetState();
        mdlGenel::SetAddinFolder({});
        m_dataHome.reset();
    }

    // A fresh host, folder and add-in state for the next case of a table.
    void restart() {
        TearDown();
        SetUp();
    }

    const std::filesystem::path& dir() const { return m_dir->path(); }
    // The user's database the add-in works on.
    std::filesystem::path userDatabase() const { return m_dataHome->database(); }

    // The host with its store (or none) and that many explorer windows; the last opened is the active one.
    void openHost(int explorers, bool withStore = true) {
        if (withStore) {
            m_store = mailstore::MailStore::open(dir() / "store");
            m_app = std::make_shared<mailhost::HostApplication>(
                std::make_shared<mailhost::MailStoreView>(m_store));
        } else {
            m_app = std::make_shared<mailhost::HostApplication>(nullptr);
        }
        for (int i = 0; i < explorers; ++i) {
            m_app->openExplorer();
        }
    }

    // Connects a fresh Client as the host does, with that element 1 of `custom`.
    void connect(host::Variant elementOne = 1LL) {
        m_client = std::make_unique<addin::Client>();
        m_client->OnConnection(m_app, host::ConnectStartup, m_record, customWith(std::move(elementOne)));
        // Connecting registers the add-in's real forms; the lifecycle is watched through the stand-ins.
        if (!m_realForms) {
            registerStandIns();
        }
    }

    host::CommandBars& bars() { return m_app->activeExplorer()->commandBars(); }
    host::CommandBars& bars(host::Explorer& explorer) { return explorer.commandBars(); }

    static bool hasBar(host::CommandBars& bars, const std::string& name) {
        try {
            bars.item(name);
            return true;
        } catch (const host::HostError&) {
            return false;
        }
    }

    std::vector<std::string> menuBarCaptions() { return captions(bars().item("Menu Bar")->controls()); }

    host::Folder& defaultFolder(int kind) { return *m_store->getDefaultFolder(kind); }

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<testing_support::DataHome> m_dataHome;
    std::shared_ptr<mailstore::MailStore> m_store;
    std::shared_ptr<mailhost::HostApplication> m_app;
    mailhost::AddInRecord m_record{mailhost::AddInRegistration{}};
    std::unique_ptr<addin::Client> m_client;
    // Keep the forms the add-in registers as it connects, in place of the stand-ins.
    bool m_realForms = false;
    std::vector<ShownBox> m_boxes;
    MsgBoxFunction m_previousBox;
    const host::CustomArray m_none{};
};

} // namespace testing_support
