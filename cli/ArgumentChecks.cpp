/*
 * Validates command-line values before they go into a request. Each check scans the text byte by
 * byte and, at the first failure, ends the command through wrongUse with a message quoting the
 * value or naming the character. firstUnsafe and describe are shared by the sender-name and
 * account-value checks, so both refuse the same bytes: below 0x20, DEL, and < > &. The account
 * check leaves the value itself out of its message.
 */
#include "cli/ArgumentChecks.h"

#include "cli/CliSupport.h"
#include "send/Preparation.h"

namespace cli {

namespace {

// Bytes 0x00 to 0x1F and DEL count as control bytes. Bytes of 0x80 and above, such as the parts of
// a UTF-8 character, do not, so non-ASCII text passes.
bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The first character that may not go into an element's text, or npos.
std::size_t firstUnsafe(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isControl(text[i]) || text[i] == '<' || text[i] == '>' || text[i] == '&') {
            return i;
        }
    }
    return std::string_view::npos;
}

// A control character is described in words rather than quoted, so the message never carries the
// raw byte.
std::string describe(char c) {
    if (isControl(c)) {
        return "bir denetim karakteri";
    }
    return std::string("\"") + c + "\"";
}

} // namespace

void CheckMessageId(std::string_view text) {
    // Empty text or text over 32 bytes fails before any byte is looked at. The loop then clears
    // the flag at the first non-digit: "12a" fails and "0042" passes.
    bool digits = !text.empty() && text.size() <= 32;
    for (const char c : text) {
        digits = digits && c >= '0' && c <= '9';
    }
    if (!digits) {
        wrongUse("mesaj kimliği (MSGID) yalnızca rakamlardan oluşur: " + std::string(text));
    }
}

std::string CheckedGsmNumber(std::string_view text) {
    // An empty result from CleanGsmNumber is taken as a refusal. Otherwise the caller gets the
    // cleaned form, not the argument.
    const std::string cleaned = mdlGenel::CleanGsmNumber(text);
    if (cleaned.empty()) {
        wrongUse(
            "GSM numarası 5 ile başlayan on haneli bir cep telefonu numarası olmalı (örn : 5427654321): " +
            std::string(text));
    }
    return cleaned;
}

void CheckSenderName(std::string_view text) {
    if (const std::size_t at = firstUnsafe(text); at != std::string_view::npos) {
        wrongUse("gönderen adında " + describe(text[at]) + " olamaz: " + std::string(text));
    }
}

void CheckAccountValue(std::string_view text, const char* what) {
    if (const std::size_t at = firstUnsafe(text); at != std::string_view::npos) {
        wrongUse(std::string(what) + " içinde " + describe(text[at]) + " olamaz");
    }
}

void CheckServerAddress(std::string_view text) {
    const bool http = text.rfind("http://", 0) == 0;
    const bool https = text.rfind("https://", 0) == 0;
    const std::string_view rest = text.substr(http ? 7 : https ? 8 : 0);
    bool sound = (http || https) && !rest.empty() && rest.front() != '/' && rest.front() != ':';
    // The blank and character test runs over the whole text, scheme included.
    for (const char c : text) {
        sound = sound && !isControl(c) && c != ' ' && c != '<' && c != '>' && c != '"';
    }
    if (!sound) {
        wrongUse("intranet sunucusunun adresi http:// ya da https:// ile başlayan tam bir adres olmalı: " +
                 std::string(text));
    }
}

} // namespace cli
