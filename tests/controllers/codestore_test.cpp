// Code stores through the SDK: CCodeStore, CCodeStoreItem and the code-store
// operations of CDataController against the simulated IDE.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "controllers/ccodestore.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cloadercontroller.h"
#include "targetfixture.h"
#include "../support/scratchfolder.h"

namespace velm {
namespace test {
namespace {

using testsupport::readFile;

// Address and bytes of the items in store order. Plain values let a test compare a whole store
// with ==.
typedef std::vector<std::pair<DWORD, ByteVector>> Items;

// Copies the bytes out, so the result stays valid after the store is changed or released.
Items itemsOf(CCodeStore &store)
{
    Items found;
    for (int i = 0; i < store.numItems(); ++i) {
        SPCodeStoreItem item = store.getItem(i);
        ByteVector bytes;
        item->getData(bytes);
        found.emplace_back(item->getAddress(), bytes);
    }
    return found;
}

// VELM_SOURCE_DIR has to be a string literal supplied by the build, since it is joined to the path
// by literal concatenation.
const char EXAMPLE_LIST[] = VELM_SOURCE_DIR "/examples/target/app.lst";
const BYTE AREA = 0;

// Tests that need code on the target call downloadExample themselves; the others work on stores
// alone.
class CodeStoreTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_data = std::make_shared<CDataController>(m_connection);
    }

    // The example program downloaded through the primary list.
    void downloadExample()
    {
        // The loader lives just for this call. The downloaded program and the list entry stay with
        // the IDE, which later operations with an empty name depend on.
        CLoaderController loader(m_connection);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, EXAMPLE_LIST, true, "");
        // A failed ASSERT leaves this helper but not the calling test, which would go on without a
        // program.
        ASSERT_EQ(0, loader.download());
    }

    // The message and data of the exception that call throws, as one text.
    template <class Exception, class Call>
    std::string thrown(Call call)
    {
        try {
            call();
        } catch (const Exception &e) {
            return e.getDescription() + "|" + dataItem(e, "error") + "|" + dataItem(e, "fileName");
        }
        return "<nothing thrown>";
    }

    CDataControllerSPtr m_data;
};

TEST_F(CodeStoreTest, DownloadedCodeEqualsCodeMemoryAfterTheDownload)
{
    downloadExample();
    CCodeStoreSPtr downloaded = m_data->csGetDownloaded(AREA, EXAMPLE_LIST, false);
    ASSERT_EQ(1, downloaded->numItems());
    const Items code = itemsOf(*downloaded);
    EXPECT_EQ(0x10000u, code[0].first);
    ASSERT_GT(code[0].second.size(), 64u);
    const std::vector<BYTE> memory = m_data->readMemory(DuvalinkDebug::fMonitor, AREA, code[0].first,
                                                        code[0].second.size(), 1);
    EXPECT_TRUE(ByteVector(memory.begin(), memory.begin() + code[0].second.size()) == code[0].second);
    // The store passed in supplies the ranges to read. Reading them back from memory must give the
    // same addresses and bytes as the downloaded file.
    EXPECT_EQ(code, itemsOf(*m_data->csReadMemory(AREA, downloaded)));

    // With data the initial image of the data area comes too; an empty name
    // stands for the download list.
    CCodeStoreSPtr withData = m_data->csGetDownloaded(4, "", true);
    ASSERT_EQ(2, withData->numItems());
    EXPECT_EQ(code[0], itemsOf(*withData)[0]);
    EXPECT_EQ(0x20000000u, withData->getItem(1)->getAddress());
    // Without data the flag word is 0x80400, with data 0x400. Searching for "400, " finds both and
    // skips the memory read done in between. The parentheses around the braces keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(std::vector<std::string>({"0x80400, ptr, 0, 0, \"" + std::string(EXAMPLE_LIST) + "\", NULL",
                                        "0x400, ptr, 4, 0, \"\", NULL"}),
              [&] {
                  std::vector<std::string> found;
                  for (const std::string &call : calls("DuvalinkDebug2::CodeCacheOp")) {
                      if (call.find("400, ") != std::string::npos) {
                          found.push_back(call);
                      }
                  }
                  return found;
              }());
}

