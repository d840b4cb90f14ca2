// The measured coverage statistic of one area.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "analyzers/ccoveragestatistic2.h"
#include "analyzers/ccoveragestatistic2src.h"
#include "core/iexception.h"

using namespace velm;

namespace {

// Checks the statistic of one coverage area: its twelve counters, its place in a tree of areas and
// the attributes it refuses because they belong to the source-carrying kind. The counter tests run
// over one table of setter and getter pairs, so a counter added to the class needs a row there to
// be covered. Parents own their children through shared pointers, and a child refers back without
// keeping its parent alive, which the tests on links and on releasing a deep tree rely on.
typedef CCoverageStatistic2 S;

struct SCounter {
    const char *name;
    std::function<void(S &, int32_t)> set;
    std::function<int32_t(const S &)> get;
};

// The position in this table gives each counter its test value, so the tests need no constants per
// counter. The table is a function-local static and is built on the first call.
const std::vector<SCounter> &counters()
{
    static const std::vector<SCounter> table = {
        {"linesAll", &S::setLinesAll, &S::getLinesAll},
        {"linesExecuted", &S::setLinesExecuted, &S::getLinesExecuted},
        {"bytesAll", &S::setBytesAll, &S::getBytesAll},
        {"bytesExecuted", &S::setBytesExecuted, &S::getBytesExecuted},
        {"conditionsAll", &S::setConditionsAll, &S::getConditionsAll},
        {"conditionsTrue", &S::setConditionsTrue, &S::getConditionsTrue},
        {"conditionsFalse", &S::setConditionsFalse, &S::getConditionsFalse},
        {"conditionsBoth", &S::setConditionsBoth, &S::getConditionsBoth},
        {"executionCount", &S::setExecutionCount, &S::getExecutionCount},
        {"itemsCount", &S::setItemsCount, &S::getItemsCount},
        {"callCount", &S::setCallCount, &S::getCallCount},
        {"executedCallCount", &S::setExecutedCallCount, &S::getExecutedCallCount}};
    return table;
}

TEST(CoverageStatistic2, NewStatisticIsEmpty)
{
    S stat(S::EFunction);
    EXPECT_EQ(S::EFunction, stat.getAreaType());
    EXPECT_EQ("", stat.getAreaName());
    EXPECT_FALSE(stat.getParent());
    EXPECT_EQ(0, stat.getNumChildren());
    EXPECT_EQ(0, stat.getNumAsmLines());
    for (const SCounter &c : counters()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0, c.get(stat));
    }
}

TEST(CoverageStatistic2, CountersAreKeptApartAndAdded)
{
    auto stat = std::make_shared<S>(S::EFunction);
    auto other = std::make_shared<S>(S::EModule);
    // Counter i gets i + 1 in stat and 100 * (i + 1) in other: linesAll 1 and 100,
    // executedCallCount 12 and 1200. The values differ from counter to counter, so a mixed-up pair
    // would show.
    for (size_t i = 0; i < counters().size(); ++i) {
        counters()[i].set(*stat, static_cast<int32_t>(i + 1));
        counters()[i].set(*other, static_cast<int32_t>(100 * (i + 1)));
    }
    stat->setAreaName("main");
    other->setAreaName("other");
    stat->addStatItems(other);
    for (size_t i = 0; i < counters().size(); ++i) {
        SCOPED_TRACE(counters()[i].name);
        // 1 + 100 gives 101 for the first counter and 12 + 1200 gives 1212 for the last; other is
        // read but not changed.
        EXPECT_EQ(static_cast<int32_t>(101 * (i + 1)), counters()[i].get(*stat));
        EXPECT_EQ(static_cast<int32_t>(100 * (i + 1)), counters()[i].get(*other));
    }
    EXPECT_EQ("main", stat->getAreaName());
    EXPECT_EQ(S::EFunction, stat->getAreaType());

    stat->addStatItems(stat); // adding itself doubles every counter
    for (size_t i = 0; i < counters().size(); ++i) {
        SCOPED_TRACE(counters()[i].name);
        EXPECT_EQ(static_cast<int32_t>(202 * (i + 1)), counters()[i].get(*stat));
    }
}

TEST(CoverageStatistic2, AddingPastTheRangeWrapsAndEmptyIsRefused)
{
    auto stat = std::make_shared<S>(S::EFunction);
    stat->setBytesAll(INT32_MAX);
    auto one = std::make_shared<S>(S::EFunction);
    one->setBytesAll(1);
    stat->addStatItems(one);
    // 2147483647 + 1 wraps to -2147483648; the sum is neither held at the maximum nor refused.
    EXPECT_EQ(INT32_MIN, stat->getBytesAll());
    EXPECT_THROW(stat->addStatItems(CCoverageStatistic2SPtr()), IllegalArgumentException);
}

TEST(CoverageStatistic2, ConditionsExecutedSumsTheOutcomesOnly)
{
    S stat(S::EFunction);
    stat.setConditionsTrue(2);
    stat.setConditionsFalse(3);
    stat.setConditionsBoth(4);
    // Not part of the sum: 2 + 3 + 4 gives 9, and including this 10 would give 19.
    stat.setConditionsAll(10);
    EXPECT_EQ(9, stat.getConditionsExecuted());
}

