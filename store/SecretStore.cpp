#include "store/SecretStore.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace store {

namespace {

std::chrono::milliseconds g_timeout{5000};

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

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashFree {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashFree>;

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

// Cancels the calls made under it once the time-out has passed. libsecret's blocking calls run their own
// main loop and give up as soon as their cancellable fires, an unlock prompt included.
class Deadline {
public:
    Deadline() : m_cancellable(g_cancellable_new()) {
        m_watch = std::thread([this, cancellable = m_cancellable, timeout = g_timeout] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, timeout, [this] { return m_finished; })) {
                g_cancellable_cancel(cancellable);
            }
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_watch.join();
        g_object_unref(m_cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }

    SecretResult failure(GError* error) const {
        ErrorPtr owned(error);
        std::string text;
        if (g_cancellable_is_cancelled(m_cancellable)) {
            text = "the Secret Service did not answer in time";
        } else if (error != nullptr && error->message != nullptr) {
            text = error->message;
        } else {
            text = "the Secret Service failed";
        }
        return {SecretStatus::Unavailable, text};
    }

private:
    GCancellable* m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watch;
};

struct ServiceFree {
    void operator()(SecretService* s) const { g_object_unref(s); }
};
using ServicePtr = std::unique_ptr<SecretService, ServiceFree>;

ServicePtr connect(const Deadline& deadline, GError** error) {
    return ServicePtr(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), error));
}

} // namespace

SecretResult StoreSecret(const SecretKey& key, const std::string& password) {
    Deadline deadline;
    GError* error = nullptr;
    const ServicePtr service = connect(deadline, &error);
    if (!service) {
        return deadline.failure(error);
    }
    const AttributesPtr attributes = attributesOf(key.gateway, &key.user, &key.clientCode);
    SecretValue* value =
        secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    const std::string label = "Tavrilo " + key.gateway + " " + key.user;
    const gboolean stored =
        secret_service_store_sync(service.get(), schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                  label.c_str(), value, deadline.cancellable(), &error);
    secret_value_unref(value);
    if (!stored) {
        return deadline.failure(error);
    }
    return {SecretStatus::Ok, {}};
}

SecretResult LookupSecret(const SecretKey& key, std::string& password) {
    Deadline deadline;
    GError* error = nullptr;
    const ServicePtr service = connect(deadline, &error);
    if (!service) {
        return deadline.failure(error);
    }
    const AttributesPtr attributes = attributesOf(key.gateway, &key.user, &key.clientCode);
    // No SECRET_SEARCH_UNLOCK: a locked keyring is reported, not prompted for.
    GList* items = secret_service_search_sync(service.get(), schema(), attributes.get(),
                                              SECRET_SEARCH_LOAD_SECRETS, deadline.cancellable(), &error);
    if (error != nullptr) {
        return deadline.failure(error);
    }
    SecretResult result{SecretStatus::NotFound, {}};
    if (items != nullptr) {
        SecretItem* item = SECRET_ITEM(items->data);
        SecretValue* value = secret_item_get_secret(item);
        if (secret_item_get_locked(item) || value == nullptr) {
            result = {SecretStatus::Unavailable, "the keyring is locked"};
        } else {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            password.assign(bytes, length);
            result = {SecretStatus::Ok, {}};
        }
        if (value != nullptr) {
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

SecretResult ClearSecrets(const std::string& gateway) {
    Deadline deadline;
    GError* error = nullptr;
    const ServicePtr service = connect(deadline, &error);
    if (!service) {
        return deadline.failure(error);
    }
    const AttributesPtr attributes = attributesOf(gateway, nullptr, nullptr);
    // FALSE without an error only means there was nothing to remove.
    secret_service_clear_sync(service.get(), schema(), attributes.get(), deadline.cancellable(), &error);
    if (error != nullptr) {
        return deadline.failure(error);
    }
    return {SecretStatus::Ok, {}};
}

void SetSecretServiceTimeout(std::chrono::milliseconds timeout) {
    g_timeout = timeout;
}

std::chrono::milliseconds SecretServiceTimeout() {
    return g_timeout;
}

} // namespace store
