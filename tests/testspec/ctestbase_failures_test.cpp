// Every failure of the records' access, copy and table operations: the
// exception's kind, text and data items in order.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "yaml/cyamlbool.h"

using namespace velm;
using namespace velm::testrec;

namespace {

// Answers the list kind without being a list.
class CFakeList : public CTestObject {
public:
    // Claims the list kind so that a store passes the check of the kind and gets as far as the
    // downcast to CTestBaseList, which then yields null.
    ETestObjType getTestObjType() const override { return ETestBaseList; }
    CTestObjectSPtr copy() const override { return std::make_shared<CFakeList>(); }
    bool isEmpty() const override { return true; }
    std::string toString() const override { return ""; }
};

const std::string REC = "className=velm::testrec::CRecord";
// The key "old" is not in this text although getSectionId accepts it, as it is a deprecated
// section; the keys stand in the order of the section IDs.
const std::string REC_KEYS =
    "expected=a mapping with the keys id, enabled, mode, items, params, middle, elements, strict";

struct SCase {
    const char *name;
    std::function<void(const std::shared_ptr<CRecord> &)> action;
    const char *kind;
    std::string message;
    // The items are compared in order as "name=value" texts, and an empty vector demands that the
    // failure carries no items.
    std::vector<std::string> data;
};

void runCases(const std::vector<SCase> &cases)
{
    for (const SCase &c : cases) {
        // Each case gets a new record, since some actions store values or make the record const,
        // and that would change the result of the next case.
        auto record = std::make_shared<CRecord>();
        SFailure failure = failureOf([&] { c.action(record); });
        EXPECT_EQ(c.kind, failure.kind) << c.name;
        EXPECT_EQ(c.message, failure.message) << c.name;
        EXPECT_EQ(c.data, failure.data) << c.name;
    }
}

} // namespace

