// The two iterators over coverage statistics: in a tree held in memory and
// straight from a streaming reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyzers/ccoveragedata2.h"
#include "analyzers/ccoveragestatmemiterator.h"
#include "../support/scratchfolder.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

// Checks that a coverage tree is walked depth first with a filter on the area type, both by the
// iterator over nodes in memory and by the one that draws statistics from a streaming reader.
// walk() drives either of them through the common base class, asking hasNext() before next().
// Streaming iterators made from the same data object advance one common stream, so two of them
// split what follows the first statistic.
typedef CCoverageStatistic2 S;

CCoverageStatistic2SPtr node(S::EAreaType type, const std::string &name)
{
    auto stat = std::make_shared<S>(type);
    stat->setAreaName(name);
    return stat;
}

std::vector<std::string> walk(CCoverageStatIterator &it)
{
    std::vector<std::string> names;
    while (it.hasNext())
        names.push_back(it.next()->getAreaName());
    // Past the end next() gives an empty pointer, and a second call must give the same rather than
    // fail.
    EXPECT_FALSE(it.next());
    EXPECT_FALSE(it.next());
    return names;
}

TEST(CoverageStatIterators, MemoryWalkIsDepthFirstInDocumentOrder)
{
    CCoverageStatistic2SPtr image = node(S::EImage, "image");
    CCoverageStatistic2SPtr module = node(S::EModule, "module");
    CCoverageStatistic2SPtr other = node(S::EModule, "other");
    image->addChild(module);
    module->addChild(node(S::EFunction, "A"));
    module->addChild(node(S::EFunction, "B"));
    image->addChild(other);
    other->addChild(node(S::EFunction, "C"));
    struct SCase {
        S::EAreaType type;
        CCoverageStatistic2SPtr root;
        std::vector<std::string> names;
    };
    // The type filters what is returned, not where the walk goes: functions are found below an
    // image and its modules. The start node counts as well, and an empty start node gives an empty
    // walk.
    const std::vector<SCase> cases = {
        {S::EFunction, image, {"A", "B", "C"}},
        {S::EAnyArea, image, {"image", "module", "A", "B", "other", "C"}},
        {S::EModule, image, {"module", "other"}},
        {S::EImage, image, {"image"}},
        {S::EAnyArea, module, {"module", "A", "B"}},
        {S::ERange, image, {}},
        {S::EFunction, node(S::EModule, "childless"), {}},
        {S::EAnyArea, CCoverageStatistic2SPtr(), {}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.root ? " " + c.root->getAreaName() : " none"));
        CCoverageStatMemIterator it(CCoverageData2SPtr(), c.type, c.root);
        EXPECT_EQ(c.names, walk(it));
    }
}

TEST(CoverageStatIterators, StreamingIteratorAsksOnlyWhenItHoldsAStatistic)
{
    CScratchFolder scratch;
    const std::string file = scratch.file("stream.xml");
    writeFile(file, "<coverage><images><name>all</name><module><name>m</name><fn><name>A</name></fn>"
                    "<fn><name>B</name></fn></module></images></coverage>");
    CCoverageData2SPtr data = CCoverageData2::createInstance(file, false);
    CCoverageStatIterator empty(data, S::EAnyArea, CCoverageStatistic2SPtr());
    EXPECT_FALSE(empty.hasNext());
    EXPECT_FALSE(empty.next());
    // The empty iterator took nothing from the stream.
    CCoverageStatIterator functions(data, S::EFunction, data->parseNextStat());
    // The statistics all and m come first in the stream but do not match the type, so they are
    // skipped.
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), walk(functions));

    // Two iterators over one stream share it.
    data = CCoverageData2::createInstance(file, false);
    CCoverageStatIteratorSPtr first = data->getIterator(S::EAnyArea);
    CCoverageStatIteratorSPtr second = data->getIterator(S::EAnyArea);
    // Both iterators start on all. After that the stream moves on for both: the first takes m, so
    // the second gets A, and neither would see the whole document.
    EXPECT_EQ("all", first->next()->getAreaName());
    EXPECT_EQ("all", second->next()->getAreaName());
    EXPECT_EQ("m", first->next()->getAreaName());
    EXPECT_EQ("A", second->next()->getAreaName());
}

} // namespace
