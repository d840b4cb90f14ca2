/*
 * Tests the receivers that build trees, maps and sequences from parser events. The parse runs from
 * CYAMLParser through a CYAMLTestContentHandler to a receiver, which fills a target shared with
 * the test or, for parseTree, yields a root object. What a receiver refuses reaches the test as a
 * ParserException whose cause holds the original message and its details. The tests cover key
 * order, aliases, comments, positions, and which nested shapes the map and sequence receivers
 * accept.
 */
#include "yaml_tree_support.h"

#include <gtest/gtest.h>

using namespace velm;
using namespace velm::treesupport;

namespace {

// Parses the text into a map or sequence through its own receiver used as
// the root.
template <class Receiver, class Target>
void parseInto(const std::string &text, const std::shared_ptr<Target> &target)
{
    // The empty first argument means there is no receiver above this one, so it has to take the
    // document's first event itself. The target is shared: the caller reads the result from its
    // own pointer after the parse.
    std::shared_ptr<Receiver> receiver =
        std::make_shared<Receiver>(ITestParserEventReceiverSPtr(), target);
    CYAMLTestContentHandler handler(receiver);
    CYAMLParser parser;
    parser.setContentHandler(&handler);
    parser.parseString(text);
}

// The cause text of the front end's wrapped failure, or what else happened.
template <class Action>
std::string causeOf(Action action)
{
    // Joins the description with the first line of the cause. The cause starts with two blanks, so
    // the expected texts have three after the colon. Without a line feed, find returns npos and
    // substr keeps the whole cause. Other exception types pass through and fail the test.
    try {
        action();
    } catch (const ParserException &e) {
        return e.getDescription() + ": " + e.getCause().substr(0, e.getCause().find('\n'));
    }
    // Matches none of the expected causes, so a case that does not throw shows up as an ordinary
    // mismatch.
    return "nothing thrown";
}

} // namespace

TEST(CYAMLReceiverTest, BuildsTheTreeInTheInputsKeyOrder)
{
    CYAMLObjectSPtr root = parseTree("z: 1\nseq:\n- a\n- [b, c]\nmap: {k: v, a: b}\nm: x\n");
    ASSERT_TRUE(root);
    const CYAMLMap &map = root->getMap();
    // The keys are deliberately out of alphabetical order; a sorted map would start with "m".
    EXPECT_EQ((StrVector{"z", "seq", "map", "m"}), map.getKeys());
    EXPECT_EQ("a, ", map.getValueRef("seq")->getSequence().at(0).getValue() + ", ");
    EXPECT_EQ("b, c", map.getValueRef("seq")->getSequence().getObj(1)->getValue());
    EXPECT_EQ("k: v, a: b", map.getValueRef("map")->getValue());
    // A text without a document leaves no root, so the pointer is null and has to be checked
    // before use.
    EXPECT_FALSE(parseTree(""));
    // Anchored scalars repeat through aliases; collections carry no comments.
    CYAMLObjectSPtr aliased = parseTree("# top\n- &a 1\n- *a\n");
    // The alias adds an item with the anchored value. The comment above the sequence goes to its
    // first scalar, not to the sequence.
    EXPECT_EQ("1, 1", aliased->getValue());
    EXPECT_FALSE(aliased->hasComment());
    EXPECT_EQ("# top\n", aliased->getSequence().at(0).getNewLineComment());
}

TEST(CYAMLReceiverTest, MapAndSequenceReceiversFillTheirTarget)
{
    CYAMLMapSPtr map = std::make_shared<CYAMLMap>();
    parseInto<CYAMLMapReceiver>("b: 1 # one\na: 2\n", map);
    // The order "b", "a" is that of the input, so this receiver keeps key order too.
    EXPECT_EQ("b: 1, a: 2", map->getValue());
    EXPECT_EQ(" # one\n", map->getValueRef("b")->getEndOfLineComment());

    CYAMLSequenceSPtr sequence = std::make_shared<CYAMLSequence>();
    parseInto<CYAMLSequenceReceiver>("[a, [b, [c]], d]", sequence);
    EXPECT_EQ(3, sequence->size());
    EXPECT_EQ("b", sequence->getObj(1)->getSequence().at(0).getValue());
    EXPECT_EQ("c", sequence->getObj(1)->getSequence().getObj(1)->getSequence().at(0).getValue());
    // The style value 1 is what a sequence written in brackets gets.
    EXPECT_EQ(1, sequence->getStyle()) << "flow";
}

