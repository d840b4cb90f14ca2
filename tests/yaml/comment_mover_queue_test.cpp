// Comments across long runs of events without a scalar: the mover holds
// every event after a scalar until the next one, so such a run must leave in
// input order with each comment on the scalar whose line it ends.
#include "yaml_tree_support.h"

#include <gtest/gtest.h>

using namespace velm;
using velm::treesupport::parseTree;

namespace {

// "key: [" followed by count empty maps in one flow sequence.
std::string flowOfEmptyMaps(const std::string &key, int count)
{
    std::string text = key + ": [";
    for (int k = 0; k < count; ++k)
        text += k == 0 ? "{}" : ", {}";
    return text + "]";
}

} // namespace

TEST(CommentMoverQueueTest, LongRunsWithoutScalarKeepOrderAndComments)
{
    struct SRunCase {
        const char *name;
        int count;
    };
    const SRunCase cases[] = {{"no collection between", 0}, {"one", 1}, {"a few", 3},
                              {"thousands", 3000}};
    for (const SRunCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "# head\n" + flowOfEmptyMaps("l", c.count) + " # after l\n" +
                                 flowOfEmptyMaps("n", c.count) + "\nm: 1 # one\n";
        CYAMLObjectSPtr root = parseTree(text);
        ASSERT_TRUE(root);
        const CYAMLMap &map = root->getMap();
        EXPECT_EQ((StrVector{"l", "n", "m"}), map.getKeys());
        for (const char *key : {"l", "n"}) {
            const CYAMLSequence &run = map.getValueRef(key)->getSequence();
            ASSERT_EQ(c.count, run.size());
            for (int k = 0; k < run.size(); ++k)
                EXPECT_TRUE(run.getObj(k)->getMap().isEmpty());
        }
        EXPECT_EQ("# head\n", map.getKeyRef("l").getNewLineComment());
        EXPECT_EQ(" # after l\n", map.getKeyRef("l").getEndOfLineComment());
        EXPECT_FALSE(map.getKeyRef("n").hasComment());
        EXPECT_EQ(" # one\n", map.getValueRef("m")->getEndOfLineComment());
    }
}
