#include "store/SecretStore.h"

// The calls by object path (secret_service_search_for_dbus_paths_sync and the like) are in the part of
// libsecret it marks as subject to change; they have kept their form since they came.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace store {

namespace {

std::chrono::milliseconds g_timeout{5000};

constexpr const char* kTimedOut = "the Secret Service did not answer in time";
constexpr const char* kLocked = "the keyring is locked";

const SecretSchema* schema() {
    static const SecretSchema instance = {kSecretSchemaName,
                                          SECRET_SCHEMA_NONE,
                                          {
                                              {"gateway", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                              {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                              {"client", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                              {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          },
                                          0,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr};
    return &instance;
}

struct ObjectFree {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using ObjectPtr = std::unique_ptr<T, ObjectFree>;

struct HashFree {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashFree>;

struct ValueFree {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueFree>;

struct ItemsFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemsPtr = std::unique_ptr<GList, ItemsFree>;

AttributesPtr attributesOf(const std::string& gateway, const std::string* user, const std::string* client) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("gateway"), g_strdup(gateway.c_str()));
    if (user != nullptr) {
        g_hash_table_insert(table, g_strdup("user"), g_strdup(user->c_str()));
    }
    if (client != nullptr) {
        g_hash_table_insert(table, g_strdup("client"), g_strdup(client->c_str()));
    }
    return AttributesPtr(table);
}

// Takes a GError over into an unavailable result.
SecretResult failure(GError* error) {
    std::string text =
        error != nullptr && error->message != nullptr ? error->message : "the Secret Service failed";
    if (error != nullptr) {
        g_error_free(error);
    }
    return {SecretStatus::Unavailable, text};
}

// One Secret Service call, run on a worker thread. It gets the cancellable to pass to libsecret and a text
// to put a found password in.
using SecretCall = std::function<SecretResult(GCancellable* cancellable, std::string& password)>;

// What a worker hands back, shared by the caller and the worker: once the caller has stopped waiting, only
// the worker still holds it.
struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    SecretResult result;
    std::string password;
};

// Runs a call on a thread of its own, under a main context of its own (so that nothing libsecret schedules
// lands in the window's event loop), and waits for it until the time-out. libsecret does not always give
// up when its cancellable fires (a prompt that has gone away leaves its call waiting for ever), so the
// caller stops waiting at the deadline whatever the call does; the worker finishes on its own, touching only
// its own copies and the shared outcome.
SecretResult runBounded(SecretCall call, std::string* password = nullptr) {
    auto outcome = std::make_shared<Outcome>();
    GCancellable* cancellable = g_cancellable_new();
    try {
        g_object_ref(cancellable);
        std::thread([outcome, cancellable, call = std::move(call)] {
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            std::string found;
            SecretResult result = call(cancellable, found);
            // The caller has what it waits for at once; the tidying below is the worker's own.
            {
                std::lock_guard lock(outcome->mutex);
                outcome->result = std::move(result);
                outcome->password = std::move(found);
                outcome->finished = true;
            }
            outcome->done.notify_all();
            // The proxies the call made free their signal subscriptions from idle callbacks of this
            // context; they must run before the context goes, or their memory is lost.
            while (g_main_context_iteration(context, FALSE)) {
            }
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
            g_object_unref(cancellable);
        }).detach();
    } catch (const std::system_error& e) {
        g_object_unref(cancellable); // the worker's reference
        g_object_unref(cancellable);
        return {SecretStatus::Unavailable, e.what()};
    }

    std::unique_lock lock(outcome->mutex);
    const bool finished = outcome->done.wait_for(lock, g_timeout, [&] { return outcome->finished; });
    if (!finished) {
        lock.unlock();
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        return {SecretStatus::Unavailable, kTimedOut};
    }
    g_object_unref(cancellable);
    if (password != nullptr && outcome->result.status == SecretStatus::Ok) {
        *password = std::move(outcome->password);
    }
    return std::move(outcome->result);
}

// A connection of the worker's own: the process-wide shared one would be used from several threads.
ObjectPtr<SecretService> connect(GCancellable* cancellable, GError** error) {
    return ObjectPtr<SecretService>(secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, error));
}

// The three calls, as they run on the worker. None of them passes a flag that unlocks, and the store
// stores into the default collection only after seeing that it is there and unlocked: storing under the
// alias would ask the user to unlock (or to create) a keyring.

SecretResult storeOnWorker(const SecretKey& key, const std::string& password, GCancellable* cancellable) {
    GError* error = nullptr;
    const ObjectPtr<SecretService> service = connect(cancellable, &error);
    if (!service) {
        return failure(error);
    }
    const ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), "default", SECRET_COLLECTION_NONE, cancellable, &error));
    if (error != nullptr) {
        return failure(error);
    }
    if (!collection) {
        return {SecretStatus::Unavailable, "the keyring has no default collection"};
    }
    if (secret_collection_get_locked(collection.get())) {
        return {SecretStatus::Unavailable, kLocked};
    }
    const AttributesPtr attributes = attributesOf(key.gateway, &key.user, &key.clientCode);
    const ValuePtr value(
        secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain"));
    const std::string label = "Tavrilo " + key.gateway + " " + key.user;
    // A collection locked since the look above makes this fail with "locked"; it never prompts.
    const ObjectPtr<SecretItem> item(
        secret_item_create_sync(collection.get(), schema(), attributes.get(), label.c_str(), value.get(),
                                SECRET_ITEM_CREATE_REPLACE, cancellable, &error));
    if (!item) {
        return failure(error);
    }
    return {SecretStatus::Ok, {}};
}

struct PathsFree {
    void operator()(gchar** paths) const { g_strfreev(paths); }
};
using PathsPtr = std::unique_ptr<gchar*, PathsFree>;

// A lookup is on the way of every command that uses a stored account, so it asks the service for no more
// than it needs: the search gives object paths, split into unlocked and locked items, without an object
// for each item (each of which costs round trips of its own).
SecretResult lookupOnWorker(const SecretKey& key, GCancellable* cancellable, std::string& password) {
    GError* error = nullptr;
    const ObjectPtr<SecretService> service(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancellable, &error));
    if (!service) {
        return failure(error);
    }
    const AttributesPtr attributes = attributesOf(key.gateway, &key.user, &key.clientCode);
    // The search and the opening of the session go to the service together: the key exchange that opens a
    // session costs both sides a moment of computing, spent while the search is answered.
    struct Replies {
        int pending = 2;
        bool searched = false;
        gchar** unlocked = nullptr;
        gchar** locked = nullptr;
        GError* searchError = nullptr;
        bool session = false;
        GError* sessionError = nullptr;
    } replies;
    secret_service_search_for_dbus_paths(
        service.get(), schema(), attributes.get(), cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Replies*>(data);
            r->searched = secret_service_search_for_dbus_paths_finish(
                SECRET_SERVICE(source), result, &r->unlocked, &r->locked, &r->searchError);
            --r->pending;
        },
        &replies);
    secret_service_ensure_session(
        service.get(), cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Replies*>(data);
            r->session =
                secret_service_ensure_session_finish(SECRET_SERVICE(source), result, &r->sessionError);
            --r->pending;
        },
        &replies);
    // Both end, with their answer or with an error (the cancellable fires at the caller's deadline).
    GMainContext* const context = g_main_context_get_thread_default();
    while (replies.pending > 0) {
        g_main_context_iteration(context, TRUE);
    }
    const PathsPtr unlocked(replies.unlocked);
    const PathsPtr locked(replies.locked);
    if (!replies.searched) {
        if (replies.sessionError != nullptr) {
            g_error_free(replies.sessionError);
        }
        return failure(replies.searchError);
    }
    // No unlocking: a locked keyring is reported, not prompted for.
    if (unlocked == nullptr || unlocked.get()[0] == nullptr) {
        if (replies.sessionError != nullptr) {
            g_error_free(replies.sessionError);
        }
        if (locked != nullptr && locked.get()[0] != nullptr) {
            return {SecretStatus::Unavailable, kLocked};
        }
        return {SecretStatus::NotFound, {}};
    }
    if (!replies.session) {
        return failure(replies.sessionError);
    }
    const ValuePtr value(
        secret_service_get_secret_for_dbus_path_sync(service.get(), unlocked.get()[0], cancellable, &error));
    if (error != nullptr) {
        return failure(error);
    }
    if (!value) {
        // Locked between the search and the read.
        return {SecretStatus::Unavailable, kLocked};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    password.assign(bytes, length);
    return {SecretStatus::Ok, {}};
}

