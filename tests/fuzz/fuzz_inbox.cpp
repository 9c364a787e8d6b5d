// Incoming-SMS answers: the tests that end a poll, the message list read out of an answer, the item body
// each message is filed as, and the identity the spool gives an answer.

#include "FuzzCheck.h"
#include "inbox/InboxSpool.h"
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

    const std::string identity = inbox::AnswerIdentity(answer);
    FUZZ_CHECK(identity.size() == 16);
    for (char c : identity) {
        FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(c)));
    }
    return 0;
}
