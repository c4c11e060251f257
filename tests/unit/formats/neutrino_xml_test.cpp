/*
 * Tests the XML layer under the services file code: NElement trees collected in a NeutrinoDocument
 * are serialized by to_string or write_xml, and XmlHandler reads files back, repairing bare
 * ampersands before parsing and logging what it does. The writer tests fix the exact layout and
 * escaping; the handler tests cover the repair rules, encodings, byte order marks, refusing to
 * expand DTD entities, and elements_named, which collects matching elements in document order at
 * any depth. A round trip through write_xml and parse checks that escaped values come back
 * unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/log.h"
#include "formats/errors.h"
#include "formats/neutrino/xml.h"
#include "stderr_capture.h"
#include "test_env.h"

namespace brenvik::neutrino {
namespace {

using testing::HasSubstr;

// Returns the full path so tests can both hand it to the parser and match it in log messages.
std::string write_file(const std::string& name, const std::string& content) {
    const std::string path = test::temp_folder("xml") + name;
    test::write_text(path, content);
    return path;
}

// The writer lays documents out as the receivers do: declaration, four spaces per level,
// attributes in insertion order, "/>" for an element without children, the comment after root.
TEST(NeutrinoXmlWriter, LaysOutElementsCommentsAndTextExactly) {
    NElement root("zapit", {{"api", "4"}});
    // append returns a reference to the child as stored in its parent, so children can be added to
    // it afterwards.
    NElement& bouquet = root.append(NElement("Bouquet", {{"name", "A"}, {"empty", ""}}));
    bouquet.append(NElement("S", {{"i", "1"}, {"n", "x"}}));
    // Comment text is written as given, so its own spaces give <!-- note -->.
    bouquet.append(NElement::comment(" note "));
    // Chained appends: the text child of title is escaped as content, and an element holding only
    // text stays on one line.
    root.append(NElement("title")).append(NElement::text("a < b"));
    root.append(NElement("none"));
    NeutrinoDocument document;
    document.append(std::move(root));
    document.append(NElement::comment(CREATED_COMMENT));

    // An empty attribute value is still written as empty="".
    EXPECT_EQ(document.to_string(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<zapit api=\"4\">\n"
              "    <Bouquet name=\"A\" empty=\"\">\n"
              "        <S i=\"1\" n=\"x\"/>\n"
              "        <!-- note -->\n"
              "    </Bouquet>\n"
              "    <title>a &lt; b</title>\n"
              "    <none/>\n"
              "</zapit>\n"
              "<!-- File was created in Brenvik. Enjoy watching! -->\n");
}

TEST(NeutrinoXmlWriter, EscapesAttributeValues) {
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"Children's", "Children&apos;s"},
        {"&amp;", "&amp;amp;"},  // a stored entity text stays text
        {"line\nbreak\ttab\r", "line&#10;break&#9;tab&#13;"},
        {"Kanal \xC3\x9C", "Kanal \xC3\x9C"},
        {"ctrl\x12\x17x", "ctrlx"},  // no way to hold them in XML 1.0: a found fault
        {"", ""},
    };
    // Whitespace controls become numeric references so a parser's attribute normalization cannot
    // turn them into spaces; other control characters are dropped; multibyte UTF-8 passes through
    // unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(escape_attribute(c.value), c.written) << c.value;
    }
}

// Whatever the writer escapes reads back as the value it was given.
TEST(NeutrinoXmlWriter, WrittenValuesReadBackUnchanged) {
    const std::vector<std::string> values = {"Tom & Jerry", "<\"'>", "a\nb\tc  d", "&lt;",
                                             "\xC3\xA4 \xE2\x82\xAC"};
    NElement root("r");
    for (const auto& value : values) {
        root.append(NElement("e", {{"v", value}}));
    }
    NeutrinoDocument document;
    document.append(std::move(root));
    // Creates the file and gets its path; write_xml then replaces the empty content.
    const auto path = write_file("values.xml", "");
    document.write_xml(path);

    const auto parsed = XmlHandler::parse(path);
    std::vector<std::string> read;
    for (const auto& element : elements_named(parsed, "e")) {
        read.emplace_back(element.attribute("v").value());
    }
    EXPECT_EQ(read, values);
}

TEST(NeutrinoXmlWriter, CommentTextCannotCloseTheComment) {
    NeutrinoDocument document;
    document.append(NElement::comment("a -- b-"));
    // XML forbids -- inside a comment and a comment ending in -, so -- is split by a space and a
    // space goes before -->; no space is added at the start.
    EXPECT_EQ(document.to_string(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--a - - b- -->\n");
}

// A bare ampersand is not XML. The file is logged as malformed, repaired and read with the text
// as the user wrote it.
TEST(NeutrinoXmlHandler, RepairsBareAmpersands) {
    const auto path = write_file("ubouquets.xml",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<zapit api=\"4\">\n"
                                 "\t<Bouquet name=\"Tom & Jerry\">\n"
                                 "\t\t<S i=\"1\" n=\"AT&T &amp; R&amp;B &#39;x&#x27; &nbsp;\"/>\n"
                                 "\t</Bouquet>\n"
                                 "</zapit>\n");
    test::StderrCapture log(LogLevel::INFO);  // information included
    const auto document = XmlHandler::parse(path);
    const auto bouquet = elements_named(document, "Bouquet").at(0);
    EXPECT_STREQ(bouquet.attribute("name").value(), "Tom & Jerry");
    // The bare & in AT&T and R&B are repaired, the predefined and numeric references decode to &
    // and ', and &nbsp;, a complete reference to an undefined entity, is left by the repair and
    // comes out as literal text.
    EXPECT_STREQ(bouquet.child("S").attribute("n").value(), "AT&T & R&B 'x' &nbsp;");
    EXPECT_THAT(log.text(),
                HasSubstr("The file [" + path +
                          "] is not formatted correctly or contains invalid characters! Cause: "));
    EXPECT_THAT(log.text(), HasSubstr("line 3"));
    EXPECT_THAT(log.text(), HasSubstr("Processing the file '" + path + "'..."));
    EXPECT_THAT(log.text(), HasSubstr("Done!"));
}

TEST(NeutrinoXmlHandler, RepairEscapesOnlyAmpersandsThatBeginNoReference) {
    const struct {
        const char* text;
        const char* repaired;
    } cases[] = {
        {"<a n=\"Tom & Jerry\"/>", "<a n=\"Tom &amp; Jerry\"/>"},
        {"<a n=\"&amp;&lt;&my_ent1;\"/>", "<a n=\"&amp;&lt;&my_ent1;\"/>"},
        {"<a n=\"&#38;&#x26;\"/>", "<a n=\"&#38;&#x26;\"/>"},
        {"<a n=\"&#xZZ; &; &amp &\"/>", "<a n=\"&amp;#xZZ; &amp;; &amp;amp &amp;\"/>"},
        {"<a n=\"&a-b;\"/>", "<a n=\"&amp;a-b;\"/>"},
        // Legal where they are: left alone.
        {"<!-- a & b --><a><![CDATA[x & y]]></a>", "<!-- a & b --><a><![CDATA[x & y]]></a>"},
        {"<?pi a & b?><a>&</a>", "<?pi a & b?><a>&amp;</a>"},
    };
    // A & is kept only when it starts a complete reference: &name; with letters, digits and _ as
    // in my_ent1, &#digits; or &#xhex;. So &#xZZ;, &;, &amp without its ;, a trailing & and &a-b;
    // are escaped, while comments, CDATA and processing instructions are left as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(XmlHandler::repair(c.text), c.repaired) << c.text;
    }
}

TEST(NeutrinoXmlHandler, PreprocessRepairsTheFile) {
    const auto path = write_file("b.xml", "<a n=\"x & y\"/>\n");
    // preprocess returns the repaired text of the file without parsing it.
    EXPECT_EQ(XmlHandler::preprocess(path), "<a n=\"x &amp; y\"/>\n");
}

// What the repair cannot mend ends the read with the parser's message; both failures are logged.
TEST(NeutrinoXmlHandler, UnrepairableFileFailsWithTheParserMessage) {
    const auto path = write_file("broken.xml", "<zapit>\n<Bouquet name=\"a & b\">\n</zapit>\n");
    test::StderrCapture log(LogLevel::INFO);  // information included
    try {
        XmlHandler::parse(path);
        FAIL() << "parsed";
    } catch (const FormatError& e) {
        EXPECT_THAT(e.what(), HasSubstr("mismatch"));
        EXPECT_THAT(e.what(), HasSubstr("line 3"));
    }
    EXPECT_THAT(log.text(), HasSubstr("Processing the file '" + path + "'..."));
    // Done! is logged only after a successful read.
    EXPECT_THAT(log.text(), testing::Not(HasSubstr("Done!")));
    // One message for the first parse and one for the parse of the repaired text.
    EXPECT_EQ(test::count_of(log.text(), "is not formatted correctly or contains invalid characters!"), 2u);
}

TEST(NeutrinoXmlHandler, MissingFileIsAFileError) {
    // A missing file is a FileError, kept apart from FormatError for unreadable content.
    EXPECT_THROW(XmlHandler::parse(test::home() + "/none.xml"), FileError);
}

// Files as receivers and editors leave them: a comment before the declaration (ubouquets.xml of
// some images), a byte order mark, CR LF, a name in another character set than UTF-8.
TEST(NeutrinoXmlHandler, ReadsFilesAsFoundOnReceivers) {
    const struct {
        const char* name;
        std::string text;
        const char* value = "A";
    } cases[] = {
        {"comment first",
         "<!-- written by the box -->\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zapit><e "
         "n=\"A\"/></zapit>\n"},
        {"bom", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<zapit>\r\n<e n=\"A\"/>\r\n</zapit>\r\n"},
        {"another character set", "<zapit><e n=\"Caf\xE9\"/></zapit>", "Café"},
    };
    for (const auto& c : cases) {
        test::StderrCapture log(LogLevel::INFO);  // information included
        const auto document = XmlHandler::parse(write_file("f.xml", c.text));
        const auto elements = elements_named(document, "e");
        ASSERT_EQ(elements.size(), 1u) << c.name;
        EXPECT_STREQ(elements[0].attribute("n").value(), c.value) << c.name;
        // None of these forms takes the malformed-file path with its repair.
        EXPECT_THAT(log.text(), testing::Not(HasSubstr("not formatted correctly"))) << c.name;
    }
}

// A document's own entities are never defined, so an entity bomb stays inert text, and nothing
// outside the file is ever read.
TEST(NeutrinoXmlHandler, ExpandsNoEntityOfTheDocument) {
    const std::string bomb =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE zapit [\n"
        " <!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
        " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        " <!ENTITY ext SYSTEM \"file:///etc/passwd\">\n"
        "]>\n"
        "<zapit><e n=\"&c;\" m=\"&ext;\"/></zapit>\n";
    const auto document = XmlHandler::parse(write_file("bomb.xml", bomb));
    const auto e = elements_named(document, "e").at(0);
    // Both references stay as their literal text: the internal chain is not expanded and the
    // SYSTEM entity's file is never opened.
    EXPECT_STREQ(e.attribute("n").value(), "&c;");
    EXPECT_STREQ(e.attribute("m").value(), "&ext;");
}

TEST(NeutrinoXmlHandler, FindsElementsAtAnyDepthInDocumentOrder) {
    const auto document =
        XmlHandler::parse_text("<r><S n=\"1\"><S n=\"2\"/></S><x><S n=\"3\"/></x><S n=\"4\"/></r>", "t");
    std::string order;
    for (const auto& element : elements_named(document, "S")) {
        order += element.attribute("n").value();
    }
    // Nested matches are found too, parent before child: S 2 inside S 1 comes between 1 and 3.
    EXPECT_EQ(order, "1234");
    // On an element, elements_named searches only below it: the innermost S has no S children, so
    // the result is empty even though its own name matches.
    EXPECT_TRUE(elements_named(document.child("r").child("x").child("S"), "S").empty());
}

}  // namespace
}  // namespace brenvik::neutrino
