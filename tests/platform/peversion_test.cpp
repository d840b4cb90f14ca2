/*
 * Builds small PE images in memory, damages or cuts them, and checks how far the version reader
 * gets with each. The reader works in three steps: the size of the version block, its bytes, then
 * the fixed info inside it. buildPe fills a Layout with the offsets of its structures, so an image
 * has to be built before a test can damage it by those offsets. The images are read through a file
 * object that records a test failure on any read beyond its end, so the tests also prove that the
 * reader checks its bounds first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/peversion.h"
#include "../fixtures/pebuilder.h"

using namespace velm::platform;
using namespace pebuilder;

namespace {

// The bytes of a file as the system's file reader gives them.
class MemoryFile : public IFileBytes {
public:
    // Keeps a copy, so a test may pass a temporary.
    explicit MemoryFile(const Bytes &bytes) : m_bytes(bytes) {}

    uint64_t size() const override { return m_bytes.size(); }
    bool readAt(uint64_t offset, void *buffer, size_t length) override
    {
        // The offset is checked first, so the subtraction can't wrap, as offset + length could.
        // With 100 bytes, 20 at offset 90 are refused because 20 > 10.
        if (offset > m_bytes.size() || length > m_bytes.size() - offset) {
            // Returning false is not enough: a reader that leans on the refusal instead of asking
            // size() first must fail the test.
            ADD_FAILURE() << "read outside the file: " << offset << " + " << length;
            return false;
        }
        std::memcpy(buffer, m_bytes.data() + offset, length);
        return true;
    }

private:
    Bytes m_bytes;
};

class PeVersionTest : public ::testing::Test {
};

TEST_F(PeVersionTest, ReadsFixedFileInfoOfPe32AndPe32Plus)
{
    for (bool isPe32Plus : {false, true}) {
        SCOPED_TRACE(isPe32Plus ? "PE32+" : "PE32");
        Layout layout;
        // Each number holds two version parts, the high word first: 0x000A012C is 10.300 and
        // 0x00070001 is 7.1.
        MemoryFile file(buildPe(0x000A012C, 0x00070001, isPe32Plus, layout));
        // 6 bytes of header words and 32 of the UTF-16 key with its NUL make 38, padded to 40; the
        // fixed info adds 52.
        EXPECT_EQ(92u, getFileVersionInfoSize(file));
        std::vector<BYTE> data;
        ASSERT_TRUE(getFileVersionInfo(file, data));
        ASSERT_EQ(92u, data.size());
        FixedFileInfo info{};
        ASSERT_TRUE(queryFixedFileInfo(data, info));
        EXPECT_EQ(0x000A012Cu, info.dwFileVersionMS);
        EXPECT_EQ(0x00070001u, info.dwFileVersionLS);
    }
}

TEST_F(PeVersionTest, MalformedFilesFailAtTheStepThatCannotProceed)
{
    // The steps in the order they run; a case names the first one that must fail.
    enum Step { SIZE, READ, QUERY };
    struct Case {
        const char *name;
        void (*damage)(Bytes &, const Layout &);
        Step failsAt;
    } cases[] = {
        {"no MZ", [](Bytes &b, const Layout &) { b[0] = 'X'; }, SIZE},
        {"PE header offset past the end", [](Bytes &b, const Layout &) { putDword(b, 0x3C, 0xFFFFFFF0u); }, SIZE},
        {"no PE signature", [](Bytes &b, const Layout &l) { b[l.peOffset] = 'X'; }, SIZE},
        {"unknown optional header", [](Bytes &b, const Layout &l) { putWord(b, l.peOffset + 24, 0x107); }, SIZE},
        {"no resource directory", [](Bytes &b, const Layout &l) { putDword(b, l.resourceDirectoryEntry + 4, 0); }, SIZE},
        {"resource RVA outside every section",
         [](Bytes &b, const Layout &l) { putDword(b, l.resourceDirectoryEntry, 0x900000); }, SIZE},
        {"no version type", [](Bytes &b, const Layout &l) { putDword(b, l.resourceStart + 16, 3); }, SIZE},
        {"subdirectory outside the resources",
         [](Bytes &b, const Layout &l) { putDword(b, l.resourceStart + 20, 0x80000000u | 0x7FFFFFF0u); }, SIZE},
        {"huge entry count",
         [](Bytes &b, const Layout &l) {
             // The count alone would do no harm if the first entry still matched. With another
             // type there, the search goes on by the count and would leave the resources.
             putWord(b, l.resourceStart + 14, 0xFFFF);
             putDword(b, l.resourceStart + 16, 3);
         },
         SIZE},
        {"leaf where a directory belongs",
         [](Bytes &b, const Layout &l) { putDword(b, l.resourceStart + 20, 0x48); }, SIZE},
        {"data outside the section",
         [](Bytes &b, const Layout &l) { putDword(b, l.dataEntry, SECTION_RVA + 0x70000); }, READ},
        {"data longer than the file", [](Bytes &b, const Layout &l) { putDword(b, l.dataEntry + 4, 0x7FFFFFFF); }, READ},
        {"wrong key", [](Bytes &b, const Layout &l) { b[l.versionBlock + 6] = 'X'; }, QUERY},
        {"no fixed info", [](Bytes &b, const Layout &l) { putWord(b, l.versionBlock + 2, 0); }, QUERY},
        {"value longer than the block", [](Bytes &b, const Layout &l) { putWord(b, l.versionBlock, 60); }, QUERY},
        {"bad signature", [](Bytes &b, const Layout &l) { putDword(b, l.fixedInfo, 0x12345678); }, QUERY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        Bytes bytes = buildPe(0x00090001, 0x00020003, false, layout);
        c.damage(bytes, layout);
        MemoryFile file(bytes);
        DWORD size = getFileVersionInfoSize(file);
        // A case that fails at a later step must still report a size.
        EXPECT_EQ(c.failsAt == SIZE, size == 0u);
        std::vector<BYTE> data;
        // Called even where the size was 0: the read has to refuse by itself, without relying on
        // the caller to have asked for the size.
        bool isRead = getFileVersionInfo(file, data);
        EXPECT_EQ(c.failsAt == QUERY, isRead);
        if (isRead) {
            FixedFileInfo info{};
            EXPECT_FALSE(queryFixedFileInfo(data, info));
        }
    }
}

TEST_F(PeVersionTest, TruncatedFilesFailWithoutReadingPastTheEnd)
{
    Layout layout;
    Bytes whole = buildPe(0x00090001, 0x00020003, false, layout);
    // Each length ends inside a different part of the image: 0x3E, for one, cuts the four-byte
    // header offset at 0x3C in half, and the last one lacks a single byte.
    for (size_t length : {size_t(0), size_t(1), size_t(0x3E), layout.peOffset + 2, layout.peOffset + 30,
                          size_t(RESOURCE_FILE_OFFSET - 1), layout.resourceStart + 20, layout.dataEntry + 2,
                          layout.fixedInfo + 10, whole.size() - 1}) {
        SCOPED_TRACE(length);
        MemoryFile file(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        std::vector<BYTE> data;
        FixedFileInfo info{};
        // Which step fails is left open here; it is enough that the three don't all succeed.
        bool isWhole = getFileVersionInfoSize(file) != 0 && getFileVersionInfo(file, data) &&
                       queryFixedFileInfo(data, info);
        EXPECT_FALSE(isWhole);
    }
}

TEST_F(PeVersionTest, AnEmptyFileHasNoVersion)
{
    // With parentheses in place of the braces this would declare a function.
    MemoryFile empty{Bytes()};
    EXPECT_EQ(0u, getFileVersionInfoSize(empty));
    std::vector<BYTE> data;
    EXPECT_FALSE(getFileVersionInfo(empty, data));
}

TEST(PeVersionQuery, ShortBlocksAreRefused)
{
    FixedFileInfo info{};
    EXPECT_FALSE(queryFixedFileInfo(std::vector<BYTE>(), info));
    // One byte short of the 92 that a whole block takes.
    EXPECT_FALSE(queryFixedFileInfo(std::vector<BYTE>(91, 0), info));
}

TEST_F(PeVersionTest, SizesFromTheFileNeverOutgrowTheFile)
{
    // A section that claims 4 GB of raw data and a resource size far beyond
    // the file: the read is refused before anything of that size is made,
    // and the caller's buffer stays as it was.
    Layout layout;
    Bytes bytes = buildPe(0x00090001, 0x00020003, false, layout);
    // The first section header follows the 4-byte signature, the 20-byte file header and the
    // 224-byte optional header of a PE32 image, hence false above. Its raw data size stands at
    // offset 16.
    const size_t sectionHeader = layout.peOffset + 4 + 20 + 224;
    putDword(bytes, sectionHeader + 16, 0xFFFFFFFFu);
    putDword(bytes, layout.dataEntry + 4, 64u << 20);
    MemoryFile file(bytes);
    // Marker bytes: a reader that resized or cleared the buffer before its checks would lose them.
    std::vector<BYTE> data{1, 2, 3};
    EXPECT_FALSE(getFileVersionInfo(file, data));
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), data);
}

}  // namespace