TEST_F(CodeStoreTest, VerifyReportsExactlyTheRangeWrittenIntoCodeMemory)
{
    downloadExample();
    std::vector<BYTE> patch = {0xDE, 0xAD, 0xBE};
    // Overwrites 0x10021 to 0x10023 without the loader's knowledge, so memory and file now differ
    // there.
    m_data->writeMemory(DuvalinkDebug::fMonitor, AREA, 0x10021, patch.size(), 1, patch);
    CCodeStoreSPtr ranges = m_data->csCreate();
    // The six zero bytes only mark the range 0x10020 to 0x10025. The result holds what memory
    // contains, with the patch at offsets 1 to 3.
    ranges->insert(0x10020, ByteVector(6, 0));
    const Items read = itemsOf(*m_data->csReadMemory(AREA, ranges));
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ(0x10020u, read[0].first);
    EXPECT_TRUE(ByteVector(read[0].second.begin() + 1, read[0].second.begin() + 4) == patch);

    m_sim.clearJournal();
    // The store returned holds the differing bytes as they are in memory, hence the patch and not
    // the original code.
    CCodeStoreSPtr differs = m_data->csVerifyDownloaded(AREA, EXAMPLE_LIST, "");
    ASSERT_EQ(1, differs->numItems());
    EXPECT_EQ(0x10021u, differs->getRangeLo());
    EXPECT_EQ(0x10023u, differs->getRangeHi());
    ByteVector bytes;
    differs->getItem(0)->getData(bytes);
    EXPECT_TRUE(bytes == patch);

    // A second file downloaded with the first: the example's list twice
    // would clash, so its own main.c stands beside a file of one global.
    const std::string second = m_folder.write("extra.c", "int extra = 1;\n");
    CCodeStoreSPtr both = m_data->csVerifyDownloaded(AREA, EXAMPLE_LIST, second);
    // An empty second name is sent as operation 0x500, a real one as 0x600. The journal was
    // cleared before both calls, so exactly these two lines are expected.
    EXPECT_EQ(std::vector<std::string>({"0x500, ptr, 0, 0, \"" + std::string(EXAMPLE_LIST) + "\", \"\"",
                                        "0x600, ptr, 0, 0, \"" + std::string(EXAMPLE_LIST) + "\", \"" + second +
                                            "\""}),
              calls("DuvalinkDebug2::CodeCacheOp"));
    EXPECT_EQ(0x10021u, both->getRangeLo());
}

TEST_F(CodeStoreTest, FailuresOfTheTargetSideOperationsThrowTheirTexts)
{
    downloadExample();
    EXPECT_EQ("CodeStore operation failed! Bad fileName parameter: nosuch.c|<none>|<none>",
              thrown<IOException>([&] { m_data->csGetDownloaded(AREA, "nosuch.c", false); }));
    const std::string broken = m_folder.write("broken.c", "int main(void) { return }\n");
    // A source that does not compile is reported like one that does not exist: the text names the
    // file but not the compiler's complaint.
    EXPECT_EQ("CodeStore operation failed! Bad fileName parameter: " + broken + "|<none>|<none>",
              thrown<IOException>([&] { m_data->csVerifyDownloaded(AREA, broken); }));
    // A general failure gives the bare text without a file name, which separates it from the bad
    // parameter above.
    m_sim.failNext("DuvalinkDebug2::CodeCacheOp", E_FAIL, "");
    EXPECT_EQ("CodeStore operation failed!|<none>|<none>",
              thrown<IOException>([&] { m_data->csGetDownloaded(AREA, EXAMPLE_LIST, false); }));
    // Other results go through the connection's result check.
    CCodeStoreSPtr unmapped = m_data->csCreate();
    // The range covers 0xFFFF and 0x10000, so it begins one byte below the start of the code,
    // where no memory is mapped.
    unmapped->insert(0x0FFFF, ByteVector(2, 0));
    EXPECT_NE(std::string::npos, thrown<IException>([&] { m_data->csReadMemory(AREA, unmapped); })
                                     .find("velm::CDataController::CodeCacheOp() call failed!"));
    EXPECT_THROW(m_data->CodeCacheOp(0, nullptr, AREA, 0, nullptr, nullptr), IllegalArgumentException);
}

