#pragma once

// One event of a host object: handlers subscribe, the subscription's end stops them, and raising calls
// every handler subscribed at that moment. A handler may end subscriptions (its own included) while the
// event is being raised, and the object that raises may go while a subscription lives on.

#include "hostapi/HostApi.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mailhost {

template <typename... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;
    // Told what a handler threw; the other handlers still run.
    using FailureReporter = std::function<void(const std::string&)>;

    host::SubscriptionPtr subscribe(Handler handler) {
        auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
        m_entries->push_back(entry);
        return std::make_unique<Subscription>(m_entries, entry);
    }

    void raise(const FailureReporter& onFailure, Args... args) const {
        const auto entries = *m_entries;
        for (const auto& entry : entries) {
            if (!entry->active) {
                continue;
            }
            try {
                entry->handler(args...);
            } catch (const std::exception& e) {
                if (onFailure) {
                    onFailure(e.what());
                }
            } catch (...) {
                if (onFailure) {
                    onFailure("unknown failure");
                }
            }
        }
    }

    bool empty() const { return m_entries->empty(); }

private:
    struct Entry {
        Handler handler;
        bool active;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;

    class Subscription final : public host::Subscription {
    public:
        Subscription(std::weak_ptr<Entries> entries, std::shared_ptr<Entry> entry)
            : m_entries(std::move(entries)), m_entry(std::move(entry)) {}
        ~Subscription() override {
            m_entry->active = false;
            if (auto entries = m_entries.lock()) {
                std::erase(*entries, m_entry);
            }
        }

    private:
        std::weak_ptr<Entries> m_entries;
        std::shared_ptr<Entry> m_entry;
    };

    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
};

} // namespace mailhost
