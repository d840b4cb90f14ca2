/*
 * Checks the text that CYAMLEmitter writes and the exceptions it raises. A test hands its IEmitter
 * calls to written() or inDocument(), which run them on a new emitter over a string stream and
 * return the output for an exact comparison. A complete output needs startStream, startDocument,
 * the content, endDocument and endStream in this order; inDocument() adds the outer four. Failure
 * tests compare the result of failureOf, which is the description, a '|' and the exception's data,
 * and use destinations that refuse bytes.
 */
#include "yaml_tree_support.h"

#include "platform/platform.h"
#include "yaml/cfilestream.h"
#include "yaml/cstringstream.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace velm;
using namespace velm::treesupport;

namespace {

// A buffer that accepts a number of bytes and then refuses every write.
class FullDisk : public std::streambuf {
public:
    explicit FullDisk(size_t room) : m_room(room) {}

protected:
    // The class sets up no put area, so a byte written to the stream ends up here. Returning eof
    // makes the std::ostream on top set its badbit, the sign by which a writer can notice the
    // loss. not_eof keeps a success from looking like eof.
    int overflow(int c) override
    {
        // Tested before the decrement, because m_room is unsigned and would wrap from 0 to a huge
        // room.
        if (m_room == 0)
            return traits_type::eof();
        --m_room;
        return traits_type::not_eof(c);
    }

private:
    // Bytes still accepted; they are counted down, not stored.
    size_t m_room;
};

std::string written(const std::function<void(IEmitter &)> &calls)
{
    std::ostringstream out;
    CYAMLEmitter emitter(out);
    calls(emitter);
    // Read while the emitter still exists, so the text holds what it has handed over by then. The
    // calls have to end the stream themselves.
    return out.str();
}

} // namespace

TEST(CYAMLEmitterTest, InterfaceCallsBecomeYaml)
{
    struct Case {
        const char *name;
        std::function<void(IEmitter &)> calls;
        const char *text;
    } cases[] = {
        {"flow mapping",
         [](IEmitter &e) {
             e.mapStart(IEmitter::EYAML_FLOW_STYLE, true);
             // In a map the texts alternate between key and value: "a" and "1" make the first
             // pair, "b" and "2" the second.
             e.writeString("a");
             e.writeString("1");
             e.writeString("b");
             e.writeString("2");
             e.mapEnd();
         },
         "{a: 1, b: 2}\n"},
        {"block mapping with typed pairs",
         [](IEmitter &e) {
             e.mapStart(IEmitter::EYAML_BLOCK_STYLE);
             e.writeMappingPair("t", true);
             e.writeMappingPair("d", 2.5);
             e.writeMappingPair("n", static_cast<int64_t>(-3));
             // In C++ a string literal converts to bool more readily than to std::string. The
             // expected "s: text" shows that the call does not end in the bool form, which would
             // give "s: true".
             e.writeMappingPair("s", "text");
             // The pair with an empty scalar leaves no trace in the expected text, neither key nor
             // value.
             e.writeMappingPair("empty", CYAMLScalar(""));
             e.mapEnd();
         },
         "t: true\nd: 2.5\nn: -3\ns: text\n"},
        {"flow sequence",
         [](IEmitter &e) {
             e.sequenceStart(IEmitter::EYAML_FLOW_STYLE);
             e.writeString("x");
             e.writeString("y z");
             e.sequenceEnd();
         },
         "[x, y z]\n"},
    };
    for (const Case &c : cases) {
        std::string text = written([&](IEmitter &e) {
            e.startStream();
            e.startDocument(true);
            c.calls(e);
            e.endDocument(true);
            e.endStream();
        });
        EXPECT_EQ(c.text, text) << c.name;
    }
}

