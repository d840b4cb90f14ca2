#include <gtest/gtest.h>

#include <functional>

#include "../support/scratchfolder.h"
#include "core/iexception.h"
#include "results/ctestbench.h"
#include "testspec/ctestspecification.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlparser.h"

using namespace velm;
using velm::testsupport::CScratchFolder;

namespace {

// A test specification holds its derived tests two collections deeper (the
// list and the derived test's mapping), so the deepest derived tests that a
// file may hold are about half the collection limit deep.
const int DEEPEST = (CYAMLParser::MAX_NESTING_DEPTH - 1) / 2;

// Derived tests nested the given number of levels below the root, each in
// block form on lines of its own; the deepest adds a list of tags, one
// collection deeper.
std::string derivedTests(int levels)
{
    std::string text = "id: t0\nfunc: [f, [1], r]\n";
    std::string indent;
    for (int level = 1; level <= levels; ++level) {
        text += indent + "tests:\n" + indent + "- id: t" + std::to_string(level) + "\n";
        indent += "  ";
    }
    return text + indent + "tags: [deepest]\n";
}

CTestSpecificationSPtr deepestOf(CTestSpecificationSPtr spec)
{
    while (spec->getNoOfDerivedSpecs() > 0)
        spec = spec->getDerivedTestSpec(0);
    return spec;
}

// A chain of derived tests built by a script, the given number of levels
// below the given root.
void buildChain(const CTestSpecificationSPtr &root, int levels)
{
    CTestSpecificationSPtr innermost = root;
    for (int level = 1; level <= levels; ++level) {
        CTestSpecificationSPtr derived = std::make_shared<CTestSpecification>();
        derived->setTestId("t" + std::to_string(level));
        innermost->addDerivedTestSpec(-1, derived);
        innermost = derived;
    }
}

// One writer of a file that is loaded back: it builds the chain below its
// root, saves it to the file, and loads the file, answering the number of
// tests read.
struct SDeepWriter {
    const char *name;
    std::function<void(int levels, const std::string &file)> save;
    std::function<int(const std::string &file)> load;
};

} // namespace

TEST(DerivedDepthTest, DerivedTestsDeeperThanALoadAcceptsAreRefusedAtSaveLeavingTheFile)
{
    const SDeepWriter writers[] = {
        {"test specification",
         [](int levels, const std::string &file) {
             CTestSpecificationSPtr root = std::make_shared<CTestSpecification>();
             root->setTestId("t0");
             buildChain(root, levels);
             root->save(file);
         },
         [](const std::string &file) { return CTestSpecification::load(file)->getNoOfTests(false); }},
        {"test specification appended",
         [](int levels, const std::string &file) {
             CTestSpecificationSPtr root = std::make_shared<CTestSpecification>();
             root->setTestId("t0");
             buildChain(root, levels);
             root->save(file, true);
         },
         [](const std::string &file) { return CTestSpecification::load(file)->getNoOfTests(false); }},
        {"test bench",
         [](int levels, const std::string &file) {
             CTestBenchSPtr bench = std::make_shared<CTestBench>();
             buildChain(bench->getTestSpecification(false), levels);
             bench->save(file);
         },
         [](const std::string &file) {
             return CTestBench::load(file)->getTestSpecification(true)->getNoOfTests(false);
         }},
    };
    for (const SDeepWriter &writer : writers) {
        SCOPED_TRACE(writer.name);
        CScratchFolder folder;
        const std::string file = folder.file("deep.yaml");
        writer.save(DEEPEST, file);
        EXPECT_EQ(DEEPEST + 1, writer.load(file));

        const std::string before = testsupport::readFile(file);
        try {
            writer.save(DEEPEST + 1, file);
            ADD_FAILURE() << "a file that no load accepts was saved";
        } catch (const IllegalStateException &e) {
            EXPECT_EQ(CYAMLEmitter::MSG_NESTED_TOO_DEEP, e.getDescription());
        }
        EXPECT_EQ(before, testsupport::readFile(file));
        EXPECT_EQ(DEEPEST + 1, writer.load(file));
    }
}

TEST(DerivedDepthTest, DerivedTestsAtTheLimitAreReadOnePastIsRefusedNamingTheLine)
{
    CTestSpecificationSPtr root = CTestSpecification::parseTestSpec(derivedTests(DEEPEST));
    CTestSpecificationSPtr deepest = deepestOf(root);
    EXPECT_EQ("t" + std::to_string(DEEPEST), deepest->getTestId());
    EXPECT_EQ(DEEPEST, deepest->getHierarchyLevel());
    StrVector tags;
    deepest->getTags(tags);
    EXPECT_EQ(StrVector{"deepest"}, tags);

    try {
        CTestSpecification::parseTestSpec(derivedTests(DEEPEST + 1));
        ADD_FAILURE() << "derived tests one level past the limit were read";
    } catch (const ParserException &e) {
        EXPECT_EQ("YAML collections are nested too deep!", e.getDescription());
        // The mapping of the derived test one past the deepest starts on
        // its "- id:" line.
        const std::string line = std::to_string(2 + 2 * (DEEPEST + 1));
        EXPECT_NE(std::string::npos, e.getData().find("__line__: " + line + "\n"));
        EXPECT_NE(std::string::npos, e.getData().find("[Line: " + line + "  Col: "));
    }
}

TEST(DerivedDepthTest, EveryWalkOverTheDeepestFileWorks)
{
    CScratchFolder folder;
    const std::string file = folder.file("deep.yaml");
    testsupport::writeFile(file, derivedTests(DEEPEST));
    CTestSpecificationSPtr root = CTestSpecification::load(file);
    EXPECT_EQ(DEEPEST + 1, root->getNoOfTests(false));

    CTestSpecificationSPtr copy = CTestSpecification::cast(CTestBase::cast(root->copy()));
    EXPECT_TRUE(root->equalsData(copy));
    EXPECT_TRUE(root->toString() == copy->toString());

    CTestSpecificationSPtr merged = deepestOf(copy)->merge();
    EXPECT_EQ("t" + std::to_string(DEEPEST), merged->getTestId());
    EXPECT_EQ("f", merged->getFunctionUnderTest(true)->getName());

    const std::string saved = folder.file("saved.yaml");
    copy->save(saved);
    const std::string text = testsupport::readFile(saved);
    const std::string deepestLine =
        std::string(2 * (DEEPEST - 1), ' ') + "- id: t" + std::to_string(DEEPEST) + "\n";
    EXPECT_NE(std::string::npos, text.find(deepestLine));
    EXPECT_TRUE(CTestSpecification::load(saved)->equalsData(root));

    merged.reset();
    copy.reset();
    root.reset();
}

TEST(DerivedDepthTest, DerivedTestsFarDeeperThanAnyFileAreReleasedWithoutRecursion)
{
    // Built by a program, not read: releasing this many levels one inside
    // the other would overflow any stack.
    const int levels = 100000;
    CTestSpecificationSPtr root = std::make_shared<CTestSpecification>();
    CTestSpecificationSPtr innermost = root;
    for (int level = 0; level < levels; ++level) {
        CTestSpecificationSPtr derived = std::make_shared<CTestSpecification>();
        derived->setTestId("t");
        innermost->addDerivedTestSpec(-1, derived);
        innermost = derived;
    }
    std::weak_ptr<CTestSpecification> watched = innermost;
    innermost.reset();
    EXPECT_FALSE(watched.expired());
    root.reset();
    EXPECT_TRUE(watched.expired());
}
