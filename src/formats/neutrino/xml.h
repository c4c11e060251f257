#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik::neutrino {

// Reads the Neutrino XML files, which receivers and hand editing leave with bare ampersands in
// names ("Tom & Jerry"). Such a file is logged as malformed and read again after a repair pass
// that escapes those ampersands. Never loads a DTD or an external entity and expands no entity
// but the five predefined ones and character references.
class XmlHandler {
public:
    // The parsed document of `path`, its bytes read as UTF-8; a file that is not UTF-8 is read in
    // the encoding its declaration names when that fits its bytes, else as decode_non_utf8 reads
    // it, and noted (note_charset).
    // Throws FileError when the file cannot be read and FormatError with the path and the parser's
    // message when it cannot be parsed even after the repair.
    static pugi::xml_document parse(const std::string& path);

    // The same for the file `name` of the settings folder `folder`, read as read_settings_file
    // reads it.
    static pugi::xml_document parse(const std::string& folder, std::string_view name);

    // The repair pass on the file: its text with every bare ampersand escaped.
    static std::string preprocess(const std::string& path);

    // The same on a text: every "&" that does not begin a reference ("&" + letters, digits or
    // "_" + ";", or a numeric character reference) becomes "&amp;". Comments, CDATA sections,
    // processing instructions and the DOCTYPE are left as they are.
    static std::string repair(std::string_view text);

    // The parsed text; `path` names it in the log and in the error. Throws FormatError as parse
    // does.
    static pugi::xml_document parse_text(std::string_view text, const std::string& path);
};

// The value of an attribute of `node`; `fallback` when it has none.
std::string attribute(const pugi::xml_node& node, const char* name, const char* fallback = "");

// A node of a document that NeutrinoDocument writes in the layout the receivers write: an
// element with attributes in insertion order, a comment or a text.
class NElement {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    explicit NElement(std::string tag, Attributes attributes = {});
    static NElement comment(std::string text);
    static NElement text(std::string text);

    const std::string& tag() const { return value_; }
    const Attributes& attributes() const { return attributes_; }
    const std::vector<NElement>& children() const { return children_; }

    // Sets the attribute in its place, or adds it last.
    void set(const std::string& name, std::string value);
    void remove(const std::string& name);

    // Appends a child and returns it; the reference stays valid until the next append here.
    NElement& append(NElement child);

    // The node and its children, each line indented by four spaces per level, ending with LF.
    void write(std::string& out, int level) const;

private:
    enum class Kind { ELEMENT, COMMENT, TEXT };
    NElement(Kind kind, std::string value);

    Kind kind_ = Kind::ELEMENT;
    std::string value_;  // the tag, or the comment's or text's content
    Attributes attributes_;
    std::vector<NElement> children_;
};

class NeutrinoDocument {
public:
    // Appends a top-level node and returns it (valid until the next append).
    NElement& append(NElement node);

    // The XML declaration line and the top-level nodes.
    std::string to_string() const;

    // Replaces the file with the document in UTF-8. Throws FileError.
    void write_xml(const std::string& path) const;

private:
    std::vector<NElement> nodes_;
};

// An attribute value escaped for double quotes: & < " > ' and the white-space characters that a
// reader would otherwise turn into spaces.
std::string escape_attribute(std::string_view value);

// The attributes of an element in document order, but for any whose name or value holds the
// separators of attribute strings ("_::_", "_:::_"), which are logged and left out.
NElement::Attributes attributes_of(const pugi::xml_node& node);

// Every element below `node` (at any depth) called `tag`, in document order.
std::vector<pugi::xml_node> elements_named(const pugi::xml_node& node, const char* tag);

// The comment every written file carries after its root element.
inline constexpr const char* CREATED_COMMENT = " File was created in Brenvik. Enjoy watching! ";

}  // namespace brenvik::neutrino
