/*
 * Generates texts nested exactly to the parser's limit and one level past it, and checks that the
 * first are read and the second refused with the right line. Each notation has a generator that
 * takes the depth, and depthOf measures the resulting tree along its first children. Further tests
 * cover input from a file, a text far past the limit, and copying, comparing, writing and
 * rereading trees at the limit. The last one builds trees in memory, far deeper than the parser
 * accepts, and releases them.
 */
#include "yaml_tree_support.h"

#include <gtest/gtest.h>


#include "../support/scratchfolder.h"

#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::treesupport;

namespace {

// The expected messages below spell the limit as 1000 and one line as 1003, so changing the
// constant means changing those texts too.
const int LIMIT = CYAMLParser::MAX_NESTING_DEPTH;

std::string repeat(const std::string &text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

// Collections nested depth levels deep, starting on the third line.
struct SNesting {
    const char *name;
    // Must return a text with exactly depth nested collections around one scalar, since the tests
    // compare depthOf with the number passed in.
    std::string (*make)(int depth);
};

const char *const LEAD = "# two lines\n# before\n";

std::string flowSequences(int depth)
{
    return LEAD + repeat("[", depth) + "x" + repeat("]", depth) + "\n";
}

std::string flowMappings(int depth)
{
    return LEAD + repeat("{k: ", depth) + "x" + repeat("}", depth) + "\n";
}

// One key per line, each mapping indented below the one before.
std::string blockMappings(int depth)
{
    // Each level is indented by one more space, and only the innermost key has its value on the
    // same line. Depth 3 gives "k:", " k:" and "  k: x".
    std::string text = LEAD;
    for (int level = 0; level < depth; ++level)
        text += std::string(static_cast<size_t>(level), ' ') + "k:" + (level + 1 < depth ? "\n" : " x\n");
    return text;
}

// Pairs in flow sequences: every other level is a single-pair mapping.
std::string flowPairs(int depth)
{
    // Even levels open a sequence and odd ones a pair, which has no bracket to close: depth 3
    // gives [k: [x]] and depth 4 gives [k: [k: x]].
    std::string text = LEAD;
    for (int level = 0; level < depth; ++level)
        text += level % 2 == 0 ? "[" : "k: ";
    text += "x";
    for (int level = depth - 1; level >= 0; --level)
        text += level % 2 == 0 ? "]" : "";
    return text + "\n";
}

const SNesting NESTINGS[] = {{"flow sequences", flowSequences},
                             {"flow mappings", flowMappings},
                             {"block mappings", blockMappings},
                             {"pairs in flow sequences", flowPairs}};

// Counts collections by following the first element or first entry, so [[x]] gives 2; the scalar
// at the end doesn't count, but an empty collection does. The root is counted whatever its type.
// It loops instead of recursing, so the depth of the tree costs no stack.
size_t depthOf(const CYAMLObject &root)
{
    size_t depth = 0;
    const CYAMLObject *object = &root;
    while (object) {
        ++depth;
        const CYAMLObject *inner = nullptr;
        if (object->getType() == CTestObject::EYAMLSeqence && !object->getSequence().isEmpty())
            inner = object->getSequence().getElements()[0].get();
        else if (object->getType() == CTestObject::EYAMLMap && !object->getMap().isEmpty())
            inner = object->getMap().getEntries().begin()->second.value.get();
        // Relies on the order of the type constants: collections must come at or after
        // EYAMLSeqence, scalars before it.
        object = inner && inner->getType() >= CTestObject::EYAMLSeqence ? inner : nullptr;
    }
    return depth;
}

} // namespace

TEST(NestingDepthTest, CollectionsAtTheLimitAreReadOnePastIsRefusedNamingTheLine)
{
    for (const SNesting &nesting : NESTINGS) {
        SCOPED_TRACE(nesting.name);
        CYAMLObjectSPtr root = parseTree(nesting.make(LIMIT));
        ASSERT_TRUE(root);
        EXPECT_EQ(static_cast<size_t>(LIMIT), depthOf(*root));

        const std::string tooDeep = nesting.make(LIMIT + 1);
        try {
            parseTree(tooDeep);
            ADD_FAILURE() << "nesting one past the limit was read";
        } catch (const ParserException &e) {
            EXPECT_EQ("YAML collections are nested too deep!", e.getDescription());
            // The block form puts each level on a line of its own.
            const int line = nesting.make == blockMappings ? 3 + LIMIT : 3;
            EXPECT_NE(std::string::npos,
                      e.getData().find("__line__: " + std::to_string(line) + "\n"))
                << e.getData().substr(0, 300);
            EXPECT_NE(std::string::npos, e.getData().find("__nestingLimit__: 1000\n"));
            EXPECT_NE(std::string::npos,
                      e.getData().find("[Line: " + std::to_string(line) + "  Col: "));
            EXPECT_NE(std::string::npos,
                      e.getData().find("Error: Collections may be nested at most 1000 levels deep."));
        }
    }
}

TEST(NestingDepthTest, FileInputIsRefusedWithTheLineToo)
{
    testsupport::CScratchFolder folder;
    const std::string name = folder.file("deep.yaml");
    testsupport::writeFile(name, blockMappings(LIMIT + 1));
    std::shared_ptr<CYAMLReceiver> receiver = std::make_shared<CYAMLReceiver>();
    try {
        CYAMLUtil::parseYAMLFile(receiver, name, 0);
        ADD_FAILURE() << "nesting one past the limit was read";
    } catch (const ParserException &e) {
        EXPECT_NE(std::string::npos, e.getData().find("__line__: 1003\n"));
        EXPECT_NE(std::string::npos, e.getData().find("[Line: 1003  Col: 1000]"))
            << e.getData().substr(0, 300);
    }
}

TEST(NestingDepthTest, MuchDeeperTextIsRefusedEarlyWithoutBuildingIt)
{
    // Refused at the first level past the limit: nothing beyond it is read
    // or built, however deep the text goes.
    std::shared_ptr<CYAMLReceiver> receiver = std::make_shared<CYAMLReceiver>();
    EXPECT_THROW(CYAMLUtil::parseYAMLString(receiver, repeat("[", 2000000)), ParserException);
    // The receiver keeps what was built before the exception. Its innermost sequence is still
    // empty, yet depthOf counts it, which gives exactly the limit.
    ASSERT_TRUE(receiver->getRoot());
    EXPECT_EQ(static_cast<size_t>(LIMIT), depthOf(*receiver->getRoot()));
}

TEST(NestingDepthTest, EveryWalkOverTheDeepestTreeWorks)
{
    for (const SNesting &nesting : NESTINGS) {
        SCOPED_TRACE(nesting.name);
        CYAMLObjectSPtr root = parseTree(nesting.make(LIMIT));
        ASSERT_TRUE(root);
        // The general copy is converted back to a YAML object so that it can be compared, measured
        // and emitted like the original.
        CYAMLObjectSPtr copy = CYAMLUtil::cto2cyo(root->copy());
        EXPECT_TRUE(root->equalsData(*copy));
        EXPECT_EQ(static_cast<size_t>(LIMIT), depthOf(*copy));

        // Written from the copy but compared with the original after rereading, so a level lost in
        // copying, writing or reading shows.
        const std::string written = emitTree(*copy);
        CYAMLObjectSPtr reread = parseTree(written);
        ASSERT_TRUE(reread);
        EXPECT_TRUE(reread->equalsData(*root));

        if (root->getType() == CTestObject::EYAMLMap) {
            // Checked only where the root is a map; the other two notations start with a sequence.
            EXPECT_EQ(repeat("k: ", LIMIT) + "x", root->toString());
        }
        // Released here, while the trace still names the notation, because releasing a tree is a
        // walk over it too.
        root.reset();
        copy.reset();
        reread.reset();
    }
}

TEST(NestingDepthTest, TreesFarDeeperThanAnyTextAreReleasedWithoutRecursion)
{
    // Built by a program, not read: this many levels would overflow the
    // stack if each level's release called the next.
    const int depth = 100000;
    CYAMLSequenceSPtr sequence = std::make_shared<CYAMLSequence>();
    CYAMLMapSPtr map = std::make_shared<CYAMLMap>();
    CYAMLObjectSPtr innermostSequence = sequence;
    CYAMLObjectSPtr innermostMap = map;
    // Starts at 1 because the outermost collections exist already. Each new level is added to its
    // parent before the innermost handle moves on, so both trees grow downwards without recursion.
    for (int level = 1; level < depth; ++level) {
        CYAMLSequenceSPtr nextSequence = std::make_shared<CYAMLSequence>();
        innermostSequence->getSequence().add(nextSequence);
        innermostSequence = nextSequence;
        CYAMLMapSPtr nextMap = std::make_shared<CYAMLMap>();
        innermostMap->getMap().put(CYAMLScalar(std::string("k")), nextMap);
        innermostMap = nextMap;
    }
    // A value also held elsewhere outlives the tree.
    CYAMLScalarSPtr kept = std::make_shared<CYAMLScalar>("kept");
    innermostSequence->getSequence().add(kept);
    innermostMap->getMap().put(CYAMLScalar(std::string("k")), kept);
    // These handles share ownership of the deepest level; left in place, they would keep it and
    // the scalar alive after the roots are gone.
    innermostSequence.reset();
    innermostMap.reset();
    sequence.reset();
    map.reset();
    // A count of 1 means that no level of either tree still holds the scalar, so the release went
    // all the way down.
    EXPECT_EQ(1, kept.use_count());
    EXPECT_EQ("kept", kept->getValue());
}
