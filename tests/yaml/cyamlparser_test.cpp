/*
 * Tests how CYAMLParser turns text, taken from a string or from a file, into calls on a content
 * handler, and how failures come back to the caller. Where the raw events matter, a small handler
 * written here takes the place of the tree builder: one writes a line for each call it gets,
 * another throws at a chosen event. Other tests go through parseTree or a CYAMLReceiver and look
 * at the finished tree or at the ParserException. Positions in error texts count lines from 1 and
 * columns from 0, so a failure on the first character of a text reads Line: 1 and Col: 0.
 */
#include "yaml_tree_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <unistd.h>

using namespace velm;
using namespace velm::treesupport;
using velm::yaml::yaml_event_t;

namespace {

// Comes right after the error line in the text a string reader builds. Each doubled backslash
// prints as one character, which keeps the two arms of the arrow level.
const std::string BANNER = "\n----------------------^----------------------\n"
                           "---------------------/ \\---------------------\n"
                           "--------------------/   \\--------------------\n\n";

std::string scalarText(const yaml_event_t &event)
{
    // A scalar event may carry a null value pointer, and building a std::string from null is
    // undefined, so null becomes the empty text. The value is read up to its first NUL, so this
    // helper does not suit texts that contain one.
    return event.data.scalar.value ? reinterpret_cast<const char *>(event.data.scalar.value) : "";
}

std::string comment(const yaml::yaml_comment_t &comment)
{
    return yaml::emitsupport::commentString(comment);
}

// Writes one line per event it is handed, with the comments of scalars.
class Recorder : public IYAMLContentHandler {
public:
    // Kept in order of arrival, because the tests compare the whole list or pick entries by index.
    std::vector<std::string> lines;
    void streamStart(yaml::yaml_encoding_t) override { lines.push_back("+STR"); }
    void streamEnd() override { lines.push_back("-STR"); }
    void documentStart(int major, int minor, yaml::yaml_tag_directive_t *,
                       yaml::yaml_tag_directive_t *) override
    {
        lines.push_back("+DOC " + std::to_string(major) + "." + std::to_string(minor));
    }
    void documentEnd() override { lines.push_back("-DOC"); }
    void alias(const yaml_event_t &event) override
    {
        // An alias is recorded under its anchor name, not under the value it repeats: with "- &a
        // x" before it, "- *a" gives "=ALI a".
        lines.push_back("=ALI " + std::string(reinterpret_cast<const char *>(event.data.alias.anchor)) +
                        described(event));
    }
    void scalar(const yaml_event_t &event) override
    {
        lines.push_back("=VAL " + scalarText(event) + described(event));
    }
    void sequenceStart(const yaml_event_t &event) override
    {
        lines.push_back("+SEQ" + described(event));
    }
    void sequenceEnd() override { lines.push_back("-SEQ"); }
    void mappingStart(const yaml_event_t &event, size_t line) override
    {
        // The line arrives as a separate argument and is written as received, counted from 0,
        // unlike the lines in error texts.
        lines.push_back("+MAP " + std::to_string(line) + described(event));
    }
    void mappingEnd() override { lines.push_back("-MAP"); }

private:
    // Adds a part only for a comment that is not empty, so an event without comments keeps its
    // bare line. The comment text goes between the brackets unchanged, with its leading blanks and
    // its line feed: "a: 1  # one" gives "=VAL 1 EOL[  # one\n]".
    static std::string described(const yaml_event_t &event)
    {
        std::string text;
        if (!comment(event.new_line_comment).empty())
            text += " NL[" + comment(event.new_line_comment) + "]";
        if (!comment(event.end_of_line_comment).empty())
            text += " EOL[" + comment(event.end_of_line_comment) + "]";
        return text;
    }
};

std::vector<std::string> record(const std::string &text)
{
    // The parser is handed the recorder's address, so the recorder has to live through the parse.
    // Declared first, it is also destroyed after the parser.
    Recorder recorder;
    CYAMLParser parser;
    parser.setContentHandler(&recorder);
    parser.parseString(text);
    return recorder.lines;
}

// Only scalars and aliases, with their comments.
std::vector<std::string> scalarsOf(const std::string &text)
{
    std::vector<std::string> out;
    // The list returned by record() is a temporary, but the range-for keeps it alive for the whole
    // loop.
    for (const std::string &line : record(text))
        if (line.compare(0, 4, "=VAL") == 0 || line.compare(0, 4, "=ALI") == 0)
            out.push_back(line);
    return out;
}

// Creates a new file holding the content and returns its path. The caller removes the file;
// nothing here does.
std::string tempFile(const std::string &content)
{
    // mkstemp overwrites the six X characters in place, so the name has to be a writable array and
    // not a string literal.
    char name[] = "/tmp/velm_yaml_parser_XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // Only the unique name is wanted from mkstemp. The content is written through a stream that
    // opens the file again by name.
    close(fd);
    // Binary mode keeps CR, LF and NUL bytes as given, which the seek offsets and the line-end
    // cases rely on. The temporary stream is destroyed at the end of this statement, so the
    // content is flushed before the name is returned.
    std::ofstream(name, std::ios::binary) << content;
    return name;
}

} // namespace

