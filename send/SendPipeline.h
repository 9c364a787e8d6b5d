#pragma once

// The send of the send form without its widgets: checks the input in order, builds and posts the Action 0
// request, acts on the answer, logs an accepted send in tbl_giden and files a copy in the SMS Outbox.

#include "common/Clock.h"
#include "send/SendCore.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace send {

// The form's input when "Gönder" is clicked.
struct SendInput {
    std::string numbers; // Text1
    std::string message; // Text2, as typed
    std::string sender;  // Combo1
    std::string credit;  // Text3
    bool scheduled = false;
    // The pickers' date and time; the seconds appear in the confirmation only.
    LocalDateTime picked;
};

struct SendResult {
    enum class Focus { None, Numbers, Message, Sender };
    Focus focus = Focus::None;
    bool closeForm = false;
};

// Called once the numbers are prepared: the distinct numbers as a list and how many there are.
using RecipientsSink = std::function<void(const std::string& numberList, std::size_t count)>;

// Posts a request body to the message center; the form runs it off the user-interface thread.
using RequestPoster = std::function<PostResult(std::string body)>;

// The whole send: every message box on the way, the request, the log row and the outbox item. Never
// throws: an unexpected failure is shown and leaves the form open.
SendResult RunSend(const SendInput& input, const RecipientsSink& showRecipients,
                   const RequestPoster& post = PostDirect);

} // namespace send
