// Section access of records: tables, lazy creation, tristate bools, enums,
// sequences, maps, sub-records, comments, copies and comparison.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "testspec/ctestspecification.h"
#include "testspec/cteststub.h"
#include "yaml/cyamlbool.h"

using namespace velm;
using namespace velm::testrec;

namespace {
typedef CRecord R;
// Gives a new record without a parent and with no section set.
std::shared_ptr<CRecord> record() { return std::make_shared<CRecord>(); }
}

TEST(CTestBaseTables, IdsKindsAndIdentity)
{
    auto r = record();
    EXPECT_EQ(CTestObject::ETestBase, r->getTestObjType());
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, r->getMainMapStyle());
    EXPECT_FALSE(r->getParent());
    IntVector ids;
    r->getSectionIds(ids);
    // The second call gets the filled vector: getSectionIds appends and does not clear, so the
    // eight IDs come out twice. The deprecated section is not among them.
    r->getSectionIds(ids);
    EXPECT_EQ((IntVector{0, 1, 2, 3, 4, 5, 6, 8, 0, 1, 2, 3, 4, 5, 6, 8}), ids);
    IntVector deprecated;
    r->getDeprecatedSectionIds(deprecated);
    EXPECT_EQ((IntVector{R::E_SECTION_OLD}), deprecated);
    // Deprecated sections still read.
    EXPECT_TRUE(r->containsSection(R::E_SECTION_OLD));
    EXPECT_EQ(R::E_SECTION_OLD, r->getSectionId("old"));
    EXPECT_EQ(CTestObject::EYAMLScalar, r->getSectionType(R::E_SECTION_OLD));
    EXPECT_FALSE(r->containsSection(9));
    // The key returned without a comment on it belongs to the class and is shared by its records,
    // so it has to be const.
    EXPECT_TRUE(isConstObject(r->getConstTag(R::E_SECTION_ID)));
    EXPECT_FALSE(CTestBase::cast(CTestObjectSPtr()));
    EXPECT_EQ(r, CTestBase::cast(r));
    EXPECT_EQ("velm::testrec::CRecord", r->getClassName());
    auto sub = r->getTestBase(R::E_SECTION_MIDDLE, false);
    auto inner = sub->getTestBase(CMiddle::E_SECTION_INNER, false);
    EXPECT_EQ(0, r->getHierarchyLevel());
    // The level counts the parent links up to the root: inner to middle to r makes 2, and r itself
    // has 0.
    EXPECT_EQ(2, inner->getHierarchyLevel());
    EXPECT_EQ(sub, inner->getParent());
    EXPECT_FALSE(inner->isMerged());
    EXPECT_FALSE(inner->getContainerTestNode());
}

TEST(CTestBaseAccess, ConstReadsStoreNothingAndGiveConstValues)
{
    auto r = record();
    // With true as second argument an unset section yields a new const value that is not stored,
    // so two reads give two objects.
    CYAMLObjectSPtr first = r->getYAMLObj(R::E_SECTION_ID, true);
    CYAMLObjectSPtr second = r->getYAMLObj(R::E_SECTION_ID, true);
    EXPECT_NE(first, second);
    EXPECT_TRUE(isConstObject(*first));
    // A write to such a temporary value would be lost, as the record does not hold it; the const
    // flag turns it into a failure.
    EXPECT_EQ("IllegalStateException", failureOf([&] { first->setValue("x"); }).kind);
    EXPECT_TRUE(isConstObject(*r->getTestBase(R::E_SECTION_MIDDLE, true)));
    EXPECT_TRUE(isConstObject(*r->getTestBaseList(R::E_SECTION_ELEMENTS, true)));
    EXPECT_EQ("", r->getTagValue(R::E_SECTION_ID));
    EXPECT_TRUE(r->isEmpty());
    for (int id : {0, 1, 2, 3, 4, 5, 6})
        EXPECT_FALSE(r->isSectionSet(id)) << id;

    // Non-const reads store what they create, not const.
    CYAMLObjectSPtr stored = r->getYAMLObj(R::E_SECTION_ID, false);
    EXPECT_FALSE(isConstObject(*stored));
    // Once stored, the value itself is returned, also for a const read, so the pointer is the same
    // and the object stays writable.
    EXPECT_EQ(stored, r->getYAMLObj(R::E_SECTION_ID, true));
    CTestBaseSPtr middle = r->getTestBase(R::E_SECTION_MIDDLE, false);
    EXPECT_EQ(middle, r->getTestBase(R::E_SECTION_MIDDLE, true));
    EXPECT_EQ(r, middle->getParent());
    CTestBaseListSPtr list = r->getTestBaseList(R::E_SECTION_ELEMENTS, false);
    EXPECT_EQ(r, list->getParent());
    EXPECT_TRUE(r->isSectionSet(R::E_SECTION_ELEMENTS));
    // getSectionValue keeps the created value's own flag.
    auto other = record();
    EXPECT_FALSE(isConstObject(*other->getSectionValue(R::E_SECTION_PARAMS, true)));
    EXPECT_FALSE(other->isSectionSet(R::E_SECTION_PARAMS));
}

