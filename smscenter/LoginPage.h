#pragma once

// The maker's web login page at "/sms/login.asp", as the demo needs it: a GET shows a login form, a POST of
// that form (or of the add-in's Support page) with the fields "username", "password" and "company" says
// whether the account logs in. Over plain HTTP like the rest of the server.

#include "smscenter/Answer.h"

#include <map>
#include <string>
#include <string_view>

namespace smscenter {

class Store;

inline constexpr std::string_view kLoginPagePath = "/sms/login.asp";

// The fields of an application/x-www-form-urlencoded body: "+" is a blank, %XX a byte; a malformed escape is
// kept as it is. A field given twice keeps its first value.
std::map<std::string, std::string> parseFormFields(std::string_view body);

class LoginPage {
public:
    explicit LoginPage(Store& store) : m_store(store) {}

    // The page a GET shows.
    static Answer form();
    // The answer to a POSTed form: a welcome for an account whose password matches, 403 with a short
    // failure page otherwise. The company is the client code; without one the bare user name is looked up
    // (an intranet account).
    Answer answer(std::string_view body);

private:
    Store& m_store;
};

} // namespace smscenter
