// Derived test specifications: adding, finding at each depth, deleting,
// counting, and the tree-node operations of a test specification.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "testspec/ctestspecification.h"

using namespace velm;
using velm::testrec::failureOf;
// Builds small trees of specifications, either by parsing YAML text or with make, changes or
// searches them, and compares the outcome. Most tests run a table of cases in a loop. ids gives
// the order of the direct children as one string, and failureOf turns a thrown exception into
// kind, message and data that can be compared. Cases that change a tree build a new one for each
// row, so no row depends on an earlier one. Pointers are compared as well as IDs, because parent
// links and searches are about the object itself and not about equal content.
typedef CTestSpecification S;

namespace {

// A -> (B -> (D), C -> (E)), read as a file would be.
const char *const TREE_YAML = "id: A\n"
                              "tests:\n"
                              "- id: B\n"
                              "  tests:\n"
                              "  - id: D\n"
                              "- id: C\n"
                              "  run: false\n"
                              "  tests:\n"
                              "  - id: E\n";

// The result is not attached to any tree, so a test can tell whether a later add has set the
// parent.
CTestSpecificationSPtr make(const std::string &id)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    spec->setTestId(id);
    return spec;
}

// Joins the IDs of the direct children only, so TREE_YAML gives "BC" without D and E. No separator
// is put between them, so the IDs should stay one letter long to keep the result unambiguous.
std::string ids(const CTestSpecificationSPtr &spec)
{
    std::string out;
    for (int k = 0; k < spec->getNoOfDerivedSpecs(); ++k)
        out += spec->getDerivedTestSpec(k)->getTestId();
    return out;
}

TEST(DerivedTestSpecTest, ReadTreeHasParentsAndLines)
{
    CTestSpecificationSPtr a = S::parseTestSpec(TREE_YAML);
    ASSERT_EQ("BC", ids(a));
    CTestSpecificationSPtr b = a->getDerivedTestSpec(0);
    // EXPECT_EQ on shared pointers compares addresses: the parent must be the very object a, not
    // an equal one.
    EXPECT_EQ(a, b->getParentTestSpecification());
    EXPECT_EQ(a, b->getParentNode());
    EXPECT_EQ("D", ids(b));
    EXPECT_EQ(b, b->getDerivedTestSpec(0)->getParentTestSpecification());
    EXPECT_FALSE(a->getParentTestSpecification());
    // The reader passes the line of each derived mapping (from 0).
    EXPECT_EQ(2, b->getSourceLineNumber());
    EXPECT_EQ(5, a->getDerivedTestSpec(1)->getSourceLineNumber());
    // Written back unchanged.
    EXPECT_EQ(TREE_YAML, a->toString());
    EXPECT_EQ(b, b->getContainerTestNode());
    EXPECT_FALSE(b->isGroup());
}

TEST(DerivedTestSpecTest, AddKeepsOrSetsTheParent)
{
    // The list holds x and y before the add. Index -1 appends, 0 and 1 insert before the element
    // there, 2 equals the size and appends, and 9 lies past the end and appends too instead of
    // failing.
    struct {
        int index;
        bool isSetParent;
        const char *order;
    } const cases[] = {
        {-1, false, "xyn"}, {-1, true, "xyn"}, {0, false, "nxy"},
        {1, true, "xny"},   {2, false, "xyn"}, {9, true, "xyn"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.isSetParent ? " set" : " keep"));
        CTestSpecificationSPtr base = make("base");
        base->addDerivedTestSpec(-1, make("x"));
        base->addDerivedTestSpec(-1, make("y"));
        CTestSpecificationSPtr added = make("n");
        if (c.isSetParent)
            base->addChildAndSetParent(c.index, added);
        else
            base->addDerivedTestSpec(c.index, added);
        EXPECT_EQ(c.order, ids(base));
        // addDerivedTestSpec puts n into the list but leaves its parent null; only
        // addChildAndSetParent links it back to base.
        EXPECT_EQ(c.isSetParent ? base : CTestSpecificationSPtr(),
                  added->getParentTestSpecification());
    }
}

