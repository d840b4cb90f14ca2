#include "yaml/cstringstream.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

TEST(CStringStream, collectsWritesAndOutputStreamInOrder)
{
    CStringStream stream;
    stream.write("a: 1\n");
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

}  // namespace
}  // namespace velm