TEST(CTestBaseAccess, ScalarsAndNumbers)
{
    auto r = record();
    r->setTagValue(R::E_SECTION_ID, "plain");
    // A reference into the stored value. The checks below see the new text and style through it
    // because setTagValue changes the scalar in place.
    CYAMLScalar &scalar = r->getYAMLObj(R::E_SECTION_ID, false)->getScalar();
    scalar.setStyle(yaml::YAML_SINGLE_QUOTED_SCALAR_STYLE);
    r->setTagValue(R::E_SECTION_ID, "still one line");
    EXPECT_EQ(yaml::YAML_SINGLE_QUOTED_SCALAR_STYLE, scalar.getStyle());
    // A line break in the text switches the style to literal, while the one-line text above kept
    // the quotes; the carriage return and line feed are stored unchanged.
    r->setTagValue(R::E_SECTION_ID, "a\r\nb");
    EXPECT_EQ("a\r\nb", r->getTagValue(R::E_SECTION_ID));
    EXPECT_EQ(yaml::YAML_LITERAL_SCALAR_STYLE, scalar.getStyle());
    EXPECT_EQ(0, r->getIntValue(R::E_SECTION_OLD));
    r->setTagValue(R::E_SECTION_OLD, "-16");
    EXPECT_EQ(-16, r->getIntValue(R::E_SECTION_OLD));
}

TEST(CTestBaseAccess, TristateBools)
{
    struct Case {
        const char *text;
        ETristate tristate;
        // What getBoolValueAsBool gives for "enabled". It differs from the tristate just for the
        // empty text, where the section's default of 1 makes it true.
        bool enabledAsBool;
    } cases[] = {{"true", E_TRUE, true}, {"yes", E_TRUE, true},   {"1", E_TRUE, true},
                 {"false", E_FALSE, false}, {"no", E_FALSE, false}, {"0", E_FALSE, false},
                 {"", E_DEFAULT, true}};
    for (const Case &c : cases) {
        auto r = record();
        r->setTagValue(R::E_SECTION_ENABLED, c.text);
        r->setTagValue(R::E_SECTION_STRICT, c.text);
        EXPECT_EQ(c.tristate, r->getBoolTagValue(R::E_SECTION_ENABLED)) << c.text;
        EXPECT_EQ(c.enabledAsBool, r->getBoolValueAsBool(R::E_SECTION_ENABLED)) << c.text;
        // The default of "strict" is false.
        EXPECT_EQ(c.tristate == E_TRUE, r->getBoolValueAsBool(R::E_SECTION_STRICT)) << c.text;
    }
    auto r = record();
    EXPECT_EQ(E_DEFAULT, r->getBoolTagValue(R::E_SECTION_ENABLED));
    EXPECT_TRUE(r->getBoolValueAsBool(R::E_SECTION_ENABLED));
    r->setBoolTagValue(R::E_SECTION_ENABLED, E_FALSE);
    EXPECT_EQ("false", r->getTagValue(R::E_SECTION_ENABLED));
    r->setBoolTagValue(R::E_SECTION_ENABLED, E_TRUE);
    EXPECT_EQ("true", r->getTagValue(R::E_SECTION_ENABLED));
    // E_DEFAULT does not remove the section: it leaves a stored value without text, so the section
    // is set and empty at the same time.
    r->setBoolTagValue(R::E_SECTION_ENABLED, E_DEFAULT);
    EXPECT_TRUE(r->isSectionSet(R::E_SECTION_ENABLED));
    EXPECT_TRUE(r->isSectionEmpty(R::E_SECTION_ENABLED));
    EXPECT_EQ(E_DEFAULT, r->getBoolTagValue(R::E_SECTION_ENABLED));
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { r->setTagValue(R::E_SECTION_ENABLED, "maybe"); }).kind);
    // A bool section read as another kind fails in the value.
    EXPECT_EQ("This object is not a bool. Type = 0",
              failureOf([&] { r->getBoolTagValue(R::E_SECTION_ID); }).message);
}

