#pragma once

// Exchanges with servers, kept off the user-interface thread. Each exchange runs on a worker thread of its
// own under an ExchangeControl (cancellation and an optional overall deadline); its result comes back to
// the user-interface thread through a guarded call that is dropped when the object it was meant for is
// gone. The work function runs on the worker: it must capture copies of everything it reads (a snapshot
// of the account and the addresses), never program-wide state or a widget.

#include "platform/http/HttpRequest.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;
class QWidget;

namespace requests {

struct Options {
    // Overall limit, for background fetches. Zero (the default) for an exchange the user waits for: the
    // transport's idle limit ends a dead one.
    std::chrono::milliseconds deadline{0};
    // Whether the exchange is cancelled when the object waiting for it goes. A send keeps going, so that its
    // answer is still handled (logged, filed) whatever happened to its form.
    bool cancelWithContext = true;
    // Whether a cancel (the object waiting gone, or the add-in's teardown) spares an exchange whose request
    // has wholly gone out, so that its answer is still received: a poll of a service that marks what it
    // lists as read must not drop the answer.
    bool keepOnceSent = false;
    // The control the exchange runs under, when the caller wants to watch or cancel it itself; a fresh one
    // when empty.
    std::shared_ptr<http::ExchangeControl> control = nullptr;
    // A control of the waiting form that stays usable while the form's other inputs are off (its cancel
    // button).
    QWidget* keepEnabled = nullptr;
};

namespace detail {

// Runs job on a worker; then, on context's thread and only while context exists, runs finish.
std::shared_ptr<http::ExchangeControl> startJob(QObject* context, std::function<void()> job,
                                                std::function<void()> finish, const Options& options);

// Processes events until the job is done. While it waits, form's inputs are disabled and it shows a busy
// cursor (the whole application's cursor when form is null); both come back afterwards if form still
// exists.
void waitForJob(QWidget* form, std::function<void()> job, const Options& options);

} // namespace detail

// Starts work on a worker; done(result) runs later on the user-interface thread unless context is gone by
// then. An exception from work reaches nobody: work is expected to report failures in its result.
template <typename T>
std::shared_ptr<http::ExchangeControl> Start(QObject* context, std::function<T()> work,
                                             std::function<void(T)> done, const Options& options = {}) {
    auto result = std::make_shared<std::optional<T>>();
    return detail::startJob(
        context,
        [work = std::move(work), result] {
            try {
                *result = work();
            } catch (...) {
                result->reset();
            }
        },
        [done = std::move(done), result] {
            if (*result) {
                done(std::move(**result));
            }
        },
        options);
}

// Runs work on a worker and waits for it with the events running, then returns its result (or rethrows
// what it threw) on the user-interface thread. Whatever called this may have been deleted meanwhile: hold
// a QPointer and check it before touching a form.
template <typename T> T Wait(QWidget* form, std::function<T()> work, const Options& options = {}) {
    auto result = std::make_shared<std::optional<T>>();
    auto failure = std::make_shared<std::exception_ptr>();
    detail::waitForJob(
        form,
        [work = std::move(work), result, failure] {
            try {
                *result = work();
            } catch (...) {
                *failure = std::current_exception();
            }
        },
        options);
    if (*failure) {
        std::rethrow_exception(*failure);
    }
    return std::move(**result);
}

// Exchanges whose workers have not ended yet.
int RunningCount();

// Cancels every exchange in flight (but those that must not be cancelled, such as a send) and waits until
// their workers have ended: at the add-in's teardown, so that no worker outlives the code it runs.
void CancelAndJoinAll();

} // namespace requests
