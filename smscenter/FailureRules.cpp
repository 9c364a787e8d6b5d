/*
 * Keeps the failure rules queued by the admin API under one mutex: add appends, take hands out the
 * oldest matching rule and counts down its uses, and clear drops them all.
 */
#include "smscenter/FailureRules.h"

namespace smscenter {

std::optional<FailMode> failModeFromName(std::string_view name) {
    if (name == "delay") {
        return FailMode::Delay;
    }
    if (name == "status") {
        return FailMode::Status;
    }
    if (name == "html") {
        return FailMode::Html;
    }
    if (name == "drop") {
        return FailMode::Drop;
    }
    if (name == "trickle") {
        return FailMode::Trickle;
    }
    if (name == "code") {
        return FailMode::Code;
    }
    return std::nullopt;
}

void FailureRules::add(FailRule rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
}

void FailureRules::clear() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::optional<FailRule> FailureRules::take(std::string_view path, int action) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        // An empty path or an action of -1 matches anything; otherwise both must be equal.
        if ((!it->path.empty() && it->path != path) || (it->action != -1 && it->action != action)) {
            continue;
        }
        // The copy is taken before the count drops, so a rule added with remaining 0 is still used
        // once, then erased.
        FailRule rule = *it;
        if (--it->remaining <= 0) {
            m_rules.erase(it);
        }
        return rule;
    }
    return std::nullopt;
}

} // namespace smscenter
