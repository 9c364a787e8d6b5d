#pragma once

// Texts that name the mail program the add-in runs in: the host's own name (Thunderbird, mailhost), or
// "Outlook" where no host gives one. Turkish suffixes follow the name's last vowel and last letter.

#include <cstddef>
#include <string>

namespace mdlGenel {

// The host's name, or "Outlook".
std::string HostName();
// The name with the locative suffix: "Thunderbird'de", "mailhost'ta", "Outlook'ta".
std::string HostLocative();
std::string Locative(const std::string& name);

// The address book of the host as the picker lists it: "<name> Adres Defteri".
std::string HostBookName();

// The desktop notification for a poll that filed messages: how many, and who sent the first.
void NotifyFiled(std::size_t count, const std::string& firstSender);

// The sender's number of an incoming-SMS item: its subject is the inbox subject and its body's first line
// "Kimden : <number>"; empty for any other item.
std::string IncomingSender(const std::string& subject, const std::string& body);

} // namespace mdlGenel
