// The globals container: the symbols of two simulated cores, each running a
// program of its own, read in one pass and handed out per core.
#include "execution/ctestglobalscontainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "../support/exceptioncheck.h"
#include "../support/simcontrol.h"
#include "controllers/cloadercontroller.h"
#include "core/iexception.h"

namespace velm {
namespace globalscontainer_test {

using testsupport::catchFrom;
using testsupport::dataItem;

// Ascending core ids: the primary core is refreshed first.
const char CORE0[] = "core0";
const char CORE1[] = "core1";

// Core 0: app.c, and lib.lst with two modules (util.c, more.c).
const char APP_C[] =
    "int counter;\n"
    "void tick(void)\n"
    "{\n"
    "    counter++;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    tick();\n"
    "    return counter;\n"
    "}\n";
// Two functions and one typedef. With more.c this makes the three functions, two modules and
// single typedef that the summary text shows for lib.lst.
const char UTIL_C[] =
    "typedef int word_t;\n"
    "int twice(int x)\n"
    "{\n"
    "    return 2 * x;\n"
    "}\n"
    "word_t thrice(word_t x)\n"
    "{\n"
    "    return 3 * x;\n"
    "}\n";
// The second line of lib.lst names this file, so it is module 1 of that partition. It has no
// typedef and adds nothing to the partition's typedef count.
const char MORE_C[] =
    "int more(int x)\n"
    "{\n"
    "    return x + 1;\n"
    "}\n";
// Core 1: one file of its own.
const char BETA_C[] =
    "typedef unsigned char byte_t;\n"
    "typedef long long wide_t;\n"
    "byte_t b;\n"
    "int beta(int x)\n"
    "{\n"
    "    return x * 2;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    b = beta(3);\n"
    "    return b;\n"
    "}\n";

// Gives each test a simulated instance with two cores that already have their programs downloaded.
// The container itself starts empty, so a test has to call refresh before it can see any of this.
class GlobalsContainerTest : public ::testing::Test {
protected:
    // The order matters: the instance needs its second core before connectCore asks for core index
    // 1, and the list files must exist before a download names them.
    void SetUp() override
    {
        m_strWorkspace = m_folder.path() + "/mc.xjrf";
        // The id "ide1" given here is the one connectPrimaryCore is told to look for, together
        // with the same workspace path. Change them in step, also in the test that reconnects.
        const test::SimControl::InstanceIds ide = m_sim.createInstance(m_strWorkspace.c_str(), "ide1");
        ASSERT_TRUE(m_sim.setCoreCount(ide.processId, 2));
        m_mgr = std::make_shared<CMulticoreConnectionMgr>();
        m_mgr->connectPrimaryCore(StrVector(), m_strWorkspace, true, "ide1", CORE0, m_sim.folder());
        m_mgr->connectCore(1, CORE1);
        m_folder.write("util.c", UTIL_C);
        m_folder.write("more.c", MORE_C);
        m_folder.write("lib.lst", "util.c\nmore.c\n");
        // Not downloaded here. Tests load it later to turn core 0's two partitions into one with
        // three modules, or to give a core a list it did not have before.
        m_folder.write("all.lst", "app.c\nutil.c\nmore.c\n");
        // The order of the files fixes the partition indices used throughout: app.c becomes
        // partition 0 and lib.lst partition 1.
        download(CORE0, {m_folder.write("app.c", APP_C), m_folder.path() + "/lib.lst"});
        download(CORE1, {m_folder.write("beta.c", BETA_C)});
    }

    void TearDown() override { m_mgr->disconnectAll(); }

    // Replaces the core's primary download list with the files and downloads them.
    void download(const std::string &coreId, const StrVector &files)
    {
        CLoaderControllerSPtr loader = m_mgr->getCLoaderController(coreId);
        // Without clearing, a second call for the same core would add to the earlier files, and
        // tests that count on a single partition after a new download would see the old ones too.
        loader->clearDownloadList(CLoaderController::DLIST_PRIMARY);
        for (const std::string &file : files) {
            loader->addToDownloadList(CLoaderController::DLIST_PRIMARY, file, false, "");
        }
        // ASSERT_EQ returns from the enclosing function without a value, so this helper has to
        // stay void.
        ASSERT_EQ(0, loader->download());
    }

