// Cutting what a writer wrote back to a size: what follows is written after
// it, in the file that replaced the target and in one not committed yet; a
// device, a pipe and an append that is not committed are not cut.
#include "core/cfilewriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "../support/scratchfolder.h"

namespace cfilewriter_cut_test {
namespace {

using velm::CFileWriter;
using velm::testsupport::CScratchFolder;
using velm::testsupport::readFile;
using velm::testsupport::writeFile;

const char MSG_OPEN[] = "Can not open the target!";

void put(CFileWriter &file, const std::string &text)
{
    ASSERT_TRUE(file.write(text.data(), text.size()));
}

TEST(CFileWriterCut, WhatIsWrittenAfterACutFollowsTheBytesKept)
{
    CScratchFolder folder;
    const std::string target = folder.file("recording.py");
    writeFile(target, "an earlier recording\n");
    {
        // Written on after the commit, as a recording is.
        CFileWriter file(target, MSG_OPEN, CFileWriter::E_REPLACE, CFileWriter::F_WRITES_ON);
        put(file, "head\n");
        ASSERT_TRUE(file.commit());
        put(file, "a line\n");
        file.stream() << "buffered, not flushed yet\n";
        ASSERT_TRUE(file.cutTo(5));
        EXPECT_EQ("head\n", readFile(target));
        file.stream() << "# a line\n";
        ASSERT_TRUE(file.close());
    }
    EXPECT_EQ("head\n# a line\n", readFile(target));
    {
        // Cut before the commit: the target gets what was kept.
        CFileWriter file(target, MSG_OPEN);
        put(file, "first\nsecond\n");
        ASSERT_TRUE(file.cutTo(6));
        put(file, "third\n");
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ("first\nthird\n", readFile(target));
}

TEST(CFileWriterCut, WhatCanNotBeCutIsRefusedAndWritesGoOn)
{
    CScratchFolder folder;
    const std::string target = folder.file("documents.yaml");
    writeFile(target, "kept: 1\n");
    {
        CFileWriter file(target, MSG_OPEN, CFileWriter::E_APPEND);
        put(file, "added: 2\n");
        EXPECT_FALSE(file.cutTo(0));
        EXPECT_EQ(EINVAL, errno);
        EXPECT_EQ(0, file.error());
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ("kept: 1\nadded: 2\n", readFile(target));
    {
        CFileWriter device("/dev/null", MSG_OPEN, CFileWriter::E_REPLACE, CFileWriter::F_DEVICES);
        put(device, "x");
        EXPECT_FALSE(device.cutTo(0));
        EXPECT_EQ(EINVAL, errno);
        put(device, "y");
        EXPECT_TRUE(device.commit());
    }
    CFileWriter closed(folder.file("closed.txt"), MSG_OPEN);
    put(closed, "z");
    ASSERT_TRUE(closed.close());
    EXPECT_FALSE(closed.cutTo(0));
    EXPECT_EQ(EBADF, errno);
}

}  // namespace
}  // namespace cfilewriter_cut_test