TEST(CTestBaseAccess, Enums)
{
    auto r = record();
    EXPECT_EQ(2, r->getEnumTagValue(R::E_SECTION_MODE));
    // The old entry must be gone afterwards: getEnumValues replaces the contents of the vector,
    // unlike getSectionIds, and returns the text of the default, number 2.
    StrVector names{"stale"};
    EXPECT_EQ("fast", r->getEnumValues(R::E_SECTION_MODE, names));
    EXPECT_EQ((StrVector{"off", "slow", "fast"}), names);
    CYAMLObjectSPtr created = r->createEnum(R::E_SECTION_MODE);
    // A new enum answers with the default number 2 but has no text, so a value that was not set
    // can be told from one set to "fast".
    EXPECT_EQ(2, created->getEnum().getEnumValue());
    EXPECT_EQ("", created->getValue());
    r->setEnumTagValue(R::E_SECTION_MODE, 1);
    EXPECT_EQ(1, r->getEnumTagValue(R::E_SECTION_MODE));
    EXPECT_EQ("slow", r->getTagValue(R::E_SECTION_MODE));
    r->setTagValue(R::E_SECTION_MODE, "off");
    EXPECT_EQ(0, r->getEnumTagValue(R::E_SECTION_MODE));
    EXPECT_EQ("fast", r->enum2Str(R::E_SECTION_MODE, 2));
    // The texts are compared with their case, so "Off" is refused where "off" was accepted.
    EXPECT_EQ("IllegalArgumentException",
              failureOf([&] { r->setTagValue(R::E_SECTION_MODE, "Off"); }).kind);
    EXPECT_EQ(0, r->getDefaultValue(R::E_SECTION_ID));
    EXPECT_EQ(1, r->getDefaultValue(R::E_SECTION_ENABLED));
}

TEST(CTestBaseAccess, Sequences)
{
    auto r = record();
    // Index -1 appends and an index in range replaces: the three calls give [a], [a, b] and [A,
    // b].
    r->setTagValue(R::E_SECTION_ITEMS, -1, "a");
    r->setTagValue(R::E_SECTION_ITEMS, -1, "b");
    r->setTagValue(R::E_SECTION_ITEMS, 0, "A");
    EXPECT_EQ("A", r->getTagValue(R::E_SECTION_ITEMS, 0));
    EXPECT_EQ("b", r->getTagValue(R::E_SECTION_ITEMS, 1));
    SFailure past = failureOf([&] { r->getTagValue(R::E_SECTION_ITEMS, 2); });
    EXPECT_EQ("IndexOutOfBoundsException", past.kind);
    EXPECT_EQ("Sequence index to large!", past.message);
    // YAML text replaces the elements; the sequence keeps its own comments.
    r->setComment(R::E_SECTION_ITEMS, CTestBase::VALUE, CTestBase::NEW_LINE_COMMENT, "# seq");
    r->setTagValue(R::E_SECTION_ITEMS, "[x, [y, z]]");
    // The sequence object stays the same when new text is set, as just its elements are exchanged,
    // so this reference still serves the checks further down.
    CYAMLSequence &items = r->getYAMLObj(R::E_SECTION_ITEMS, true)->getSequence();
    ASSERT_EQ(2, items.size());
    EXPECT_EQ("y", items.getObj(1)->getSequence().at(0).getValue());
    EXPECT_EQ("# seq\n", items.getNewLineComment());
    r->setTagValue(R::E_SECTION_ITEMS, "");
    EXPECT_EQ(0, items.size());
    EXPECT_EQ("ParserException",
              failureOf([&] { r->setTagValue(R::E_SECTION_ITEMS, "{a: 1}"); }).kind);
    // A comment after the key makes the parsed sequence block.
    r->setComment(R::E_SECTION_ITEMS, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT, "# k");
    r->setTagValue(R::E_SECTION_ITEMS, "[p]");
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, items.getStyle());
}