TEST(CYAMLEmitterTest, IndentOnlyAtRealLineStartsWhateverTheBlocks)
{
    // Long enough that the engine hands its output over in several blocks,
    // some of them ending inside a line.
    CYAMLMap map;
    // The values are 4 to 40 characters long, so a block can end at any place in a line. Where k
    // is a multiple of 37 the value is " end", whose leading space calls for quotes.
    for (int k = 0; k < 3000; ++k)
        map.setValue("key" + std::to_string(k), std::string(k % 37, 'v') + " end");
    map.getKeyRef("key5").setNewLineComment("# five\n");
    std::ostringstream out;
    CYAMLEmitter emitter(out);
    emitter.setIndent("// ");
    // Starts the count at 0, so that the final number can be compared with the lines counted
    // below.
    emitter.setLineNumber(0);
    emitter.startStream("/*#\n");
    emitter.startDocument(true);
    emitter.write(map);
    emitter.endDocument(true);
    emitter.endStream();
    std::string text = out.str();
    ASSERT_EQ(0u, text.find("/*#\n"));
    // Cuts off the 4 characters of the header line. It has no indent although one is set, and the
    // emitter's line number leaves it out.
    std::istringstream lines(text.substr(4));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(0u, line.find("// ")) << line;
        // The search starts behind the proper indent. A second one would mean that the start of a
        // block was taken for the start of a line.
        EXPECT_EQ(std::string::npos, line.find("// ", 1)) << line;
        ++count;
    }
    EXPECT_EQ(count, emitter.getLineNumber());
    EXPECT_EQ(CYAMLMap().getValue(), "");
}

TEST(CYAMLEmitterTest, FailuresRaiseFamilyExceptions)
{
    // An empty stream pointer is refused by the constructor. The extra parentheses around
    // IStreamSPtr() are needed, as the line would otherwise declare a function and construct
    // nothing.
    EXPECT_EQ(std::string(IEmitter::MSG_NO_STREAM) + "|",
              failureOf<IllegalArgumentException>([] { CYAMLEmitter emitter((IStreamSPtr())); }));
    EXPECT_EQ("This method is not (yet) supported for YAML format!|",
              failureOf<NoSuchMethodException>([] {
                  std::ostringstream out;
                  CYAMLEmitter(out).writeText("x");
              }));
    std::string endDocument = failureOf<IOException>([] {
        std::ostringstream out;
        CYAMLEmitter emitter(out);
        emitter.startStream();
        // No document is open here, so ending one has to fail.
        emitter.endDocument(true);
    });
    // Compares the beginning alone, because the rest of the message is left open.
    EXPECT_EQ(0u, endDocument.find("Emitter end document error: ")) << endDocument;
    EXPECT_EQ("A YAML emitter writes one stream only!|", failureOf<IllegalStateException>([] {
                  std::ostringstream out;
                  CYAMLEmitter emitter(out);
                  emitter.startStream();
                  emitter.startStream();
              }));
    // Output that does not reach its destination, without a failed call of
    // the system.
    std::string lost = failureOf<SystemException>([] {
        // The document takes 34 bytes and the disk has room for 10. No endStream follows, so the
        // failure has to come out by endDocument at the latest.
        FullDisk disk(10);
        std::ostream out(&disk);
        CYAMLEmitter emitter(out);
        emitter.startStream();
        emitter.startDocument(true);
        emitter.write(*parseTree("key: a value longer than the room\n"));
        emitter.endDocument(true);
    });
    // The expected failure when no system call went wrong: code 0 and its text. An errno left over
    // from earlier work would show up here as another number.
    const std::string noCode = std::string(IEmitter::MSG_OUTPUT_FAILED) + "|  __data__:\n" +
                               "    __sysE__: " + platform::errnoText(0) + "\n    __sysC__: 0\n";
    EXPECT_EQ(noCode, lost);
    // The 11 bytes of the header meet a room of 3, so startStream itself has to report the loss
    // and not leave it to a later call.
    EXPECT_EQ(noCode, failureOf<SystemException>([] {
                  FullDisk disk(3);
                  std::ostream out(&disk);
                  CYAMLEmitter(out).startStream("/*# header\n");
              }));
    // Foreign is a scalar by class but reports another type number. The cast to the base class
    // makes the write depend on that number, which ends up in the message as 5.
    std::string unknown = failureOf<IllegalStateException>([] {
        struct Foreign : CYAMLScalar {
            ETestObjType getTestObjType() const override { return ETestBase; }
            ETestObjType getType() const override { return ETestBase; }
        } foreign;
        std::ostringstream out;
        CYAMLEmitter emitter(out);
        emitter.write(static_cast<const CYAMLObject &>(foreign));
    });
    EXPECT_EQ("Unknown YAML object type: 5|", unknown);
}