TEST(CTestBaseFailures, SectionAccessFailures)
{
    typedef CRecord R;
    // Kinds show up as numbers in the data: 0 is a scalar, 1 a bool, 5 a sub-record and 6 a list.
    // Section "middle" has ID 5 and kind 5, so "section=5" and "type=5" happen to agree but come
    // from different values. The order of the items is part of what is checked: where enum2Str
    // gets a number out of range, the class name comes last and not first.
    runCases({
        {"getYAMLObj unknown id", [](const std::shared_ptr<R> &r) { r->getYAMLObj(99, false); },
         "IllegalArgumentException", "Can not get section value - invalid section ID: 99", {REC}},
        {"getYAMLObj of a sub-record section",
         [](const std::shared_ptr<R> &r) { r->getYAMLObj(R::E_SECTION_MIDDLE, true); },
         "IllegalArgumentException", "Section holds a record or a list, not a YAML value!",
         {REC, "section=5", "type=5"}},
        {"getTestBase unknown id", [](const std::shared_ptr<R> &r) { r->getTestBase(99, true); },
         "IllegalArgumentException", "Can not get section object - invalid section ID: 99", {REC}},
        {"getTestBase of a scalar",
         [](const std::shared_ptr<R> &r) { r->getTestBase(R::E_SECTION_ID, true); },
         "IllegalArgumentException", "Type of section is not ETestBase!",
         {REC, "section=0", "type=0"}},
        {"getTestBaseList unknown id",
         [](const std::shared_ptr<R> &r) { r->getTestBaseList(-1, true); },
         "IllegalArgumentException", "Can not get section list - invalid section ID: -1", {REC}},
        {"getTestBaseList of a sub-record",
         [](const std::shared_ptr<R> &r) { r->getTestBaseList(R::E_SECTION_MIDDLE, true); },
         "IllegalArgumentException", "Type of section is not ETestBaseList!",
         {REC, "section=5", "type=5"}},
        {"getSectionValue unknown id",
         [](const std::shared_ptr<R> &r) { r->getSectionValue(99, false); },
         "IllegalArgumentException", "Can not get section value - invalid section ID: 99", {REC}},
        {"setSectionValue unknown id",
         [](const std::shared_ptr<R> &r) { r->setSectionValue(99, std::make_shared<CYAMLScalar>()); },
         "IllegalArgumentException", "Can not set section value - invalid section ID: 99", {REC}},
        {"scalar into a list section",
         [](const std::shared_ptr<R> &r) {
             // A list section takes a whole list or one record to append. A scalar is neither, and
             // invalidObjType=0 reports its kind.
             r->setSectionValue(R::E_SECTION_ELEMENTS, std::make_shared<CYAMLScalar>("x"));
         },
         "IllegalArgumentException", "Only CTEstBase objects may be put into CTestBaseList!",
         {REC, "invalidObjType=0"}},
        {"list kind that is no list",
         [](const std::shared_ptr<R> &r) {
             // The kind matches the section but the object is no CTestBaseList, so the failure
             // comes from the cast, as a state error with no data items.
             r->setSectionValue(R::E_SECTION_ELEMENTS, std::make_shared<CFakeList>());
         },
         "IllegalStateException", "dynamic_pointer_cast CTestObject -> CTestBaseList failed!", {}},
        {"scalar into a bool section",
         [](const std::shared_ptr<R> &r) {
             // The text "true" would be accepted by setTagValue, but here the kind of the object
             // counts: a scalar (0) does not fit a bool section (1).
             r->setSectionValue(R::E_SECTION_ENABLED, std::make_shared<CYAMLScalar>("true"));
         },
         "IllegalArgumentException", "Assigning object of invalid type!",
         {REC, "section=1", "sectionType=1", "objType=0"}},
        {"isSectionSet unknown id", [](const std::shared_ptr<R> &r) { r->isSectionSet(42); },
         "IllegalArgumentException", "Can not set section value - invalid section ID: 42", {REC}},
        {"map key missing",
         [](const std::shared_ptr<R> &r) { r->getTagValue(R::E_SECTION_PARAMS, std::string("k")); },
         "IllegalArgumentException", "There is no entry in mapping for the given key.",
         {REC, "key=k"}},
        {"map value into a scalar section",
         [](const std::shared_ptr<R> &r) { r->setTagValue(R::E_SECTION_ID, std::string("k"), "v"); },
         "IllegalArgumentException", "Section does not identify mapping!",
         {REC, "section=0", "key=k", "value=v"}},
        {"sequence value into a scalar section",
         [](const std::shared_ptr<R> &r) { r->setTagValue(R::E_SECTION_ID, 0, "v"); },
         "IllegalArgumentException", "Section does not identify sequence!",
         {REC, "section=0", "index=0", "value=v"}},
        {"bool outside the tristate",
         [](const std::shared_ptr<R> &r) {
             // The cast is needed to get a number that the enum has no name for; 3 lies outside
             // the three states and comes back in "value=3".
             r->setBoolTagValue(R::E_SECTION_ENABLED, static_cast<ETristate>(3));
         },
         "IllegalArgumentException", "Unknown enum value for section of type bool!",
         {REC, "section=1", "value=3"}},
        {"enum2Str without names", [](const std::shared_ptr<R> &r) { r->enum2Str(R::E_SECTION_ID, 0); },
         "IllegalArgumentException", "No enum values exist for the given sectionId!",
         {REC, "sectionId=0"}},
        {"enum2Str past the names",
         [](const std::shared_ptr<R> &r) { r->enum2Str(R::E_SECTION_MODE, 3); },
         "IllegalArgumentException", "Enum value out of bounds!",
         {"section=2", "enumValue=3", REC}},
        {"enum2Str below the names",
         [](const std::shared_ptr<R> &r) { r->enum2Str(R::E_SECTION_MODE, -1); },
         "IllegalArgumentException", "Enum value out of bounds!",
         {"section=2", "enumValue=-1", REC}},
        {"getEnumValues without names",
         [](const std::shared_ptr<R> &r) {
             StrVector names;
             r->getEnumValues(R::E_SECTION_ITEMS, names);
         },
         "IllegalArgumentException", "No enum values exist for the given sectionId!",
         {REC, "sectionId=3"}},
        {"default of an unknown id", [](const std::shared_ptr<R> &r) { r->getDefaultValue(77); },
         "IllegalArgumentException", "No type exists for the given sectionId!", {REC, "sectionId=77"}},
        {"default of a sequence",
         [](const std::shared_ptr<R> &r) { r->getDefaultValue(R::E_SECTION_ITEMS); },
         "IllegalArgumentException", "No default value exists for the given sectionId!",
         {REC, "sectionId=3"}},
        {"getConstTag unknown id", [](const std::shared_ptr<R> &r) { r->getConstTag(77); },
         "IllegalArgumentException", "Unknown section when trying to get const tag!",
         {REC, "section=77"}},
        {"getTagName unknown id", [](const std::shared_ptr<R> &r) { r->getTagName(77); },
         "IllegalArgumentException", "Unknown section when trying to get const tag!",
         {REC, "section=77"}},
        {"getOrCreateTag unknown id", [](const std::shared_ptr<R> &r) { r->getOrCreateTag(77); },
         "IllegalArgumentException", "Unknown section when trying to get tag!", {REC, "section=77"}},
        {"comment of a missing element",
         [](const std::shared_ptr<R> &r) {
             // The record is new, so its sequence has no elements and index 0 is already out of
             // range; the failure gives size=0 and the comment's place as the number 1.
             r->getCommentForSeqElement(R::E_SECTION_ITEMS, 0, CTestBase::END_OF_LINE_COMMENT);
         },
         "IndexOutOfBoundsException", "List index out of bounds!",
         {REC, "idx=0", "size=0", "section=3", "commentType=1"}},
        {"comment set on a missing element",
         [](const std::shared_ptr<R> &r) { r->setComment(R::E_SECTION_ITEMS, 0, "# a", "# b"); },
         "IndexOutOfBoundsException", "List index out of bounds!",
         {REC, "idx=0", "size=0", "section=3"}},
        {"comment set on element -1 of a stored sequence",
         [](const std::shared_ptr<R> &r) {
             // When a value is set, index -1 means append, so the sequence holds one element after
             // this line.
             r->setTagValue(R::E_SECTION_ITEMS, -1, "x");
             // Here -1 does not mean the last element: it is refused as an index out of range,
             // with size=1 showing that the element was stored.
             r->setComment(R::E_SECTION_ITEMS, -1, "# a", "");
         },
         "IndexOutOfBoundsException", "List index out of bounds!",
         {REC, "idx=-1", "size=1", "section=3"}},
    });
}

