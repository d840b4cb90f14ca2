#include "yaml/cfilestream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "stream_support.h"

namespace velm {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

TEST(CFileStream, appendModeKeepsContentOtherwiseFileStartsEmpty)
{
    const struct {
        bool isAppendMode;
        const char *expected;
    } cases[] = {
        {true, "old\nnew"},
        {false, "new"},
    };
    TempFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.isAppendMode);
        const std::string path = folder.file("out.txt");
        writeFile(path, "old\n");
        CFileStream stream(path, c.isAppendMode);
        stream.write("new");
        stream.close();
        EXPECT_EQ(c.expected, readFile(path));
    }
}

TEST(CFileStream, outputStreamWritesIntoTheSameFile)
{
    TempFolder folder;
    const std::string path = folder.file("out.txt");
    {
        CFileStream stream(path);
        stream.write("a");
        stream.getOutputStream() << "b";
        stream.write("c\n");
    }  // closed by its destructor
    EXPECT_EQ("abc\n", readFile(path));
}

TEST(CFileStream, windowsSeparatorsNameTheSameFile)
{
    TempFolder folder;
    const std::string path = folder.file("out.txt");
    std::string windowsPath = path;
    windowsPath[windowsPath.rfind('/')] = '\\';
    CFileStream stream(windowsPath);
    stream.write("x");
    stream.close();
    EXPECT_EQ("x", readFile(path));
}

TEST(CFileStream, fileThatCanNotBeOpenedRaisesWithNameAndMode)
{
    TempFolder folder;
    const std::string path = folder.file("missing/out.txt");
    const struct {
        bool isAppendMode;
        const char *modeText;
    } cases[] = {{false, "0"}, {true, "1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.isAppendMode);
        try {
            CFileStream stream(path, c.isAppendMode);
            FAIL() << "opened " << path;
        } catch (const IOException &e) {
            EXPECT_EQ("Can not open file for writing!", e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find("__fileName__: " + path + "\n"));
            EXPECT_NE(std::string::npos, e.getData().find(std::string("__isAppendMode__: ") + c.modeText + "\n"));
        }
    }
}

TEST(CFileStream, writeAfterCloseRaises)
{
    TempFolder folder;
    CFileStream stream(folder.file("out.txt"));
    stream.write("x");
    stream.close();
    try {
        stream.write("y");
        FAIL() << "wrote after close";
    } catch (const IOException &e) {
        EXPECT_EQ("Can not write to file!", e.getDescription());
    }
    EXPECT_EQ("x", readFile(folder.file("out.txt")));
    stream.close();  // a second close has nothing left to report
}

// /dev/full accepts the open and refuses every byte: the text either fails
// at once (more than the buffer holds) or when close flushes it.
TEST(CFileStream, fullDiskRaisesOnWriteOrClose)
{
    const struct {
        const char *name;
        size_t size;
        bool failsOnWrite;
    } cases[] = {
        {"small text, buffered until close", 10, false},
        {"text larger than the buffer", 1 << 20, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CFileStream stream("/dev/full");
        bool raised = false;
        // The file and the system's reason come with the message.
        const auto expectNamed = [](const IOException &e) {
            EXPECT_EQ("Can not write to file!", e.getDescription());
            EXPECT_NE(std::string::npos, e.getData().find("__fileName__: /dev/full\n")) << e.getData();
            EXPECT_NE(std::string::npos, e.getData().find("__error__: " + platform::errnoText(ENOSPC) + "\n"))
                << e.getData();
        };
        try {
            stream.write(std::string(c.size, 'x'));
        } catch (const IOException &e) {
            expectNamed(e);
            raised = true;
        }
        EXPECT_EQ(c.failsOnWrite, raised);
        if (!raised) {
            try {
                stream.close();
                FAIL() << "close reported success on a full disk";
            } catch (const IOException &e) {
                expectNamed(e);
            }
        }
    }
}

TEST(CFileStream, destructorOfUnflushedFullDiskStreamDoesNotThrow)
{
    EXPECT_NO_THROW({
        CFileStream stream("/dev/full");
        stream.write("lost");
    });
}

}  // namespace
}  // namespace velm
