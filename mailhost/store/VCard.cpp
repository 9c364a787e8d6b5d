/*
 * Reads contact cards out of vCard text into Card records that hold the name parts, the formatted
 * name and one mobile number. parse cleans the file bytes with fileBytes, joins folded and
 * quoted-printable soft-broken lines with logicalLines, and turns each logical line into a
 * Property with parseLine. Values go through decodedValue for transfer encoding and charset, then
 * through splitUnescaped and unescape for components and escapes. Only properties at nesting depth
 * one, between the outermost BEGIN:VCARD and its END, fill the current card.
 */
#include "mailhost/store/VCard.h"

#include "mailhost/store/TextUtil.h"

#include <glib.h>

#include <algorithm>
#include <optional>

namespace mailstore::vcard {

namespace {

struct Property {
    std::string name;                                        // upper case, group removed
    std::vector<std::pair<std::string, std::string>> params; // keys upper case; one entry per list value
    std::string value;                                       // raw, still encoded and escaped

    // Returns the first entry for the key; because parseLine stores one entry per list value, only
    // the first value of a list comes back.
    std::optional<std::string> param(std::string_view key) const {
        for (const auto& [k, v] : params) {
            if (k == key) {
                return v;
            }
        }
        return std::nullopt;
    }
    // TYPE values were lower-cased by parseLine, so callers must pass the type in lower case, as
    // "cell".
    bool hasType(std::string_view type) const {
        for (const auto& [k, v] : params) {
            if (k == "TYPE" && v == type) {
                return true;
            }
        }
        return false;
    }
};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = g_ascii_toupper(c);
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = g_ascii_tolower(c);
    }
    return out;
}

// Strips only blanks and tabs; text made of nothing else gives an empty string.
std::string trim(std::string_view text) {
    const char* blanks = " \t";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// The file as UTF-8 bytes or 8-bit bytes; UTF-16 exports are converted, a UTF-8 byte-order mark dropped.
std::string fileBytes(std::string_view text) {
    // Either byte order of the UTF-16 mark triggers conversion. The result goes through fileBytes
    // again, so a UTF-8 mark left in it is dropped too. If the conversion fails, the bytes
    // continue unchanged.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        gsize written = 0;
        gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "UTF-16",
                                     nullptr, &written, nullptr);
        if (converted != nullptr) {
            std::string out(converted, written);
            g_free(converted);
            return fileBytes(out);
        }
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    return std::string(text);
}

// CRLF, a lone CR and a lone LF each end one line. A last line without a break is kept, but no
// empty line is added after a final break. The views point into `text`, which must outlive them.
std::vector<std::string_view> physicalLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// Colons inside double quotes belong to parameter values, such as TYPE="a:b", and do not end the
// head.
std::size_t colonOutsideQuotes(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            return i;
        }
    }
    return std::string_view::npos;
}

constexpr std::string_view QuotedPrintable = "QUOTED-PRINTABLE";

// Whether a logical line's head (the text before its first colon outside quotes, the whole line while it has
// none) names quoted-printable. A line that has no colon yet grows by one soft break after another, so the
// scan resumes where it stopped instead of reading the whole line again.
class HeadScan {
public:
    bool quotedPrintable(std::string_view line) {
        if (m_colon != std::string_view::npos) {
            return m_quotedPrintable;
        }
        const std::size_t from = std::min(m_scanned, line.size());
        std::size_t end = line.size();
        for (std::size_t i = from; i < line.size(); ++i) {
            if (line[i] == '"') {
                m_quoted = !m_quoted;
            } else if (line[i] == ':' && !m_quoted) {
                m_colon = i;
                end = i;
                break;
            }
        }
        // The name may straddle the old end, so the new text is searched with the bytes just before it.
        const std::size_t back = from < QuotedPrintable.size() ? from : QuotedPrintable.size() - 1;
        if (!m_quotedPrintable && end >= from) {
            m_quotedPrintable = containsUpper(line.substr(from - back, end - (from - back)));
        }
        // Once the colon is found, later calls return the cached answer from the check at the top.
        m_scanned = end;
        return m_quotedPrintable;
    }
    // The line lost its last byte (the '=' of a soft break).
    void shortened(std::size_t size) { m_scanned = std::min(m_scanned, size); }

private:
    // The stored name is upper case, so upper-casing each text byte gives a case-insensitive
    // match.
    static bool containsUpper(std::string_view text) {
        if (text.size() < QuotedPrintable.size()) {
            return false;
        }
        for (std::size_t i = 0; i + QuotedPrintable.size() <= text.size(); ++i) {
            std::size_t k = 0;
            while (k < QuotedPrintable.size() && g_ascii_toupper(text[i + k]) == QuotedPrintable[k]) {
                ++k;
            }
            if (k == QuotedPrintable.size()) {
                return true;
            }
        }
        return false;
    }

