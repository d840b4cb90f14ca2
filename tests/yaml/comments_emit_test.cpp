#include "emit_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velm {
namespace yaml {
namespace comments_emit_test {
namespace {

using namespace emitsupport;

yaml_event_t comment(yaml_event_t event, const std::string &newLine,
                     const std::string &endOfLine = std::string())
{
    return withComments(event, newLine, endOfLine);
}

struct PlacementCase {
    const char *name;
    std::vector<yaml_event_t> (*nodes)();
    const char *text;
    // Whether reading the text back gives every scalar the comments it was
    // emitted with; where it does not, the reader's own rules move them.
    bool sameCommentsWhenRead;
};

const PlacementCase PLACEMENT_CASES[] = {
    {"end of a block mapping value",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("k"), comment(scalar("v"), "", "  # c\n"),
                                          scalar("k2"), scalar("w"), mappingEnd()};
     },
     "k: v  # c\nk2: w\n", true},
    {"end of a block sequence item",
     [] {
         return std::vector<yaml_event_t>{sequenceStart(), comment(scalar("a"), "", "  # c\n"),
                                          scalar("b"), sequenceEnd()};
     },
     "- a  # c\n- b\n", true},
    {"block mapping key: its comment ends the line, the value with its own follows on the next",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), comment(scalar("k"), "", "  # k\n"),
                                          comment(scalar("v"), "", "  # v\n"), scalar("n"),
                                          scalar("w"), mappingEnd()};
     },
     "k:  # k\n  v  # v\nn: w\n", true},
    {"block mapping key: an empty value with a comment of its own is quoted on the next line",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), comment(scalar("k"), "", "  # k\n"),
                                          comment(scalar(""), "", "  # v\n"), scalar("n"),
                                          scalar("w"), mappingEnd()};
     },
     "k:  # k\n  ''  # v\nn: w\n", true},
    {"block mapping key: a comment alone ends the line after the value",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), comment(scalar("k"), "", "  # k\n"),
                                          scalar("v"), scalar("n"), scalar("w"), mappingEnd()};
     },
     "k: v  # k\nn: w\n", false},
    {"block mapping key with a block collection: right after the colon",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), comment(scalar("k"), "", "  # c\n"),
                                          sequenceStart(), scalar("a"), sequenceEnd(),
                                          mappingEnd()};
     },
     "k:  # c\n- a\n", true},
    {"new-line comment of two lines before a key",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("a"), scalar("1"),
                                          comment(scalar("b"), "# one\n# two\n"), scalar("2"),
                                          mappingEnd()};
     },
     "a: 1\n# one\n# two\nb: 2\n", true},
    {"new-line comment before a sequence item and before the end",
     [] {
         return std::vector<yaml_event_t>{sequenceStart(), scalar("a"),
                                          comment(scalar("b"), "  # before b\n"),
                                          comment(sequenceEnd(), "# at end\n")};
     },
     // Read back, the closing comment line follows the last scalar.
     "- a\n  # before b\n- b\n# at end\n", false},
    {"new-line comment of a block mapping value follows the colon",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("k"),
                                          comment(scalar("v"), "  # on v\n"), mappingEnd()};
     },
     "k:\n  # on v\n  v\n", true},
    {"new-line comment of a nested mapping",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("k"),
                                          comment(mappingStart(), "  # on m\n"), scalar("a"),
                                          scalar("b"), mappingEnd(), mappingEnd()};
     },
     "k:\n  # on m\n  a: b\n", false},
    {"complex block key: its comment ends the key's line",
     [] {
         return std::vector<yaml_event_t>{mappingStart(),
                                          comment(scalar(std::string(130, 'k')), "", "  # ck\n"),
                                          comment(scalar("v"), "", "  # cv\n"), mappingEnd()};
     },
     "? kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
     "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk  # ck\n: v  # cv\n",
     true},
    {"flow mapping: comment after the separating comma, then a new line",
     [] {
         return std::vector<yaml_event_t>{mappingStart(YAML_FLOW_MAPPING_STYLE), scalar("a"),
                                          comment(scalar("1"), "", "  # c1\n"), scalar("b"),
                                          scalar("2"), mappingEnd()};
     },
     "{a: 1,  # c1\n  b: 2}\n", false},
    {"flow mapping: new-line comments before keys, values and the end",
     [] {
         return std::vector<yaml_event_t>{mappingStart(YAML_FLOW_MAPPING_STYLE),
                                          comment(scalar("a"), "# na\n"),
                                          comment(scalar("1"), "# n1\n"),
                                          comment(scalar("b"), "# nb\n"), scalar("2"),
                                          comment(mappingEnd(), "# ne\n")};
     },
     "# na\n{a:\n# n1\n  1,\n# nb\n  b: 2\n# ne\n}\n", false},
    {"flow sequence: the comma stays on the item's line, the comment lines follow it",
     [] {
         return std::vector<yaml_event_t>{sequenceStart(YAML_FLOW_SEQUENCE_STYLE), scalar("a"),
                                          comment(scalar("b"), "# nb\n"), sequenceEnd()};
     },
     "[a,\n# nb\n  b]\n", true},
    {"document, stream and root comments",
     [] { return std::vector<yaml_event_t>{comment(scalar("r"), "# before\n", "  # after\n")}; },
     "# before\nr  # after\n...\n", true},
};

