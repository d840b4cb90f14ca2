// The script adapters over records' sections and standalone values.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "testspec/ctypeadapters.h"

using namespace velm;
using namespace velm::testrec;

namespace {
// Drives the map, sequence and scalar adapters in two settings: bound to a section of a record,
// where writes must show up in the record, and standing alone over a value of their own. Nested
// adapters share their value with the container they are put into, whereas assign copies. Most
// error tests run a table of actions against one shared adapter, then check that the refused calls
// left it as it was.
typedef CRecord R;

// Puts a blank after every item, the last included, so an empty item is visible as one more blank.
std::string items(const CSequenceAdapter &a)
{
    StrVector texts;
    a.getStrVector(texts);
    std::string out;
    for (const std::string &t : texts)
        out += t + " ";
    return out;
}

std::string keys(const CMapAdapter &a)
{
    // Filled beforehand to prove that getKeys replaces the contents; if it appended, the result
    // would start with "stale".
    StrVector k{"stale"};
    a.getKeys(k);
    std::string out;
    for (const std::string &t : k)
        out += t + " ";
    return out;
}
} // namespace

TEST(CTypeAdaptersTest, AMapAdapterIsAViewOfTheSection)
{
    auto r = std::make_shared<CRecord>();
    CMapAdapter map(r, R::E_SECTION_PARAMS, false);
    EXPECT_EQ(0, map.size());
    map.setValue("a", "1");
    EXPECT_EQ("1", r->getTagValue(R::E_SECTION_PARAMS, std::string("a")));
    EXPECT_TRUE(map.contains("a"));
    EXPECT_EQ("a", map.getKey(0));
    EXPECT_EQ(0, map.getKeyIndex("a"));
    EXPECT_EQ(-1, map.getKeyIndex("b"));

    // Over an unset section with isConst: nothing reaches the record.
    auto other = std::make_shared<CRecord>();
    // The last argument makes the adapter read-only. Reading an unset section through it gives
    // size 0, and neither reading nor the refused write may create the section.
    CMapAdapter view(other, R::E_SECTION_PARAMS, true);
    EXPECT_EQ(0, view.size());
    EXPECT_EQ("IllegalStateException", failureOf([&] { view.setValue("a", "1"); }).kind);
    EXPECT_FALSE(other->isSectionSet(R::E_SECTION_PARAMS));
    // Sub-record sections are not YAML values.
    EXPECT_EQ("IllegalArgumentException", failureOf([&] { CMapAdapter(r, R::E_SECTION_MIDDLE, false); }).kind);
    // A section of another kind fails in the value's own checks.
    CMapAdapter wrong(r, R::E_SECTION_ITEMS, false);
    EXPECT_EQ("This object is not a map. Type = 3", failureOf([&] { wrong.size(); }).message);
}

