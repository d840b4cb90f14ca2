/*
 * Checks the loader controller from three sides: what a download does to the program on the
 * simulated target, which arguments reach the Download interface call, and which errors and
 * recorded script lines come out. The fixture writes small C sources into a scratch folder; tests
 * put them into the primary or target list, download and run them, and read globals to tell which
 * program is loaded. Tests of the request side clear the simulator's journal before they act, so
 * that what they find there is their own. The configuration record is tested apart from this,
 * without a connection.
 */
#include "controllers/cloadercontroller.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cexecutioncontroller.h"
#include "core/cduvalinkclient.h"
#include "targetfixture.h"

namespace velm {
namespace {

using test::TargetFixture;
typedef CLoaderController Loader;

// Neither part is a program alone: this one has no main, and PART_TWO only declares result and
// twice. Linked together they leave 2 * 21 = 42 in result.
const char PART_ONE[] = "int result;\nint twice(int x)\n{\n    return 2 * x;\n}\n";
const char PART_TWO[] = "extern int result;\nint twice(int x);\nint main(void)\n{\n    result = twice(21);\n    return 0;\n}\n";
const char OTHER[] = "int other;\nint onlyInOther(void)\n{\n    return 1;\n}\nint main(void)\n{\n    other = 9;\n    return 0;\n}\n";
const char BROKEN[] = "int main(void)\n{\n    return 0 +;\n}\n";

// Each test starts with empty lists and nothing downloaded. The sources are written to disk but
// enter a list only when a test adds them.
class LoaderControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_loader = std::make_shared<CLoaderController>(m_connection);
        m_exec = std::make_shared<CExecutionController>(m_connection);
        m_program = m_folder.write("prog.c", test::PROGRAM);
        m_folder.write("part1.c", PART_ONE);
        m_folder.write("part2.c", PART_TWO);
        // The blank line and the padding around part2.c are deliberate: a list file has to load in
        // spite of both. Its names are relative and resolve to the sources written beside it.
        m_list = m_folder.write("app.lst", "part1.c\n\n  part2.c  \n");
        m_other = m_folder.write("other.c", OTHER);
    }

    // Tells which program's symbols are loaded, independently of its code: onlyInOther exists in
    // OTHER alone. A lookup that fails for another reason also answers false.
    bool hasSymbol(const char *name)
    {
        BYTE area = 0;
        ADDRESS_64 address = 0;
        return m_connection->getClient()->getDuvalinkDebug()->GetAddress(0, name, &area, &address, nullptr,
                                                                         nullptr) == S_OK;
    }

    // Flattens the entries to "name|options" so that a whole list, its order included, can be
    // compared at once.
    std::vector<std::string> files(Loader::DownloadListType list, bool isAbsolute)
    {
        std::vector<std::string> names;
        for (const DownloadListMember &member : m_loader->getDownloadList(list, isAbsolute)) {
            names.push_back(member.fileName + "|" + member.options);
        }
        return names;
    }

    std::shared_ptr<CLoaderController> m_loader;
    std::shared_ptr<CExecutionController> m_exec;
    std::string m_program;
    std::string m_list;
    std::string m_other;
};

TEST_F(LoaderControllerTest, downloadOfThePrimaryListRunsTheProgram)
{
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, m_program, false, "");
    EXPECT_EQ(0, m_loader->download());
    EXPECT_TRUE(m_exec->getCPUStatus().isStopped());
    EXPECT_EQ(0, m_exec->run(CExecutionController::TOUT_10s));
    EXPECT_EQ(5u, global("result"));
    // Verification reports a mismatch by throwing, so returning normally is the check. Running the
    // program has not changed its code memory.
    m_loader->verifyDownload();
}

TEST_F(LoaderControllerTest, aListFileIsOnePartitionOfSeveralSources)
{
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, "app.lst", false, "");
    EXPECT_EQ(0, m_loader->download());
    m_exec->run(CExecutionController::TOUT_10s);
    EXPECT_EQ(42u, global("result"));
}