TEST(CYAMLParserTest, StringErrorTextShowsTheInputWithACaretUnderTheFailure)
{
    // The same six blanks as the indentation of 6 passed to getErrorText below; the two have to
    // change together.
    const std::string I(6, ' ');
    // Builds the part put in after the failing line: the caret line, the indented error line and
    // the banner.
    auto block = [&](const std::string &marker, const std::string &problem) {
        return marker + "\n" + I + "Error: " + problem + BANNER;
    };
    // Line is passed counted from 0 and printed plus one, while column is printed as passed. The
    // caret has indentation + column - 1 blanks before it: column 5 gives 6 + 5 - 1 = 10, under
    // the "b" of "a: [b". Column 0 has nothing to subtract from and gives 6, the same as column 1.
    struct Case {
        const char *name;
        std::string text;
        uint32_t line, column;
        std::string expected;
    } cases[] = {
        {"caret under the fifth character of the first line", "a: [b\nc: d\n", 0, 5,
         "\n" + I + "---\n" + I + "a: [b\n" + block(std::string(10, ' ') + "^", "P") + I +
             "c: d\n" + I + "\n" + I + "---\n" + I + "[Line: 1  Col: 5]\n"},
        {"column 0 puts the caret at the indentation", "x\ny\n", 1, 0,
         "\n" + I + "---\n" + I + "x\n" + I + "y\n" + block(I + "^", "P") + I + "\n" + I +
             "---\n" + I + "[Line: 2  Col: 0]\n"},
        {"last line without a line feed gets the block after it", "k: v\nbad", 1, 2,
         "\n" + I + "---\n" + I + "k: v\n" + I + "bad" + block("\n" + std::string(7, ' ') + "^", "P") +
             "\n" + I + "---\n" + I + "[Line: 2  Col: 2]\n"},
        {"a line beyond the text", "k\n", 5, 1,
         "\n" + I + "---\n" + I + "k\n" + I + block("\n" + I + "^", "P") + "\n" + I + "---\n" +
             I + "[Line: 6  Col: 1]\n"},
    };
    for (Case &c : cases) {
        YamlStringReader reader(c.text);
        EXPECT_EQ(c.expected, reader.getErrorText(c.line, c.column, "P", 6)) << c.name;
    }
    const std::string fileName = tempFile("a");
    {
        YamlFileReader file(fileName, 0);
        EXPECT_EQ("[Line: 3  Col: 7]\nError: problem", file.getErrorText(2, 7, "problem", 6));
    }
    std::remove(fileName.c_str());
}

TEST(CYAMLParserTest, SyntaxErrorsNameLineAndColumn)
{
    struct Case {
        const char *text;
        const char *position;
        const char *problem;
    } cases[] = {
        {"a: [b, c\n", "[Line: 2  Col: 0]", "Cannot parse the input stream. did not find expected ',' or ']'"},
        {"a: 'open\n", "[Line: 2  Col: 0]", "Cannot scan the input stream. found unexpected end of stream"},
        {"a: b\n c: d\n", "[Line: 2  Col: 2]", "Cannot scan the input stream. mapping values are not allowed in this context"},
        {"- a\nb: c\n", "[Line: 2  Col: 2]", "Cannot parse the input stream. did not find expected '-' indicator"},
        {"a: \xff\n", "[Line: 1  Col: 3]", "Cannot read or decode the input stream. Invalid leading UTF-8 octet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseTree(c.text);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const ParserException &e) {
            EXPECT_EQ("YAML syntax error", e.getDescription());
            // The data also holds the excerpt of the input, so position, problem and caret are
            // each searched for instead of comparing the whole text.
            EXPECT_NE(std::string::npos, e.getData().find(c.position)) << e.getData();
            EXPECT_NE(std::string::npos, e.getData().find(std::string("Error: ") + c.problem))
                << e.getData();
            EXPECT_NE(std::string::npos, e.getData().find("^")) << e.getData();
        }
    }
}

