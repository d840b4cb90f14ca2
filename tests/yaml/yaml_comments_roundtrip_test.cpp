// Comments survive a parse into YAML values and a write back: every comment
// of the input comes back, in the input's order, attached so that a second
// round trip changes nothing.
#include "yaml_tree_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>

using namespace velm;
using namespace velm::treesupport;

namespace {

// One text to send through the round trip: name labels a failure through SCOPED_TRACE, and a row
// whose layout changes on the way, such as a flow sequence that comes back as a block sequence,
// spells out its output.
struct Case {
    const char *name;
    const char *input;
    // The output; the input itself when null.
    const char *output;
};

// Blanks before the # are part of what must come back. Flow collections are written as block ones,
// so a comment after the closing bracket lands on the last item's line: `params: [1, 2]  # note`
// gives `- 1`, then `- 2  # note` with both blanks. An alias is written as the value it stands
// for, so `*a # c` gives `x # c`. The `---` line goes, but a comment on a directive's line stays
// with its blank: `%YAML 1.1 # v` leaves ` # v`.
const Case CASES[] = {
    // The layouts of a test specification.
    {"comment lines above a key", "a: 1\n# about b\n  # indented\nb: 2\n", nullptr},
    {"end of a value's line", "a: 1  # one\nb: 2\n", nullptr},
    {"key before a nested mapping", "a:  # the a\n  b: 1\n", nullptr},
    {"lines above a nested mapping's first key", "a:\n  # nested\n  b: 1\n", nullptr},
    {"lines and end of line together", "a: 1 # one\n# own\nb: 2\n", nullptr},
    {"end of a sequence item's line", "- a # c\n- b\n", nullptr},
    {"lines above a sequence item", "s:\n- a\n# before b\n- b\n", nullptr},
    {"comment at the end of a nested mapping", "a:\n  b: 1\n  # end of a\nc: 2\n", nullptr},
    {"block scalar then a comment line", "a:\n  notes: |\n    text\n  # about b\n  b: 1\n",
     nullptr},
    {"comment line after a block scalar at the end", "notes: |\n  text\n# trailing\n", nullptr},
    {"folded scalar then an indented line", "a:\n  f: >\n    folded\n   # three\nb: 1\n",
     nullptr},
    {"key comment before the value's lines", "hr: # ranking\n  # above\n  value\n",
     "hr: # ranking\n  # above\n  value\n"},
    // The mended cases.
    {"after a flow sequence", "params: [1, 2]  # note\nnext: x\n",
     "params:\n- 1\n- 2  # note\nnext: x\n"},
    {"after a flow mapping", "a: {x: 1} # c\nb: 2\n", "a:\n  x: 1 # c\nb: 2\n"},
    {"after an alias", "- &a x\n- *a # c\n- b\n", "- &a x\n- x # c\n- b\n"},
    {"after a quoted item", "- x\n- 'q' # c\n- b\n", nullptr},
    {"after an empty item", "- # empty\n- b\n", nullptr},
    {"after an empty quoted item", "- ''  # empty quoted\n- b\n", nullptr},
    {"comment lines at the end of the file", "a: 1\n# end\n  # more\n", nullptr},
    {"end of line and lines at the end", "a: 1 # c\n# end 1\n  # end 2\n", nullptr},
    {"file header above the document start", "# header\n---\na: 1\n", "# header\na: 1\n"},
    {"comment line above a sequence item stays above it", "s:\n# above item\n- a: 1\n  b: 2\n",
     nullptr},
    {"comment line above a later item", "- a: 1\n# above second\n- b: 2\n", nullptr},
    {"block scalar header", "k: | # hdr\n  text\n", nullptr},
    {"key and value comments keep their order", "a: 'x' # c1\n# c2\nb: 2\n", nullptr},
    {"after a nested flow sequence item", "- [a, b] # c1\n- [c] # c2\n",
     "- - a\n  - b # c1\n- - c # c2\n"},
    {"comment inside a flow sequence", "a: [x,  # in flow\n  y]\n", "a:\n- x  # in flow\n- y\n"},
    {"directive comment", "%YAML 1.1 # v\n---\na: 1\n", " # v\na: 1\n"},
    {"comment lines before an empty value leave no line of blanks", "? 43\n#-4\n",
     "43:\n#-4\n"},
    {"key comment above a stripped folded value", "k: # on k\n  >-\n  v\n", nullptr},
    {"comment line below a stripped folded value", "a: >-\n  v\n# below\n", nullptr},
    {"a comment after comment lines never joins their last line", "- {k:\n  # one\n  } # two\n",
     "- k:\n  # one\n # two\n"},
    {"key and value comments on the value's line", "a: # c1\n  v # c2\nb: 1\n", nullptr},
    {"key and empty value comments", "a: # c1\n  '' # c2\nb: 1\n", nullptr},
    {"key and alias comments", "x: &x 1\na: # c1\n  *x # c2\nb: 1\n",
     "x: &x 1\na: # c1\n  1 # c2\nb: 1\n"},
    {"comment lines and an end-of-line comment keep their own lines",
     "s: [x,\n  # one\n  # two\n  y: ] # three\n", "s:\n- x\n  # one\n  # two\n- y: # three\n"},
    {"comment lines after a multi-line key's comment keep their order", "? F\n\n i #m\n#",
     "? ! 'F\n\n  i' #m\n:\n#\n"},
    {"comment lines after a key without value stay above the next key",
     "? a\n# above b\n? b\n# end\n", "a:\n# above b\nb:\n# end\n"},
    {"comment lines after an empty value stay above the next key", "a:\n\n# above b\nb: 1\n",
     nullptr},
    {"comment lines above an empty value with a comment stay above it",
     "? a\n# above\n:  # on the value\nb: 1\n", "a:\n# above\n  ! ''  # on the value\nb: 1\n"},
    {"comment lines between flow items follow the item's comment",
     "a: [x,  # one\n  # two\n  y]\n", "a:\n- x  # one\n  # two\n- y\n"},
};

} // namespace

