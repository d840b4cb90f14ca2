/*
 * Drives the XML emitter with sequences of events and compares the text it writes, or parses that
 * text again to see that keys and values survive. Inside a map, strings serve in turn as key and
 * value; a key becomes an element name, or goes into a pair element with key and value children
 * when the map asks for that or the key is no valid name. Most tests use XMLOutput, which joins an
 * emitter to a string stream that can be read at any point. The remaining tests pin the exceptions
 * for misplaced events, a missing stream and failing output.
 */
#include "yaml/cxmlemitter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "report_events.h"
#include "stream_support.h"
#include "xml_support.h"
#include "yaml/cfilestream.h"
#include "yaml/cstringstream.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlscalar.h"
#include "yaml/cyamlsequence.h"
#include "yaml/emitterfactory.h"
#include "yaml/xmlcdata.h"

namespace velm {
namespace {

// Written by startStream. Tests that do not call startStream expect their output without it.
const char *const DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// Keeps the concrete stream pointer beside the emitter, because the factory is given an
// IStreamSPtr while text() needs getString. Both pointers share one stream, so text() shows what
// has been written so far, even in the middle of a map.
struct XMLOutput {
    XMLOutput() : stream(std::make_shared<CStringStream>())
    {
        IStreamSPtr sink = stream;
        emitter = EmitterFactory::createXMLEmitter(sink);
    }
    std::string text() const { return stream->getString(); }