// The reader decodes the input ahead of the scanner, so its failure is placed
// at the byte it refused, counted as the engine counts lines and columns; a
// file is read again from where its parse began.
TEST(CYAMLParserTest, ADecodingFailureIsPlacedAtItsByte)
{
    // Columns count characters, not bytes: in "c: h\xc3\xa9llo \xe9" the two-byte character counts
    // once, so the refused byte is at column 9, not 10. CR LF is one line end, a lone CR is one
    // too, and a byte order mark takes no column. The UTF-16 texts contain NUL bytes, so their
    // length of 20 is given explicitly; without it the string would end at the first NUL.
    struct Case {
        const char *name;
        std::string text;
        const char *position;
    } const cases[] = {
        {"Latin-1 byte after multi-byte characters", "a: 1\nb: 2\nc: h\xc3\xa9llo \xe9t\xe9\n", "[Line: 3  Col: 9]"},
        {"CR LF line ends", "a: 1\r\nb: \xff\r\n", "[Line: 2  Col: 3]"},
        {"lone CR line ends", "a: 1\rb: 2\r\xff\n", "[Line: 3  Col: 0]"},
        {"byte order mark", "\xef\xbb\xbf" "a: \xff\n", "[Line: 1  Col: 3]"},
        {"UTF-16LE with a lone low surrogate",
         std::string("\xff\xfe" "a\0:\0 \0" "1\0\n\0" "b\0:\0 \0" "\x00\xdc", 20), "[Line: 2  Col: 3]"},
        {"UTF-16BE with a lone low surrogate",
         std::string("\xfe\xff" "\0a\0:\0 \0" "1\0\n" "\0b\0:\0 " "\xdc\x00", 20), "[Line: 2  Col: 3]"},
        {"beyond the first chunks", "# " + std::string(200000, 'x') + "\nkey: \xe9\n", "[Line: 2  Col: 5]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix is exactly 5 bytes long, the offset at which the file parse below starts. If
        // the parse or the second reading began at byte 0, the open bracket would be seen and each
        // line number would be one too high.
        const std::string file = tempFile("x: [\n" + c.text);
        const std::function<void()> parses[] = {
            [&] { parseTree(c.text); },
            [&] {
                std::shared_ptr<CYAMLReceiver> receiver = std::make_shared<CYAMLReceiver>();
                CYAMLTestContentHandler handler(receiver);
                CYAMLParser parser;
                parser.setContentHandler(&handler);
                // Starting after the prefix puts a byte order mark at the first byte read, and
                // lines are counted from here, so the file has to give the same position as the
                // string.
                parser.parseFile(file, 5);
            },
        };
        for (const std::function<void()> &parse : parses) {
            try {
                parse();
                ADD_FAILURE() << "no exception";
            } catch (const ParserException &e) {
                EXPECT_NE(std::string::npos, e.getData().find("Cannot read or decode the input stream."))
                    << e.getData();
                // The data can include a line of 200000 characters, so only its beginning is
                // printed on a failure.
                EXPECT_NE(std::string::npos, e.getData().find(c.position)) << e.getData().substr(0, 2000);
            }
        }
        std::remove(file.c_str());
    }
}

// Fails on one event; names no node of its own.
class FailingHandler : public IYAMLContentHandler {
public:
    // Takes the text to fail at: a scalar's own text, or "alias", "[" or "{" for the start of the
    // other nodes. The scalar texts share this space, so a scalar reading "alias" would match as
    // well.
    explicit FailingHandler(std::string failAt) : m_failAt(std::move(failAt)) {}
    void streamStart(yaml::yaml_encoding_t) override {}
    void streamEnd() override {}
    void documentStart(int, int, yaml::yaml_tag_directive_t *, yaml::yaml_tag_directive_t *) override {}
    void documentEnd() override {}
    void alias(const yaml_event_t &) override { failIf("alias"); }
    void scalar(const yaml_event_t &event) override { failIf(scalarText(event)); }
    void sequenceStart(const yaml_event_t &) override { failIf("["); }
    void sequenceEnd() override {}
    void mappingStart(const yaml_event_t &, size_t) override { failIf("{"); }
    void mappingEnd() override {}

private:
    // Throws on each match, so the first matching event ends the parse. The exception carries no
    // position, which leaves the parser to add the one the test looks for.
    void failIf(const std::string &what)
    {
        if (what == m_failAt)
            throw VELM_EXC(IllegalArgumentException, "refused: " + what);
    }
    std::string m_failAt;
};

TEST(CYAMLParserTest, AHandlersFailureIsPlacedAtItsEvent)
{
    // The position is where the refused node starts: in "  c: bad" the value begins at column 5,
    // in "b: [1, 2]" the bracket is at column 3, and in "  - *x" the asterisk is at column 4.
    struct Case {
        const char *text;
        const char *failAt;
        const char *position;
    } const cases[] = {
        {"a: 1\nb:\n  c: bad\n", "bad", "[Line: 3  Col: 5]"},
        {"a: 1\nb: [1, 2]\n", "[", "[Line: 2  Col: 3]"},
        {"- 1\n- {k: v}\n", "{", "[Line: 2  Col: 2]"},
        {"a: &x 1\nb:\n  - *x\n", "alias", "[Line: 3  Col: 4]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        FailingHandler handler(c.failAt);
        CYAMLParser parser;
        parser.setContentHandler(&handler);
        try {
            parser.parseString(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const ParserException &e) {
            // The wrapper keeps the kind of the handler's exception, so this is not reported as a
            // YAML syntax error.
            EXPECT_EQ("Illegal argument", e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find(std::string("refused: ") + c.failAt)) << e.getData();
            EXPECT_NE(std::string::npos, e.getData().find(c.position)) << e.getData();
        }
    }
}

TEST(CYAMLParserTest, FailuresOfTheHandlerAreWrappedWithTheirCause)
{
    // The position is the refused node's own (a collection that is a
    // mapping's value: its key's), not where the reader stands.
    struct Case {
        const char *text;
        const char *description;
        const char *cause;
        const char *position;
    } cases[] = {
        {"- *nowhere\n", "Illegal argument", "Undefined anchor: nowhere", "[Line: 1  Col: 2]"},
        {"plain\n", "Illegal argument",
         "Standalone scalar not allowed. It should be member of mapping or sequence: plain", "[Line: 1  Col: 0]"},
        {"a: 1\na: 2\n", "Illegal argument", "Duplicate keys are not allowed in map!", "[Line: 2  Col: 3]"},
        {"--- [a]\n--- [b]\n", "Illegal state", "Yaml document may have only one root!", "[Line: 2  Col: 4]"},
        {"- !!map {a: 1}\n- [x, *a]\n", "Illegal argument", "Undefined anchor: a", "[Line: 2  Col: 6]"},
        {"a: [1]\nb: 0\na:\n  - 2\n\n", "Illegal argument", "Map item with this key is already defined.",
         "[Line: 3  Col: 0]"},
        {"a: [1]\r\nb: 0\r\na:\r\n  - 2\r\n", "Illegal argument", "Map item with this key is already defined.",
         "[Line: 3  Col: 0]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseTree(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const ParserException &e) {
            EXPECT_EQ(c.description, e.getDescription());
            // The cause text has to be found twice: alone through getCause, and again in the data
            // beside the position.
            EXPECT_NE(std::string::npos, e.getCause().find(c.cause)) << e.getCause();
            EXPECT_NE(std::string::npos, e.getData().find("__testSpecification__")) << e.getData();
            EXPECT_NE(std::string::npos, e.getData().find(c.cause)) << e.getData();
            EXPECT_NE(std::string::npos, e.getData().find(c.position)) << e.getData();
        }
    }
}

TEST(CYAMLParserTest, AScalarKeepsWhereItWasRead)
{
    // The quoted item starts at its opening quote: in "-   'y z'" that is column 4. The accessors
    // count like the error texts, lines from 1 and columns from 0.
    CYAMLObjectSPtr root = parseTree("a: 1\nb:\n- x\n-   'y z'\n");
    const CYAMLScalar &value = root->getMap().getValueRef("a")->getScalar();
    EXPECT_EQ(1u, value.getSourceLine());
    EXPECT_EQ(3u, value.getSourceColumn());
    const CYAMLSequence &items = root->getMap().getValueRef("b")->getSequence();
    EXPECT_EQ(4u, items.at(1).getSourceLine());
    EXPECT_EQ(4u, items.at(1).getSourceColumn());
    CYAMLScalar copy(items.at(1));
    EXPECT_EQ(4u, copy.getSourceLine());
    EXPECT_TRUE(copy.equalsData(CYAMLScalar("y z"))) << "the place is no part of the value";
    copy.setValue("w");
    // Lines start at 1, so 0 can mark a scalar that was not read from a text.
    EXPECT_EQ(0u, copy.getSourceLine()) << "a text set since was not read there";
    EXPECT_EQ(0u, CYAMLScalar("v").getSourceLine());
}

TEST(CYAMLParserTest, FileReaderFailuresAreIOExceptions)
{
    const std::string missing = "/tmp/velm_no_such_dir/none.yaml";
    // No handler is set, since opening fails before any event is due. The 2 is the system's
    // ENOENT, as the folder in the path does not exist.
    EXPECT_EQ("Can not open file with test specification!|  __data__:\n    __file__: " + missing +
                  "\n    __errno__: 2\n",
              failureOf<IOException>([&] { CYAMLParser().parseFile(missing); }));
    const std::string file = tempFile("a: 1\n");
    // The file exists and opens, so the negative offset is what fails, and the message names
    // seeking and not opening.
    std::string seek = failureOf<IOException>([&] { CYAMLParser().parseFile(file, -5); });
    EXPECT_EQ(0u, seek.find("Can not seek file with test specification!|")) << seek;
    EXPECT_NE(std::string::npos, seek.find("__seekPos__: -5"));
    // A folder is no file of text, not an empty text.
    std::string folder = failureOf<IOException>([&] { parseTree(""); CYAMLParser parser;
        std::shared_ptr<CYAMLReceiver> receiver = std::make_shared<CYAMLReceiver>();
        CYAMLTestContentHandler handler(receiver);
        parser.setContentHandler(&handler);
        parser.parseFile("/tmp"); });
    // Opening a folder for reading can succeed on POSIX systems, with the error showing only at
    // the read. The expected text reports it as a failure to open, with EISDIR as the error
    // number.
    EXPECT_EQ("Can not open file with test specification!|  __data__:\n    __file__: /tmp\n    __errno__: " +
                  std::to_string(EISDIR) + "\n",
              folder);
    std::remove(file.c_str());
}

TEST(CYAMLParserTest, FileParseStartsAtTheSeekPosition)
{
    const std::string file = tempFile("ignored: [\nkey: value\n");
    std::shared_ptr<CYAMLReceiver> receiver = std::make_shared<CYAMLReceiver>();
    CYAMLTestContentHandler handler(receiver);
    CYAMLParser parser;
    parser.setContentHandler(&handler);
    // "ignored: [" and its line feed take 10 + 1 = 11 bytes, so reading starts at "key". One byte
    // less would only add an empty line; starting at 0 would meet the open bracket.
    parser.parseFile(file, 11);
    EXPECT_EQ("key: value", receiver->getRoot()->getValue());
    std::remove(file.c_str());
}

TEST(CYAMLParserTest, EventsReachTheHandlerInOrder)
{
    // An empty text still opens and closes the stream, but holds no document.
    EXPECT_EQ((std::vector<std::string>{"+STR", "-STR"}), record(""));
    EXPECT_EQ((std::vector<std::string>{"+STR", "+DOC 1.1", "+SEQ", "=VAL a", "-SEQ", "-DOC",
                                        "-STR"}),
              record("%YAML 1.1\n--- [a]\n"));
    // Entries 0 and 1 are the stream and document starts, 2 is the outer mapping, 3 the key "k"
    // and 4 the inner mapping, which starts on the second line and so reports 1.
    std::vector<std::string> lines = record("k:\n  n: 1\n");
    EXPECT_EQ("+MAP 0", lines[2]);
    EXPECT_EQ("+MAP 1", lines[4]);
}

TEST(CYAMLParserTest, EveryCommentReachesAScalarInOrder)
{
    struct Case {
        const char *name;
        const char *text;
        // Lines above a node go to the next scalar as NL. A comment on the same line goes to the
        // last scalar before it as EOL, even past a closing bracket. Lines at the end of the file
        // have no next scalar and join the last one's EOL; a line feed leads them if that scalar
        // had no comment on its own line.
        std::vector<std::string> scalars;
    } cases[] = {
        {"lines above a key", "a: 1\n# above b\nb: 2\n",
         {"=VAL a", "=VAL 1", "=VAL b NL[# above b\n]", "=VAL 2"}},
        {"end of a value's line", "a: 1  # one\nb: 2\n",
         {"=VAL a", "=VAL 1 EOL[  # one\n]", "=VAL b", "=VAL 2"}},
        {"lines above a nested mapping reach its first key", "a:\n  # nested\n  b: 1\n",
         {"=VAL a", "=VAL b NL[  # nested\n]", "=VAL 1"}},
        {"two comment sources before one scalar are joined", "a:  # on a\n  # above b\n  b: 1\n",
         {"=VAL a EOL[  # on a\n]", "=VAL b NL[  # above b\n]", "=VAL 1"}},
        {"after a flow collection", "params: [1, 2]  # note\nnext: x\n",
         {"=VAL params", "=VAL 1", "=VAL 2 EOL[  # note\n]", "=VAL next", "=VAL x"}},
        {"after a flow mapping", "a: {x: 1} # c\nb: 2\n",
         {"=VAL a", "=VAL x", "=VAL 1 EOL[ # c\n]", "=VAL b", "=VAL 2"}},
        {"after an alias", "- &a x\n- *a # c\n- b\n",
         {"=VAL x", "=ALI a EOL[ # c\n]", "=VAL b"}},
        {"after a quoted item", "- x\n- 'q' # c\n- b\n",
         {"=VAL x", "=VAL q EOL[ # c\n]", "=VAL b"}},
        {"after an empty item", "- # empty\n- b\n", {"=VAL  EOL[ # empty\n]", "=VAL b"}},
        {"lines at the end of the file follow the last scalar", "a: 1\n# end\n  # more\n",
         {"=VAL a", "=VAL 1 EOL[\n# end\n  # more\n]"}},
        {"end of line and lines at the end", "a: 1 # c\n# end\n",
         {"=VAL a", "=VAL 1 EOL[ # c\n# end\n]"}},
        {"file header above the document start", "# header\n---\na: 1\n",
         {"=VAL a NL[# header\n]", "=VAL 1"}},
        {"block scalar header", "k: | # hdr\n  text\n", {"=VAL k", "=VAL text\n EOL[ # hdr\n]"}},
        {"line after a block scalar", "k: |\n  text\n# below\nn: 1\n",
         {"=VAL k", "=VAL text\n", "=VAL n NL[# below\n]", "=VAL 1"}},
    };
    // Comparing the full list also catches a comment that is given to two scalars or that ends up
    // on a collection, where scalarsOf would drop it.
    for (const Case &c : cases)
        EXPECT_EQ(c.scalars, scalarsOf(c.text)) << c.name;
}

TEST(CYAMLParserTest, AliasExpansionIsCapped)
{
    // Each alias repeats a 1 MB text: within the cap, then past it.
    std::string big(1024 * 1024, 'x');
    // The text itself hardly grows, as each alias line adds 5 bytes, while each one stands for 1
    // MiB in the tree.
    std::string text = "- &a " + big + "\n";
    for (int k = 0; k < 15; ++k)
        text += "- *a\n";
    EXPECT_EQ(16, parseTree(text)->getSequence().size());
    // Now 17 aliases. The test therefore only shows that the cap lies between 15 and 17 repeats of
    // this text, not its exact value.
    for (int k = 0; k < 2; ++k)
        text += "- *a\n";
    try {
        parseTree(text);
        FAIL() << "no exception";
    } catch (const ParserException &e) {
        EXPECT_EQ("Illegal argument", e.getDescription());
        EXPECT_NE(std::string::npos, e.getCause().find("Aliases expand to too much text!"));
    }
}