TEST(CTypeAdaptersTest, MapKeysAndComments)
{
    CMapAdapter map;
    map.setValue("a", "1");
    map.setValue("b", "2");
    // The list names keys to insert after, and absent ones are passed over: c lands behind a
    // although z does not exist. If none is found the key goes to the front, as d does next.
    EXPECT_TRUE(map.insertKey("c", {"a", "z"}));
    EXPECT_EQ("a c b ", keys(map));
    EXPECT_TRUE(map.insertKey("d", {"z"}));
    EXPECT_EQ("d a c b ", keys(map));
    EXPECT_FALSE(map.insertKey("a", {}));
    // With an empty list the existing key moves to the front: "d a c b" becomes "b d a c".
    EXPECT_TRUE(map.moveKey("b", {}));
    EXPECT_EQ("b d a c ", keys(map));
    EXPECT_FALSE(map.moveKey("q", {}));
    EXPECT_TRUE(map.removeEntry("d"));
    EXPECT_FALSE(map.removeEntry("d"));

    // Writing to an existing key keeps its position. The comments are passed without a line end
    // and are stored with one.
    map.setValue("a", "one", "# above a", "# after one");
    EXPECT_EQ("# above a\n", map.getComment(CTestBase::NEW_LINE_COMMENT, "a"));
    EXPECT_EQ("# after one\n", map.getComment(CTestBase::END_OF_LINE_COMMENT, "a"));
    EXPECT_EQ("b a c ", keys(map));
    // Renaming keeps both the place in the order and the comments. The new name must be free,
    // otherwise the pair already there would clash.
    map.renameKey("a", "A");
    EXPECT_EQ("b A c ", keys(map));
    EXPECT_EQ("# above a\n", map.getComment(CTestBase::NEW_LINE_COMMENT, "A"));
    EXPECT_EQ("Can not rename mapping key, because pair with the new key already exists!",
              failureOf([&] { map.renameKey("A", "b"); }).message);

    // A comment after a key whose value is a collection goes on the key.
    CSequenceAdapter seq;
    seq.add(-1, "x");
    map.setValue("s", seq);
    // Writing such a comment works, but reading it back by key asks the value, which is a sequence
    // and not a scalar, so the lookup fails while the serialized text still shows the comment.
    map.setComment("s", "", "# on key");
    EXPECT_EQ("This object is not a scalar. Type = 3",
              failureOf([&] { map.getComment(CTestBase::END_OF_LINE_COMMENT, "s"); }).message);
    // The comparison starts at the first entry and leaves out anything before it. The key c,
    // inserted without a value, is written as a bare "c:".
    EXPECT_EQ("b: 2\n# above a\nA: one # after one\nc:\ns: # on key\n- x\n",
              map.serialize().substr(map.serialize().find("b: 2")));

    // Entries are merged into the given map: b is overwritten and the unrelated keep survives.
    StrStrMap out{{"keep", "k"}, {"b", "old"}};
    CMapAdapter scalars;
    scalars.setValue("b", "2");
    scalars.getStrStrMap(out);
    EXPECT_EQ((StrStrMap{{"keep", "k"}, {"b", "2"}}), out);
    SFailure nonScalar = failureOf([&] { map.getStrStrMap(out); });
    EXPECT_EQ("Not all values are scalars! Key of non-scalar value: s", nonScalar.message);
    map.removeAll();
    EXPECT_EQ(0, map.size());
}

TEST(CTypeAdaptersTest, MapErrors)
{
    CMapAdapter map;
    map.setValue("a", "1");
    // All actions work on the same map, which must still hold only a after each of them; the
    // bounds data below relies on its size being 1.
    struct Case {
        const char *name;
        std::function<void()> action;
        const char *kind;
        const char *message;
    } cases[] = {
        {"getValue", [&] { map.getValue("x"); }, "IllegalArgumentException", "Key not found: x"},
        {"getComment", [&] { map.getComment(CTestBase::NEW_LINE_COMMENT, "x"); },
         "IllegalArgumentException", "Mapping key not found: x"},
        {"setComment", [&] { map.setComment("x", "", ""); }, "IllegalArgumentException", "Mapping key not found: x"},
        {"renameKey", [&] { map.renameKey("x", "y"); }, "IllegalArgumentException", "Mapping key not found: x"},
        {"getMapAdapter", [&] { map.getMapAdapter("x"); }, "IllegalArgumentException", "Mapping key not found: x"},
        {"nested of another kind", [&] { map.getSeqAdapter("a"); }, "IllegalArgumentException",
         "Object is not of type sequence (see CYAMLObject for enum)!"},
        {"map of a scalar", [&] { map.getMapAdapter("a"); }, "IllegalArgumentException",
         "Object is not of type mapping (see CYAMLObject for enum)!"},
        {"adapter under an existing key", [&] {
             // A plain string may overwrite an existing key, but an adapter may not, even an empty
             // one.
             CMapAdapter other;
             map.setValue("a", other);
         }, "IllegalArgumentException", "Map item with this key is already defined. Duplicates are not allowed!"},
        {"getKey past the end", [&] { map.getKey(1); }, "IndexOutOfBoundsException", "Map key index out of bounds!"},
        {"parse of no YAML", [&] { map.parse("a: [1"); }, "ParserException", nullptr},
    };
    for (const Case &c : cases) {
        SFailure failure = failureOf(c.action);
        EXPECT_EQ(c.kind, failure.kind) << c.name;
        // A null message means that only the kind of exception is fixed for this case.
        if (c.message != nullptr) {
            EXPECT_EQ(c.message, failure.message) << c.name;
        }
    }
    EXPECT_EQ((std::vector<std::string>{"index=1", "size=1"}), failureOf([&] { map.getKey(1); }).data);
    EXPECT_EQ("1", map.getValue("a")) << "unchanged";
}

