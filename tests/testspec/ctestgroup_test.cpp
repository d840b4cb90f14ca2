// Test groups: their sections, casts, the tree of child groups, labels and
// the test cases placed in them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../testspec/testrecords.h"
#include "results/ctestbench.h"
#include "testspec/ctestgroup.h"

using namespace velm;
using velm::testrec::failureOf;
typedef CTestGroup G;

namespace {

// The text becomes the mapping below "groups:", so callers indent its lines by two spaces. Only
// the group is returned; a test that needs the bench itself, such as the one for parents, has to
// parse it and keep it.
CTestGroupSPtr group(const std::string &yaml)
{
    return CTestBench::parse("groups:\n" + yaml)->getGroup(true);
}

// The cast throws for an element that is not a group, so a wrong tree ends the test here instead
// of giving a null pointer.
CTestGroupSPtr child(const CTestGroupSPtr &parent, int index)
{
    return G::cast(parent->getChildren(true)->get(index));
}

// Gives the ids in list order, so that the tests can compare positions as well as content.
std::vector<std::string> childIds(const CTestGroupSPtr &parent)
{
    std::vector<std::string> ids;
    for (const CTestBaseSPtr &element : parent->getChildren(true)->getElements())
        ids.push_back(G::cast(element)->getId());
    return ids;
}

// Each call makes a new object, also for an id used before. The membership test relies on that to
// tell identity from equal ids.
CTestSpecificationSPtr spec(const std::string &id)
{
    CTestSpecificationSPtr testSpec = std::make_shared<CTestSpecification>();
    testSpec->setTestId(id);
    return testSpec;
}

// Places testSpec in group under a new owner group, with owner groups for
// the given derived specifications below it.
CTestGroupSPtr place(const CTestGroupSPtr &group, const CTestSpecificationSPtr &testSpec,
                     const std::vector<CTestSpecificationSPtr> &derived = {})
{
    // The constructor gets the parent and the test case; the separate add puts the owner into the
    // parent's list of owner groups. addTestCase is not called, so a test that checks
    // containsTestCase or getNoOfTestCasesInGroup has to call it as well.
    CTestGroupSPtr owner = std::make_shared<CTestGroup>(group, testSpec);
    group->addTestOwnerGroup(owner);
    for (const CTestSpecificationSPtr &d : derived)
        owner->addTestOwnerGroup(std::make_shared<CTestGroup>(owner, d));
    return owner;
}

} // namespace

// Ties section ids, YAML keys and value types together. The ids are compared as the plain numbers
// 0 to 11, so inserting or moving a section shows up at once; the order of the ids is also the
// order in which sections are written.
TEST(TestGroupTest, SectionTable)
{
    const struct {
        int section;
        const char *key;
        CTestObject::ETestObjType type;
    } cases[] = {
        {G::E_SECTION_GROUP_ID, "id", CTestObject::EYAMLScalar},
        {G::E_SECTION_IS_EXECUTE, "isExecute", CTestObject::EYAMLBool},
        {G::E_SECTION_DESCRIPTION, "desc", CTestObject::EYAMLScalar},
        {G::E_SECTION_FILTER, "filter", CTestObject::ETestBase},
        {G::E_SECTION_MERGED_ANALYZER_FILE, "mergedAnalyzerFile", CTestObject::EYAMLScalar},
        {G::E_SECTION_CLOSE_ANALYZER_FILE, "isCloseAfterTest", CTestObject::EYAMLBool},
        {G::E_SECTION_COVERAGE_EXPORT, "coverageExport", CTestObject::ETestBase},
        {G::E_SECTION_COVERAGE_ALL_CODE_IN_GROUP, "coverageAllCodeInGroup", CTestObject::ETestBase},
        {G::E_SECTION_COVERAGE_TEST_CASES_ONLY, "coverageTestCasesOnly", CTestObject::ETestBase},
        {G::E_SECTION_GROUP_INIT_SCRIPT, "initScriptFunc", CTestObject::ETestBase},
        {G::E_SECTION_GROUP_END_SCRIPT, "endScriptFunc", CTestObject::ETestBase},
        {G::E_SECTION_CHILDREN, "children", CTestObject::ETestBaseList},
    };
    CTestGroupSPtr g = std::make_shared<CTestGroup>();
    IntVector ids;
    g->getSectionIds(ids);
    EXPECT_EQ(IntVector({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), ids);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.key, g->getTagName(c.section));
        EXPECT_EQ(c.type, g->getSectionType(c.section));
    }
}

