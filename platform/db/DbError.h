#pragma once

#include <stdexcept>
#include <string>

namespace db {

// Every failure of a connection or a record set. what() is the description a handler shows.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace db
