#pragma once

// The numbers of `tavrilo send` as one text the send form's preparation takes: every number followed by a
// comma.

#include "cli/CliSupport.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The numbers given as arguments, or on standard input for the argument "-" (readInput appends it to the
// buffer, once): commas, semicolons, tabs and line breaks (LF, CR, U+2028, U+2029) separate numbers, each
// separator becoming a comma, and a comma closes the text so that its last number counts too. Blanks inside
// a number stay, as in the send form: the preparation removes them. Empty when nothing but separators was
// given.
ByteBuffer NumberText(const std::vector<std::string>& operands,
                      const std::function<void(ByteBuffer&)>& readInput);

// The entries of a number text (as NumberText makes it) that the send's preparation drops: those whose
// last ten digits do not begin with an accepted operator prefix, or that hold fewer than ten digits. Empty
// entries are no entries. `first` holds the first few as they were given (blanks around them trimmed).
struct DroppedEntries {
    std::size_t count = 0;
    std::vector<std::string> first;
};
DroppedEntries FindDroppedEntries(std::string_view numberText, std::size_t kept = 5);

// One piece of input as NumberText makes it, appended to out.
void AppendNumberText(ByteBuffer& out, std::string_view input);

} // namespace cli
