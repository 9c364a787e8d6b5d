#pragma once

// One send from start to end, without a window: the checks of the input in order, the Action 0 request, what
// the answer means, the log row in tbl_giden, the copy in the SMS Outbox and the outcome. The send form and
// the tavrilo command each run it and tell the user through a SendReporter of their own.

#include "common/Clock.h"
#include "send/SendCore.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace send {

// What the user gives a send.
struct SendInput {
    std::string_view numbers; // the number box text, as typed or read
    std::string message;      // as typed
    std::string sender;
    std::string credit; // the account's credit as the center gave it
    bool scheduled = false;
    // The pickers' date and time; the seconds appear in the confirmation only.
    LocalDateTime picked;
    // Whether the send keeps a copy in the SMS Outbox (mdlGenel::SmsOutboxFolder).
    bool fileInOutbox = true;
};

// Posts a request body to the message center.
using RequestPoster = std::function<PostResult(std::string body)>;

// A message the send tells the user, as a message box shows it.
struct SendNotice {
    std::string text;
    int style = 0;
    std::string title;
};

struct SendOutcome {
    enum class Kind {
        InputRefused,   // a check stopped the send before anything went out
        Declined,       // the user answered no to the confirmation
        Refused,        // the request went out or was tried; nothing was sent
        OutcomeUnknown, // the request went out and no answer came back: the message may have gone out
        Sent,           // the center took the message; `accepted` says what became of its row and its copy
        Failed,         // something unexpected stopped the send; `error` holds it
    };
    // The check that stopped a send of kind InputRefused.
    enum class Check { None, NoNumbers, NoMessage, NoSender, NothingToSend, NotEnoughCredit };
    // The field the user corrects after a refused input.
    enum class Field { None, Numbers, Message, Sender };

    Kind kind = Kind::Failed;
    Check check = Check::None;
    Field focus = Field::None;
    // What the user is told, in order.
    std::vector<SendNotice> notices;
    PostResult posted;
    SendVerdict verdict;
    SendRecord record;
    AcceptedSend accepted;
    // A send of unknown outcome: whether its marked copy went into the SMS Outbox, and why not.
    bool unconfirmedFiled = false;
    std::string unconfirmedError;
    std::exception_ptr error;
};

// How a send talks to its user. Every call comes on the thread that runs the send.
class SendReporter {
public:
    virtual ~SendReporter() = default;
    // Called once the numbers and the message are there, before the sender is checked: completes what the
    // input still lacks (the sender, the credit, the outbox) when the caller finds it only now. May throw;
    // the send then ends as Failed with that error.
    virtual void completeInput(SendInput& input) { (void)input; }
    // The distinct numbers the send goes to, as a list, and how many there are.
    virtual void showRecipients(const std::string& numberList, std::size_t count) = 0;
    // Asks whether to go on; no ends the send with nothing sent.
    virtual bool confirm(const std::string& question, const std::string& title) = 0;
    // The center took the message under this ID; called before its row and its copy are written.
    virtual void accepted(const std::string& messageId) { (void)messageId; }
    // How the send ended, once, with what the user is told.
    virtual void finished(const SendOutcome& outcome) = 0;
};

class SendTransaction {
public:
    explicit SendTransaction(SendReporter& reporter, RequestPoster post = PostDirect);

    // Runs the whole send and returns how it ended, as the reporter was told. Never throws: an unexpected
    // failure ends it as Failed.
    SendOutcome run(SendInput input);

private:
    void runSteps(SendInput& input, SendOutcome& outcome);

    SendReporter& m_reporter;
    RequestPoster m_post;
};

// The credit as a whole number, blanks and a plus sign around it allowed; throws on anything else.
long long CreditValue(std::string_view text);

} // namespace send
