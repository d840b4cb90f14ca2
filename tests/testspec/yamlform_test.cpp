// The YAML form of records: writing in block, flow and list form, reading
// back, the reader's errors, and comments kept on a round trip.
#include <gtest/gtest.h>

#include "../yaml/yaml_tree_support.h"
#include "testrecords.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace {
typedef CRecord R;

// Fills a fresh record from the text; the caller picks the record type, CRecord unless another is
// named. Errors from the reader pass straight through, so tests of bad texts wrap the call in
// parseFailure. When reading fails, the half-filled record is lost with the local pointer, so a
// test that wants to look at it afterwards must make the record itself and call
// CYAMLUtil::parseTestBase.
template <class Record = CRecord>
std::shared_ptr<Record> parse(const std::string &text)
{
    auto r = std::make_shared<Record>();
    CYAMLUtil::parseTestBase(text, r);
    return r;
}

// Reads the text as a CRecord and writes it again. Texts in list form have to go through
// parse<CCall> and toString instead.
std::string roundTrip(const std::string &text)
{
    return parse(text)->toString();
}

// What the front end raised: its text, the cause's first line, and the
// whole cause (for its data items).
struct SParseFailure {
    std::string what;
    std::string cause;
};

// Runs the action and turns its outcome into strings that can be compared. A normal return gives
// "nothing thrown", so a bad text that is accepted shows up as a mismatch and not as a silent
// pass. Handlers are tried in order, so the one for ParserException has to stay ahead of the more
// general one, which would drop the cause. Exceptions of other types go on to gtest.
SParseFailure parseFailure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ParserException &e) {
        std::string cause = e.getCause();
        // If the cause has no newline, find answers npos and substr takes the whole cause.
        std::string first = cause.substr(0, cause.find('\n'));
        size_t desc = first.find("__desc__: ");
        // The marker is 10 characters long, so desc + 10 is where the message starts; whatever
        // stands before the marker is dropped with it.
        if (desc != std::string::npos)
            first = first.substr(desc + 10);
        return {e.getDescription() + ": " + first, cause};
    } catch (const IException &e) {
        return {"not a parser exception: " + e.getDescription(), ""};
    }
    return {"nothing thrown", ""};
}

const char *const FULL_TEXT =
    "id: t1\n"
    "enabled: false\n"
    "mode: slow\n"
    "items:\n"
    "- a\n"
    "- [b, c]\n"
    "params:\n"
    "  k: v\n"
    "  j: '2'\n"
    "middle:\n"
    "  label: m\n"
    "  inner:\n"
    "    name: n\n"
    "    tags: [x, y]\n"
    "elements:\n"
    "- id: e1\n"
    "  value: 1\n"
    "- {id: e2}\n";

} // namespace

