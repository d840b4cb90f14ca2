// The primary download list as the loader edits it and as the IDE's options
// show it: one list, whichever side changes it.
#include "controllers/cloadercontroller.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cexecutioncontroller.h"
#include "controllers/cidecontroller.h"
#include "controllers/cworkspacecontroller.h"
#include "targetfixture.h"

namespace velm {
namespace cloadercontroller_options_test {
namespace {

using test::TargetFixture;
typedef CLoaderController Loader;

const std::string FILES = "/IDE/Debug.DownloadFiles.File";
const std::string DEFAULT_FILE = "/IDE/Debug.DownloadFiles.DefaultFile";
const char OTHER[] = "int other;\nint onlyInOther(void)\n{\n    return 1;\n}\nint main(void)\n{\n    other = 9;\n    return 0;\n}\n";

// The loader, execution and IDE controllers are built on one inherited connection, so an edit made
// through one side can be read back through the other with no refresh step in between.
class DownloadListOptionsTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_loader = std::make_shared<CLoaderController>(m_connection);
        m_exec = std::make_shared<CExecutionController>(m_connection);
        m_ideCtrl = std::make_shared<CIDEController>(m_connection);
        m_program = m_folder.write("prog.c", test::PROGRAM);
        m_other = m_folder.write("other.c", OTHER);
    }

    std::string item(int index, const std::string &name)
    {
        return m_ideCtrl->getOptionStr(FILES + "[" + std::to_string(index) + "]." + name);
    }

    // Path, LoadCode, LoadSymbols, CodeOffset and SymbolsOffset of one item.
    std::string itemText(int index)
    {
        std::string text;
        for (const char *name : {"Path", "LoadCode", "LoadSymbols", "CodeOffset", "SymbolsOffset"}) {
            // The bar is left out while text is still empty, so an empty Path gives no leading bar
            // and the result then has four fields instead of five.
            text += (text.empty() ? "" : "|") + item(index, name);
        }
        return text;
    }

    // Absolute paths are not asked for, so names come back as they were entered. An entry without
    // options ends in the bar, as in "p.c|".
    std::vector<std::string> primary()
    {
        std::vector<std::string> names;
        for (const DownloadListMember &member : m_loader->getDownloadList(Loader::DLIST_PRIMARY, false)) {
            names.push_back(member.fileName + "|" + member.options);
        }
        return names;
    }

    // The area and address are fetched but not used. Any result other than S_OK reads as false, so
    // a failing lookup looks the same as a missing symbol.
    bool hasSymbol(const char *name)
    {
        BYTE area = 0;
        ADDRESS_64 address = 0;
        return m_connection->getClient()->getDuvalinkDebug()->GetAddress(0, name, &area, &address, nullptr,
                                                                         nullptr) == S_OK;
    }