// /dev/full takes the open and refuses every byte with ENOSPC, as a full
// disk does; the emitter reports the system's code with its failure.
TEST(CYAMLEmitterTest, AFileThatRefusesTheOutputGivesTheSystemsError)
{
    // The error must be the same with and without an indent.
    for (const char *indent : {"", "    "}) {
        SCOPED_TRACE(std::string("indent '") + indent + "'");
        auto file = std::make_shared<CFileStream>("/dev/full");
        CYAMLEmitter emitter(file);
        emitter.setIndent(indent);
        try {
            emitter.startStream();
            emitter.startDocument(true);
            emitter.mapStart(IEmitter::EYAML_BLOCK_STYLE);
            // More than the engine and the file stream keep before writing.
            for (int k = 0; k < 4000; ++k)
                emitter.writeMappingPair("key" + std::to_string(k), std::string("a value"));
            // The loop has by now written 66890 bytes of YAML: 4000 times 13 fixed characters,
            // plus 14890 digits in the keys.
            emitter.mapEnd();
            emitter.endDocument(true);
            // Reached when nothing was thrown. ADD_FAILURE does not leave the test, so the second
            // indent is still tried.
            ADD_FAILURE() << "the lost output went unreported";
        } catch (const SystemException &e) {
            EXPECT_EQ(IEmitter::MSG_OUTPUT_FAILED, e.getDescription());
            EXPECT_EQ(static_cast<DWORD>(ENOSPC), e.getErrorCode());
        } catch (const IException &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(CYAMLEmitterTest, WritesIntoAStringStream)
{
    CStringStreamSPtr stream = std::make_shared<CStringStream>();
    {
        CYAMLEmitter emitter(stream);
        emitter.startStream();
        emitter.startDocument(true);
        // The sequence is read in flow style but expected in block style, one item to a line.
        emitter.write(*parseTree("a: [1, 2]\n"));
        emitter.endDocument(true);
        emitter.endStream();
    }
    // The emitter is gone at this point; the test's own shared pointer keeps the stream alive.
    EXPECT_EQ("a:\n- 1\n- 2\n", stream->getString());
}

namespace {

std::string inDocument(const std::function<void(IEmitter &)> &calls)
{
    return written([&](IEmitter &e) {
        e.startStream();
        e.startDocument(true);
        calls(e);
        e.endDocument(true);
        e.endStream();
    });
}

} // namespace

// Texts without bytes that matter to the style take a shorter analysis than
// the others; both must choose what the characters allow.
TEST(CYAMLEmitterTest, PlainTextsTakeTheStyleTheirCharactersAllow)
{
    struct Case {
        // A text with a tab or bell needs double quotes, since no other style has escapes. A line
        // break fits single quotes as a blank line, because a single break would be read back as a
        // space. In "a \nb" folding would drop the space before the break, so that text is escaped
        // too.
        const char *text;
        // As a block value, "a:b" and "a#b" stay plain: a colon counts when a space follows, a '#'
        // when a space precedes.
        const char *asValue;
        // Inside brackets the characters , [ ] and : have a meaning of their own, so "a,b" is
        // quoted here but plain as a block value.
        const char *asFlowItem;
    } cases[] = {
        {"plain", "k: plain\n", "[plain]\n"},
        {"two words", "k: two words\n", "[two words]\n"},
        {"a,b", "k: a,b\n", "['a,b']\n"},
        {"a:b", "k: a:b\n", "['a:b']\n"},
        {"a: b", "k: 'a: b'\n", "['a: b']\n"},
        {"a#b", "k: a#b\n", "[a#b]\n"},
        {"a #b", "k: 'a #b'\n", "['a #b']\n"},
        {"a[0]", "k: a[0]\n", "['a[0]']\n"},
        {"-x", "k: -x\n", "[-x]\n"},
        {"- x", "k: '- x'\n", "['- x']\n"},
        {"---", "k: '---'\n", "['---']\n"},
        {"...", "k: '...'\n", "['...']\n"},
        {".5", "k: .5\n", "[.5]\n"},
        {"*ref", "k: '*ref'\n", "['*ref']\n"},
        {"x ", "k: 'x '\n", "['x ']\n"},
        {" x", "k: ' x'\n", "[' x']\n"},
        {"tab\there", "k: \"tab\\there\"\n", "[\"tab\\there\"]\n"},
        {"bell\a", "k: \"bell\\a\"\n", "[\"bell\\a\"]\n"},
        {"a\nb", "k: 'a\n\n  b'\n", "['a\n\n    b']\n"},
        {"a \nb", "k: \"a \\nb\"\n", "[\"a \\nb\"]\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.asValue, inDocument([&](IEmitter &e) {
                      e.mapStart(IEmitter::EYAML_BLOCK_STYLE);
                      e.writeString("k");
                      e.writeString(c.text);
                      e.mapEnd();
                  }))
            << c.text;
        EXPECT_EQ(c.asFlowItem, inDocument([&](IEmitter &e) {
                      e.sequenceStart(IEmitter::EYAML_FLOW_STYLE);
                      e.writeString(c.text);
                      e.sequenceEnd();
                  }))
            << c.text;
        // A bare scalar object is written as the same text.
        EXPECT_EQ(c.asValue, inDocument([&](IEmitter &e) {
                      e.mapStart(IEmitter::EYAML_BLOCK_STYLE);
                      e.write(CYAMLScalar("k"));
                      e.write(CYAMLScalar(c.text));
                      e.mapEnd();
                  }))
            << c.text;
    }
}

// The first node of a collection waits until the emitter knows whether the
// collection is empty; the caller's text may be gone by then.
TEST(CYAMLEmitterTest, TextsThatWaitAreTheEmittersOwnCopies)
{
    std::string text = inDocument([](IEmitter &e) {
        e.mapStart(IEmitter::EYAML_BLOCK_STYLE);
        std::string key = "first";
        e.writeString(key);
        // Has the same length as "first", so the string can reuse its memory. An emitter that kept
        // a pointer would then write XXXXX.
        key.assign("XXXXX");
        CYAMLScalar value("one");
        e.sequenceStart(IEmitter::EYAML_FLOW_STYLE);
        e.write(value);
        // Changes the object already written as the first item; a kept reference would give [two,
        // two].
        value.setValue("two");
        e.write(value);
        e.sequenceEnd();
        e.mapEnd();
    });
    EXPECT_EQ("first: [one, two]\n", text);
}

// Long texts go into the output buffer in parts.
TEST(CYAMLEmitterTest, LongPlainTextsAreWrittenWhole)
{
    // Has no space at which a line could be folded, so all 70000 characters stay on one line.
    const std::string word(70000, 'a');
    // Joined by a space, the two parts exceed the line width and are folded there; the break reads
    // back as that space. With the bytes C3 A9 between them the text is double-quoted and the
    // character becomes \xE9.
    const std::string x(5000, 'x'), y(5000, 'y');
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {word, "k: " + word + "\n"},
        {x + " " + y, "k: " + x + "\n  " + y + "\n"},
        {x + "\xC3\xA9" + y, "k: \"" + x + "\\xE9" + y + "\"\n"},
    };
    for (const Case &c : cases) {
        std::string text = inDocument([&](IEmitter &e) {
            e.mapStart(IEmitter::EYAML_BLOCK_STYLE);
            e.writeString("k");
            e.writeString(c.text);
            e.mapEnd();
        });
        EXPECT_EQ(c.expected, text);
    }
}