    // The number of bytes of the line already searched.
    std::size_t m_scanned = 0;
    // The position of the head's colon, or npos while none has been seen.
    std::size_t m_colon = std::string_view::npos;
    // Whether the scan stopped inside double quotes; this carries over to the next call.
    bool m_quoted = false;
    // Sticky: once the name is found, every later call on this line says yes.
    bool m_quotedPrintable = false;
};

// RFC 6350 unfolding (a line break followed by one blank or tab continues the line) and the 2.1
// quoted-printable soft line break (a value line ending in '=' continues on the next line).
std::vector<std::string> logicalLines(std::string_view text) {
    std::vector<std::string> lines;
    HeadScan head;
    bool softBreak = false;
    for (std::string_view line : physicalLines(text)) {
        // After a soft break, the next physical line is appended whole, even if it starts with a
        // blank.
        if (softBreak) {
            lines.back() += line;
        } else if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.back() += line.substr(1);
        } else {
            lines.emplace_back(line);
            // Each new logical line gets a fresh scan state.
            head = HeadScan{};
        }
        // A trailing '=' is a soft break only when the head names quoted-printable; base64 padding
        // such as "...Zg==" stays. HeadScan runs only for lines that end in '='.
        softBreak = !lines.back().empty() && lines.back().back() == '=' && head.quotedPrintable(lines.back());
        if (softBreak) {
            // The '=' is removed, and the scan is told that the line shrank.
            lines.back().pop_back();
            head.shortened(lines.back().size());
        }
    }
    return lines;
}

