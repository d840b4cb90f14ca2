/*
 * Tests CYAMLSequence directly, without the parser: editing, index checks, text output, regex
 * lookup, copying and the const flag. Most tests build a sequence of scalars from a list of texts,
 * act on it, and read the texts back for comparison. Failing calls are compared by exception type
 * and often by the full message with its data, so the wording of those messages is part of what is
 * fixed here.
 */
#include "yaml/cyamlmap.h"
#include "yaml/cyamlsequence.h"
#include "yaml_tree_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using namespace velm;
using velm::treesupport::failureOf;

namespace {

// Each text becomes a scalar of its own, added in order; an empty list gives an empty sequence.
CYAMLSequence sequenceOf(const StrVector &texts)
{
    CYAMLSequence sequence;
    for (const std::string &text : texts)
        sequence.add(CYAMLScalar(text));
    return sequence;
}

StrVector textsOf(const CYAMLSequence &sequence)
{
    StrVector texts;
    sequence.getStrVector(texts);
    return texts;
}

} // namespace

TEST(CYAMLSequenceTest, EditingOperations)
{
    // An index of -1 appends in set and setValue, while insert appends at the index equal to the
    // size. Growing by resize fills the new places with scalars of empty text.
    struct Case {
        const char *name;
        std::function<void(CYAMLSequence &)> action;
        StrVector texts;
    } cases[] = {
        {"insert at the size appends", [](CYAMLSequence &s) { s.insert(2, CYAMLScalar("c")); },
         {"a", "b", "c"}},
        {"insert at the front", [](CYAMLSequence &s) { s.insert(0, CYAMLScalar("c")); },
         {"c", "a", "b"}},
        {"set -1 appends", [](CYAMLSequence &s) { s.set(-1, std::make_shared<CYAMLScalar>("c")); },
         {"a", "b", "c"}},
        {"setValue -1 appends", [](CYAMLSequence &s) { s.setValue(-1, "c"); }, {"a", "b", "c"}},
        {"setValue replaces the text", [](CYAMLSequence &s) { s.setValue(1, "c"); }, {"a", "c"}},
        {"remove", [](CYAMLSequence &s) { s.remove(0); }, {"b"}},
        {"resize up", [](CYAMLSequence &s) { s.resize(3); }, {"a", "b", ""}},
        {"resize to zero", [](CYAMLSequence &s) { s.resize(0); }, {}},
        {"clear", [](CYAMLSequence &s) { s.clear(); }, {}},
    };
    for (const Case &c : cases) {
        // A new sequence for each case, so the edits do not build on each other.
        CYAMLSequence sequence = sequenceOf({"a", "b"});
        c.action(sequence);
        EXPECT_EQ(c.texts, textsOf(sequence)) << c.name;
        EXPECT_EQ(static_cast<int>(c.texts.size()), sequence.size()) << c.name;
    }
}

TEST(CYAMLSequenceTest, BadIndexesAndSizesRaise)
{
    // Shared by all the cases below, whose lambdas hold it by reference. A call that changed it
    // before failing would alter the reported sizes and the final comparison.
    CYAMLSequence sequence = sequenceOf({"a", "b"});
    struct Case {
        std::function<void()> action;
        std::string expected;
    } indexCases[] = {
        {[&] { sequence.insert(3, CYAMLScalar("x")); },
         "Sequence index to large!|  __data__:\n    __index__: 3\n    __seqSize__: 2\n"},
        {[&] { sequence.insert(-1, CYAMLScalar("x")); },
         "Sequence index to large!|  __data__:\n    __index__: 4294967295\n    __seqSize__: 2\n"},
        {[&] { sequence.at(2); },
         "Sequence index to large!|  __data__:\n    __idx__: 2\n    __seqSize__: 2\n"},
        {[&] { sequence.at(-1); },
         "Sequence index to large!|  __data__:\n    __idx__: -1\n    __seqSize__: 2\n"},
    };
    // For insert, -1 is no request to append: it is reported as the unsigned 4294967295, which is
    // beyond the size of 2.
    for (const Case &c : indexCases)
        EXPECT_EQ(c.expected, failureOf<IndexOutOfBoundsException>(c.action));
    // Here a bad index counts as an illegal argument instead, so callers who catch by type have to
    // know which accessor they use. Null objects are refused by add and set in the same way.
    Case argumentCases[] = {
        {[&] { sequence.getObj(2); }, "invalid vector<T> subscript|  __data__:\n    __idx__: 2\n"},
        {[&] { sequence.getObj(-3); },
         "invalid vector<T> subscript|  __data__:\n    __idx__: -3\n"},
        {[&] { sequence.set(2, std::make_shared<CYAMLScalar>()); },
         "invalid vector<T> subscript|  __data__:\n    __idx__: 2\n"},
        {[&] { sequence.setValue(5, "x"); },
         "invalid vector<T> subscript|  __data__:\n    __idx__: 5\n"},
        {[&] { sequence.remove(2); },
         "Can't remove sequence items - the number of elements is less than the given "
         "index!|  __data__:\n    __size__: 2\n    __idx__: 2\n"},
        {[&] { sequence.remove(-1); },
         "Can't remove sequence items - the number of elements is less than the given "
         "index!|  __data__:\n    __size__: 2\n    __idx__: -1\n"},
        {[&] { sequence.add(CYAMLObjectSPtr()); }, "Can not add an empty object to a sequence!|"},
        {[&] { sequence.set(0, CYAMLObjectSPtr()); },
         "Can not set an empty object in a sequence!|"},
    };
    for (const Case &c : argumentCases)
        EXPECT_EQ(c.expected, failureOf<IllegalArgumentException>(c.action));
    EXPECT_EQ("Sequence size must not be negative!|  __data__:\n    __size__: -1\n",
              failureOf<IllegalSizeException>([&] { sequence.resize(-1); }));
    // After all the refused calls the content is still as it was built.
    EXPECT_EQ((StrVector{"a", "b"}), textsOf(sequence));
}

