#pragma once

// Loads registered add-ins and drives their connection calls: OnConnection when the host starts,
// OnStartupComplete once the window is up, OnBeginShutdown then OnDisconnection at exit. Every call is
// guarded: a plug-in that fails to load or throws is reported and never takes the host down.

#include "hostapi/HostApi.h"
#include "mailhost/AddInRegistration.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mailhost {

// What element 1 of `custom` tells OnConnection about how the host was started.
inline constexpr long long kStartedFromUserInterface = 1;
inline constexpr long long kStartedByAutomation = 2;

// The host's record of one add-in, handed to OnConnection.
class AddInRecord final : public host::AddInInstance {
public:
    explicit AddInRecord(AddInRegistration registration) : m_registration(std::move(registration)) {}
    void setObject(void* object) override { m_object = object; }
    void* object() const override { return m_object; }
    const AddInRegistration& registration() const { return m_registration; }

private:
    AddInRegistration m_registration;
    void* m_object = nullptr;
};

enum class AddInState {
    Failed,       // did not load, or OnConnection failed
    Connected,    // OnConnection returned
    Disconnected, // OnDisconnection was called
};

struct AddInStatus {
    AddInRegistration registration;
    AddInState state = AddInState::Failed;
    std::string problem; // the last failure, if any
};

class AddInManager {
public:
    // Where failures go (the windows' status bars); each text names the add-in and the failure.
    using Reporter = std::function<void(const std::string&)>;
    explicit AddInManager(Reporter reporter);
    // Destroys the connection objects; their libraries stay loaded.
    ~AddInManager();
    AddInManager(const AddInManager&) = delete;
    AddInManager& operator=(const AddInManager&) = delete;

    // Loads and connects every registration of the folder with load behaviour 3, in file-name order.
    void loadRegistered(const std::filesystem::path& folder,
                        const std::shared_ptr<host::Application>& application, long long startedFrom);
    // Loads one plug-in library and connects it.
    void load(const AddInRegistration& registration, const std::shared_ptr<host::Application>& application,
              long long startedFrom);
    // Connects a connection object made in-process (an add-in linked into a test).
    void connect(const AddInRegistration& registration, std::unique_ptr<host::AddInConnection> connection,
                 const std::shared_ptr<host::Application>& application, long long startedFrom);

    // OnStartupComplete to every connected add-in.
    void startupComplete();
    // OnBeginShutdown to every connected add-in, then OnDisconnection to each; only the first call acts.
    void shutdown();

    std::vector<AddInStatus> statuses() const;

private:
    struct Loaded;
    using Deleter = std::function<void(host::AddInConnection*)>;
    void connectLoaded(Loaded& addIn, const std::shared_ptr<host::Application>& application,
                       long long startedFrom);
    // Runs one call into the add-in; a throw is reported and leaves false.
    bool guarded(Loaded& addIn, const std::string& what, const std::function<void()>& call);
    void fail(Loaded& addIn, const std::string& problem);

    Reporter m_reporter;
    std::vector<std::unique_ptr<Loaded>> m_addIns;
    bool m_shutDown = false;
};

} // namespace mailhost
