/*
 * Presents a send to the user with message boxes: the recipients go to a sink the caller gives,
 * the question goes to a yes/no box, and each notice of the outcome gets its own box, in order.
 */
#include "send/SendPipeline.h"

#include "common/MsgBox.h"

#include <utility>

namespace send {

MessageBoxSendReporter::MessageBoxSendReporter(RecipientsSink showRecipients)
    : m_showRecipients(std::move(showRecipients)) {}

void MessageBoxSendReporter::showRecipients(const std::string& numberList, std::size_t count) {
    // An empty sink ignores the recipients.
    if (m_showRecipients) {
        m_showRecipients(numberList, count);
    }
}

bool MessageBoxSendReporter::confirm(const std::string& question, const std::string& title) {
    return MsgBox(question, vbYesNo | vbQuestion, title) == vbYes;
}

void MessageBoxSendReporter::finished(const SendOutcome& outcome) {
    for (const SendNotice& notice : outcome.notices) {
        MsgBox(notice.text, notice.style, notice.title);
    }
}

} // namespace send
