#include "mailhost/store/MimeText.h"

#include "hostapi/HostApi.h"
#include "mailhost/store/TextUtil.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <mutex>

namespace mailstore::mime {

namespace {

struct GObjectUnref {
    void operator()(void* object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <class T> using GPtr = std::unique_ptr<T, GObjectUnref>;

void ensureInitialized() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

GPtr<GMimeMessage> parseStream(GMimeStream* stream, const std::string& what) {
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) {
        throw host::HostError(what + " holds no mail message");
    }
    return message;
}

GPtr<GMimeMessage> parseFile(const std::filesystem::path& file) {
    ensureInitialized();
    GError* error = nullptr;
    GPtr<GMimeStream> stream(g_mime_stream_fs_open(file.c_str(), O_RDONLY | O_CLOEXEC, 0, &error));
    if (!stream) {
        std::string reason = error != nullptr ? error->message : "unreadable";
        g_clear_error(&error);
        throw host::HostError("cannot read " + file.string() + ": " + reason);
    }
    return parseStream(stream.get(), file.string());
}

// Depth first: the first text part of that subtype that is not an attachment.
GMimeObject* findText(GMimeObject* object, const char* subtype) {
    if (object == nullptr) {
        return nullptr;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
            if (GMimeObject* found = findText(g_mime_multipart_get_part(multipart, i), subtype)) {
                return found;
            }
        }
        return nullptr;
    }
    if (!GMIME_IS_TEXT_PART(object)) {
        return nullptr;
    }
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    if (disposition != nullptr && g_mime_content_disposition_is_attachment(disposition)) {
        return nullptr;
    }
    return g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text", subtype) ? object
                                                                                                : nullptr;
}

// The part's content with its transfer encoding undone, converted from its declared charset.
std::string partText(GMimeTextPart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (content == nullptr) {
        return {};
    }
    GPtr<GMimeStream> decoded(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, decoded.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded.get()));
    std::string raw(reinterpret_cast<const char*>(bytes->data), bytes->len);
    const char* charset = g_mime_text_part_get_charset(part);
    return text::toUtf8(raw, charset != nullptr ? charset : "");
}

GPtr<GMimeTextPart> textPart(const std::string& body) {
    GPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_charset(part.get(), "utf-8");
    std::string fileText = text::toFileLines(body);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(fileText.data(), fileText.size()));
    GPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part.get()), wrapper.get());
    // 8bit keeps the file readable; lines over the RFC 5322 limit (a long number list) need quoted-printable.
    // GMime answers "default" when the text needs no encoding, which would leave the header out, and readers
    // take a part without one as 7bit: the header then names 7bit or 8bit by what the text holds.
    GMimeContentEncoding encoding =
        g_mime_part_get_best_content_encoding(GMIME_PART(part.get()), GMIME_ENCODING_CONSTRAINT_8BIT);
    if (encoding == GMIME_CONTENT_ENCODING_DEFAULT) {
        bool ascii = std::all_of(fileText.begin(), fileText.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        encoding = ascii ? GMIME_CONTENT_ENCODING_7BIT : GMIME_CONTENT_ENCODING_8BIT;
    }
    g_mime_part_set_content_encoding(GMIME_PART(part.get()), encoding);
    return part;
}

std::string toBytes(GMimeMessage* message) {
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    if (g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out.get()) < 0) {
        throw host::HostError("cannot write the message");
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

} // namespace

std::string compose(const std::string& subject, const std::string& body,
                    std::chrono::system_clock::time_point date, const std::string& messageId) {
    ensureInitialized();
    GPtr<GMimeMessage> message(g_mime_message_new(FALSE));
    g_mime_message_set_subject(message.get(), text::singleLine(subject).c_str(), "utf-8");

    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    GDateTime* when = g_date_time_new_from_unix_local(seconds);
    g_mime_message_set_date(message.get(), when);
    g_date_time_unref(when);

    if (messageId.empty()) {
        char* id = g_mime_utils_generate_message_id(g_get_host_name());
        g_mime_message_set_message_id(message.get(), id);
        g_free(id);
    } else {
        g_mime_message_set_message_id(message.get(), text::singleLine(messageId).c_str());
    }

    GPtr<GMimeTextPart> part = textPart(body);
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(part.get()));
    return toBytes(message.get());
}

namespace {

Content contentOf(GMimeMessage* message) {
    Content content;
    // Decoded here rather than by GMime, which drops what follows a padded base64 word when the next word
    // has the same charset, as many mail programs write long subjects.
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    if (GMimeHeader* subject = g_mime_header_list_get_header(headers, "Subject")) {
        if (const char* raw = g_mime_header_get_raw_value(subject)) {
            content.subject = text::decodeHeader(raw);
        }
    }
    if (const char* id = g_mime_message_get_message_id(message)) {
        content.messageId = id;
    }
    GMimeObject* root = g_mime_message_get_mime_part(message);
    GMimeObject* body = findText(root, "plain");
    if (body == nullptr) {
        body = findText(root, "html");
    }
    if (body != nullptr) {
        content.body = text::fromFileLines(partText(GMIME_TEXT_PART(body)));
    }
    return content;
}

} // namespace

Content read(const std::filesystem::path& file) {
    return contentOf(parseFile(file).get());
}

Content readText(const std::string& message) {
    ensureInitialized();
    // The stream copies the bytes: the parser may keep reading it after this frame.
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(message.data(), message.size()));
    return contentOf(parseStream(stream.get(), "the text").get());
}

namespace {

// A file that ends inside its header block leaves its last header without a line break, and GMime would
// write whatever header comes next straight after it, on the same line.
void endHeaderLines(GMimeObject* object) {
    if (object == nullptr) {
        return;
    }
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* raw = g_mime_header_get_raw_value(header);
        if (raw != nullptr && !std::string_view(raw).ends_with('\n')) {
            g_mime_header_set_raw_value(header, (std::string(raw) + "\n").c_str());
        }
    }
}

} // namespace

std::string rewrite(const std::filesystem::path& file, const std::optional<std::string>& subject,
                    const std::optional<std::string>& body) {
    GPtr<GMimeMessage> message = parseFile(file);
    endHeaderLines(GMIME_OBJECT(message.get()));
    endHeaderLines(g_mime_message_get_mime_part(message.get()));
    if (subject) {
        g_mime_message_set_subject(message.get(), text::singleLine(*subject).c_str(), "utf-8");
    }
    if (body) {
        GPtr<GMimeTextPart> part = textPart(*body);
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(part.get()));
    }
    return toBytes(message.get());
}

} // namespace mailstore::mime