TEST(YAMLCommentsRoundTrip, EveryCommentComesBackInOrderAndStays)
{
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.name);
        // An input that makes no tree gives an empty string here, so its row fails on the text
        // comparison below.
        const std::string once = roundTrip(c.input);
        EXPECT_EQ(c.output ? c.output : c.input, once);
        // This list comes from the parse events and not from the tree, so it holds whichever node
        // a comment was attached to. Output that no longer parses gives a single entry with the
        // problem, which then differs from the input's comments.
        EXPECT_EQ(commentLines(c.input), commentLines(once));
        // The first result is already in the emitter's layout, so a second trip must leave it
        // alone, also in the rows where the first one changed the input.
        EXPECT_EQ(once, roundTrip(once));
    }
}

// The comment after a key and the one after a literal or folded scalar's
// header stay on their lines, so that each stays with its key in its order.
TEST(YAMLCommentsRoundTrip, BlockScalarCommentsStayWithTheirKeys)
{
    struct BlockCase {
        const char *name;
        const char *input;
        // The output; the input itself when null.
        const char *output;
        // The comments of the key k and of its value, read from the input
        // and from the output alike, each line without its leading blanks:
        // key's end of line | key's lines | value's lines | value's end of
        // line.
        const char *comments;
    };
    // The folded row's two lines are one value, `folded text`, and come back on one line; `|-2`
    // comes back as `|2-`. Lines after the scalar go to the next key, so `# above n` is missing
    // from the expected comments of k, but with no key left `# end` joins the value's end-of-line
    // comment. In the last row the final ` #` is indented and therefore text of the scalar; it has
    // no line feed after it, so it is written under `|-`.
    const BlockCase cases[] = {
        {"literal", "k: # c1\n  | # c2\n  text\nn: 1\n", nullptr, "# c1\n|||# c2\n"},
        {"folded", "k: # c1\n  > # c2\n  folded\n  text\nn: 1\n",
         "k: # c1\n  > # c2\n  folded text\nn: 1\n", "# c1\n|||# c2\n"},
        {"keep", "k: # c1\n  |+ # c2\n  text\n\nn: 1\n", nullptr, "# c1\n|||# c2\n"},
        {"strip", "k: # c1\n  >- # c2\n  text\nn: 1\n", nullptr, "# c1\n|||# c2\n"},
        {"indentation indicator", "k: # c1\n  |2- # c2\n    text\nn: 1\n", nullptr,
         "# c1\n|||# c2\n"},
        {"indicators in the other order", "k: # c1\n  |-2 # c2\n    text\nn: 1\n",
         "k: # c1\n  |2- # c2\n    text\nn: 1\n", "# c1\n|||# c2\n"},
        {"only the key's comment", "k: # c1\n  |\n  text\nn: 1\n", nullptr, "# c1\n|||"},
        {"only the header's comment", "k: >- # c2\n  text\nn: 1\n", nullptr, "|||# c2\n"},
        {"comment lines between", "k: # c1\n  # above\n  | # c2\n  text\n", nullptr,
         "# c1\n||# above\n|# c2\n"},
        {"anchor and tag", "k: # c1\n  &a !t | # c2\n  text\nn: 1\n", nullptr,
         "# c1\n|||# c2\n"},
        {"comment lines after the scalar belong to the next key",
         "k: # c1\n  | # c2\n  text\n# above n\nn: 1\n", nullptr, "# c1\n|||# c2\n"},
        {"comment lines at the end", "k: # c1\n  | # c2\n  text\n# end\n", nullptr,
         "# c1\n|||# c2\n# end\n"},
        {"no blank before the header's comment", "k: #\n|# \n #", "k: #\n  |- # \n  #\n",
         "#\n|||# \n"},
    };
    // Drops the blanks at the start of each line, since input and output may indent a comment
    // differently: ` # c1` and `  # c1` both become `# c1`. Blanks further on stay, so the `# ` of
    // the last row keeps its trailing one.
    auto trimmed = [](const std::string &comment) {
        std::string out;
        bool lineStart = true;
        for (char c : comment) {
            // lineStart stays true here, so a whole run of blanks is dropped, not just the first.
            if (lineStart && c == ' ')
                continue;
            out += c;
            lineStart = c == '\n';
        }
        return out;
    };
    // Joins the four comments in the order given at BlockCase::comments. For `k: # c1`, `# above`,
    // `| # c2` the result is `# c1\n||# above\n|# c2\n`: the second field is empty because the
    // line in between belongs to the value and not to the key.
    auto commentsOf = [&trimmed](const CYAMLObjectSPtr &root) {
        const CYAMLMap &map = root->getMap();
        const CYAMLScalar &key = map.getKeyRef("k");
        const CYAMLObjectSPtr value = map.getValueRef("k");
        return trimmed(key.getEndOfLineComment()) + "|" + trimmed(key.getNewLineComment()) + "|" +
               trimmed(value->getNewLineComment()) + "|" + trimmed(value->getEndOfLineComment());
    };
    for (const BlockCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string once = roundTrip(c.input);
        EXPECT_EQ(c.output ? c.output : c.input, once);
        EXPECT_EQ(commentLines(c.input), commentLines(once));
        EXPECT_EQ(once, roundTrip(once));
        // The text alone cannot show which node holds a comment, so both trees are asked. One
        // expected string serves both, as a comment must not move between key and value even where
        // the text was rewritten. The temporary tree lives until the call is over, which keeps the
        // references taken inside commentsOf valid.
        EXPECT_EQ(c.comments, commentsOf(parseTree(c.input)));
        EXPECT_EQ(c.comments, commentsOf(parseTree(once)));
    }
}

