#pragma once

// The answer of the message-text fetch: the texts sent to one number in one packet, and the message that
// shows them.

#include "reports/ReportAnswers.h"

#include <string>
#include <string_view>
#include <vector>

namespace reports {

// The texts of an answer the fetch did not refuse: the text of every msgbody element at any depth, in
// document order; one text when there is one. An answer without any, one that is not XML included, is a
// failure.
std::vector<std::string> messageTexts(std::string_view answer);

// The message box showing the texts sent to number gsm in packet msgId: one text under a line ending in
// "mesaj :", two or more numbered from 1 under one ending in "mesajlar :".
FetchMessage textsDisplay(std::string_view msgId, std::string_view gsm,
                          const std::vector<std::string>& texts);

} // namespace reports