TEST_F(LoaderControllerTest, downloadFromTheTargetListByIndexAndByName)
{
    m_loader->addToDownloadList(Loader::DLIST_TARGET, m_other, false, "");
    m_loader->addToDownloadList(Loader::DLIST_TARGET, m_list, false, "");
    // Index 1 is the second entry, app.lst, so the result is 42 and not the 9 that other.c would
    // give.
    EXPECT_EQ(0, m_loader->downloadFromList(Loader::DLIST_TARGET, 1, false));
    m_exec->run(CExecutionController::TOUT_10s);
    EXPECT_EQ(42u, global("result"));
    EXPECT_EQ(0, m_loader->downloadFromList(Loader::DLIST_TARGET, m_other, true));
    m_exec->run(CExecutionController::TOUT_10s);
    EXPECT_EQ(9u, global("other"));
    // A download replaces the symbols of the previous one instead of adding to them.
    EXPECT_FALSE(hasSymbol("result"));
    // Index 2 is one past the two entries but within 0 to 255, so the controller passes it on and
    // the refusal arrives as an IOException, not as an index error.
    EXPECT_THROW(m_loader->downloadFromList(Loader::DLIST_TARGET, 2, false), IOException);
    EXPECT_THROW(m_loader->downloadFromList(Loader::DLIST_TARGET, "nosuch.c", false), IOException);
}

TEST_F(LoaderControllerTest, targetDownloadOfOneFile)
{
    // Works without any list entry; both lists are empty here.
    EXPECT_EQ(0, m_loader->targetDownload(CDownloadConfiguration::ftELF, m_program));
    m_exec->run(CExecutionController::TOUT_10s);
    EXPECT_EQ(5u, global("result"));
}

TEST_F(LoaderControllerTest, downloadWithoutCodeChangesOnlyTheSymbols)
{
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, m_program, false, "");
    m_loader->download();
    // Exchanging the list entry does not touch the target by itself. The following download then
    // brings in the symbols of other.c and leaves the first program's code in place.
    m_loader->clearDownloadList(Loader::DLIST_PRIMARY);
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, m_other, false, "");
    EXPECT_EQ(0, m_loader->downloadWithoutCode());
    EXPECT_TRUE(hasSymbol("onlyInOther"));
    EXPECT_FALSE(hasSymbol("square"));
    // The code is still the first program's, and so verifies.
    m_loader->verifyDownload();
    m_exec->run(CExecutionController::TOUT_10s);
    // The mask keeps the top twelve bits, so any address from 0x20000000 to 0x200FFFFF passes. The
    // exact place of the variable is left to the linker.
    EXPECT_EQ(DWORD(0x20000000), addressOf("other") & 0xFFF00000);
}

TEST_F(LoaderControllerTest, verifyFailsAfterAWriteToCodeMemory)
{
    // With nothing downloaded there is nothing to compare against, which is reported as an
    // IOException. A real mismatch, further down, is an IllegalStateException, so callers can tell
    // the two apart.
    try {
        m_loader->verifyDownload();
        // FAIL returns from the test without throwing, so the handler below does not swallow it.
        FAIL() << "no exception";
    } catch (IOException &e) {
        EXPECT_EQ(std::string(Loader::MSG_VERIFY_NOT_AVAILABLE), e.getDescription());
        EXPECT_NE(std::string::npos, test::dataItem(e, "desc").find("DUVALINK_E_NOT_AVAILABLE"));
    }
    m_loader->targetDownload(CDownloadConfiguration::ftELF, m_program);
    m_loader->verifyDownload();
    const BYTE patch = 0x55;
    // Starts at a value other than 0, so that the check below proves the call wrote a status.
    BYTE status = 9;
    // Changes one byte inside the function square, behind the loader's back. The program is not
    // run afterwards, because its code is now damaged.
    ASSERT_EQ(S_OK, m_connection->getClient()->getDuvalinkDebug()->WriteMemory(0, 0, addressOf("square") + 2, 1,
                                                                                &patch, 1, &status));
    EXPECT_EQ(0, status);
    try {
        m_loader->verifyDownload();
        FAIL() << "no exception";
    } catch (IllegalStateException &e) {
        EXPECT_EQ(std::string(Loader::MSG_VERIFY_FAILED), e.getDescription());
    }
    // A fresh download overwrites the changed byte, after which verification passes again.
    m_loader->targetDownload(CDownloadConfiguration::ftELF, m_program);
    m_loader->verifyDownload();
}