TEST(TestGroupTest, EverySectionIsReadAndWrittenInIdOrder)
{
    // Keys out of order on input; the writer keeps the id order.
    const char *const yaml = "  children: [{id: c}]\n"
                             "  endScriptFunc: {func: groupEnd}\n"
                             "  initScriptFunc: {func: groupInit}\n"
                             "  coverageTestCasesOnly: {func: f2, code: 50}\n"
                             "  coverageAllCodeInGroup: {func: f1, code: 80}\n"
                             "  coverageExport: {isActive: true}\n"
                             "  isCloseAfterTest: true\n"
                             "  mergedAnalyzerFile: grp.trd # merged\n"
                             "  filter: {coreId: core1}\n"
                             "  desc: all of it\n"
                             "  isExecute: false\n"
                             "  id: g\n";
    // The input has the keys exactly reversed, from children with id 11 down to id with 0, so a
    // writer that kept the order of reading could not pass.
    CTestGroupSPtr g = group(yaml);
    EXPECT_EQ("g", g->getId());
    EXPECT_EQ(E_FALSE, g->getBoolTagValue(G::E_SECTION_IS_EXECUTE));
    EXPECT_EQ("all of it", g->getDescription());
    EXPECT_EQ("core1", g->getFilter(true)->getCoreId());
    EXPECT_EQ("grp.trd", g->getMergedAnalyzerFileName());
    EXPECT_TRUE(g->isCloseAfterTest());
    EXPECT_EQ(E_TRUE, g->getCoverageExportConfig(true)->isActive());
    EXPECT_EQ("f1", g->getCoverageStatForAllCodeInGroup(true)->getFunctionName());
    EXPECT_EQ("f2", g->getCoverageStatForTestCasesOnly(true)->getFunctionName());
    EXPECT_EQ("groupInit", g->getScriptFunction(G::E_SECTION_GROUP_INIT_SCRIPT, true)->getName());
    EXPECT_EQ("groupEnd", g->getScriptFunction(G::E_SECTION_GROUP_END_SCRIPT, true)->getName());
    EXPECT_EQ(std::vector<std::string>{"c"}, childIds(g));
    // Besides the order this pins the layout: flow mappings such as {coreId: core1} stay in flow
    // form, the comment "# merged" moves with its key, and the children list is written in block
    // form although it was read as [{id: c}].
    EXPECT_EQ("id: g\n"
              "isExecute: false\n"
              "desc: all of it\n"
              "filter: {coreId: core1}\n"
              "mergedAnalyzerFile: grp.trd # merged\n"
              "isCloseAfterTest: true\n"
              "coverageExport: {isActive: true}\n"
              "coverageAllCodeInGroup: {func: f1, code: 80}\n"
              "coverageTestCasesOnly: {func: f2, code: 50}\n"
              "initScriptFunc: {func: groupInit}\n"
              "endScriptFunc: {func: groupEnd}\n"
              "children:\n"
              "- {id: c}\n",
              g->toString());
}