TEST(CTypeAdaptersTest, SequenceOperations)
{
    // With one item present, -1 appends, 0 inserts in front, 1 equals the size and so appends too,
    // and 2 is out of bounds.
    struct Case {
        int index;
        const char *after;
    } adds[] = {{-1, "x new "}, {0, "new x "}, {1, "x new "}, {2, "IndexOutOfBoundsException"}};
    for (const Case &c : adds) {
        CSequenceAdapter seq;
        seq.add(-1, "x");
        SFailure failure = failureOf([&] { seq.add(c.index, "new"); });
        // The expected text is either the items or the exception kind, depending on whether the
        // call threw.
        EXPECT_EQ(c.after, failure.kind == "nothing thrown" ? items(seq) : failure.kind) << c.index;
    }
    CSequenceAdapter seq;
    seq.add(-1, "x");
    seq.add(-1, "y", "# above y", "# after y");
    EXPECT_EQ("# above y\n", seq.getComment(CTestBase::NEW_LINE_COMMENT, 1));
    EXPECT_EQ("# after y\n", seq.getComment(CTestBase::END_OF_LINE_COMMENT, 1));
    seq.setValue(0, "X", "# a", "# b");
    EXPECT_EQ("X", seq.getValue(0));
    EXPECT_EQ("# b\n", seq.getComment(CTestBase::END_OF_LINE_COMMENT, 0));
    // Empty texts remove the comments set just before.
    seq.setComment(0, "", "");
    EXPECT_EQ("", seq.getComment(CTestBase::NEW_LINE_COMMENT, 0));
    // Here -1 stands for the last item, so y goes and X stays.
    seq.remove(-1);
    EXPECT_EQ("X ", items(seq));
    // Growing pads with empty items: X plus two of them gives X followed by three blanks in the
    // joined text.
    seq.resize(3);
    EXPECT_EQ("X   ", items(seq));
    seq.resize(1);
    EXPECT_EQ(1, seq.size());

    // A map put into the sequence is shared, not copied.
    CMapAdapter map;
    // The map replaces the scalar at index 0 while still empty. Later writes are visible from both
    // sides, so k set outside and j set through the sequence add up to size 2.
    seq.setValue(0, map);
    map.setValue("k", "v");
    EXPECT_EQ("v", seq.getMapAdapter(0)->getValue("k"));
    seq.getMapAdapter(0)->setValue("j", "w");
    EXPECT_EQ(2, map.size());
    CSequenceAdapter inner;
    // Index -1 appends, which puts the inner sequence at 1. It is filled only afterwards and must
    // still be seen through the outer one.
    seq.setValue(-1, inner);
    inner.add(-1, "deep");
    EXPECT_EQ("deep", seq.getSeqAdapter(1)->getValue(0));
}

