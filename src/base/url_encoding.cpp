/*
 * Percent-encodes and decodes text byte by byte and builds form bodies, with append_encoded shared
 * by both encoders. The keep_slash argument is true for percent_encode and false for form_encode.
 */
#include "base/url_encoding.h"

namespace brenvik {
namespace {

// Upper-case digits give "%3A" rather than "%3a".
constexpr char HEX[] = "0123456789ABCDEF";

// These are the unreserved characters of RFC 3986, which need no escape anywhere in a URL.
bool is_unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '~';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void append_encoded(std::string& out, std::string_view text, bool keep_slash, FormSpace space) {
    for (const char c : text) {
        if (is_unreserved(c) || (keep_slash && c == '/')) {
            out += c;
        } else if (c == ' ' && space == FormSpace::PLUS) {
            out += '+';
        } else {
            // The cast to unsigned char keeps bytes of 0x80 and above in range for the shifts. For
            // example, ':' (0x3A) becomes "%3A", and "é" (bytes 0xC3 0xA9) becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
}

}  // namespace

std::string percent_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_encoded(out, text, true, FormSpace::PERCENT);
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Hex digits of either case are accepted, so "%2f" and "%2F" both give "/". A "%" followed
        // by something like "zz" is copied unchanged along with what follows it.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields, FormSpace space) {
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) {
            out += '&';
        }
        // With keep_slash false, "/" is escaped too. For example, the pair {"a b", "x/y"} with
        // PLUS becomes "a+b=x%2Fy", and an empty field list gives an empty string.
        append_encoded(out, key, false, space);
        out += '=';
        append_encoded(out, value, false, space);
    }
    return out;
}

}  // namespace brenvik