TEST(CYAMLSequenceTest, TextsAndNesting)
{
    EXPECT_EQ("a, b", sequenceOf({"a", "b"}).getValue());
    EXPECT_EQ("", CYAMLSequence().getValue());
    // A sequence turns into text by joining its items with ", ", but a map among the items makes
    // getValue throw, even an empty one. The type number in the message is that of the map.
    CYAMLSequence withMap = sequenceOf({"a"});
    withMap.add(std::make_shared<CYAMLMap>());
    EXPECT_EQ("This object is not a scalar. Type = 4|",
              failureOf<IllegalStateException>([&] { withMap.getValue(); }));

    CYAMLMap map;
    map.put(CYAMLScalar("k"), std::make_shared<CYAMLSequence>(sequenceOf({"x", "y"})));
    CYAMLMap inner;
    inner.setValue("i", "j");
    map.put(CYAMLScalar("m"), std::make_shared<CYAMLMap>(inner));
    // Within a map, nested sequences and maps are written without brackets, so "k: x, y, m: i: j"
    // does not show where the inner values end. The text is for reading and cannot be parsed back.
    EXPECT_EQ("k: x, y, m: i: j", map.getValue());
}

TEST(CYAMLSequenceTest, RegexMatchesTheWholeText)
{
    // The result is the index of the first expression that matches the whole text, or -1. "ma"
    // covers only the start of "main", so the search goes on to "m.*" at index 1; with "main" in
    // front, index 0 wins although both match.
    struct Case {
        StrVector expressions;
        const char *text;
        int index;
    } cases[] = {
        {{"ma", "m.*"}, "main", 1},
        {{}, "main", -1},
        {{"main", "m.*"}, "main", 0},
        {{"x+", "y"}, "main", -1},
        {{"te(s|x)t_[0-9]+"}, "test_12", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.index, sequenceOf(c.expressions).findMatchingRegex(c.text)) << c.text;
    // A pattern that does not compile is the system's error, so that scripts get
    // a documented kind.
    EXPECT_THROW(sequenceOf({"("}).findMatchingRegex("x"), IllegalArgumentException);
}

// Patterns meet texts of any length: a verdict, or the system's error where a
// pattern cannot run on the text, never an exhausted stack.
TEST(CYAMLSequenceTest, RegexOnLongTexts)
{
    // Long enough that a matcher which recurses once per character could run out of stack.
    const std::string longText(100000, 'a');
    // Covers a match, a mismatch that shows only at the end of the text, since "(a|b)*c" needs a
    // final "c", and a match by the second expression. The pattern with a back reference works on
    // 256 characters.
    struct Case {
        StrVector expressions;
        std::string text;
        int index;
    } const cases[] = {
        {{"(a|b)*"}, longText, 0},
        {{"b", "(a|b)*c"}, longText, -1},
        {{"x", "a(a|b)*"}, longText + "b", 1},
        {{"(a)\\1.*"}, std::string(256, 'a'), 0},
    };
    for (const Case &c : cases) {
        // Names a case by its last expression and the text's length, as the text itself would fill
        // the output.
        SCOPED_TRACE(c.expressions.back() + " / " + std::to_string(c.text.size()));
        EXPECT_EQ(c.index, sequenceOf(c.expressions).findMatchingRegex(c.text));
    }
    // The same back reference that works on 256 characters raises on 100000, so callers have to
    // expect an exception as well as an index.
    EXPECT_THROW(sequenceOf({"(a)\\1.*"}).findMatchingRegex(longText), IllegalArgumentException);
}

TEST(CYAMLSequenceTest, AssignmentAndCopiesAreDeepAssignContentShares)
{
    CYAMLSequence source = sequenceOf({"a", "b"});
    source.setStyle(1);
    CYAMLSequence copied(source);
    CYAMLSequence assigned;
    assigned = source;
    CTestObjectSPtr cloned = source.copy();
    CYAMLSequence shared;
    shared.assignContent(source);
    // Changed only after all the copies are made, so a copy that shares its items with the source
    // would show the new text.
    source.at(0).setValue("changed");
    // A plain pointer into the object that cloned owns, so cloned has to stay alive while it is
    // used.
    const CYAMLSequence *clone = static_cast<const CYAMLSequence *>(cloned.get());
    for (const CYAMLSequence *deep : std::vector<const CYAMLSequence *>{&copied, &assigned, clone}) {
        EXPECT_EQ("a", deep->at(0).getValue());
        EXPECT_EQ(1, deep->getStyle());
    }
    EXPECT_EQ("changed", shared.at(0).getValue());
    // assignContent takes over the items but not the style, so shared keeps the default 0 although
    // the source has 1.
    EXPECT_EQ(0, shared.getStyle());
    EXPECT_TRUE(assigned.equalsData(copied));
    // The styles are equal here; the changed first text is what makes the two differ.
    EXPECT_FALSE(assigned.equalsData(source));
}

TEST(CYAMLSequenceTest, RemoveAndResizeWorkOnConstSequences)
{
    CYAMLSequence sequence = sequenceOf({"a", "b", "c"});
    // The flag stops add, but not the three calls that take items away: the size goes from 3 to 2,
    // then 1, then 0. Code that relies on the flag to keep the items has to allow for that.
    sequence.setConst(true);
    sequence.remove(0);
    sequence.resize(1);
    sequence.clear();
    EXPECT_EQ(0, sequence.size());
    EXPECT_THROW(sequence.add(CYAMLScalar("x")), IllegalStateException);
}