TEST(CTestBaseAccess, Maps)
{
    auto r = record();
    // Appending an empty text creates neither the entry nor the map, and the lookup below does not
    // create the map either.
    r->appendTagValue(R::E_SECTION_PARAMS, "k", "");
    EXPECT_FALSE(r->isSectionSet(R::E_SECTION_PARAMS));
    EXPECT_FALSE(r->containsMapEntry(R::E_SECTION_PARAMS, "k"));
    EXPECT_FALSE(r->isSectionSet(R::E_SECTION_PARAMS));
    EXPECT_EQ("", r->getTagValueOrDefault(R::E_SECTION_PARAMS, "k"));
    r->appendTagValue(R::E_SECTION_PARAMS, "k", "x");
    r->appendTagValue(R::E_SECTION_PARAMS, "k", "y");
    // The second append joins its text to the first with a line break, so "x" and "y" become two
    // lines under one key.
    EXPECT_EQ("x\ny", r->getTagValue(R::E_SECTION_PARAMS, std::string("k")));
    r->setTagValue(R::E_SECTION_PARAMS, "a", "1");
    r->setTagValue(R::E_SECTION_PARAMS, "k", "z");
    // Overwriting "k" keeps its place in front of "a"; a removal followed by an insertion would
    // have put it last.
    EXPECT_EQ((StrVector{"k", "a"}), r->getYAMLObj(R::E_SECTION_PARAMS, true)->getMap().getKeys());
    EXPECT_TRUE(r->removeMapEntry(R::E_SECTION_PARAMS, "k"));
    EXPECT_FALSE(r->removeMapEntry(R::E_SECTION_PARAMS, "k"));
    auto empty = record();
    EXPECT_FALSE(empty->removeMapEntry(R::E_SECTION_PARAMS, "k"));
    // The removal returns false but still leaves an empty map stored, so a section can become set
    // without getting an entry.
    EXPECT_TRUE(empty->isSectionSet(R::E_SECTION_PARAMS));
    r->setTagValue(R::E_SECTION_PARAMS, "{b: 2, c: 3}");
    // New text replaces the whole map, so "a" is gone, and the text read back has no braces.
    EXPECT_EQ("b: 2, c: 3", r->getTagValue(R::E_SECTION_PARAMS));
    EXPECT_EQ("ParserException",
              failureOf([&] { r->setTagValue(R::E_SECTION_PARAMS, "{b: [1]}"); }).kind);
}

