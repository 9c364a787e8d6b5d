/*
 * Owns every add-in the host tries to start, whether loaded from a plug-in library or handed in as
 * an object, and drives each one through connection, start-up completion and shutdown. Each
 * attempt becomes a Loaded entry that is kept for the manager's lifetime, even when it fails, so
 * statuses() can list failures too. Every call into plug-in code goes through guarded, which turns
 * an exception into a recorded problem and a report. The expected order is load or connect, then
 * startupComplete, then shutdown; the destructor releases the connections.
 */
#include "mailhost/AddInManager.h"

#include "mailhost/PluginLibrary.h"

namespace mailhost {

// The connection is declared after the library, so it is destroyed first while the plug-in's
// destroy function is still in hand.
struct AddInManager::Loaded {
    explicit Loaded(const AddInRegistration& registration) : record(registration) {}
    AddInRecord record;
    // Starts as Failed, so an entry whose load throws is already in its final state.
    AddInState state = AddInState::Failed;
    std::string problem;
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<host::AddInConnection, Deleter> connection{nullptr, Deleter()};

    std::string name() const {
        const auto& r = record.registration();
        // The name used in reports is the friendly name, or the ProgId when that is empty.
        return r.friendlyName.empty() ? r.progId : r.friendlyName;
    }
};

namespace {

host::CustomArray emptyCustom() {
    return host::CustomArray{1, {}};
}

} // namespace

AddInManager::AddInManager(Reporter reporter) : m_reporter(std::move(reporter)) {}

AddInManager::~AddInManager() {
    // Runs in the destructor body while m_reporter still exists; each reset is guarded, so a
    // destroy function that throws is reported and the remaining add-ins are still released.
    for (auto& addIn : m_addIns) {
        if (addIn->connection) {
            guarded(*addIn, "could not be released", [&] { addIn->connection.reset(); });
        }
    }
}

void AddInManager::loadRegistered(const std::filesystem::path& folder,
                                  const std::shared_ptr<host::Application>& application,
                                  long long startedFrom) {
    for (const AddInRegistration& registration : readRegistrations(folder)) {
        // Other load behaviours are read and skipped.
        if (registration.loadBehavior == kLoadAtStartup) {
            load(registration, application, startedFrom);
        }
    }
}

void AddInManager::load(const AddInRegistration& registration,
                        const std::shared_ptr<host::Application>& application, long long startedFrom) {
    // The entry is appended before anything can fail, so a failed load still shows in statuses();
    // the reference stays valid when the vector grows, because the entry lives behind a
    // unique_ptr.
    auto& addIn = *m_addIns.emplace_back(std::make_unique<Loaded>(registration));
    try {
        if (registration.path.empty()) {
            throw std::runtime_error("its registration names no library");
        }
        addIn.library = std::make_unique<PluginLibrary>(registration.path);
        // Both entry points are looked up before create runs, so no object is made before the
        // function that frees it is in hand.
        const auto create = addIn.library->function<MailhostCreateAddInFn>(kMailhostCreateAddIn);
        const auto destroy = addIn.library->function<MailhostDestroyAddInFn>(kMailhostDestroyAddIn);
        host::AddInConnection* made = create();
        if (made == nullptr) {
            throw std::runtime_error("it made no connection object");
        }
        // The object is freed through the plug-in's own destroy function, not delete.
        addIn.connection = std::unique_ptr<host::AddInConnection, Deleter>(made, destroy);
    } catch (const std::exception& e) {
        fail(addIn, std::string("could not be loaded: ") + e.what());
        return;
    } catch (...) {
        fail(addIn, "could not be loaded");
        return;
    }
    // Outside the try, so a failure here is reported as "failed to connect" rather than as a load
    // failure.
    connectLoaded(addIn, application, startedFrom);
}

void AddInManager::connect(const AddInRegistration& registration,
                           std::unique_ptr<host::AddInConnection> connection,
                           const std::shared_ptr<host::Application>& application, long long startedFrom) {
    auto& addIn = *m_addIns.emplace_back(std::make_unique<Loaded>(registration));
    addIn.connection = std::unique_ptr<host::AddInConnection, Deleter>(
        connection.release(), [](host::AddInConnection* object) { delete object; });
    connectLoaded(addIn, application, startedFrom);
}

void AddInManager::connectLoaded(Loaded& addIn, const std::shared_ptr<host::Application>& application,
                                 long long startedFrom) {
    // Element 1 carries how the host was started, for example kStartedFromUserInterface (1).
    const host::CustomArray custom{1, {startedFrom}};
    if (guarded(addIn, "failed to connect", [&] {
            addIn.connection->OnConnection(application, host::ConnectStartup, addIn.record, custom);
        })) {
        addIn.state = AddInState::Connected;
    } else {
        addIn.state = AddInState::Failed;
    }
}

void AddInManager::startupComplete() {
    for (auto& addIn : m_addIns) {
        // Failed and Disconnected entries are skipped.
        if (addIn->state == AddInState::Connected) {
            guarded(*addIn, "failed at start-up completion",
                    [&] { addIn->connection->OnStartupComplete(emptyCustom()); });
        }
    }
}

void AddInManager::shutdown() {
    if (m_shutDown) {
        return;
    }
    // Set before any add-in is called, so a shutdown re-entered from an add-in's handler returns
    // at once.
    m_shutDown = true;
    // Two passes: every add-in hears OnBeginShutdown before any add-in is disconnected.
    for (auto& addIn : m_addIns) {
        if (addIn->state == AddInState::Connected) {
            guarded(*addIn, "failed at shutdown", [&] { addIn->connection->OnBeginShutdown(emptyCustom()); });
        }
    }
    for (auto& addIn : m_addIns) {
        if (addIn->state == AddInState::Connected) {
            guarded(*addIn, "failed to disconnect",
                    [&] { addIn->connection->OnDisconnection(host::DisconnectHostShutdown, emptyCustom()); });
            // Marked Disconnected even when OnDisconnection threw, so it is never called again;
            // its problem keeps the failure.
            addIn->state = AddInState::Disconnected;
        }
    }
}

std::vector<AddInStatus> AddInManager::statuses() const {
    std::vector<AddInStatus> result;
    for (const auto& addIn : m_addIns) {
        result.push_back({addIn->record.registration(), addIn->state, addIn->problem});
    }
    return result;
}

// True only when the call returned normally; a std::exception adds its text after the label, as in
// "failed to connect: boom", and any other throw reports the label alone.
bool AddInManager::guarded(Loaded& addIn, const std::string& what, const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        fail(addIn, what + ": " + e.what());
    } catch (...) {
        fail(addIn, what);
    }
    return false;
}

void AddInManager::fail(Loaded& addIn, const std::string& problem) {
    // Only the latest problem is kept for statuses(), though each one was reported when it
    // happened.
    addIn.problem = problem;
    if (m_reporter) {
        m_reporter("Add-in \"" + addIn.name() + "\" " + problem);
    }
}

} // namespace mailhost