    CStringStreamSPtr stream;
    CXMLEmitterSPtr emitter;
};

TEST(CXMLEmitter, writesReportAsGoldenText)
{
    XMLOutput out;
    out.emitter->startStream();
    // Supplies the single root element that a well-formed document needs; without it the two
    // testResult elements would both stand at the top.
    out.emitter->startTag("report");
    test::emitReportRecords(*out.emitter);
    out.emitter->endTag("report");
    out.emitter->endStream();
    // Besides the layout, this fixes how values are formatted: booleans as 0 and 1, doubles in
    // their short form (0.25, 1e-05), and quotes escaped even in element content. Nothing follows
    // the closing report tag, so endStream adds no text.
    EXPECT_EQ(std::string(DECLARATION) +
                  "<report>\n"
                  "  <testResult>\n"
                  "    <testId>case&lt;1&gt;</testId>\n"
                  "    <passed>0</passed>\n"
                  "    <time>0.25</time>\n"
                  "    <steps>12</steps>\n"
                  "    <offset>-3</offset>\n"
                  "    <errors>\n"
                  "      <item>a &lt; b &amp; &quot;c&quot;</item>\n"
                  "      <item>x</item>\n"
                  "    </errors>\n"
                  "    <coverage>\n"
                  "      <lines>80</lines>\n"
                  "    </coverage>\n"
                  "  </testResult>\n"
                  "  <testResult>\n"
                  "    <testId>case2</testId>\n"
                  "    <passed>1</passed>\n"
                  "    <time>1e-05</time>\n"
                  "    <steps>7</steps>\n"
                  "    <note>R&amp;D</note>\n"
                  "  </testResult>\n"
                  "</report>\n",
              out.text());    EXPECT_EQ("", test::ParsedXML(out.text()).error());
}

TEST(CXMLEmitter, layoutOfEventSequences)
{
    const struct {
        const char *name;
        std::function<void(IEmitter &)> events;
        const char *expected;
    } cases[] = {
        {"keys, a sequence and a map as item",
         [](IEmitter &e) {
             // The outer map writes no element of its own. "alpha" is taken as key and "1" as its
             // value, after which "beta" is a key again; the sequence then becomes the content of
             // beta, and each entry in it, scalar or map, is wrapped in an item element.
             e.mapStart();
             e.writeString("alpha");
             e.writeString("1");
             e.writeString("beta");
             e.sequenceStart();
             e.writeString("x");
             e.mapStart();
             e.writeString("k");
             e.writeString("v");
             e.mapEnd();
             e.sequenceEnd();
             e.mapEnd();
         },
         "<alpha>1</alpha>\n"
         "<beta>\n"
         "  <item>x</item>\n"
         "  <item>\n"
         "    <k>v</k>\n"
         "  </item>\n"
         "</beta>\n"},
        {"pair format with scalar, sequence and map values stays well-formed",
         [](IEmitter &e) {
             // The second argument selects the pair form. A scalar value stays on one line, while
             // a collection opens after the value tag, puts its children on indented lines and
             // closes value and pair together.
             e.mapStart(IEmitter::EYAML_ANY_STYLE, true);
             e.writeString("alpha");
             e.writeString("1");
             e.writeString("beta");
             e.sequenceStart();
             e.writeString("x");
             e.sequenceEnd();
             e.writeString("gamma");
             e.mapStart(IEmitter::EYAML_ANY_STYLE, true);
             e.writeString("k");
             e.writeString("v");
             e.mapEnd();
             // A typed pair follows the format of the map around it, so it also comes out as a
             // pair element here.
             e.writeMappingPair("n", uint32_t(5));
             e.mapEnd();
         },
         "<pair><key>alpha</key><value>1</value></pair>\n"
         "<pair><key>beta</key><value>\n"
         "  <item>x</item>\n"
         "</value></pair>\n"
         "<pair><key>gamma</key><value>\n"
         "  <pair><key>k</key><value>v</value></pair>\n"
         "</value></pair>\n"
         "<pair><key>n</key><value>5</value></pair>\n"},
        {"a scalar outside any collection stands alone",
         [](IEmitter &e) { e.writeString("a&b"); },
         "a&amp;b"},
        {"stream text follows the declaration without a line feed",
         [](IEmitter &e) {
             // Neither the argument of startStream nor that of writeText is escaped, so a caller
             // must pass text that is fit to stand in the document as it is.
             e.startStream("<?xml-stylesheet href=\"r.xsl\"?>");
             e.writeText("<raw & unescaped>");
         },
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<?xml-stylesheet href=\"r.xsl\"?><raw & unescaped>"},
        {"nested sequence adds no element; a sequence at key position writes items",
         [](IEmitter &e) {
             e.sequenceStart();
             e.writeString("a");
             // The inner sequence is flattened: "a" and "b" come out as sibling items at the same
             // level.
             e.sequenceStart();
             e.writeString("b");
             e.sequenceEnd();
             e.sequenceEnd();
             e.mapStart();
             // A sequence in this place does not use up the key position. When it ends the map
             // still expects a key, so "k" and "v" form a normal pair.
             e.sequenceStart();
             e.writeString("c");
             e.sequenceEnd();
             e.writeString("k");
             e.writeString("v");
             e.mapEnd();
         },
         "<item>a</item>\n<item>b</item>\n<item>c</item>\n<k>v</k>\n"},
        {"typed pairs write one element at the current level",
         [](IEmitter &e) {
             // No map has been started here, and each call still writes a complete element. The
             // double keeps six significant digits, so 1234567.0 becomes 1.23457e+06, while the
             // largest 64-bit integer is written in full.
             e.writeMappingPair("b", true);
             e.writeMappingPair("d", 1234567.0);
             e.writeMappingPair("u", uint64_t(18446744073709551615ULL));
             e.writeMappingPair("s", std::string("<\">"));
         },
         "<b>1</b>\n<d>1.23457e+06</d>\n<u>18446744073709551615</u>\n<s>&lt;&quot;&gt;</s>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh emitter for each case, so that no open collection or indentation carries over
        // from the one before.
        XMLOutput out;
        c.events(*out.emitter);
        EXPECT_EQ(c.expected, out.text());
    }
}

TEST(CXMLEmitter, pairsOfYAMLObjectsSkipEmptyValues)
{
    auto items = std::make_shared<CYAMLSequence>();
    items->add(CYAMLScalar("a"));
    // A scalar or sequence built without content counts as empty.
    const CYAMLScalar emptyScalar;
    const CYAMLSequence emptySequence;
    XMLOutput out;
    out.emitter->mapStart();
    // The key is dropped together with its empty value. Were it written alone, the next key would
    // be taken for its value and every later pair would be shifted by one.
    out.emitter->writeMappingPair("skipped", emptyScalar);
    out.emitter->writeMappingPair(CYAMLScalar("skipped"), emptySequence);
    out.emitter->writeMappingPair("k", CYAMLScalar("v"));
    // The sequence goes under a named element, since mapStart without arguments does not choose
    // the pair form.
    out.emitter->writeMappingPair(CYAMLScalar("s"), *items);
    out.emitter->mapEnd();
    EXPECT_EQ("<k>v</k>\n<s>\n  <item>a</item>\n</s>\n", out.text());
}

// A map built by default carries the pair format, so a written tree with a
// collection value takes the pair form with a nested value.
TEST(CXMLEmitter, writesDefaultMapTreeInPairFormat)
{
    auto inner = std::make_shared<CYAMLMap>();
    inner->put(CYAMLScalar("k"), std::make_shared<CYAMLScalar>("v"));
    CYAMLMap root;
    root.put(CYAMLScalar("outer"), inner);
    XMLOutput out;
    // The format comes from the map objects in the tree here. A bare mapStart() call would give
    // named elements instead.
    out.emitter->write(root);
    EXPECT_EQ("<pair><key>outer</key><value>\n"
              "  <pair><key>k</key><value>v</value></pair>\n"
              "</value></pair>\n",
              out.text());
}

TEST(CXMLEmitter, tagsAroundOutputIndentIt)
{
    XMLOutput out;
    // Each open tag adds two spaces and the outermost map adds none, so k, inside two tags, is
    // indented by four. Tags are closed in reverse order, the inner one first.
    out.emitter->startTag("outer");
    out.emitter->startTag("inner");
    out.emitter->mapStart();
    out.emitter->writeString("k");
    out.emitter->writeString("v");
    out.emitter->mapEnd();
    out.emitter->endTag("inner");
    out.emitter->endTag("outer");
    EXPECT_EQ("<outer>\n  <inner>\n    <k>v</k>\n  </inner>\n</outer>\n", out.text());
}

TEST(CXMLEmitter, escapesMarkupAndReplacesWhatXMLForbids)
{
    // U+FFFD, the replacement character, in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    // Malformed input is replaced byte by byte: the surrogate ED A0 80 gives three replacements. A
    // well-formed but forbidden character such as U+FFFE gives one for its three bytes. A carriage
    // return becomes &#13; because an XML reader would turn a raw one into a line feed. One
    // literal is split before "b", as the hex escape would otherwise swallow that letter.
    const struct {
        const char *name;
        // A std::string, because one case holds a NUL byte at which a C string would end.
        std::string text;
        std::string expected;
    } cases[] = {
        {"markup", "<a href=\"x\">'q'</a>", "&lt;a href=&quot;x&quot;&gt;&apos;q&apos;&lt;/a&gt;"},
        {"lone ampersand", "R&D", "R&amp;D"},
        {"text that looks like entities", "&amp; &lt; &#38;", "&amp;amp; &amp;lt; &amp;#38;"},
        {"allowed controls", "a\tb\nc\rd", "a\tb\nc&#13;d"},
        {"forbidden controls", std::string("a\x01") + '\0' + "\x1F" + "b", "a" + replacement + replacement + replacement + "b"},
        {"two, three and four byte characters", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"noncharacters U+FFFE and U+FFFF", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF", "a" + replacement + "b" + replacement},
        {"highest allowed below them", "\xEF\xBF\xBD", replacement},
        {"truncated sequence at the end", "a\xC3", "a" + replacement},
        {"bytes that start nothing", "\xFF\x80", replacement + replacement},
        {"overlong form", "\xC0\xAF", replacement + replacement},
        {"surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
    };
    // One emitter serves all cases, since escapeSpecialChars returns its result and the stream is
    // not looked at.
    XMLOutput out;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, out.emitter->escapeSpecialChars(c.text));
    }
}

// Character data that a reader gives back as it was written, whatever
// markup it holds; only what XML can not carry is replaced.
TEST(CXMLEmitter, cdataSectionsReadBackUnchanged)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char *name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"markup and entities", "a & b < c > d &amp; <![CDATA[", "a & b < c > d &amp; <![CDATA["},
        {"section end", "x]]>y", "x]]>y"},
        {"section ends in a row and at both ends", "]]>]]>a]]]>>]]>", "]]>]]>a]]]>>]]>"},
        {"brackets that end nothing", "] ]] ]>", "] ]] ]>"},
        {"forbidden controls and bytes that are not UTF-8",
         std::string("a\x01") + '\0' + "b\xC3\xA4\xFF", "a" + replacement + replacement + "b\xC3\xA4" + replacement},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A CDATA section ends at the first "]]>", so text that holds this sequence cannot go into
        // a single section unchanged. The test compares what a parser reads back and leaves open
        // where the text is split.
        const std::string sections = toCDataSections(c.text);
        // CDATA is only allowed inside an element, hence the doc wrapper. Without a declaration
        // the parser takes the text as UTF-8.
        const test::ParsedXML parsed("<doc>" + sections + "</doc>");
        ASSERT_EQ("", parsed.error()) << sections;
        EXPECT_EQ(c.expected, test::textOf(parsed.root())) << sections;
    }
}

