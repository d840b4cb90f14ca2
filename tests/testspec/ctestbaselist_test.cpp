// Record lists and tree nodes.
#include <gtest/gtest.h>

#include "testrecords.h"

using namespace velm;
using namespace velm::testrec;

namespace {

// Tests the editing, lookup and comparison of element lists, then the parent and child handling of
// tree nodes. SList fills a list with elements whose ids are e0, e1 and so on, and keeps the same
// pointers in elements, so a test can check identity as well as order. ids() turns the current
// order into one string to compare with a table. Calls that may throw run inside failureOf, and
// the tests compare the kind, message and data it hands back; the kind is "nothing thrown" when
// the call succeeds.
struct SList {
    CTestBaseListSPtr list = std::make_shared<CTestBaseList>();
    std::vector<CTestBaseSPtr> elements;
    explicit SList(int count)
    {
        for (int k = 0; k < count; ++k) {
            auto e = std::make_shared<CElement>();
            e->setTagValue(CElement::E_SECTION_ID, "e" + std::to_string(k));
            elements.push_back(e);
            // Index -1 appends, so elements[k] and position k of the list are the same object
            // until a test changes the list.
            list->add(-1, e);
        }
    }
    std::string ids() const
    {
        std::string out;
        // A space follows each id, the last one too, so the expected strings end in a space and an
        // empty list gives "".
        for (const CTestBaseSPtr &e : list->getElements())
            out += e->getTagValue(CElement::E_SECTION_ID) + " ";
        return out;
    }
};

} // namespace

TEST(CTestBaseListTest, AddAtABadIndexAppends)
{
    // With two elements, 0 and 1 insert before that position and 2 is the regular end. 7 and -1
    // also append: add does not count a negative index from the end, as get and remove do.
    struct Case {
        int size;
        int index;
        const char *ids;
    } cases[] = {{0, 0, "new "}, {2, 1, "e0 new e1 "}, {2, 0, "new e0 e1 "},
                 {2, 2, "e0 e1 new "}, {2, 7, "e0 e1 new "}, {2, -1, "e0 e1 new "}};
    for (const Case &c : cases) {
        SList l(c.size);
        auto e = std::make_shared<CElement>();
        e->setTagValue(CElement::E_SECTION_ID, "new");
        l.list->add(c.index, e);
        EXPECT_EQ(c.ids, l.ids()) << c.size << " " << c.index;
    }
}

TEST(CTestBaseListTest, GetCountsNegativeIndexesFromTheEnd)
{
    SList l(3);
    // An element of -1 marks an index that must be refused. With three elements -1 means 3 - 1 = 2
    // and -3 means 0, while 3 and -4 fall just outside the range on either side.
    struct Case {
        int index;
        int element;
    } cases[] = {{0, 0}, {2, 2}, {-1, 2}, {-3, 0}, {3, -1}, {-4, -1}};
    for (const Case &c : cases) {
        SFailure failure = failureOf([&] {
            // For a refused index get throws here, which leaves the lambda before elements is
            // indexed with -1.
            CTestBaseSPtr got = l.list->get(c.index);
            EXPECT_EQ(l.elements[c.element], got) << c.index;
        });
        if (c.element >= 0) {
            EXPECT_EQ("nothing thrown", failure.kind) << c.index;
        } else {
            EXPECT_EQ("IllegalArgumentException", failure.kind) << c.index;
            EXPECT_NE(std::string::npos, failure.message.find("vector")) << failure.message;
            // The data holds the index as the caller passed it, for example "idx=-4", not the
            // position computed from it.
            EXPECT_EQ((std::vector<std::string>{"idx=" + std::to_string(c.index)}), failure.data);
        }
    }
}

TEST(CTestBaseListTest, RemoveTakesTheSameRangeAndRefusesOthers)
{
    // Removing -3 from three elements takes position 0 and leaves "e1 e2 ". An empty list gives
    // IllegalStateException even for index 0 or -1, so emptiness is reported as its own failure
    // and not as a bad index.
    struct Case {
        int size;
        int index;
        const char *ids;  // after, or the failure kind
    } cases[] = {{3, 1, "e0 e2 "}, {3, -1, "e0 e1 "}, {3, -3, "e1 e2 "}, {3, 0, "e1 e2 "},
                 {3, 3, "IndexOutOfBoundsException"}, {3, 7, "IndexOutOfBoundsException"},
                 {3, -4, "IndexOutOfBoundsException"}, {0, 0, "IllegalStateException"},
                 {0, -1, "IllegalStateException"}};
    for (const Case &c : cases) {
        SList l(c.size);
        SFailure failure = failureOf([&] { l.list->remove(c.index); });
        // If a row expects a failure but nothing is thrown, the ids are compared with the name of
        // the exception, so the row still fails.
        if (failure.kind == "nothing thrown") {
            EXPECT_EQ(c.ids, l.ids()) << c.size << " " << c.index;
        } else {
            EXPECT_EQ(c.ids, failure.kind) << c.size << " " << c.index;
            EXPECT_EQ(c.size, l.list->size()) << "unchanged";
        }
    }
    SList empty(0);
    SFailure failure = failureOf([&] { empty.list->remove(2); });
    EXPECT_EQ("Can not remove element from empty list!", failure.message);
    // The failure on an empty list carries the index alone; the range failure below adds the size.
    EXPECT_EQ((std::vector<std::string>{"index=2"}), failure.data);
    SList three(3);
    failure = failureOf([&] { three.list->remove(-4); });
    EXPECT_EQ((std::vector<std::string>{"index=-4", "size=3"}), failure.data);
}