SecretResult clearOnWorker(const std::string& gateway, GCancellable* cancellable) {
    GError* error = nullptr;
    const ObjectPtr<SecretService> service = connect(cancellable, &error);
    if (!service) {
        return failure(error);
    }
    const AttributesPtr attributes = attributesOf(gateway, nullptr, nullptr);
    const ItemsPtr items(secret_service_search_sync(service.get(), schema(), attributes.get(),
                                                    SECRET_SEARCH_ALL, cancellable, &error));
    if (error != nullptr) {
        return failure(error);
    }
    // Removing from a locked keyring could prompt: nothing is removed then.
    for (GList* at = items.get(); at != nullptr; at = at->next) {
        if (secret_item_get_locked(SECRET_ITEM(at->data))) {
            return {SecretStatus::Unavailable, kLocked};
        }
    }
    for (GList* at = items.get(); at != nullptr; at = at->next) {
        if (!secret_item_delete_sync(SECRET_ITEM(at->data), cancellable, &error)) {
            return failure(error);
        }
    }
    return {SecretStatus::Ok, {}};
}

} // namespace

SecretResult StoreSecret(const SecretKey& key, const std::string& password) {
    return runBounded([key, password](GCancellable* cancellable, std::string&) {
        return storeOnWorker(key, password, cancellable);
    });
}

SecretResult LookupSecret(const SecretKey& key, std::string& password) {
    return runBounded([key](GCancellable* cancellable,
                            std::string& found) { return lookupOnWorker(key, cancellable, found); },
                      &password);
}

SecretResult ClearSecrets(const std::string& gateway) {
    return runBounded(
        [gateway](GCancellable* cancellable, std::string&) { return clearOnWorker(gateway, cancellable); });
}

void SetSecretServiceTimeout(std::chrono::milliseconds timeout) {
    g_timeout = timeout;
}

std::chrono::milliseconds SecretServiceTimeout() {
    return g_timeout;
}

} // namespace store
