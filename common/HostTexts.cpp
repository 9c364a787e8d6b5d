#include "common/HostTexts.h"

#include "common/State.h"
#include "hostapi/HostApi.h"

#include <utf8.h>

namespace mdlGenel {

namespace {

constexpr const char* kDefaultHostName = "Outlook";
constexpr const char* kIncomingSubject = "Tavrilo - Gelen mesaj";
constexpr const char* kSenderPrefix = "Kimden : ";

bool contains(const std::u32string& set, char32_t c) {
    return set.find(c) != std::u32string::npos;
}

} // namespace

std::string HostName() {
    try {
        if (OutlookApp) {
            std::string name = OutlookApp->name();
            if (!name.empty()) {
                return name;
            }
        }
    } catch (...) {
    }
    return kDefaultHostName;
}

std::string Locative(const std::string& name) {
    // Vowel harmony by the last vowel (a ı o u: -da, e i ö ü: -de); after a voiceless consonant d hardens
    // to t. A name with no vowel is read letter by letter, which ends in a front vowel for most letters.
    std::u32string letters;
    try {
        letters = utf8::utf8to32(name);
    } catch (...) {
        return name + "'de";
    }
    const std::u32string back = U"aıouAIOU";
    const std::u32string front = U"eiöüEİÖÜ";
    const std::u32string voiceless = U"fstkçşhpFSTKÇŞHP";
    bool isBack = false;
    for (auto it = letters.rbegin(); it != letters.rend(); ++it) {
        if (contains(back, *it)) {
            isBack = true;
            break;
        }
        if (contains(front, *it)) {
            break;
        }
    }
    const bool hard = !letters.empty() && contains(voiceless, letters.back());
    return name + "'" + (hard ? "t" : "d") + (isBack ? "a" : "e");
}

std::string HostLocative() {
    return Locative(HostName());
}

std::string HostBookName() {
    return HostName() + " Adres Defteri";
}

void NotifyFiled(std::size_t count, const std::string& firstSender) {
    if (count == 0 || !OutlookApp) {
        return;
    }
    const std::string text =
        count == 1 ? firstSender + " numarasından yeni bir SMS geldi."
                   : std::to_string(count) + " yeni SMS geldi; ilki " + firstSender + " numarasından.";
    try {
        OutlookApp->notify("Tavrilo", text);
    } catch (...) {
        // A notification is a courtesy: the beep and the folder say the same.
    }
}

std::string IncomingSender(const std::string& subject, const std::string& body) {
    if (subject != kIncomingSubject || body.rfind(kSenderPrefix, 0) != 0) {
        return {};
    }
    const std::size_t end = body.find_first_of("\r\n");
    std::string number = body.substr(9, end == std::string::npos ? std::string::npos : end - 9);
    while (!number.empty() && number.back() == ' ') {
        number.pop_back();
    }
    return number;
}

} // namespace mdlGenel