// Comments set through the setters may hold text without a # and with line feeds. The emitter has
// to mark each line, or `- item` and `c: 3` would be read back as values.
TEST(YAMLCommentsRoundTrip, CommentsSetByScriptsCannotBecomeContent)
{
    CYAMLObjectSPtr root = parseTree("a: 1\nb: 2\n");
    CYAMLMap &map = root->getMap();
    // The line feed makes this two comment lines, written as `# x: injected` and `# - item` above
    // the key a.
    map.getKeyRef("a").setNewLineComment("x: injected\n- item");
    map.getValueRef("b")->setEndOfLineComment("c: 3");
    const std::string text = emitTree(*root);
    EXPECT_EQ("# x: injected\n# - item\na: 1\nb: 2 # c: 3\n", text);
    EXPECT_EQ(text, roundTrip(text));
    // Read back, the tree still has just its two keys, so none of the comment text became a value.
    EXPECT_EQ("a: 1, b: 2", parseTree(text)->getValue());
}

// Repeats one block with nine comments in different places until the text passes 100 KiB, so that
// order and attachment are checked over a long input. There is no expected text, as flow sequences
// and aliases are written differently from the input; the comments and the stability of the second
// trip are compared instead.
TEST(YAMLCommentsRoundTrip, LargeSpecificationKeepsAllItsComments)
{
    std::string text;
    // The size is tested before each block, so the last one is added whole and the text ends
    // somewhat above 102400 bytes. The number k keeps the keys and anchors distinct, as in
    // `test-0` with `&p0` and `test-1` with `&p1`.
    for (int k = 0; text.size() < 100 * 1024; ++k) {
        std::string id = std::to_string(k);
        text += "# test " + id + "\ntest-" + id + ":\n  id: t" + id + "  # identifier\n";
        text += "  func: [f" + id + ", [1, 2], rv]  # called\n  params:  # the parameters\n";
        text += "  - &p" + id + " 'p" + id + "'  # first\n  - *p" + id + "  # again\n";
        text += "  - # empty\n  - name: n\n    # the type\n    type: int\n";
        text += "  notes: |\n    line of " + id + "\n  # after the notes\n";
    }
    text += "# end of file\n";
    const std::string once = roundTrip(text);
    EXPECT_EQ(commentLines(text), commentLines(once));
    EXPECT_EQ(once, roundTrip(once));
}