TEST(DerivedTestSpecTest, FindAtEachDepth)
{
    CTestSpecificationSPtr a = S::parseTestSpec(TREE_YAML);
    // Depth 0 looks at direct children only, so D is not found there; depth 1 goes one level
    // further and finds it. Any negative depth used here, -1 or -5, searches the whole tree below.
    // The starting specification is not a candidate itself, so "A" is not found, and "e" shows
    // that case matters.
    struct {
        const char *id;
        int depth;
        const char *parentOfFound; // nullptr: not found
    } const cases[] = {
        {"B", 0, "A"},  {"C", 0, "A"},  {"D", 0, nullptr}, {"E", 0, nullptr},
        {"D", 1, "B"},  {"E", 1, "C"},  {"E", -1, "C"},   {"D", -5, "B"},
        {"A", -1, nullptr}, {"X", -1, nullptr}, {"e", -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.depth));
        CTestSpecificationSPtr found = a->findDerivedTestSpec(c.id, c.depth);
        if (c.parentOfFound == nullptr) {
            EXPECT_FALSE(found);
            continue;
        }
        // Must be an ASSERT: the next lines dereference found, which would crash the test on a
        // null pointer.
        ASSERT_TRUE(found);
        EXPECT_EQ(c.id, found->getTestId());
        EXPECT_EQ(c.parentOfFound, found->getParentTestSpecification()->getTestId());
    }
}

TEST(DerivedTestSpecTest, FindTakesTheFirstDepthFirst)
{
    // Two derived specifications with the ID "t": the one under the first
    // child is reached before the second child itself.
    CTestSpecificationSPtr root = S::parseTestSpec("id: r\n"
                                                   "tests:\n"
                                                   "- id: a\n"
                                                   "  desc: first\n"
                                                   "  tests:\n"
                                                   "  - id: t\n"
                                                   "    desc: deep\n"
                                                   "- id: t\n"
                                                   "  desc: direct\n");
    EXPECT_EQ("deep", root->findDerivedTestSpec("t", -1)->getDescription());
    EXPECT_EQ("direct", root->findDerivedTestSpec("t", 0)->getDescription());

    CTestSpecificationSPtr b = root->getDerivedTestSpec(1);
    // This overload takes a specification and returns its index among the children, or -1. The
    // copy on the next line has the same content but is another object, so it is not found.
    EXPECT_EQ(1, root->findDerivedTestSpec(b));
    EXPECT_EQ(-1, root->findDerivedTestSpec(CTestSpecification::cast(CTestBase::cast(b->copy()))));
}

