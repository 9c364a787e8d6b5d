#pragma once

// Failures queued through the admin API, each standing in for the next answers that match it.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace smscenter {

enum class FailMode {
    Delay,   // wait, then answer as usual
    Status,  // answer with an HTTP status and a body
    Html,    // answer with an HTML page, as a proxy in the way would
    Drop,    // close the connection without an answer
    Code,    // answer with a body of the caller's choice, usually a code
    Trickle, // answer for ever, a few bytes (the body, or zeros) every tenth of a second
};

// The mode named by its admin spelling ("delay", "status", "html", "drop", "code", "trickle").
std::optional<FailMode> failModeFromName(std::string_view name);

struct FailRule {
    FailMode mode = FailMode::Code;
    int remaining = 1;
    int delayMs = 0;
    int status = 500;
    std::string body;
    std::string path; // empty: any path
    int action = -1;  // -1: any request
};

class FailureRules {
public:
    void add(FailRule rule);
    void clear();
    // The oldest rule that matches, used once; nullopt when none does.
    std::optional<FailRule> take(std::string_view path, int action);

private:
    std::mutex m_mutex;
    std::deque<FailRule> m_rules;
};

} // namespace smscenter