TEST(YamlFormTest, BlockFormReadsAndWritesBack)
{
    auto r = parse(FULL_TEXT);
    EXPECT_EQ("t1", r->getTagValue(R::E_SECTION_ID));
    EXPECT_EQ(E_FALSE, r->getBoolTagValue(R::E_SECTION_ENABLED));
    // Matches the position of slow in the list off, slow, fast, counted from 0.
    EXPECT_EQ(1, r->getEnumTagValue(R::E_SECTION_MODE));
    // Item 1 is itself the sequence [b, c], and item 0 of that is b.
    EXPECT_EQ("b", r->getYAMLObj(R::E_SECTION_ITEMS, true)->getSequence().getObj(1)->getSequence().at(0).getValue());
    EXPECT_TRUE(r->getYAMLObj(R::E_SECTION_PARAMS, true)->getMap().getKeyRef("j").isEmpty() == false);
    CTestBaseSPtr middle = r->getTestBase(R::E_SECTION_MIDDLE, true);
    EXPECT_EQ(r, middle->getParent());
    CTestBaseSPtr inner = middle->getTestBase(CMiddle::E_SECTION_INNER, true);
    EXPECT_EQ("y", inner->getTagValue(CInner::E_SECTION_TAGS, 1));
    CTestBaseListSPtr elements = r->getTestBaseList(R::E_SECTION_ELEMENTS, true);
    ASSERT_EQ(2, elements->size());
    EXPECT_EQ(r, elements->get(1)->getParent());
    // The braces of {id: e2} are kept as the style of this element. Without that, the element
    // would not come back as written and the comparison of the whole text at the end would fail.
    EXPECT_EQ(IEmitter::EYAML_FLOW_STYLE, elements->get(1)->getMainMapStyle());
    auto e1 = std::dynamic_pointer_cast<CElement>(elements->get(0));
    auto e2 = std::dynamic_pointer_cast<CElement>(elements->get(1));
    // Elements are made with the line of their mapping (counted from 0).
    EXPECT_EQ(15u, e1->m_line);
    EXPECT_EQ(17u, e2->m_line);
    // The counts of 1 show that the end of parsing reaches a record once, whether it is nested or
    // the outermost one.
    EXPECT_EQ(1, e1->m_parsingEnds);
    EXPECT_EQ(1, r->m_parsingEnds);
    EXPECT_EQ(FULL_TEXT, r->toString());
}

// The hook of the outer record looks up the element's own count at the moment the outer record
// ends. The entry "outer:1" means that the element had ended by then, and the single entry means
// that the outer record ended once. The key after the list keeps the outer mapping open beyond the
// element, so the two ends lie apart in the text.
TEST(YamlFormTest, InnerRecordsEndBeforeOuterOnes)
{
    std::vector<std::string> order;
    auto r = std::make_shared<CRecord>();
    // The lambda holds order by reference. The vector is declared before the record and is
    // therefore destroyed after it.
    r->onParsingEnd = [&](CRecord &record) {
        order.push_back("outer:" + std::to_string(std::dynamic_pointer_cast<CElement>(
                                       record.getTestBaseList(R::E_SECTION_ELEMENTS, true)->get(0))
                                       ->m_parsingEnds));
    };
    CYAMLUtil::parseTestBase("elements:\n- id: a\nid: x\n", r);
    EXPECT_EQ((std::vector<std::string>{"outer:1"}), order);
}

TEST(YamlFormTest, FlowFormAndEmptyValues)
{
    const char *flow = "{id: t1, items: [a, [b, c]], params: {k: v}, middle: {label: m}}\n";
    auto r = parse(flow);
    // The style is kept for the record and for its sub-record separately, and the text below comes
    // back unchanged only if both are flow.
    EXPECT_EQ(IEmitter::EYAML_FLOW_STYLE, r->getMainMapStyle());
    EXPECT_EQ(IEmitter::EYAML_FLOW_STYLE, r->getTestBase(R::E_SECTION_MIDDLE, true)->getMainMapStyle());
    EXPECT_EQ(flow, r->toString());

    // Stored empty values are not written, and read back as unset.
    auto empty = std::make_shared<CRecord>();
    EXPECT_EQ("{}\n", empty->toString());
    // Called with false, these getters leave values that are stored but empty. Only mode gets a
    // real value afterwards, so it is the one key in the written text.
    empty->getYAMLObj(R::E_SECTION_ID, false);
    empty->getYAMLObj(R::E_SECTION_ITEMS, false);
    empty->getTestBase(R::E_SECTION_MIDDLE, false);
    empty->getTestBaseList(R::E_SECTION_ELEMENTS, false);
    empty->setTagValue(R::E_SECTION_MODE, "fast");
    EXPECT_EQ("mode: fast\n", empty->toString());
    auto back = parse(empty->toString());
    // The difference between stored but empty and unset does not survive the way through this
    // text. In list form it can go the other way: an unset section comes back as stored but empty.
    EXPECT_FALSE(back->isSectionSet(R::E_SECTION_ITEMS));
    EXPECT_FALSE(back->isSectionSet(R::E_SECTION_MIDDLE));

    // Sections are written in id order, whatever order they were set in.
    auto ordered = std::make_shared<CRecord>();
    // The form with three arguments sets one entry of the map, here the key p with the value 1.
    ordered->setTagValue(R::E_SECTION_PARAMS, "p", "1");
    ordered->setTagValue(R::E_SECTION_MODE, "off");
    EXPECT_EQ("mode: off\nparams:\n  p: 1\n", ordered->toString());
}