TEST_F(LoaderControllerTest, listOperations)
{
    EXPECT_TRUE(m_loader->getDownloadList(Loader::DLIST_PRIMARY, false).empty());
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, "a.c", false, "-x");
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, "b.c", true, "");
    CDownloadConfiguration config;
    m_loader->addToDownloadList(config, Loader::DLIST_TARGET, "c.c", "-y");
    // b.c was added with the absolute flag, yet reads back relative: the form of the answer
    // depends on the flag given to getDownloadList.
    EXPECT_EQ((std::vector<std::string>{"a.c|-x", "b.c|"}), files(Loader::DLIST_PRIMARY, false));
    EXPECT_EQ((std::vector<std::string>{m_folder.path() + "/a.c|-x", m_folder.path() + "/b.c|"}),
              files(Loader::DLIST_PRIMARY, true));
    EXPECT_EQ((std::vector<std::string>{"c.c|-y"}), files(Loader::DLIST_TARGET, false));
    EXPECT_EQ(0, m_loader->removeFromDownloadList(Loader::DLIST_PRIMARY, 0));
    // After the first removal b.c is entry 0 and index 1 is past the end. This is answered with 1
    // and no exception, and the list stays as it was.
    EXPECT_EQ(1, m_loader->removeFromDownloadList(Loader::DLIST_PRIMARY, 1));
    EXPECT_EQ((std::vector<std::string>{"b.c|"}), files(Loader::DLIST_PRIMARY, false));
    m_loader->clearDownloadList(Loader::DLIST_TARGET);
    EXPECT_TRUE(files(Loader::DLIST_TARGET, false).empty());
    EXPECT_EQ((std::vector<std::string>{"b.c|"}), files(Loader::DLIST_PRIMARY, false));
}

TEST_F(LoaderControllerTest, aListYieldsItsFirst256Entries)
{
    // Four entries more than one byte can index. f0.c to f255.c are returned, while f256.c to
    // f259.c are accepted by the add but do not appear.
    for (int i = 0; i < 260; ++i) {
        m_loader->addToDownloadList(Loader::DLIST_PRIMARY, "f" + std::to_string(i) + ".c", false, "");
    }
    const Loader::DownloadListVector &list = m_loader->getDownloadList(Loader::DLIST_PRIMARY, false);
    ASSERT_EQ(256u, list.size());
    EXPECT_EQ("f255.c", list.back().fileName);
}

