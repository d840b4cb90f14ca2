/*
 * Checks that a string stream gives back exactly the text put into it, whether by write or through
 * the std::ostream it hands out. The tests cover order, closing, growth of the storage, and
 * storage passed on from an ended stream, where stale bytes or a shared buffer would show up as
 * wrong text.
 */
#include "yaml/cstringstream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace velm {
namespace {

TEST(CStringStream, collectsWritesAndOutputStreamInOrder)
{
    CStringStream stream;
    stream.write("a: 1\n");
    // Nothing is flushed between the two ways of writing, so the text stays in order only if both
    // feed the same buffer.
    stream.getOutputStream() << "b: " << 2 << '\n';
    stream.write("");
    stream.write("c");
    EXPECT_EQ("a: 1\nb: 2\nc", stream.getString());
}

TEST(CStringStream, keepsTextAfterClose)
{
    CStringStream stream;
    stream.write("kept");
    stream.close();
    EXPECT_EQ("kept", stream.getString());
}

// The storage grows in steps; texts written in every size of piece, across
// the steps, come back whole.
TEST(CStringStream, keepsTextWrittenAcrossGrowth)
{
    const std::string block(10000, 'b');
    const struct {
        const char *name;
        std::function<void(std::ostream &, std::string &)> write;
    } ways[] = {
        {"single characters",
         [](std::ostream &out, std::string &expected) {
             for (int i = 0; i < 20000; ++i) {
                 // The letters repeat every 26 characters, so a single lost or doubled one shifts
                 // all that follow and the comparison fails.
                 const char c = static_cast<char>('a' + i % 26);
                 out.put(c);
                 expected += c;
             }
         }},
        {"pieces that end on no boundary",
         [](std::ostream &out, std::string &expected) {
             for (int i = 0; i < 3000; ++i) {
                 // The pieces are 15 to 18 bytes long as the number grows from one digit to four,
                 // so their ends fall at shifting offsets.
                 const std::string piece = std::to_string(i) + " line of text\n";
                 out << piece;
                 expected += piece;
             }
         }},
        {"one piece larger than twice the storage",
         [&](std::ostream &out, std::string &expected) {
             out << "head";
             out.write(block.data(), static_cast<std::streamsize>(block.size()));
             out << "tail";
             expected += "head" + block + "tail";
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        CStringStream stream;
        std::string expected;
        way.write(stream.getOutputStream(), expected);
        // An std::ostream records a failed buffer in its state instead of throwing, so the state
        // is checked besides the text.
        EXPECT_TRUE(stream.getOutputStream().good());
        EXPECT_EQ(expected, stream.getString());
    }
}

// A stream takes over the storage of one that ended before it: it starts
// empty all the same, and streams alive at once keep their own texts.
TEST(CStringStream, startsEmptyOnStorageOfAnEndedStream)
{
    {
        // The inner scope ends this stream before the next one is created, which leaves its
        // storage free to be taken over.
        CStringStream large;
        large.write(std::string(100000, 'x'));
        ASSERT_EQ(100000u, large.getString().size());
    }
    // Held by pointer so that it can be ended midway, while second is still alive.
    auto first = std::make_unique<CStringStream>();
    EXPECT_EQ("", first->getString());
    first->write("first");
    CStringStream second;
    second.write("second");
    EXPECT_EQ("first", first->getString());
    first.reset();
    // Created after first has ended: it may reuse that storage but must leave the text of second
    // alone.
    CStringStream third;
    third.getOutputStream() << "third";
    EXPECT_EQ("second", second.getString());
    EXPECT_EQ("third", third.getString());
}

}  // namespace
}  // namespace velm
