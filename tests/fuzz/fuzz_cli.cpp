// The command line's own input: the numbers of `tavrilo send` (arguments or standard input) and the checks
// of the values it puts into a request.
#include "FuzzCheck.h"
#include "cli/ArgumentChecks.h"
#include "cli/CliSupport.h"
#include "cli/NumberInput.h"
#include "send/Preparation.h"

#include <algorithm>
#include <string>

namespace {

bool unsafeInElement(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '<' || c == '>' || c == '&';
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Runs check; true when it accepted the value, false when it refused it as a wrong use.
template <typename Check> bool accepted(Check check) {
    try {
        check();
        return true;
    } catch (const cli::Failure& failure) {
        FUZZ_CHECK(failure.status() == cli::kWrongUse);
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::textOf(data, size);

    // The same text as an argument and on standard input gives the same number text.
    const cli::ByteBuffer fromInput =
        cli::NumberText({"-"}, [input](cli::ByteBuffer& out) { out.append(input); });
    // A lone "-" is standard input: here it reads itself.
    const cli::ByteBuffer fromArgument =
        cli::NumberText({std::string(input)}, [](cli::ByteBuffer& out) { out.append("-"); });
    const std::string_view text = fromInput.view();
    FUZZ_CHECK(text == fromArgument.view());
    FUZZ_CHECK(text.empty() || text.back() == ',');
    FUZZ_CHECK(text.find_first_of("\n\r\t;") == std::string_view::npos);
    FUZZ_CHECK(text.find("\xE2\x80\xA8") == std::string_view::npos);
    FUZZ_CHECK(text.find("\xE2\x80\xA9") == std::string_view::npos);

    // What the command warns about as dropped is what the send's preparation drops.
    std::size_t entries = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find(',', start);
        const std::string_view entry = text.substr(start, end - start);
        entries += entry.find_first_not_of(' ') != std::string_view::npos;
        start = end + 1;
    }
    const cli::DroppedEntries dropped = cli::FindDroppedEntries(text);
    FUZZ_CHECK(dropped.first.size() == std::min<std::size_t>(dropped.count, 5));
    if (!text.empty()) {
        const std::string kept = mdlGenel::PrepareNumberList(text);
        FUZZ_CHECK(entries - dropped.count ==
                   static_cast<std::size_t>(std::count(kept.begin(), kept.end(), ',')));
    }

    // A value the checks let through is one the request can carry as it is.
    if (accepted([&] { cli::CheckMessageId(input); })) {
        FUZZ_CHECK(!input.empty() && allDigits(input));
    }
    std::string gsm;
    if (accepted([&] { gsm = cli::CheckedGsmNumber(input); })) {
        FUZZ_CHECK(gsm.size() == 10 && gsm[0] == '5' && allDigits(gsm));
    }
    const bool safe = std::none_of(input.begin(), input.end(), unsafeInElement);
    FUZZ_CHECK(accepted([&] { cli::CheckSenderName(input); }) == safe);
    FUZZ_CHECK(accepted([&] { cli::CheckAccountValue(input, "kullanıcı adı"); }) == safe);
    if (accepted([&] { cli::CheckServerAddress(input); })) {
        FUZZ_CHECK(input.starts_with("http://") || input.starts_with("https://"));
        FUZZ_CHECK(input.find_first_of(" <>\"\r\n\t") == std::string_view::npos);
    }
    return 0;
}