// Keys as users name them and values as they come: every document that the
// emitter writes is well-formed XML, and reading it gives back each key and
// value, whether the key became an element name or took the pair form.
TEST(CXMLEmitter, everyKeyGivesWellFormedXmlThatReadsBack)
{
    // A mix of valid names, the Cyrillic one included, and keys that cannot be element names: the
    // empty one, those with blanks or markup, and those with a wrong first character. The last key
    // starts with U+00D7, the multiplication sign, which lies among accented letters but is
    // excluded from XML names.
    const std::string keys[] = {
        "plain", "under_score.dot-1", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87", "a[0]", "p->x", "1st",
        "", "a b", "x:y", "-dash", "<script>", "a&amp;", "</k><injected>", "\xC3\x97times",
    };
    // Holds what is easily lost in character data: a carriage return, which a reader drops from
    // "\r\n" unless it is written as a reference, and "]]>", which must not appear there
    // unescaped.
    const std::string value = "line1\r\nline2\rend & <tag> ]]>\t\"'";
    typedef std::function<void(IEmitter &, const std::string &)> Emit;
    typedef std::function<std::string(const xercesc::DOMElement &)> Read;
    const Read readText = [](const xercesc::DOMElement &element) { return test::textOf(&element); };
    const struct {
        const char *name;
        // Sets the format of the map around the entry. With false, a key that is no valid element
        // name still has to come out in pair form to be readable.
        bool isPairFormat;
        Emit emit;
        // Receives the element that holds the value: the entry itself for a named element, or its
        // value child for a pair.
        Read read;
        std::string expected;
    } ways[] = {
        {"key and value strings", false,
         [&](IEmitter &e, const std::string &key) {
             e.writeString(key);
             e.writeString(value);
         },
         readText, value},
        {"typed text pair", false,
         [&](IEmitter &e, const std::string &key) { e.writeMappingPair(key, value); }, readText,
         value},
        {"typed number pair", false,
         [](IEmitter &e, const std::string &key) { e.writeMappingPair(key, uint32_t(42)); },
         readText, "42"},
        {"typed bool pair in a pair-format map", true,
         [](IEmitter &e, const std::string &key) { e.writeMappingPair(key, true); }, readText, "1"},
        {"map value", false,
         [&](IEmitter &e, const std::string &key) {
             e.writeString(key);
             e.mapStart();
             e.writeString("inner");
             e.writeString(value);
             e.mapEnd();
         },
         [](const xercesc::DOMElement &element) {
             const xercesc::DOMElement *inner = test::childNamed(&element, "inner");
             // The marker text turns a missing child into a readable mismatch, where passing on
             // the null pointer could crash the whole run.
             return inner ? test::textOf(inner) : std::string("<no inner element>");
         },
         value},
        {"sequence value in a pair-format map", true,
         [&](IEmitter &e, const std::string &key) {
             e.writeString(key);
             e.sequenceStart();
             e.writeString(value);
             e.sequenceEnd();
         },
         [](const xercesc::DOMElement &element) {
             const xercesc::DOMElement *item = test::childNamed(&element, "item");
             return item ? test::textOf(item) : std::string("<no item element>");
         },
         value},
    };
    for (const std::string &key : keys) {
        // Each of the 14 keys is tried in each of the 6 ways, so 84 documents are written and
        // parsed.
        for (const auto &way : ways) {
            SCOPED_TRACE("key '" + key + "', " + way.name);
            XMLOutput out;
            out.emitter->startStream();
            out.emitter->startTag("doc");
            out.emitter->mapStart(IEmitter::EYAML_ANY_STYLE, way.isPairFormat);
            way.emit(*out.emitter, key);
            out.emitter->mapEnd();
            out.emitter->endTag("doc");
            out.emitter->endStream();

            const test::ParsedXML parsed(out.text());
            ASSERT_EQ("", parsed.error()) << out.text();
            const xercesc::DOMElement *entry = parsed.root()->getFirstElementChild();
            ASSERT_NE(nullptr, entry) << out.text();
            // The document must hold exactly one entry. A key such as "</k><injected>" that was
            // written unescaped could close an element and add others.
            EXPECT_EQ(nullptr, entry->getNextElementSibling()) << out.text();
            std::string readKey = test::nameOf(entry);
            const xercesc::DOMElement *valueElement = entry;
            // None of the keys is "pair", so the element name alone tells the two forms apart. A
            // key of that name added to the list would be mistaken for the pair form.
            if (readKey == "pair") {
                const xercesc::DOMElement *keyElement = test::childNamed(entry, "key");
                valueElement = test::childNamed(entry, "value");
                // Both checks are fatal because the pointers are used right after them.
                ASSERT_NE(nullptr, keyElement) << out.text();
                ASSERT_NE(nullptr, valueElement) << out.text();
                readKey = test::textOf(keyElement);
            }
            EXPECT_EQ(key, readKey) << out.text();
            EXPECT_EQ(way.expected, way.read(*valueElement)) << out.text();
        }
    }
}

