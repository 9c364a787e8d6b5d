// smscenter's request reading and answers, against one in-memory store with the demo accounts. The first
// byte picks the reader: 'c' a message-center body (read, then answered), 'v' an incoming-SMS service body,
// 'a' an accounts file; anything else a message-center body read without answering.

#include "FuzzCheck.h"
#include "smscenter/AccountsFile.h"
#include "smscenter/Colvane.h"
#include "smscenter/MessageCenter.h"
#include "smscenter/RequestXml.h"

#include <pugixml.hpp>

#include <utf8.h>

namespace {

struct Center {
    Center() : store(":memory:"), center(store, clock, 0), colvane(store) {
        store.applyAccounts(smscenter::demoAccounts());
    }
    smscenter::Store store;
    smscenter::ServerClock clock;
    smscenter::MessageCenter center;
    smscenter::Colvane colvane;
};

void checkAnswer(const smscenter::Answer& answer) {
    FUZZ_CHECK(answer.status >= 200 && answer.status < 600);
    // Answers are UTF-8 text, whatever the request held.
    FUZZ_CHECK(utf8::is_valid(answer.body.begin(), answer.body.end()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Center center;
    if (size == 0) {
        return 0;
    }
    const char mode = static_cast<char>(data[0]);
    const std::string_view body = fuzz::textOf(data + 1, size - 1);
    try {
        if (mode == 'v') {
            checkAnswer(center.colvane.answer(body));
        } else if (mode == 'a') {
            smscenter::parseAccounts(body);
        } else {
            const smscenter::CenterRequest request = smscenter::MessageCenter::read(body);
            // A request with no refusal is one document with the expected root.
            FUZZ_CHECK(!request.refusal.empty() ||
                       (request.doc != nullptr && request.doc->document_element()));
            if (mode == 'c') {
                checkAnswer(center.center.answer(request));
            }
            pugi::xml_document doc;
            if (smscenter::loadRequest(doc, body)) {
                smscenter::textOf(doc.document_element());
            }
        }
    } catch (const smscenter::AccountsFileError&) {
        // An accounts file that is no accounts file.
    } catch (const smscenter::StoreError&) {
        FUZZ_CHECK(!"a request broke the store");
    }
    return 0;
}