TEST(CoverageStatistic2, AreaTypeTexts)
{
    // 10 is one past the last named type and -1 lies below the first; both give a text and no
    // exception.
    const std::vector<std::pair<int, const char *>> cases = {
        {0, "AnyArea"},   {1, "images"},      {2, "image"}, {3, "folder"},
        {4, "module"},    {5, "function"},    {6, "source line"}, {7, "asm"},
        {8, "range"},     {9, "ranges"},      {10, "unknown"},    {-1, "unknown"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second, S::areaType2Str(static_cast<S::EAreaType>(c.first)));
    }
}

TEST(CoverageStatistic2, ChildrenLinkBackAndRefuseBadIndices)
{
    auto module = std::make_shared<S>(S::EModule);
    auto first = std::make_shared<S>(S::EFunction);
    auto second = std::make_shared<S>(S::EFunction);
    module->addChild(first);
    module->addChild(second);
    ASSERT_EQ(2, module->getNumChildren());
    EXPECT_EQ(first, module->getChild(0));
    EXPECT_EQ(second, module->getChild(1));
    EXPECT_EQ(module, second->getParent());
    for (int index : {2, -1}) {
        SCOPED_TRACE(index);
        try {
            module->getChild(index);
            FAIL() << "nothing thrown";
        } catch (const IndexOutOfBoundsException &e) {
            EXPECT_EQ("invalid vector<T> subscript", e.getDescription());
        }
    }
    EXPECT_THROW(module->getAsmLine(0), IndexOutOfBoundsException);
    // module is the parent of first, and first is the node itself; taking either as a child would
    // close a loop in the tree.
    for (const CCoverageStatistic2SPtr &loop : {module, first}) {
        EXPECT_THROW(first->addChild(loop), IllegalArgumentException);
    }
    EXPECT_EQ(0, first->getNumChildren());
    // No shared pointer owns this object, so a child could not be given a link back to its parent.
    S onStack(S::EImage);
    EXPECT_THROW(onStack.addChild(first), IllegalStateException);
    EXPECT_EQ(module, first->getParent());
    // first is still held here, yet its parent goes with the last pointer to module: the link
    // upwards does not own.
    module.reset();
    EXPECT_FALSE(first->getParent());
}

TEST(CoverageStatistic2, SourceAttributesAreRefused)
{
    S stat(S::ERange);
    // The texts are compared exactly, including the blank after 'source line ' in the last row.
    // That row passes an empty pointer and still expects IllegalStateException: the missing
    // attribute is reported before the argument is looked at.
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"Coverage statistic for this area type has no 'abs path' attribute!",
         [&] { stat.getTextOrAbsPath(); }},
        {"Coverage statistic for this area type has no 'rel path' attribute!",
         [&] { stat.getRelPath(); }},
        {"Coverage statistic for this area type has no 'line number' attribute!",
         [&] { stat.getLineNumber(); }},
        {"Coverage statistic for this area type has no 'num source lines' attribute!",
         [&] { stat.getNumSourceLines(); }},
        {"Coverage statistic for this area type has no 'source line' attribute!",
         [&] { stat.getSourceLineInfo(0); }},
        {"Coverage statistic for this area type has no 'text' or 'abs path' attribute to set!",
         [&] { stat.setTextOrAbsPath("x"); }},
        {"Coverage statistic for this area type has no 'rel path' attribute to set!",
         [&] { stat.setRelPath("x"); }},
        {"Coverage statistic for this area type has no 'line number' attribute to set!",
         [&] { stat.setLineNumber(1); }},
        {"Coverage statistic for this area type has no 'source line ' attribute to set!",
         [&] { stat.addSourceLineInfo(CCoverageSourceSPtr()); }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        try {
            c.second();
            ADD_FAILURE() << "nothing thrown";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ(c.first, e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find("__areaType__: 8"));
        }
    }
}

// A tree goes one level at a time, whatever its depth, and a node that
// someone still holds keeps the nodes below it.
TEST(CoverageStatistic2, ADeepTreeIsReleasedWithoutRecursion)
{
    // Deep enough that releasing each node from within the release of its parent would nest 200000
    // levels of calls and could exhaust the stack.
    constexpr int LEVELS = 200000;
    for (bool isNodeKept : {false, true}) {
        SCOPED_TRACE(isNodeKept ? "a node kept" : "nothing kept");
        // Made from the leaf up: each new parent has no ancestors to check.
        CCoverageStatistic2SPtr root = std::make_shared<CCoverageStatistic2Src>(S::EFolder);
        // Watches the lowest node without owning it, so expired() tells whether the release got to
        // the bottom.
        std::weak_ptr<S> leaf = root;
        CCoverageStatistic2SPtr kept;
        for (int level = LEVELS - 1; level >= 0; --level) {
            auto parent = std::make_shared<S>(level == 0 ? S::EImages : S::EFolder);
            parent->addChild(root);
            root = parent;
            // The node made at level 100000 has 99999 more parents and then the leaf below it,
            // which makes 100000 steps down to the leaf.
            if (level == LEVELS / 2 && isNodeKept)
                kept = root;
        }
        root.reset();
        EXPECT_EQ(isNodeKept, !leaf.expired());
        if (isNodeKept) {
            int below = 0;
            for (CCoverageStatistic2SPtr node = kept; node->getNumChildren() > 0; node = node->getChild(0))
                ++below;
            EXPECT_EQ(LEVELS / 2, below);
            // The levels above the kept node are gone, so its link upwards is empty.
            EXPECT_FALSE(kept->getParent());
        }
    }
}

} // namespace