    // The container reports partition and module paths with a trailing slash, while TempFolder's
    // path has none; the slash is added here so that expected values compare equal.
    std::string folder() const { return m_folder.path() + "/"; }

    // Members are destroyed in reverse order, so the container and the manager go before the
    // simulator and before the folder that holds the workspace and the sources.
    test::TempFolder m_folder;
    test::SimControl m_sim;
    test::ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    test::ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    test::ScopedEnv m_noPath{"DUVALINK_PATH"};
    std::string m_strWorkspace;
    CMulticoreConnectionMgrSPtr m_mgr;
    CTestGlobalsContainer m_globals;
};

// The counts of one partition as toString writes them.
std::string partitionText(const std::string &name, size_t functions, size_t modules, size_t types, size_t typedefs)
{
    // Vars, labels and macros are written as 0 for all partitions, although app.c and beta.c
    // declare a global variable. Only the four counts passed in differ between the partitions
    // compared here.
    return "  Partition: " + name + "\n    No. of vars: 0\n    No. of labels: 0\n    No. of functions: " +
           std::to_string(functions) + "\n    No. of modules: " + std::to_string(modules) +
           "\n    No. of types: " + std::to_string(types) + "\n    No. of typedefs: " + std::to_string(typedefs) +
           "\n    No. of macros: 0\n";
}

TEST_F(GlobalsContainerTest, BeforeAnyRefreshThereAreNoCores)
{
    // The entry put in beforehand shows that getCores replaces the caller's list, unlike
    // getPartitions and getModules, which add to it.
    StrVector cores{"stale"};
    m_globals.getCores(cores);
    EXPECT_TRUE(cores.empty());
    EXPECT_EQ("No of cores: 0\nNo of HIL channels: 0\n", m_globals.toString());
}

TEST_F(GlobalsContainerTest, RefreshReadsEachCoresOwnProgram)
{
    m_globals.refresh(m_mgr, true);

    StrVector cores;
    m_globals.getCores(cores);
    EXPECT_EQ((StrVector{CORE0, CORE1}), cores);

    StrVector names;
    // The flag chooses what is listed: false gives the names of the partitions, true their paths.
    // A path here is the folder of the file, not the file itself.
    m_globals.getPartitions(CORE0, false, names);
    EXPECT_EQ((StrVector{"app.c", "lib.lst"}), names);
    StrVector paths;
    m_globals.getPartitions(CORE1, true, paths);
    EXPECT_EQ((StrVector{folder()}), paths);

    StrVector modules;
    // Partition 1 is lib.lst, and its modules come in the order in which the list file names them.
    // Indices into this order are what getFunctionsForModule takes.
    m_globals.getModules(CORE0, 1, false, modules);
    EXPECT_EQ((StrVector{"util.c", "more.c"}), modules);
    StrVector modulePaths;
    m_globals.getModules(CORE1, 0, true, modulePaths);
    EXPECT_EQ((StrVector{folder()}), modulePaths);

    // A negative moduleIdx stands for all modules of the partition. The partition index has no
    // such meaning; a negative one fails, as the test of unknown indices shows.
    struct Case {
        const char *coreId;
        int partitionIdx;
        int moduleIdx;
        StrVector functions;
    };
    // Module -1 and module -7 give the same three functions, twice and thrice from util.c, then
    // more from more.c. Module 2 is one past the two modules and gives an empty list rather than
    // an exception. The text after the commas is the partition, so functions of util.c end in
    // lib.lst.
    const Case cases[] = {
        {CORE0, 0, 0, {"\"app.c#\"tick,,app.c", "\"app.c#\"main,,app.c"}},
        {CORE0, 1, 0, {"\"util.c#\"twice,,lib.lst", "\"util.c#\"thrice,,lib.lst"}},
        {CORE0, 1, 1, {"\"more.c#\"more,,lib.lst"}},
        {CORE0, 1, -1, {"\"util.c#\"twice,,lib.lst", "\"util.c#\"thrice,,lib.lst", "\"more.c#\"more,,lib.lst"}},
        {CORE0, 1, -7, {"\"util.c#\"twice,,lib.lst", "\"util.c#\"thrice,,lib.lst", "\"more.c#\"more,,lib.lst"}},
        {CORE0, 1, 2, {}},
        {CORE1, 0, -1, {"\"beta.c#\"beta,,beta.c", "\"beta.c#\"main,,beta.c"}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(std::string(row.coreId) + " " + std::to_string(row.partitionIdx) + " " +
                     std::to_string(row.moduleIdx));
        // The list is replaced and not extended; otherwise the row that expects no functions would
        // still hold this entry.
        StrVector functions{"stale"};
        m_globals.getFunctionsForModule(row.coreId, row.partitionIdx, row.moduleIdx, functions);
        EXPECT_EQ(row.functions, functions);
    }

    StrStrMap functionToModule{{"stale", "x"}};
    m_globals.getFunctionToModulesMap(CORE0, functionToModule);
    // The keys are the same qualified names that getFunctionsForModule returns, and the values are
    // module paths, not module names. All three sources lie in one folder, so the five values are
    // equal.
    const StrStrMap expected{{"\"app.c#\"tick,,app.c", folder()},     {"\"app.c#\"main,,app.c", folder()},
                             {"\"util.c#\"twice,,lib.lst", folder()}, {"\"util.c#\"thrice,,lib.lst", folder()},
                             {"\"more.c#\"more,,lib.lst", folder()}};
    EXPECT_EQ(expected, functionToModule);

    // One type table serves every partition; typedefs are the partition's own.
    const std::string text = m_globals.toString();
    // How many types a core has is read back from its record instead of being written down as a
    // number. Partition 0 is enough, since the text below expects the same count for both
    // partitions of core0.
    const std::string types0 = std::to_string(m_globals.getCoreData(CORE0).m_partitions[0].m_types.size());
    const std::string types1 = std::to_string(m_globals.getCoreData(CORE1).m_partitions[0].m_types.size());
    // The typedef counts follow from the sources: 0 for app.c, 1 for lib.lst with word_t, and 2
    // for beta.c with byte_t and wide_t.
    EXPECT_EQ("No of cores: 2\nNo of HIL channels: 0\n"
              "Core:core0\n   Def. download file: " + folder() + "app.c\n   No. of partitions: 2\n" +
                  partitionText("app.c", 2, 1, std::stoul(types0), 0) +
                  partitionText("lib.lst", 3, 2, std::stoul(types0), 1) +
                  "Core:core1\n   Def. download file: " + folder() + "beta.c\n   No. of partitions: 1\n" +
                  partitionText("beta.c", 2, 1, std::stoul(types1), 2),
              text);
    // The counts above come from the container itself, so empty type tables would also match the
    // text. These two checks rule that out and show that each core has a table of its own.
    EXPECT_NE("0", types0);
    EXPECT_NE(types0, types1);
}

TEST_F(GlobalsContainerTest, WithoutReadTypesTypesAndTypedefsStayAsTheyWere)
{
    m_globals.refresh(m_mgr, false);
    // This container has not read types before, so leaving them as they were means that they stay
    // empty.
    EXPECT_TRUE(m_globals.getCoreData(CORE1).m_partitions.at(0).m_types.empty());
    EXPECT_TRUE(m_globals.getCoreData(CORE1).m_partitions.at(0).m_typedefs.empty());

    m_globals.refresh(m_mgr, true);
    // A copy, not a reference: the next refresh works on the record itself, and the size from
    // before is needed for the comparison at the end.
    const TypeVector types = m_globals.getCoreData(CORE1).m_partitions.at(0).m_types;
    ASSERT_FALSE(types.empty());
    ASSERT_EQ(2u, m_globals.getCoreData(CORE1).m_partitions.at(0).m_typedefs.size());

    // A program without typedefs: the functions change, the types do not.
    download(CORE1, {m_folder.write("gamma.c", "int gamma(void)\n{\n    return 1;\n}\n"
                                                "int main(void)\n{\n    return gamma();\n}\n")});
    // The functions now come from gamma.c, while the type table and the two typedefs are still
    // those of beta.c. After such a refresh the record describes two programs at once.
    m_globals.refresh(m_mgr, false);
    const CTestGlobalsContainer::SPartition &partition = m_globals.getCoreData(CORE1).m_partitions.at(0);
    StrVector functions;
    m_globals.getFunctionsForModule(CORE1, 0, -1, functions);
    EXPECT_EQ((StrVector{"\"gamma.c#\"gamma,,gamma.c", "\"gamma.c#\"main,,gamma.c"}), functions);
    EXPECT_EQ(types.size(), partition.m_types.size());
    EXPECT_EQ(2u, partition.m_typedefs.size());
}

TEST_F(GlobalsContainerTest, RefreshKeepsPartitionRecordsAndCoresNoLongerConnected)
{
    m_globals.refresh(m_mgr, true);
    // Fewer partitions: the records follow the paths.
    download(CORE0, {m_folder.path() + "/all.lst"});
    m_globals.refresh(m_mgr, false);
    EXPECT_EQ(1u, m_globals.getCoreData(CORE0).m_partitions.size());
    StrVector functions;
    // In all.lst the modules are app.c, util.c and more.c, so index 2 is more.c. The name now ends
    // in all.lst because the partition is part of it.
    m_globals.getFunctionsForModule(CORE0, 0, 2, functions);
    EXPECT_EQ((StrVector{"\"more.c#\"more,,all.lst"}), functions);

    // A manager that knows only the primary core leaves core1's record.
    m_mgr->disconnectAll();
    // connectCore is left out this time, so refresh meets only core0.
    m_mgr->connectPrimaryCore(StrVector(), m_strWorkspace, true, "ide1", CORE0, m_sim.folder());
    download(CORE0, {m_folder.path() + "/app.c"});
    m_globals.refresh(m_mgr, false);
    StrVector cores;
    m_globals.getCores(cores);
    EXPECT_EQ((StrVector{CORE0, CORE1}), cores);
    m_globals.getFunctionsForModule(CORE0, 0, -1, functions);
    EXPECT_EQ((StrVector{"\"app.c#\"tick,,app.c", "\"app.c#\"main,,app.c"}), functions);
    // The functions of beta.c are still there although nothing is connected for core1. A core's
    // presence in the container therefore does not mean that it was read in the last refresh.
    m_globals.getFunctionsForModule(CORE1, 0, -1, functions);
    EXPECT_EQ((StrVector{"\"beta.c#\"beta,,beta.c", "\"beta.c#\"main,,beta.c"}), functions);
}

TEST_F(GlobalsContainerTest, AFailingCoreKeepsWhatWasWrittenAndTheCoresBeforeTheirNewData)
{
    m_globals.refresh(m_mgr, true);
    const std::string before = m_globals.toString();

    // The first core fails reading its partitions after its download file.
    download(CORE0, {m_folder.path() + "/all.lst"});
    // Set up after the download and directly before refresh, so that the failure falls into the
    // reading of core0.
    m_sim.failNext("DuvalinkEclipse::GetConfiguration", DUVALINK_E_ERROR, "no configuration");
    EXPECT_THROW(m_globals.refresh(m_mgr, true), IException);
    const CTestGlobalsContainer::SCoreData &core0 = m_globals.getCoreData(CORE0);
    // The record shows how far refresh got: the download file is already the new one, the
    // partition names are cleared, and the two partition records of the earlier refresh are
    // untouched.
    EXPECT_EQ(folder() + "all.lst", core0.m_defaultDownloadFile);
    EXPECT_TRUE(core0.m_partitionNames.empty());
    EXPECT_EQ(2u, core0.m_partitions.size());
    // The names count: the records left from before are not listed.
    EXPECT_NE(std::string::npos, m_globals.toString().find("Core:core0\n   Def. download file: " + folder() +
                                                           "all.lst\n   No. of partitions: 0\nCore:core1\n"));
    // Cores are read in ascending order and the exception ends the pass at core0, so core1's part
    // of the text is the same as in the snapshot.
    EXPECT_EQ(before.substr(before.find("Core:core1")), m_globals.toString().substr(m_globals.toString().find("Core:core1")));

    // The second core fails as a detached connection: the first one is new.
    m_globals.refresh(m_mgr, true);
    download(CORE0, {m_folder.path() + "/app.c"});
    // This list is downloaded but not read, because the connection is gone by the time of the
    // refresh. Had it been read, core1 would list all.lst below instead of beta.c.
    download(CORE1, {m_folder.path() + "/all.lst"});
    m_mgr->disconnect(CORE1);
    EXPECT_THROW(m_globals.refresh(m_mgr, true), IException);
    StrVector names;
    m_globals.getPartitions(CORE0, false, names);
    m_globals.getPartitions(CORE1, false, names);
    // Each call puts its names in front: after core0 the list is app.c, and core1 then goes before
    // it. So app.c is core0's new partition and beta.c core1's old one.
    EXPECT_EQ((StrVector{"beta.c", "app.c"}), names);
}

TEST_F(GlobalsContainerTest, ANullManagerIsRefused)
{
    catchFrom([&] { m_globals.refresh(CMulticoreConnectionMgrSPtr(), true); },
              [](const IException &e) {
                  // typeid on the reference gives the class actually thrown, so a class derived
                  // from IllegalArgumentException would not pass.
                  EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                  EXPECT_EQ(CTestGlobalsContainer::MSG_NULL_CONNECTION_MGR, e.getDescription());
              });
    StrVector cores;
    m_globals.getCores(cores);
    EXPECT_TRUE(cores.empty());
}

TEST_F(GlobalsContainerTest, PartitionsAreInsertedInFrontAndModulesAppended)
{
    m_globals.refresh(m_mgr, false);
    StrVector names{"kept"};
    m_globals.getPartitions(CORE0, false, names);
    m_globals.getPartitions(CORE1, false, names);
    m_globals.getPartitions(CORE0, false, names);
    // Starting from kept, core0 gives app.c, lib.lst, kept; core1 puts beta.c before that; the
    // second call for core0 puts its two names before everything. Within one call the order of the
    // partitions is preserved, and nothing is removed as a duplicate.
    EXPECT_EQ((StrVector{"app.c", "lib.lst", "beta.c", "app.c", "lib.lst", "kept"}), names);

    StrVector modules{"kept"};
    m_globals.getModules(CORE0, 1, false, modules);
    m_globals.getModules(CORE0, 0, false, modules);
    EXPECT_EQ((StrVector{"kept", "util.c", "more.c", "app.c"}), modules);
}

TEST_F(GlobalsContainerTest, UnknownCoresAndIndices)
{
    m_globals.refresh(m_mgr, false);
    const std::string unknown = "nope";
    // Which calls make the unknown core's record as they look it up.
    struct Case {
        const char *name;
        std::function<void()> call;
        bool isOutOfRange;  // else the refusal of an unknown core
        bool isRecordMade;
    };
    StrVector list;
    StrStrMap map;
    // getPartitions and getModules check for the core first and refuse an unknown one without a
    // trace. getFunctionsForModule and getModuleList make an empty record, then fail because
    // partition 0 is past its end. For a known core a bad partition index is out of range in every
    // row and adds no record.
    const Case cases[] = {
        {"getPartitions of an unknown core", [&] { m_globals.getPartitions(unknown, true, list); }, false, false},
        {"getModules of an unknown core", [&] { m_globals.getModules(unknown, 0, true, list); }, false, false},
        {"getModules past the partitions", [&] { m_globals.getModules(CORE0, 2, true, list); }, true, false},
        {"getModules of partition -1", [&] { m_globals.getModules(CORE0, -1, false, list); }, true, false},
        {"getFunctionsForModule past the partitions",
         [&] { m_globals.getFunctionsForModule(CORE1, 1, -1, list); }, true, false},
        {"getFunctionsForModule of partition -1",
         [&] { m_globals.getFunctionsForModule(CORE1, -1, 0, list); }, true, false},
        {"getFunctionsForModule of an unknown core",
         [&] { m_globals.getFunctionsForModule(unknown, 0, -1, list); }, true, true},
        {"module list of an unknown core", [&] { m_globals.getModuleList(unknown, 0); }, true, true},
        {"module list past the partitions", [&] { m_globals.getModuleList(CORE0, 2); }, true, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A refresh keeps records of cores it does not meet, so a record made by one row would
        // still be listed in the next. Each row therefore starts with a new container.
        m_globals = CTestGlobalsContainer();
        m_globals.refresh(m_mgr, false);
        list = StrVector{"kept"};
        if (row.isOutOfRange) {
            EXPECT_THROW(row.call(), std::out_of_range);
        } else {
            catchFrom(row.call, [&](const IException &e) {
                EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                EXPECT_EQ(CTestGlobalsContainer::MSG_NO_CORE_DATA, e.getDescription());
                EXPECT_EQ(unknown, dataItem(e, "coreId"));
            });
            // A refused call leaves the caller's list alone. The rows that end in out_of_range
            // make no such promise and are not checked for it.
            EXPECT_EQ((StrVector{"kept"}), list);
        }
        StrVector cores;
        m_globals.getCores(cores);
        // The name nope sorts after core1, so a record made by the lookup appears last.
        EXPECT_EQ(row.isRecordMade ? (StrVector{CORE0, CORE1, unknown}) : (StrVector{CORE0, CORE1}), cores);
    }

    // The map of an unknown core is made empty with its record.
    map = StrStrMap{{"stale", "x"}};
    // This lookup does not throw for an unknown core: it makes the record, finds no functions in
    // it and hands back a cleared map.
    m_globals.getFunctionToModulesMap(unknown, map);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(m_globals.getPartitionNames(unknown).empty());
    EXPECT_NE(std::string::npos, m_globals.toString().find("Core:nope\n   Def. download file: \n   No. of partitions: 0\n"));
}

TEST_F(GlobalsContainerTest, AFunctionWithAModuleIndexPastTheModulesFailsTheMap)
{
    m_globals.refresh(m_mgr, false);
    // A reference into the container, so that the records can be edited in place to a state which
    // the simulated programs do not produce.
    CTestGlobalsContainer::SPartition &partition = m_globals.getCoreData(CORE1).m_partitions.at(0);
    // The 1 is the module index. The only module of beta.c has index 0, so this function points
    // one past the end.
    partition.m_functions.push_back(CFunction("ghost", "ghost,,beta.c", "", "int", 1, VariableVector(),
                                              VariableVector(), AddressVector(), AddressVector()));
    StrStrMap map;
    EXPECT_THROW(m_globals.getFunctionToModulesMap(CORE1, map), std::out_of_range);

    // A later function of the same name wins.
    partition.m_functions.back() = CFunction("beta", "\"beta.c#\"beta,,beta.c", "", "int", 1, VariableVector(),
                                             VariableVector(), AddressVector(), AddressVector());
    // Makes module index 1 valid, with a path that differs from the test folder, so that the map
    // shows which of the two functions named beta supplied the value.
    partition.m_modules.push_back(CModule("/elsewhere/", "beta.c"));
    m_globals.getFunctionToModulesMap(CORE1, map);
    // Both functions have the same key. The first writes the test folder from module 0, the second
    // overwrites it with the path of module 1; main still points to module 0.
    EXPECT_EQ("/elsewhere/", map["\"beta.c#\"beta,,beta.c"]);
    EXPECT_EQ(folder(), map["\"beta.c#\"main,,beta.c"]);
}

}  // namespace globalscontainer_test
}  // namespace velm