TEST(CTestBaseAccess, SubRecordsAndLists)
{
    auto r = record();
    IntVector reported{99};
    r->getNonNullEmptySections(reported);
    EXPECT_TRUE(reported.empty());
    r->getTestBase(R::E_SECTION_MIDDLE, false);
    r->getNonNullEmptySections(reported);
    EXPECT_EQ((IntVector{R::E_SECTION_MIDDLE}), reported);

    auto e1 = std::make_shared<CElement>();
    auto e2 = std::make_shared<CElement>();
    // A single record given to a list section is appended, with the list created by the first one,
    // so two calls leave two elements.
    r->setSectionValue(R::E_SECTION_ELEMENTS, e1);
    r->setSectionValue(R::E_SECTION_ELEMENTS, e2);
    CTestBaseListSPtr list = r->getTestBaseList(R::E_SECTION_ELEMENTS, true);
    ASSERT_EQ(2, list->size());
    EXPECT_EQ(r, e1->getParent());
    EXPECT_EQ(r, e2->getParent());
    r->getNonNullEmptySections(reported);
    // The list has two elements but counts as empty since both elements are empty themselves.
    EXPECT_EQ((IntVector{R::E_SECTION_MIDDLE, R::E_SECTION_ELEMENTS}), reported);
    // A whole list stored gives its elements this record as parent.
    auto other = record();
    other->setSectionValue(R::E_SECTION_ELEMENTS, list);
    // An element has one parent link, so after this store e1 belongs to other, although r has not
    // given up its section yet.
    EXPECT_EQ(other, e1->getParent());
    // A null value removes the section, unlike an empty one, which stays stored.
    r->setSectionValue(R::E_SECTION_ELEMENTS, CTestObjectSPtr());
    EXPECT_FALSE(r->isSectionSet(R::E_SECTION_ELEMENTS));
    EXPECT_TRUE(r->removeValue(R::E_SECTION_MIDDLE));
    EXPECT_FALSE(r->removeValue(R::E_SECTION_MIDDLE));
}

