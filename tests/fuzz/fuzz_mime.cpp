// The MIME reader and the Maildir name rules over any bytes: the input is read as a message file, rewritten
// with a new subject, and taken as a file name.

#include "FuzzCheck.h"
#include "mailhost/store/Maildir.h"
#include "mailhost/store/MimeText.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// One scratch file for the whole run, removed when the process ends normally.
struct ScratchFile {
    ScratchFile() {
        char pattern[] = "/tmp/tavrilo-fuzz-mime-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        ::close(fd);
        path = pattern;
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    std::filesystem::path path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFile scratch;
    const std::string_view bytes = fuzz::textOf(data, size);

    const std::string_view base = mailstore::maildir::baseName(bytes);
    FUZZ_CHECK(bytes.starts_with(base));
    if (const auto micros = mailstore::maildir::timeFromName(bytes)) {
        mailstore::maildir::deliveryTimeOf(mailstore::maildir::OrderKey{*micros, std::string(bytes)});
    }

    std::ofstream(scratch.path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    try {
        const mailstore::mime::Content content = mailstore::mime::read(scratch.path);
        const std::string rewritten =
            mailstore::mime::rewrite(scratch.path, std::string("Konu"), std::nullopt);
        std::ofstream(scratch.path, std::ios::binary | std::ios::trunc) << rewritten;
        // A subject written is a subject read back.
        FUZZ_CHECK(mailstore::mime::read(scratch.path).subject == "Konu");
    } catch (const std::exception&) {
        // No message at all.
    }
    return 0;
}
