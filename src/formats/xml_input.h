#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace brenvik {

// The encoding named by an XML declaration at the start of the text.
std::optional<std::string> declared_encoding(std::string_view bytes);

// The document's text as UTF-8, decoded as its byte-order mark or its declaration says (UTF-8
// when neither names an encoding). A byte that is not UTF-8 in a UTF-8 document is taken as
// Latin-1: such files are common and a name with one odd letter should not stop the load.
// Throws FormatError for an encoding that is unknown or does not fit the bytes.
std::string decode_xml_text(std::string_view bytes);

// Parses a document that came from outside. The DTD is never processed: no entity is defined,
// expanded or fetched, so entity bombs and external entities have nothing to work with.
// Throws FormatError naming the syntax error and its line.
void load_xml(pugi::xml_document& document, std::string_view bytes, unsigned options = pugi::parse_default);

// An attribute value as read, without the characters XML cannot hold (control characters other
// than tab and line breaks, which lenient parsing lets through raw or as character references).
// escape_xml drops them on writing, so readers that take values through this read back what they
// wrote.
std::string attribute_text(const pugi::xml_attribute& attribute);

// Text for an attribute value or an element: "&", "<", the double quote and ">" escaped; tab and
// line breaks as character references so that attribute values keep them; characters that XML
// cannot hold at all are dropped.
// Neutrino writes the apostrophe as "&apos;" too.
enum class Apostrophe { RAW, ESCAPED };
std::string escape_xml(std::string_view text, Apostrophe apostrophe = Apostrophe::RAW);

// Text for inside a comment: "--" may not occur there, nor may the text end with "-"; a space
// goes between.
std::string escape_comment(std::string_view text);

}  // namespace brenvik