TEST(DerivedTestSpecTest, CountOfTests)
{
    // The first number counts the specification itself and those below it, the second only those
    // not switched off. TREE_YAML has the five A to E; C has "run: false", which takes off one,
    // while E below C still counts, giving 4.
    struct {
        const char *yaml;
        int all;
        int runnable;
    } const cases[] = {
        {"id: a", 1, 1},
        {"run: false", 1, 0},
        {"run: true", 1, 1},
        {TREE_YAML, 5, 4},
        // "run" false on a base does not stop its derived ones.
        {"run: false\ntests:\n- id: x\n- id: y\n  run: false\n", 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        CTestSpecificationSPtr spec = S::parseTestSpec(c.yaml);
        EXPECT_EQ(c.all, spec->getNoOfTests(false));
        EXPECT_EQ(c.runnable, spec->getNoOfTests(true));
    }
    // Unlike getNoOfTests, this leaves out the root: B, C, D and E make 4.
    EXPECT_EQ(4, S::parseTestSpec(TREE_YAML)->getNoOfAllChildrenInHierarchy());
}

TEST(DerivedTestSpecTest, DeleteByIndex)
{
    // A negative index counts from the end: with three children -1 removes z and -3 removes x. The
    // valid range is therefore -3 to 2, and -4 and 3 are the first values outside it on either
    // side.
    struct {
        int index;
        const char *left;
        const char *error; // nullptr: removed
    } const cases[] = {
        {0, "yz", nullptr},
        {1, "xz", nullptr},
        {-1, "xy", nullptr},
        {-3, "yz", nullptr},
        {3, "xyz", "IllegalArgumentException"},
        {-4, "xyz", "IllegalArgumentException"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        CTestSpecificationSPtr base = S::parseTestSpec("id: b\ntests:\n- id: x\n- id: y\n- id: z\n");
        CTestSpecificationSPtr second = base->getDerivedTestSpec(1);
        testrec::SFailure failure = failureOf([&] { base->deleteDerivedTestSpec(c.index); });
        EXPECT_EQ(c.left, ids(base));
        if (c.error == nullptr) {
            // failureOf reports this kind when the call returns normally.
            EXPECT_EQ("nothing thrown", failure.kind);
            continue;
        }
        EXPECT_EQ(c.error, failure.kind);
        EXPECT_EQ("Can not delete derived test spec - index out of range!", failure.message);
        // The data holds the index as the caller passed it, so -4 is reported as -4 and not as a
        // position counted from the end.
        EXPECT_EQ((std::vector<std::string>{"index=" + std::to_string(c.index), "sizeOfDerived=3",
                                            "baseTestId=b"}),
                  failure.data);
        // The removed one keeps its parent link.
        EXPECT_EQ(base, second->getParentTestSpecification());
    }

    // Without derived tests, index 0 is not below the count; a negative
    // index has the list's own error.
    CTestSpecificationSPtr empty = make("e");
    testrec::SFailure failure = failureOf([&] { empty->deleteDerivedTestSpec(0); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Can not delete derived test spec - index out of range!", failure.message);
    EXPECT_EQ((std::vector<std::string>{"index=0", "sizeOfDerived=0", "baseTestId=e"}), failure.data);
    failure = failureOf([&] { empty->deleteDerivedTestSpec(-1); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    EXPECT_EQ("Can not remove element from empty list!", failure.message);
    // Neither refused deletion may leave an empty list behind as a side effect.
    EXPECT_FALSE(empty->isSectionSet(S::E_SECTION_TESTS));
}

TEST(DerivedTestSpecTest, GetByIndexDoesNotCountFromTheEnd)
{
    CTestSpecificationSPtr base = S::parseTestSpec("tests:\n- id: x\n- id: y\n");
    // Deleting accepts -1 for the last child, but reading does not: the valid range is 0 to 1
    // here, and 2 is the first index past the end.
    for (int index : {-1, 2, 7}) {
        testrec::SFailure failure = failureOf([&] { base->getDerivedTestSpec(index); });
        EXPECT_EQ("IndexOutOfBoundsException", failure.kind);
        EXPECT_EQ("No derived test specification at the given index exists!", failure.message);
        EXPECT_EQ((std::vector<std::string>{"idx=" + std::to_string(index),
                                            "noOfDerivedTestSpecs=2"}),
                  failure.data);
    }
}

TEST(DerivedTestSpecTest, DeleteChildAndDeleteAll)
{
    CTestSpecificationSPtr base = S::parseTestSpec("tests:\n- id: x\n- id: y\n- id: z\n");
    CTestSpecificationSPtr y = base->getDerivedTestSpec(1);
    // A specification with the same ID but another identity is not a child, and neither is a null
    // pointer: both give -1 and remove nothing.
    EXPECT_EQ(-1, base->deleteChild(make("y")));
    EXPECT_EQ(-1, base->deleteChild(CTestTreeNodeSPtr()));
    // Returns the index the child had before its removal.
    EXPECT_EQ(1, base->deleteChild(y));
    EXPECT_EQ("xz", ids(base));
    base->deleteAllDerivedTestSpecs();
    EXPECT_EQ(0, base->getNoOfDerivedSpecs());
    EXPECT_FALSE(base->hasChildren());

    CTestSpecificationSPtr fresh = make("f");
    fresh->deleteAllDerivedTestSpecs();
    // Deleting from a specification without a list does not create one.
    EXPECT_FALSE(fresh->isSectionSet(S::E_SECTION_TESTS));
}

TEST(DerivedTestSpecTest, ChildrenAndEmptinessExceptDerived)
{
    CTestSpecificationSPtr spec = std::make_shared<S>();
    EXPECT_FALSE(spec->hasChildren());
    EXPECT_FALSE(spec->isSectionSet(S::E_SECTION_TESTS));
    // Passing false makes the call create the missing list. From here on the section is set
    // although it is empty, which is why hasChildren has to look at the content and not at
    // isSectionSet.
    spec->getChildren(false);
    EXPECT_TRUE(spec->isSectionSet(S::E_SECTION_TESTS));
    EXPECT_FALSE(spec->hasChildren());
    EXPECT_TRUE(spec->isEmptyExceptDerived());
    spec->addDerivedTestSpec(-1, make("d"));
    EXPECT_TRUE(spec->hasChildren());
    EXPECT_TRUE(spec->isEmptyExceptDerived());
    spec->setTestId("x");
    EXPECT_FALSE(spec->isEmptyExceptDerived());
    spec->setTestId("");
    EXPECT_TRUE(spec->isEmptyExceptDerived());
    // The derived d is still in the list, but toUIString does not write derived specifications.
    EXPECT_EQ("{}\n", spec->toUIString());
}

TEST(DerivedTestSpecTest, AChildCanNotBeItsOwnAncestor)
{
    CTestSpecificationSPtr a = S::parseTestSpec(TREE_YAML);
    CTestSpecificationSPtr d = a->findDerivedTestSpec("D", -1);
    // Would close the loop A, B, D, A. The next call would make D its own child.
    EXPECT_THROW(d->addChildAndSetParent(-1, a), IllegalArgumentException);
    EXPECT_THROW(d->addDerivedTestSpec(-1, d), IllegalArgumentException);
    EXPECT_EQ(0, d->getNoOfDerivedSpecs());
}

// A section list of a test specification takes elements of its own kind
// only, and never the specification or one of its ancestors: either would
// be written as something else, or walked without end by the next text,
// save or merge.
TEST(DerivedTestSpecTest, ASectionListRefusesOtherKindsAndTheOwnersAncestors)
{
    struct SCase {
        const char *name;
        int section;
        const char *element;
        const char *message;
    };
    // In the first three rows the element is also of the wrong kind for the list, yet the loop
    // message is expected: the check for ancestors comes before the check of the kind.
    const SCase cases[] = {
        {"stubs, itself", S::E_SECTION_STUBS, "D", CTestBaseList::MSG_ELEMENT_CLOSES_LOOP},
        {"test points, itself", S::E_SECTION_TEST_POINTS, "D", CTestBaseList::MSG_ELEMENT_CLOSES_LOOP},
        {"stubs, its root", S::E_SECTION_STUBS, "A", CTestBaseList::MSG_ELEMENT_CLOSES_LOOP},
        {"derived, itself", S::E_SECTION_TESTS, "D", CTestBaseList::MSG_ELEMENT_CLOSES_LOOP},
        {"derived, its parent", S::E_SECTION_TESTS, "B", CTestBaseList::MSG_ELEMENT_CLOSES_LOOP},
        {"derived, its root", S::E_SECTION_TESTS, "A", CTestBaseList::MSG_ELEMENT_CLOSES_LOOP},
        {"stubs, another test", S::E_SECTION_STUBS, "C", CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND},
        {"test points, a stub", S::E_SECTION_TEST_POINTS, "stub",
         CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The appended text starts at column 0, so the stub belongs to the root A and not to E,
        // the last one above it.
        CTestSpecificationSPtr a = S::parseTestSpec(TREE_YAML + std::string("stubs:\n- stubbedFunc: f\n"));
        CTestSpecificationSPtr d = a->findDerivedTestSpec("D", -1);
        const std::string id = c.element;
        // The root needs its own branch because findDerivedTestSpec does not return the
        // specification it starts from. The casts give the branches one common pointer type.
        const CTestBaseSPtr element = id == "stub" ? a->getStubs(true)->get(0)
                                      : id == "A"  ? CTestBaseSPtr(a)
                                                   : CTestBaseSPtr(a->findDerivedTestSpec(id, -1));
        ASSERT_TRUE(element);
        // Creates the list of D if it is missing. This comes before the text is taken, so the
        // later comparison shows the effect of add alone.
        CTestBaseListSPtr list = d->getTestBaseList(c.section, false);
        const std::string before = a->toString();

        const velm::testrec::SFailure failure = failureOf([&] { list->add(-1, element); });
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ(c.message, failure.message);
        EXPECT_EQ(0, list->size());
        EXPECT_EQ(before, a->toString());
    }
    // Its own kind from elsewhere in the tree is no loop.
    CTestSpecificationSPtr a = S::parseTestSpec(TREE_YAML);
    // E lies under C, which is not an ancestor of D.
    a->findDerivedTestSpec("D", -1)->getTestBaseList(S::E_SECTION_TESTS, false)->add(
        -1, a->findDerivedTestSpec("E", -1));
    EXPECT_EQ(1, a->findDerivedTestSpec("D", -1)->getNoOfDerivedSpecs());
}

} // namespace