TEST(CTestBaseFailures, TableCopyAndConstFailures)
{
    typedef CRecord R;
    // Shared by the two cases that write into a const record, one through setTagValue and one
    // through assign, as both must fail with the same text.
    const std::string constText =
        "Assigning to const CTest... object! Use getOrCreate...() methods to get a modifiable "
        "instance!";
    // Keys are matched exactly: " id" with a leading blank and "ID" in capitals are both refused,
    // and the blank is kept in the message, which is why two blanks stand before that key.
    runCases({
        {"const record", [](const std::shared_ptr<R> &r) {
             r->setConst(true);
             r->setTagValue(R::E_SECTION_ID, "x");
         }, "IllegalStateException", constText, {}},
        {"cast of a YAML value",
         [](const std::shared_ptr<R> &) { CTestBase::cast(std::make_shared<CYAMLScalar>()); },
         "IllegalStateException", "dynamic_pointer_cast CTestObject -> CTestBase failed!", {}},
        {"unknown key", [](const std::shared_ptr<R> &r) { r->getSectionId(" id"); },
         "IllegalArgumentException", "Section ID not found. Invalid section name:  id", {REC, REC_KEYS}},
        {"key in other case", [](const std::shared_ptr<R> &r) { r->getSectionId("ID"); },
         "IllegalArgumentException", "Section ID not found. Invalid section name: ID", {REC, REC_KEYS}},
        {"kind of an unknown id", [](const std::shared_ptr<R> &r) { r->getSectionType(12); },
         "IllegalArgumentException", "Type for section not found. Invalid section ID: 12", {REC}},
        {"assign of nothing", [](const std::shared_ptr<R> &r) { r->assign(CTestObjectSPtr()); },
         "IllegalArgumentException", "Internal error: Can not assign null reference!", {}},
        {"assign of a YAML value",
         [](const std::shared_ptr<R> &r) { r->assign(std::make_shared<CYAMLMap>()); },
         "IllegalStateException", "dynamic_pointer_cast CTestObject -> CTestBase failed!", {}},
        {"assign of a record of another kind",
         [](const std::shared_ptr<R> &r) { r->assign(std::make_shared<CInner>()); }, "IllegalArgumentException",
         "The record assigned is not of the kind of this record!",
         {REC, "assigned=velm::testrec::CInner"}},
        {"assign into a const record", [](const std::shared_ptr<R> &r) {
             r->setConst(true);
             // The record assigned is of the right class and not null, so the const flag is the
             // one reason left for the failure.
             r->assign(std::make_shared<CRecord>());
         }, "IllegalStateException", constText, {}},
        {"YAML object of an unknown id", [](const std::shared_ptr<R> &r) { r->createYAMLObject(12, false); },
         "IllegalStateException", "The given section is not defined in types map!",
         {REC, "section=12"}},
        {"YAML object of a list section",
         [](const std::shared_ptr<R> &r) { r->createYAMLObject(R::E_SECTION_ELEMENTS, false); },
         "IllegalArgumentException", "Can not create YAML object, unknown type!",
         {REC, "sectionType=6", "section=6"}},
        {"enum without names", [](const std::shared_ptr<R> &r) { r->createEnum(R::E_SECTION_ID); },
         "IllegalArgumentException",
         "Invalid section for enum type, or enum values were not initialized!", {REC, "section=0"}},
        {"sub-record of a class without any",
         [](const std::shared_ptr<R> &) {
             // CRecord can create its sub-record "middle", so the record passed in would not fail
             // here; CInner leaves the base method in place.
             auto inner = std::make_shared<CInner>();
             // The line number is unsigned, and its largest value, size_t(-1), has to appear in
             // the data as line=-1.
             inner->createTestBase(CInner::E_SECTION_NAME, size_t(-1));
         },
         "IllegalStateException", "Method 'createTestBase()' should be implemented in the derived class!",
         {"className=velm::testrec::CInner", "section=0", "line=-1"}},
    });
}

