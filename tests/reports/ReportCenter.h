#pragma once

// The local message center for the report form's tests, kept out of their translation unit: the socket
// headers declare a function `send`, which the send form's namespace cannot live beside.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace reporttest {

class Center {
public:
    // Starts smscenter with the admin API, statuses settled at once and this one account.
    explicit Center(const std::string& accounts);
    ~Center();
    Center(const Center&) = delete;
    Center& operator=(const Center&) = delete;

    std::string url() const;
    // The address the command takes for the center: scheme and host, without the path.
    std::string baseUrl() const;
    // Queues one failure rule: mode "code", "html", "drop" or "delay"; action -1 for any request.
    void fail(const std::string& mode, const std::string& body, int action, int ms = 0) const;
    // Fixes the final status digit of a number in a packet.
    void setStatus(const std::string& msgId, const std::string& gsm, int digit) const;

private:
    struct Process;
    std::unique_ptr<Process> m_process;
};

} // namespace reporttest