TEST_F(CodeStoreTest, AStoreIsReturnedWhateverTheOperationAnswered)
{
    downloadExample();
    // S_FALSE replaces the real answer once. The caller still gets a store, an empty one, and need
    // not test for null; the next call works normally.
    m_sim.failNext("DuvalinkDebug2::CodeCacheOp", S_FALSE, "");
    CCodeStoreSPtr store = m_data->csGetDownloaded(AREA, EXAMPLE_LIST, false);
    ASSERT_NE(nullptr, store);
    EXPECT_TRUE(store->empty());
    CCodeStoreSPtr same = m_data->csGetDownloaded(AREA, EXAMPLE_LIST, false);
    CCodeStoreSPtr none = m_data->csVerifyDownloaded(AREA, EXAMPLE_LIST);
    EXPECT_TRUE(none->empty());
    // The underlying operation does tell the outcomes apart: false for a comparison that found no
    // difference, true for a fetch that brought code.
    EXPECT_FALSE(m_data->CodeCacheOp(0x500, none.get(), AREA, 0, EXAMPLE_LIST, nullptr));
    EXPECT_TRUE(m_data->CodeCacheOp(0x400, same.get(), AREA, 0, EXAMPLE_LIST, nullptr));
}

TEST_F(CodeStoreTest, CodeStoreOperationsRecordTheirNamesOnly)
{
    downloadExample();
    record();
    CCodeStoreSPtr created = m_data->csCreate();
    created->insert(0x10000, ByteVector(4, 0));
    CCodeStoreSPtr downloaded = m_data->csGetDownloaded(AREA, EXAMPLE_LIST, false);
    CCodeStoreSPtr read = m_data->csReadMemory(AREA, created);
    CCodeStoreSPtr verified = m_data->csVerifyDownloaded(AREA, EXAMPLE_LIST, "");
    CCodeStoreSPtr dif = m_data->csDif(downloaded, read);
    // No arguments appear, since stores cannot be written as script values. Creating and filling a
    // store leaves no line.
    EXPECT_EQ(std::vector<std::string>({"dataCtrl.csGetDownloaded();", "dataCtrl.csReadMemory();",
                                        "dataCtrl.csVerifyDownloaded();", "dataCtrl.csDif();"}),
              recorded("dataCtrl.cs"));
}

TEST_F(CodeStoreTest, DifReportsDifferencesAndMissingRangesButNotEqualOnes)
{
    // The first store covers 0x100 to 0x103 and 0x200, the second 0x101 to 0x104. At 0x101 and
    // 0x103 both hold the same byte, at 0x102 they hold 3 and 9, and the other addresses belong to
    // one store.
    CCodeStoreSPtr first = m_data->csCreate();
    first->insert(0x100, {1, 2, 3, 4});
    first->insert(0x200, {7});
    CCodeStoreSPtr second = m_data->csCreate();
    second->insert(0x101, {2, 9, 4, 5});
    // A differing byte is reported with the value of the first store, so 0x102 gives 3 and not 9.
    EXPECT_EQ(Items({{0x100, {1}}, {0x102, {3}}, {0x104, {5}}, {0x200, {7}}}), itemsOf(*m_data->csDif(first, second)));
    // The fourth flag alone selects the equal bytes, the opposite of the default result.
    EXPECT_EQ(Items({{0x101, {2}}, {0x103, {4}}}),
              itemsOf(*m_data->csDif(first, second, false, false, false, true)));
    // The second flag alone selects what only the second store holds, here the 5 at 0x104.
    EXPECT_EQ(Items({{0x104, {5}}}), itemsOf(*m_data->csDif(first, second, false, true, false, false)));
    m_sim.clearJournal();
    m_data->csDif(first, second, true, false, true, false);
    EXPECT_EQ("ICodeCache::Dif(0xC, ptr)\n", m_sim.takeJournal("ICodeCache::Dif"));
}

TEST_F(CodeStoreTest, DifWithoutAResultRaisesIOException)
{
    CCodeStoreSPtr store = m_data->csCreate();
    // The failure is forced, because comparing a store with itself is valid.
    m_sim.failNext("ICodeCache::Dif", E_FAIL, "");
    EXPECT_EQ("CodeStore difference failed: the library made no store!|<none>|<none>",
              thrown<IOException>([&] { m_data->csDif(store, store); }));
    EXPECT_THROW(m_data->csDif(store, nullptr), IllegalArgumentException);
}

