#pragma once

// The incoming-SMS service at "/colvane.asp": lists the messages that reached an interactive account.

#include "smscenter/Answer.h"
#include "smscenter/Store.h"

#include <string_view>

namespace smscenter {

namespace colvane {
inline constexpr const char* nothingUnread = "ok 08";
inline constexpr const char* internalError = "err 00";
inline constexpr const char* unknownUser = "err 01";
inline constexpr const char* wrongPassword = "err 02";
inline constexpr const char* unreadableRequest = "err 03"; // not XML, wrong root, no UserName or PassWord
inline constexpr const char* emptyRequest = "err 04";
inline constexpr const char* oversizedRequest = "err 05";
inline constexpr const char* unknownRequest = "err 06"; // an Action other than 0 or an unknown List filter
} // namespace colvane

class Colvane {
public:
    explicit Colvane(Store& store) : m_store(store) {}

    Answer answer(std::string_view body);

private:
    Store& m_store;
};

} // namespace smscenter