// Runs the in.yaml of each suite folder through the same checks, leaving out the texts that cannot
// make one tree. The expected result is not stored anywhere: the input's own comments and a second
// trip are the measure.
TEST(YAMLCommentsRoundTrip, SuiteTextsThatMakeATreeKeepTheirComments)
{
    const std::string suite = std::string(VELM_SOURCE_DIR) + "/tests/fixtures/yaml-suite";
    DIR *folder = opendir(suite.c_str());
    ASSERT_NE(nullptr, folder) << "no suite at " << suite;
    std::vector<std::string> cases;
    while (dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.')
            cases.push_back(entry->d_name);
    closedir(folder);
    // readdir gives names in no fixed order; sorting makes the order of failures the same from run
    // to run.
    std::sort(cases.begin(), cases.end());
    size_t tried = 0;
    for (const std::string &id : cases) {
        std::ifstream in(suite + "/" + id + "/in.yaml", std::ios::binary);
        // A file named error marks a text that is meant to be rejected, so it has no tree to
        // write.
        if (!in || std::ifstream(suite + "/" + id + "/error"))
            continue;
        std::stringstream text;
        text << in.rdbuf();
        CYAMLObjectSPtr root;
        try {
            root = parseTree(text.str());
        } catch (const IException &) {
            continue; // not one tree of values: several documents, a root scalar...
        }
        // Without a value there is no node that could carry the comments.
        if (!root || root->isEmpty())
            continue;
        SCOPED_TRACE(id);
        ++tried;
        const std::string once = emitTree(*root);
        EXPECT_EQ(commentLines(text.str()), commentLines(once)) << once;
        EXPECT_EQ(once, roundTrip(once));
    }
    // Guards the skips above: if a parser change made most texts throw, the loop would pass
    // without checking them. At least 41 must get through.
    EXPECT_GT(tried, 40u);
}
