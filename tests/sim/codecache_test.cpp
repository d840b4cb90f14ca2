// The simulator's code cache through its interface: items, files checked
// against binutils' objcopy, save flags, format detection, the four errors,
// reports and differences.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "duvalink.h"
#include "simroot.h"
#include "../support/scratchfolder.h"

// Drives the code cache object through its public interface and compares what it holds, writes and
// returns with expected values. The Cache wrapper owns one interface reference and copies the held
// items out as address and byte pairs, so a test can compare a whole cache with one EXPECT_EQ. The
// CodeCacheTest fixture gives each test a fresh simulator, root and scratch folder. Files go
// through that folder, and several saved or loaded images are cross-checked by running the
// external objcopy, which has to be on the PATH. Tables of cases share one loop body, with
// SCOPED_TRACE naming the failing row.
extern char **environ;

namespace velm {
namespace test {
namespace {

using testsupport::readFile;

// Start address and bytes of each item, in the order GetItem numbers them; comparing two of these
// checks item boundaries as well as contents.
typedef std::vector<std::pair<DWORD, std::vector<BYTE>>> Items;

std::vector<BYTE> bytesFrom(BYTE first, size_t count, BYTE step = 1)
{
    std::vector<BYTE> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        // The sum is cut to eight bits, so long runs wrap: with first 0 and step 7, byte 37 is 259
        // and is stored as 3.
        bytes[i] = static_cast<BYTE>(first + i * step);
    }
    return bytes;
}

std::string fixture(const std::string &name)
{
    // VELM_SOURCE_DIR makes the path independent of the working directory. An empty name gives the
    // fixture folder itself, which the error test uses as a path that exists but cannot be loaded.
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/codecache/" + name;
}

// Runs objcopy with the arguments; its exit status.
int objcopy(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    std::string program = "objcopy";
    // The spawn call takes pointers to non-const char, so the program name and the arguments are
    // kept in writable strings that outlive the call.
    argv.push_back(&program[0]);
    std::vector<std::string> copies = arguments;
    // The loop must run by reference over the finished copies: a pointer into a loop-local string,
    // or into a vector that still grows, would dangle by the time of the spawn.
    for (std::string &argument : copies) {
        argv.push_back(&argument[0]);
    }
    // The argument array ends at the first null pointer, as the exec family requires.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A nonzero return means that no child was started, so there is nothing to wait for. The child
    // gets this process's environment unchanged.
    if (posix_spawnp(&pid, "objcopy", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit status is at most 255 and never negative, so -1 stays distinct for a child that a
    // signal ended or that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A code cache made through the library's factory, released at the end.
class Cache {
public:
    explicit Cache(SimRoot &root)
    {
        void *object = nullptr;
        // EXPECT does not stop the test: after a failure here the pointer stays null, and the next
        // call through the wrapper would dereference it.
        EXPECT_EQ(S_OK, root->CreateObject(0, CLSID_CodeCache, IID_ICodeCache, &object));
        m_pCache = static_cast<ICodeCache *>(object);
    }
    // Takes over the caller's reference without an AddRef, which suits the pointer Dif returns;
    // the destructor gives that reference back. A caller that keeps its own use of the pointer has
    // to add a reference first.
    explicit Cache(ICodeCache *adopted) : m_pCache(adopted) {}
    ~Cache()
    {
        // Null is possible when creation failed or when Dif returned null and the result was
        // adopted.
        if (m_pCache != nullptr) {
            m_pCache->Release();
        }
    }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release it twice.
    Cache(const Cache &) = delete;
    Cache &operator=(const Cache &) = delete;

    ICodeCache *operator->() const { return m_pCache; }
    ICodeCache *get() const { return m_pCache; }

    void insert(DWORD address, const std::vector<BYTE> &bytes)
    {
        m_pCache->Insert(address, static_cast<DWORD>(bytes.size()), bytes.data());
    }

    Items items() const
    {
        Items found;
        for (int i = 0; i < m_pCache->GetNumItems(); ++i) {
            ICodeCacheItem *item = m_pCache->GetItem(i);
            const BYTE *data = item->GetData();
            // The bytes are copied before ReleaseData hands the pointer back, so the result stays
            // valid when the cache changes later.
            found.emplace_back(item->GetAddress(), std::vector<BYTE>(data, data + item->GetSize()));
            item->ReleaseData(data);
        }
        return found;
    }

private:
    ICodeCache *m_pCache = nullptr;
};

class CodeCacheTest : public ::testing::Test {
protected:
    // Two items with a gap, low enough for every address size.
    void fillSample(Cache &cache)
    {
        cache.insert(0x1000, bytesFrom(0, 40));
        cache.insert(0x1100, bytesFrom(0xA0, 5));
    }

    // Declaration order matters: m_root is constructed from m_sim, so m_sim has to be built first,
    // and it is then destroyed after m_root. Caches local to a test body are gone before either.
    SimControl m_sim;
    SimRoot m_root{m_sim};
    TempFolder m_folder;
};

TEST_F(CodeCacheTest, InsertMergesTouchingAndOverlappingBytesLaterBytesWinning)
{
    Cache cache(m_root);
    cache.insert(0x100, {1, 2, 3, 4});
    cache.insert(0x108, {9, 9});
    cache.insert(0x104, {5, 6, 7, 8});    // touches both
    cache.insert(0x0FE, {0xA, 0xB, 0xC}); // overlaps the start
    cache.insert(0x200, {0xEE});
    // The third insert closes the gap from 0x104 to 0x107, leaving one run from 0x100 to 0x109.
    // The fourth covers 0x0FE to 0x100, so 0xC replaces the 1 at 0x100 and the run grows to 12
    // bytes.
    const Items expected = {{0x0FE, {0xA, 0xB, 0xC, 2, 3, 4, 5, 6, 7, 8, 9, 9}}, {0x200, {0xEE}}};
    EXPECT_EQ(expected, cache.items());
    EXPECT_EQ(13u, cache->GetTotal());
    DWORD low = 0;
    DWORD high = 0;
    EXPECT_NE(0, cache->GetRange(&low, &high));
    EXPECT_EQ(0x0FEu, low);
    // The upper bound is the last held address itself, not one past it.
    EXPECT_EQ(0x200u, high);
}

TEST_F(CodeCacheTest, ExcludeCutsARangeOutOfTheItems)
{
    Cache cache(m_root);
    cache.insert(0x100, bytesFrom(0, 16));
    cache.insert(0x120, bytesFrom(0x20, 4));
    // The second argument is a byte count: this removes 0x104 to 0x107 and splits one item into
    // two.
    cache->Exclude(0x104, 4);
    // 0x13 bytes from 0x10E reach 0x120 inclusive, across the gap from 0x110 to 0x11F that holds
    // nothing, so the second item now starts at 0x121.
    cache->Exclude(0x10E, 0x13);  // the tail of the first and the head of the second
    const Items expected = {{0x100, {0, 1, 2, 3}}, {0x108, {8, 9, 10, 11, 12, 13}}, {0x121, {0x21, 0x22, 0x23}}};
    EXPECT_EQ(expected, cache.items());
}

TEST_F(CodeCacheTest, LookupsAnswerForHeldAndMissingAddresses)
{
    Cache cache(m_root);
    // An empty cache answers 0, and null outputs are accepted here.
    EXPECT_EQ(0, cache->GetRange(nullptr, nullptr));
    cache.insert(0x100, {1, 2, 3, 4});
    cache.insert(0x200, {5, 6});
    // With exact set, the item must contain the address, so 0x104, one past the first item, gives
    // -1. Without it, the next item at or after the address is taken: 0x104 gives item 1, while
    // 0x202 lies past everything and gives -1.
    struct Case {
        DWORD address;
        DWORD exact;
        int item;
    } cases[] = {{0x100, 1, 0}, {0x103, 1, 0}, {0x104, 1, -1}, {0x104, 0, 1}, {0x201, 1, 1}, {0x202, 0, -1}, {0, 0, 0}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.address);
        EXPECT_EQ(each.item, cache->FindItem(each.address, each.exact));
    }
    std::vector<BYTE> buffer(8, 0x55);
    // The window runs from 0x1FF to 0x206, but only 0x200 and 0x201 are held. The result counts
    // those two, and the other places keep their 0x55 filler.
    EXPECT_EQ(2u, cache->GetBuffer(0x1FF, 8, buffer.data(), 0, 0));
    const std::vector<BYTE> expected = {0x55, 5, 6, 0x55, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(expected, buffer);
    EXPECT_EQ(nullptr, cache->GetItem(2));
    EXPECT_EQ(nullptr, cache->GetItem(-1));
}

TEST_F(CodeCacheTest, LoadReadsTheThreeFormats)
{
    // The count 07 covers two address bytes, four data bytes and the checksum. The bytes from 07
    // to 04 add up to 0x21, whose complement is DE.
    const std::string srec = m_folder.write("a.s19", "S0030000FC\r\nS107100001020304DE\r\nS9030000FC\r\n");
    // An Intel HEX count covers data bytes only, here four. The record's bytes add up to 0x28, and
    // D8 brings the sum to zero modulo 256.
    const std::string hex = m_folder.write("a.hex", ":04000A0005060708D8\n:00000001FF\n");
    const std::string bin = m_folder.write("a.bin", std::string("\x09\x0A\x0B", 3));
    struct Case {
        std::string path;
        DWORD flags;
        // Only the binary row gives a nonzero address, because a raw image carries none of its
        // own.
        DWORD address;
        Items items;
    } cases[] = {
        {srec, lFormatMotorolaS, 0, {{0x1000, {1, 2, 3, 4}}}},
        {hex, lFormatIntelHex, 0, {{0x000A, {5, 6, 7, 8}}}},
        {bin, lFormatBinary, 0x4000, {{0x4000, {9, 10, 11}}}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.path);
        Cache cache(m_root);
        EXPECT_EQ(S_OK, cache->Load(each.flags, each.path.c_str(), each.address));
        EXPECT_EQ(each.items, cache.items());
    }
}

// Each file the cache saves, objcopy turns into the bytes the cache holds
// (gaps filled with 0xFF, as the cache's own binary has them).
TEST_F(CodeCacheTest, ObjcopyReadsEveryImageTheCacheSaves)
{
    Cache cache(m_root);
    cache.insert(0x1000, bytesFrom(0, 300, 7));
    cache.insert(0x1400, bytesFrom(0xA0, 5));
    // The item ends at 0x1000F, so two-byte addresses no longer suffice and a hex file needs a new
    // upper address part in the middle of the item.
    cache.insert(0xFFF0, bytesFrom(0x30, 0x20));  // crosses 64 KiB
    const std::string binary = m_folder.path() + "/image.bin";
    // This image is the reference for every row below, so the test stops if it cannot be written.
    ASSERT_EQ(S_OK, cache->Save(lFormatBinary, binary.c_str(), 0));
    ASSERT_EQ(0x10010u - 0x1000u, readFile(binary).size());
    struct Case {
        const char *name;
        const char *format;
        // With lFormatAuto the save picks the format from the file name: .srec gives S-records and
        // .hex gives Intel HEX.
        DWORD flags;
        DWORD saveFlags;
    } cases[] = {
        {"auto.s28", "srec", lFormatMotorolaS, 0},
        {"s3.s37", "srec", lFormatMotorolaS | lSaveBytes20, sfAddressSize4},
        {"s3x80.srec", "srec", lFormatAuto | lSaveBytes80, sfAddressSize8},
        {"auto.hex", "ihex", lFormatIntelHex | lSaveBytes40, 0},
        {"linear.hex", "ihex", lFormatAuto, sfAddressSize4},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const std::string saved = m_folder.path() + "/" + each.name;
        ASSERT_EQ(S_OK, cache->Save(each.flags, saved.c_str(), each.saveFlags));
        const std::string converted = saved + ".bin";
        // objcopy starts its binary at the lowest address, as the cache does, so both files begin
        // with the byte at 0x1000. Without the gap fill, the holes would not match the cache's
        // 0xFF bytes.
        ASSERT_EQ(0, objcopy({"-I", each.format, "-O", "binary", "--gap-fill", "0xFF", saved, converted}));
        // Comparing to a bool keeps a failure from printing two images of 61456 bytes each.
        EXPECT_TRUE(readFile(binary) == readFile(converted));
    }
}

// Each file objcopy writes loads into the items the image has.
TEST_F(CodeCacheTest, EveryImageObjcopyWritesLoadsIntoTheSameItems)
{
    Cache source(m_root);
    source.insert(0x20000, bytesFrom(1, 200, 3));
    source.insert(0x21000, bytesFrom(0x80, 17));
    const std::string original = m_folder.path() + "/original.srec";
    ASSERT_EQ(S_OK, source->Save(lFormatMotorolaS, original.c_str(), 0));
    struct Case {
        const char *name;
        std::vector<std::string> options;
    } cases[] = {
        {"plain.srec", {"-O", "srec"}},
        {"forced.srec", {"-O", "srec", "--srec-forceS3", "--srec-len", "64"}},
        {"plain.hex", {"-O", "ihex"}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const std::string written = m_folder.path() + "/" + each.name;
        std::vector<std::string> arguments = {"-I", "srec"};
        arguments.insert(arguments.end(), each.options.begin(), each.options.end());
        // objcopy takes the input file first and the output file second, after the options.
        arguments.push_back(original);
        arguments.push_back(written);
        ASSERT_EQ(0, objcopy(arguments));
        Cache loaded(m_root);
        EXPECT_EQ(S_OK, loaded->Load(lFormatAuto, written.c_str(), 0));
        EXPECT_EQ(source.items(), loaded.items());
    }
    // A binary file objcopy wrote, placed by the third argument.
    const std::string raw = m_folder.write("raw.bin", std::string("\x01\x02\x03\x04\x05", 5));
    const std::string placed = m_folder.path() + "/placed.hex";
    // Raw input starts at address 0, so adding 0x12340 puts the first byte there. The HEX load
    // then finds the address in the records, while the binary load needs it as an argument.
    ASSERT_EQ(0, objcopy({"-I", "binary", "-O", "ihex", "--change-addresses", "0x12340", raw, placed}));
    Cache fromHex(m_root);
    EXPECT_EQ(S_OK, fromHex->Load(lFormatIntelHex, placed.c_str(), 0));
    Cache fromBinary(m_root);
    EXPECT_EQ(S_OK, fromBinary->Load(lFormatBinary, raw.c_str(), 0x12340));
    const Items expected = {{0x12340, {1, 2, 3, 4, 5}}};
    EXPECT_EQ(expected, fromHex.items());
    EXPECT_EQ(expected, fromBinary.items());
}

// The records a save writes: type, count and address of each line (the
// checksums are what objcopy checks above).
TEST_F(CodeCacheTest, SaveFlagsChooseRecordsAndBytesPerRecord)
{
    Cache cache(m_root);
    cache.insert(0x1000, bytesFrom(0, 36));
    Cache high(m_root);
    high.insert(0x123456, bytesFrom(0, 4));
    struct Case {
        const char *name;
        const Cache *cache;
        DWORD flags;
        DWORD saveFlags;
        // Expected start of each line. S-record counts include address and checksum: 16 data bytes
        // give 2 + 16 + 1 = 0x13, and the 4 left of 36 give 07. The S5 line carries the number of
        // data records. HEX counts cover data only, so 16 is 10. For 0x123456, the 04 record
        // states the upper half 0x0012 and the data line has offset 3456. With sfData, header,
        // count and end records go, but the 04 record stays.
        std::vector<std::string> records;
    } cases[] = {
        {"s1 by default, 16 per record", &cache, lFormatMotorolaS, 0,
         {"S0030000", "S1131000", "S1131010", "S1071020", "S5030003", "S9030000"}},
        {"32 per record", &cache, lFormatMotorolaS | lSaveBytes20, 0,
         {"S0030000", "S1231000", "S1071020", "S5030002", "S9030000"}},
        {"64 per record, four-byte addresses", &cache, lFormatMotorolaS | lSaveBytes40, sfAddressSize4,
         {"S0030000", "S32900001000", "S5030001", "S70500000000"}},
        {"128 per record, two-byte addresses asked", &cache, lFormatMotorolaS | lSaveBytes80, 1,
         {"S0030000", "S1271000", "S5030001", "S9030000"}},
        {"s2 for a 24-bit address", &high, lFormatMotorolaS, 0, {"S0030000", "S2081234", "S5030001", "S804000000"}},
        {"data records only", &cache, lFormatMotorolaS | lSaveBytes40, sfData, {"S1271000"}},
        {"hex, 16 per record", &cache, lFormatIntelHex, 0, {":10100000", ":10101000", ":04102000", ":00000001"}},
        {"hex, linear base stated", &cache, lFormatIntelHex | lSaveBytes20, sfAddressSize4,
         {":02000004", ":20100000", ":04102000", ":00000001"}},
        {"hex above 64 KiB", &high, lFormatIntelHex, 0, {":02000004", ":04345600", ":00000001"}},
        {"hex data only", &high, lFormatIntelHex, sfData, {":02000004", ":04345600"}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const std::string path = m_folder.path() + "/flags.txt";
        // All rows write to the same file, so this also relies on a save replacing the earlier
        // contents.
        ASSERT_EQ(S_OK, (*each.cache)->Save(each.flags, path.c_str(), each.saveFlags));
        std::istringstream lines(readFile(path));
        std::vector<std::string> records;
        std::string line;
        while (std::getline(lines, line)) {
            // Each line is cut to the length of the expected prefix at the same index. A line
            // beyond the expected ones is kept whole, so an extra record makes the comparison
            // fail.
            records.push_back(line.substr(0, each.records.size() > records.size()
                                                 ? each.records[records.size()].size()
                                                 : line.size()));
        }
        EXPECT_EQ(each.records, records);
    }
}

TEST_F(CodeCacheTest, AutomaticFormatFollowsTheFirstLine)
{
    struct Case {
        const char *name;
        std::string text;
        // The load address 0x500 shows up only in the two binary rows; the recognised records keep
        // their own addresses. A first line that merely starts like a record is loaded as raw
        // bytes.
        Items items;
    } cases[] = {
        {"s-record with CR LF", "S107100001020304DE\r\nS9030000FC\r\n", {{0x1000, {1, 2, 3, 4}}}},
        {"intel hex", ":04000A0005060708D8\n:00000001FF\n", {{0x000A, {5, 6, 7, 8}}}},
        {"binary starting with S and a digit", "S1 hello", {{0x500, {'S', '1', ' ', 'h', 'e', 'l', 'l', 'o'}}}},
        {"binary starting with a colon", ":zz", {{0x500, {':', 'z', 'z'}}}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const std::string path = m_folder.write("detect.img", each.text);
        Cache cache(m_root);
        EXPECT_EQ(S_OK, cache->Load(lFormatAuto, path.c_str(), 0x500));
        EXPECT_EQ(each.items, cache.items());
    }
}

TEST_F(CodeCacheTest, TheFourErrorsComeFromFilesAndLeaveTheCacheAsItWas)
{
    struct Case {
        const char *name;
        std::string path;
        DWORD flags;
        HRESULT result;
    } cases[] = {
        {"missing file", fixture("missing.s19"), lFormatAuto, E_OPEN},
        {"bad checksum", fixture("bad_checksum.s19"), lFormatMotorolaS, E_FORMAT},
        {"overlapping records", fixture("overlap.hex"), lFormatAuto, E_OVERLAPPING},
        {"address beyond S1", fixture("beyond_s1.s19"), lFormatAuto, E_ADDRESSRANGE},
        {"a folder", fixture(""), lFormatAuto, E_OPEN},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        Cache cache(m_root);
        // This byte shows that a failed load neither clears the cache nor leaves a part of the
        // file in it.
        cache.insert(0x10, {1});
        EXPECT_EQ(each.result, cache->Load(each.flags, each.path.c_str(), 0));
        const Items unchanged = {{0x10, {1}}};
        EXPECT_EQ(unchanged, cache.items());
    }
    Cache overlapAllowed(m_root);
    EXPECT_EQ(S_OK, overlapAllowed->Load(lFormatIntelHex | lAllowOverlap, fixture("overlap.hex").c_str(), 0));
    // Where the records overlap, the later one wins: eight bytes of 0x11 remain from 0x2000, and
    // 0x22 fills 0x2008 to 0x2017. The resize adds only the 16 new elements.
    std::vector<BYTE> bytes(8, 0x11);
    bytes.resize(24, 0x22);
    const Items later = {{0x2000, bytes}};
    EXPECT_EQ(later, overlapAllowed.items());

    Cache saving(m_root);
    // 0x12345 is above 0xFFFF, so asking for two-byte addresses with save flag 1 has to fail in
    // both record formats rather than write a truncated address.
    saving.insert(0x12345, {1});
    EXPECT_EQ(E_ADDRESSRANGE, saving->Save(lFormatMotorolaS, (m_folder.path() + "/s1.s19").c_str(), 1));
    EXPECT_EQ(E_ADDRESSRANGE, saving->Save(lFormatIntelHex, (m_folder.path() + "/h.hex").c_str(), 1));
    EXPECT_EQ(E_OPEN, saving->Save(lFormatMotorolaS, (m_folder.path() + "/no/such/x.s19").c_str(), 0));
}

TEST_F(CodeCacheTest, ABinaryImageSpanningMoreThan64MiBIsRefusedBeforeItIsBuilt)
{
    // 64 MiB exactly is built, then fails only for its missing folder.
    const std::string nowhere = m_folder.path() + "/no/span.bin";
    Cache widest(m_root);
    widest.insert(0x100, {1});
    // From 0x100 to 0x40000FF inclusive is 0x4000000 bytes, exactly the limit; the byte at
    // 0x4000100 makes it one too many. The same path then gives a range error instead of E_OPEN,
    // so the span is checked before the file is opened.
    widest.insert(0x40000FF, {2});
    EXPECT_EQ(E_OPEN, widest->Save(lFormatBinary, nowhere.c_str(), 0));
    widest.insert(0x4000100, {3});
    // Asserted: without the bound the next saves would build gigabytes.
    ASSERT_EQ(E_ADDRESSRANGE, widest->Save(lFormatBinary, nowhere.c_str(), 0));
    EXPECT_EQ("The binary image would span 0x4000001 bytes (from 0x100 to 0x4000100); at most 0x4000000 "
              "bytes can be written as binary.",
              m_root.lastMessage());

    // Two one-byte records at both ends of the address space.
    const std::string tiny = m_folder.write("ends.s37", "S3060000000011E8\nS306FFFFFFF022EA\n");
    Cache ends(m_root);
    ASSERT_EQ(S_OK, ends->Load(lFormatAuto, tiny.c_str(), 0));
    // The span counts both ends: 0xFFFFFFF0 - 0 + 1 = 0xFFFFFFF1, which still fits in 32 bits. An
    // .img name makes the automatic format choose binary.
    struct Case {
        const char *name;
        DWORD flags;
        std::string path;
    } cases[] = {
        {"binary asked for", lFormatBinary, m_folder.path() + "/ends.s37.bin"},
        {"binary by the name", lFormatAuto, m_folder.path() + "/ends.img"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(E_ADDRESSRANGE, ends->Save(each.flags, each.path.c_str(), 0));
        EXPECT_EQ("The binary image would span 0xFFFFFFF1 bytes (from 0x0 to 0xFFFFFFF0); at most 0x4000000 "
                  "bytes can be written as binary.",
                  m_root.lastMessage());
        // A refused save must not leave even an empty file behind.
        EXPECT_FALSE(std::ifstream(each.path).good());
    }
    // The same bytes still go out as records.
    EXPECT_EQ(S_OK, ends->Save(lFormatAuto, (m_folder.path() + "/ends.srec").c_str(), 0));
}

TEST_F(CodeCacheTest, LoadingBytesTheCacheHoldsNeedsAllowOverlap)
{
    const std::string image = m_folder.write("twice.s19", "S107100001020304DE\nS9030000FC\n");
    const Items once = {{0x1000, {1, 2, 3, 4}}};
    Cache cache(m_root);
    ASSERT_EQ(S_OK, cache->Load(lFormatAuto, image.c_str(), 0));
    // Equal bytes count as an overlap too: the addresses decide, not the values.
    EXPECT_EQ(E_OVERLAPPING, cache->Load(lFormatAuto, image.c_str(), 0));
    EXPECT_EQ(once, cache.items());
    EXPECT_EQ(S_OK, cache->Load(lFormatAuto | lAllowOverlap, image.c_str(), 0));
    EXPECT_EQ(once, cache.items());
    // Bytes that only touch what is held do not overlap it.
    EXPECT_EQ(S_OK, cache->Load(lFormatBinary, image.c_str(), 0x1004));
    EXPECT_EQ(1, cache->GetNumItems());
}

TEST_F(CodeCacheTest, CallsAreJournaledAndTakePlannedFailures)
{
    Cache cache(m_root);
    // Drops whatever creating the cache recorded, so the journal compared below starts with the
    // Load.
    m_sim.clearJournal();
    m_sim.failNext("ICodeCache::Load", E_FAIL);
    EXPECT_EQ(E_FAIL, cache->Load(lFormatBinary, fixture("overlap.hex").c_str(), 0x20));
    EXPECT_EQ(0, cache->GetNumItems());
    m_sim.failNext("ICodeCache::Dif", E_FAIL);
    // Dif returns a pointer and no HRESULT, so a planned failure shows as null.
    EXPECT_EQ(nullptr, cache->Dif(dfReportAll, cache.get()));
    // Failed calls are recorded as well, with flags in hex and interface pointers written as ptr.
    // Any further call on the cache before this comparison would need a line of its own.
    EXPECT_EQ("ICodeCache::Load(0x3, \"" + fixture("overlap.hex") + "\", 0x20)\n"
              "ICodeCache::GetNumItems()\n"
              "ICodeCache::Dif(0xF, ptr)\n",
              m_sim.journal());
}

TEST_F(CodeCacheTest, ReportsFillTheirLinesAsGoldenTextsShow)
{
    Cache first(m_root);
    first.insert(0x100, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15});
    first.insert(0x200, {0xAA});
    Cache second(m_root);
    second.insert(0x102, {0x12, 0xFF, 0x14, 0x15, 0x16, 0x17});
    Cache difference(first->Dif(dfReportAllDif, second.get()));
    const std::string path = m_folder.path() + "/report.txt";
    SCodeCacheReport record = SCodeCacheReport();
    record.m_dwSize = sizeof(record);
    record.m_byAddressDigits = 8;
    record.m_bySizeDigits = 8;
    struct Case {
        const char *name;
        const Cache *cache;
        DWORD flags;
        const char *format;
        DWORD alignment;
        // In the difference rows, a data field is blank where that cache holds nothing: 0x100 is
        // only in the first and 0x106 only in the second. Alignment 4 cuts the six bytes at 0x104.
        // A percent sign that starts no known field is printed as it stands.
        std::string golden;
    } cases[] = {
        {"normal", &first, rfTypeNormal, "A:%ADDR% S:%SIZE% D:%DATA%", 0,
         "A:00000100 S:00000006 D:10 11 12 13 14 15\nA:00000200 S:00000001 D:AA\n"},
        {"difference", &difference, rfTypeDif, "A:%ADDR% S:%SIZE%\n  D1:%DATA1%\n  D2:%DATA2%", 0,
         "A:00000100 S:00000002\n  D1:10 11\n  D2:\n"
         "A:00000103 S:00000001\n  D1:13\n  D2:FF\n"
         "A:00000106 S:00000002\n  D1:\n  D2:16 17\n"
         "A:00000200 S:00000001\n  D1:AA\n  D2:\n"},
        {"aligned", &first, rfTypeNormal | rfAlign, "A:%ADDR% S:%SIZE% D:%DATA%", 4,
         "A:00000100 S:00000004 D:10 11 12 13\nA:00000104 S:00000002 D:14 15\nA:00000200 S:00000001 D:AA\n"},
        {"custom", &first, rfTypeNormal, "%ADDR%+%SIZE%=%DATA% 100%", 0,
         "00000100+00000006=10 11 12 13 14 15 100%\n00000200+00000001=AA 100%\n"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        record.m_pszFormat = each.format;
        record.m_dwAlignment = each.alignment;
        // The mask drops modifiers such as rfAlign before the type is compared. Both source caches
        // are needed for a difference report, which reads DATA1 and DATA2 from them.
        record.m_pFirst = (each.flags & rfTypeMask) == rfTypeDif ? first.get() : nullptr;
        record.m_pSecond = (each.flags & rfTypeMask) == rfTypeDif ? second.get() : nullptr;
        ASSERT_EQ(S_OK, (*each.cache)->Report(each.flags, path.c_str(), &record));
        EXPECT_EQ(each.golden, readFile(path));
    }
    // The file still holds the output of the last row, and rfAppend adds to it. With no type
    // given, the report comes out as a normal one.
    record.m_pszFormat = "%ADDR%";
    record.m_pFirst = record.m_pSecond = nullptr;
    ASSERT_EQ(S_OK, first->Report(rfAppend, path.c_str(), &record));
    EXPECT_EQ("00000100+00000006=10 11 12 13 14 15 100%\n00000200+00000001=AA 100%\n00000100\n00000200\n",
              readFile(path));
    // Both cache pointers are null by now, which a difference report rejects.
    EXPECT_EQ(E_INVALIDARG, first->Report(rfTypeDif, path.c_str(), &record));
    // The size field is checked even for a normal report, which was accepted with the same null
    // pointers before.
    record.m_dwSize = 44;
    EXPECT_EQ(E_INVALIDARG, first->Report(rfTypeNormal, path.c_str(), &record));
}

TEST_F(CodeCacheTest, DifSelectsTheKindsByTheReportFlags)
{
    // first:  0x100-0x105 = 10 11 12 13 14 15, 0x200 = AA
    // second: 0x102-0x107 = 12 FF 14 15 16 17
    Cache first(m_root);
    first.insert(0x100, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15});
    first.insert(0x200, {0xAA});
    Cache second(m_root);
    second.insert(0x102, {0x12, 0xFF, 0x14, 0x15, 0x16, 0x17});
    struct Case {
        DWORD flags;
        // Where the two caches disagree, the result carries the first one's byte, 0x13 at 0x103
        // and not 0xFF. Neighbouring kinds merge, so dfReportAll yields one run from 0x100 to
        // 0x107.
        Items items;
    } cases[] = {
        {0, {}},
        {dfReportEqual, {{0x102, {0x12}}, {0x104, {0x14, 0x15}}}},
        {dfReportNotIn1, {{0x106, {0x16, 0x17}}}},
        {dfReportNotIn2, {{0x100, {0x10, 0x11}}, {0x200, {0xAA}}}},
        {dfReportDif, {{0x103, {0x13}}}},
        {dfReportAllDif, {{0x100, {0x10, 0x11}}, {0x103, {0x13}}, {0x106, {0x16, 0x17}}, {0x200, {0xAA}}}},
        {dfReportAll, {{0x100, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}}, {0x200, {0xAA}}}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.flags);
        Cache result(first->Dif(each.flags, second.get()));
        // Flags of 0 still give a cache, an empty one; null would mean failure and must not reach
        // items().
        ASSERT_NE(nullptr, result.get());
        EXPECT_EQ(each.items, result.items());
    }
}

TEST_F(CodeCacheTest, CopyTakesTheSourcesItemsWithOrWithoutBytes)
{
    Cache source(m_root);
    source.insert(0x40, {1, 2, 3});
    Cache target(m_root);
    target.insert(0x10, {9});
    // The copy replaces the target's contents, so the byte at 0x10 is gone.
    target->Copy(cfData, source.get());
    EXPECT_EQ(source.items(), target.items());
    // Without data the addresses and sizes are still taken over, with every byte zero.
    target->Copy(cfNoData, source.get());
    const Items zeros = {{0x40, {0, 0, 0}}};
    EXPECT_EQ(zeros, target.items());
}

TEST_F(CodeCacheTest, AnItemKeepsItsBytesWhileTheCacheChangesAndAfterItGoes)
{
    ICodeCache *kept = nullptr;
    ICodeCacheItem *item = nullptr;
    const BYTE *data = nullptr;
    {
        Cache cache(m_root);
        cache.insert(0x100, {1, 2, 3});
        item = cache->GetItem(0);
        data = item->GetData();
        // Would change the byte at 0x101 to 7 if the item shared its bytes with the cache.
        cache.insert(0x101, {7});
        cache->Clear();
        kept = cache.get();
        // The wrapper releases its reference at the closing brace; this one keeps the object alive
        // for the checks that follow.
        kept->AddRef();
    }
    EXPECT_EQ(std::vector<BYTE>({1, 2, 3}), std::vector<BYTE>(data, data + item->GetSize()));
    EXPECT_EQ(0x102u, item->GetLastAddress());
    item->ReleaseData(data);
    // A count of 0 shows that neither the item nor its data held a further reference. The item is
    // not used after this.
    EXPECT_EQ(0u, kept->Release());
}

}  // namespace
}  // namespace test
}  // namespace velm