TEST(CYAMLReceiverTest, TextsThatDoNotFitTheReceiverRaise)
{
    struct Case {
        const char *name;
        std::function<void()> action;
        // The two ways into a map differ in wording: the map receiver names the repeated key in
        // its message, while the tree's message does not. In the tree, a repeated key with a
        // collection as value gives yet another message. A second document is refused as an
        // illegal state, not as an illegal argument.
        const char *cause;
    } cases[] = {
        {"nested map", [] { parseInto<CYAMLMapReceiver>("a: {b: 1}\n", std::make_shared<CYAMLMap>()); },
         "Illegal argument:   __desc__: Nested maps are not allowed!"},
        {"sequence in a map",
         [] { parseInto<CYAMLMapReceiver>("a: [1]\n", std::make_shared<CYAMLMap>()); },
         "Illegal argument:   __desc__: No sequences allowed inside mapping!"},
        {"repeated key", [] { parseInto<CYAMLMapReceiver>("a: 1\na: 2\n", std::make_shared<CYAMLMap>()); },
         "Illegal argument:   __desc__: Duplicate keys are not allowed in map: a"},
        {"mapping in a sequence",
         [] { parseInto<CYAMLSequenceReceiver>("- a: 1\n", std::make_shared<CYAMLSequence>()); },
         "Illegal argument:   __desc__: Sequence of scalars expected, found mapping start!"},
        {"tree: repeated key", [] { parseTree("a: 1\nb: 2\na: 3\n"); },
         "Illegal argument:   __desc__: Duplicate keys are not allowed in map!"},
        {"tree: repeated collection key", [] { parseTree("a: [1]\na: [2]\n"); },
         "Illegal argument:   __desc__: Map item with this key is already defined. Duplicates are "
         "not allowed!"},
        {"tree: a second document", [] { parseTree("- a\n--- \n- b\n"); },
         "Illegal state:   __desc__: Yaml document may have only one root!"},
        {"map receiver: events after its end",
         [] { parseInto<CYAMLMapReceiver>("a: 1\n--- \nb: 2\n", std::make_shared<CYAMLMap>()); },
         "Illegal state:   __desc__: Yaml document may have only one root!"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.cause, causeOf(c.action)) << c.name;
}

// A sequence receiver given its section holds scalars only: a nested
// sequence is refused at its first, named by the section, the form the
// section takes, its index and where it starts; without a section it is kept.
TEST(CYAMLReceiverTest, ANestedSequenceInASectionOfScalarsIsRefusedWhereItStands)
{
    // The index counts items from 0, lines count from 1 and columns from 0: in "[a, [b, [c]], d]"
    // the inner bracket is item 1 at column 4. An empty nested sequence is refused as well, so the
    // check does not wait for content.
    const struct {
        const char *text;
        const char *cause;
    } cases[] = {
        {"[a, [b, [c]], d]", "__section__: tags\n    __expected__: a sequence of scalars\n    __index__: 1\n"
                             "    __startLine__: 1\n    __startCol__: 4\n"},
        {"- a\n- b\n- []\n", "__index__: 2\n    __startLine__: 3\n    __startCol__: 2\n"},
        {"- - a\n", "__index__: 0\n    __startLine__: 1\n    __startCol__: 2\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto sequence = std::make_shared<CYAMLSequence>();
        try {
            // The third argument names the section and turns the refusal on. parseInto leaves it
            // out, so this receiver is built by hand.
            auto receiver =
                std::make_shared<CYAMLSequenceReceiver>(ITestParserEventReceiverSPtr(), sequence, "tags");
            CYAMLTestContentHandler handler(receiver);
            CYAMLParser parser;
            parser.setContentHandler(&handler);
            parser.parseString(c.text);
            ADD_FAILURE() << "nothing thrown";
        } catch (const ParserException &e) {
            EXPECT_EQ("Illegal argument", e.getDescription());
            // Position 0 ties the message to the very start of the cause, so no other error can
            // come before it.
            EXPECT_EQ(0u, e.getCause().find("  __desc__: Nested sequence not allowed in section: tags\n"))
                << e.getCause();
            EXPECT_NE(std::string::npos, e.getCause().find(c.cause)) << e.getCause();
        }
    }
    // The counterpart without a section: the same "- - a" that is refused above is now stored as a
    // nested sequence.
    auto kept = std::make_shared<CYAMLSequence>();
    parseInto<CYAMLSequenceReceiver>("- - a\n", kept);
    EXPECT_EQ("a", kept->getObj(0)->getSequence().at(0).getValue());
}

TEST(CYAMLReceiverTest, DuplicateKeyNamesItsPosition)
{
    try {
        parseTree("a: 1\na: 2\n");
        FAIL() << "no exception";
    } catch (const ParserException &e) {
        // The range is that of the second value, not of the key: in "a: 2" the value starts at
        // column 3 and ends at 4, one past its last character.
        EXPECT_NE(std::string::npos,
                  e.getCause().find("__key__: a\n    __value__: 2\n    __startLine__: 2\n    "
                                    "__startCol__: 3\n    __endLine__: 2\n    __endCol__: 4\n"))
            << e.getCause();
    }
}

// A NUL written as an escape is part of the text: values, keys and the
// values of aliases keep it and all that follows, and it is written back as
// the escape. Cut at the NUL, a name "victim.xml\0.bak" read as victim.xml.
TEST(CYAMLReceiverTest, AnEscapedNulStaysInTheText)
{
    using namespace std::string_literals;
    // The C++ source writes a doubled backslash, so the YAML text contains a backslash and a zero.
    // Only the parser turns that escape into a NUL character; the input itself has none.
    CYAMLObjectSPtr root = parseTree("fileName: \"victim.xml\\0.bak\"\n"
                                     "anchored: &n \"a\\0\"\n"
                                     "alias: *n\n"
                                     "\"k\\0ey\": 1\n");
    ASSERT_TRUE(root);
    const CYAMLMap &map = root->getMap();
    // The s suffix keeps the full length of the literal. A plain literal would end at the NUL and
    // compare as "k", so the check would miss what it is here for.
    EXPECT_EQ((StrVector{"fileName", "anchored", "alias", "k\0ey"s}), map.getKeys());
    EXPECT_EQ("victim.xml\0.bak"s, map.getValueRef("fileName")->getValue());
    EXPECT_EQ("a\0"s, map.getValueRef("anchored")->getValue());
    EXPECT_EQ("a\0"s, map.getValueRef("alias")->getValue());
    // Looks for the escape inside double quotes, since plain or single-quoted YAML text would keep
    // the backslash as an ordinary character and read back differently.
    EXPECT_NE(std::string::npos, emitTree(*root).find("\"victim.xml\\0.bak\"")) << emitTree(*root);
}