TEST(CYAMLEmitterTest, ScalarStylesAndRefusedTexts)
{
    // The style set on a scalar wins over the plain form that "text" would allow. The literal gets
    // "|-" because its text has no line break at the end.
    CYAMLScalar quoted("text");
    quoted.setStyle(yaml::YAML_DOUBLE_QUOTED_SCALAR_STYLE);
    CYAMLScalar literal("a\nb");
    literal.setStyle(yaml::YAML_LITERAL_SCALAR_STYLE);
    EXPECT_EQ("q: \"text\"\nl: |-\n  a\n  b\nn: 1\n", inDocument([&](IEmitter &e) {
                  e.mapStart(IEmitter::EYAML_BLOCK_STYLE);
                  e.writeString("q");
                  e.write(quoted);
                  e.writeString("l");
                  e.write(literal);
                  e.writeString("n");
                  e.writeString("1");
                  e.mapEnd();
              }));
    // Bytes that are no UTF-8 are refused before anything is written.
    for (bool asObject : {false, true}) {
        // The byte FF occurs in no UTF-8 text. writeString and write must fail with the same
        // message, whichever way the text comes in.
        std::string failure = failureOf<IOException>([&] {
            std::ostringstream out;
            CYAMLEmitter emitter(out);
            emitter.startStream();
            emitter.startDocument(true);
            if (asObject)
                emitter.write(CYAMLScalar("bad\xFF"));
            else
                emitter.writeString("bad\xFF");
        });
        EXPECT_EQ(0u, failure.find("CYAMLScalar::initStartEvent failed!")) << failure;
    }
}