// The list form has no keys, so the place of an item picks its section. In [f, [1, 2], r] item 0
// goes to E_SECTION_FUNC, item 1 to E_SECTION_PARAMS and item 2 to E_SECTION_RET, and the kind of
// each item has to fit the section at its place.
TEST(YamlFormTest, ListForm)
{
    auto call = std::make_shared<CCall>();
    EXPECT_EQ("{}\n", call->toString()) << "a class answers the list form once read so";
    call = parse<CCall>("[f, [1, 2], r]\n");
    EXPECT_EQ("f", call->getTagValue(CCall::E_SECTION_FUNC));
    EXPECT_EQ("2", call->getTagValue(CCall::E_SECTION_PARAMS, 1));
    EXPECT_EQ("r", call->getTagValue(CCall::E_SECTION_RET));
    EXPECT_EQ(IEmitter::EYAML_FLOW_STYLE, call->getMainMapStyle());
    EXPECT_EQ("[f, [1, 2], r]\n", call->toString());

    // An unset middle section is written as an empty value and read back
    // stored but empty; nothing is written after the last set section.
    call->removeValue(CCall::E_SECTION_PARAMS);
    // The placeholder [] keeps r at place 2. Without it the text would be [f, r], and r would be
    // taken for the parameters, which must be a sequence, and be refused like [f, x] in the
    // ReaderErrors test.
    EXPECT_EQ("[f, [], r]\n", call->toString());
    auto back = parse<CCall>(call->toString());
    EXPECT_TRUE(back->isSectionSet(CCall::E_SECTION_PARAMS));
    EXPECT_TRUE(back->isSectionEmpty(CCall::E_SECTION_PARAMS));
    EXPECT_FALSE(back->isSectionSet(CCall::E_SECTION_SYNC));

    // The comment above an item lives on its section's key and is written
    // back above the item.
    const char *commented = "- f\n- [1]\n# the result\n- r\n";
    auto withComment = parse<CCall>("# the function\n- f\n- [1] # after\n# the result\n- r\n");
    EXPECT_EQ("# the function\n",
              withComment->getComment(CCall::E_SECTION_FUNC, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // The comment is stored in one slot only. Were it on the value as well, the writer would have
    // two copies to deal with.
    EXPECT_EQ("", withComment->getComment(CCall::E_SECTION_FUNC, CTestBase::VALUE, CTestBase::NEW_LINE_COMMENT));
    // This text starts with an item and not with a comment, so the result can be compared as a
    // whole.
    auto again = parse<CCall>(commented);
    EXPECT_EQ(commented, again->toString());
    // (The YAML layer starts a text whose first line is a comment with an
    // empty line.)
    const std::string written = withComment->toString();
    const std::string tail = "# the function\n- f\n- [1] # after\n# the result\n- r\n";
    // The sizes are unsigned: if the written text were shorter than the tail, the subtraction
    // below would wrap to a huge position and substr would throw. Comparing just the end leaves
    // the extra empty line in front out of account.
    ASSERT_LE(tail.size(), written.size());
    EXPECT_EQ(tail, written.substr(written.size() - tail.size()));
}

// Sections differ in how they take a repeated key. A list adds the elements of the second
// appearance to those of the first, here giving two, while a second scalar, sub-record or sequence
// is refused, as the rows ending in "twice" in the ReaderErrors test show.
TEST(YamlFormTest, RepeatedKeys)
{
    auto r = parse("elements:\n- id: a\nid: x\nelements:\n- id: b\n");
    EXPECT_EQ(2, r->getTestBaseList(R::E_SECTION_ELEMENTS, true)->size());
    // An empty first value counts as none.
    EXPECT_EQ("y", parse("id:\nid: y\n")->getTagValue(R::E_SECTION_ID));
}

TEST(YamlFormTest, ReaderErrors)
{
    struct Case {
        const char *name;
        const char *text;
        const char *what;
        std::vector<std::string> data;
        // Set for texts to be read as CCall. Rows that leave it out are read as CRecord.
        bool asCall = false;
    } cases[] = {
        {"unknown key", "idx: 1\n", "Illegal argument: Section ID not found. Invalid section name: idx",
         {"className: velm::testrec::CRecord",
          "expected: a mapping with the keys id, enabled, mode, items, params, middle, elements, strict"}},
        {"key in other case", "Mode: fast\n",
         "Illegal argument: Section ID not found. Invalid section name: Mode",
         {"expected: a mapping with the keys id, enabled, mode, items, params, middle, elements, strict"}},
        {"unknown key in a sub-record", "middle: {labels: a}\n",
         "Illegal argument: Section ID not found. Invalid section name: labels",
         {"expected: a mapping with the keys label, inner"}},
        {"mapping after a scalar key", "id: {a: 1}\n", "Illegal argument: Mapping not allowed after tag: id", {}},
        {"sequence after a scalar key", "id: [a]\n", "Illegal argument: Sequence not allowed in section: id",
         {"expected: a scalar"}},
        {"sequence for a sub-record", "middle: [a]\n", "Illegal argument: Sequence not allowed in section: middle",
         {"expected: a mapping with the keys label, inner"}},
        {"scalar twice", "id: a\nid: b\n", "Illegal state: Section is already defined in test case!",
         {"sectionId: 0", "sectionName: id"}},
        {"sub-record twice", "middle: {label: a}\nmiddle: {label: b}\n",
         "Illegal state: Section is already defined in test case!", {"sectionId: 5", "sectionName: middle"}},
        {"sequence twice", "items: [a]\nitems: [b]\n",
         "Illegal state: Section is already defined in test case!", {"sectionId: 3"}},
        {"empty sub-record", "middle:\n", "Illegal state: Invalid section type for mapping value!",
         {"sectionType: -1", "value: ", "startLine: 1", "startCol: 7", "endLine: 1", "endCol: 7"}},
        {"bad bool", "enabled: maybe\n", "Illegal argument: Invalid value of bool item. Should be one of "
         "'true', 'false', 'yes', 'no', '1', or '0', but it is: maybe", {}},
        {"empty bool", "enabled:\n", "Illegal argument: Invalid value of bool item. Should be one of "
         "'true', 'false', 'yes', 'no', '1', or '0', but it is: ", {}},
        {"bad enum", "mode: Fast\n", "Illegal argument: Invalid string value for enum : 'Fast'",
         {"expected: one of off, slow, fast", "section: mode"}},
        {"mapping in a sequence section", "items: [{a: 1}]\n",
         "Illegal argument: Sequence of scalars expected, found mapping start!", {}},
        {"empty sequence section", "items:\n",
         "Illegal argument: Sequence of scalars expected, found scalar mapping value!", {}},
        {"nested map", "params: {a: {b: 1}}\n", "Illegal argument: Nested maps are not allowed!",
         {"startLine: 1", "startCol: 12"}},
        {"sequence in a map", "params: {a: [1]}\n", "Illegal argument: No sequences allowed inside mapping!",
         {"section: params", "expected: a mapping of scalars", "key: a"}},
        {"sequence for a map", "params:\n- a: 1\n", "Illegal argument: No sequences allowed inside mapping!",
         {"section: params", "expected: a mapping of scalars"}},
        {"empty sequence for a map", "params: []\n", "Illegal argument: No sequences allowed inside mapping!",
         {"section: params", "expected: a mapping of scalars"}},
        {"empty map section", "params:\n", "Illegal argument: Scalar value outside mapping section: ",
         {"value: ", "startLine: 1"}},
        {"duplicate map key", "params: {a: 1, a: 2}\n",
         "Illegal argument: Duplicate keys are not allowed in map: a", {"value: 2"}},
        {"scalar for a list", "elements: x\n", "Illegal argument: Mapping scalar not allowed CTestBase list!",
         {"section: elements", "expected: a sequence of mappings, one per element"}},
        {"scalar item in a list", "elements: [x]\n",
         "Illegal argument: Sequence scalar not allowed in CTestBase list!",
         {"section: elements", "expected: a sequence of mappings, one per element"}},
        {"mapping for a list, then a key", "id: a\nelements: {id: a}\nid: b\n",
         "Illegal argument: Mapping scalar not allowed CTestBase list!",
         {"section: elements", "expected: a sequence of mappings, one per element", "startLine: 2",
          "startCol: 0"}},
        {"mapping for a list, then the end", "id: a\nelements:\n  id: a\n",
         "Illegal argument: Mapping end not allowed CTestBase list!",
         {"section: elements", "expected: a sequence of mappings, one per element", "startLine: 2",
          "startCol: 0"}},
        {"unknown key in an element", "elements:\n- idd: a\n",
         "Illegal argument: Section ID not found. Invalid section name: idd",
         {"className: velm::testrec::CElement", "expected: a mapping with the keys id, value"}},
        {"standalone scalar", "x\n",
         "Illegal argument: Standalone scalar not allowed. It should be member of mapping or sequence: x", {}},
        {"list form: sequence at a scalar position", "[[a], b]\n",
         "Illegal argument: Sequence not allowed in section: 0", {}, true},
        {"list form: scalar at a sequence position", "[f, x]\n",
         "Illegal state: Invalid section type for test base serialized as list!",
         {"section: 1", "sectionType: 3"}, true},
        {"list form: past the last section", "[f, [], r, true, z]\n",
         "Illegal argument: Type for section not found. Invalid section ID: 4", {}, true},
    };
    for (const Case &c : cases) {
        SParseFailure failure = parseFailure([&] {
            if (c.asCall)
                parse<CCall>(c.text);
            else
                parse(c.text);
        });
        EXPECT_EQ(c.what, failure.what) << c.name;
        for (const std::string &item : c.data) {
            // Brings an item into the form it has in the cause: "sectionId: 0" is split at
            // position 9 and becomes "__sectionId__: 0" with a newline. The newline makes the
            // value match up to its end, so that column 1 is not found in column 12. An item must
            // contain a colon and a blank, since substr throws when given npos; "value: " with
            // nothing behind it is fine and asks for an empty value.
            size_t colon = item.find(": ");
            std::string wanted = "__" + item.substr(0, colon) + "__" + item.substr(colon) + "\n";
            EXPECT_NE(std::string::npos, failure.cause.find(wanted)) << c.name << ": " << wanted
                                                                     << "\n" << failure.cause;
        }
    }
    // A syntax error names its line and column.
    SParseFailure syntax = parseFailure([] { parse("id: [a\nmode: x\n"); });
    // A normal return would give exactly this text, so anything else means that the unclosed
    // bracket was refused.
    EXPECT_NE("nothing thrown", syntax.what);
}

TEST(YamlFormTest, AFailedReadKeepsWhatWasStored)
{
    // Made here and not by parse, so that the record is still at hand after the exception.
    // Sections are stored as they are met and nothing is undone: id and items stand before the bad
    // mode and stay. Code that goes on using a record after a failed read has to expect this
    // half-read state.
    auto r = std::make_shared<CRecord>();
    EXPECT_ANY_THROW(CYAMLUtil::parseTestBase("id: a\nitems: [b]\nmode: wrong\n", r));
    EXPECT_EQ("a", r->getTagValue(R::E_SECTION_ID));
    EXPECT_EQ("b", r->getTagValue(R::E_SECTION_ITEMS, 0));
    // The list section is emptied before its text is read, even a bad one.
    auto owner = parse("elements:\n- id: a\n");
    // The same object under its base type, so what is read through base shows up in owner.
    CTestBaseSPtr base = owner;
    EXPECT_ANY_THROW(CYAMLUtil::parseTestBaseList("- id: b\n- x\n", base, R::E_SECTION_ELEMENTS));
    CTestBaseListSPtr list = owner->getTestBaseList(R::E_SECTION_ELEMENTS, true);
    // One element, not two: a went when the list was emptied, and b was stored before the scalar x
    // was refused.
    ASSERT_EQ(1, list->size());
    EXPECT_EQ("b", list->get(0)->getTagValue(CElement::E_SECTION_ID));
    CYAMLUtil::parseTestBaseList("- id: c\n- {id: d}\n", base, R::E_SECTION_ELEMENTS);
    // Two elements, not three, because the b left by the failed read was removed first.
    EXPECT_EQ(2, owner->getTestBaseList(R::E_SECTION_ELEMENTS, true)->size());
    EXPECT_EQ(owner, owner->getTestBaseList(R::E_SECTION_ELEMENTS, true)->get(1)->getParent());
}

// The vector replaces what the section held, so item 0 is a and no longer old. An empty vector
// leaves the section set, with a sequence of size 0, which is not the same as an unset section. A
// scalar section such as id is refused.
TEST(YamlFormTest, StrVectorToSequence)
{
    CTestBaseSPtr r = parse("items: # k\n- old\n");
    CYAMLUtil::strVector2Sequence(r, R::E_SECTION_ITEMS, {"a", "b"});
    EXPECT_EQ("a", r->getTagValue(R::E_SECTION_ITEMS, 0));
    EXPECT_EQ("b", r->getTagValue(R::E_SECTION_ITEMS, 1));
    CYAMLUtil::strVector2Sequence(r, R::E_SECTION_ITEMS, {});
    EXPECT_TRUE(r->isSectionSet(R::E_SECTION_ITEMS));
    EXPECT_EQ(0, r->getYAMLObj(R::E_SECTION_ITEMS, true)->getSequence().size());
    EXPECT_ANY_THROW(CYAMLUtil::strVector2Sequence(r, R::E_SECTION_ID, {"a"}));
}

// Each layout of comments is written back as it was read: on a key, on a
// value, on the key of a sub-record, list or collection, between a
// sub-record's key and its first key, on sequence elements and map entries
// (block and flow), on list elements and at the end of the text.
TEST(YamlFormTest, CommentsSurviveARoundTrip)
{
    // No row starts with a comment line. Such a text gets an empty line in front when it is
    // written and would not come back byte for byte, so it is dealt with at the end of the test.
    struct Case {
        const char *name;
        const char *text;
    } cases[] = {
        {"above a key", "id: t1\n# above mode\n# second line\nmode: slow\n"},
        {"after a scalar value", "id: t1 # after t1\nmode: slow\n"},
        {"after a bool and an enum", "enabled: true # on\nmode: off # off\n"},
        {"after a sub-record's key", "middle: # the middle\n  label: m\n"},
        {"between a sub-record's key and its first key", "id: t1\nmiddle:\n  # inside\n  label: m\n"},
        {"two levels down", "middle:\n  inner:\n    # the name\n    name: n # n\n    tags:\n    - x # x\n"},
        {"after a list's key", "elements: # the list\n- id: e1\n"},
        {"above a list element", "elements:\n- id: e1\n# second element\n- id: e2 # e2\n  value: v\n"},
        {"after a sequence's key", "items: # the items\n- a\n- b\n"},
        {"on sequence elements", "items:\n# above a\n- a # after a\n- [b, c]\n"},
        {"on map entries", "params:\n  # above k\n  k: v # after v\n  j: w\n"},
        {"after a map's key", "params: # the params\n  k: v\n"},
        {"at the end", "id: t1\nmode: slow\n# the end\n"},
        {"at the end of a sub-record", "id: t1\nmiddle:\n  label: m\n  # end of middle\nelements:\n- id: e\n"},
        {"literal block then a comment", "id: |\n  two\n  lines\n# after the block\nmode: off\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.text, roundTrip(c.text)) << c.name;
        // The second pass reads what the first one wrote, which helps to tell a single change of
        // layout from one that grows with every pass.
        EXPECT_EQ(c.text, roundTrip(roundTrip(c.text))) << c.name;
    }
    // Where the comments end up.
    auto r = parse("# above id\nid: t1 # after t1\nmiddle:\n  # inside\n  label: m\n");
    EXPECT_EQ("# above id\n", r->getComment(R::E_SECTION_ID, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // Comments that were read are kept raw, with the blanks before the number sign, the sign
    // itself and the newline.
    EXPECT_EQ(" # after t1\n", r->getComment(R::E_SECTION_ID, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT));
    // The comment belongs to the first key inside the sub-record and not to the key middle of the
    // outer record, so it has to be asked of the inner object.
    EXPECT_EQ("  # inside\n", r->getTestBase(R::E_SECTION_MIDDLE, true)
                                  ->getComment(CMiddle::E_SECTION_LABEL, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // A comment above the document's first key is kept as the YAML layer
    // keeps it.
    const char *first = "# above id\nid: t1\n";
    // The expected text is taken from the YAML layer alone, so the test demands that records add
    // no change of their own and does not fix the layout.
    EXPECT_EQ(velm::treesupport::roundTrip(first), roundTrip(first));
    EXPECT_TRUE(parse(first)->equalsData(parse(roundTrip(first))));
}

TEST(YamlFormTest, CommentsSetByCodeAreWritten)
{
    auto r = std::make_shared<CRecord>();
    r->setTagValue(R::E_SECTION_ID, "t1");
    // The text is given without the number sign, which the writer adds. A scalar stands on the
    // same line as its key, so the comment of the key comes out behind the value: "id: t1 # key".
    r->setComment(R::E_SECTION_ID, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT, "key");
    // The text is read as YAML for the kind of the section: this one becomes a map with the entry
    // k, and "[a, b]" below becomes a sequence of two items.
    r->setTagValue(R::E_SECTION_PARAMS, "{k: v}");
    r->setComment(R::E_SECTION_PARAMS, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT, "params");
    r->setTagValue(R::E_SECTION_ITEMS, "[a, b]");
    // Index 1 is the second item, b. The comment needs a line of its own above it, and the
    // sequence given in brackets comes out in block form.
    r->setComment(R::E_SECTION_ITEMS, 1, "above b", "");
    // A comment after a collection's key makes the collection block, and it
    // stays block.
    EXPECT_EQ("id: t1 # key\nitems:\n- a\n# above b\n- b\nparams: # params\n  k: v\n", r->toString());
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, r->getYAMLObj(R::E_SECTION_PARAMS, true)->getMap().getStyle());
    auto flowMap = parse("params: # flow\n  {k: v}\n");
    // The order of these checks matters. The map is still flow after reading, and it is the call
    // of toString that turns it into block style for good, so the same question has another answer
    // afterwards.
    EXPECT_EQ(IEmitter::EYAML_FLOW_STYLE, flowMap->getYAMLObj(R::E_SECTION_PARAMS, true)->getMap().getStyle());
    EXPECT_EQ("params: # flow\n  k: v\n", flowMap->toString());
    EXPECT_EQ(IEmitter::EYAML_BLOCK_STYLE, flowMap->getYAMLObj(R::E_SECTION_PARAMS, true)->getMap().getStyle());
}
