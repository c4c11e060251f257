/*
 * Reads Neutrino XML files into pugixml documents and writes documents built from NElement trees.
 * Reading decodes the bytes to UTF-8 and parses with only the predefined entities. It also rejects
 * ampersands that begin no reference. On failure it logs, escapes those ampersands and parses once
 * more, throwing FormatError if that also fails. Writing serialises the NElement nodes with
 * four-space indentation after an XML declaration and replaces the file atomically. attributes_of,
 * elements_named and attribute are the helpers the bouquet and service readers use to walk parsed
 * documents.
 */
#include "formats/neutrino/xml.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/charset.h"
#include "formats/charset_notes.h"
#include "formats/errors.h"
#include "formats/xml_input.h"
#include "model/identifiers.h"

namespace brenvik::neutrino {
namespace {

// Predefined entities and character references only: no DOCTYPE processing, so no entity of a
// document's own is ever defined, let alone expanded. Attribute white space becomes spaces, as an
// XML parser must do.
constexpr unsigned PARSE_FLAGS =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol;

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Bytes from 0x80 upward count as name characters, so entity names in UTF-8 letters are accepted.
bool is_name_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the "&" at `pos` begins "&name;", "&#digits;" or "&#xhex;".
bool is_reference(std::string_view text, size_t pos) {
    // "&amp;", "&#38;" and "&#x26;" are references. "&#;", "&#x;", "&amp" without ';' and "& " are
    // not.
    size_t i = pos + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const size_t start = i;
        while (i < text.size() && (hex ? is_hex_digit(text[i]) : (text[i] >= '0' && text[i] <= '9'))) {
            ++i;
        }
        return i > start && i < text.size() && text[i] == ';';
    }
    const size_t start = i;
    while (i < text.size() && is_name_char(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    return i > start && i < text.size() && text[i] == ';';
}

// Calls `on_bare` with the offset of every ampersand that is not a reference, outside comments,
// CDATA sections, processing instructions and the DOCTYPE, where an ampersand is legal as it is.
template <typename F>
void scan_bare_ampersands(std::string_view text, F on_bare) {
    // An unterminated comment, CDATA section or processing instruction runs to the end of the
    // text, so no ampersand after it is reported.
    const auto skip_to = [&](size_t from, std::string_view end) {
        const size_t found = text.find(end, from);
        return found == std::string_view::npos ? text.size() : found + end.size();
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '<') {
            const auto rest = text.substr(i);
            if (rest.starts_with("<!--")) {
                i = skip_to(i + 4, "-->");
                continue;
            }
            if (rest.starts_with("<![CDATA[")) {
                i = skip_to(i + 9, "]]>");
                continue;
            }
            if (rest.starts_with("<?")) {
                i = skip_to(i + 2, "?>");
                continue;
            }
            if (rest.starts_with("<!DOCTYPE")) {
                // The DOCTYPE ends at the first '>' outside its bracketed internal subset. i is
                // left on that '>', which the shared increment below passes.
                int depth = 0;
                while (i < text.size() && !(text[i] == '>' && depth <= 0)) {
                    depth += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
                    ++i;
                }
                continue;
            }
        } else if (c == '&' && !is_reference(text, i)) {
            on_bare(i);
        }
        ++i;
    }
}

std::string position_of(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

std::string_view without_bom(std::string_view text) {
    return text.starts_with(BOM) ? text.substr(BOM.size()) : text;
}

// Parses strictly enough to notice what XML forbids but pugixml lets pass (a bare ampersand);
// the cause of a failure, or nothing.
std::optional<std::string> try_parse(pugi::xml_document& document, std::string_view text) {
    // pugixml accepts a bare '&', so the scan runs after the load succeeds. Only the first bare
    // ampersand is reported.
    const auto result = document.load_buffer(text.data(), text.size(), PARSE_FLAGS, pugi::encoding_utf8);
    if (!result) {
        return std::string(result.description()) + ": " +
               position_of(text, static_cast<size_t>(result.offset));
    }
    std::optional<size_t> bare;
    scan_bare_ampersands(text, [&](size_t pos) {
        if (!bare) {
            bare = pos;
        }
    });
    if (bare) {
        // Emptying the document means no tree built from rejected text reaches the caller.
        document.reset();
        return "not well-formed (bare '&' that begins no reference): " + position_of(text, *bare);
    }
    return std::nullopt;
}

// The file's text in UTF-8. Bytes that are valid UTF-8 are taken as such, whatever the
// declaration says, as they always were here; others are read in the encoding the declaration
// names when that decodes them all, else as decode_non_utf8 guesses, and the file is noted.
std::string decoded_text(std::string_view bytes, const std::string& path) {
    // Valid UTF-8 is returned unchanged, BOM included; the BOM is stripped before parsing.
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    const std::string name = std::filesystem::path(path).filename().string();
    // The declared encoding is used only when it decodes every byte. The charset is then noted
    // under the file name, in upper case.
    if (const auto declared = declared_encoding(bytes)) {
        if (auto text = decode_strictly(bytes, *declared)) {
            note_charset(name, to_upper(*declared));
            return std::move(*text);
        }
    }
    return decode_settings_file(bytes, name).value_or(std::string());
}

void log_malformed(const std::string& path, const std::string& cause) {
    log("The file [" + path + "] is not formatted correctly or contains invalid characters! Cause: " + cause);
}

template <typename Reread>
pugi::xml_document parse_with_repair(std::string_view text, const std::string& path, Reread reread) {
    pugi::xml_document document;
    auto cause = try_parse(document, without_bom(text));
    if (!cause) {
        return document;
    }
    log_malformed(path, *cause);
    log("Processing the file '" + path + "'...", LogLevel::INFO);
    // The second load skips the ampersand scan, because repair has already escaped every bare
    // ampersand. Any remaining failure is logged and thrown as FormatError.
    const std::string repaired = reread();
    const std::string_view body = without_bom(repaired);
    const auto result = document.load_buffer(body.data(), body.size(), PARSE_FLAGS, pugi::encoding_utf8);
    if (!result) {
        const std::string message =
            std::string(result.description()) + ": " + position_of(body, static_cast<size_t>(result.offset));
        log_malformed(path, message);
        throw FormatError(path + ": " + message);
    }
    log("Done!", LogLevel::INFO);
    return document;
}

void append_indent(std::string& out, int level) {
    out.append(static_cast<size_t>(level) * 4, ' ');
}

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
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
            default:
                // Control characters other than newline, carriage return and tab are dropped,
                // since XML 1.0 forbids them.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\r' || c == '\t') {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace

pugi::xml_document XmlHandler::parse(const std::string& path) {
    return parse_text(read_file(path), path);
}

pugi::xml_document XmlHandler::parse(const std::string& folder, std::string_view name) {
    // Messages name the file as as_folder(folder) followed by the name.
    return parse_text(read_settings_file(folder, name), as_folder(folder) + std::string(name));
}

// Gives the decoded and repaired text without parsing it.
std::string XmlHandler::preprocess(const std::string& path) {
    return repair(decoded_text(read_file(path), path));
}

pugi::xml_document XmlHandler::parse_text(std::string_view text, const std::string& path) {
    const std::string decoded = decoded_text(text, path);
    // The lambda repairs the text that is already decoded, so the bytes are decoded only once.
    return parse_with_repair(decoded, path, [&] { return repair(decoded); });
}

// Replaces each bare ampersand with "&amp;" and leaves references, comments, CDATA, processing
// instructions and the DOCTYPE alone. "A & B &amp; C" becomes "A &amp; B &amp; C".
std::string XmlHandler::repair(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 64);
    size_t copied = 0;
    scan_bare_ampersands(text, [&](size_t pos) {
        out.append(text.substr(copied, pos - copied));
        out += "&amp;";
        copied = pos + 1;
    });
    // Appends the tail after the last bare ampersand, or the whole text if there was none.
    out.append(text.substr(copied));
    return out;
}

NElement::NElement(std::string tag, Attributes attributes)
    : kind_(Kind::ELEMENT), value_(std::move(tag)), attributes_(std::move(attributes)) {}

NElement::NElement(Kind kind, std::string value) : kind_(kind), value_(std::move(value)) {}

NElement NElement::comment(std::string text) {
    return NElement(Kind::COMMENT, std::move(text));
}

NElement NElement::text(std::string text) {
    return NElement(Kind::TEXT, std::move(text));
}

// An existing attribute keeps its position and gets the new value, so attribute order survives a
// round trip. A new one is appended at the end.
void NElement::set(const std::string& name, std::string value) {
    for (auto& [key, current] : attributes_) {
        if (key == name) {
            current = std::move(value);
            return;
        }
    }
    attributes_.emplace_back(name, std::move(value));
}

void NElement::remove(const std::string& name) {
    // Removes every attribute of that name. A missing name changes nothing.
    std::erase_if(attributes_, [&](const auto& attribute) { return attribute.first == name; });
}

// Returns the stored child so callers can go on appending to it. The reference points into a
// vector, so it holds only until the next append to the same parent.
NElement& NElement::append(NElement child) {
    return children_.emplace_back(std::move(child));
}

void NElement::write(std::string& out, int level) const {
    append_indent(out, level);
    if (kind_ == Kind::COMMENT) {
        out += "<!--";
        out += escape_comment(value_);
        out += "-->\n";
        return;
    }
    if (kind_ == Kind::TEXT) {
        out += escape_text(value_);
        out += '\n';
        return;
    }
    out += '<';
    out += value_;
    for (const auto& [name, value] : attributes_) {
        out += ' ';
        out += name;
        out += "=\"";
        out += escape_attribute(value);
        out += '"';
    }
    if (children_.empty()) {
        out += "/>\n";
        return;
    }
    // A single text child is written inline, with the closing tag right after it. Any other
    // children go one per line, one level deeper, with the closing tag indented to this element's
    // level.
    if (children_.size() == 1 && children_.front().kind_ == Kind::TEXT) {
        out += '>';
        out += escape_text(children_.front().value_);
    } else {
        out += ">\n";
        for (const auto& child : children_) {
            child.write(out, level + 1);
        }
        append_indent(out, level);
    }
    out += "</";
    out += value_;
    out += ">\n";
}

NElement& NeutrinoDocument::append(NElement node) {
    return nodes_.emplace_back(std::move(node));
}

std::string NeutrinoDocument::to_string() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (const auto& node : nodes_) {
        node.write(out, 0);
    }
    return out;
}

void NeutrinoDocument::write_xml(const std::string& path) const {
    // The whole text is built in memory before the file is touched.
    write_file_atomic(path, to_string());
}

std::string escape_attribute(std::string_view value) {
    // Attribute values also escape apostrophes.
    return escape_xml(value, Apostrophe::ESCAPED);
}

NElement::Attributes attributes_of(const pugi::xml_node& node) {
    NElement::Attributes attributes;
    for (const auto& attribute : node.attributes()) {
        const std::string_view name = attribute.name();
        const std::string_view value = attribute.value();
        // An attribute string cannot hold its own separators: such a value would come back split
        // into pieces that are no attributes, and the file written from it could not be read.
        const auto holds_separator = [](std::string_view text) {
            return text.find("_::_") != std::string_view::npos ||
                   text.find("_:::_") != std::string_view::npos;
        };
        if (holds_separator(name) || holds_separator(value)) {
            log("Attribute '" + std::string(name) + "' of <" + node.name() +
                    "> holds the attribute separator; it is left out.",
                LogLevel::WARNING);
            continue;
        }
        attributes.emplace_back(name, value);
    }
    return attributes;
}

// Walks the subtree below `node` in document order, descending before moving to siblings. `node`
// itself is never matched. For <a><b/><c><b/></c></a> searched from a, both b elements come back,
// the outer one first.
std::vector<pugi::xml_node> elements_named(const pugi::xml_node& node, const char* tag) {
    std::vector<pugi::xml_node> found;
    // Depth first without recursion: real files are flat, generated ones need not be.
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_element && std::string_view(current.name()) == tag) {
            found.push_back(current);
        }
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        // The climb stops at `node`, so the walk never moves on to its siblings.
        while (current && current != node && !current.next_sibling()) {
            current = current.parent();
        }
        if (!current || current == node) {
            break;
        }
        current = current.next_sibling();
    }
    return found;
}

std::string attribute(const pugi::xml_node& node, const char* name, const char* fallback) {
    const auto found = node.attribute(name);
    // An attribute that is present but empty gives "", not the fallback.
    return found ? found.value() : fallback;
}

}  // namespace brenvik::neutrino