TEST(CTestBaseListTest, FindMoveCopyAndCompare)
{
    SList l(2);
    EXPECT_EQ(1, l.list->find(l.elements[1]));
    // find goes by identity: a copy with the same content is not found and gives -1.
    EXPECT_EQ(-1, l.list->find(CTestBase::cast(l.elements[1]->copy())));

    SList into(3);
    // The target's own three elements are replaced, not added to, and the source ends up empty.
    // The objects themselves move, as the pointer comparison below shows.
    into.list->moveElements(l.list);
    EXPECT_EQ("e0 e1 ", into.ids());
    EXPECT_EQ(0, l.list->size());
    EXPECT_EQ(l.elements[0], into.list->get(0));
    // Moving or assigning a list into itself keeps it.
    into.list->moveElements(into.list);
    into.list->assign(into.list);
    EXPECT_EQ("e0 e1 ", into.ids());

    SList a(2);
    CTestBaseListSPtr copied = CTestBaseList::cast(a.list->copy());
    EXPECT_TRUE(copied->equalsData(a.list));
    // The copy is deep: its data is equal, but its first element is another object.
    EXPECT_NE(a.elements[0], copied->get(0));
    SList reversed(2);
    // getElements gives access to the list's own storage, so this swap reorders the list itself.
    // The same elements in another order are not equal data.
    std::swap(reversed.list->getElements()[0], reversed.list->getElements()[1]);
    EXPECT_FALSE(reversed.list->equalsData(a.list));
    // A null list counts as equal to an empty one, but not to a list with elements.
    EXPECT_TRUE(SList(0).list->equalsData(CTestBaseListSPtr()));
    EXPECT_FALSE(a.list->equalsData(CTestBaseListSPtr()));
    EXPECT_EQ("", SList(0).list->toString());
    EXPECT_EQ("- id: e0\n- id: e1\n", a.list->toString());

    SFailure failure = failureOf([&] { a.list->assign(std::make_shared<CYAMLScalar>()); });
    EXPECT_EQ("Can not assign object of given type to CTestBaseList.", failure.message);
    EXPECT_EQ((std::vector<std::string>{"srcObjType=0"}), failure.data);
    EXPECT_EQ("IllegalStateException",
              failureOf([] { CTestBaseList::cast(std::make_shared<CYAMLScalar>()); }).kind);
}

TEST(CTestBaseListTest, AListOfAConstOwnerStartsConst)
{
    auto owner = std::make_shared<CRecord>();
    // The owner becomes const before the list is built, because the test is about the state the
    // list has from its start.
    owner->setConst(true);
    auto list = std::make_shared<CTestBaseList>(owner);
    EXPECT_TRUE(isConstObject(*list));
    SList other(1);
    EXPECT_EQ("IllegalStateException", failureOf([&] { list->assign(other.list); }).kind);
    EXPECT_EQ("IllegalStateException", failureOf([&] { list->moveElements(other.list); }).kind);
    // Const bars assign and moveElements, yet add and clear still work on the list: its size goes
    // from 0 to 1 and back to 0.
    list->add(0, std::make_shared<CElement>());
    EXPECT_EQ(1, list->size());
    list->clear();
    EXPECT_EQ(0, list->size());
}