TEST(CommentPlacement, EachLayoutWritesTheCommentsInTheirPlaces)
{
    for (const PlacementCase &c : PLACEMENT_CASES) {
        SCOPED_TRACE(c.name);
        EventList emitted;
        for (const yaml_event_t &event : c.nodes())
            emitted.push(event);
        std::vector<yaml_event_t> nodes;
        for (const yaml_event_t &event : emitted.events()) {
            nodes.emplace_back();
            ASSERT_TRUE(copyEvent(event, &nodes.back()));
        }
        std::string problem;
        std::string text = emitDocument(nodes, &problem);
        EXPECT_EQ("", problem);
        EXPECT_EQ(c.text, text);

        EventList reread;
        ASSERT_TRUE(parseEvents(text, &reread, &problem)) << problem;
        moveCommentsToScalars(&reread);
        std::vector<std::string> expected{"+STR", "+DOC"};
        for (const std::string &line : contents(emitted))
            expected.push_back(line);
        expected.insert(expected.end(), {"-DOC", "-STR"});
        EXPECT_EQ(expected, contents(reread));
        if (c.sameCommentsWhenRead) {
            std::vector<ScalarComments> want = scalarComments(emitted);
            std::vector<ScalarComments> got = scalarComments(reread);
            EXPECT_TRUE(want == got) << text;
        }
    }
}

TEST(CommentPlacement, DocumentAndStreamComments)
{
    StringEmitter emitter;
    ASSERT_TRUE(emitter.emitAll({comment(streamStart(), "# stream\n"),
                                 comment(documentStart(false), "# doc\n"), scalar("a"),
                                 comment(documentEnd(false), "# docend\n"),
                                 comment(documentStart(false), "# second\n"), scalar("b"),
                                 documentEnd(), comment(streamEnd(), "# end\n")}));
    EXPECT_EQ("# stream\n# doc\n--- a\n# docend\n...\n# second\n--- b\n# end\n...\n",
              emitter.text());
}

// A comment never swallows what follows it on its line.
struct MendedCase {
    const char *name;
    std::vector<yaml_event_t> (*nodes)();
    const char *text;
};

