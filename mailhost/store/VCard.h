#pragma once

// A small vCard reader (versions 2.1, 3.0 and 4.0) for the fields the address book shows.

#include <string>
#include <string_view>
#include <vector>

namespace mailstore::vcard {

struct Card {
    std::string firstName;     // given name from N (FN when the card has no N)
    std::string lastName;      // family name from N
    std::string mobile;        // the TEL of type cell, a preferred one first; "tel:" URIs give their number
    std::string formattedName; // FN
};

// Every card of a .vcf file's text, in file order. Handles line folding (a line break followed by a blank
// or tab), 2.1 quoted-printable values with soft line breaks and their CHARSET, backslash escapes,
// grouped property names, parameter values in quotes and lists, a byte-order mark and UTF-16 files.
// Cards nested inside a card (2.1 AGENT) are skipped; lines outside any card are ignored.
std::vector<Card> parse(std::string_view text);

} // namespace mailstore::vcard