    std::shared_ptr<CLoaderController> m_loader;
    std::shared_ptr<CExecutionController> m_exec;
    std::shared_ptr<CIDEController> m_ideCtrl;
    std::string m_program;
    std::string m_other;
};

struct AddCase {
    const char *m_pszName;
    // Taking the loader as a parameter lets a case pick either overload of addToDownloadList.
    std::function<void(Loader &, const std::string &)> m_add;
    const char *m_pszOptions;  // LoadCode|LoadSymbols|CodeOffset|SymbolsOffset
};

TEST_F(DownloadListOptionsTest, anEntryAddedByTheLoaderShowsInTheOptions)
{
    const AddCase cases[] = {
        {"plain", [](Loader &l, const std::string &f) { l.addToDownloadList(Loader::DLIST_PRIMARY, f, false, ""); },
         "1|1|0|0"},
        {"offsets",
         [](Loader &l, const std::string &f) {
             CDownloadConfiguration config;
             // The options print decimal numbers: 0x100 reads back as 256 and 0x2000 as 8192.
             config.setUsedInFullDownload(true).setCodeOffset(0x100).setSymbolsOffset(0x2000);
             l.addToDownloadList(config, Loader::DLIST_PRIMARY, f, "");
         },
         "1|1|256|8192"},
        {"not in full download",
         [](Loader &l, const std::string &f) {
             // A default configuration is not used in a full download, which the options show as
             // LoadCode and LoadSymbols both 0.
             CDownloadConfiguration config;
             l.addToDownloadList(config, Loader::DLIST_PRIMARY, f, "");
         },
         "0|0|0|0"},
    };
    for (const AddCase &each : cases) {
        SCOPED_TRACE(each.m_pszName);
        // Clearing also resets the default file to -1. Without it the second case would add at
        // index 1, and item 0 would still be the entry of the case before.
        m_loader->clearDownloadList(Loader::DLIST_PRIMARY);
        EXPECT_EQ("-1", m_ideCtrl->getOptionStr(DEFAULT_FILE));
        each.m_add(*m_loader, "a.c");
        EXPECT_EQ(std::string("a.c|") + each.m_pszOptions, itemText(0));
        EXPECT_EQ(1, m_ideCtrl->getDynamicOptionSize(FILES));
        // The first file of a list without default becomes the default.
        EXPECT_EQ("0", m_ideCtrl->getOptionStr(DEFAULT_FILE));
        EXPECT_EQ("a.c", m_ideCtrl->getDefaultDownloadFile());
    }
}

TEST_F(DownloadListOptionsTest, offsetsCountOnlyWhereTheRecordGivesThem)
{
    // A record whose offsets are set without their given bits.
    SDownloadConfig record = {sizeof(SDownloadConfig), 0x2100, 0x40, 0x80, 0, {0, 0, 0}};
    char name[] = "a.c";
    char options[] = "";
    // The record goes straight to the interface because the setters of CDownloadConfiguration set
    // an offset together with its bit and so cannot build this mix.
    ASSERT_EQ(S_OK, m_connection->getClient()->getDuvalinkDebug2()->Download(
                        DuvalinkDebug2::daAddToList, name, sizeof(name), &record, options, sizeof(options)));
    // The flags 0x2100 hold the full download bit 0x100 and the symbols offset bit 0x2000, but not
    // the code offset bit 0x1000. So 0x40 is ignored and reads as 0, while 0x80 counts and reads
    // as 128.
    EXPECT_EQ("a.c|1|1|0|128", itemText(0));
}

TEST_F(DownloadListOptionsTest, theTargetListStaysOutOfTheOptions)
{
    m_loader->addToDownloadList(Loader::DLIST_TARGET, "t.c", false, "");
    EXPECT_EQ(0, m_ideCtrl->getDynamicOptionSize(FILES));
    EXPECT_EQ("-1", m_ideCtrl->getOptionStr(DEFAULT_FILE));
    // The item is created first, and its returned URL then takes the path. The entry lands in the
    // primary list while the target list keeps its one file.
    m_ideCtrl->setOption(m_ideCtrl->addDynamicOptionUrl(FILES) + ".Path", std::string("p.c"));
    EXPECT_EQ((std::vector<std::string>{"p.c|"}), primary());
    EXPECT_EQ(1u, m_loader->getDownloadList(Loader::DLIST_TARGET, false).size());
    EXPECT_EQ("t.c", m_loader->getDownloadList(Loader::DLIST_TARGET, false)[0].fileName);
}

TEST_F(DownloadListOptionsTest, theDefaultFileStaysOnItsFileWhenEntriesGo)
{
    for (const char *name : {"a.c", "b.c", "c.c"}) {
        m_loader->addToDownloadList(Loader::DLIST_PRIMARY, name, false, "");
    }
    EXPECT_EQ("a.c", m_ideCtrl->getDefaultDownloadFile());
    // The default is an index, yet it follows its file: it names c.c at 2, and once a.c is removed
    // c.c has moved to 1 and the index with it.
    m_ideCtrl->setOption_u32(DEFAULT_FILE, 2);
    m_loader->removeFromDownloadList(Loader::DLIST_PRIMARY, 0);
    EXPECT_EQ("1", m_ideCtrl->getOptionStr(DEFAULT_FILE));
    EXPECT_EQ("c.c", m_ideCtrl->getDefaultDownloadFile());
    // Index 1 is now c.c, the default itself. Its removal leaves no default, although b.c is still
    // in the list, and asking for the file then throws.
    m_loader->removeFromDownloadList(Loader::DLIST_PRIMARY, 1);
    EXPECT_EQ("-1", m_ideCtrl->getOptionStr(DEFAULT_FILE));
    EXPECT_THROW(m_ideCtrl->getDefaultDownloadFile(), FileNotFoundException);
    // Makes b.c the default, so that clearing the list has something to reset.
    m_ideCtrl->setOption_u32(DEFAULT_FILE, 0);
    m_loader->clearDownloadList(Loader::DLIST_PRIMARY);
    EXPECT_EQ("-1", m_ideCtrl->getOptionStr(DEFAULT_FILE));
}

TEST_F(DownloadListOptionsTest, aDownloadTakesTheListAsTheOptionsSetIt)
{
    const std::string url = m_ideCtrl->addDynamicOptionUrl(FILES);
    m_ideCtrl->setOption(url + ".Path", m_program);
    EXPECT_EQ((std::vector<std::string>{m_program + "|"}), primary());
    EXPECT_EQ(0, m_loader->download());
    m_exec->run(CExecutionController::TOUT_10s);
    EXPECT_EQ(5u, global("result"));
    // Kept now because the later symbol download replaces the symbols, after which result can no
    // longer be looked up by name.
    const ADDRESS_64 result = addressOf("result");

    // Neither code nor symbols: the full download skips the file.
    m_ideCtrl->setOption(url + ".LoadCode", false);
    m_ideCtrl->setOption(url + ".LoadSymbols", false);
    EXPECT_THROW(m_loader->download(), IOException);

    // Symbols only: the code stays the first program's.
    m_ideCtrl->setOption(url + ".Path", m_other);
    m_ideCtrl->setOption(url + ".LoadSymbols", true);
    EXPECT_EQ(0, m_loader->download());
    EXPECT_TRUE(hasSymbol("onlyInOther"));
    // Read through the saved address. The 5 of the first run is still in memory, as nothing has
    // run since.
    EXPECT_EQ(5u, m_sim.readWord(m_ide.processId, result));

    // With LoadCode on again the code of other.c replaces the first program, and running it sets
    // other to 9.
    m_ideCtrl->setOption(url + ".LoadCode", true);
    EXPECT_EQ(0, m_loader->download());
    m_exec->run(CExecutionController::TOUT_10s);
    EXPECT_EQ(9u, global("other"));
}

TEST_F(DownloadListOptionsTest, theOptionsTextOfAnEntrySurvivesChangesOfTheOptions)
{
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, "a.c", false, "-a");
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, "b.c", false, "-b");
    m_ideCtrl->setOption(FILES + "[1].LoadCode", false);
    // Inserting at 0 moves a.c to 1 and b.c to 2, and their options texts move along. The new
    // entry starts with an empty text.
    m_ideCtrl->addDynamicOptionUrl(FILES, 0);
    m_ideCtrl->setOption(FILES + "[0].Path", std::string("n.c"));
    EXPECT_EQ((std::vector<std::string>{"n.c|", "a.c|-a", "b.c|-b"}), primary());
    // A new path means a different file, so the old text "-a" is dropped instead of being handed
    // on to z.c. The earlier change of LoadCode left "-b" alone.
    m_ideCtrl->setOption(FILES + "[1].Path", std::string("z.c"));
    EXPECT_EQ((std::vector<std::string>{"n.c|", "z.c|", "b.c|-b"}), primary());
}