TEST(CTestBaseFailures, ALoopInTheParentLinksIsReportedByClassAndAddress)
{
    auto a = std::make_shared<CRecord>();
    auto b = std::make_shared<CRecord>(a);
    // Closes the loop: a is the parent of b and b the parent of a, so a walk upwards finds no null
    // parent to stop at.
    a->setParent(b);
    SFailure failure = failureOf([&] { a->getHierarchyLevel(); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    EXPECT_EQ("Unusually high hierarchy level detected.\nIt seems there is a loop in object graph.",
              failure.message);
    // ASSERT ends the test here on a wrong count, since the lines below index the items up to 2.
    ASSERT_EQ(3u, failure.data.size());
    EXPECT_EQ(REC, failure.data[0]);
    // find returning 0 means the item starts with this text. The address after it differs from run
    // to run, so it is left out.
    EXPECT_EQ(0u, failure.data[1].find("object=velm::testrec::CRecord at 0x"));
    EXPECT_EQ(0u, failure.data[2].find("parent=velm::testrec::CRecord at 0x"));
    // The other walks up the links stop as well.
    EXPECT_EQ("IllegalStateException", failureOf([&] { a->isMerged(); }).kind);
    EXPECT_EQ("IllegalStateException", failureOf([&] { a->getContainerTestNode(); }).kind);
    // Cuts the loop again, so the two records no longer refer to each other when the test goes on.
    a->setParent(CTestBaseSPtr());

    // A chain of exactly the limit is no loop.
    std::vector<CTestBaseSPtr> chain{std::make_shared<CRecord>()};
    // The first record has level 0 and each round adds a child of the last one, so after
    // MAX_HIERARCHY_LEVEL rounds the vector holds one record more than that and the last has
    // exactly that level.
    for (int k = 0; k < CTestBase::MAX_HIERARCHY_LEVEL; ++k)
        chain.push_back(std::make_shared<CRecord>(chain.back()));
    EXPECT_EQ(CTestBase::MAX_HIERARCHY_LEVEL, chain.back()->getHierarchyLevel());
    // One record more puts the level past the limit, and the same kind of failure as for a loop is
    // raised, although this chain does end.
    chain.push_back(std::make_shared<CRecord>(chain.back()));
    EXPECT_EQ("IllegalStateException", failureOf([&] { chain.back()->getHierarchyLevel(); }).kind);
}