TEST(CTestTreeNodeTest, CountsTextAndIdentity)
{
    // A gets the children B and C, B gets D, and C gets E. The count for A is 4, since it covers
    // all levels below but not A itself.
    auto a = CNode::make("A"), b = CNode::make("B"), c = CNode::make("C");
    auto d = CNode::make("D"), e = CNode::make("E");
    a->addChildAndSetParent(-1, b);
    a->addChildAndSetParent(-1, c);
    b->addChildAndSetParent(-1, d);
    c->addChildAndSetParent(0, e);
    EXPECT_EQ(4, a->getNoOfAllChildrenInHierarchy());
    EXPECT_EQ(0, d->getNoOfAllChildrenInHierarchy());
    EXPECT_EQ(a, b->getParentNode());
    EXPECT_EQ(d, d->getContainerTestNode());
    // The search climbs from inside through between to b and stops at this first tree node, not at
    // the root a. A tree node is its own container, as d shows above.
    auto between = std::make_shared<CRecord>(b);
    auto inside = std::make_shared<CMiddle>(between);
    EXPECT_EQ(b, inside->getContainerTestNode());
    EXPECT_EQ("id: A\n", a->toUIString());
    EXPECT_EQ("{}\n", std::make_shared<CNode>()->toUIString());
    // The twin has the same id, but compare and hashCodeAsPtr depend on the object and not on its
    // content.
    auto twin = CNode::make("A");
    EXPECT_TRUE(a->compare(a));
    EXPECT_FALSE(a->compare(twin));
    EXPECT_EQ(a->hashCodeAsPtr(), a->hashCodeAsPtr());
    EXPECT_NE(a->hashCodeAsPtr(), twin->hashCodeAsPtr());
    // c stands at index 1, behind b, and the result is 1. Removing it again, passing null or
    // passing a node that is no child gives -1.
    EXPECT_EQ(1, a->deleteChild(c));
    EXPECT_EQ(-1, a->deleteChild(c));
    EXPECT_EQ(-1, a->deleteChild(CTestTreeNodeSPtr()));
    EXPECT_EQ(-1, d->deleteChild(a));
    EXPECT_FALSE(d->isSectionSet(CNode::E_SECTION_CHILDREN)) << "a const read stores nothing";
    EXPECT_FALSE(CTestTreeNode::cast(CTestBaseSPtr()));
    SFailure failure = failureOf([] { CTestTreeNode::cast(std::make_shared<CRecord>()); });
    EXPECT_EQ("Can not cast CTestBaseSPtr to CTestTreeNodeSPtr.", failure.message);
}

TEST(CTestTreeNodeTest, AddChildRefusesTheNodeAndItsAncestors)
{
    auto a = CNode::make("A"), b = CNode::make("B"), c = CNode::make("C");
    a->addChildAndSetParent(-1, b);
    b->addChildAndSetParent(-1, c);
    // The three candidates are the node itself, its parent and its grandparent. Accepting one
    // would close a cycle, and a walk through the hierarchy such as the count below would not end.
    for (auto loop : {c, b, a}) {
        SFailure failure = failureOf([&] { c->addChildAndSetParent(-1, loop); });
        EXPECT_EQ("IllegalArgumentException", failure.kind) << loop->getId();
        EXPECT_FALSE(c->hasChildren()) << loop->getId();
    }
    EXPECT_EQ(2, a->getNoOfAllChildrenInHierarchy());
    // A node that only looks the same is no loop.
    c->addChildAndSetParent(-1, CNode::make("A"));
    EXPECT_EQ(3, a->getNoOfAllChildrenInHierarchy());
}

// The list of an owner's section takes the kind that the owner makes for the
// section; a node's list of children refuses the node and its ancestors.
TEST(CTestBaseListTest, AddRefusesAnotherKindAndTheOwnerAndItsAncestors)
{
    auto owner = std::make_shared<CRecord>();
    CTestBaseListSPtr elements = owner->getTestBaseList(CRecord::E_SECTION_ELEMENTS, false);
    elements->add(-1, std::make_shared<CElement>());
    SFailure failure = failureOf([&] { elements->add(-1, std::make_shared<CRecord>()); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ(CTestBaseList::MSG_ELEMENT_OF_OTHER_KIND, failure.message);
    EXPECT_EQ(1, elements->size());

    auto a = CNode::make("A"), b = CNode::make("B"), c = CNode::make("C");
    a->addChildAndSetParent(-1, b);
    b->addChildAndSetParent(-1, c);
    // Here nodes are added through the list and not through addChildAndSetParent, so the list
    // itself has to refuse the loop. After the refusals both the list and the count for A are
    // unchanged.
    CTestBaseListSPtr children = c->getTestBaseList(CNode::E_SECTION_CHILDREN, false);
    for (auto loop : {c, b, a}) {
        failure = failureOf([&] { children->add(-1, loop); });
        EXPECT_EQ("IllegalArgumentException", failure.kind) << loop->getId();
        EXPECT_EQ(CTestBaseList::MSG_ELEMENT_CLOSES_LOOP, failure.message) << loop->getId();
    }
    EXPECT_EQ(0, children->size());
    EXPECT_EQ(2, a->getNoOfAllChildrenInHierarchy());
    // A list of no owner has nothing to compare with.
    SList loose(1);
    // The loose list already holds a CElement and now takes a CRecord, a mix that the list of an
    // owner's section refuses.
    loose.list->add(-1, std::make_shared<CRecord>());
    EXPECT_EQ(2, loose.list->size());
}
