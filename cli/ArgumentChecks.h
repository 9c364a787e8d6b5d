#pragma once

// Checks of what the command line puts into a request, made before anything is sent: every value goes into
// the request body as it is, so a value that could change the body's shape, or that the center could only
// refuse with a misleading code, ends the command as a wrong use (exit 1) instead.

#include <string>
#include <string_view>

namespace cli {

// A message ID: digits only.
void CheckMessageId(std::string_view text);

// A GSM number argument as the send form would clean it (0532 111 22 33, +90 532 111 22 33); its ten digits.
std::string CheckedGsmNumber(std::string_view text);

// A sender name: printable, with none of the characters that would end its element (< > &).
void CheckSenderName(std::string_view text);

// A user name, client code or password: no control characters and none of < > &. `what` names it.
void CheckAccountValue(std::string_view text, const char* what);

// The address of an intranet server: an absolute http or https address with a host and no blanks.
void CheckServerAddress(std::string_view text);

} // namespace cli