// An entry is answered whole or refused: a cut name would name another file.
TEST_F(LoaderControllerTest, anEntryLongerThanTheBufferIsRefusedNotCut)
{
    // As long as the whole buffer, which leaves no room for the terminating null.
    const std::string longName(Loader::TEXT_BUFFER_SIZE, 'n');
    // Relative, it fits; made absolute it does not.
    const std::string fitsRelative = std::string(Loader::TEXT_BUFFER_SIZE - 1 - 2, 'r') + ".c";
    // With 512 bytes, fitsRelative has 509 letters and ".c", so 511 characters plus the null fill
    // the buffer exactly. Any folder put in front makes it too long.
    const std::string longOptions(Loader::TEXT_BUFFER_SIZE, 'o');
    struct Case {
        const char *name;
        std::string fileName;
        std::string options;
        bool isAbsolute;
        const char *message;
    } cases[] = {
        {"a long file name", longName, "", false, "512 bytes do not hold the file name of download list entry 0."},
        {"a name made absolute", fitsRelative, "", true,
         "512 bytes do not hold the file name of download list entry 0."},
        {"long options", "a.c", longOptions, false, "512 bytes do not hold the options of download list entry 0."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_loader->clearDownloadList(Loader::DLIST_PRIMARY);
        CDownloadConfiguration config;
        // The overload with a configuration has to be used: the other one rejects a text of this
        // length before it reaches the list, and there would be no entry to read.
        m_loader->addToDownloadList(config, Loader::DLIST_PRIMARY, c.fileName, c.options);
        try {
            m_loader->getDownloadList(Loader::DLIST_PRIMARY, c.isAbsolute);
            FAIL() << "no exception";
        } catch (IllegalSizeException &e) {
            EXPECT_NE(std::string::npos, e.getDescription().find(c.message)) << e.getDescription();
        }
    }
    // What fits comes whole.
    m_loader->clearDownloadList(Loader::DLIST_PRIMARY);
    CDownloadConfiguration config;
    m_loader->addToDownloadList(config, Loader::DLIST_PRIMARY, fitsRelative, "");
    EXPECT_EQ((std::vector<std::string>{fitsRelative + "|"}), files(Loader::DLIST_PRIMARY, false));
}

struct FlagCase {
    const char *name;
    std::function<void(Loader &)> call;
    const char *sent;  // the first Download call's arguments in the journal
};

// The cases show how the word is put together: 0x1000 selects the target list, 0x20000 the
// absolute path, and the low byte carries the index. Removing target entry 255 thus gives 0x1000 +
// 0x500 + 0xFF = 0x15FF. The overload of add without a configuration passes 512 as both sizes,
// while the one with it passes the text length plus the null, 4 for "b.c" and 1 for an empty text.
TEST_F(LoaderControllerTest, eachActionSendsItsFlagWord)
{
    const FlagCase cases[] = {
        {"add", [](Loader &l) { l.addToDownloadList(Loader::DLIST_TARGET, "a.c", true, "-o"); },
         "0x21300, \"a.c\", 512, ptr, \"-o\", 512"},
        {"add with configuration",
         [](Loader &l) {
             CDownloadConfiguration config;
             config.setRealTimeAccess(true).setForceConvert(true).setUseAbsolutePath(true);
             l.addToDownloadList(config, Loader::DLIST_PRIMARY, "b.c", "");
         },
         "0x34300, \"b.c\", 4, ptr, \"\", 1"},
        {"get", [](Loader &l) { l.getDownloadList(Loader::DLIST_TARGET, true); }, "0x21400, ptr, 512, ptr, ptr, 512"},
        {"remove", [](Loader &l) { l.removeFromDownloadList(Loader::DLIST_TARGET, 255); },
         "0x15FF, NULL, 0, ptr, NULL, 0"},
        {"clear", [](Loader &l) { l.clearDownloadList(Loader::DLIST_PRIMARY); }, "0x600, NULL, 0, ptr, NULL, 0"},
        {"from list by index", [](Loader &l) { l.downloadFromList(Loader::DLIST_PRIMARY, 2, true); },
         "0x10202, NULL, 0, ptr, NULL, 0"},
        {"from list by name", [](Loader &l) { l.downloadFromList(Loader::DLIST_TARGET, "x.c", false); },
         "0x1200, \"x.c\", 4, ptr, NULL, 0"},
        {"target download",
         [](Loader &l) {
             CDownloadConfiguration config;
             config.setRealTimeAccess(true).setForceConvert(true);
             l.targetDownload(config, "y.c", "-z");
         },
         "0x14100, \"y.c\", 4, ptr, \"-z\", 3"},
    };
    for (const FlagCase &each : cases) {
        SCOPED_TRACE(each.name);
        // All cases share one loader and its lists. Without clearing, sent[0] would be the request
        // of the first case every time.
        m_sim.clearJournal();
        try {
            each.call(*m_loader);
        } catch (IException &) {
            // A download of a file that is not there fails; the request was sent.
        }
        const std::vector<std::string> sent = calls("DuvalinkDebug2::Download");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(each.sent, sent[0]);
    }
}

struct RejectCase {
    const char *name;
    std::function<void(Loader &)> call;
    const char *message;
};

TEST_F(LoaderControllerTest, badArgumentsAreRejectedBeforeAnyCall)
{
    // One character too many: 512 characters need 513 bytes with the null.
    const std::string longName(512, 'n');
    const RejectCase cases[] = {
        {"index 256", [](Loader &l) { l.removeFromDownloadList(Loader::DLIST_PRIMARY, 256); },
         Loader::MSG_INDEX_OUT_OF_RANGE},
        {"index -1", [](Loader &l) { l.downloadFromList(Loader::DLIST_PRIMARY, -1, false); },
         Loader::MSG_INDEX_OUT_OF_RANGE},
        {"list type 2",
         [](Loader &l) { l.clearDownloadList(static_cast<Loader::DownloadListType>(2)); },
         Loader::MSG_INVALID_LIST_TYPE},
        {"long name", [&longName](Loader &l) { l.addToDownloadList(Loader::DLIST_PRIMARY, longName, false, ""); },
         Loader::MSG_TEXT_TOO_LONG},
        {"long options", [&longName](Loader &l) { l.addToDownloadList(Loader::DLIST_PRIMARY, "a.c", false, longName); },
         Loader::MSG_TEXT_TOO_LONG},
    };
    for (const RejectCase &each : cases) {
        SCOPED_TRACE(each.name);
        m_sim.clearJournal();
        try {
            each.call(*m_loader);
            // ADD_FAILURE does not return, unlike FAIL, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (IException &e) {
            EXPECT_EQ(std::string(each.message), e.getDescription());
        }
        // The empty journal proves that the arguments were checked before the interface was used.
        EXPECT_TRUE(calls("DuvalinkDebug2::Download").empty());
    }
    EXPECT_THROW(m_loader->removeFromDownloadList(Loader::DLIST_PRIMARY, 256), IndexOutOfBoundsException);
    EXPECT_THROW(m_loader->addToDownloadList(Loader::DLIST_PRIMARY, longName, false, ""), IllegalArgumentException);
    // Dropping one character leaves 511, the longest name accepted, and it reads back complete.
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, longName.substr(1), false, "");
    EXPECT_EQ(longName.substr(1), m_loader->getDownloadList(Loader::DLIST_PRIMARY, false).at(0).fileName);
}