TEST(CTypeAdaptersTest, SequenceErrors)
{
    CSequenceAdapter seq;
    seq.add(-1, "x");
    CSequenceAdapter nested;
    // Leaves two items, a scalar at 0 and an empty sequence at 1. The cases depend on this: index
    // 2 is the first one past the end, and 1 has no scalar value to read.
    seq.setValue(-1, nested);
    struct Case {
        const char *name;
        std::function<void()> action;
        const char *kind;
        const char *message;
        // Compared in every case, also where the message is left open with null.
        std::vector<std::string> data;
    } cases[] = {
        {"getValue past the end", [&] { seq.getValue(2); }, "IllegalArgumentException",
         "Sequence index to large!", {"idx=2"}},
        {"getValue below 0", [&] { seq.getValue(-1); }, "IllegalArgumentException",
         "Sequence index to large!", {"idx=-1"}},
        {"getValue of a sequence", [&] { seq.getValue(1); }, "IllegalArgumentException",
         "This object is not a scalar. Type = 3", {"idx=1"}},
        {"setValue past the end", [&] { seq.setValue(5, "v"); }, "IllegalArgumentException",
         "Sequence index to large!", {"idx=5"}},
        {"setValue with comments past the end", [&] { seq.setValue(2, "v", "# n\n", "# e\n"); },
         "IllegalArgumentException", "Sequence index to large!", {"idx=2"}},
        {"getComment past the end", [&] { seq.getComment(CTestBase::NEW_LINE_COMMENT, 3); },
         "IllegalArgumentException", "Sequence index to large!", {"idx=3"}},
        {"setComment below 0", [&] { seq.setComment(-1, "", ""); }, "IndexOutOfBoundsException",
         "Can not set comment for index out of bounds!", {"index=-1", "actualSize=2"}},
        {"setComment past the end", [&] { seq.setComment(2, "", ""); }, "IllegalArgumentException",
         "Sequence index to large!", {"idx=2"}},
        {"adapter past the end", [&] {
             CSequenceAdapter other;
             seq.setValue(2, other);
         }, "IllegalArgumentException", nullptr, {"idx=2"}},
        {"remove past the end", [&] { seq.remove(2); }, "IllegalArgumentException",
         "Can't remove sequence items - the number of elements is less than the given index!",
         {"size=2", "idx=2"}},
        {"remove from nothing", [&] { nested.remove(0); }, "IllegalStateException",
         "Can not remove element from empty list!", {"index=0"}},
        {"map adapter of a scalar", [&] { seq.getMapAdapter(0); }, "IllegalArgumentException",
         "Object is not of type mapping (see CYAMLObject for enum)!", {"type=0"}},
        {"sequence adapter past the end", [&] { seq.getSeqAdapter(7); }, "IllegalArgumentException",
         nullptr, {"idx=7"}},
        {"negative size", [&] { seq.resize(-1); }, "IllegalArgumentException", nullptr, {"size=-1"}},
    };
    for (const Case &c : cases) {
        SFailure failure = failureOf(c.action);
        EXPECT_EQ(c.kind, failure.kind) << c.name;
        if (c.message != nullptr) {
            EXPECT_EQ(c.message, failure.message) << c.name;
        }
        EXPECT_EQ(c.data, failure.data) << c.name;
    }
    EXPECT_EQ(2, seq.size()) << "unchanged";
}

TEST(CTypeAdaptersTest, NoValueIsInsertedIntoItself)
{
    CSequenceAdapter seq;
    CMapAdapter map;
    // Builds the chain map, seq, inner. Since nested adapters share their value, putting an outer
    // one into an inner one would close a loop, and writing it would not end.
    map.setValue("s", seq);
    CSequenceAdapter inner;
    seq.setValue(-1, inner);
    struct Case {
        const char *name;
        std::function<void()> action;
    } cases[] = {
        {"sequence into itself", [&] { seq.setValue(-1, seq); }},
        {"map into itself", [&] { map.setValue("m", map); }},
        {"map into its own item", [&] { inner.setValue(-1, map); }},
        {"sequence into its item", [&] { inner.setValue(-1, seq); }},
        {"map into a nested adapter of its own", [&] { map.getSeqAdapter("s")->setValue(0, map); }},
    };
    for (const Case &c : cases) {
        SFailure failure = failureOf(c.action);
        EXPECT_EQ("IllegalArgumentException", failure.kind) << c.name;
        EXPECT_EQ("A YAML value can not be inserted into itself or into one of its own items!",
                  failure.message) << c.name;
    }
    // The sizes show that the check comes before any change: even the case that addresses the
    // existing index 0 leaves the inner sequence in place.
    EXPECT_EQ(1, map.size());
    EXPECT_EQ(1, seq.size());
    EXPECT_EQ(0, inner.size());
    // Writing stays finite.
    EXPECT_EQ("s:\n- []\n", map.serialize());
}

