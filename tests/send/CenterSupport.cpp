#include "CenterSupport.h"

#include "support/SmsCenterProcess.h"

namespace sendtest {

struct Center::Process {
    testsupport::SmsCenterProcess center;
};

Center::Center(const std::string& accounts)
    : m_process(new Process{testsupport::SmsCenterProcess(
          testsupport::SmsCenterOptions().withAdmin().withSettleSeconds(0).withAccounts(accounts))}) {}

Center::~Center() = default;

std::string Center::url() const {
    return m_process->center.url();
}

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

} // namespace sendtest
