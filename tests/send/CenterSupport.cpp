/*
 * Provides the test harness for the SMS center. Center starts a local SMS center process with the
 * admin API and the given accounts, and passes URL, failure-rule, credit and last-request calls
 * through to it. StuckCenter binds a loopback listener on a kernel-chosen port, never accepts, and
 * fills its queue with its own non-blocking connections.
 */
#include "CenterSupport.h"

#include "support/SmsCenterProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace sendtest {

// Completes the Process type declared in the header, so SmsCenterProcess is needed only in this
// file.
struct Center::Process {
    testsupport::SmsCenterProcess center;
};

Center::Center(const std::string& accounts)
    : m_process(new Process{testsupport::SmsCenterProcess(
          testsupport::SmsCenterOptions().withAdmin().withSettleSeconds(0).withAccounts(accounts))}) {}

// Defaulted here, where Process is complete, because a unique_ptr of an incomplete type cannot be
// destroyed in the header.
Center::~Center() = default;

std::string Center::url() const {
    return m_process->center.url();
}

// Copies each field into the process's own rule type, so CenterFailure's defaults (mode "code",
// status 500, action -1, 0 ms) pass through unchanged.
void Center::fail(const CenterFailure& failure) const {
    testsupport::SmsCenterFailure rule;
    rule.mode = failure.mode;
    rule.body = failure.body;
    rule.httpStatus = failure.httpStatus;
    rule.action = failure.action;
    rule.ms = failure.ms;
    m_process->center.fail(rule);
}

void Center::resetFailures() const {
    m_process->center.resetFailures();
}

void Center::setCredit(const std::string& account, long long credit) const {
    m_process->center.setCredit(account, credit);
}

std::string Center::lastRequest() const {
    return m_process->center.lastRequest("/sms/com.korvan");
}

// The zeroed port makes the kernel pick a free one, which getsockname then reads back into
// address. On any failure the socket is closed before the throw.
StuckCenter::StuckCenter() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0) {
            ::close(m_listener);
        }
        throw std::runtime_error("no loopback listener");
    }
    m_port = ntohs(address.sin_port);
    // Backlog 0 holds one connection, on some kernels two.
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, so connect returns at once instead of waiting for a handshake. Its result
        // is ignored, and the socket is kept open so it holds its place in the queue.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (filler >= 0) {
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            m_fillers.push_back(filler);
        }
    }
}

StuckCenter::~StuckCenter() {
    for (int fd : m_fillers) {
        ::close(fd);
    }
    ::close(m_listener);
}

// Always loopback with the port the kernel picked.
std::string StuckCenter::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/sms/com.korvan";
}

} // namespace sendtest