TEST(CTypeAdaptersTest, ParseAssignAndCompare)
{
    auto r = std::make_shared<CRecord>();
    CMapAdapter section(r, R::E_SECTION_PARAMS, false);
    auto parsed = std::make_shared<CMapAdapter>();
    parsed->parse("# about a\na: 1 # one\nb: 2\n");
    EXPECT_EQ(2, parsed->size());
    // Copies the parsed map into the section of the record, comments included.
    section.assign(parsed);
    EXPECT_EQ("1", r->getTagValue(R::E_SECTION_PARAMS, std::string("a")));
    EXPECT_EQ(" # one\n", r->getComment(R::E_SECTION_PARAMS, "a", CTestBase::END_OF_LINE_COMMENT));
    auto sectionCopy = std::make_shared<CMapAdapter>(r->getYAMLObj(R::E_SECTION_PARAMS, true));
    EXPECT_TRUE(sectionCopy->equalsData(parsed));
    // Changes the source after the assignment. The section must keep b at 2, so the two no longer
    // compare equal.
    parsed->setValue("b", "3");
    EXPECT_FALSE(sectionCopy->equalsData(parsed)) << "assign copied";
    // After parse the adapter no longer refers to the section.
    section.parse("z: 9\n");
    EXPECT_FALSE(r->containsMapEntry(R::E_SECTION_PARAMS, "z"));

    auto s1 = std::make_shared<CSequenceAdapter>();
    s1->add(-1, "a");
    auto s2 = std::make_shared<CSequenceAdapter>();
    s2->assign(s1);
    EXPECT_TRUE(s2->equalsData(s1));
    s1->setValue(0, "b");
    EXPECT_FALSE(s2->equalsData(s1));
    // Assigning an adapter to itself must not lose its contents. The item is still a, as the
    // change to b was made in s1 after the copy.
    s2->assign(s2);
    EXPECT_EQ("a", s2->getValue(0));
}

// Free YAML text: any nesting under a map at the root.
TEST(CTypeAdaptersTest, ParseTakesNestedYaml)
{
    CMapAdapter map;
    map.parse("# the limits\nlimits: {low: 1, high: 9} # inclusive\nnames: [a, [b, c]]\n"
              "deep:\n  x:\n    - {k: v}\n");
    // The keys must come in the order of the text, not sorted.
    StrVector order;
    map.getKeys(order);
    EXPECT_EQ((StrVector{"limits", "names", "deep"}), order);
    EXPECT_EQ("9", map.getMapAdapter("limits")->getValue("high"));
    // Index 1 of names is the inner list, and index 1 of that is c.
    EXPECT_EQ("c", map.getSeqAdapter("names")->getSeqAdapter(1)->getValue(1));
    EXPECT_EQ("v", map.getMapAdapter("deep")->getSeqAdapter("x")->getMapAdapter(0)->getValue("k"));
    EXPECT_EQ("# the limits\n", map.getComment(CTestBase::NEW_LINE_COMMENT, "limits"));

    // Text holding nothing but a comment is accepted as an empty map, and the earlier contents are
    // gone.
    map.parse("# only a comment\n");
    EXPECT_EQ(0, map.size());

    struct {
        const char *yaml;
        const char *kind;
        const char *message;
    } const refused[] = {
        {"[a, b]\n", "IllegalArgumentException", CMapAdapter::MSG_PARSE_NOT_A_MAP},
        {"- {a: 1}\n", "IllegalArgumentException", CMapAdapter::MSG_PARSE_NOT_A_MAP},
        {"a: 1\na: 2\n", "ParserException", nullptr},
        {"a: {b: [1}\n", "ParserException", nullptr},
    };
    // Gives the map known contents, so the loop can tell that a refused parse replaced nothing.
    map.parse("kept: 1\n");
    for (const auto &c : refused) {
        SCOPED_TRACE(c.yaml);
        SFailure failure = failureOf([&] { map.parse(c.yaml); });
        EXPECT_EQ(c.kind, failure.kind);
        if (c.message != nullptr) {
            EXPECT_EQ(c.message, failure.message);
        }
        EXPECT_EQ("1", map.getValue("kept")) << "a refused text leaves the adapter as it was";
    }
}

