#include "formats/charset.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <type_traits>

#include "base/text.h"
#include "formats/charset_notes.h"

namespace brenvik {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

void append_latin1(unsigned char byte, std::string& out) {
    if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

// One iconv conversion into UTF-8, opened once for all the pieces of a text.
class Converter {
public:
    explicit Converter(const std::string& charset) : cd_(iconv_open("UTF-8", charset.c_str())) {}
    ~Converter() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Appends the bytes decoded to `out`. A byte that does not decode stops a strict decoding
    // (false), else it is taken as Latin-1.
    bool append(std::string_view bytes, bool strict, std::string& out) {
        char buffer[4096];
        char* in = const_cast<char*>(bytes.data());
        size_t in_left = bytes.size();
        while (in_left > 0) {
            char* out_ptr = buffer;
            size_t out_left = sizeof buffer;
            const size_t result = iconv(cd_, &in, &in_left, &out_ptr, &out_left);
            out.append(buffer, static_cast<size_t>(out_ptr - buffer));
            if (result != static_cast<size_t>(-1) || errno == E2BIG) {
                continue;
            }
            // EILSEQ: a byte the set does not define; EINVAL: a sequence cut short at the end.
            if (strict) {
                return false;
            }
            append_latin1(static_cast<unsigned char>(*in), out);
            ++in;
            --in_left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t cd_;
};

// The character set uchardet guesses for the bytes; nothing when it has no guess.
std::optional<std::string> detect_charset(std::string_view bytes) {
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(
        uchardet_new(), uchardet_delete);
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) {
        return std::nullopt;
    }
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    return charset && *charset ? std::optional<std::string>(charset) : std::nullopt;
}

// Guesses not taken. On a file with a few accented names uchardet often names a Latin set that
// nobody writes receivers' files in, where WINDOWS-1252 reads the names right; no text that is
// not UTF-8 is UTF-8 or ASCII.
bool is_unlikely_guess(std::string_view charset) {
    static constexpr std::string_view UNLIKELY[] = {"UTF-8",       "ASCII",  "US-ASCII",         "ISO-8859-3",
                                                    "ISO-8859-10", "IBM852", "MAC-CENTRALEUROPE"};
    const std::string upper = to_upper(charset);
    return std::find(std::begin(UNLIKELY), std::end(UNLIKELY), upper) != std::end(UNLIKELY);
}

// U+0080 to U+009F: control characters that no name holds; a character set that gives them read
// bytes that it does not really cover.
bool has_c1_controls(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            return true;
        }
    }
    return false;
}

std::string fallback_decoding(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    Converter(FALLBACK_CHARSET).append(bytes, /*strict=*/false, out);
    return out;
}

// UTF-8 with stray bytes: the UTF-8 as it is, each stray byte in the fallback set.
std::string mostly_utf8_decoding(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    Converter stray(FALLBACK_CHARSET);
    while (!bytes.empty()) {
        const size_t valid = valid_utf8_prefix(bytes);
        out.append(bytes.substr(0, valid));
        bytes.remove_prefix(valid);
        if (!bytes.empty()) {
            stray.append(bytes.substr(0, 1), /*strict=*/false, out);
            bytes.remove_prefix(1);
        }
    }
    return out;
}

DecodedText decode_guessing(std::string_view bytes) {
    const auto guess = detect_charset(bytes);
    if (guess && to_upper(*guess) == "UTF-8") {
        return {mostly_utf8_decoding(bytes), FALLBACK_CHARSET};
    }
    if (guess && !is_unlikely_guess(*guess)) {
        if (auto text = decode_strictly(bytes, *guess); text && !has_c1_controls(*text)) {
            return {std::move(*text), *guess};
        }
    }
    return {fallback_decoding(bytes), FALLBACK_CHARSET};
}

}  // namespace

std::optional<DecodedText> decode_non_utf8(std::string_view bytes) {
    if (valid_utf8_prefix(bytes) == bytes.size()) {
        return std::nullopt;
    }
    // The mark says UTF-8 but the bytes after it are not: it is left alone and the rest is read.
    const bool bom = starts_with(bytes, BOM);
    DecodedText decoded = decode_guessing(bom ? bytes.substr(BOM.size()) : bytes);
    if (bom) {
        decoded.text.insert(0, BOM);
    }
    return decoded;
}

std::optional<std::string> decode_settings_file(std::string_view bytes, std::string_view file_name) {
    auto decoded = decode_non_utf8(bytes);
    if (!decoded) {
        return std::nullopt;
    }
    note_charset(file_name, decoded->charset);
    return std::move(decoded->text);
}

std::optional<std::string> decode_strictly(std::string_view bytes, const std::string& charset) {
    Converter converter(charset);
    std::string out;
    if (!converter.ok() || !converter.append(bytes, /*strict=*/true, out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace brenvik
