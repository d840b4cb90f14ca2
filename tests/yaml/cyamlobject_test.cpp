/*
 * Checks what the scalar, bool, enum, sequence and map classes have in common: conversion to a
 * kind, parsing, const protection, equality, comments, assignment, casts and engine events. Most
 * tests run a table of cases, and descriptionOf() turns an action's exception into text, so that a
 * wrong class or a missing throw shows up as a plain text difference. Order matters within some
 * tests, since later checks rely on what earlier calls left in an object.
 */
#include "yaml/cyamlbool.h"
#include "yaml/cyamlenum.h"
#include "yaml/cyamlmap.h"
#include "yaml/cyamlscalar.h"
#include "yaml/cyamlsequence.h"
#include "yaml/cyamlutil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velm;

namespace {

// The position is the enum value: red 0, green 1, blue 2. The null pointer ends the table, as no
// length is passed with it.
const char *const COLORS[] = {"red", "green", "blue", nullptr};

// Runs the action and returns the description of the family exception it
// threw; fails when it throws nothing or something else.
template <class Exception>
std::string descriptionOf(const std::function<void()> &action)
{
    // The expected class is caught first; another exception gives a text with a prefix, which
    // cannot match an expected message.
    try {
        action();
    } catch (const Exception &e) {
        return e.getDescription();
    } catch (const std::exception &e) {
        return std::string("other exception: ") + e.what();
    }
    // Also serves as an expected value, for an action that should succeed.
    return "nothing thrown";
}

const std::string CONST_ERROR =
    "Assigning to const CTest... object! Use getOrCreate...() methods to get a modifiable "
    "instance!";

} // namespace

