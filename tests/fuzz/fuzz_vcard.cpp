// The vCard reader over any file's bytes.

#include "FuzzCheck.h"
#include "mailhost/store/VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto cards = mailstore::vcard::parse(fuzz::textOf(data, size));
    for (const auto& card : cards) {
        // Numbers come trimmed of blanks and tabs.
        for (const char end : {card.mobile.empty() ? 'x' : card.mobile.front(),
                               card.mobile.empty() ? 'x' : card.mobile.back()}) {
            FUZZ_CHECK(end != ' ' && end != '\t');
        }
    }
    return 0;
}
