#pragma once

// Passwords in the desktop's Secret Service, under a schema of our own keyed by gateway, user name and
// client code. Every call runs on a worker thread and is bounded in time: a service that does not answer is
// given up on after the time-out and counts as unavailable, so the window never hangs on it. No call ever
// asks the user to unlock (or create) a keyring: a locked one is unavailable.

#include <chrono>
#include <string>

namespace store {

// The name of the schema the items are stored under.
inline constexpr const char* kSecretSchemaName = "tavrilo.Account";

// Which password: gateway ("Tavrilo", "Nettaro", or "interaktif" for the incoming-SMS account), user name
// and client code (empty where the gateway has none).
struct SecretKey {
    std::string gateway;
    std::string user;
    std::string clientCode;
};

enum class SecretStatus {
    Ok,          // stored, found, or cleared
    NotFound,    // the service answered and holds no such password
    Unavailable, // no service, a locked keyring, an error or the time-out; `error` says which
};

struct SecretResult {
    SecretStatus status = SecretStatus::Unavailable;
    std::string error; // the failure's description when unavailable
};

// Stores (or replaces) the password of that key in the default collection; unavailable when there is no
// default collection or it is locked.
SecretResult StoreSecret(const SecretKey& key, const std::string& password);

// Reads the password of that key into `password`. A locked item is unavailable: it is never unlocked
// here, so no prompt is raised.
SecretResult LookupSecret(const SecretKey& key, std::string& password);

// Removes every password stored for that gateway, whatever its user name and client code. When any of
// them is locked, nothing is removed and the result is unavailable.
SecretResult ClearSecrets(const std::string& gateway);

// How long the caller waits for one Secret Service call; 5 seconds unless set.
void SetSecretServiceTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds SecretServiceTimeout();

} // namespace store