TEST(CXMLEmitter, misplacedEventsRaiseAndChangeNothing)
{
    const struct {
        const char *name;
        // The prefix brings the emitter into the state to be tested and must not raise. It runs
        // outside the try block, so an exception from it would end the test.
        std::function<void(IEmitter &)> prefix;
        std::function<void(IEmitter &)> failing;
        const char *message;
    } cases[] = {
        {"map as key", [](IEmitter &e) { e.mapStart(); },
         [](IEmitter &e) { e.mapStart(); }, "Mapping is not allowed as mapping key!"},
        {"map end on empty stack", [](IEmitter &) {},
         [](IEmitter &e) { e.mapEnd(); }, "Tag stack is empty when writing mapping end!"},
        {"map end when a value is expected", [](IEmitter &e) { e.mapStart(); e.writeString("k"); },
         [](IEmitter &e) { e.mapEnd(); }, "Can not end mapping when value is expected!"},
        {"sequence end on empty stack", [](IEmitter &) {},
         [](IEmitter &e) { e.sequenceEnd(); }, "Tag stack is empty when writing sequence end!"},
        {"sequence end inside a map", [](IEmitter &e) { e.mapStart(); },
         [](IEmitter &e) { e.sequenceEnd(); }, "Can not end sequence without start!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        XMLOutput out;
        c.prefix(*out.emitter);
        // Taken after the prefix, so the comparison below covers only what the refused event may
        // have written.
        const std::string before = out.text();
        try {
            c.failing(*out.emitter);
            // Unlike FAIL, this does not return, so the text is still compared and the remaining
            // cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ(c.message, e.getDescription());
        }
        EXPECT_EQ(before, out.text());
    }
    // After the refused map end the value can still be written.
    XMLOutput out;
    out.emitter->mapStart();
    out.emitter->writeString("k");
    // The pending key survives the exception: "v" completes the pair, and only then is the map
    // allowed to end.
    EXPECT_THROW(out.emitter->mapEnd(), IllegalStateException);
    out.emitter->writeString("v");
    out.emitter->mapEnd();
    EXPECT_EQ("<k>v</k>\n", out.text());
}

TEST(CXMLEmitter, emptyStreamIsRefused)
{
    IStreamSPtr none;
    // Caught by hand, as EXPECT_THROW checks the type of the exception but not its message.
    try {
        EmitterFactory::createXMLEmitter(none);
        FAIL() << "made an emitter without stream";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Can not create emitter without stream!", e.getDescription());
    }
}

TEST(CXMLEmitter, getRowIsNotImplemented)
{
    XMLOutput out;
    StrVector row;
    try {
        out.emitter->getRow(row, 0);
        FAIL() << "getRow answered";
    } catch (const FeatureNotImplementedException &e) {
        // The message names the method of the interface, not that of the XML emitter.
        EXPECT_EQ("Method 'velm::IEmitter::getRow' is not implemented for this emitter!", e.getDescription());
    }
    // The XML emitter reports no line number, and the constant stands for that.
    EXPECT_EQ(IEmitter::LINE_NUM_NOT_SET, out.emitter->getLineNumber());
}

// Text that did not reach the file is reported, not lost silently.
TEST(CXMLEmitter, failingOutputRaisesIOException)
{
    test::TempFolder folder;
    // On Linux /dev/full can be opened like a normal file but refuses each write with a "no space"
    // error. The other case closes the file before the emitter gets it.
    const struct {
        const char *name;
        std::string path;
        bool closeFirst;
    } cases[] = {
        {"full disk", "/dev/full", false},
        {"closed file", folder.file("out.xml"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto file = std::make_shared<CFileStream>(c.path);
        if (c.closeFirst) {
            file->close();
        }
        IStreamSPtr sink = file;
        CXMLEmitterSPtr emitter = EmitterFactory::createXMLEmitter(sink);
        // The whole sequence is in one try block because output may be buffered, and the failure
        // may then surface at a later call than the one that wrote the text. The test accepts it
        // from any of them, with endStream as the last chance.
        try {
            emitter->startStream();
            emitter->mapStart();
            emitter->writeMappingPair("k", std::string("v"));
            emitter->mapEnd();
            emitter->endStream();
            FAIL() << "the lost text went unreported";
        } catch (const IOException &e) {
            EXPECT_EQ("Can not write emitter data to file!", e.getDescription());
        }
    }
}

TEST(CXMLEmitter, keepsItsStreamAlive)
{
    // A weak pointer observes the stream without owning it, so it does not itself keep the stream
    // alive.
    auto file = std::weak_ptr<CStringStream>();
    CXMLEmitterSPtr emitter;
    {
        // The end of this scope drops both stream and sink, which leaves the emitter as the only
        // possible owner.
        auto stream = std::make_shared<CStringStream>();
        file = stream;
        IStreamSPtr sink = stream;
        emitter = EmitterFactory::createXMLEmitter(sink);
    }
    // Fatal, since lock() would return null for an expired stream and the last line dereferences
    // it.
    ASSERT_FALSE(file.expired());
    emitter->writeString("still here");
    EXPECT_EQ("still here", file.lock()->getString());
}

}  // namespace
}  // namespace velm
