/*
 * Turns the bytes of an XML file into a pugixml document and supplies the escaping used when
 * writing one. decode_xml_text picks the encoding from a byte-order mark, else from the
 * declaration that declared_encoding finds, and hands UTF-8 text to load_xml. load_xml parses it
 * with DOCTYPE nodes turned off and reports errors by line. attribute_text drops the same control
 * characters that escape_xml drops, so values read back match what was written; escape_comment
 * keeps comment text legal.
 */
#include "formats/xml_input.h"

#include <glib.h>

#include <algorithm>
#include <optional>

#include "base/log.h"
#include "formats/errors.h"
#include "model/identifiers.h"

namespace brenvik {
namespace {

// Compared after lowering case, so "UTF-8" and "utf8" both count.
bool is_utf8_name(std::string_view name) {
    const std::string lower = to_lower(name);
    return lower == "utf-8" || lower == "utf8";
}

// Copies each valid run of UTF-8 and re-encodes each byte that breaks it as the Latin-1 character
// of the same value. For example, "Caf" followed by byte E9 becomes "Café", with E9 turned into C3
// A9.
std::string utf8_or_latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    bool replaced = false;
    while (!bytes.empty()) {
        const gchar* end = nullptr;
        // `end` marks the first byte that is not valid UTF-8, or the end of the text when all of
        // it is valid.
        g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), &end);
        const size_t valid = static_cast<size_t>(end - bytes.data());
        out.append(bytes.substr(0, valid));
        bytes.remove_prefix(valid);
        if (bytes.empty()) {
            break;
        }
        // g_utf8_validate also stops at NUL, which is no valid character either way.
        const auto byte = static_cast<unsigned char>(bytes.front());
        // A NUL byte is dropped rather than copied, since XML cannot hold it.
        if (byte != 0) {
            char buffer[6];
            out.append(buffer, static_cast<size_t>(g_unichar_to_utf8(byte, buffer)));
        }
        bytes.remove_prefix(1);
        replaced = true;
    }
    // Logged once per text, however many bytes were replaced.
    if (replaced) {
        log("XML text declared as UTF-8 holds other bytes; they were read as Latin-1.", LogLevel::WARNING);
    }
    return out;
}

std::string convert(std::string_view bytes, const std::string& encoding) {
    GError* error = nullptr;
    gsize written = 0;
    gchar* text = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", encoding.c_str(),
                            nullptr, &written, &error);
    // An unknown encoding name or bytes that do not fit it end here. The GError message is copied
    // before the GError is freed.
    if (!text) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw FormatError("The file cannot be read as " + encoding + ": " + message);
    }
    std::string result(text, written);
    // g_convert returns memory the caller must free.
    g_free(text);
    return result;
}

}  // namespace

std::optional<std::string> declared_encoding(std::string_view bytes) {
    // Only a declaration that starts at the very first byte is seen; leading white space yields
    // nothing.
    if (bytes.substr(0, 5) != "<?xml") {
        return std::nullopt;
    }
    // The search stops at "?>", or covers the whole text when there is none.
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    size_t pos = declaration.find("encoding");
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    // Skips the eight letters of "encoding".
    pos += 8;
    const auto skip_spaces = [&] {
        while (pos < declaration.size() &&
               std::string_view(" \t\r\n").find(declaration[pos]) != std::string_view::npos) {
            ++pos;
        }
    };
    skip_spaces();
    if (pos >= declaration.size() || declaration[pos] != '=') {
        return std::nullopt;
    }
    ++pos;
    skip_spaces();
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) {
        return std::nullopt;
    }
    // Either quote is accepted, and the value ends at the next quote of the same kind. For
    // example, "encoding = 'ISO-8859-1'" gives "ISO-8859-1".
    const char quote = declaration[pos++];
    const size_t end = declaration.find(quote, pos);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(declaration.substr(pos, end - pos));
}

std::string decode_xml_text(std::string_view bytes) {
    // A byte-order mark overrides any declaration, and the mark itself is removed before parsing.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return utf8_or_latin1(bytes.substr(3));
    }
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        return convert(bytes.substr(2), "UTF-16LE");
    }
    if (bytes.substr(0, 2) == "\xFE\xFF") {
        return convert(bytes.substr(2), "UTF-16BE");
    }
    const auto encoding = declared_encoding(bytes);
    // With no declared encoding the text is taken as UTF-8, the XML default.
    if (!encoding || is_utf8_name(*encoding)) {
        return utf8_or_latin1(bytes);
    }
    return convert(bytes, *encoding);
}

void load_xml(pugi::xml_document& document, std::string_view bytes, unsigned options) {
    const std::string text = decode_xml_text(bytes);
    const auto result =
        document.load_buffer(text.data(), text.size(), options & ~pugi::parse_doctype, pugi::encoding_utf8);
    if (!result) {
        const auto offset = std::min(static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), text.size());
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(offset), '\n');
        throw FormatError(std::string("XML syntax error: ") + result.description() + " (line " +
                          std::to_string(line) + ")");
    }
}

std::string attribute_text(const pugi::xml_attribute& attribute) {
    std::string text = attribute.value();
    // Removes bytes below 0x20 except tab, LF and CR. Every byte of a multi-byte UTF-8 sequence is
    // 0x80 or above, so those bytes stay.
    std::erase_if(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    return text;
}

std::string escape_xml(std::string_view text, Apostrophe apostrophe) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // With ESCAPED the apostrophe is replaced before the switch; with RAW it falls to default
        // and is copied.
        if (c == '\'' && apostrophe == Apostrophe::ESCAPED) {
            out += "&apos;";
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // Tab and line breaks become references because a parser turns raw ones in attribute
            // values into spaces.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                // Other control bytes are dropped. Bytes of 0x80 and above pass, because the cast
                // to unsigned keeps them from counting as negative.
                if (static_cast<unsigned char>(c) >= 0x20) {
                    out += c;
                }
        }
    }
    return out;
}

std::string escape_comment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A space goes between neighbouring hyphens. For example, "a--b" becomes "a- -b", and
        // "---" becomes "- - - " once the trailing rule below also applies.
        if (c == '-' && !out.empty() && out.back() == '-') {
            out += ' ';
        }
        out += c;
    }
    // A trailing hyphen would join the closing "-->", so a space follows it.
    if (!out.empty() && out.back() == '-') {
        out += ' ';
    }
    return out;
}

}  // namespace brenvik