TEST_F(LoaderControllerTest, failedDownloadsReportWhy)
{
    try {
        m_loader->download();
        FAIL() << "no exception";
    } catch (IOException &e) {
        EXPECT_NE(std::string::npos, e.getDescription().find("No file of the download list is used in a full download."))
            << e.getDescription();
    }
    // Only the entries marked for the full download are downloaded.
    CDownloadConfiguration notInFullDownload;
    // The entry is in the list but is not marked for the full download, so the download fails as
    // it does with an empty list.
    m_loader->addToDownloadList(notInFullDownload, Loader::DLIST_PRIMARY, m_program, "");
    EXPECT_THROW(m_loader->download(), IOException);
    m_folder.write("bad.c", BROKEN);
    try {
        m_loader->targetDownload(CDownloadConfiguration::ftELF, m_folder.path() + "/bad.c");
        FAIL() << "no exception";
    } catch (IOException &e) {
        EXPECT_NE(std::string::npos, e.getDescription().find("bad.c:3:15: expected expression before ';'")) << e.getDescription();
    }
    EXPECT_THROW(m_loader->targetDownload(CDownloadConfiguration::ftELF, "missing.c"), FileNotFoundException);
    // The planned warning takes the place of the real answer, which would be a failure with this
    // list. A download turns a warning into the return value 1.
    m_sim.failNext("DuvalinkDebug::RunControl", DUVALINK_S_MSG_WARN, "warned");
    EXPECT_EQ(1, m_loader->download());
    // List operations treat the same warning differently and throw it.
    m_sim.failNext("DuvalinkDebug2::Download", DUVALINK_S_MSG_WARN, "warned");
    EXPECT_THROW(m_loader->clearDownloadList(Loader::DLIST_PRIMARY), WarningException);
    // S_FALSE is a success code in COM terms, but verification does not accept it.
    m_sim.failNext("DuvalinkDebug::RunControl", S_FALSE, "");
    EXPECT_THROW(m_loader->verifyDownload(), IOException);
}

