/*
 * Checks what the emitter interface builds on top of its virtual operations, and the number text
 * of the concrete writers. A recording emitter turns map, sequence, string and string pair calls
 * into short tokens, so a walk over a tree becomes one line to compare. Two of the tests share a
 * tree whose nodes differ in style and pair format, which shows what the interface passes on and
 * what it replaces. The last test leaves the recorder aside and holds the YAML, XML and CSV
 * writers against CUtil::d2a.
 */
#include "yaml/iemitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "core/cutil.h"
#include "yaml/ccsvemitter.h"
#include "yaml/cstringstream.h"
#include "yaml/cxmlemitter.h"
#include "yaml/cyamlbool.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlenum.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlscalar.h"
#include "yaml/cyamlsequence.h"

namespace velm {
namespace {

// Records the calls that reach the emitter's own operations, so that what
// the interface's generic operations make of a tree shows as one line.
class RecordingEmitter : public IEmitter {
public:
    // Tokens in call order, each ending in a space. A map start shows the style number and a p for
    // pair format: "{0p " is style 0 with pair format, "{2 " is block style without it.
    std::string log;

    void startStream(const std::string &) override {}
    void startStream() override {}
    void endStream() override {}
    void startDocument(bool) override {}
    void endDocument(bool) override {}
    std::string escapeSpecialChars(const std::string &text) const override { return text; }
    void flush() override {}
    void mapStart(EYamlStyle style, bool isPairFormat) override
    {
        log += "{" + std::to_string(style) + (isPairFormat ? "p " : " ");
    }
    void mapEnd() override { log += "} "; }
    void sequenceStart(EYamlStyle style) override { log += "[" + std::to_string(style) + " "; }
    void sequenceEnd() override { log += "] "; }
    void writeString(const std::string &text) override { log += text + " "; }
    // The overrides below would hide the interface's other overloads of this name; this line keeps
    // them callable on the recorder.
    void writeText(const std::string &) override {}
    using IEmitter::writeMappingPair;
    // Pairs with a value that isn't a string leave no token, so a call that lands in the wrong
    // overload shows as a gap in the log.
    void writeMappingPair(const std::string &, bool) override {}
    void writeMappingPair(const std::string &, double) override {}
    void writeMappingPair(const std::string &, uint32_t) override {}
    void writeMappingPair(const std::string &, uint64_t) override {}
    void writeMappingPair(const std::string &, int64_t) override {}
    void writeMappingPair(const std::string &key, const std::string &value) override
    {
        log += key + "=" + value + " ";
    }
    void writeMappingPair(const std::string &, const CYAMLObject &) override {}
    void writeMappingPair(const CYAMLObject &, const CYAMLObject &) override {}
};

// The null entry closes the table.
const char *const COLOURS[] = {"red", "green", nullptr};

// Builds a map whose keys are deliberately out of alphabetical order, so that sorting would show.
// The root keeps its default style and pair format, while the list is set to flow style and the
// inner map to block style without pair format.
CYAMLMapSPtr makeTree()
{
    auto flow = std::make_shared<CYAMLSequence>();
    flow->setStyle(IEmitter::EYAML_FLOW_STYLE);
    flow->add(CYAMLScalar("1"));
    flow->add(CYAMLScalar("2"));
    auto inner = std::make_shared<CYAMLMap>();
    inner->setStyle(IEmitter::EYAML_BLOCK_STYLE);
    inner->setPairFormat(false);
    inner->put(CYAMLScalar("k"), std::make_shared<CYAMLScalar>("v"));
    auto colour = std::make_shared<CYAMLEnum>(0, COLOURS);
    // Index 1 in COLOURS, hence "green" in the expected log.
    colour->setEnumValue(1);

    auto root = std::make_shared<CYAMLMap>();
    root->put(CYAMLScalar("zeta"), std::make_shared<CYAMLScalar>("z"));
    root->put(CYAMLScalar("alpha"), std::make_shared<CYAMLBool>(true));
    root->put(CYAMLScalar("colour"), colour);
    root->put(CYAMLScalar("list"), flow);
    root->put(CYAMLScalar("inner"), inner);
    return root;
}

TEST(IEmitter, genericWriteWalksTreeInKeyOrder)
{
    RecordingEmitter emitter;
    const CYAMLMapSPtr tree = makeTree();
    // The cast selects the overload for a general object, which has to find out the type of each
    // node itself.
    emitter.write(static_cast<const CYAMLObject &>(*tree));
    // Insertion order, not sorted; sequences always with any style; bool
    // and enum values as plain strings.
    EXPECT_EQ("{0p zeta z alpha true colour green list [0 1 2 ] inner {2 k v } } ", emitter.log);
}

TEST(IEmitter, startOperationsPassStyleAndPairFormat)
{
    RecordingEmitter emitter;
    const CYAMLMapSPtr tree = makeTree();
    // Only the opening is written, without entries. Here the list keeps its own flow style, "[1 ",
    // whereas the generic write of the same tree logs "[0 ". The recorder doesn't check nesting,
    // so the ends may come in any order.
    emitter.writeMapStart(tree->getValueRef("inner")->getMap());
    emitter.writeSequenceStart(tree->getValueRef("list")->getSequence());
    emitter.writeMapEnd();
    emitter.writeSequenceEnd();
    EXPECT_EQ("{2 [1 } ] ", emitter.log);
}

TEST(IEmitter, writeScalarFallsBackToDefaultText)
{
    const struct {
        const char *value;
        const char *expected;
    } cases[] = {{"", "dflt "}, {"set", "set "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // A fresh recorder for each case keeps the log down to the one token under test.
        RecordingEmitter emitter;
        emitter.writeScalar(CYAMLScalar(c.value), "dflt");
        EXPECT_EQ(c.expected, emitter.log);
    }
}

TEST(IEmitter, writeMapOfScalarsWritesKeysAndValues)
{
    CYAMLMap map;
    map.setPairFormat(false);
    map.put(CYAMLScalar("b"), std::make_shared<CYAMLScalar>("2"));
    map.put(CYAMLScalar("a"), std::make_shared<CYAMLScalar>("1"));
    RecordingEmitter emitter;
    emitter.writeMapOfScalars(map);
    EXPECT_EQ("{0 b 2 a 1 } ", emitter.log);

    // A sequence is no scalar, so the same map is now refused. The second recorder keeps this call
    // apart from the log already checked; what was written before the exception is not examined.
    map.put(CYAMLScalar("c"), std::make_shared<CYAMLSequence>());
    RecordingEmitter refused;
    EXPECT_THROW(refused.writeMapOfScalars(map), IllegalStateException);
}

TEST(IEmitter, stringLiteralValueIsWrittenAsText)
{
    RecordingEmitter emitter;
    IEmitter &base = emitter;
    // A string literal converts to bool by a built-in conversion, which C++ prefers over building
    // a std::string. Without an overload of its own in the interface, the call would end in the
    // bool version and the log would stay empty.
    base.writeMappingPair("k", "text");
    EXPECT_EQ("k=text ", emitter.log);
}

TEST(IEmitter, indentAndLineNumberAreKept)
{
    RecordingEmitter emitter;
    EXPECT_EQ(IEmitter::LINE_NUM_NOT_SET, emitter.getLineNumber());
    EXPECT_EQ("", emitter.getIndent());
    emitter.setLineNumber(7);
    emitter.setIndent(" * ");
    EXPECT_EQ(7, emitter.getLineNumber());
    EXPECT_EQ(" * ", emitter.getIndent());
}

// The writers turn a double into text without a stream per number; the text
// must stay CUtil::d2a's in every writer, for every kind of value.
TEST(IEmitter, numbersAreWrittenAsCUtilWritesThem)
{
    // Covers both zeros, a fraction without finite decimals, values close to rounding up, very
    // small and very large magnitudes, the smallest subnormal, the largest double, a float widened
    // to double, the infinities and NaN.
    const double values[] = {0.0, -0.0, 1.0, 0.85, 0.1, 1.0 / 3, 0.000123456789, 1e-5,
                             123456.0, 1234567.0, 99.99999, 0.9999995, 1e21, -2.5,
                             5e-324, std::numeric_limits<double>::max(),
                             static_cast<double>(0.85f),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const double value : values) {
        const std::string text = CUtil::d2a(value);
        SCOPED_TRACE(text);

        std::ostringstream yaml;
        std::ostringstream yamlOfText;
        // Two runs with the same calls, one given the number and one its text. Comparing whole
        // outputs avoids spelling out what the YAML writer puts around the value.
        for (std::ostringstream *out : {&yaml, &yamlOfText}) {
            CYAMLEmitter emitter(*out);
            emitter.startStream();
            emitter.startDocument(true);
            emitter.mapStart();
            if (out == &yaml)
                emitter.writeMappingPair("v", value);
            else
                emitter.writeMappingPair("v", text);
            emitter.mapEnd();
            emitter.endDocument(true);
            emitter.endStream();
        }
        EXPECT_EQ(yamlOfText.str(), yaml.str());

        auto xmlText = std::make_shared<CStringStream>();
        CXMLEmitter xml(xmlText);
        xml.mapStart();
        xml.writeMappingPair("v", value);
        xml.mapEnd();
        // Neither startStream() nor startDocument() was called, so the expected text is the bare
        // element without an XML declaration.
        EXPECT_EQ("<v>" + text + "</v>\n", xmlText->getString());

        // Without a stream the table stays readable by row.
        CCSVEmitter csv(IStreamSPtr(), ",", true);
        csv.startStream();
        csv.startDocument(false);
        csv.mapStart();
        csv.writeString("testResult");
        csv.mapStart();
        csv.writeMappingPair("v", value);
        csv.mapEnd();
        csv.mapEnd();
        csv.endDocument(false);
        csv.endStream();
        // Row 0 is the first row of values, not the header: it holds the number's text and not
        // "v". The size is asserted first because row[0] must not be read from an empty row.
        StrVector row;
        csv.getRow(row, 0);
        ASSERT_EQ(1u, row.size());
        EXPECT_EQ(text, row[0]);
    }
}

}  // namespace
}  // namespace velm
