#pragma once

#include "common/State.h"

#include <string>

namespace testsupport {

// The gateway and account globals a test changes, put back when the object goes.
class SavedGatewayState {
public:
    SavedGatewayState()
        : m_kind(mdlGenel::GatewayKind), m_url(mdlGenel::GatewayUrl), m_user(mdlGenel::AccountUser),
          m_password(mdlGenel::AccountPassword), m_clientCode(mdlGenel::AccountClientCode) {}
    ~SavedGatewayState() {
        mdlGenel::GatewayKind = m_kind;
        mdlGenel::GatewayUrl = m_url;
        mdlGenel::AccountUser = m_user;
        mdlGenel::AccountPassword = m_password;
        mdlGenel::AccountClientCode = m_clientCode;
    }
    SavedGatewayState(const SavedGatewayState&) = delete;
    SavedGatewayState& operator=(const SavedGatewayState&) = delete;

private:
    std::string m_kind, m_url, m_user, m_password, m_clientCode;
};

} // namespace testsupport
