#pragma once

// Reducing what the user typed to what the message center takes: the message text and the recipients.

#include <cstddef>
#include <string>
#include <string_view>

namespace mdlGenel {

// The message text with the Turkish letters (and "é") reduced to ASCII, line breaks dropped, "&" as "-",
// "<" and ">" as "[" and "]", "~" as a space; every other character unchanged. Safe to insert into a request.
std::string PrepareMessageText(std::string_view text);

// The last ten of the digits "0" to "9" in text, in order; the empty text when there are fewer than ten.
std::string NormaliseGsmDigits(std::string_view text);

// One number as typed or stored, as a ten-digit GSM number with an accepted operator prefix ("50", "53",
// "54", "55"), after removing blanks, brackets, "-", ".", "," and "+"; the empty text otherwise.
std::string CleanGsmNumber(std::string_view raw);

// The number box text as a number list: the last ten digits of each comma-terminated part that carry an
// accepted prefix, each followed by a comma; the text after the last comma is ignored and duplicates are
// kept. A text without any comma, 10 to 20 characters long, gives its single number without a comma when
// it starts with "5"; otherwise the empty text.
std::string PrepareNumberList(std::string_view text);

// The duplicate rule over a prepared list: appends each distinct item, in order of first appearance and
// followed by a comma, to out, and returns how many it appended. An item is the text before a comma, so a
// single number without a comma yields none. Items are the same when their texts are equal; empty items
// (never produced by PrepareNumberList) are skipped.
std::size_t appendDistinctNumbers(std::string& out, std::string_view list);

// The distinct items of a prepared list, as appendDistinctNumbers writes them.
std::string distinctNumbers(std::string_view list);

// How many distinct items a prepared list holds (the count the send form shows).
std::size_t countDistinctNumbers(std::string_view list);

} // namespace mdlGenel