// Quotes stay in the pieces for unquote to strip. The result always has at least one piece; empty
// text gives one empty piece.
std::vector<std::string> splitOutsideQuotes(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

std::string unquote(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

std::optional<Property> parseLine(std::string_view line) {
    std::size_t colon = colonOutsideQuotes(line);
    // Lines without a colon, such as blank lines, are skipped by the caller.
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    Property property;
    property.value = line.substr(colon + 1);
    std::vector<std::string> head = splitOutsideQuotes(line.substr(0, colon), ';');
    std::string name = trim(head[0]);
    // A group prefix is dropped: "item1.TEL" gives "TEL".
    if (auto dot = name.rfind('.'); dot != std::string::npos) {
        name = name.substr(dot + 1);
    }
    property.name = upper(name);
    for (std::size_t i = 1; i < head.size(); ++i) {
        std::string param = trim(head[i]);
        if (param.empty()) {
            continue;
        }
        auto equals = param.find('=');
        // 2.1 allows a bare type ("TEL;CELL:").
        std::string key = equals == std::string::npos ? "TYPE" : upper(trim(param.substr(0, equals)));
        // "TYPE=WORK,VOICE" gives two entries, TYPE=work and TYPE=voice; "TEL;CELL;PREF" gives
        // TYPE=cell and TYPE=pref. Only TYPE values are lower-cased.
        std::string values = equals == std::string::npos ? param : param.substr(equals + 1);
        for (const std::string& value : splitOutsideQuotes(values, ',')) {
            std::string item = trim(unquote(trim(value)));
            property.params.emplace_back(key, key == "TYPE" ? lower(item) : item);
        }
    }
    return property;
}

// Uses the same rule as the Q words in headers, except that '_' stays an underscore.
std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
            g_ascii_isxdigit(text[i + 2])) {
            out +=
                static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value's bytes as UTF-8 text, transfer encoding and charset undone; escapes are left for the caller,
// because they also separate components.
std::string decodedValue(const Property& property) {
    std::string value = property.value;
    // The ENCODING value is matched ignoring case; "B" and "BASE64" both mean base64. Without a
    // CHARSET parameter, the value is checked as UTF-8 and then in the fallback charset.
    std::string encoding = upper(property.param("ENCODING").value_or(""));
    if (encoding == "QUOTED-PRINTABLE") {
        value = decodeQuotedPrintable(value);
    } else if (encoding == "B" || encoding == "BASE64") {
        gsize length = 0;
        guchar* bytes = g_base64_decode(value.c_str(), &length);
        value.assign(reinterpret_cast<const char*>(bytes), length);
        g_free(bytes);
    }
    return text::toUtf8(value, property.param("CHARSET").value_or(""));
}

// Splits at separators that are not escaped by a backslash; the pieces keep their escapes.
std::vector<std::string> splitUnescaped(std::string_view text, char separator) {
    // Example: "Smith\;Jr;John" splits into "Smith\;Jr" and "John". The result always holds at
    // least one piece.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text.substr(i, 2);
            ++i;
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "\n" and "\N" become a line feed; any other escaped character stands for itself, so "\,"
        // gives ",". A lone trailing backslash is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += (next == 'n' || next == 'N') ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One N component: its comma-separated values (3.0 and 4.0) joined by blanks.
std::string nameComponent(std::string_view component) {
    // "Anna,Maria" gives "Anna Maria"; empty values are skipped.
    std::string out;
    for (const std::string& value : splitUnescaped(component, ',')) {
        std::string part = trim(unescape(value));
        if (!part.empty()) {
            out += out.empty() ? part : " " + part;
        }
    }
    return out;
}

std::string telephoneNumber(const Property& property, std::string_view decoded) {
    std::string number = trim(unescape(decoded));
    bool uri = lower(property.param("VALUE").value_or("")) == "uri";
    // Cutting at ';' happens only for URI numbers: "tel:+1-555-0100;ext=12" gives "+1-555-0100".
    if (uri || lower(number.substr(0, 4)) == "tel:") {
        if (lower(number.substr(0, 4)) == "tel:") {
            number = number.substr(4);
        }
        number = number.substr(0, number.find(';'));
    }
    return trim(number);
}

} // namespace

std::vector<Card> parse(std::string_view text) {
    std::vector<Card> cards;
    std::string bytes = fileBytes(text);
    // Counts open BEGIN:VCARD lines, so the properties of nested cards do not reach the outer
    // card.
    int depth = 0;
    Card card;
    bool hasName = false;
    bool mobileIsPreferred = false;
    for (const std::string& line : logicalLines(bytes)) {
        std::optional<Property> property = parseLine(line);
        if (!property) {
            continue;
        }
        if (property->name == "BEGIN" && upper(trim(property->value)) == "VCARD") {
            // Only the outermost BEGIN starts a fresh card; a card that never reaches its END is
            // never added.
            if (++depth == 1) {
                card = Card{};
                hasName = false;
                mobileIsPreferred = false;
            }
            continue;
        }
        if (property->name == "END" && upper(trim(property->value)) == "VCARD") {
            if (depth == 1) {
                // Without an N property, the formatted name becomes the first name. An N property
                // with an empty given-name part still counts as a name.
                if (!hasName) {
                    card.firstName = card.formattedName;
                }
                cards.push_back(std::move(card));
            }
            // An END with no open card leaves depth at zero instead of going negative.
            depth = depth > 0 ? depth - 1 : 0;
            continue;
        }
        if (depth != 1) {
            continue;
        }
        if (property->name == "N") {
            // parts[0] always exists, because splitUnescaped returns at least one piece.
            std::vector<std::string> parts = splitUnescaped(decodedValue(*property), ';');
            card.lastName = nameComponent(parts[0]);
            card.firstName = parts.size() > 1 ? nameComponent(parts[1]) : "";
            hasName = true;
        } else if (property->name == "FN") {
            card.formattedName = trim(unescape(decodedValue(*property)));
        } else if (property->name == "TEL" && property->hasType("cell")) {
            // TYPE=pref marks preference in 2.1 and 3.0, a PREF parameter in 4.0.
            bool preferred = property->hasType("pref") || property->param("PREF").has_value();
            std::string number = telephoneNumber(*property, decodedValue(*property));
            // The first non-empty cell number wins until a preferred one replaces an unpreferred
            // one. With CELL 1, CELL;PREF 2 and CELL;PREF 3, the result is 2.
            if (!number.empty() && (card.mobile.empty() || (preferred && !mobileIsPreferred))) {
                card.mobile = number;
                mobileIsPreferred = preferred;
            }
        }
    }
    return cards;
}

} // namespace mailstore::vcard