TEST(TestGroupTest, CloseAfterTestIsTrueOnlyWhenSetTrue)
{
    // An unset section and an explicit false must give the same answer, because the method returns
    // a plain bool that can not tell the two apart.
    const struct {
        const char *yaml;
        bool isClose;
    } cases[] = {{"  id: g\n", false},
                 {"  isCloseAfterTest: false\n", false},
                 {"  isCloseAfterTest: true\n", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        EXPECT_EQ(c.isClose, group(c.yaml)->isCloseAfterTest());
    }
}

// createTestBase chooses the class from the section id. The seven rows are the sections of type
// ETestBase or ETestBaseList in the section table; for children it makes a single list element, a
// group, and not the list.
TEST(TestGroupTest, CreateTestBase)
{
    CTestGroupSPtr g = std::make_shared<CTestGroup>();
    const struct {
        int section;
        const char *className;
    } cases[] = {
        {G::E_SECTION_FILTER, "velm::CTestFilter"},
        {G::E_SECTION_COVERAGE_EXPORT, "velm::CTestAnalyzerCoverage"},
        {G::E_SECTION_COVERAGE_ALL_CODE_IN_GROUP, "velm::CTestCoverageStatistics"},
        {G::E_SECTION_COVERAGE_TEST_CASES_ONLY, "velm::CTestCoverageStatistics"},
        {G::E_SECTION_GROUP_INIT_SCRIPT, "velm::CTestFunction"},
        {G::E_SECTION_GROUP_END_SCRIPT, "velm::CTestFunction"},
        {G::E_SECTION_CHILDREN, "velm::CTestGroup"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        CTestBaseSPtr made = g->createTestBase(c.section, 0);
        EXPECT_EQ(c.className, made->getClassName());
        // The new object must already have this group as its parent, so that it can find its place
        // in the tree without a further call.
        EXPECT_EQ(g, made->getParent());
    }
    // The scalar and bool sections 0, 1, 2, 4 and 5 hold no object, and 12 is one past the last
    // id. All are refused alike, and the data names the section, for example "section=4".
    for (int section : {0, 1, 2, 4, 5, 12}) {
        SCOPED_TRACE(section);
        testrec::SFailure failure = failureOf([&] { g->createTestBase(section, 0); });
        EXPECT_EQ("IllegalStateException", failure.kind);
        EXPECT_EQ("Can not create section in CTestGroup!", failure.message);
        EXPECT_EQ(std::vector<std::string>{"section=" + std::to_string(section)}, failure.data);
    }
}

TEST(TestGroupTest, CastAndScriptFunctionOfAnotherSection)
{
    CTestGroupSPtr g = group("  id: g\n  filter: {coreId: c}\n");
    EXPECT_EQ(g, G::cast(g));
    EXPECT_FALSE(G::cast(CTestBaseSPtr()));
    // A filter is a CTestBase like a group, so the wrong type is noticed only at run time. Null is
    // not a wrong type and passes through as null, as the line before checks.
    testrec::SFailure failure = failureOf([&] { G::cast(g->getFilter(true)); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Can not cast CTestBaseSPtr to CTestGroupSPtr.", failure.message);

    // getScriptFunction does not check the section id first; it casts what the section holds. The
    // filter section holds a filter, so the message is that of the failed cast to CTestFunction.
    testrec::SFailure wrong =
        failureOf([&] { g->getScriptFunction(G::E_SECTION_FILTER, true); });
    EXPECT_EQ("IllegalArgumentException", wrong.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestFunction.", wrong.message);
    // The id section holds a scalar and no object. Only the fact that the call fails is fixed
    // here, not the kind of exception.
    EXPECT_NE("nothing thrown",
              failureOf([&] { g->getScriptFunction(G::E_SECTION_GROUP_ID, true); }).kind);
    EXPECT_EQ("velm::CTestGroup", g->createInstance(CTestBaseSPtr())->getClassName());
    EXPECT_FALSE(g->isMerged());
    EXPECT_TRUE(g->isGroup());
}

TEST(TestGroupTest, ParentsAndContainer)
{
    // The bench is kept in a variable because it is compared with the parent of the root group
    // further down.
    CTestBenchSPtr bench =
        CTestBench::parse("groups:\n  id: root\n  children:\n  - id: top\n    children: [{id: low}]\n");
    CTestGroupSPtr root = bench->getGroup(true);
    CTestGroupSPtr top = child(root, 0);
    CTestGroupSPtr low = child(top, 0);
    // The parent of the root is the bench, which is not a group, so getParentGroup gives null
    // while getParent gives the bench. Code that climbs the tree by getParentGroup therefore stops
    // at the root. A group without a parent also gives null, as the last check shows.
    EXPECT_FALSE(root->getParentGroup());
    EXPECT_EQ(bench, root->getParent());
    EXPECT_EQ(root, top->getParentGroup());
    EXPECT_EQ(top, low->getParentGroup());
    for (const CTestGroupSPtr &g : {root, top, low})
        EXPECT_EQ(g, g->getContainerTestNode());
    EXPECT_FALSE(std::make_shared<CTestGroup>()->getParentGroup());
}

TEST(TestGroupTest, HasChildrenReadsWithoutCreating)
{
    CTestGroupSPtr g = std::make_shared<CTestGroup>();
    EXPECT_FALSE(g->hasChildren());
    // Asked after hasChildren on purpose: the query must not create an empty children section,
    // which would then be written out with the group.
    EXPECT_FALSE(g->isSectionSet(G::E_SECTION_CHILDREN));
    EXPECT_TRUE(group("  children: [{id: a}]\n")->hasChildren());
}

TEST(TestGroupTest, AddAndDeleteChildren)
{
    CTestGroupSPtr root = group("  id: root\n  children: [{id: a}, {id: b}]\n");
    // The rows build on each other: each starts from the list left by the one before, so their
    // order can not be changed. Index 2 in first, a, b puts the new group before b. Both -1 and an
    // index past the end, here 99, append.
    const struct {
        int index;
        const char *id;
        std::vector<std::string> ids;
    } inserts[] = {
        {0, "first", {"first", "a", "b"}},
        {2, "mid", {"first", "a", "mid", "b"}},
        {-1, "last", {"first", "a", "mid", "b", "last"}},
        {99, "past", {"first", "a", "mid", "b", "last", "past"}},
    };
    for (const auto &c : inserts) {
        SCOPED_TRACE(c.id);
        CTestGroupSPtr added = std::make_shared<CTestGroup>();
        added->setTagValue(G::E_SECTION_GROUP_ID, c.id);
        root->addChildAndSetParent(c.index, added);
        EXPECT_EQ(c.ids, childIds(root));
        // Inserting must also set the parent, since the added group was made without one.
        EXPECT_EQ(root, added->getParentGroup());
    }
    CTestGroupSPtr mid = child(root, 2);
    // Returns the index that the child had. The second call for the same group finds nothing and
    // gives -1, as does a null pointer, without an exception and without changing the list.
    EXPECT_EQ(2, root->deleteChild(mid));
    EXPECT_EQ(std::vector<std::string>({"first", "a", "b", "last", "past"}), childIds(root));
    EXPECT_EQ(-1, root->deleteChild(mid));
    EXPECT_EQ(-1, root->deleteChild(CTestTreeNodeSPtr()));
    // A group can not become its own descendant.
    CTestGroupSPtr a = child(root, 1);
    // Child a lies below root, so adding root to a would close a circle and any walk through the
    // tree would never end. The call must fail, and the list of root must be the same afterwards.
    EXPECT_NE("nothing thrown", failureOf([&] { a->addChildAndSetParent(-1, root); }).kind);
    EXPECT_EQ(std::vector<std::string>({"first", "a", "b", "last", "past"}), childIds(root));
}

TEST(TestGroupTest, Labels)
{
    // A label reads "id : (count) core/partitions/modules/functions", with several entries of one
    // part joined by "+". Empty parts keep their slash, so core c with modules m1 and m2 gives
    // "c//m1+m2/". A group without an id shows "/" in its place.
    const struct {
        const char *yaml;
        const char *label;
    } cases[] = {
        {"  desc: x\n", "/ : (0) ///"},
        {"  id: g\n  filter: {coreId: core1}\n", "g : (0) core1///"},
        {"  id: g\n  filter: {partitions: [p1, p2], modules: [m.c], includedFunctions: [f, g, h]}\n",
         "g : (0) /p1+p2/m.c/f+g+h"},
        {"  id: g\n  filter: {coreId: c, modules: [m1, m2]}\n", "g : (0) c//m1+m2/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        EXPECT_EQ(c.label, group(c.yaml)->getUILabel());
    }
    CTestGroupSPtr g = group("  id: g\n  children: [{id: a}]\n");
    // The number in the label covers the whole subtree: t1 with its derived t11 and t12 makes 3,
    // and t2 in the child group makes 4. The child shows only its own 1.
    place(g, spec("t1"), {spec("t11"), spec("t12")});
    place(child(g, 0), spec("t2"));
    EXPECT_EQ("g : (4) ///", g->getUILabel());
    EXPECT_EQ("a : (1) ///", child(g, 0)->getUILabel());

    // An owner group stands for its test case, whatever its own sections.
    CTestSpecificationSPtr testSpec = CTestSpecification::parseTestSpec("id: t\nfunc: [f]\n");
    // The owner is given an id of its own, yet the label is that of the test case: neither "own"
    // nor a count appears in "t : f".
    CTestGroupSPtr owner = std::make_shared<CTestGroup>(g, testSpec);
    owner->setTagValue(G::E_SECTION_GROUP_ID, "own");
    EXPECT_EQ(testSpec->getUILabel(), owner->getUILabel());
    EXPECT_EQ("t : f", owner->getUILabel());
}

TEST(TestGroupTest, TestCasesOfAGroup)
{
    CTestGroupSPtr g = group("  id: g\n  children: [{id: a}, {id: b}]\n");
    CTestGroupSPtr a = child(g, 0);
    CTestGroupSPtr b = child(g, 1);
    EXPECT_FALSE(g->hasTestSpecs());
    EXPECT_FALSE(g->isTestSpecOwner());
    EXPECT_FALSE(g->getOwnedTestSpec());

    // One test case placed in both child groups.
    CTestSpecificationSPtr t = spec("t");
    // The same test case object gets a separate owner group in a and in b, and is registered twice
    // with g. This sets up the difference between the two ways of counting checked below.
    for (const CTestGroupSPtr &placed : {a, b}) {
        CTestGroupSPtr owner = place(placed, t);
        EXPECT_TRUE(owner->isTestSpecOwner());
        EXPECT_EQ(t, owner->getOwnedTestSpec());
        EXPECT_TRUE(owner->isBelongsToFilterGroup());
        placed->addTestCase(t);
        g->addTestCase(t);
    }
    // getNoOfTestCasesInGroup counts different test cases, so adding t twice gives 1.
    // countTestCases counts owner groups in the subtree, one below a and one below b, which gives
    // 2.
    EXPECT_EQ(1, g->getNoOfTestCasesInGroup());
    EXPECT_EQ(2u, g->countTestCases());
    EXPECT_TRUE(g->containsTestCase(t));
    // Membership goes by object and not by id: a new specification with the same id t is not
    // contained.
    EXPECT_FALSE(g->containsTestCase(spec("t")));
    // hasTestSpecs looks at the group's own owner groups. g has none yet, although t was
    // registered with it and its children have owners.
    EXPECT_FALSE(g->hasTestSpecs());
    EXPECT_TRUE(a->hasTestSpecs());

    // Derived test cases count at every depth, belonging or not.
    CTestGroupSPtr owner = place(g, spec("u"), {spec("u1")});
    owner->getTestOwnerGroup(0)->addTestOwnerGroup(std::make_shared<CTestGroup>(owner, spec("u11")));
    owner->getTestOwnerGroup(0)->setBelongsToFilterGroup(false);
    EXPECT_FALSE(owner->getTestOwnerGroup(0)->isBelongsToFilterGroup());
    // The 2 from a and b, plus u, its derived u1 and u11 below that. Marking the group of u1 as
    // not belonging to the filter group takes neither it nor u11 out of the count.
    EXPECT_EQ(5u, g->countTestCases());
    // Only owner groups placed directly in g are listed here. Those of u1 and u11 hang below the
    // owner of u, and those of t belong to the child groups.
    EXPECT_EQ(1u, g->getTestOwnerGroupsSize());
    EXPECT_EQ(owner, g->getTestOwnerGroup(0));
    EXPECT_EQ(TestGroupVector{owner}, g->getTestOwnerGroups());
    // With one owner group, index 1 is the first invalid one. The exception is a standard one, not
    // the project's own type, and its text is compared exactly, so the wording of another
    // library's vector::at would not pass.
    try {
        g->getTestOwnerGroup(1);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ("invalid vector<T> subscript", e.what());
    }

    // Clears the owner groups and the registered test cases of g itself, but not those of its
    // child groups. The total drops from 5 to the 2 in a and b, and a still has its test case.
    g->clearTestSpecs();
    EXPECT_FALSE(g->hasTestSpecs());
    EXPECT_EQ(0, g->getNoOfTestCasesInGroup());
    EXPECT_FALSE(g->containsTestCase(t));
    EXPECT_TRUE(a->hasTestSpecs());
    EXPECT_EQ(1, a->getNoOfTestCasesInGroup());
    EXPECT_EQ(2u, g->countTestCases());
}

TEST(TestGroupTest, CountOfAChildThatIsNoGroupFails)
{
    CTestGroupSPtr g = group("  id: g\n");
    // The list's add refuses it; a list filled otherwise may still hold one.
    g->getChildren(false)->getElements().push_back(std::make_shared<CTestFilter>(g));
    // Counting casts each child to a group on its way down, so a foreign element ends in the
    // cast's exception instead of being skipped and giving a total that looks right.
    testrec::SFailure failure = failureOf([&] { g->countTestCases(); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Can not cast CTestBaseSPtr to CTestGroupSPtr.", failure.message);
}