TEST(CTestBaseComments, KeysValuesAndElements)
{
    auto r = record();
    r->setMainMapStyle(IEmitter::EYAML_FLOW_STYLE);
    r->setComment(R::E_SECTION_ID, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT, "above");
    // The comment forces block style on the main map, undoing the flow style set just above.
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, r->getMainMapStyle());
    EXPECT_EQ("# above\n", r->getComment(R::E_SECTION_ID, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // The class key stays without comments.
    EXPECT_EQ("", record()->getComment(R::E_SECTION_ID, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // An empty text takes the comment off. The record then has to equal a new one, so the record's
    // own copy of the key must go as well.
    r->setComment(R::E_SECTION_ID, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT, "");
    EXPECT_FALSE(r->getConstTag(R::E_SECTION_ID).hasComment());
    EXPECT_TRUE(r->equalsData(record())) << "no tag left";

    r->setComment(R::E_SECTION_ID, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT, "# after");
    r->setComment(R::E_SECTION_ID, CTestBase::LIST_ITEM, CTestBase::NEW_LINE_COMMENT, "# before");
    EXPECT_EQ("# after\n", r->getComment(R::E_SECTION_ID, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT));
    // LIST_ITEM with a new-line comment ends up on the value here, next to the end-of-line comment
    // set through VALUE.
    EXPECT_EQ("# before\n", r->getYAMLObj(R::E_SECTION_ID, true)->getNewLineComment());
    EXPECT_EQ("", r->getComment(R::E_SECTION_MODE, CTestBase::VALUE, CTestBase::NEW_LINE_COMMENT));

    r->setTagValue(R::E_SECTION_PARAMS, "{k: v, j: w}");
    // This overload sets both comments of one map entry. The order of the keys stays, and the map
    // changes from flow to block.
    r->setComment(R::E_SECTION_PARAMS, std::string("j"), "# nl", "# eol");
    CYAMLMap &params = r->getYAMLObj(R::E_SECTION_PARAMS, true)->getMap();
    EXPECT_EQ((StrVector{"k", "j"}), params.getKeys());
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, params.getStyle());
    EXPECT_EQ("# nl\n", r->getComment(R::E_SECTION_PARAMS, "j", CTestBase::NEW_LINE_COMMENT));
    EXPECT_EQ("# eol\n", r->getComment(R::E_SECTION_PARAMS, "j", CTestBase::END_OF_LINE_COMMENT));
    EXPECT_EQ("Mapping key not found: x",
              failureOf([&] { r->getComment(R::E_SECTION_PARAMS, "x", CTestBase::NEW_LINE_COMMENT); }).message);

    r->setTagValue(R::E_SECTION_ITEMS, "[a, b]");
    r->setComment(R::E_SECTION_ITEMS, 1, "# one", "# two");
    EXPECT_EQ("# one\n", r->getCommentForSeqElement(R::E_SECTION_ITEMS, 1, CTestBase::NEW_LINE_COMMENT));
    EXPECT_EQ("# two\n", r->getCommentForSeqElement(R::E_SECTION_ITEMS, 1, CTestBase::END_OF_LINE_COMMENT));
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, r->getYAMLObj(R::E_SECTION_ITEMS, true)->getSequence().getStyle());
    r->setComment(R::E_SECTION_ITEMS, 1, "", "");
    EXPECT_EQ("", r->getCommentForSeqElement(R::E_SECTION_ITEMS, 1, CTestBase::END_OF_LINE_COMMENT));

    // Key comments copied from another record's section.
    auto other = record();
    other->setComment(R::E_SECTION_MODE, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT, "# m");
    r->copyCommentsFromSection(R::E_SECTION_ID, R::E_SECTION_MODE, other);
    EXPECT_EQ("# m\n", r->getComment(R::E_SECTION_ID, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT));
    // Just the comments travel: the key keeps its own name "id" and does not become "mode".
    EXPECT_EQ("id", r->getTagName(R::E_SECTION_ID));
    // The source key has no comment, so copying it removes the one that "id" had.
    r->copyCommentsFromSection(R::E_SECTION_ID, R::E_SECTION_ITEMS, other);
    EXPECT_FALSE(r->getConstTag(R::E_SECTION_ID).hasComment());
    // setTag keeps only commented keys.
    CYAMLScalar plain("id");
    r->setTag(R::E_SECTION_ID, plain);
    // Equal addresses prove that no key of its own was stored: both records hand out the one key
    // of the class.
    EXPECT_EQ(&r->getConstTag(R::E_SECTION_ID), &record()->getConstTag(R::E_SECTION_ID));
}

namespace {
// Sets a scalar, a bool, a sequence, a map, two levels of sub-record, a list element and a key
// comment; "mode", "strict" and "old" stay unset, and the equality test relies on that for "mode".
std::shared_ptr<CRecord> fullRecord()
{
    auto r = record();
    r->setTagValue(R::E_SECTION_ID, "t1");
    r->setBoolTagValue(R::E_SECTION_ENABLED, E_FALSE);
    r->setTagValue(R::E_SECTION_ITEMS, "[a, b]");
    r->setTagValue(R::E_SECTION_PARAMS, "{k: v}");
    r->getTestBase(R::E_SECTION_MIDDLE, false)->setTagValue(CMiddle::E_SECTION_LABEL, "m");
    r->getTestBase(R::E_SECTION_MIDDLE, false)
        ->getTestBase(CMiddle::E_SECTION_INNER, false)
        ->setTagValue(CInner::E_SECTION_NAME, "in");
    auto e = std::make_shared<CElement>();
    e->setTagValue(CElement::E_SECTION_ID, "e1");
    r->setSectionValue(R::E_SECTION_ELEMENTS, e);
    r->setComment(R::E_SECTION_ID, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT, "# key");
    return r;
}
} // namespace

TEST(CTestBaseCopies, CopyIsDeepAndEqual)
{
    auto r = fullRecord();
    auto parent = record();
    r->setParent(parent);
    CTestBaseSPtr copied = CTestBase::cast(r->copy());
    EXPECT_TRUE(copied->equalsData(r));
    EXPECT_TRUE(r->equalsData(copied));
    // The copy points to the same parent as its source, while the records inside it are linked to
    // the copy, as checked below.
    EXPECT_EQ(parent, copied->getParent());
    CTestBaseSPtr middle = copied->getTestBase(R::E_SECTION_MIDDLE, true);
    EXPECT_NE(r->getTestBase(R::E_SECTION_MIDDLE, true), middle);
    EXPECT_EQ(copied, middle->getParent());
    EXPECT_EQ(middle, middle->getTestBase(CMiddle::E_SECTION_INNER, true)->getParent());
    EXPECT_EQ(copied, copied->getTestBaseList(R::E_SECTION_ELEMENTS, true)->get(0)->getParent());
    // Changing the copy leaves the source.
    middle->setTagValue(CMiddle::E_SECTION_LABEL, "changed");
    EXPECT_EQ("m", r->getTestBase(R::E_SECTION_MIDDLE, true)->getTagValue(CMiddle::E_SECTION_LABEL));
    EXPECT_FALSE(copied->equalsData(r));
}

TEST(CTestBaseCopies, AssignDropsEmptyValuesAndKeepsNothingOfItsOwn)
{
    auto source = record();
    // Stores an empty sequence, which assign has to leave out of the target.
    source->getYAMLObj(R::E_SECTION_ITEMS, false);
    source->setTagValue(R::E_SECTION_OLD, "o");
    auto target = fullRecord();
    target->assign(source);
    EXPECT_FALSE(target->isSectionSet(R::E_SECTION_ITEMS));
    // The ID and its key comment come from fullRecord and have no counterpart in the source, so
    // assign must drop them and not merge.
    EXPECT_FALSE(target->isSectionSet(R::E_SECTION_ID));
    EXPECT_FALSE(target->getConstTag(R::E_SECTION_ID).hasComment());
    EXPECT_EQ("o", target->getTagValue(R::E_SECTION_OLD));
}

TEST(CTestBaseCopies, AssignToItselfOrFromInsideChangesNothing)
{
    auto r = fullRecord();
    auto before = CTestBase::cast(r->copy());
    // If assign cleared the record before reading the source, a self-assignment would lose the
    // contents; the copy taken before shows that it does not.
    r->assign(r);
    EXPECT_TRUE(r->equalsData(before));
    EXPECT_EQ("t1", r->getTagValue(R::E_SECTION_ID));
    // A node assigned from its own child, and a child from its owner, read
    // their source intact: the copies are made before anything changes.
    auto a = CNode::make("a");
    auto b = CNode::make("b");
    a->addChildAndSetParent(-1, b);
    auto bBefore = CTestBase::cast(b->copy());
    auto aBefore = CTestBase::cast(a->copy());
    // Here the source contains the target. b becomes a copy of a, and since a had b as child, b
    // ends up with one child that equals its own former self.
    b->assign(a);
    EXPECT_EQ("a", b->getId());
    ASSERT_EQ(1, b->getChildren(true)->size());
    EXPECT_TRUE(b->getChildren(true)->get(0)->equalsData(bBefore));
    auto c = CNode::make("c");
    auto d = CNode::make("d");
    c->addChildAndSetParent(-1, d);
    // The opposite case: the source lies inside the list that assign replaces. c takes over the
    // name "d" and has no children, as d had none.
    c->assign(d);
    EXPECT_EQ("d", c->getId());
    EXPECT_FALSE(c->hasChildren());
    (void)aBefore;
}

// A record takes a record of its own kind, also of a class derived from its
// own that shares its tables, and refuses another kind, keeping what it
// held and staying writable: a function record given a stub.
TEST(CTestBaseCopies, AssignTakesARecordOfItsOwnKindOnly)
{
    // Adds no members, so it uses the section tables of CRecord and counts as the same kind.
    class CDerivedRecord : public CRecord {
    };
    auto derived = std::make_shared<CDerivedRecord>();
    derived->setTagValue(R::E_SECTION_ID, "d");
    auto r = fullRecord();
    r->assign(derived);
    EXPECT_EQ("d", r->getTagValue(R::E_SECTION_ID));

    CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec("id: t\nfunc: [f, [1], rv]\n");
    auto stub = std::make_shared<CTestStub>();
    stub->setFunctionName("g");
    const struct {
        const char *name;
        CTestBaseSPtr target;
        CTestBaseSPtr assigned;
    } cases[] = {
        {"a test's function given a stub", spec->getFunctionUnderTest(false), stub},
        {"a test's assert given its function", spec->getAssert(false), spec->getFunctionUnderTest(false)},
        {"a record given another kind", record(), std::make_shared<CInner>()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The text taken before the refused call is compared with the one after it, which shows
        // that the refusal leaves the target's contents as they were.
        const std::string before = c.target->toString();
        const SFailure failure = failureOf([&] { c.target->assign(c.assigned); });
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ(CTestBase::MSG_ASSIGN_OTHER_KIND, failure.message);
        EXPECT_EQ((std::vector<std::string>{"className=" + c.target->getClassName(),
                                            "assigned=" + c.assigned->getClassName()}),
                  failure.data);
        EXPECT_EQ(before, c.target->toString());
    }
    EXPECT_EQ("id: t\nfunc: [f, [1], rv]\n", spec->toString());
    EXPECT_EQ("f", spec->merge()->getFunctionUnderTest(true)->getName());
}

TEST(CTestBaseCopies, EqualsDataRules)
{
    struct Case {
        const char *name;
        std::function<void(CTestBase &)> change;
        bool equal;
    } cases[] = {
        {"main map style", [](CTestBase &r) { r.setMainMapStyle(IEmitter::EYAML_FLOW_STYLE); }, true},
        {"parent", [](CTestBase &r) { r.setParent(std::make_shared<CRecord>()); }, true},
        {"stored empty value", [](CTestBase &r) { r.getYAMLObj(R::E_SECTION_MODE, false); }, true},
        {"key comment",
         [](CTestBase &r) { r.setComment(R::E_SECTION_ENABLED, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT, "# c"); },
         false},
        {"value comment",
         [](CTestBase &r) { r.setComment(R::E_SECTION_ID, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT, "# c"); },
         false},
        {"sub-sub-record text",
         [](CTestBase &r) {
             r.getTestBase(R::E_SECTION_MIDDLE, false)
                 ->getTestBase(CMiddle::E_SECTION_INNER, false)
                 ->setTagValue(CInner::E_SECTION_NAME, "x");
         },
         false},
        {"list element",
         [](CTestBase &r) { r.getTestBaseList(R::E_SECTION_ELEMENTS, false)->get(0)->setTagValue(CElement::E_SECTION_VALUE, "v"); },
         false},
    };
    for (const Case &c : cases) {
        auto a = fullRecord();
        auto b = fullRecord();
        c.change(*b);
        // Asked in both directions, since a value that just one side has could be overlooked from
        // the other.
        EXPECT_EQ(c.equal, a->equalsData(b)) << c.name;
        EXPECT_EQ(c.equal, b->equalsData(a)) << c.name;
    }
    auto empty = record();
    empty->getYAMLObj(R::E_SECTION_PARAMS, false);
    // Null is treated as a record without contents: one with just an empty map equals it, a filled
    // one does not.
    EXPECT_TRUE(empty->equalsData(CTestBaseSPtr()));
    EXPECT_FALSE(fullRecord()->equalsData(CTestBaseSPtr()));
}

TEST(CTestBaseCopies, ListSectionAndTagCopies)
{
    auto from = fullRecord();
    from->setComment(R::E_SECTION_ELEMENTS, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT, "# list");
    auto to = record();
    // Copies the elements, gives them the target as parent and also takes over the key comment,
    // which the checks below show one by one.
    to->assignListSection(R::E_SECTION_ELEMENTS, from);
    CTestBaseListSPtr list = to->getTestBaseList(R::E_SECTION_ELEMENTS, true);
    ASSERT_EQ(1, list->size());
    EXPECT_NE(from->getTestBaseList(R::E_SECTION_ELEMENTS, true)->get(0), list->get(0));
    EXPECT_EQ(to, list->get(0)->getParent());
    EXPECT_EQ("# list\n", to->getComment(R::E_SECTION_ELEMENTS, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    auto emptySource = record();
    emptySource->setComment(R::E_SECTION_ELEMENTS, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT, "# kept");
    // A source without the list removes the target's list, but its key comment is still copied, so
    // the two parts are independent.
    to->assignListSection(R::E_SECTION_ELEMENTS, emptySource);
    EXPECT_FALSE(to->isSectionSet(R::E_SECTION_ELEMENTS));
    EXPECT_EQ("# kept\n", to->getComment(R::E_SECTION_ELEMENTS, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    to->copySectionTag(R::E_SECTION_ELEMENTS, record());
    EXPECT_FALSE(to->getConstTag(R::E_SECTION_ELEMENTS).hasComment());
    // From here on both copying calls must refuse, as they write to the record they are called on.
    to->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { to->copySectionTag(R::E_SECTION_ID, from); }).kind);
    EXPECT_EQ("IllegalStateException", failureOf([&] { to->assignListSection(R::E_SECTION_ELEMENTS, from); }).kind);
}
