#include "dialogs/LoginLogic.h"

#include "common/State.h"
#include "gateway/Answers.h"

namespace dialogs {

LoginOutcome ClassifyLoginAnswer(std::string_view answer) {
    answer = gateway::trimmedAnswer(answer);
    // A page is a page in either case: a proxy that writes "<html>" must not have its page taken for an
    // account the center accepted (the settings dialog stores what this accepts).
    if (answer == gateway::code::Failed || gateway::startsWithHtmlTag(answer) ||
        answer.substr(0, 6) == "<html>") {
        return LoginOutcome::ConnectionError;
    }
    if (answer == gateway::code::WrongLogin || answer == gateway::code::WrongUser) {
        return LoginOutcome::WrongCredentials;
    }
    if (answer == gateway::code::NotDelivered4 || answer == gateway::code::NotDelivered5) {
        return LoginOutcome::Blocked;
    }
    if (gateway::isErrorCode(answer)) {
        return LoginOutcome::SilentCode;
    }
    return LoginOutcome::Accepted;
}

const char* LoginOutcomeMessage(LoginOutcome outcome) {
    switch (outcome) {
    case LoginOutcome::ConnectionError:
        return kLoginConnectionError;
    case LoginOutcome::WrongCredentials:
        return kLoginWrongCredentials;
    case LoginOutcome::Blocked:
        return kLoginBlocked;
    case LoginOutcome::SilentCode:
    case LoginOutcome::Accepted:
        break;
    }
    return nullptr;
}

bool IsMissingLoginValue(std::string_view value) {
    return value.empty() || value == " ";
}

std::string LoginRequestName(std::string_view gatewayKind, std::string_view user,
                             std::string_view clientCode) {
    std::string name(user);
    if (gatewayKind == mdlGenel::GatewayTavrilo) {
        name += '-';
        name += clientCode;
    }
    return name;
}

} // namespace dialogs