const MendedCase MENDED_CASES[] = {
    {"key comment before a flow sequence value",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), comment(scalar("k"), "", "  # c\n"),
                                          sequenceStart(YAML_FLOW_SEQUENCE_STYLE), scalar("a"),
                                          scalar("b"), sequenceEnd(), mappingEnd()};
     },
     "k:  # c\n  [a, b]\n"},
    {"first key of a flow mapping with a comment",
     [] {
         return std::vector<yaml_event_t>{mappingStart(YAML_FLOW_MAPPING_STYLE),
                                          comment(scalar("a"), "", "  # c\n"), scalar("1"),
                                          mappingEnd()};
     },
     "{? a  # c\n  : 1}\n"},
    {"later key of a flow mapping with a comment",
     [] {
         return std::vector<yaml_event_t>{mappingStart(YAML_FLOW_MAPPING_STYLE), scalar("a"),
                                          scalar("1"), comment(scalar("b"), "", "  # cb\n"),
                                          scalar("2"), mappingEnd()};
     },
     "{a: 1, ? b  # cb\n  : 2}\n"},
    {"flow item after a pending comment",
     [] {
         return std::vector<yaml_event_t>{sequenceStart(YAML_FLOW_SEQUENCE_STYLE),
                                          comment(scalar("a"), "", "  # ca\n"), scalar("b"),
                                          sequenceEnd()};
     },
     "[a,  # ca\n  b]\n"},
    {"last flow item: the comment follows the closing bracket",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("k"),
                                          sequenceStart(YAML_FLOW_SEQUENCE_STYLE), scalar("a"),
                                          comment(scalar("b"), "", "  # cb\n"), sequenceEnd(),
                                          scalar("k2"), scalar("v2"), mappingEnd()};
     },
     "k: [a, b]  # cb\nk2: v2\n"},
    {"short new-line comment before a deeply indented key",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("a"), mappingStart(), scalar("b"),
                                          mappingStart(), scalar("c"), mappingStart(),
                                          comment(scalar("d"), "#\n"), scalar("1"), mappingEnd(),
                                          mappingEnd(), mappingEnd(), mappingEnd()};
     },
     "a:\n  b:\n    c:\n#\n      d: 1\n"},
    {"new-line comment before a root scalar after the document marker",
     [] { return std::vector<yaml_event_t>{comment(scalar("b"), "# c\n")}; },
     "# c\nb\n...\n"},
    {"new-line comment of a tagged value",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("k"),
                                          comment(scalar("v", YAML_ANY_SCALAR_STYLE,
                                                         "tag:yaml.org,2002:str", "x", false, false),
                                                  "# c\n"),
                                          mappingEnd()};
     },
     "k:\n# c\n  &x !!str v\n"},
    {"end-of-line comment of a literal scalar stays on its header line",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("k"),
                                          comment(scalar("line", YAML_LITERAL_SCALAR_STYLE), "", "  # c\n"),
                                          scalar("k2"), scalar("v"), mappingEnd()};
     },
     "k: |-  # c\n  line\nk2: v\n"},
    {"only the first line of a block scalar's end-of-line comment stays on its header line",
     [] {
         return std::vector<yaml_event_t>{
             mappingStart(), scalar("k"),
             comment(scalar("line", YAML_LITERAL_SCALAR_STYLE), "", " # c\n# below\n  # more\n"),
             mappingEnd()};
     },
     "k: |- # c\n  line\n# below\n # more\n"},
    {"an end-of-line comment that starts with a line feed goes below the block scalar",
     [] {
         return std::vector<yaml_event_t>{
             mappingStart(), scalar("k"),
             comment(scalar("line\n", YAML_FOLDED_SCALAR_STYLE), "", "\n# below\n"),
             mappingEnd()};
     },
     "k: >\n  line\n# below\n"},
    {"end-of-line comment of a folded item stays on its header line",
     [] {
         return std::vector<yaml_event_t>{sequenceStart(),
                                          comment(scalar("line\n", YAML_FOLDED_SCALAR_STYLE), "", "  # c\n"),
                                          scalar("x"), sequenceEnd()};
     },
     "- >  # c\n  line\n- x\n"},
    {"indented comment lines after a block scalar keep what indentation stays left of its content",
     [] {
         return std::vector<yaml_event_t>{sequenceStart(),
                                          scalar("\n\n# d\n", YAML_FOLDED_SCALAR_STYLE),
                                          comment(scalar("x"), "  # one\n  # two\n"),
                                          sequenceEnd()};
     },
     "- >2\n\n\n  # d\n # one\n # two\n- x\n"},
    {"a key's comment ends the key's line before a kept literal scalar",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), comment(scalar("k"), "", "  # key\n"),
                                          scalar("\n", YAML_LITERAL_SCALAR_STYLE),
                                          comment(scalar("n"), "  # next\n"), scalar("v"),
                                          mappingEnd()};
     },
     "k:  # key\n  |2+\n\n # next\nn: v\n"},
    {"comment lines after the collections that a block scalar closes",
     [] {
         return std::vector<yaml_event_t>{mappingStart(), scalar("a"), mappingStart(),
                                          scalar("lines"), scalar("x\n", YAML_LITERAL_SCALAR_STYLE),
                                          comment(mappingEnd(), "    # inner end\n"),
                                          comment(scalar("b"), "        # deep\n"), scalar("c"),
                                          mappingEnd()};
     },
     "a:\n  lines: |\n    x\n   # inner end\n   # deep\nb: c\n"},
};

TEST(CommentPlacement, CommentsNeverSwallowTheYamlAfterThem)
{
    for (const MendedCase &c : MENDED_CASES) {
        SCOPED_TRACE(c.name);
        EventList emitted;
        for (const yaml_event_t &event : c.nodes())
            emitted.push(event);
        std::vector<yaml_event_t> nodes;
        for (const yaml_event_t &event : emitted.events()) {
            nodes.emplace_back();
            ASSERT_TRUE(copyEvent(event, &nodes.back()));
        }
        std::string problem;
        std::string text = emitDocument(nodes, &problem);
        EXPECT_EQ("", problem);
        EXPECT_EQ(c.text, text);

        // The text reads back as the same nodes; the comments are all there.
        EventList reread;
        ASSERT_TRUE(parseEvents(text, &reread, &problem)) << problem;
        std::vector<std::string> expected{"+STR", "+DOC"};
        for (const std::string &line : contents(emitted))
            expected.push_back(line);
        expected.insert(expected.end(), {"-DOC", "-STR"});
        EXPECT_EQ(expected, contents(reread));
    }
}

TEST(CommentPlacement, PendingCommentIsReplacedOnlyAfterItWasWritten)
{
    std::string text = emitDocument(
        {sequenceStart(YAML_FLOW_SEQUENCE_STYLE), comment(scalar("a"), "", "  # a\n"),
         comment(scalar("b"), "", "  # b\n"), comment(scalar("c"), "", "  # c\n"), sequenceEnd()});
    EXPECT_EQ("[a,  # a\n  b,  # b\n  c]  # c\n", text);
}

} // namespace
} // namespace comments_emit_test
} // namespace yaml
} // namespace velm