TEST_F(CodeStoreTest, AnEmptyStoreAndItsEdges)
{
    CCodeStore store(m_connection);
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(0, store.numItems());
    // Both limits are 0 for an empty store, which a store with one byte at address 0 would answer
    // too. Test empty() before relying on them.
    EXPECT_EQ(0u, store.getRangeLo());
    EXPECT_EQ(0u, store.getRangeHi());
    EXPECT_EQ(0u, store.getTotal());
    EXPECT_EQ(-1, store.findItem(0));
    store.insert(0x30, {0xA, 0xB, 0xC});
    store.insert(0x40, {0xD});
    EXPECT_EQ(0x30u, store.getRangeLo());
    // The upper limit is the last address in use, not the one after it.
    EXPECT_EQ(0x40u, store.getRangeHi());
    EXPECT_EQ(1, store.findItem(0x40));
    SPCodeStoreItem item = store.getItem(0);
    // 0x30 plus three bytes minus one.
    EXPECT_EQ(0x32u, item->getLastAddress());
    EXPECT_EQ(0xC, item->getAt(2));
    try {
        // Offsets run from 0 to size - 1, so 3 is the first one refused. The exception carries
        // both numbers.
        item->getAt(3);
        ADD_FAILURE() << "getAt(size) returned";
    } catch (const IndexOutOfBoundsException &e) {
        EXPECT_EQ("CodeStore item element out of range", e.getDescription());
        EXPECT_EQ("3", dataItem(e, "offset"));
        EXPECT_EQ("3", dataItem(e, "size"));
    }
    for (int index : {-1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(store.getItem(index), IndexOutOfBoundsException);
    }
    // Taking one byte out of the middle splits the item in two and moves the one at 0x40 from
    // index 1 to index 2.
    store.exclude(0x31, 1);
    EXPECT_EQ(Items({{0x30, {0xA}}, {0x32, {0xC}}, {0x40, {0xD}}}), itemsOf(store));
    CCodeStore copy(m_connection);
    copy.copy(store);
    EXPECT_EQ(itemsOf(store), itemsOf(copy));
    store.clear();
    EXPECT_TRUE(store.empty());
}

TEST_F(CodeStoreTest, GetBufferPassesTheBytesBackToTheCaller)
{
    CCodeStore store(m_connection);
    store.insert(0x10, {1, 2, 3});
    // The filler 0xEE shows which bytes were written. From 0x11 the store has two bytes left, so
    // the call returns 2 and the rest of the buffer, like its size, is unchanged.
    ByteVector buffer(5, 0xEE);
    EXPECT_EQ(2u, store.getBuffer(0x11, buffer));
    EXPECT_EQ(ByteVector({2, 3, 0xEE, 0xEE, 0xEE}), buffer);
}

TEST_F(CodeStoreTest, AnItemHandleWithoutItemRefusesItsAccessorsAndReleasesNothing)
{
    {
        // The inner block ends the life of the handle before the test does, so its destructor is
        // exercised as well and must cope with having no item.
        CCodeStoreItem empty(m_connection);
        ByteVector bytes;
        EXPECT_THROW(empty.getAddress(), IllegalStateException);
        EXPECT_THROW(empty.getLastAddress(), IllegalStateException);
        EXPECT_THROW(empty.getSize(), IllegalStateException);
        EXPECT_THROW(empty.getData(bytes), IllegalStateException);
        EXPECT_THROW(empty.getAt(0), IllegalStateException);
    }
    SUCCEED();
}

TEST_F(CodeStoreTest, ItemsOutliveTheirStoreAndStoresOutliveTheConnection)
{
    // Declared outside the block, so the item is still held when the last reference to its store
    // goes away.
    SPCodeStoreItem item;
    CCodeStoreSPtr kept = m_data->csCreate();
    {
        CCodeStoreSPtr store = m_data->csCreate();
        store->insert(0x500, {5, 6});
        item = store->getItem(0);
    }
    EXPECT_EQ(0x500u, item->getAddress());
    EXPECT_EQ(6, item->getAt(1));
    kept->insert(0x10, {1});
    // From here on there is no connection; changing, reading and saving the store must work
    // without it.
    m_connection->disconnect();
    // Address 0x11 follows directly on 0x10, so the two inserts merge into one item.
    kept->insert(0x11, {2});
    EXPECT_EQ(Items({{0x10, {1, 2}}}), itemsOf(*kept));
    const std::string path = m_folder.path() + "/after.hex";
    kept->save(lFormatIntelHex, path, 0);
    // The checksum follows from the record: 02 + 00 + 10 + 00 + 01 + 02 = 0x15, and its two's
    // complement is 0xEB.
    EXPECT_EQ(":020010000102EB\n:00000001FF\n", readFile(path));
}

TEST_F(CodeStoreTest, LoadAndSaveFailuresCarryTheCodeCacheTexts)
{
    CCodeStore store(m_connection);
    const std::string missing = m_folder.path() + "/missing.s19";
    // The bytes add up to 0x02, so the right checksum would be FE. In the overlapping file both
    // records are well formed, but both write address 0.
    const std::string bad = m_folder.write("bad.hex", ":0100000001FF\n");
    const std::string overlap = m_folder.write("overlap.hex", ":0100000001FE\n:0100000002FD\n");
    // The record puts two bytes at 0xFFFF. The second would fall on 0x10000, beyond the 16-bit
    // address of an S1 record, although the checksum is right.
    const std::string beyond = m_folder.write("beyond.s19", "S105FFFF0102F9\n");
    struct Case {
        const char *name;
        std::string path;
        std::string error;
    } cases[] = {
        {"missing", missing, "Cannot open file"},
        {"bad checksum", bad, "File format error"},
        {"overlapping", overlap, "Code overlapping"},
        {"beyond S1", beyond, "0x80040003"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ("Can not load file!|" + each.error + "|" + each.path,
                  thrown<IOException>([&] { store.load(lFormatAuto, each.path, 0); }));
    }
    // 0x12345 needs more than 16 bits, so saving it with two-byte addresses fails with the same
    // code as loading beyond.s19.
    store.insert(0x12345, {1});
    const std::string s1 = m_folder.path() + "/s1.s19";
    EXPECT_EQ("Can not load file!|0x80040003|" + s1,
              thrown<IOException>([&] { store.save(lFormatMotorolaS, s1, 1); }));
    const std::string nowhere = m_folder.path() + "/no/such.s19";
    EXPECT_EQ("Can not load file!|Cannot open file|" + nowhere,
              thrown<IOException>([&] { store.save(lFormatMotorolaS, nowhere, 0); }));
}

TEST_F(CodeStoreTest, ABinarySaveSpanningMoreThan64MiBIsRefusedBeforeTheLibraryIsAsked)
{
    CCodeStore store(m_connection);
    store.insert(0x100, {1});
    // A binary image has no addresses, so it fills the gap between the items. The span is
    // 0x4000100 - 0x100 + 1 = 0x4000001, one byte over the limit, though the store holds just two
    // bytes.
    store.insert(0x4000100, {2});
    const std::string path = m_folder.path() + "/span.bin";
    m_sim.clearJournal();
    ASSERT_EQ("Can not load file!|The binary image would span 0x4000001 bytes (from 0x100 to 0x4000100); at most "
              "0x4000000 bytes can be written as binary.|" + path,
              thrown<IOException>([&] { store.save(lFormatBinary, path, 0); }));
    EXPECT_EQ("", m_sim.takeJournal("ICodeCache::Save"));
    // Stretches the span to 0xFFFFFFF0 - 0x100 + 1 = 0xFFFFFEF1, which no longer fits a signed
    // 32-bit number.
    store.insert(0xFFFFFFF0, {3});
    EXPECT_EQ("Can not load file!|The binary image would span 0xFFFFFEF1 bytes (from 0x100 to 0xFFFFFFF0); at most "
              "0x4000000 bytes can be written as binary.|" + path,
              thrown<IOException>([&] { store.save(lFormatBinary, path, 0); }));
    // A refused save must not leave an empty file behind.
    EXPECT_FALSE(std::ifstream(path).good());
    // 64 MiB exactly goes to the library (whose planned failure spares the writing).
    store.clear();
    store.insert(0x100, {1});
    // 0x40000FF - 0x100 + 1 is exactly 0x4000000. The code 0x80004005 expected below is the
    // planned E_FAIL, which shows that the library was reached this time.
    store.insert(0x40000FF, {2});
    m_sim.failNext("ICodeCache::Save", E_FAIL);
    EXPECT_EQ("Can not load file!|0x80004005|" + path, thrown<IOException>([&] { store.save(lFormatBinary, path, 0); }));
}

TEST_F(CodeStoreTest, LoadingCodeTheStoreHoldsFailsUnlessOverlapIsAllowed)
{
    CCodeStore store(m_connection);
    const std::string image = m_folder.write("twice.s19", "S107100001020304DE\nS9030000FC\n");
    store.load(lFormatAuto, image, 0);
    const Items once = {{0x1000, {1, 2, 3, 4}}};
    EXPECT_EQ("Can not load file!|Code overlapping|" + image,
              thrown<IOException>([&] { store.load(lFormatAuto, image, 0); }));
    // The failed load has left the store as it was before.
    EXPECT_EQ(once, itemsOf(store));
    // The permission is a bit combined with the format and applies to this call alone.
    store.load(lFormatMotorolaS | lAllowOverlap, image, 0);
    EXPECT_EQ(once, itemsOf(store));
}

TEST_F(CodeStoreTest, ReportsWriteTheirDefaultLinesAndAnswerTheLibrarysResult)
{
    CCodeStore first(m_connection);
    first.insert(0x100, {1, 2});
    CCodeStore second(m_connection);
    second.insert(0x100, {1, 3});
    const std::string path = m_folder.path() + "/r.txt";
    // False starts the file anew; the later calls pass true and append to it. An empty format
    // selects the default line.
    EXPECT_TRUE(first.report(path, false, "", 0));
    EXPECT_EQ("A:00000100 S:00000002 D:01 02\n", readFile(path));
    // csDif takes shared pointers, but these stores live on the stack. The empty deleters keep the
    // pointers from destroying them.
    CCodeStoreSPtr dif = m_data->csDif(std::shared_ptr<CCodeStore>(&first, [](CCodeStore *) {}),
                                       std::shared_ptr<CCodeStore>(&second, [](CCodeStore *) {}));
    EXPECT_TRUE(dif->reportDif(path, true, "", 0, first, second));
    // An alignment of 1 gives a line for each byte, so the two-byte item prints 00000100 and
    // 00000101.
    EXPECT_TRUE(first.report(path, true, "%ADDR%", 1));
    EXPECT_EQ("A:00000100 S:00000002 D:01 02\nA:00000101 S:00000001\n  D1:02\n  D2:03\n00000100\n00000101\n",
              readFile(path));
    m_sim.clearJournal();
    // The folder does not exist. A report answers false in that case, where load and save throw.
    EXPECT_FALSE(first.report(m_folder.path() + "/no/r.txt", false, "x", 0));
    const std::string line = m_sim.takeJournal("ICodeCache::Report");
    EXPECT_NE(std::string::npos, line.find("(0x0, \"" + m_folder.path() + "/no/r.txt\", {size=64, first=NULL, "
                                                                          "second=NULL, format=\"x\", digits=8/8, "
                                                                          "alignment=0})"))
        << line;
}

// Uses no fixture, because it needs two instances whose connections see different server versions.
TEST(CodeStoreVersionTest, AnIDEOlderThanTheCodeCacheRefusesStoresAndOperations)
{
    TempFolder folder;
    SimControl sim;
    const SimControl::InstanceIds current = sim.createInstance((folder.path() + "/a.xjrf").c_str(), "a");
    const SimControl::InstanceIds older = sim.createInstance((folder.path() + "/b.xjrf").c_str(), "b");
    ConnectionMgrSPtr newer = std::make_shared<ConnectionMgr>(sim.folder());
    newer->connect(current.processId);
    CCodeStore store(newer);
    // The order matters: the first connection and its store are made before the version is
    // lowered, so the lower version affects the connection made next.
    sim.setServerVersion(0x11100);
    ConnectionMgrSPtr old = std::make_shared<ConnectionMgr>(sim.folder());
    old->connect(older.processId);
    try {
        CCodeStore refused(old);
        ADD_FAILURE() << "a store was made";
    } catch (const IOException &e) {
        EXPECT_EQ("Can not create CCodeStore instance!", e.getDescription());
        // The value is E_NOTIMPL, the standard COM code for something not implemented.
        EXPECT_EQ("0x80004001", dataItem(e, "error"));
    }
    CDataController data(old);
    // The store comes from the newer connection and is valid, so the refusal is due to the older
    // IDE and not to a missing store.
    EXPECT_THROW(data.CodeCacheOp(0x400, &store, 0, 0, "a.c", nullptr), FeatureNotImplementedException);
}

}  // namespace
}  // namespace test
}  // namespace velm
