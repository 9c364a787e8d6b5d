#pragma once

// The local message center for the send form's tests and benchmarks, kept out of their translation units:
// the socket headers declare a function `send`, which the send form's namespace cannot live beside.

#include "platform/http/HttpRequest.h"

#include <memory>
#include <string>
#include <vector>

namespace sendtest {

// One queued /admin/fail rule; see SmsCenterFailure.
struct CenterFailure {
    std::string mode = "code";
    std::string body;
    int httpStatus = 500;
    int action = -1;
    int ms = 0; // how long the center waits before it answers (or fails)
};

// Sets the limits every new exchange starts with for the life of the object.
class ScopedHttpLimits {
public:
    explicit ScopedHttpLimits(const http::Limits& limits) : m_saved(http::defaultLimits()) {
        http::setDefaultLimits(limits);
    }
    ~ScopedHttpLimits() { http::setDefaultLimits(m_saved); }
    ScopedHttpLimits(const ScopedHttpLimits&) = delete;
    ScopedHttpLimits& operator=(const ScopedHttpLimits&) = delete;

private:
    http::Limits m_saved;
};

class Center {
public:
    // Starts smscenter with the admin API, settled statuses and these accounts.
    explicit Center(const std::string& accounts);
    ~Center();
    Center(const Center&) = delete;
    Center& operator=(const Center&) = delete;

    std::string url() const;
    void fail(const CenterFailure& failure) const;
    void resetFailures() const;
    void setCredit(const std::string& account, long long credit) const;
    // The body of the last request to the message center's path.
    std::string lastRequest() const;

private:
    struct Process;
    std::unique_ptr<Process> m_process;
};

// A listening socket on loopback that never accepts: its one-place queue is taken by connections of its
// own, so the kernel drops the next handshake and a client stays connecting until it gives up.
class StuckCenter {
public:
    StuckCenter();
    ~StuckCenter();
    StuckCenter(const StuckCenter&) = delete;
    StuckCenter& operator=(const StuckCenter&) = delete;
    // The send path on this listener.
    std::string url() const;

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace sendtest
