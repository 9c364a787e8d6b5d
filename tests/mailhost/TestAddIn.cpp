// A small plug-in for the host's tests. It records every call it gets, one line each, in
// $MAILHOST_TEST_LOG_DIR/<ProgId>.log, and uses the host as an add-in does: a toolbar with a tagged button
// on the active explorer, the explorer's Close event, the explorer list. Built several times:
// TEST_FAILURE 1 throws from OnConnection, 2 throws a non-standard exception from OnStartupComplete;
// TEST_NO_CREATE leaves out the entry point that makes the connection object.

#include "hostapi/HostApi.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Opens the file, appends one line and closes it again on every call, so each line is on disk
// before the next call. With MAILHOST_TEST_LOG_DIR unset, nothing is written and no error is
// raised.
void record(const std::string& line) {
    const char* folder = std::getenv("MAILHOST_TEST_LOG_DIR");
    if (folder != nullptr) {
        std::ofstream(std::filesystem::path(folder) / (std::string(TEST_PROG_ID) + ".log"), std::ios::app)
            << line << "\n";
    }
}

// Turns element 1 of the custom array into log text: its number when it holds a long long, "other"
// for any other variant type, and "none" when the host throws HostError for that index.
std::string element1(const host::CustomArray& custom) {
    try {
        const host::Variant& value = custom.element(1);
        if (const auto* number = std::get_if<long long>(&value)) {
            return std::to_string(*number);
        }
        return "other";
    } catch (const host::HostError&) {
        return "none";
    }
}

class Recorder final : public host::AddInConnection {
public:
    void OnConnection(const std::shared_ptr<host::Application>& application, int connectMode,
                      host::AddInInstance& addInInst, const host::CustomArray& custom) override {
        // Logged before the TEST_FAILURE check, so a refused connection still leaves its line in
        // the log.
        record("OnConnection mode=" + std::to_string(connectMode) + " custom1=" + element1(custom));
        if (TEST_FAILURE == 1) {
            throw std::runtime_error("refused by the test add-in");
        }
        // Reached only when the connection is not refused; the toolbar, button and both
        // subscriptions below exist only from here on.
        addInInst.setObject(this);
        m_application = application;
        m_explorer = application->activeExplorer();
        auto bar = m_explorer->commandBars().add(TEST_PROG_ID, host::BarTop, false, true);
        bar->setVisible(true);
        m_button = bar->controls().add(host::ControlButton, 0, "", 0, true);
        m_button->setCaption("Record");
        m_button->setTag(TEST_PROG_ID);
        m_button->setFaceId(24);
        m_button->setStyle(host::ButtonIconAndCaption);
        // The handler captures nothing and logs the caption of the control it is handed. The
        // subscription is held in m_click until OnBeginShutdown resets it.
        m_click = m_button->onClick(
            [](host::CommandBarControl& clicked, bool&) { record("Click " + clicked.caption()); });
        // Captures this and reads m_application, which OnBeginShutdown does not reset, to log how
        // many explorers remain when this explorer closes.
        m_close = m_explorer->onClose(
            [this] { record("Close explorers=" + std::to_string(m_application->explorers().count())); });
    }

    void OnDisconnection(int removeMode, const host::CustomArray&) override {
        record("OnDisconnection mode=" + std::to_string(removeMode));
        // The host's failures must reach an add-in as host::HostError.
        try {
            m_application->activeExplorer();
            record("an explorer is open");
        } catch (const host::HostError&) {
            record("no explorer");
        }
    }

    void OnAddInsUpdate(const host::CustomArray&) override { record("OnAddInsUpdate"); }

    void OnStartupComplete(const host::CustomArray&) override {
        record("OnStartupComplete");
        if (TEST_FAILURE == 2) {
            throw 42;
        }
    }

    void OnBeginShutdown(const host::CustomArray&) override {
        record("OnBeginShutdown");
        // The subscriptions are dropped before the button and explorer they were made on.
        // m_application is kept because OnDisconnection still calls activeExplorer through it.
        m_click.reset();
        m_close.reset();
        m_button.reset();
        m_explorer.reset();
    }

private:
    std::shared_ptr<host::Application> m_application;
    std::shared_ptr<host::Explorer> m_explorer;
    std::shared_ptr<host::CommandBarControl> m_button;
    host::SubscriptionPtr m_click;
    host::SubscriptionPtr m_close;
};

// Yields $XDG_CONFIG_HOME/mailhost/addins/<ProgId>.ini; with the variable unset the path is
// relative to the working directory, a case mailhost_register_addin refuses before calling here.
std::filesystem::path registrationFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return std::filesystem::path(config != nullptr ? config : "") / "mailhost" / "addins" /
           (std::string(TEST_PROG_ID) + ".ini");
}

// Copies text into the caller's buffer, cut to errorSize bytes including the terminating null, and
// returns 1, the failure code of both registration entry points.
int fail(char* error, int errorSize, const std::string& text) {
    std::snprintf(error, static_cast<size_t>(errorSize), "%s", text.c_str());
    return 1;
}

} // namespace

extern "C" {

#ifndef TEST_NO_CREATE
// Objects made here are deleted by mailhost_destroy_addin.
__attribute__((visibility("default"))) host::AddInConnection* mailhost_create_addin() {
    record("create");
    return new Recorder;
}
#endif

// Logs "destroy" and then deletes the connection; given nullptr it still logs, and deleting null
// does nothing.
__attribute__((visibility("default"))) void mailhost_destroy_addin(host::AddInConnection* connection) {
    record("destroy");
    delete connection;
}

__attribute__((visibility("default"))) int mailhost_register_addin(const char* libraryPath, char* error,
                                                                   int errorSize) {
    if (std::getenv("XDG_CONFIG_HOME") == nullptr) {
        return fail(error, errorSize, "XDG_CONFIG_HOME is not set");
    }
    const auto file = registrationFile();
    // Creates any missing parent directories; the ofstream then replaces any earlier registration
    // file instead of adding to it, and libraryPath is written as given.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "FriendlyName=" << TEST_PROG_ID << "\nDescription=Test add-in\nLoadBehavior=3\n"
                        << "CommandLineSafe=0\nPath=" << libraryPath << "\n";
    return 0;
}

__attribute__((visibility("default"))) int mailhost_unregister_addin(char* error, int errorSize) {
    std::error_code ec;
    // remove with an error_code returns false without throwing, both when no file exists and when
    // removal fails; both cases report the same message and return 1.
    if (!std::filesystem::remove(registrationFile(), ec)) {
        return fail(error, errorSize, "no registration to remove");
    }
    return 0;
}
}
