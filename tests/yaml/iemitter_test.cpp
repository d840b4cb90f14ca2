#include "yaml/iemitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "yaml/cyamlbool.h"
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
    void writeText(const std::string &) override {}
    using IEmitter::writeMappingPair;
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

const char *const COLOURS[] = {"red", "green", nullptr};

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
    emitter.write(static_cast<const CYAMLObject &>(*tree));
    // Insertion order, not sorted; sequences always with any style; bool
    // and enum values as plain strings.
    EXPECT_EQ("{0p zeta z alpha true colour green list [0 1 2 ] inner {2 k v } } ", emitter.log);
}

TEST(IEmitter, startOperationsPassStyleAndPairFormat)
{
    RecordingEmitter emitter;
    const CYAMLMapSPtr tree = makeTree();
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

    map.put(CYAMLScalar("c"), std::make_shared<CYAMLSequence>());
    RecordingEmitter refused;
    EXPECT_THROW(refused.writeMapOfScalars(map), IllegalStateException);
}

TEST(IEmitter, stringLiteralValueIsWrittenAsText)
{
    RecordingEmitter emitter;
    IEmitter &base = emitter;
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

}  // namespace
}  // namespace velm