TEST_F(DownloadListOptionsTest, aReopenedWorkspaceDownloadsTheListItSaved)
{
    CWorkspaceController workspace(m_connection);
    const std::string saved = m_folder.path() + "/saved.xjrf";
    m_loader->addToDownloadList(Loader::DLIST_PRIMARY, "prog.c", false, "");
    CDownloadConfiguration config;
    // The default configuration keeps other.c out of the full download, a mark that has to survive
    // saving and reopening.
    m_loader->addToDownloadList(config, Loader::DLIST_PRIMARY, "other.c", "");
    ASSERT_TRUE(workspace.saveAs(saved));
    // Closing empties the live list, so the entries read after open must come from the saved
    // workspace.
    ASSERT_TRUE(workspace.closeDiscard());
    EXPECT_TRUE(primary().empty());
    EXPECT_EQ("-1", m_ideCtrl->getOptionStr(DEFAULT_FILE));

    ASSERT_TRUE(workspace.open(saved));
    EXPECT_EQ((std::vector<std::string>{"prog.c|", "other.c|"}), primary());
    EXPECT_EQ("prog.c", m_ideCtrl->getDefaultDownloadFile());
    EXPECT_EQ(0, m_loader->download());
    m_exec->run(CExecutionController::TOUT_10s);
    EXPECT_EQ(5u, global("result"));
    // The symbol would be present if other.c had come back without its mark and been loaded as
    // well.
    EXPECT_FALSE(hasSymbol("onlyInOther"));
}

}  // namespace
}  // namespace cloadercontroller_options_test
}  // namespace velm