TEST_F(LoaderControllerTest, callsAreRecorded)
{
    // Recording starts after SetUp. Enumerators and flags are written as numbers, and the lines of
    // calls that take a configuration leave it out.
    record();
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, m_program, true, "-o");
    CDownloadConfiguration config;
    m_loader->addToDownloadList(config, Loader::DLIST_TARGET, "c.c", "");
    m_loader->getDownloadList(Loader::DLIST_TARGET, true);
    m_loader->download();
    m_loader->downloadWithoutCode();
    m_loader->verifyDownload();
    m_loader->downloadFromList(Loader::DLIST_PRIMARY, 0, false);
    m_loader->targetDownload(CDownloadConfiguration::ftELF, m_program);
    m_loader->removeFromDownloadList(Loader::DLIST_TARGET, 0);
    m_loader->clearDownloadList(Loader::DLIST_TARGET);
    EXPECT_THROW(m_loader->clearDownloadList(static_cast<Loader::DownloadListType>(2)), IOException);
    // Destroys the controller now, so that its destructor line is already in the recording when it
    // is read below.
    m_loader.reset();
    const std::string file = "\"" + m_program + "\"";
    EXPECT_EQ((std::vector<std::string>{
                  "loaderCtrl.addToDownloadList(0, " + file + ", 1, \"-o\");",
                  "loaderCtrl.addToDownloadList(1, \"c.c\", \"\");",
                  "loaderCtrl.getDownloadList(1, 1);",
                  "loaderCtrl.download();",
                  "loaderCtrl.downloadWithoutCode();",
                  "loaderCtrl.verifyDownload();",
                  "loaderCtrl.downloadFromList(0, 0, 0);",
                  "loaderCtrl.targetDownload(" + file + ", \"\");",
                  "loaderCtrl.removeFromDownloadList(1, 0);",
                  "loaderCtrl.clearDownloadList(1);",
              }),
              recorded("loaderCtrl"));
    // The list the IDE refused replays as no call.
    EXPECT_EQ((std::vector<std::string>{"# loaderCtrl.clearDownloadList(2);"}), recorded("# loaderCtrl"));
    EXPECT_EQ((std::vector<std::string>{"# Dtor: ~CLoaderController"}), recorded("# Dtor: ~CLoader"));
}

// set receives a fresh configuration, and flags is the complete word expected afterwards, so a bit
// set by mistake fails the case too.
struct ConfigCase {
    const char *name;
    std::function<void(CDownloadConfiguration &)> set;
    DWORD flags;
};

TEST(DownloadConfigurationTest, settersFillTheRecord)
{
    // The format is a number in the word and not a bit of its own: the second call replaces the
    // first, where combining them would mix two formats. The full download bit can be taken back.
    // The last case yields 0 because those three settings are kept outside the record and join the
    // flag word of the Download call.
    const ConfigCase cases[] = {
        {"none", [](CDownloadConfiguration &) {}, 0},
        {"code offset", [](CDownloadConfiguration &c) { c.setCodeOffset(0x100); }, 0x1000},
        {"symbols offset", [](CDownloadConfiguration &c) { c.setSymbolsOffset(0x200); }, 0x2000},
        {"memory area", [](CDownloadConfiguration &c) { c.setMemoryArea(4); }, 0x400},
        {"format", [](CDownloadConfiguration &c) { c.setDownloadFileFormat(CDownloadConfiguration::ftIntelHex).setDownloadFileFormat(CDownloadConfiguration::ftZardoz); }, 27},
        {"full download", [](CDownloadConfiguration &c) { c.setUsedInFullDownload(true); }, 0x100},
        {"full download off", [](CDownloadConfiguration &c) { c.setUsedInFullDownload(true).setUsedInFullDownload(false); }, 0},
        {"project output", [](CDownloadConfiguration &c) { c.setIsProjectOutputFile(true); }, 0x200},
        {"target dir", [](CDownloadConfiguration &c) { c.setInProjectTargetDir(true); }, 0x800},
        {"type by name", [](CDownloadConfiguration &c) { c.setTypeEqualByName(true); }, 0x8000},
        {"own flags", [](CDownloadConfiguration &c) { c.setRealTimeAccess(true).setForceConvert(true).setUseAbsolutePath(true); }, 0},
    };
    for (const ConfigCase &each : cases) {
        SCOPED_TRACE(each.name);
        CDownloadConfiguration config;
        each.set(config);
        EXPECT_EQ(20u, config.getRecord().m_dwSize);
        EXPECT_EQ(each.flags, config.getRecord().m_dwFlags);
    }
    CDownloadConfiguration config;
    // Setters can be chained because they hand back the configuration. Offsets and area land in
    // fields of their own, and the untouched settings must stay false.
    config.setCodeOffset(0x1234).setSymbolsOffset(0x5678).setMemoryArea(4).setRealTimeAccess(true);
    EXPECT_EQ(0x1234u, config.getRecord().m_codeOffset);
    EXPECT_EQ(0x5678u, config.getRecord().m_symbolsOffset);
    EXPECT_EQ(4, config.getRecord().m_byMemArea);
    EXPECT_TRUE(config.isRealTimeAccess());
    EXPECT_FALSE(config.isForceConvert());
    EXPECT_FALSE(config.isUseAbsolutePath());
}

}  // namespace
}  // namespace velm
