// Inheritance: the merged form of a derived test case, the queries of where
// a value comes from, and the merged-filter record.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "testrecords.h"
#include "testspec/ctestimports.h"
#include "testspec/ctestspecification.h"
#include "testspec/cteststub.h"

using namespace velm;
using velm::testrec::failureOf;
// Checks how a derived test case gets its values from the specifications above it. Trees are
// parsed from YAML text, a test is looked up by ID, and merge() gives a separate specification
// whose printed text or getters show what was inherited. The queries on merged and inherited
// sections run over similar trees, and one of them can change the test it is asked about. Parent
// links do not keep a base alive, so the root pointer has to be held while a derived test is
// merged; the later tests pin down what happens when it is not.
typedef CTestSpecification S;

namespace {

// Throws instead of returning null, so a mistyped ID fails with that ID and not as a null
// dereference further on. The result does not hold the root: when a freshly parsed root is passed
// in directly, it is gone at the end of the statement.
CTestSpecificationSPtr find(const CTestSpecificationSPtr &root, const std::string &id)
{
    CTestSpecificationSPtr found = root->findDerivedTestSpec(id, -1);
    if (!found)
        throw std::runtime_error("no test " + id);
    return found;
}

// The function rows depend on a split: name and return value are inherited as one part, the
// parameters as another. With f, [9] and r at A and only retVal x at C, the result has params [9]
// and retVal x but no name, because C already has a piece of the first part.
struct SMergeCase {
    const char *name;
    const char *tree; // the test case merged has the ID "C"
    // Compared as a whole, so a section inherited by mistake fails just as a missing one does.
    // Sections are printed in the specification's own order: options come before init although the
    // tree states init first.
    const char *merged;
};

// A with B below it and C below B; each case states what C inherits.
const SMergeCase MERGE_CASES[] = {
    {"a list is taken whole from the nearest base that has one",
     "id: A\n"
     "stubs: [{stubbedFunc: f1}, {stubbedFunc: f2}, {stubbedFunc: f3}]\n"
     "tests:\n"
     "- id: C\n"
     "  stubs: [{stubbedFunc: own}]\n",
     "id: C\n"
     "stubs:\n"
     "- {stubbedFunc: own}\n"},
    {"an empty map counts as not defined",
     "id: A\n"
     "init: {a: 1, b: 2}\n"
     "options: {o: 1}\n"
     "tests:\n"
     "- id: C\n"
     "  init: {}\n"
     "  options: {p: 2}\n",
     "id: C\n"
     "options: {p: 2}\n"
     "init: {a: 1, b: 2}\n"},
    {"a value comes from the nearest base, two levels up",
     "id: A\n"
     "coreId: core1\n"
     "testTimeout: 100\n"
     "tests:\n"
     "- id: B\n"
     "  testTimeout: 50\n"
     "  tests:\n"
     "  - id: C\n",
     "id: C\n"
     "testTimeout: 50\n"
     "coreId: core1\n"},
    {"a rule false at the middle base stops the walk",
     "id: A\n"
     "coreId: core1\n"
     "tests:\n"
     "- id: B\n"
     "  imports:\n"
     "    coreId: {inherit: false}\n"
     "  tests:\n"
     "  - id: C\n",
     "id: C\n"},
    {"a rule false at the merged test case stops the walk",
     "id: A\n"
     "coreId: core1\n"
     "tests:\n"
     "- id: B\n"
     "  tests:\n"
     "  - id: C\n"
     "    imports:\n"
     "      coreId: {inherit: false}\n",
     "id: C\n"},
    {"a base with a rule false still gives its own value",
     "id: A\n"
     "coreId: core1\n"
     "tests:\n"
     "- id: B\n"
     "  coreId: core2\n"
     "  imports:\n"
     "    coreId: {inherit: false}\n"
     "  tests:\n"
     "  - id: C\n",
     "id: C\n"
     "coreId: core2\n"},
    {"a rule true inherits like an unstated one",
     "id: A\n"
     "coreId: core1\n"
     "tests:\n"
     "- id: C\n"
     "  imports:\n"
     "    coreId: {inherit: true}\n",
     "id: C\n"
     "coreId: core1\n"},
    {"records are copied from the nearest base",
     "id: A\n"
     "assert: {expressions: [rv == 1]}\n"
     "log: {before: [x]}\n"
     "tests:\n"
     "- id: C\n"
     "  log: {after: [y]}\n",
     "id: C\n"
     "assert: {expressions: [rv == 1]}\n"
     "log: {after: [y]}\n"},
    {"a key comment travels with the inherited value",
     "id: A\n"
     "# where it runs\n"
     "coreId: core1 # the first core\n"
     "tests:\n"
     "- id: C\n",
     "id: C\n"
     "# where it runs\n"
     "coreId: core1 # the first core\n"},
    {"parameters alone take the name and return value from the base",
     "id: A\n"
     "func: {func: f, retVal: r}\n"
     "tests:\n"
     "- id: B\n"
     "  tests:\n"
     "  - id: C\n"
     "    func: {params: [1, 2]}\n",
     "id: C\n"
     "func: {func: f, params: [1, 2], retVal: r}\n"},
    {"a return value alone keeps the base's name out",
     "id: A\n"
     "func: {func: f, params: [9], retVal: r}\n"
     "tests:\n"
     "- id: C\n"
     "  func: {retVal: x}\n",
     "id: C\n"
     "func: {params: [9], retVal: x}\n"},
    {"a name rule false at the merged one passes an empty base on to A",
     "id: A\n"
     "func: {func: g}\n"
     "tests:\n"
     "- id: B\n"
     "  tests:\n"
     "  - id: C\n"
     "    imports:\n"
     "      func: {inherit: false}\n",
     "id: C\n"
     "func: {func: g}\n"},
    {"a name rule false keeps the next base's name out",
     "id: A\n"
     "tests:\n"
     "- id: B\n"
     "  func: {func: f, retVal: r}\n"
     "  tests:\n"
     "  - id: C\n"
     "    imports:\n"
     "      func: {inherit: false}\n",
     "id: C\n"},
    {"a parameters rule false keeps the base's parameters out",
     "id: A\n"
     "func: {func: f, params: [1]}\n"
     "tests:\n"
     "- id: C\n"
     "  func: {func: h}\n"
     "  imports:\n"
     "    params: {inherit: false}\n",
     "id: C\n"
     "func: {func: h}\n"},
    {"both function rules false stop the walk",
     "id: A\n"
     "func: {func: f, params: [1]}\n"
     "tests:\n"
     "- id: C\n"
     "  imports:\n"
     "    func: {inherit: false}\n"
     "    params: {inherit: false}\n",
     "id: C\n"},
    {"old expectations are read as assertions and inherited so",
     "id: A\n"
     "expect: [a == 1]\n"
     "tests:\n"
     "- id: C\n",
     "id: C\n"
     "assert:\n"
     "  expressions: [a == 1]\n"},
};

// In the row two levels up, C has neither value: testTimeout 50 is found at B and A's 100 is not
// reached, while coreId is missing at B and so comes from A as core1.
TEST(MergeTest, MergedFormOfADerivedTestCase)
{
    // A rule is read at the test that looks upwards, not at the one that owns the value. With
    // core1 at A, core2 at B and B's rule false, C still gets core2; without a value of its own B
    // passes nothing on.
    for (const SMergeCase &c : MERGE_CASES) {
        SCOPED_TRACE(c.name);
        CTestSpecificationSPtr root = S::parseTestSpec(c.tree);
        CTestSpecificationSPtr derived = find(root, "C");
        // Taken from the whole tree, C included, so the last check catches a merge that writes
        // into the base or into the test itself.
        const std::string before = root->toString();
        CTestSpecificationSPtr merged = derived->merge();
        EXPECT_EQ(c.merged, merged->toString());
        // The merged form hangs below the test it was made from, not below that test's base.
        EXPECT_EQ(derived, merged->getParentTestSpecification());
        EXPECT_EQ(0, merged->getNoOfDerivedSpecs());
        // The rules act during the merge and are then dropped, even in the rows where C states
        // some.
        EXPECT_FALSE(merged->isSectionSet(S::E_SECTION_IMPORTS));
        EXPECT_EQ(before, root->toString());
    }
}

// The derived test has no ID and the merged form shows A's, so the ID is passed on like a plain
// value. What stays behind is baseId, run and imports, and the test's own child D is not carried
// along either.
TEST(MergeTest, WhatIsNeverInherited)
{
    CTestSpecificationSPtr root = S::parseTestSpec("id: A\n"
                                                   "testScope: systemTest\n"
                                                   "baseId: X\n"
                                                   "run: false\n"
                                                   "desc: the base\n"
                                                   "tags: [t1, t2]\n"
                                                   "imports:\n"
                                                   "  coreId: {inherit: false}\n"
                                                   "tests:\n"
                                                   "- testTimeout: 7\n"
                                                   "  tests:\n"
                                                   "  - id: D\n");
    CTestSpecificationSPtr merged = root->getDerivedTestSpec(0)->merge();
    EXPECT_EQ("id: A\n"
              "testScope: systemTest\n"
              "desc: |-\n"
              "  the base\n"
              "tags: [t1, t2]\n"
              "testTimeout: 7\n",
              merged->toString());
    // E_DEFAULT means unset: the base's run: false does not reach the merged form.
    EXPECT_EQ(E_DEFAULT, merged->getRunFlag());
    // The run flag is the merged one's own, unset stays unset.
    root->getDerivedTestSpec(0)->setRunFlag(E_FALSE);
    EXPECT_EQ(E_FALSE, root->getDerivedTestSpec(0)->merge()->getRunFlag());
}

// The tree has a map, a list, a function and a stub with a nested step, and C defines none of
// them, so the merged form has them all from A. A copy that shared a container at one of these
// levels would let the writes below reach the root.
TEST(MergeTest, TheMergedSpecificationOwnsDeepCopies)
{
    CTestSpecificationSPtr root = S::parseTestSpec("id: A\n"
                                                   "init: {a: 1}\n"
                                                   "tags: [t]\n"
                                                   "func: {func: f, params: [p1]}\n"
                                                   "stubs:\n"
                                                   "- stubbedFunc: s\n"
                                                   "  assignSteps:\n"
                                                   "  - assign: {x: 1}\n"
                                                   "tests:\n"
                                                   "- id: C\n");
    const std::string before = root->toString();
    CTestSpecificationSPtr merged = find(root, "C")->merge();
    merged->setTagValue(S::E_SECTION_INIT, "a", "changed");
    merged->setTagValue(S::E_SECTION_TAGS, 0, "changed");
    merged->getFunctionUnderTest(false)->setPositionParameters(StrVector{"changed"});
    merged->getFunctionUnderTest(false)->setName("changed");
    CTestStubSPtr stub = merged->getStub("s");
    ASSERT_TRUE(stub);
    // The step lies in a list inside a stub inside a list, where a copy of the outer list alone
    // would still share it.
    CTestBaseSPtr step = stub->getTestBaseList(CTestStub::E_SECTION_ASSIGN_STEPS, false)->get(0);
    step->setTagValue(1, "x", "changed");
    // Adding an entry tests the list itself, apart from the entries already in it.
    merged->getStubs(false)->add(-1, std::make_shared<CTestStub>());
    EXPECT_EQ(before, root->toString());
    EXPECT_NE(root->getStub("s"), stub);
}

// The filter record is copied from the test being merged. Root, B and C get records that differ in
// the test ID alone, so the C read back from the merged form tells which one was taken.
TEST(MergeTest, MergedFilterInfoIsCopiedIntoTheMergedSpecification)
{
    CTestSpecificationSPtr root = S::parseTestSpec("id: A\ntests:\n- id: B\n  tests:\n  - id: C\n");
    CTestSpecificationSPtr b = find(root, "B");
    CTestSpecificationSPtr c = find(root, "C");
    // Filled with x beforehand, so that the check can tell outputs that were emptied from outputs
    // that were left alone.
    std::string coreId = "x", partition = "x", module = "x", function = "x", testId = "x";
    StrVector tags{"x"};
    // Without a record the answer is false, and the five strings and the tags are emptied all the
    // same, so a caller cannot keep stale values.
    EXPECT_FALSE(root->getMergedFilterInfo(coreId, partition, module, function, testId, tags));
    EXPECT_EQ((std::vector<std::string>{"", "", "", "", ""}),
              (std::vector<std::string>{coreId, partition, module, function, testId}));
    EXPECT_TRUE(tags.empty());

    for (const CTestSpecificationSPtr &spec : {root, b, c})
        spec->setMergedFilterInfo("core", "part", "mod", "fn", spec->getTestId(), {"t1", "t2"});
    CTestSpecificationSPtr merged = c->merge();
    ASSERT_TRUE(merged->getMergedFilterInfo(coreId, partition, module, function, testId, tags));
    EXPECT_EQ((std::vector<std::string>{"core", "part", "mod", "fn", "C"}),
              (std::vector<std::string>{coreId, partition, module, function, testId}));
    EXPECT_EQ((StrVector{"t1", "t2"}), tags);

    // With false the clear stops at the root; B keeps its record.
    root->clearMergedFilterInfo(false);
    EXPECT_FALSE(root->hasMergedFilterInfo());
    EXPECT_TRUE(b->hasMergedFilterInfo());
    root->setMergedFilterInfo("", "", "", "", "", {});
    root->clearMergedFilterInfo(true);
    EXPECT_FALSE(root->hasMergedFilterInfo());
    EXPECT_FALSE(b->hasMergedFilterInfo());
    EXPECT_FALSE(c->hasMergedFilterInfo());
    // The clear goes down through the derived tests. The merged form has C as its parent but is
    // not one of C's derived tests, so its copy remains.
    EXPECT_TRUE(merged->hasMergedFilterInfo());
}

// The two queries differ in the rule: isSectionMerged tells whether the base has the section and
// the test does not, while isInheritSection asks the import rule first. coreId, with its rule
// false, therefore counts as merged but not as inherited.
TEST(MergeTest, SectionMergedAndInheritQueries)
{
    const char *const tree = "id: A\n"
                             "coreId: c\n"
                             "func: {func: f, params: [1]}\n"
                             "stubs: [{stubbedFunc: base}]\n"
                             "tests:\n"
                             "- id: C\n"
                             "  stubs: [{stubbedFunc: own}]\n"
                             "  imports:\n"
                             "    stubs: {inherit: true}\n"
                             "    coreId: {inherit: false}\n";
    CTestSpecificationSPtr root = S::parseTestSpec(tree);
    CTestSpecificationSPtr c = find(root, "C");
    // stubs is false because C has its own; desc and testPoints are false because A has none to
    // give. The table must run before the isInheritSection calls, since one of those removes C's
    // stubs and would turn the stubs row around.
    struct {
        S::SectionIds section;
        bool isMerged;
    } const merged[] = {
        {S::E_SECTION_CORE_ID, true},       {S::E_SECTION_STUBS, false},
        {S::E_SECTION_FUNC, true},          {S::E_SECTION_PARAMS_PRIVATE, true},
        {S::E_SECTION_DESC, false},         {S::E_SECTION_TEST_POINTS, false},
    };
    for (const auto &m : merged)
        EXPECT_EQ(m.isMerged, c->isSectionMerged(m.section)) << m.section;
    for (const auto &m : merged)
        EXPECT_FALSE(root->isSectionMerged(m.section)) << m.section;

    // The rule false answers false although the base defines the section.
    EXPECT_FALSE(c->isInheritSection(S::E_SECTION_CORE_ID));
    // Unstated: whether the section is merged.
    EXPECT_TRUE(c->isInheritSection(S::E_SECTION_FUNC));
    EXPECT_FALSE(c->isInheritSection(S::E_SECTION_TEST_POINTS));
    // The rule true removes the own stubs first, so that merge takes the
    // base's.
    EXPECT_TRUE(c->isInheritSection(S::E_SECTION_STUBS));
    EXPECT_FALSE(c->isSectionSet(S::E_SECTION_STUBS));
    EXPECT_EQ("base", CTestStub::cast(c->merge()->getStubs(true)->get(0))->getFunctionName());
    // The same question was answered with false in the table; with the own stubs removed, the
    // base's now count.
    EXPECT_TRUE(c->isSectionMerged(S::E_SECTION_STUBS));
}

// A has no function here, so the true answers come from the rules alone. The query for func takes
// away name and return value and leaves params [1] in place; the parameters go only with the query
// for their own section.
TEST(MergeTest, InheritRuleTrueRemovesTheFunctionPartsSeparately)
{
    CTestSpecificationSPtr root = S::parseTestSpec("id: A\n"
                                                   "tests:\n"
                                                   "- id: C\n"
                                                   "  func: {func: f, params: [1], retVal: r}\n"
                                                   "  imports:\n"
                                                   "    func: {inherit: true}\n"
                                                   "    params: {inherit: true}\n");
    CTestSpecificationSPtr c = find(root, "C");
    EXPECT_TRUE(c->isInheritSection(S::E_SECTION_FUNC));
    EXPECT_EQ("", c->getFunctionUnderTest(true)->getName());
    EXPECT_EQ("", c->getFunctionUnderTest(true)->getRetValueName());
    EXPECT_TRUE(c->hasPositionParams());
    EXPECT_TRUE(c->isInheritSection(S::E_SECTION_PARAMS_PRIVATE));
    EXPECT_FALSE(c->hasPositionParams());

    // Under a rule of true the query writes to the test, so a const one refuses it, here even
    // though name and return value are already gone from the first call.
    c->setConst(true);
    testrec::SFailure failure = failureOf([&] { c->isInheritSection(S::E_SECTION_FUNC); });
    EXPECT_EQ("IllegalStateException", failure.kind);
}

// The rule has three states. E_DEFAULT stands for not stated and is the answer when the entry
// lacks inherit (tags), when the section has no entry (init) and when there are no imports at all.
TEST(MergeTest, InheritRuleReadsTheImportsEntry)
{
    CTestSpecificationSPtr spec = S::parseTestSpec("imports:\n"
                                                   "  stubs: {inherit: false}\n"
                                                   "  tags: {ids: [a, b]}\n"
                                                   "  coreId: {inherit: true}\n");
    EXPECT_EQ(E_FALSE, S::getInheritRule(spec, S::E_SECTION_STUBS));
    EXPECT_EQ(E_DEFAULT, S::getInheritRule(spec, S::E_SECTION_TAGS));
    EXPECT_EQ(E_TRUE, S::getInheritRule(spec, S::E_SECTION_CORE_ID));
    EXPECT_EQ(E_DEFAULT, S::getInheritRule(spec, S::E_SECTION_INIT));
    EXPECT_EQ(E_DEFAULT, S::getInheritRule(std::make_shared<S>(), S::E_SECTION_STUBS));
    // A fresh specification shows that looking up a rule does not create an imports section.
    CTestSpecificationSPtr fresh = std::make_shared<S>();
    S::getInheritRule(fresh, S::E_SECTION_STUBS);
    EXPECT_FALSE(fresh->isSectionSet(S::E_SECTION_IMPORTS));
}

// The root is a system test and the scope is not stated below it. A rule of false at either B or C
// cuts C off from the root, and what is left is the default, unit test.
TEST(MergeTest, MergedTestScope)
{
    struct {
        const char *bRule;
        const char *cRule;
        S::ETestScope scope;
    } const cases[] = {
        {"", "", S::E_SYSTEM_TEST},
        {"  imports: {scope: {inherit: false}}\n", "", S::E_UNIT_TEST},
        {"", "    imports: {scope: {inherit: false}}\n", S::E_UNIT_TEST},
    };
    for (const auto &c : cases) {
        // The rule texts carry their own indentation, two blanks for B and four for C, because
        // they are pasted in behind the respective id line.
        std::string tree = std::string("testScope: systemTest\ntests:\n- id: B\n") + c.bRule +
                           "  tests:\n  - id: C\n" + c.cRule;
        SCOPED_TRACE(tree);
        CTestSpecificationSPtr root = S::parseTestSpec(tree);
        EXPECT_EQ(c.scope, find(root, "C")->getMergedTestScope());
    }
    EXPECT_EQ(S::E_UNIT_TEST, std::make_shared<S>()->getMergedTestScope());
}

// Asked for a section, the cache obeys that section's import rule: stubs are barred at C, so no
// merged form is handed out for them, while coreId has no rule and gets it. Asked without a
// section, it gives back what was stored.
TEST(MergeTest, CachedMergedSpecificationAnswersByTheRule)
{
    CTestSpecificationSPtr root = S::parseTestSpec("stubs: [{stubbedFunc: s}]\n"
                                                   "coreId: c\n"
                                                   "tests:\n"
                                                   "- id: C\n"
                                                   "  imports: {stubs: {inherit: false}}\n");
    CTestSpecificationSPtr c = find(root, "C");
    CTestSpecificationSPtr merged = c->merge();
    c->setCachedMergedTestSpec(merged);
    EXPECT_EQ(merged, c->getCachedMergedTestSpec());
    EXPECT_FALSE(c->getCachedMergedTestSpec(S::E_SECTION_STUBS));
    EXPECT_EQ(merged, c->getCachedMergedTestSpec(S::E_SECTION_CORE_ID));
    // The record's own answer stays empty.
    EXPECT_FALSE(static_cast<CTestBase &>(*root->getStubs(true)->get(0)).getCachedMergedTestSpec(0));
    c->setCachedMergedTestSpec(CTestSpecificationSPtr());
    EXPECT_FALSE(c->getCachedMergedTestSpec());
}

// A section record passes the question to the specification around it. C has no assert, yet
// getAssert(true) returns a record that knows it belongs to C, and the root's assert makes it
// count as merged.
TEST(MergeTest, SectionRecordsAskTheirSpecification)
{
    CTestSpecificationSPtr root = S::parseTestSpec("assert: {expressions: [a]}\n"
                                                   "stubs: [{stubbedFunc: s, hitLimits: {min: 1}}]\n"
                                                   "tests:\n"
                                                   "- id: C\n"
                                                   "  log: {before: [x]}\n");
    CTestSpecificationSPtr c = find(root, "C");
    EXPECT_TRUE(c->getAssert(true)->isMerged());
    EXPECT_FALSE(c->getLog(true)->isMerged());
    EXPECT_FALSE(root->getAssert(true)->isMerged());
    EXPECT_TRUE(c->isSectionMergedInParent(S::E_SECTION_ASSERT));

    // Every section record asks the specification that holds it.
    CTestSpecificationSPtr full = S::parseTestSpec("assert: {expressions: [a]}\n"
                                                   "log: {before: [x]}\n"
                                                   "analyzer: {runMode: start}\n"
                                                   "diagrams: {isActive: true}\n"
                                                   "imports: {stubs: {inherit: false}}\n"
                                                   "stubs: [{stubbedFunc: s}]\n"
                                                   "userStubs: [{func: u}]\n"
                                                   "testPoints: [{tpId: p}]\n"
                                                   "hil: {params: {ch: 1}}\n"
                                                   "stackUsage: {maxLimit: 64}\n"
                                                   "persistVars: {decl: {p: int}}\n"
                                                   "dryRun: {isUpdateCoverage: true}\n"
                                                   "tests:\n"
                                                   "- id: C\n");
    CTestSpecificationSPtr derived = find(full, "C");
    // C is empty, so these eleven sections are merged for it and none is for the root. imports is
    // among them although merge() leaves it out of the merged form.
    for (int section : {S::E_SECTION_ASSERT, S::E_SECTION_LOG, S::E_SECTION_ANALYZER,
                        S::E_SECTION_DIAGRAMS, S::E_SECTION_IMPORTS, S::E_SECTION_STUBS,
                        S::E_SECTION_USER_STUBS, S::E_SECTION_TEST_POINTS, S::E_SECTION_HIL,
                        S::E_SECTION_STACK_USAGE, S::E_SECTION_PERSIST_VARS}) {
        SCOPED_TRACE(section);
        EXPECT_TRUE(derived->createTestBase(section, 0)->isMerged());
        EXPECT_FALSE(full->createTestBase(section, 0)->isMerged());
        EXPECT_TRUE(derived->createTestBase(section, 0)->isSectionMergedInParent(section));
        EXPECT_FALSE(full->createTestBase(section, 0)->isSectionMergedInParent(section));
    }
    // The dry run keeps the answer of the specification itself, which is
    // no record of a section.
    EXPECT_TRUE(derived->isSectionMergedInParent(S::E_SECTION_DRY_RUN));
    // Unlike the sections above, the record for the dry run says false where the specification
    // says true, so this question has to go to the specification.
    EXPECT_FALSE(derived->createTestBase(S::E_SECTION_DRY_RUN, 0)->isMerged());
}

// The parent link accepts a stub without complaint; the check comes with the merge. The stub is
// held in a local variable, since the link itself would not keep it alive.
TEST(MergeTest, ParentOfAnotherClassIsRefused)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    CTestBaseSPtr stranger = std::make_shared<CTestStub>();
    spec->setParent(stranger);
    testrec::SFailure failure = failureOf([&] { spec->merge(); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    EXPECT_EQ("Invalid CTestSpecification parent - should be CTestSpecification or CTestBench!",
              failure.message);
    ASSERT_EQ(1u, failure.data.size());
    EXPECT_EQ(0u, failure.data[0].find("testBase=")) << failure.data[0];
}

// b is created below a and then a is put below b, so walking up from a leads back to a. The walks
// have to notice this and throw, as they would otherwise not end.
TEST(MergeTest, ALoopInTheParentLinksIsReported)
{
    CTestSpecificationSPtr a = std::make_shared<S>();
    CTestSpecificationSPtr b = std::make_shared<S>(a);
    a->setParent(b);
    EXPECT_THROW(a->merge(), IllegalStateException);
    EXPECT_THROW(a->isSectionMerged(S::E_SECTION_CORE_ID), IllegalStateException);
    EXPECT_THROW(a->getMergedTestScope(), IllegalStateException);
    a->setParent(CTestBaseSPtr());
}

struct SReleasedBaseCase {
    const char *name;
    const char *tree;
    // The tests a script keeps when it drops the root; the last is merged.
    std::vector<std::string> kept;
    // The merged function name; nullptr when the merge is refused, with the
    // ID of the test whose base is gone.
    const char *function;
    // Names the test where the chain breaks, which need not be the one merged: with B and C kept,
    // C still finds B, and the entry says testId=B.
    const char *testIdData;
};

// A lost base is an error only if values were lost with it. A bare root has nothing to pass on, so
// C merges with its own g. A bare base below a root with values is a loss all the same, and so is
// the root above a B that has its own function h.
TEST(MergeTest, ATestWhoseBaseWasReleasedRefusesToMerge)
{
    const SReleasedBaseCase cases[] = {
        {"a base with values", "id: A\nfunc: [f]\ntests:\n- id: C\n", {"C"}, nullptr,
         "testId=C"},
        {"a bare root passes nothing on", "tests:\n- id: C\n  func: [g]\n", {"C"}, "g", ""},
        {"a bare base below one with values", "id: A\nfunc: [f]\ntests:\n- tests:\n  - id: C\n",
         {"C"}, nullptr, "testId=C"},
        {"the middle kept", "id: A\nfunc: [f]\ntests:\n- id: B\n  tests:\n  - id: C\n",
         {"B", "C"}, nullptr, "testId=B"},
        {"a base kept, its root with values dropped",
         "id: A\nfunc: [f]\ntests:\n- id: B\n  func: [h]\n  tests:\n  - id: C\n", {"B", "C"},
         nullptr, "testId=B"},
    };
    for (const SReleasedBaseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the block, so the tests in it outlive the root, which goes at the
        // closing brace.
        std::vector<CTestSpecificationSPtr> kept;
        {
            CTestSpecificationSPtr root = S::parseTestSpec(c.tree);
            for (const std::string &id : c.kept)
                kept.push_back(find(root, id));
        }
        CTestSpecificationSPtr test = kept.back();
        if (c.function != nullptr) {
            EXPECT_EQ(c.function, test->merge()->getFunctionUnderTest(true)->getName());
            EXPECT_FALSE(test->isSectionMerged(S::E_SECTION_FUNC));
            continue;
        }
        // Six calls that look at the bases must refuse alike; one that returned an answer would
        // report a value as not inherited when it is merely gone. The lambdas hold test by
        // reference and are used up within this pass of the loop.
        const std::vector<std::function<void()>> queries = {
            [&] { test->merge(); },
            [&] { test->isSectionMerged(S::E_SECTION_CORE_ID); },
            [&] { test->isSectionMerged(S::E_SECTION_PARAMS_PRIVATE); },
            [&] { test->isInheritSection(S::E_SECTION_STUBS); },
            [&] { test->getMergedTestScope(); },
            [&] {
                CTestSpecificationSPtr into = std::make_shared<S>();
                test->mergeFunction(into);
            },
        };
        for (const auto &query : queries) {
            testrec::SFailure failure = failureOf(query);
            EXPECT_EQ("IllegalStateException", failure.kind);
            EXPECT_EQ(0u, failure.message.find("The base test specification of this derived test "
                                               "specification has been released"))
                << failure.message;
            ASSERT_EQ(1u, failure.data.size());
            EXPECT_EQ(c.testIdData, failure.data[0]);
        }
        // The link itself reads as none, as for a test without a base.
        EXPECT_EQ(nullptr, kept.front()->getParentTestSpecification());
    }
}

// The loss belongs to the link and not to the test: it goes when the test is put below a new base
// or is given an empty parent, and assign copies it along.
TEST(MergeTest, ALinkNoLongerLostMergesAgain)
{
    const char *const tree = "id: A\ncoreId: c1\nfunc: [f]\ntests:\n- id: C\n";
    // The merged form holds every inherited value already; kept alone, it
    // lost nothing with its test and the root.
    CTestSpecificationSPtr merged = find(S::parseTestSpec(tree), "C")->merge();
    CTestSpecificationSPtr again = merged->merge();
    EXPECT_EQ("f", again->getFunctionUnderTest(true)->getName());
    EXPECT_EQ("c1", again->getCoreId());

    // The root is a temporary here and dies with this statement, so the merge below fails.
    CTestSpecificationSPtr test = find(S::parseTestSpec(tree), "C");
    EXPECT_THROW(test->merge(), IllegalStateException);
    CTestSpecificationSPtr newBase = S::parseTestSpec("id: N\nfunc: [n]\n");
    // The new base wipes out the loss: C takes n from it, and A's f does not come back.
    newBase->addChildAndSetParent(-1, test);
    EXPECT_EQ("n", test->merge()->getFunctionUnderTest(true)->getName());
    newBase->deleteChild(test);
    // An empty parent that was set counts as having no base, unlike one that was released, so the
    // merge passes and holds the ID alone.
    test->setParent(CTestBaseSPtr());
    EXPECT_EQ("id: C\n", test->merge()->toString());

    // A copy takes over the link with what it lost.
    CTestSpecificationSPtr lost = find(S::parseTestSpec(tree), "C");
    CTestSpecificationSPtr copy = std::make_shared<S>();
    copy->assign(lost);
    EXPECT_THROW(copy->merge(), IllegalStateException);
}

} // namespace

// The merged function's name keeps the line it was read from, its own or
// its base's: a failure of the run names the line.
TEST(MergeTest, TheFunctionNameKeepsItsLine)
{
    CTestSpecificationSPtr root = S::parseTestSpec("id: A\n"
                                                   "func: [f, [1], rv]\n"
                                                   "tests:\n"
                                                   "- id: B\n"
                                                   "- id: C\n"
                                                   "  func:\n"
                                                   "    func: g\n");
    const struct {
        const char *id;
        const char *name;
        uint32_t line;
    } cases[] = {{"A", "f", 2}, {"B", "f", 2}, {"C", "g", 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // The root is no derived test, so it is taken directly. The conversion to std::string
        // makes this a comparison of texts and not of addresses.
        CTestSpecificationSPtr spec = std::string(c.id) == "A" ? root : find(root, c.id);
        CTestFunctionSPtr function = spec->merge()->getFunctionUnderTest(true);
        EXPECT_EQ(c.name, function->getName());
        EXPECT_EQ(c.line, function->getYAMLObj(CTestFunction::E_SECTION_FUNC_NAME, true)->getScalar().getSourceLine());
    }
}
