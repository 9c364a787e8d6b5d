/*
 * Runs a local message-center process for the report tests behind Center, so their translation
 * unit never includes its headers. The constructor starts the process with the admin API, a settle
 * time of zero seconds and the given accounts. Every method forwards to that process.
 */
#include "ReportCenter.h"

#include "support/SmsCenterProcess.h"

namespace reporttest {

struct Center::Process {
    testsupport::SmsCenterProcess center;
};

Center::Center(const std::string& accounts)
    : m_process(new Process{testsupport::SmsCenterProcess(
          testsupport::SmsCenterOptions().withAdmin().withSettleSeconds(0).withAccounts(accounts))}) {}

// The destructor is defaulted here, where Process is complete, because unique_ptr needs the full
// type to delete it.
Center::~Center() = default;

std::string Center::url() const {
    return m_process->center.url();
}

std::string Center::baseUrl() const {
    return m_process->center.baseUrl();
}

void Center::fail(const std::string& mode, const std::string& body, int action, int ms) const {
    testsupport::SmsCenterFailure rule;
    rule.mode = mode;
    rule.body = body;
    rule.action = action;
    rule.ms = ms;
    m_process->center.fail(rule);
}

void Center::setStatus(const std::string& msgId, const std::string& gsm, int digit) const {
    m_process->center.setFinalStatus(msgId, gsm, digit);
}

} // namespace reporttest
