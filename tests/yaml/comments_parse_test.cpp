#include "event_notation.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velm::yaml;
using notation::ParseResult;
using notation::parseText;

namespace {

struct Placement {
    std::string event;
    std::string newLine;
    std::string endOfLine;

    bool operator==(const Placement &other) const
    {
        return event == other.event && newLine == other.newLine && endOfLine == other.endOfLine;
    }
};

std::ostream &operator<<(std::ostream &out, const Placement &placement)
{
    return out << "{" << placement.event << " | NL '" << placement.newLine << "' | EOL '"
               << placement.endOfLine << "'}";
}

// The events that carry a comment, with their comments.
std::vector<Placement> placements(const ParseResult &result)
{
    std::vector<Placement> out;
    for (const notation::ParsedEvent &event : result.events) {
        if (!event.newLineComment.empty() || !event.endOfLineComment.empty())
            out.push_back({event.line, event.newLineComment, event.endOfLineComment});
    }
    return out;
}

} // namespace

TEST(CommentsParseTest, EachLayoutPutsItsCommentsOnTheDocumentedEvent)
{
    struct Case {
        const char *name;
        const char *input;
        std::vector<Placement> expected;
    } cases[] = {
        {"end of line after a mapping value goes to the next key",
         "a: 1  # one\nb: 2\n", {{"=VAL :b", "", "  # one\n"}}},
        {"end of line after the last value goes to the mapping end", "a: b # c\n",
         {{"-MAP", "", " # c\n"}}},
        {"own line, indented, before a key", "a: 1\n    # four\nb: 2\n",
         {{"=VAL :b", "    # four\n", ""}}},
        {"two lines before the same token stay together in order",
         "a: 1\n# first\n  # second\nb: 2\n", {{"=VAL :b", "# first\n  # second\n", ""}}},
        {"first line of the input is a new-line comment", "# head\nkey: v\n",
         {{"+DOC", "# head\n", ""}}},
        {"comment only input", "# only\n", {{"-STR", "# only\n", ""}}},
        {"quoted scalar after a dash keeps its own comment", "- 'q' # c\n- b\n",
         {{"=VAL 'q", "", " # c\n"}}},
        {"alias after a dash keeps its own comment", "- &a x\n- *a # c\n- b\n",
         {{"=ALI *a", "", " # c\n"}}},
        {"plain sequence item comment arrives with the next item", "- a # c\n- b\n",
         {{"=VAL :b", "", " # c\n"}}},
        {"closed flow collection comment arrives with the next item", "- [x] # c\n- z\n",
         {{"=VAL :z", "", " # c\n"}}},
        {"lines before a nested collection go to its start", "a:\n  # nested\n  b: 1\n",
         {{"+MAP", "  # nested\n", ""}}},
        {"explicit key comment", "? a # k\n: b\n", {{"=VAL :b", "", " # k\n"}}},
        {"own line in a flow collection after a tab", "[a,\n\t# tab\n b]\n",
         {{"+DOC", " # tab\n", ""}}},
        {"new-line and end-of-line in one skip", "a: 1 # one\n# own\nb: 2\n",
         {{"=VAL :b", "# own\n", " # one\n"}}},
        {"block scalar header comment stays on its scalar", "k: | # hdr\n  text\n",
         {{"=VAL |text\\n", "", " # hdr\n"}}},
        {"directive comment goes to the document start", "%YAML 1.1 # v\n--- a\n",
         {{"+DOC ---", "", " # v\n"}}},
        {"hash inside scalars is not a comment", "a: 'x # y'\nb: c#d\n", {}},
        {"comment after a document end marker", "a\n... # end\n",
         {{"-STR", "", " # end\n"}}},
        {"non-ASCII comment text is kept whole", "a: 1 # \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\nb: 2\n",
         {{"=VAL :b", "", " # \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n"}}},
        {"CRLF line ends", "a: 1 # c\r\n# d\r\nb: 2\r\n", {{"=VAL :b", "# d\n", " # c\n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t chunk : {size_t(1), size_t(16384)}) {
            SCOPED_TRACE(chunk);
            ParseResult result = parseText(c.input, chunk);
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_EQ(c.expected, placements(result));
        }
    }
}

TEST(CommentsParseTest, TabBeforeCommentInBlockContextIsRefused)
{
    ParseResult result = parseText("a: '1'\n\t# c\n");
    EXPECT_FALSE(result.ok);
    EXPECT_STREQ("found character that cannot start any token", result.problem);
    EXPECT_EQ(1u, result.problemMark.line);
    EXPECT_EQ(0u, result.problemMark.column);
}

TEST(CommentsParseTest, FailingStepStillHandsOutItsComments)
{
    ParseResult result = parseText("a: 1\n# before\nb c\n");
    EXPECT_FALSE(result.ok);
    ASSERT_FALSE(result.events.empty());
    EXPECT_EQ("# before\n", result.events.back().newLineComment);
}

TEST(CommentsParseTest, LongCommentsAndIndentationGrowTheBuffers)
{
    std::string longText(40000, 'x');
    std::string blanks(20000, ' ');
    std::string input = "a: 1 #" + longText + "\n" + blanks + "#" + longText +
                        "\nb: 2\n" + std::string(1990, ' ') + "# near capacity\nc: 3\n";
    for (size_t chunk : {size_t(7), size_t(16384)}) {
        SCOPED_TRACE(chunk);
        ParseResult result = parseText(input, chunk);
        ASSERT_TRUE(result.ok) << result.error;
        std::vector<Placement> expected = {
            {"=VAL :b", blanks + "#" + longText + "\n", " #" + longText + "\n"},
            {"=VAL :c", std::string(1990, ' ') + "# near capacity\n", ""}};
        EXPECT_EQ(expected, placements(result));
    }
}

TEST(CommentsParseTest, EveryCommentOfALargeFileIsKeptAcrossRefills)
{
    // Comments of varying length and indentation spread over more than
    // 64 KB, so that refills of the 16 KB input buffer fall inside them and
    // inside the blanks before them.
    std::string input;
    std::string expectedAll;
    int comments = 0;
    for (int k = 0; input.size() < 200 * 1024; k++) {
        std::string key = "key" + std::to_string(k);
        std::string comment = "# note " + std::to_string(k) + std::string(k % 97, '-');
        switch (k % 5) {
        case 0:
            input += key + ": value " + std::to_string(k) + std::string(1 + k % 7, ' ') +
                     comment + "\n";
            expectedAll += std::string(1 + k % 7, ' ') + comment + "\n";
            comments++;
            break;
        case 1:
            input += std::string(k % 13, ' ') + comment + "\n" + key + ":\n  - a\n  - b\n";
            expectedAll += std::string(k % 13, ' ') + comment + "\n";
            comments++;
            break;
        case 2:
            input += key + ": [x, y]\n";
            break;
        default:
            input += key + ": 'text " + std::to_string(k) + "'\n";
            break;
        }
    }
    ASSERT_GT(input.size(), 64u * 1024u);
    for (size_t chunk : {size_t(1), size_t(4093), size_t(16384)}) {
        SCOPED_TRACE(chunk);
        ParseResult result = parseText(input, chunk);
        ASSERT_TRUE(result.ok) << result.error;
        std::string all;
        int count = 0;
        for (const notation::ParsedEvent &event : result.events) {
            // Within one event the end-of-line comment precedes the new-line
            // ones in the text.
            all += event.endOfLineComment + event.newLineComment;
            for (const std::string *text : {&event.endOfLineComment, &event.newLineComment})
                count += static_cast<int>(std::count(text->begin(), text->end(), '\n'));
        }
        EXPECT_EQ(comments, count);
        EXPECT_EQ(expectedAll, all);
    }
}
