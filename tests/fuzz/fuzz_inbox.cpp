// Incoming-SMS answers: the tests that end a poll, the message list read out of an answer, the item body
// each message is filed as, and the complete messages of an answer read as cut short.

#include "FuzzCheck.h"
#include "inbox/InboxFiling.h"
#include "inbox/mdlInteraktif.h"

#include <cctype>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer = fuzz::textOf(data, size);
    const bool ends = mdlInteraktif::EndsPoll(answer);
    FUZZ_CHECK(ends ==
               (answer == mdlInteraktif::kNoMessages || answer.starts_with(mdlInteraktif::kErrorPrefix)));

    db::Recordset list = mdlInteraktif::InteraktifParse(answer);
    FUZZ_CHECK(list.fieldCount() == 3);
    if (answer == mdlInteraktif::kNoMessages) {
        FUZZ_CHECK(list.recordCount() == 0);
    }
    if (list.recordCount() > 0) {
        list.moveFirst();
        while (!list.eof()) {
            const auto valueOf = [&](const char* name) { return list.field(name).value().value_or(""); };
            mdlInteraktif::InboxItemBody(valueOf(mdlInteraktif::kFieldGsmNo),
                                         valueOf(mdlInteraktif::kFieldTarih),
                                         valueOf(mdlInteraktif::kFieldMesaj));
            list.moveNext();
        }
    }

    // An answer read as cut short never yields more messages than the whole answer, and of a whole
    // answer exactly as many.
    const std::size_t whole = inbox::MessagesOf(answer).size();
    const std::size_t cut = inbox::MessagesOf(answer, true).size();
    FUZZ_CHECK(whole == static_cast<std::size_t>(list.recordCount()));
    if (whole > 0) {
        FUZZ_CHECK(cut == whole);
    }
    return 0;
}
