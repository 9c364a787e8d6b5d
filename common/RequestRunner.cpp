#include "common/RequestRunner.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTextBrowser>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace requests {

namespace {

// What a worker shares with the object its result is meant for. The object's guard clears `target` when
// the object goes; the worker posts only under the lock, so it never posts to an object being destroyed.
struct Link {
    std::mutex mutex;
    QObject* target = nullptr;
};

void cancel(http::ExchangeControl& control, bool keepOnceSent) {
    if (keepOnceSent) {
        control.cancelUnlessSent();
    } else {
        control.cancel();
    }
}

// A child of the context object: lives exactly as long as the context does.
class Guard final : public QObject {
public:
    Guard(QObject* context, std::shared_ptr<Link> link, std::shared_ptr<http::ExchangeControl> control,
          bool cancelWithContext, bool keepOnceSent)
        : QObject(context), m_link(std::move(link)), m_control(std::move(control)),
          m_cancelWithContext(cancelWithContext), m_keepOnceSent(keepOnceSent) {
        std::lock_guard lock(m_link->mutex);
        m_link->target = this;
    }
    ~Guard() override {
        {
            std::lock_guard lock(m_link->mutex);
            m_link->target = nullptr;
        }
        if (m_cancelWithContext) {
            cancel(*m_control, m_keepOnceSent);
        }
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    std::shared_ptr<Link> m_link;
    std::shared_ptr<http::ExchangeControl> m_control;
    bool m_cancelWithContext;
    bool m_keepOnceSent;
};

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
    std::shared_ptr<http::ExchangeControl> control;
    bool cancellable;
    bool keepOnceSent;
};

struct Registry {
    std::mutex mutex;
    std::list<Worker> workers;

    // Joins the workers that have ended; their threads are gone or about to be.
    void reap() {
        std::vector<std::thread> done;
        {
            std::lock_guard lock(mutex);
            for (auto it = workers.begin(); it != workers.end();) {
                if (it->ended->load()) {
                    done.push_back(std::move(it->thread));
                    it = workers.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (std::thread& thread : done) {
            thread.join();
        }
    }

    void cancelAndJoinAll() {
        std::list<Worker> all;
        {
            std::lock_guard lock(mutex);
            all.swap(workers);
        }
        for (Worker& worker : all) {
            if (worker.cancellable) {
                cancel(*worker.control, worker.keepOnceSent);
            }
        }
        for (Worker& worker : all) {
            worker.thread.join();
        }
    }

    ~Registry() { cancelAndJoinAll(); }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Disables a form's inputs and shows the busy cursor while an exchange runs.
class BusyForm {
public:
    BusyForm(QWidget* form, QWidget* keepEnabled) : m_form(form), m_hadForm(form != nullptr) {
        if (form == nullptr) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            return;
        }
        const auto children = form->findChildren<QWidget*>();
        for (QWidget* child : children) {
            // Inputs are what takes the focus; the advert pane only shows a page. The control that stays
            // usable keeps its containers usable too (a tab widget takes the focus itself).
            if (child->isEnabled() && child->focusPolicy() != Qt::NoFocus &&
                qobject_cast<QTextBrowser*>(child) == nullptr && child != keepEnabled &&
                (keepEnabled == nullptr || !child->isAncestorOf(keepEnabled))) {
                m_disabled.emplace_back(child);
            }
        }
        for (const QPointer<QWidget>& child : m_disabled) {
            child->setEnabled(false);
        }
        form->setCursor(Qt::BusyCursor);
    }
    ~BusyForm() {
        if (!m_hadForm) {
            QApplication::restoreOverrideCursor();
            return;
        }
        for (const QPointer<QWidget>& child : m_disabled) {
            if (child) {
                child->setEnabled(true);
            }
        }
        if (m_form) {
            m_form->unsetCursor();
        }
    }
    BusyForm(const BusyForm&) = delete;
    BusyForm& operator=(const BusyForm&) = delete;

private:
    QPointer<QWidget> m_form;
    bool m_hadForm;
    std::vector<QPointer<QWidget>> m_disabled;
};

} // namespace

namespace detail {

std::shared_ptr<http::ExchangeControl> startJob(QObject* context, std::function<void()> job,
                                                std::function<void()> finish, const Options& options) {
    Registry& workers = registry();
    workers.reap();
    auto control = options.control ? options.control : std::make_shared<http::ExchangeControl>();
    if (options.deadline.count() > 0) {
        control->setDeadline(http::ExchangeControl::Clock::now() + options.deadline);
    }
    auto link = std::make_shared<Link>();
    new Guard(context, link, control, options.cancelWithContext, options.keepOnceSent);
    auto ended = std::make_shared<std::atomic<bool>>(false);

    std::lock_guard lock(workers.mutex);
    workers.workers.push_back(Worker{
        std::thread([job = std::move(job), finish = std::move(finish), link, control, ended]() mutable {
            {
                const http::ScopedExchangeControl scope(control);
                job();
            }
            {
                std::lock_guard delivering(link->mutex);
                if (link->target != nullptr) {
                    QMetaObject::invokeMethod(link->target, std::move(finish), Qt::QueuedConnection);
                }
            }
            // What the job and its finish held is released here, on the worker, not at the join.
            job = nullptr;
            finish = nullptr;
            ended->store(true);
        }),
        ended, control, options.cancelWithContext, options.keepOnceSent});
    return control;
}

void waitForJob(QWidget* form, std::function<void()> job, const Options& options) {
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    const auto state = std::make_shared<Done>();
    const BusyForm busy(form, options.keepEnabled);
    QEventLoop loop;
    const auto control = startJob(
        &loop,
        [job = std::move(job), state] {
            job();
            std::lock_guard lock(state->mutex);
            state->done = true;
            state->changed.notify_all();
        },
        [&loop] { loop.quit(); },
        [&options] {
            Options forwarded{options.deadline, options.cancelWithContext};
            forwarded.control = options.control;
            return forwarded;
        }());
    if (form != nullptr && options.cancelWithContext) {
        QObject::connect(form, &QObject::destroyed, &loop, [control] { control->cancel(); });
    }
    loop.exec();
    // The loop also returns when the application is quitting; the result is still needed.
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&state] { return state->done; });
}

} // namespace detail

int RunningCount() {
    Registry& workers = registry();
    workers.reap();
    std::lock_guard lock(workers.mutex);
    return static_cast<int>(workers.workers.size());
}

void CancelAndJoinAll() {
    registry().cancelAndJoinAll();
}

} // namespace requests
