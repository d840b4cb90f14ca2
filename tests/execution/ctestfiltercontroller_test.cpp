// The filter controller: the values it judges a specification by, merged or
// cached; which tests count as executable; what a group's test cases use and
// what a group's filter selects from the per-core catalogue.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/exceptioncheck.h"
#include "ctestcase_runfixture.h"
#include "execution/ctestfiltercontroller.h"
#include "yaml/cyamlutil.h"

namespace velm {
namespace ctestfiltercontroller_test {

using testsupport::dataItem;
using testsupport::raised;

// Builds a filter without a parent. The text "{}" gives a filter that sets no criteria, which is
// not the same as a null pointer: with "{}" a specification marked run: false is refused, with a
// null filter filterTestSpec lets it pass.
CTestFilterSPtr filterOf(const std::string &yaml)
{
    CTestFilterSPtr filter = std::make_shared<CTestFilter>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(yaml, filter);
    return filter;
}

// Builds a top group, with whatever children the YAML nests below it. The caller has to hold the
// returned pointer for as long as it works with a child, since a child does not keep its parent
// alive.
CTestGroupSPtr groupOf(const std::string &yaml)
{
    CTestGroupSPtr group = std::make_shared<CTestGroup>();
    CYAMLUtil::parseTestBase(yaml, group);
    return group;
}

CTestSpecificationSPtr specOf(const std::string &yaml)
{
    return CTestSpecification::parseTestSpec(yaml);
}

// The values the controller stored in the specification, one line.
std::string filterInfoOf(const CTestSpecificationSPtr &spec)
{
    std::string coreId, partition, module, function, testId;
    StrVector tags;
    // The values come from what an earlier filterTestSpec call left in the specification, so this
    // helper judges nothing itself. The marker makes a missing cache show up as a readable
    // mismatch.
    if (!spec->getMergedFilterInfo(coreId, partition, module, function, testId, tags)) {
        return "<none>";
    }
    // The order is core, partition, module, function, test id, then the tags, each tag closed by a
    // semicolon. Test t2 below with tags a and b on core c1 reads
    // "c1|app.elf|lib/|mapped|t2|a;b;", and a test without tags ends right after the last bar.
    std::string text = coreId + "|" + partition + "|" + module + "|" + function + "|" + testId + "|";
    for (const std::string &tag : tags) {
        text += tag + ";";
    }
    return text;
}

// Core c1 (the default) has the default download file app.elf and knows the
// module of "mapped"; core c2 has neither.
void setUpTwoCores(CTestFilterController &controller)
{
    controller.setDefaultCoreId("c1");
    controller.setDefaultPartition("c1", "app.elf");
    StrStrMap functionToModule;
    functionToModule["mapped"] = "lib/";
    controller.setFunctionToModuleMap("c1", functionToModule);
    // The empty name still creates an entry for c2. That keeps c2 (known, but without a download
    // file) distinct from c3 (no entry at all), which the tests use as a separate case.
    controller.setDefaultPartition("c2", "");
}

// One specification and the line that filterInfoOf must give once the controller has judged it.
struct TestItemCase {
    const char *name;
    const char *yaml;
    const char *expected;
};

TEST(FilterControllerTest, TheTestItemComesFromTheFunctionTextAndTheCoreCatalogue)
{
    // An unqualified function takes its partition from the core's default and its module from the
    // core's map, with "<default>" and "<unknown>" standing in where the core has none. A
    // qualified one is split instead: the text of t3 gives module m.c, function q(int) and
    // partition other.elf, so c1's app.elf is not used.
    const TestItemCase cases[] = {
        {"unqualified: default partition and unknown module", "id: t1\nfunc: [plain]",
         "c1|app.elf|<unknown>|plain|t1|"},
        {"module from the function-to-module map", "id: t2\nfunc: [mapped]\ntags: [a, b]",
         "c1|app.elf|lib/|mapped|t2|a;b;"},
        {"qualified: module, signature and partition as written",
         "id: t3\nfunc: ['\"m.c\"#q(int),,other.elf']", "c1|other.elf|m.c|q(int)|t3|"},
        {"a core without default download file", "id: t4\ncoreId: c2\nfunc: [g]",
         "c2|<default>|<unknown>|g|t4|"},
        {"a core without catalogue entry", "id: t5\ncoreId: c3\nfunc: [g]", "c3|<default>|<unknown>|g|t5|"},
    };
    for (const TestItemCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTestFilterController controller;
        setUpTwoCores(controller);
        CTestSpecificationSPtr spec = specOf(c.yaml);
        // The filter must be an object, even an empty one: with a null filter the call returns
        // before it works out any values, and there would be nothing to compare. The verdict is
        // ignored on purpose, because the tests on c2 and c3 are refused by a filter that falls
        // back to core c1, yet their values are stored all the same.
        controller.filterTestSpec(spec, false, filterOf("{}"));
        EXPECT_EQ(c.expected, filterInfoOf(spec));
    }
}

TEST(FilterControllerTest, ANotYetMergedSpecificationInheritsFunctionCoreAndTags)
{
    CTestFilterController controller;
    setUpTwoCores(controller);
    // The child writes nothing but its id. Function and tag can reach it only through the base,
    // while the id must stay its own, which is why "child" and not "base" is expected after
    // merging.
    CTestSpecificationSPtr base = specOf("id: base\nfunc: [inherited]\ntags: [pt]\ntests: [{id: child}]");
    CTestSpecificationSPtr child = base->getDerivedTestSpec(0);
    CTestFilterSPtr filter = filterOf("includedFunctions: [inherited]");

    // Taken as merged, the derived specification names no function.
    EXPECT_FALSE(controller.filterTestSpec(child, true, filter));
    // The refused call must not have cached anything. Cached values take precedence over the
    // specification, so a cache filled here without a function would make the merging call below
    // fail as well.
    EXPECT_FALSE(child->hasMergedFilterInfo());

    EXPECT_TRUE(controller.filterTestSpec(child, false, filter));
    EXPECT_EQ("c1|app.elf|<unknown>|inherited|child|pt;", filterInfoOf(child));
    // Merging left the specification itself as it was.
    EXPECT_EQ("", child->getFunctionUnderTest(true)->getName());
}

// The bench reads the symbols only while the catalogue is empty: judging a
// test must not fill it.
TEST(FilterControllerTest, JudgingATestLeavesTheCatalogueAsItWas)
{
    // With no entries at all, the default core is the empty id on both the test's and the filter's
    // side, so the empty filter accepts the test.
    CTestFilterController empty;
    EXPECT_TRUE(empty.filterTestSpec(specOf("id: t\nfunc: [f]"), false, filterOf("{}")));
    EXPECT_TRUE(empty.isEmpty());

    CTestFilterController filled;
    setUpTwoCores(filled);
    const std::string before = filled.toString();
    // Both texts make the controller look up something it does not hold: a function missing from
    // c1's map, then a core without an entry. A lookup that inserted a default entry on a miss
    // would show in the text compared below.
    for (const char *yaml : {"id: t\nfunc: [unmapped]", "id: t\ncoreId: c3\nfunc: [f]"}) {
        SCOPED_TRACE(yaml);
        filled.filterTestSpec(specOf(yaml), false, filterOf("{}"));
        EXPECT_EQ(before, filled.toString());
    }
}

TEST(FilterControllerTest, CachedFilterInformationIsUsedInsteadOfTheSpecification)
{
    CTestFilterController controller;
    CTestSpecificationSPtr spec = specOf("id: t\nfunc: [written]");
    // Every cached value except the empty core differs from what the specification says or would
    // resolve to, so each verdict below shows which source was read. The core stays empty to match
    // the default core of a new controller.
    spec->setMergedFilterInfo("", "p.elf", "m/", "cached", "cachedId", StrVector{"tag"});
    // The flag tells whether the specification still has to be merged with its parents. With
    // cached values present no merging is needed, so both settings must give the same verdicts.
    for (bool isMerged : {false, true}) {
        SCOPED_TRACE(isMerged);
        EXPECT_TRUE(controller.filterTestSpec(spec, isMerged, filterOf("includedFunctions: [cached]")));
        EXPECT_FALSE(controller.filterTestSpec(spec, isMerged, filterOf("includedFunctions: [written]")));
        EXPECT_TRUE(controller.filterTestSpec(spec, isMerged, filterOf("{partitions: [p\\.elf], modules: [m/], "
                                                                        "includedIds: [cachedId], "
                                                                        "mustHaveAllTags: [tag]}")));
    }
    // Cleared, the specification's own values count and are cached anew.
    spec->clearMergedFilterInfo(false);
    EXPECT_TRUE(controller.filterTestSpec(spec, false, filterOf("includedFunctions: [written]")));
    // This controller has no catalogue: the core stays empty, and partition and module fall back
    // to their placeholders. None of the cached texts may survive the clearing.
    EXPECT_EQ("|<default>|<unknown>|written|t|", filterInfoOf(spec));
}

// Shared by the tests of filterTestSpec and isTestExecutable. The two differ for run: false
// without a filter: the first lets such a test pass, the second refuses it.
struct VerdictCase {
    const char *name;
    const char *spec;
    const char *filter;  // nullptr: no filter
    bool isPassed;
};

TEST(FilterControllerTest, FilterTestSpecJudgesByRunFlagAndFilter)
{
    // A filter's criteria are matched against the resolved values, not the written text. That is
    // why a pattern for app.elf accepts a test that names no partition, and a pattern for
    // "<unknown>" accepts one whose function is not in the map. mustHaveAllTags with x and y
    // refuses a test that carries x alone.
    const VerdictCase cases[] = {
        {"no filter, run false", "id: t\nrun: false\nfunc: [f]", nullptr, true},
        {"no filter", "id: t\nfunc: [f]", nullptr, true},
        {"run false", "id: t\nrun: false\nfunc: [f]", "{}", false},
        {"run true, accepting filter", "id: t\nrun: true\nfunc: [f]", "includedFunctions: [f]", true},
        {"run unset, refusing filter", "id: t\nfunc: [f]", "excludedFunctions: [f]", false},
        {"test id excluded", "id: t\nfunc: [f]", "excludedIds: ['t']", false},
        {"partition pattern on the default partition", "id: t\nfunc: [f]", "partitions: ['app\\.elf']", true},
        {"partition pattern refusing", "id: t\nfunc: [f]", "partitions: ['other\\.elf']", false},
        {"unknown module", "id: t\nfunc: [f]", "modules: ['<unknown>']", true},
        {"tags", "id: t\nfunc: [f]\ntags: [x]", "mustHaveAllTags: [x, y]", false},
        // The test without core id takes the controller's default core, and
        // so does the filter without one.
        {"both cores default", "id: t\nfunc: [f]", "{}", true},
        {"the test's core is not the default", "id: t\ncoreId: c2\nfunc: [f]", "{}", false},
        {"the filter's core is not the default", "id: t\nfunc: [f]", "coreId: c2", false},
        {"the filter names the test's core", "id: t\ncoreId: c2\nfunc: [f]", "coreId: c2", true},
        {"the filter names the default core", "id: t\nfunc: [f]", "coreId: c1", true},
    };
    for (const VerdictCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTestFilterController controller;
        setUpTwoCores(controller);
        CTestFilterSPtr filter = c.filter ? filterOf(c.filter) : CTestFilterSPtr();
        EXPECT_EQ(c.isPassed, controller.filterTestSpec(specOf(c.spec), false, filter));
        // The specification is parsed anew for the second call, since the first may have cached
        // its values and the second would then merely repeat them. None of these specifications
        // has a parent, so merged or not makes no difference to the verdict.
        EXPECT_EQ(c.isPassed, controller.filterTestSpec(specOf(c.spec), true, filter));
    }
}

TEST(FilterControllerTest, IsTestExecutableRefusesScriptFiltersAndEmptySpecifications)
{
    // A specification without a function of its own is not executable, whatever is derived from
    // it. The run flag is checked even when no filter is given.
    const VerdictCase cases[] = {
        {"run unset, no filter", "id: t\nfunc: [f]", nullptr, true},
        {"run true, no filter", "id: t\nrun: true\nfunc: [f]", nullptr, true},
        {"run false, no filter", "id: t\nrun: false\nfunc: [f]", nullptr, false},
        {"run false, filter", "id: t\nrun: false\nfunc: [f]", "{}", false},
        {"only derived specifications", "tests: [{id: d, func: [f]}]", nullptr, false},
        {"accepting filter", "id: t\nfunc: [f]", "includedFunctions: [f]", true},
        {"refusing filter", "id: t\nfunc: [f]", "includedFunctions: [g]", false},
        // Refused before the filter's type is looked at.
        {"run false, script filter", "id: t\nrun: false\nfunc: [f]", "{type: script, scriptFunction: sf}", false},
    };
    for (const VerdictCase &c : cases) {
        SCOPED_TRACE(c.name);
        CTestFilterController controller;
        CTestFilterSPtr filter = c.filter ? filterOf(c.filter) : CTestFilterSPtr();
        EXPECT_EQ(c.isPassed, controller.isTestExecutable(specOf(c.spec), filter));
    }

    CTestFilterController controller;
    CTestSpecificationSPtr spec = specOf("id: t\nfunc: [f]");
    CTestFilterSPtr scriptFilter = filterOf("{type: script, scriptFunction: myFilter}");
    // Depth 0 stands for the direct question, depth 1 for counting one level down. Both must
    // refuse a script filter with the same message and name its function, so that a count cannot
    // silently treat such a filter as accepting or refusing.
    for (int depth : {0, 1}) {
        IllegalArgumentException e = raised<IllegalArgumentException>([&] {
            if (depth == 0) {
                controller.isTestExecutable(spec, scriptFilter);
            } else {
                controller.countExecutableTests(spec, depth, scriptFilter);
            }
        });
        EXPECT_EQ(CTestFilterController::MSG_SCRIPT_FILTER, e.getDescription());
        EXPECT_EQ("myFilter", dataItem(e, "filterScriptFunction"));
    }
    // The script filter is refused before any filter values are worked out, so the specification
    // comes out of both calls without a cache.
    EXPECT_FALSE(spec->hasMergedFilterInfo());
}

TEST(FilterControllerTest, CountExecutableTestsGoesAsDeepAsAsked)
{
    // root(f) -> a(g) -> a1(f), a2(f, run false); root -> b(f)
    const std::string tree = "id: root\nfunc: [f]\ntests:\n"
                             "- id: a\n  func: [g]\n  tests:\n"
                             "  - id: a1\n    func: [f]\n"
                             "  - {id: a2, run: false, func: [f]}\n"
                             "- {id: b, func: [f]}\n";
    // Only derived specifications above them: the holder counts nothing.
    const std::string holder = "tests:\n- {id: x, func: [f]}\n- {id: y, func: [g]}\n";
    // Depth is the number of levels below the given specification. In the tree, depth 0 counts
    // root, depth 1 adds a and b for 3, and depth 2 adds a1 for 4, as a2 has run: false. A greater
    // depth finds nothing more and -1 counts like 0. With includedFunctions f, depth 2 gives root,
    // b and a1: a itself is refused, but its children are still visited.
    const struct {
        // A reference, so the texts named in the rows must outlive the array; tree and holder are
        // locals of the same test.
        const std::string &yaml;
        int depth;
        const char *filter;
        int expected;
    } cases[] = {
        {tree, 0, nullptr, 1},  {tree, 1, nullptr, 3},          {tree, 2, nullptr, 4},
        {tree, 9, nullptr, 4},  {tree, -1, nullptr, 1},         {tree, 0, "includedFunctions: [g]", 0},
        {tree, 1, "includedFunctions: [f]", 2},                 {tree, 2, "includedFunctions: [f]", 3},
        {tree, 2, "excludedIds: ['a.*']", 2},                   {holder, 0, nullptr, 0},
        {holder, 1, nullptr, 2}, {holder, 1, "includedFunctions: [g]", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " " + (c.filter ? c.filter : "no filter"));
        CTestFilterController controller;
        CTestFilterSPtr filter = c.filter ? filterOf(c.filter) : CTestFilterSPtr();
        EXPECT_EQ(c.expected, controller.countExecutableTests(specOf(c.yaml), c.depth, filter));
    }
}

// An owner group for a test case whose filter values are already known.
CTestGroupSPtr addOwner(const CTestGroupSPtr &group, const std::string &testId, const std::string &partition,
                        const std::string &module, const std::string &function, bool isBelongs = true)
{
    CTestSpecificationSPtr spec = specOf("id: " + testId + "\nfunc: [" + function + "]");
    // An empty partition leaves the specification without cached filter values. The counting test
    // uses this to reach the error for a test case that was placed in a group without being judged
    // first.
    if (!partition.empty()) {
        spec->setMergedFilterInfo("", partition, module, function, testId, StrVector());
    }
    CTestGroupSPtr owner = std::make_shared<CTestGroup>(group, spec);
    // An owner group that does not belong to its filter group stays attached but is left out of
    // the counting.
    owner->setBelongsToFilterGroup(isBelongs);
    group->addTestOwnerGroup(owner);
    return owner;
}

// Gives the texts in the set's sorted order, so expected values must be written sorted and not in
// the order of insertion.
std::string joined(const StrSet &texts)
{
    std::string text;
    for (const std::string &each : texts) {
        text += each + ";";
    }
    return text;
}

TEST(FilterControllerTest, CountTestCasesInGroupAddsWhatTheGroupsTestCasesUse)
{
    CTestGroupSPtr group = groupOf("id: top\nchildren: [{id: child}]");
    CTestGroupSPtr child = CTestGroup::cast(group->getChildren(true)->get(0));
    // Both t1 and t4 run f1 of module m1, but in different partitions and at different group
    // levels. t3 is attached without belonging to the group, so its p9, m9 and f9 must not turn
    // up.
    addOwner(group, "t1", "p1", "m1", "f1");
    addOwner(group, "t2", "p1", "m2", "f2");
    addOwner(group, "t3", "p9", "m9", "f9", false);
    addOwner(child, "t4", "p2", "m1", "f1");

    CTestFilterController controller;
    // The entries put in beforehand show that the call adds to the caller's sets and does not
    // clear them, so one set can gather the use of several groups.
    StrSet partitions{"pre"}, modules{"pre"}, functions{"pre"};
    controller.countTestCasesInGroup(group, partitions, modules, functions);
    EXPECT_EQ("p1;p2;pre;", joined(partitions));
    EXPECT_EQ("m1;m2;pre;", joined(modules));
    // Functions are gathered by their qualified name, partition included. So f1 counts twice, once
    // for p1 and once for p2, although module m1 appears just once in the line above. The quote
    // sorts before letters, which puts "pre" last.
    EXPECT_EQ("\"m1#\"f1,,p1;\"m1#\"f1,,p2;\"m2#\"f2,,p1;pre;", joined(functions));

    // A test case placed in the group without filter values.
    addOwner(child, "t5", "", "", "lost");
    IllegalStateException e =
        raised<IllegalStateException>([&] { controller.countTestCasesInGroup(group, partitions, modules, functions); });
    // The error names the innermost group that holds the test case, child, and not the top group
    // the count was started with.
    EXPECT_EQ(CTestFilterController::MSG_FUNC_STORAGE_EMPTY, e.getDescription());
    EXPECT_EQ("t5", dataItem(e, "testId"));
    EXPECT_EQ("child", dataItem(e, "groupId"));
    EXPECT_EQ("lost", dataItem(e, "funcName"));
}

TEST(FilterControllerTest, ToStringOfTwoCores)
{
    // The expected texts are compared to the letter, including the spelling of the labels and the
    // missing line break after the partition count, which makes the next core start on the same
    // line. Other tests here use this text as a snapshot of the catalogue, so a change of format
    // touches them too.
    CTestFilterController controller;
    EXPECT_EQ("CTestFilterController:\n  m_defultCoreId: \n", controller.toString());
    setUpTwoCores(controller);
    EXPECT_FALSE(controller.isEmpty());
    EXPECT_EQ("CTestFilterController:\n"
              "  m_defultCoreId: c1\n"
              "  coreId: c1\n"
              "  CoreInfo:\n"
              "    m_defaultPartition: app.elf\n"
              "    <func,,partition>: <module>:\n"
              "      mapped: lib/\n"
              "    m_partitionsToModules.size(): 0"
              "  coreId: c2\n"
              "  CoreInfo:\n"
              "    m_defaultPartition: \n"
              "    <func,,partition>: <module>:\n"
              "    m_partitionsToModules.size(): 0",
              controller.toString());
    // Clearing drops the entries of the cores but keeps the default core id, so isEmpty depends on
    // the entries alone.
    controller.clear();
    EXPECT_TRUE(controller.isEmpty());
    EXPECT_EQ("CTestFilterController:\n  m_defultCoreId: c1\n", controller.toString());
}

// Scripts may pass None for any pointer: the controller refuses it instead
// of reading through it.
TEST(FilterControllerTest, MissingArgumentsAreRefused)
{
    CTestFilterController controller;
    const CTestSpecificationSPtr noSpec;
    const CTestGroupSPtr noGroup;
    StrSet partitionSet, moduleSet, functionSet;
    StrVector partitions, modules, functions;
    // Each call gets one null specification or group. The first also needs a real filter, because
    // filterTestSpec accepts at once when the filter is null and would never reach the check of
    // the specification.
    const std::vector<std::function<void()>> calls = {
        [&] { controller.filterTestSpec(noSpec, false, filterOf("{}")); },
        [&] { controller.isTestExecutable(noSpec, CTestFilterSPtr()); },
        [&] { controller.countExecutableTests(noSpec, 1, CTestFilterSPtr()); },
        [&] { controller.countTestCasesInGroup(noGroup, partitionSet, moduleSet, functionSet); },
        [&] { controller.getTestItemsForFilter(noGroup, partitions, modules, functions); },
    };
    for (size_t idx = 0; idx < calls.size(); ++idx) {
        SCOPED_TRACE(idx);
        IllegalArgumentException e = raised<IllegalArgumentException>(calls[idx]);
        EXPECT_NE(std::string::npos, e.getDescription().find("may not be null"));
    }
    // Without a filter nothing is looked at.
    EXPECT_TRUE(controller.filterTestSpec(noSpec, false, CTestFilterSPtr()));
}

// A function of one partition; moduleIdx is the position of its module in the modules of the same
// PartitionRow, counted from 0.
struct FunctionRow {
    const char *name;
    int moduleIdx;
};

struct PartitionRow {
    const char *name;
    std::vector<CModule> modules;
    std::vector<FunctionRow> functions;
};

// Fills the container's record of a core as a refresh from the IDE would.
void fillCore(CTestGlobalsContainer &globals, const std::string &coreId, const std::string &downloadFile,
              const std::vector<PartitionRow> &partitions)
{
    // The record is changed in place through the reference, so the container sees the new contents
    // without a further call.
    CTestGlobalsContainer::SCoreData &data = globals.getCoreData(coreId);
    data.m_defaultDownloadFile = downloadFile;
    data.m_partitionPaths.clear();
    data.m_partitionNames.clear();
    data.m_partitions.clear();
    // Paths, names and partitions are parallel lists: the same index means the same partition in
    // all three. The list of partitions gets its full size first because the loop writes to its
    // elements by index.
    data.m_partitions.resize(partitions.size());
    for (size_t idx = 0; idx < partitions.size(); ++idx) {
        data.m_partitionPaths.push_back(std::string("/out/") + partitions[idx].name);
        data.m_partitionNames.push_back(partitions[idx].name);
        data.m_partitions[idx].m_modules = partitions[idx].modules;
        for (const FunctionRow &function : partitions[idx].functions) {
            data.m_partitions[idx].m_functions.push_back(
                CFunction(function.name, function.name, "", "int", function.moduleIdx, {}, {}, {}, {}));
        }
    }
}

// Core c1: app.elf with three modules (one without path) and boot.elf with
// a module without functions; core c2: one function, no download file, and
// a partition without functions.
CTestGlobalsContainerSPtr twoCoreGlobals()
{
    CTestGlobalsContainerSPtr globals = std::make_shared<CTestGlobalsContainer>();
    // The download file is a whole path in another folder than the partition's own path. The tests
    // expect the default partition to be the bare file name, app.elf. The functions are listed
    // with f2 before f1, so that sorted output can be told from output in the order of the rows.
    fillCore(*globals, "c1", "/work/out/app.elf",
             {{"app.elf",
               {CModule("src/a.c", "a.c"), CModule("lib/b.c", "b.c"), CModule("", "c.s")},
               {{"f2", 0}, {"f1", 0}, {"g1", 1}, {"h1", 2}}},
              {"boot.elf", {CModule("boot/s.c", "s.c"), CModule("boot/empty.c", "empty.c")}, {{"start", 0}}}});
    fillCore(*globals, "c2", "",
             {{"dsp.elf", {CModule("dsp/d.c", "d.c")}, {{"f1", 0}}}, {"data.elf", {CModule("dsp/t.c", "t.c")}, {}}});
    return globals;
}

CTestEnvironmentConfigSPtr envOf(const std::string &yaml)
{
    CTestEnvironmentConfigSPtr env = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(yaml, env);
    return env;
}

// Keeps order and duplicates, unlike the version for sets, so it also shows when a call appended
// the same text twice.
std::string joined(const StrVector &texts)
{
    std::string text;
    for (const std::string &each : texts) {
        text += each + ";";
    }
    return text;
}

TEST(FilterControllerTest, RefreshSymbolsBuildsTheCatalogueOfEveryConfiguredCore)
{
    CTestGlobalsContainerSPtr globals = twoCoreGlobals();
    CTestFilterController controller;
    controller.refreshSymbols(envOf("coreIds: [c1, c2]"), globals);
    // The default partition is the download file's name without its folder. h1 belongs to the
    // module without path, so the map holds an empty text for it. c1 counts two partitions, c2
    // just one: data.elf has a module but no function, and a partition enters the catalogue
    // through its functions.
    const std::string expected = "CTestFilterController:\n"
                                 "  m_defultCoreId: c1\n"
                                 "  coreId: c1\n"
                                 "  CoreInfo:\n"
                                 "    m_defaultPartition: app.elf\n"
                                 "    <func,,partition>: <module>:\n"
                                 "      f1: src/a.c\n"
                                 "      f2: src/a.c\n"
                                 "      g1: lib/b.c\n"
                                 "      h1: \n"
                                 "      start: boot/s.c\n"
                                 "    m_partitionsToModules.size(): 2"
                                 "  coreId: c2\n"
                                 "  CoreInfo:\n"
                                 "    m_defaultPartition: \n"
                                 "    <func,,partition>: <module>:\n"
                                 "      f1: dsp/d.c\n"
                                 "    m_partitionsToModules.size(): 1";
    EXPECT_EQ(expected, controller.toString());

    // Every function under its partition and module; a module without path
    // under "<unknown>\", one without functions not at all.
    CTestGroupSPtr group = groupOf("filter: {}");
    StrVector partitions, modules, functions;
    controller.getTestItemsForFilter(group, partitions, modules, functions);
    EXPECT_EQ("app.elf;boot.elf;", joined(partitions));
    // Modules come sorted within their partition and the partitions follow one another, which is
    // why boot/s.c stands after src/a.c. The list holds module paths, while the qualified function
    // names below use the file name alone: g1 of lib/b.c reads "b.c#"g1.
    EXPECT_EQ("<unknown>\\;lib/b.c;src/a.c;boot/s.c;", joined(modules));
    EXPECT_EQ("\"#\"h1,,app.elf;\"b.c#\"g1,,app.elf;\"a.c#\"f1,,app.elf;\"a.c#\"f2,,app.elf;"
              "\"s.c#\"start,,boot.elf;",
              joined(functions));

    // A second refresh after a function vanished only adds.
    globals->getCoreData("c1").m_partitions[0].m_functions.pop_back();
    // The last function of app.elf, h1, makes way for g2 in module 1, lib/b.c. One refresh
    // therefore tests both a vanished function and a new one.
    globals->getCoreData("c1").m_partitions[0].m_functions.push_back(
        CFunction("g2", "g2", "", "int", 1, {}, {}, {}, {}));
    controller.refreshSymbols(envOf("coreIds: [c1, c2]"), globals);
    // getTestItemsForFilter appends to modules and functions, so they must be emptied between
    // calls for the comparisons to see one result. The list of partitions is restarted by the call
    // itself.
    modules.clear();
    functions.clear();
    controller.getTestItemsForFilter(groupOf("filter: {modules: ['<unknown>.*']}"), partitions, modules, functions);
    EXPECT_EQ("\"#\"h1,,app.elf;", joined(functions));
    functions.clear();
    controller.getTestItemsForFilter(groupOf("filter: {modules: [lib/b\\.c]}"), partitions, modules, functions);
    EXPECT_EQ("\"b.c#\"g1,,app.elf;\"b.c#\"g2,,app.elf;", joined(functions));
    // ... while the function-to-module map is replaced.
    EXPECT_EQ(std::string::npos, controller.toString().find("      h1: "));
}

// The IDE may qualify a function's name with its module and partition, and
// may give a module's folder as its path; the catalogue keeps the function
// plainly under its module's whole path, so that a test naming the function
// plainly finds its module and the group's functions qualify once.
TEST(FilterControllerTest, RefreshSymbolsKeepsFunctionsQualifiedByTheIDEPlainly)
{
    CTestGlobalsContainerSPtr globals = std::make_shared<CTestGlobalsContainer>();
    // The first module gives just the folder src/ as its path, and the catalogue must complete it
    // with the name to src/a.c. The function names arrive already qualified, and twice(int) exists
    // in both modules.
    fillCore(*globals, "", "/out/app.elf",
             {{"app.elf",
               {CModule("src/", "a.c"), CModule("lib/b.c", "b.c")},
               {{"\"a.c#\"f1,,app.elf", 0}, {"\"a.c#\"twice(int),,app.elf", 0}, {"\"b.c#\"twice(int),,app.elf", 1}}}});
    CTestFilterController controller;
    controller.refreshSymbols(envOf("{}"), globals);

    StrVector partitions, modules, functions;
    controller.getTestItemsForFilter(groupOf("filter: {}"), partitions, modules, functions);
    // The expected names are built by the same utility from the plain parts. Had the catalogue
    // kept the qualified text as the function's name, qualifying it again would give a different
    // result.
    EXPECT_EQ(CUtil::getQualifiedName("lib/b.c", "twice(int)", "app.elf") + ";" +
                  CUtil::getQualifiedName("src/a.c", "f1", "app.elf") + ";" +
                  CUtil::getQualifiedName("src/a.c", "twice(int)", "app.elf") + ";",
              joined(functions));

    // A plain name that two modules share stays without module.
    const struct {
        const char *yaml;
        const char *info;
    } cases[] = {
        {"id: t1\nfunc: [f1]", "|app.elf|src/a.c|f1|t1|"},
        {"id: t2\nfunc: [twice]", "|app.elf|<unknown>|twice|t2|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        CTestSpecificationSPtr spec = specOf(c.yaml);
        controller.filterTestSpec(spec, false, filterOf("{}"));
        EXPECT_EQ(c.info, filterInfoOf(spec));
    }
}

TEST(FilterControllerTest, RefreshSymbolsWithoutCoreIdsUsesTheSingleCore)
{
    CTestGlobalsContainerSPtr globals = std::make_shared<CTestGlobalsContainer>();
    // The path uses backslashes; the name single.elf must still be cut from it correctly.
    fillCore(*globals, "", "C:\\work\\single.elf", {{"single.elf", {CModule("m.c", "m.c")}, {{"only", 0}}}});
    CTestFilterController controller;
    // The refresh replaces the default core id, here with the empty id because the configuration
    // lists no cores. The entry of the core "other", which the configuration does not mention,
    // stays as it was.
    controller.setDefaultCoreId("stale");
    controller.setDefaultPartition("other", "kept.elf");
    controller.refreshSymbols(envOf("{}"), globals);
    EXPECT_EQ("CTestFilterController:\n"
              "  m_defultCoreId: \n"
              "  coreId: \n"
              "  CoreInfo:\n"
              "    m_defaultPartition: single.elf\n"
              "    <func,,partition>: <module>:\n"
              "      only: m.c\n"
              "    m_partitionsToModules.size(): 1"
              "  coreId: other\n"
              "  CoreInfo:\n"
              "    m_defaultPartition: kept.elf\n"
              "    <func,,partition>: <module>:\n"
              "    m_partitionsToModules.size(): 0",
              controller.toString());
    // The test item of an unqualified function now has the download file
    // and the module of the catalogue.
    CTestSpecificationSPtr spec = specOf("id: t\nfunc: [only]");
    // Accepting this test needs both looked-up values: the partition comes from the download file
    // and the module from the map, as the specification writes neither.
    EXPECT_TRUE(controller.filterTestSpec(spec, false, filterOf("{partitions: [single\\.elf], modules: [m\\.c]}")));
    EXPECT_EQ("|single.elf|m.c|only|t|", filterInfoOf(spec));

    EXPECT_THROW(controller.refreshSymbols(CTestEnvironmentConfigSPtr(), globals), IllegalArgumentException);
    EXPECT_THROW(controller.refreshSymbols(envOf("{}"), CTestGlobalsContainerSPtr()), IllegalArgumentException);
}

TEST(FilterControllerTest, GetTestItemsForFilterAppliesTheFiltersOfTheGroupAndItsAncestors)
{
    CTestFilterController controller;
    controller.refreshSymbols(envOf("coreIds: [c1, c2]"), twoCoreGlobals());
    // A function has to pass the filters of the group and of its ancestors. In the case of the
    // narrowing parent, the child's pattern [fs].* would also match start, but the parent admits
    // app.elf alone, which leaves f1 and f2. With three levels, the middle filter leaves f1 and f2
    // of src/a.c and the top one takes f2 away.
    const struct {
        const char *name;
        const char *groups;  // the innermost group is asked
        const char *partitions;
        const char *modules;
        const char *functions;
    } cases[] = {
        {"a partition", "filter: {partitions: [boot\\.elf]}", "boot.elf;", "boot/s.c;", "\"s.c#\"start,,boot.elf;"},
        {"functions across partitions", "filter: {includedFunctions: ['f.*', 'start']}", "app.elf;boot.elf;",
         "src/a.c;boot/s.c;", "\"a.c#\"f1,,app.elf;\"a.c#\"f2,,app.elf;\"s.c#\"start,,boot.elf;"},
        {"nothing selected", "filter: {excludedFunctions: ['.*']}", "", "", ""},
        {"the parent's filter narrows",
         "filter: {partitions: [app\\.elf]}\nchildren: [{filter: {includedFunctions: ['[fs].*']}}]", "app.elf;",
         "src/a.c;", "\"a.c#\"f1,,app.elf;\"a.c#\"f2,,app.elf;"},
        {"every ancestor's filter",
         "filter: {excludedFunctions: [f2]}\nchildren: [{filter: {modules: [src/a\\.c]}, children: [{filter: {}}]}]",
         "app.elf;", "src/a.c;", "\"a.c#\"f1,,app.elf;"},
        {"another core", "filter: {coreId: c2}", "dsp.elf;", "dsp/d.c;", "\"d.c#\"f1,,dsp.elf;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The parents are linked weakly: the top group must stay alive.
        const CTestGroupSPtr top = groupOf(c.groups);
        CTestGroupSPtr group = top;
        // Goes down along the first child of each level, since the rows nest one group per level.
        // For a row without children the top group itself is asked.
        while (group->hasChildren()) {
            group = CTestGroup::cast(group->getChildren(true)->get(0));
        }
        // The entries put in beforehand show how the call treats each list: partitions is emptied
        // first, even when nothing is selected, while modules and functions keep what they had.
        StrVector partitions{"cleared"}, modules{"kept"}, functions{"kept"};
        EXPECT_EQ("", controller.getTestItemsForFilter(group, partitions, modules, functions));
        EXPECT_EQ(c.partitions, joined(partitions));
        EXPECT_EQ(std::string("kept;") + c.modules, joined(modules));
        EXPECT_EQ(std::string("kept;") + c.functions, joined(functions));
    }

    // The walk up ends at the first parent that is not a group.
    const CTestGroupSPtr refusingTop = groupOf("filter: {excludedFunctions: ['.*']}");
    // The filter object sits between the new group and a top group that excludes every function.
    // Were the walk to go on past it, no function would be left; stopping there gives all five of
    // core c1: f1, f2, g1, h1 and start.
    const CTestBaseSPtr notAGroup = std::make_shared<CTestFilter>(refusingTop);
    StrVector allPartitions, allModules, allFunctions;
    controller.getTestItemsForFilter(std::make_shared<CTestGroup>(notAGroup), allPartitions, allModules,
                                     allFunctions);
    EXPECT_EQ(5u, allFunctions.size());

    // Twice with the same lists: partitions once, modules and functions twice.
    StrVector partitions, modules, functions;
    CTestGroupSPtr group = groupOf("filter: {coreId: c2}");
    controller.getTestItemsForFilter(group, partitions, modules, functions);
    controller.getTestItemsForFilter(group, partitions, modules, functions);
    EXPECT_EQ("dsp.elf;", joined(partitions));
    EXPECT_EQ("dsp/d.c;dsp/d.c;", joined(modules));
    EXPECT_EQ(2u, functions.size());

    // A core the catalogue does not know is an error and not an empty selection, and the error
    // carries the core id that was asked for.
    IllegalArgumentException e = raised<IllegalArgumentException>(
        [&] { controller.getTestItemsForFilter(groupOf("filter: {coreId: c3}"), partitions, modules, functions); });
    EXPECT_EQ(CTestFilterController::MSG_NO_SYMBOL_INFO, e.getDescription());
    EXPECT_EQ("c3", dataItem(e, "coreId"));
    // Without a core id the default core is asked; an empty controller has
    // no catalogue for it.
    CTestFilterController empty;
    e = raised<IllegalArgumentException>(
        [&] { empty.getTestItemsForFilter(groupOf("filter: {}"), partitions, modules, functions); });
    EXPECT_EQ("", dataItem(e, "coreId"));
    // The list still held dsp.elf from the calls above, so it is emptied even though the calls
    // since then ended in an exception. Callers cannot count on their old partitions after a
    // failure.
    EXPECT_TRUE(partitions.empty());
}

// Judges filters through a whole test run on the fixture's connection, where the tests above ask
// the controller directly.
class FilterRunTest : public test::RunnerFixture {};

TEST_F(FilterRunTest, TheRunnerRunsOnlyWhatTheFilterAccepts)
{
    CTestFilterControllerSPtr controller = std::make_shared<CTestFilterController>();
    // Neither the specification nor the filters name a core, and the controller's default core id
    // is empty, so the default partition has to be set for the empty id to be found.
    controller->setDefaultPartition("", "runner.elf");
    // The pattern for runner.elf appears with and without the controller: the same filter accepts
    // the test or refuses it depending on whether a default partition is known. In the third row
    // the included function matches, but the excluded id still refuses the test.
    const struct {
        const char *filter;
        bool isWithController;
        bool isRun;
    } cases[] = {
        {"includedFunctions: [addOne]", false, true},
        {"includedFunctions: [divide]", false, false},
        {"{excludedIds: [filtered], includedFunctions: [addOne]}", false, false},
        {"partitions: ['runner\\.elf']", true, true},
        {"partitions: ['other\\.elf']", true, false},
        // A new, empty controller knows no default download file.
        {"partitions: ['runner\\.elf']", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.filter) + (c.isWithController ? " (controller)" : ""));
        // A new runner for each row, so that a result found below cannot stem from the row before.
        m_runner = std::make_shared<CTestCase>(m_connection);
        // The count runs on over all rows, so the check needs the difference: one creation if the
        // test ran, none if the filter stopped it before it reached the target.
        const int created = count("DuvalinkTest::CreateTestCase");
        CTestSpecificationSPtr testSpec = spec("id: filtered\nfunc: [addOne, [1], r]\nassert: {expressions: ['r == 2']}");
        StrVector results;
        if (c.isWithController) {
            m_runner->runTest(testSpec, results, 0, false, filterOf(c.filter), controller);
        } else {
            m_runner->runTest(testSpec, results, 0, false, filterOf(c.filter));
        }
        EXPECT_EQ(c.isRun ? 1 : 0, count("DuvalinkTest::CreateTestCase") - created);
        CTestResultSPtr result = m_runner->getTestResults();
        // A refused test leaves no result at all, neither a passed nor a failed one. For an
        // accepted one the result must also be free of errors: addOne of 1 gives r == 2.
        ASSERT_EQ(c.isRun, result != nullptr);
        if (result) {
            EXPECT_FALSE(result->isError());
        }
    }
}

}  // namespace ctestfiltercontroller_test
}  // namespace velm
