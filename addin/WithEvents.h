#pragma once

#include "hostapi/HostApi.h"

#include <memory>

namespace addin {

// A host object held together with the subscription to its events: releasing the object stops them.
template <class T> struct WithEvents {
    std::shared_ptr<T> object;
    host::SubscriptionPtr events;

    // Takes another object; the events of the one held before stop.
    void assign(std::shared_ptr<T> next) {
        events.reset();
        object = std::move(next);
    }

    // Lets go of the object; its events stop first, while it is still there to stop them.
    void release() {
        events.reset();
        object.reset();
    }

    T* operator->() const { return object.get(); }
    explicit operator bool() const { return static_cast<bool>(object); }
};

} // namespace addin