TEST(CYAMLObjectTest, ConversionsToTheWrongKindRaiseWithTheKindNumber)
{
    // Its text would do for a bool, yet getBool() refuses it: the kind of the object decides, not
    // its text.
    CYAMLScalar scalar("true");
    CYAMLBool boolean(true);
    CYAMLEnum colour(1, COLORS);
    CYAMLSequence sequence;
    CYAMLMap map;
    struct Case {
        // The number is the kind of the object that did not fit: 0 scalar, 1 bool, 2 enum, 3
        // sequence, 4 map. For equalsData and assign it is that of the argument, so
        // scalar.assign(map) reports 4.
        std::function<void()> action;
        const char *message;
    } cases[] = {
        {[&] { sequence.getScalar(); }, "This object is not a scalar. Type = 3"},
        {[&] { map.getScalar(); }, "This object is not a scalar. Type = 4"},
        {[&] { scalar.getBool(); }, "This object is not a bool. Type = 0"},
        {[&] { colour.getBool(); }, "This object is not a bool. Type = 2"},
        {[&] { boolean.getEnum(); }, "This object is not enum. Type = 1"},
        {[&] { map.getSequence(); }, "This object is not a sequence. Type = 4"},
        {[&] { sequence.getMap(); }, "This object is not a map. Type = 3"},
        {[&] { boolean.equalsData(scalar); }, "This object is not a bool. Type = 0"},
        {[&] { scalar.assign(map); }, "This object is not a scalar. Type = 4"},
        {[&] { sequence.setValue("x"); }, "Setting string value on sequence is not valid!"},
        {[&] { map.setValue("x"); }, "Setting string value on map is not valid!"},
        {[&] { CYAMLUtil::cto2cyo(std::make_shared<CYAMLBool>())->getMap(); },
         "This object is not a map. Type = 1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.message, descriptionOf<IllegalStateException>(c.action));
    EXPECT_EQ(&scalar, &scalar.getScalar());
    // A bool counts as a scalar too. Comparing addresses shows that the conversion returns the
    // object itself and no copy.
    EXPECT_EQ(&boolean, &boolean.getScalar());
    EXPECT_EQ(&colour, &colour.getEnum());
}

TEST(CYAMLObjectTest, BadTextsRaiseIllegalArgumentWithExactMessages)
{
    CYAMLBool boolean;
    CYAMLEnum colour(0, COLORS);
    // Has no table of names, which must give a message of its own and not a failed search.
    CYAMLEnum noTable(0, nullptr);
    struct Case {
        // Texts are compared with their case, so "TRUE" and "Red" are refused. int2bool accepts 0
        // but neither 2 nor -1.
        std::function<void()> action;
        const char *message;
    } cases[] = {
        {[&] { boolean.setValue("TRUE"); },
         "Invalid value of bool item. Should be one of 'true', 'false', 'yes', 'no', '1', or "
         "'0', but it is: TRUE"},
        {[&] { colour.setValue("Red"); }, "Invalid string value for enum : 'Red'"},
        {[&] { noTable.setValue("red"); }, "String constants are not set for enum!"},
        {[&] { CYAMLObject::int2bool(2); }, "Value of attribute is not boolean!"},
        {[&] { CYAMLObject::int2bool(-1); }, "Value of attribute is not boolean!"},
        {[&] { CYAMLObject::int2bool(0); }, "nothing thrown"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.message, descriptionOf<IllegalArgumentException>(c.action));
}

TEST(CYAMLObjectTest, ConstObjectsRefuseEveryCheckedChange)
{
    CYAMLScalar scalar("v");
    CYAMLBool boolean(true);
    CYAMLEnum colour(0, COLORS);
    CYAMLSequence sequence;
    CYAMLMap map;
    // Set through the base class, so one loop covers all five kinds.
    for (CYAMLObject *object : std::vector<CYAMLObject *>{&scalar, &boolean, &colour, &sequence, &map})
        object->setConst(true);
    // Stays modifiable and serves as the source, so the refusal has to come from the target.
    CYAMLScalar other("w");
    struct Case {
        const char *name;
        std::function<void()> action;
    } cases[] = {
        {"setValue", [&] { scalar.setValue("x"); }},
        {"bool setValue", [&] { boolean.setValue("no"); }},
        {"setEnumValue", [&] { colour.setEnumValue(1); }},
        {"assign", [&] { scalar.assign(other); }},
        {"operator=", [&] { scalar = other; }},
        {"new-line comment", [&] { scalar.setNewLineComment("# c\n"); }},
        {"end-of-line comment", [&] { scalar.setEndOfLineComment("# c\n"); }},
        {"sequence add", [&] { sequence.add(other); }},
        {"sequence setStyle", [&] { sequence.setStyle(1); }},
        {"map put", [&] { map.put(other, std::make_shared<CYAMLScalar>()); }},
        {"map setValue", [&] { map.setValue("k", "v"); }},
        {"map insertKey", [&] { map.insertKey("k", {}); }},
        {"map setPairFormat", [&] { map.setPairFormat(false); }},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CONST_ERROR, descriptionOf<IllegalStateException>(c.action)) << c.name;
    // The refused calls must not have changed the text before raising.
    EXPECT_EQ("v", scalar.getValue());
    // Copies are never const.
    CTestObjectSPtr copy = scalar.copy();
    // The cast gives access to setValue on the same object, so the change is visible through copy.
    CYAMLUtil::cto2cyo(copy)->setValue("changed");
    EXPECT_EQ("changed", copy->toString());
    // Style and flags of a scalar are not guarded.
    scalar.setStyle(yaml::YAML_DOUBLE_QUOTED_SCALAR_STYLE);
    // The sequence in the table above refuses setStyle when const, while this scalar accepts it.
    EXPECT_TRUE(scalar.isDoubleQuoted());
}

TEST(CYAMLObjectTest, NumbersBecomeTheirTexts)
{
    struct Case {
        // Doubles keep six significant digits, so 2.7182818 becomes 2.71828. The unsigned values
        // lie above the signed range of their width: 4000000000 exceeds 2147483647 and would turn
        // negative if it passed through a signed 32-bit type.
        CYAMLScalar scalar;
        const char *text;
    } cases[] = {
        {CYAMLScalar(0.1), "0.1"},
        {CYAMLScalar(1e20), "1e+20"},
        {CYAMLScalar(2.7182818), "2.71828"},
        {CYAMLScalar(static_cast<int64_t>(-5)), "-5"},
        {CYAMLScalar(static_cast<uint64_t>(18446744073709551615ull)), "18446744073709551615"},
        {CYAMLScalar(static_cast<uint32_t>(4000000000u)), "4000000000"},
        {CYAMLScalar(std::string()), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, c.scalar.getValue());
    EXPECT_TRUE(CYAMLScalar("").isEmpty());
}

TEST(CYAMLObjectTest, BoolAndEnumParseTheirTexts)
{
    struct BoolCase {
        const char *text;
        bool value;
    } bools[] = {{"true", true}, {"1", true}, {"yes", true},
                 {"false", false}, {"0", false}, {"no", false}, {"", false}};
    for (const BoolCase &c : bools) {
        // Starts from the opposite value, so a setValue that did nothing would fail.
        CYAMLBool boolean(!c.value);
        boolean.setValue(c.text);
        EXPECT_EQ(c.value, boolean.getBoolValue()) << c.text;
        // The text stays as given: "yes" is not rewritten to "true", and the empty text stays
        // empty though it counts as false.
        EXPECT_EQ(c.text, boolean.getValue());
    }

    CYAMLEnum colour(2, COLORS);
    // The index passed to the constructor acts as the default. Until a value is set the text is
    // empty, not "blue", while the index is already 2.
    EXPECT_EQ("", colour.getValue());
    EXPECT_EQ(2, colour.getEnumValue());
    colour.setValue("green");
    EXPECT_EQ(1, colour.getEnumValue());
    // The empty text leads back to the default index 2, away from the 1 that "green" had set.
    colour.setValue("");
    EXPECT_EQ(2, colour.getEnumValue());
    colour.setEnumValue(0);
    EXPECT_EQ("red", colour.getValue());
    // A name the table lacks: the text is taken, the index stays.
    EXPECT_THROW(colour.setValue("pink"), IllegalArgumentException);
    EXPECT_EQ("pink", colour.getValue());
    EXPECT_EQ(0, colour.getEnumValue());
    // 3 is the place of the null pointer that ends the table, so it is already out of range.
    for (int bad : {-1, 3, 100})
        EXPECT_EQ("Enum index out of range!",
                  descriptionOf<IndexOutOfBoundsException>([&] { colour.setEnumValue(bad); }));
    // An index out of range is refused before the text is touched.
    EXPECT_EQ("pink", colour.getValue());
}

TEST(CYAMLObjectTest, EqualityFollowsTheKindsRules)
{
    CYAMLBool yes, truth;
    yes.setValue("yes");
    truth.setValue("true");
    // red has an empty text and other has the text "red". They are equal all the same, because the
    // index is what counts.
    CYAMLEnum red(0, COLORS), other(0, COLORS);
    other.setValue("red");
    CYAMLScalar a("x"), b("x");
    struct Case {
        const char *name;
        // Worked out while the table is built, so a and b are compared here before b gets its
        // comment below.
        bool result;
        bool expected;
    } cases[] = {
        {"bools compare truth values", yes.equalsData(truth), true},
        {"enums compare indexes", red.equalsData(other), true},
        {"scalar and bool of the same text", CYAMLScalar("true").equalsData(truth), false},
        {"same text scalars", a.equalsData(b), true},
        {"different texts", CYAMLScalar("y").equalsData(a), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, c.result) << c.name;

    b.setNewLineComment("# c\n");
    // The texts still match; the comment alone makes the scalars differ.
    EXPECT_FALSE(a.equalsData(b));
    EXPECT_TRUE(b.hasComment());
    // Removing the only text releases the block: equal to a fresh scalar.
    b.setNewLineComment("");
    EXPECT_FALSE(b.hasComment());
    EXPECT_TRUE(a.equalsData(b));
}

TEST(CYAMLObjectTest, CommentsSetByScriptsBecomeCommentLines)
{
    struct Case {
        // Lines that already start with '#', after blanks or not, are kept. Other text gets "# "
        // on each line that is not blank, placed behind the line's own indentation.
        const char *given;
        // Ends with a line break unless it is empty. CR LF and a lone CR count as line ends, so
        // "a\r\nb\rc" gives three lines.
        const char *stored;
    } cases[] = {
        {"  #a\n", "  #a\n"},
        {"# two\n  # lines\n", "# two\n  # lines\n"},
        {"note", "# note\n"},
        {"#no line end", "#no line end\n"},
        {"key: value\nmore", "# key: value\n# more\n"},
        {"a\r\nb\rc", "# a\n# b\n# c\n"},
        // A blank line stays blank, as in a comment read from a file.
        {"first\n\n  second", "# first\n\n  # second\n"},
        {"# a\n \t \n# b\n", "# a\n\n# b\n"},
        {"", ""},
    };
    for (const Case &c : cases) {
        CYAMLScalar scalar("v");
        scalar.setNewLineComment(c.given);
        scalar.setEndOfLineComment(c.given);
        EXPECT_EQ(c.stored, scalar.getNewLineComment()) << c.given;
        EXPECT_EQ(c.stored, scalar.getEndOfLineComment()) << c.given;
    }
}

TEST(CYAMLObjectTest, AssignmentCopiesAndSelfAssignmentChangesNothing)
{
    CYAMLScalar source("text");
    source.setNewLineComment("# above\n");
    source.setStyle(yaml::YAML_SINGLE_QUOTED_SCALAR_STYLE);
    CYAMLScalar target;
    // Takes the text, the comment and the quoting style.
    target = source;
    EXPECT_TRUE(target.equalsData(source));
    EXPECT_TRUE(target.isSingleQuoted());

    // A second name for the same object, so that source is assigned to itself through operator=
    // and through assign().
    CYAMLScalar &self = source;
    source = self;
    source.assign(self);
    EXPECT_EQ("text", source.getValue());
    // An assignment that cleared its target before reading the source would have lost both text
    // and comment.
    EXPECT_EQ("# above\n", source.getNewLineComment());

    CYAMLSequence sequence;
    sequence.add(CYAMLScalar("a"));
    CYAMLSequence &sameSequence = sequence;
    sequence = sameSequence;
    EXPECT_EQ(1, sequence.size());
    CYAMLMap map;
    map.setValue("k", "v");
    CYAMLMap &sameMap = map;
    map = sameMap;
    EXPECT_EQ("k: v", map.getValue());

    // Through the test-object pointer: an empty pointer and a foreign
    // object are refused.
    EXPECT_EQ("Can not assign from an empty object pointer!",
              descriptionOf<IllegalArgumentException>([&] { target.assign(CTestObjectSPtr()); }));
    target.assign(CTestObjectSPtr(std::make_shared<CYAMLScalar>("other")));
    EXPECT_EQ("other", target.getValue());

    // A bool assigned from a plain scalar takes the scalar step first.
    CYAMLBool boolean(true);
    // The text is taken over before the bool step raises, so a caller who catches the exception
    // finds "plain" in the object.
    EXPECT_THROW(boolean.assign(CYAMLScalar("plain")), IllegalStateException);
    EXPECT_EQ("plain", boolean.getValue());
}

TEST(CYAMLObjectTest, ScalarsOrderByteWise)
{
    // Upper case comes first, as B is 42 hex and a is 61, and a prefix comes before the longer
    // text. The last entry starts with the byte C3, which sorts behind b only if bytes are
    // compared as unsigned.
    std::vector<CYAMLScalar> sorted = {CYAMLScalar("B"), CYAMLScalar("a"), CYAMLScalar("ab"),
                                       CYAMLScalar("b"), CYAMLScalar("\xC3\xA9")};
    for (size_t k = 0; k + 1 < sorted.size(); ++k) {
        // Both directions are checked, because an order that also held in reverse would be no
        // strict order.
        EXPECT_TRUE(sorted[k] < sorted[k + 1]) << k;
        EXPECT_FALSE(sorted[k + 1] < sorted[k]) << k;
    }
}

namespace {
// A test object outside the YAML classes, which gives the casts something to refuse.
struct FakeRecord : CTestObject {
    ETestObjType getTestObjType() const override { return ETestBase; }
    CTestObjectSPtr copy() const override { return std::make_shared<FakeRecord>(); }
    bool isEmpty() const override { return true; }
    std::string toString() const override { return ""; }
};
} // namespace

TEST(CYAMLObjectTest, CastsShareOwnershipAndRefuseOtherClasses)
{
    CTestObjectSPtr scalar = std::make_shared<CYAMLScalar>("s");
    CTestObjectSPtr record = std::make_shared<FakeRecord>();
    EXPECT_EQ(scalar.get(), CYAMLUtil::cto2cyo(scalar).get());
    // An empty pointer passes through as an empty pointer; the exception is kept for objects of
    // the wrong class.
    EXPECT_FALSE(CYAMLUtil::cto2cyo(CTestObjectSPtr()));
    EXPECT_EQ("dynamic_pointer_cast 'cto2cyo()' failed!",
              descriptionOf<IllegalStateException>([&] { CYAMLUtil::cto2cyo(record); }));
    EXPECT_EQ(record.get(), CYAMLUtil::cto2ctb<FakeRecord>(record).get());
    EXPECT_EQ("dynamic_pointer_cast 'cto2ctb()' failed!",
              descriptionOf<IllegalStateException>([&] { CYAMLUtil::cto2ctb<FakeRecord>(scalar); }));
    EXPECT_EQ("dynamic_pointer_cast 'cto2ctbl()' failed!",
              descriptionOf<IllegalStateException>([&] { CYAMLUtil::cto2ctbl<FakeRecord>(scalar); }));
    // An empty pointer counts as an instance, in line with the cast that lets it through.
    EXPECT_TRUE(CYAMLUtil::isInstanceOfCtb<FakeRecord>(CTestObjectSPtr()));
    EXPECT_TRUE(CYAMLUtil::isInstanceOfCtb<FakeRecord>(record));
    EXPECT_FALSE(CYAMLUtil::isInstanceOfCtbList<FakeRecord>(scalar));
}

TEST(CYAMLObjectTest, EventsFillAndAreFilledByScalars)
{
    CYAMLScalar scalar("v\xC3\xA9");
    scalar.setStyle(yaml::YAML_DOUBLE_QUOTED_SCALAR_STYLE);
    yaml::yaml_event_t event;
    scalar.initStartEvent(event);
    CYAMLScalar back(event);
    // Comes after back has read the event, since this call frees the event's memory. The checks
    // that follow therefore also show that back holds its own copy.
    yaml::yaml_event_delete(&event);
    EXPECT_TRUE(back.equalsData(scalar));
    EXPECT_TRUE(back.isDoubleQuoted());

    // Not valid UTF-8, so the engine cannot build an event from it.
    CYAMLScalar broken("\xFF");
    try {
        broken.initStartEvent(event);
        // Ends the test at once when the expected exception is missing.
        FAIL() << "no exception";
    } catch (const IOException &e) {
        EXPECT_EQ("CYAMLScalar::initStartEvent failed!", e.getDescription());
        // The data lists the arguments of the failed call, with a missing anchor written as NULL.
        // Searching for parts leaves the other entries open.
        EXPECT_NE(std::string::npos, e.getData().find("__anchor__: NULL"));
        EXPECT_NE(std::string::npos, e.getData().find("__quoedImplicit__: 1"));
    }
}
