// Inheritance in test trees that a test bench roots: derived tests read from
// a test file and from the comments of a C source file merge with their
// bases, and the queries of where a value comes from answer, as they do in
// a test specification file of their own.
#include <gtest/gtest.h>

#include <functional>

#include "../support/scratchfolder.h"
#include "../testspec/testrecords.h"
#include "results/csourcecodefile.h"
#include "results/ctestbench.h"
#include "testspec/cteststub.h"

using namespace velm;
using velm::testrec::failureOf;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;
typedef CTestSpecification S;

namespace {

// The same tree twice: "derived" below "base" by nesting, and "other" below
// "derived" by its base ID (in the C file, from another comment).
const char *const BENCH_FILE = "env:\n"
                               "  version: 9.12.288\n"
                               "testCases:\n"
                               "  tests:\n"
                               "  - id: base\n"
                               "    testScope: systemTest\n"
                               "    coreId: core1\n"
                               "    func: [f, [1], rv]\n"
                               "    stubs:\n"
                               "    - stubbedFunc: g\n"
                               "    tests:\n"
                               "    - id: derived\n"
                               "      func:\n"
                               "        params: [2]\n"
                               "      tests:\n"
                               "      - id: other\n"
                               "        imports:\n"
                               "          coreId: {inherit: false}\n";

// The comment opened by "~" holds the environment and those opened by "#" hold tests. Columns
// matter in YAML: in the last comment, counted without its three opening characters, id stands in
// column 3, where baseId and imports are lined up with it.
const char *const C_FILE = "int f(int a);\n"
                           "/*~\n"
                           "  env:\n"
                           "    version: 9.12.288\n"
                           " */\n"
                           "/*#\n"
                           "  - id: base\n"
                           "    testScope: systemTest\n"
                           "    coreId: core1\n"
                           "    func: [f, [1], rv]\n"
                           "    stubs:\n"
                           "    - stubbedFunc: g\n"
                           "    tests:\n"
                           "    - id: derived\n"
                           "      func:\n"
                           "        params: [2]\n"
                           " */\n"
                           "int g(void);\n"
                           "/*# - id: other\n"
                           "   baseId: derived\n"
                           "   imports:\n"
                           "     coreId: {inherit: false} */\n";

// One way to get the tree. The source file object comes from the caller, who can so keep it alive
// for as long as the bench is used; the loaders that read no C source ignore it.
struct SLoadedTree {
    const char *name;
    std::function<CTestBenchSPtr(const CScratchFolder &, CSourceCodeFile &)> load;
};

// Every loader must give the same tree, so one set of expectations serves them all.
const SLoadedTree TREES[] = {
    {"test file",
     [](const CScratchFolder &folder, CSourceCodeFile &) {
         writeFile(folder.file("tests.yaml"), BENCH_FILE);
         return CTestBench::load(folder.file("tests.yaml"));
     }},
    {"test file read from text", [](const CScratchFolder &, CSourceCodeFile &) {
         return CTestBench::parse(BENCH_FILE);
     }},
    {"C source file",
     [](const CScratchFolder &folder, CSourceCodeFile &sourceFile) {
         writeFile(folder.file("f.c"), C_FILE);
         return sourceFile.load(folder.file("f.c"));
     }},
};

// A test's id and the text its merged specification must give.
struct SMergedCase {
    const char *id;
    const char *merged;
};

// Traced for "derived": params [2] is its own, while f, rv, the core ID, the scope and the stub
// come from "base". "other" takes params [2] from "derived" but has no core ID, because its
// imports refuse it. The merged text lists neither nested tests nor imports.
// TestsKeptAfterTheirBenchIsDropped takes the first two entries by index, so their order matters.
const SMergedCase MERGED[] = {
    {"base",
     "id: base\n"
     "testScope: systemTest\n"
     "func: {func: f, params: [1], retVal: rv}\n"
     "coreId: core1\n"
     "stubs:\n"
     "- stubbedFunc: g\n"},
    {"derived",
     "id: derived\n"
     "testScope: systemTest\n"
     "func: {func: f, params: [2], retVal: rv}\n"
     "coreId: core1\n"
     "stubs:\n"
     "- stubbedFunc: g\n"},
    {"other",
     "id: other\n"
     "testScope: systemTest\n"
     "func: {func: f, params: [2], retVal: rv}\n"
     "stubs:\n"
     "- stubbedFunc: g\n"},
};

TEST(BenchMergeTest, DerivedTestsOfABenchMergeWithTheirBases)
{
    for (const SLoadedTree &tree : TREES) {
        SCOPED_TRACE(tree.name);
        // Made anew for each tree, so no file or parsed state passes from one loader to the next.
        // Both are declared before the bench and so outlive it.
        CScratchFolder folder;
        CSourceCodeFile sourceFile;
        CTestBenchSPtr bench = tree.load(folder, sourceFile);
        CTestSpecificationSPtr root = bench->getTestSpecification(true);
        for (const SMergedCase &c : MERGED) {
            SCOPED_TRACE(c.id);
            // The search starts at the root and must also find tests nested deeper, as "derived"
            // and "other" are.
            CTestSpecificationSPtr test = root->findDerivedTestSpec(c.id, -1);
            ASSERT_NE(test, nullptr);
            EXPECT_EQ(c.merged, test->merge()->toString());
            EXPECT_EQ(S::E_SYSTEM_TEST, test->getMergedTestScope());
        }
        CTestSpecificationSPtr base = root->findDerivedTestSpec("base", -1);
        CTestSpecificationSPtr derived = root->findDerivedTestSpec("derived", -1);
        CTestSpecificationSPtr other = root->findDerivedTestSpec("other", -1);
        // The tests at the top have the root as their parent, and the root has none: the bench
        // that holds it is not reported as one.
        EXPECT_EQ(root, base->getParentTestSpecification());
        EXPECT_EQ(root, base->getParentNode());
        EXPECT_EQ(nullptr, root->getParentTestSpecification());
        EXPECT_EQ(nullptr, root->getParentNode());
        // In the C file this link comes from the base ID alone, as "other" stands in a comment of
        // its own.
        EXPECT_EQ(derived, other->getParentTestSpecification());

        // "base" states its stubs itself, and its parent has none to give; "derived" and "other"
        // state none.
        EXPECT_FALSE(base->isSectionMerged(S::E_SECTION_STUBS));
        EXPECT_TRUE(derived->isSectionMerged(S::E_SECTION_STUBS));
        // The two queries are independent: the core ID counts as merged because "other" states
        // none, even though its imports refuse to inherit it.
        EXPECT_TRUE(other->isSectionMerged(S::E_SECTION_CORE_ID));
        EXPECT_FALSE(other->isInheritSection(S::E_SECTION_CORE_ID));
        EXPECT_TRUE(other->isInheritSection(S::E_SECTION_STUBS));
        EXPECT_FALSE(base->isInheritSection(S::E_SECTION_STUBS));
        // A section stated in part still counts as merged: "derived" gives its own params but
        // takes the function name and return value from "base".
        EXPECT_TRUE(derived->isSectionMerged(S::E_SECTION_FUNC));
        EXPECT_FALSE(derived->isSectionMerged(S::E_SECTION_PARAMS_PRIVATE));
        // getStub answers from the test's own stubs; "g" belongs to "base" and shows up in "other"
        // only after a merge.
        EXPECT_EQ(nullptr, other->getStub("g"));
    }
}

TEST(BenchMergeTest, EveryTestOfTheExampleSourceMerges)
{
    CSourceCodeFile sourceFile;
    CTestBenchSPtr bench =
        sourceFile.load(std::string(VELM_SOURCE_DIR) + "/examples/target/mathx.c");
    CTestSpecificationSPtr root = bench->getTestSpecification(true);
    // Without a single test the loop below would pass unchecked.
    ASSERT_GT(root->getNoOfDerivedSpecs(), 0);
    for (int k = 0; k < root->getNoOfDerivedSpecs(); ++k) {
        CTestSpecificationSPtr test = root->getDerivedTestSpec(k);
        SCOPED_TRACE(test->getTestId());
        CTestSpecificationSPtr merged = test->merge();
        EXPECT_EQ(test->getTestId(), merged->getTestId());
        // The name must be the same before and after the merge and must not be empty, so a merge
        // that loses or replaces the function is caught.
        EXPECT_EQ(test->getFunctionUnderTest(true)->getName(),
                  merged->getFunctionUnderTest(true)->getName());
        EXPECT_FALSE(merged->getFunctionUnderTest(true)->getName().empty());
    }
}

TEST(BenchMergeTest, ABenchIsNoTreeNodeButRootsTheTree)
{
    CTestBenchSPtr bench = CTestBench::parse(BENCH_FILE);
    // A bench and a null pointer both give null, so a caller climbing the tree can stop there. A
    // record of another kind, such as the stub below, throws instead.
    EXPECT_EQ(nullptr, CTestTreeNode::cast(bench));
    EXPECT_EQ(nullptr, CTestTreeNode::cast(CTestBaseSPtr()));
    testrec::SFailure failure =
        failureOf([] { CTestTreeNode::cast(std::make_shared<CTestStub>()); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Can not cast CTestBaseSPtr to CTestTreeNodeSPtr.", failure.message);
    // Under any other record a specification still refuses to merge.
    CTestSpecificationSPtr spec = std::make_shared<S>();
    // The environment settings are neither a specification nor a bench, so merge has no base to
    // climb to and must throw instead of treating the test as a root.
    spec->setParent(bench->getTestEnvironmentConfig(false));
    failure = failureOf([&] { spec->merge(); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    EXPECT_EQ("Invalid CTestSpecification parent - should be CTestSpecification or CTestBench!",
              failure.message);
}

// A bench's root holds nothing to inherit, so the tests of a dropped bench
// still merge; a base that held values refuses instead of losing them.
TEST(BenchMergeTest, TestsKeptAfterTheirBenchIsDropped)
{
    // Declared outside the block, so that these two pointers alone hold on to the tree once the
    // bench is gone.
    CTestSpecificationSPtr base;
    CTestSpecificationSPtr derived;
    {
        CTestBenchSPtr bench = CTestBench::parse(BENCH_FILE);
        // Taken by position: the first test of the root is "base", and its first nested test is
        // "derived".
        base = bench->getTestSpecification(true)->getDerivedTestSpec(0);
        derived = base->getDerivedTestSpec(0);
    }
    // The root went with the bench, yet both merges must give the same text as with the bench
    // alive.
    EXPECT_EQ(MERGED[0].merged, base->merge()->toString());
    EXPECT_EQ(MERGED[1].merged, derived->merge()->toString());
    // Releases "base" for good. A test does not keep its base alive, so whoever holds "derived"
    // must hold "base" as well for as long as it is to merge.
    base.reset();
    testrec::SFailure failure = failureOf([&] { derived->merge(); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    // Asserted, since the next line reads the first entry, which tells the user which test lost
    // its base.
    ASSERT_EQ(1u, failure.data.size());
    EXPECT_EQ("testId=derived", failure.data[0]);
}

} // namespace
