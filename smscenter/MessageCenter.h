#pragma once

// The message center: one XML request body in, one plain-text answer out.

#include "smscenter/Answer.h"
#include "smscenter/ServerClock.h"
#include "smscenter/Store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pugi {
class xml_document;
}

namespace smscenter {

// Answer codes. The protocol fixes "01", "02", "08", "17", "18", "19" and "100"; which of the codes without a
// message of their own stands for what is this server's choice.
namespace code {
inline constexpr const char* wrongCredentials = "01";
inline constexpr const char* creditShort = "02";
inline constexpr const char* unreadableRequest = "03"; // not XML, wrong root, no UserName or PassWord
inline constexpr const char* emptyRequest = "04";      // nothing arrived
inline constexpr const char* oversizedRequest = "05";  // more than the body limit arrived
inline constexpr const char* unknownAction = "06";
inline constexpr const char* invalidField = "07"; // numbers, text, sender name or SDate of a send
inline constexpr const char* nothingFound = "08";
inline constexpr const char* internalError = "10";
inline constexpr const char* badDates = "17";
inline constexpr const char* noReport = "18";
inline constexpr const char* undefinedError = "19";
} // namespace code

// A request body read once: its document, the Action it asks for (-1 when unknown) and, when it cannot be
// answered at all, the code to answer with.
struct CenterRequest {
    std::unique_ptr<pugi::xml_document> doc;
    int action = -1;
    std::string refusal;

    CenterRequest();
    ~CenterRequest();
    CenterRequest(CenterRequest&&) noexcept;
    CenterRequest& operator=(CenterRequest&&) noexcept;
};

class MessageCenter {
public:
    MessageCenter(Store& store, const ServerClock& clock, std::int64_t settleSeconds)
        : m_store(store), m_clock(clock), m_settleSeconds(settleSeconds) {}

    // Parses a body without touching any state.
    static CenterRequest read(std::string_view body);

    // Checks the account and carries out the Action.
    Answer answer(const CenterRequest& request);

private:
    Store& m_store;
    const ServerClock& m_clock;
    std::int64_t m_settleSeconds;
};

} // namespace smscenter