TEST(CTypeAdaptersTest, ScalarAdapter)
{
    auto r = std::make_shared<CRecord>();
    CScalarAdapter id(r, R::E_SECTION_ID, false);
    id.setValue("t1");
    id.setComment(CTestBase::END_OF_LINE_COMMENT, "# e");
    id.setComment(CTestBase::NEW_LINE_COMMENT, "# n");
    EXPECT_EQ("t1", r->getTagValue(R::E_SECTION_ID));
    EXPECT_EQ("# e\n", r->getComment(R::E_SECTION_ID, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT));
    EXPECT_EQ("# n\n", id.getComment(CTestBase::NEW_LINE_COMMENT));
    EXPECT_EQ("t1", id.toString());
    CScalarAdapter enabled(r, R::E_SECTION_ENABLED, false);
    // The text "yes" is taken as true, and the record sees it through its own boolean getter.
    // Words with no boolean meaning are refused.
    enabled.setValue("yes");
    EXPECT_TRUE(enabled.getBoolValue());
    EXPECT_EQ(E_TRUE, r->getBoolTagValue(R::E_SECTION_ENABLED));
    EXPECT_EQ("IllegalArgumentException", failureOf([&] { enabled.setValue("perhaps"); }).kind);
    CScalarAdapter mode(r, R::E_SECTION_MODE, false);
    mode.setValue("off");
    EXPECT_EQ(0, r->getEnumTagValue(R::E_SECTION_MODE));
    // As with the map adapter, binding to a section of another kind succeeds and the first write
    // fails.
    CScalarAdapter onMap(r, R::E_SECTION_PARAMS, false);
    EXPECT_EQ("Setting string value on map is not valid!", failureOf([&] { onMap.setValue("x"); }).message);
    CScalarAdapter onSeq(r, R::E_SECTION_ITEMS, false);
    EXPECT_EQ("Setting string value on sequence is not valid!", failureOf([&] { onSeq.setValue("x"); }).message);
    EXPECT_EQ("This object is not a bool. Type = 0", failureOf([&] { id.getBoolValue(); }).message);
    // Over an unset section a read-only scalar adapter gives empty text instead of throwing, but
    // writing is still refused.
    CScalarAdapter unset(std::make_shared<CRecord>(), R::E_SECTION_ID, true);
    EXPECT_EQ("", unset.getValue());
    EXPECT_EQ("IllegalStateException", failureOf([&] { unset.setValue("x"); }).kind);
}

TEST(CTypeAdaptersTest, APatternThatDoesNotCompileIsAnIllegalArgument)
{
    CSequenceAdapter patterns;
    patterns.add(-1, "a.*");
    patterns.add(-1, "b(");
    const CYAMLSequence &sequence = patterns.getYAMLObject()->getSequence();
    // The first pattern matches, so the search ends at index 0 and the broken second pattern does
    // no harm.
    EXPECT_EQ(0, sequence.findMatchingRegex("abc"));
    // This text fails the first pattern, so the search reaches "b(", whose open group does not
    // compile. The error names the pattern and its index 1.
    SFailure failure = failureOf([&] { sequence.findMatchingRegex("bcd"); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ((std::vector<std::string>{"regex=b(", "idx=1"}), failure.data);
}
