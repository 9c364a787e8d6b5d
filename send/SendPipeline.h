#pragma once

// The send form's side of a send: the confirmation and every message of the send as message boxes.

#include "send/SendTransaction.h"

#include <cstddef>
#include <functional>
#include <string>

namespace send {

// Called once the numbers are prepared: the distinct numbers as a list and how many there are.
using RecipientsSink = std::function<void(const std::string& numberList, std::size_t count)>;

class MessageBoxSendReporter : public SendReporter {
public:
    explicit MessageBoxSendReporter(RecipientsSink showRecipients);

    void showRecipients(const std::string& numberList, std::size_t count) override;
    bool confirm(const std::string& question, const std::string& title) override;
    void finished(const SendOutcome& outcome) override;

private:
    RecipientsSink m_showRecipients;
};

} // namespace send
