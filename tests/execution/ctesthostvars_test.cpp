// Host variables: names, expansion, the table's operations, the variables
// the system fills and the names offered to users.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "execution/ctesthostvars.h"
#include "results/ctestbench.h"
#include "testspec/ctestfilter.h"
#include "yaml/cyamlutil.h"
#include "../support/exceptioncheck.h"
#include "../support/simcontrol.h"

namespace velm {
namespace {

using testsupport::dataItem;
using testsupport::raised;

typedef CTestHostVars HV;

// The text is placed under a groups key, so callers have to indent the first line of their YAML by
// two blanks.
CTestGroupSPtr group(const std::string &yaml)
{
    return CTestBench::parse("groups:\n" + yaml)->getGroup(true);
}

// Built with a null parent and filled straight from YAML, so a test can have an environment
// configuration without a complete test bench around it.
CTestEnvironmentConfigSPtr environment(const std::string &yaml)
{
    auto env = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(yaml, env);
    return env;
}

CTestDiagramConfigSPtr diagram(const std::string &yaml)
{
    auto config = std::make_shared<CTestDiagramConfig>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(yaml, config);
    return config;
}

// Looks up the effective user id in the password database rather than reading an environment
// variable. It is empty when the id has no entry.
std::string currentUser()
{
    struct passwd *entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

// The tests compare these messages word for word with the description of the exception, so a
// changed wording has to be changed here as well.
const char NOT_TERMINATED[] = "Host variable name is not terminated with '}'";
const char INVALID[] = "Invalid name of host variable!";
const char DIGIT[] = "Invalid name of host variable! It should not start with digit!";
const char NON_ALNUM[] = "Invalid name of host variable! It contains non-alphanumeric characters!";
const char UNINITIALIZED[] = "Uninitialized host variable! Check spelling or make sure it is initialized!";
const char NO_END[] = "Host variable expansion does not end!";
const char TOO_LONG[] = "Host variable expansion adds more than 1 MiB to the text!";

// One table holds results and failures. dataKey and dataValue are read only for rows with isError;
// the other rows leave them empty.
struct ExpansionCase {
    const char *label;
    std::string text;
    std::string expected;  // the expanded text, or the message of the exception
    bool isError;
    const char *dataKey;
    std::string dataValue;
};

// The environment members are constructed before SetUp runs, so initEnvVars finds their values
// when it copies the environment into the table.
class HostVarsExpansionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_vars.setValue("${a}", "1");
        m_vars.setValue("${empty}", "");
        m_vars.setValue("${_r}", "res");
        // $$ keeps the reference in the stored value for the rescan below.
        m_vars.setValue("${lit}", "$${a}");
        // Environment values are stored without being expanded, which is how references to
        // themselves or to each other get into the table. setValue expands first and could not
        // store them.
        m_vars.initEnvVars();
    }

    void check(const std::vector<ExpansionCase> &cases)
    {
        for (const ExpansionCase &c : cases) {
            SCOPED_TRACE(c.label);
            if (!c.isError) {
                EXPECT_EQ(c.expected, m_vars.replaceHostVars(c.text));
                continue;
            }
            // The data item is checked along with the message, because several rows share a
            // message and differ only in the reference that is named.
            IllegalArgumentException e = raised<IllegalArgumentException>([&] { m_vars.replaceHostVars(c.text); });
            EXPECT_EQ(c.expected, e.getDescription());
            EXPECT_EQ(c.dataValue, dataItem(e, c.dataKey));
        }
    }

    // Scanning goes on after the first character of an inserted value. Here the first reference
    // stands at the very start and stays, while the one after x is expanded: the result is ${a}x1.
    test::ScopedEnv m_refEnv{"VELMHV_REF", "${a}x${a}"};
    // The leading letter puts the reference past the first character, where scanning finds it
    // again and again. Without the letter the reference would stay in the text and the expansion
    // would end.
    test::ScopedEnv m_selfEnv{"VELMHV_SELF", "a${_env_VELMHV_SELF}"};
    // The two variables refer to each other, each with one character in front for the same reason.
    test::ScopedEnv m_loopA{"VELMHV_LOOP_A", "-${_env_VELMHV_LOOP_B}"};
    test::ScopedEnv m_loopB{"VELMHV_LOOP_B", "+${_env_VELMHV_LOOP_A}"};
    // 600 KiB is below the limit of 1 MiB when inserted once, while two insertions make 1200 KiB
    // and exceed it.
    test::ScopedEnv m_bigEnv{"VELMHV_BIG", std::string(600 * 1024, 'b')};
    HV m_vars;
};

TEST_F(HostVarsExpansionTest, OneTable)
{
    // Exactly as many references as inserted values may hold. Written in the text itself they do
    // not count towards that bound, so the later row with one more also succeeds.
    std::string manyRefs;
    for (int i = 0; i < HV::MAX_REPLACEMENTS; ++i)
        manyRefs += "${a}";
    // In a given text two dollars protect the brace, so $${a} stays. The same characters inserted
    // through ${lit} are scanned from the second one, which leaves a plain ${a} and gives $1. A
    // name ends at the first closing brace, so the nested row reports ${x${a} without the last
    // brace. In the loop the inserted references alternate, B being the odd ones, so the 10 001st
    // is B. The limit on length counts what is added, so a text of 2 MiB with one short value
    // passes.
    check({
        {"empty", "", "", false, "", ""},
        {"no dollar", "plain text", "plain text", false, "", ""},
        {"dollar without brace", "cost $5 {a}", "cost $5 {a}", false, "", ""},
        {"braces without dollar", "{a} }{", "{a} }{", false, "", ""},
        {"two dollars before the brace", "$${a}", "$${a}", false, "", ""},
        {"lone dollars", "$$", "$$", false, "", ""},
        {"one character between dollars", "$x${a}", "$x1", false, "", ""},
        {"two references in a row", "${a}${a}", "11", false, "", ""},
        {"between letters", "b${a}c", "b1c", false, "", ""},
        {"reserved", "<${_r}>", "<res>", false, "", ""},
        {"rescan of an inserted value", "${lit}", "$1", false, "", ""},
        {"value that begins with a reference", "${_env_VELMHV_REF}", "${a}x1", false, "", ""},
        {"empty value before a reference", "${empty}${a}", "1", false, "", ""},
        {"empty value at the end", "x${empty}", "x", false, "", ""},
        {"as many replacements as allowed", manyRefs, std::string(HV::MAX_REPLACEMENTS, '1'), false, "", ""},
        {"unterminated", "x ${a", NOT_TERMINATED, true, "startOfVar", "${a"},
        {"unterminated after a replacement", "${a}${b", NOT_TERMINATED, true, "startOfVar", "${b"},
        {"empty name", "${}", INVALID, true, "hostVarName", "${}"},
        {"blank in the name", "${a b}", NON_ALNUM, true, "hostVarName", "${a b}"},
        {"leading digit", "${1a}", DIGIT, true, "hostVarName", "${1a}"},
        {"nested", "${x${a}}", NON_ALNUM, true, "hostVarName", "${x${a}"},
        {"unknown", "a${nope}b", UNINITIALIZED, true, "hostVarName", "${nope}"},
        {"self-referring environment", "${_env_VELMHV_SELF}", NO_END, true, "hostVarName",
         "${_env_VELMHV_SELF}"},
        // The reference named is the one past the bound: the 10 001st inside inserted values.
        {"environment loop", "${_env_VELMHV_LOOP_A}", NO_END, true, "hostVarName", "${_env_VELMHV_LOOP_B}"},
        // References of the text itself always end, however many there are.
        {"more references than inserted values may hold", manyRefs + "${a}",
         std::string(HV::MAX_REPLACEMENTS + 1, '1'), false, "", ""},
        {"a long text with one reference", std::string(2 * 1024 * 1024, 't') + "${a}",
         std::string(2 * 1024 * 1024, 't') + "1", false, "", ""},
        {"more than a MiB added", "${_env_VELMHV_BIG}${_env_VELMHV_BIG}", TOO_LONG, true, "hostVarName",
         "${_env_VELMHV_BIG}"},
    });
}

// getCleanVarName takes a whole reference and returns the bare name, or throws with the reference
// in the exception's data.
TEST(HostVarsTest, CleanNames)
{
    struct Case {
        std::string reference;
        std::string expected;  // the name, or the message
        int illegalChar;       // -1: a name, 0: no illegaChar item
    };
    // The outer form is checked first: ${ in front, } at the end and something in between. Only
    // then are the characters looked at. A digit is refused in first place but allowed later, as
    // in A_9, and an underscore is allowed anywhere. The last row is a two-byte character, of
    // which the first byte is reported.
    const Case cases[] = {
        {"${abc}", "abc", -1},
        {"${_x1}", "_x1", -1},
        {"${A_9}", "A_9", -1},
        {"abc", INVALID, 0},
        {"${}", INVALID, 0},
        {"$(ab)", INVALID, 0},
        {"{ab}}", INVALID, 0},
        {"${ab}x", INVALID, 0},
        {"${1a}", DIGIT, '1'},
        {"${a-b}", NON_ALNUM, '-'},
        {"${a b}", NON_ALNUM, ' '},
        {"${a\xc3\xa9}", NON_ALNUM, 0xc3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        if (c.illegalChar < 0) {
            EXPECT_EQ(c.expected, HV::getCleanVarName(c.reference));
            continue;
        }
        IllegalArgumentException e = raised<IllegalArgumentException>([&] { HV::getCleanVarName(c.reference); });
        EXPECT_EQ(c.expected, e.getDescription());
        EXPECT_EQ(c.reference, dataItem(e, "hostVarName"));
        EXPECT_EQ(c.illegalChar ? std::to_string(c.illegalChar) : "<none>", dataItem(e, "illegaChar"));
    }
}

TEST(HostVarsTest, SetGetRemove)
{
    HV vars;
    vars.setValue("${base}", "b");
    // References are expanded when a value is stored, not when it is read. The value becomes <b>
    // and does not follow the later change of base to c.
    vars.setValue("${derived}", "<${base}>");
    vars.setValue("${base}", "c");
    EXPECT_EQ("<b>", vars.getValue("${derived}"));
    // The right-hand side is expanded with the old value before the new one is stored, so a
    // variable may refer to itself here: <b> twice gives <b><b>.
    vars.setValue("${derived}", "${derived}${derived}");
    EXPECT_EQ("<b><b>", vars.getValue("${derived}"));

    // A leading underscore puts the variable among the reserved ones, which toString lists
    // separately and without the underscore being removed.
    vars.setValue("${_mine}", "r");
    EXPECT_EQ("Reserved vars:\n_mine: r\nUser defined vars:\nbase: c\nderived: <b><b>\n", vars.toString());

    // A failing expansion leaves the old value.
    EXPECT_THROW(vars.setValue("${base}", "${unknown}"), IllegalArgumentException);
    // The value is expanded completely before the table is touched, so an unknown reference in it
    // costs nothing.
    EXPECT_EQ("c", vars.getValue("${base}"));

    vars.removeVar("${base}");
    IllegalArgumentException missing = raised<IllegalArgumentException>([&] { vars.getValue("${base}"); });
    EXPECT_EQ(UNINITIALIZED, missing.getDescription());
    EXPECT_EQ("${base}", dataItem(missing, "hostVarName"));
    // Removing a variable that is no longer there is not an error, whereas reading it is.
    vars.removeVar("${base}");
    vars.removeVar("${_mine}");
    EXPECT_EQ("Reserved vars:\nUser defined vars:\nderived: <b><b>\n", vars.toString());

    // Reserved and user names do not meet: only the first character decides.
    vars.setValue("${_derived}", "x");
    EXPECT_EQ("<b><b>", vars.getValue("${derived}"));

    // All three operations want the full reference with its dollar and braces and refuse a bare
    // name, even that of an existing variable.
    for (auto call : {std::function<void()>([&] { vars.getValue("derived"); }),
                      std::function<void()>([&] { vars.removeVar("derived"); }),
                      std::function<void()>([&] { vars.setValue("derived", "v"); })}) {
        EXPECT_EQ(INVALID, raised<IllegalArgumentException>(call).getDescription());
    }
}

TEST(HostVarsTest, CopyTakesVariablesButNotDirectories)
{
    auto original = std::make_shared<HV>();
    // The directories are kept beside the table and reach it as variables only when an init method
    // such as initBatchVars writes them.
    original->setDirs("ws", "spec", "rep");
    original->setDefaultCoreId("core9");
    original->setValue("${u}", "1");
    original->setValue("${_r}", "2");
    HV copy(original);
    EXPECT_EQ("1", copy.getValue("${u}"));
    EXPECT_EQ("2", copy.getValue("${_r}"));

    // Called on both objects, so that any difference afterwards comes from the directories they
    // hold. The copy has none, and its variables are therefore defined but empty rather than
    // missing.
    copy.initBatchVars();
    original->initBatchVars();
    for (const char *name : {HV::RESERVED_CORVANE_WORKSPACE_DIR, HV::RESERVED_YSPEC_DIR, HV::RESERVED_REPORT_DIR})
        EXPECT_EQ("", copy.getValue(name)) << name;
    EXPECT_EQ("ws", original->getValue(HV::RESERVED_CORVANE_WORKSPACE_DIR));
    EXPECT_EQ("spec", original->getValue(HV::RESERVED_YSPEC_DIR));
    EXPECT_EQ("rep", original->getValue(HV::RESERVED_REPORT_DIR));

    // Changing the copy leaves the original alone.
    copy.setValue("${u}", "3");
    // The values were copied into a table of their own and are not shared with the original.
    EXPECT_EQ("1", original->getValue("${u}"));

    // The braces make this an expression that constructs an object. With parentheses the statement
    // could be read as the declaration of a function, and nothing would be thrown.
    EXPECT_THROW(HV{CTestHostVarsSPtr()}, IllegalArgumentException);
}

TEST(HostVarsTest, EnvironmentIsStoredAsItStands)
{
    // The value holds a reference to a variable that does not exist and an equals sign. It has to
    // come back whole: no expansion, and only the first equals sign of the entry separates name
    // and value.
    test::ScopedEnv withReference("VELMHV_VALUE", "a${b}=c");
    test::ScopedEnv odd("VELMHV-ODD", "odd");
    HV vars;
    vars.initEnvVars();
    EXPECT_EQ(std::getenv("PATH"), vars.getValue("${_env_PATH}"));
    EXPECT_EQ("a${b}=c", vars.getValue("${_env_VELMHV_VALUE}"));
    // A name with a minus sign is stored but cannot be asked for, because getValue refuses such a
    // name. The text of the table is the way to see it here.
    EXPECT_NE(std::string::npos, vars.toString().find("\n_env_VELMHV-ODD: odd\n"));
    EXPECT_NE(std::string::npos, vars.toString().find("\n_env_PATH: "));
}

TEST(HostVarsTest, CommonAndBatchVariables)
{
    HV vars;
    vars.setDirs("C:\\ws", "specs", "reports");
    vars.initCommonHostVars();
    const std::regex date("\\d{4}-\\d{2}-\\d{2}");
    // The time uses underscores between its parts, which suits file names; the ISO form checked
    // below has colons.
    const std::regex nameTime("\\d{2}_\\d{2}_\\d{2}");
    EXPECT_TRUE(std::regex_match(vars.getValue(HV::RESERVED_DATE), date)) << vars.getValue(HV::RESERVED_DATE);
    EXPECT_TRUE(std::regex_match(vars.getValue(HV::RESERVED_TIME), nameTime)) << vars.getValue(HV::RESERVED_TIME);
    EXPECT_TRUE(std::regex_match(vars.getValue(HV::RESERVED_ISO_TIME), std::regex("\\d{2}:\\d{2}:\\d{2}")));
    EXPECT_EQ(currentUser(), vars.getValue(HV::RESERVED_USER));
    std::string uid = vars.getValue(HV::RESERVED_UID);
    EXPECT_FALSE(uid.empty());
    // A second call makes a new uid, so a value read earlier no longer matches the variable.
    vars.initCommonHostVars();
    EXPECT_NE(uid, vars.getValue(HV::RESERVED_UID));

    // The batch variables have their own date, time and uid next to the common ones, and this call
    // also writes the three directories. The backslash in the workspace path stays as given.
    vars.initBatchVars();
    EXPECT_TRUE(std::regex_match(vars.getValue(HV::RESERVED_BATCH_DATE), date));
    EXPECT_TRUE(std::regex_match(vars.getValue(HV::RESERVED_BATCH_TIME), nameTime));
    EXPECT_FALSE(vars.getValue(HV::RESERVED_BATCH_UID).empty());
    EXPECT_EQ("C:\\ws", vars.getValue(HV::RESERVED_CORVANE_WORKSPACE_DIR));
    EXPECT_EQ("specs", vars.getValue(HV::RESERVED_YSPEC_DIR));
    EXPECT_EQ("reports", vars.getValue(HV::RESERVED_REPORT_DIR));
}

TEST(HostVarsTest, RevisionOfAWorkingCopy)
{
    // A version-control client of the test's own that knows one revision.
    test::TempFolder folder;
    // The script ignores its arguments and prints one entry element. The expected 321 is the
    // content of its revision attribute.
    const std::string tool = folder.write("svn", "#!/bin/sh\necho '<entry revision=\"321\" kind=\"dir\">'\n");
    // The script is run as a program by name, so it needs permission to be executed.
    ASSERT_EQ(0, ::chmod(tool.c_str(), 0755));
    // The folder goes in front of the old search path, so this svn is found before an installed
    // one, while the shell and other tools can still be found.
    test::ScopedEnv path("PATH", folder.path() + ":" + std::getenv("PATH"));
    HV vars;
    vars.initSvnRevisionHostVar(folder.path());
    EXPECT_EQ("321", vars.getValue(HV::RESERVED_SVN_REVISION));
}

TEST(HostVarsTest, ReportVariablesSplitPaths)
{
    struct Case {
        const char *workspaceFile;
        const char *downloadFile;
        const char *file;
        const char *downloadDir;
        const char *downloadName;
    };
    // Slash and backslash both separate directories, whatever the platform. A bare file name has
    // an empty directory, a path that ends in a separator has an empty file name, and a separator
    // in first place is itself the directory instead of being cut off.
    const Case cases[] = {
        {"C:\\work\\proj.xjrf", "/out/bin/app.elf", "proj.xjrf", "/out/bin", "app.elf"},
        {"proj.xjrf", "app.elf", "proj.xjrf", "", "app.elf"},
        {"w/x/", "\\app.elf", "", "\\", "app.elf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.downloadFile);
        HV vars;
        vars.initTestReportHostVars("the ws", c.workspaceFile, c.downloadFile);
        EXPECT_EQ("the ws", vars.getValue(HV::RESERVED_CORVANE_WORKSPACE_DIR));
        EXPECT_EQ(c.file, vars.getValue(HV::RESERVED_CORVANE_WORKSPACE_FILE));
        EXPECT_EQ(c.downloadDir, vars.getValue(HV::RESERVED_DEFAULT_DL_DIR));
        EXPECT_EQ(c.downloadName, vars.getValue(HV::RESERVED_DEFAULT_DL_FILE));
    }
}

TEST(HostVarsTest, TestCaseVariablesAndTheCoreIdRule)
{
    CTestSpecificationSPtr spec =
        CTestSpecification::parseTestSpec("id: t/1\ntags: [fast, a.b]\nfunc: [\"ns::sum\"]\n");
    // The slash in the id and both colons in the function name become one underscore each, giving
    // t_1 and ns__sum. The dot in a tag is kept, and the tags are joined with a minus sign.
    HV vars;
    vars.setDefaultCoreId("dflt");
    vars.initTestCaseVars(spec, CTestEnvironmentConfigSPtr());
    EXPECT_EQ("t_1", vars.getValue(HV::RESERVED_TEST_ID));
    EXPECT_EQ("fast-a.b", vars.getValue(HV::RESERVED_TAGS));
    EXPECT_EQ("fast-a.b", vars.getValue(HV::RESERVED_PARAMS));
    EXPECT_EQ("ns__sum", vars.getValue(HV::RESERVED_FUNC_UNDER_TEST));
    EXPECT_EQ("ns__sum", vars.getValue(HV::RESERVED_FUNCTION));
    EXPECT_EQ("dflt", vars.getValue(HV::RESERVED_CORE_ID));
    EXPECT_EQ(currentUser(), vars.getValue(HV::RESERVED_USER));
    // Test case variables do not include the batch ones, which need a call of initBatchVars.
    EXPECT_THROW(vars.getValue(HV::RESERVED_BATCH_UID), IllegalArgumentException);

    struct Case {
        const char *specCore;
        const char *env;  // nullptr: no environment configuration
        const char *expected;
    };
    // The core id of the specification comes first, cleaned like the other names, so c:2 gives
    // c_2. Next is the first core id of the environment. The default counts only without an
    // environment: in the last row there is one that names no cores, and the result is empty
    // instead of dflt.
    const Case cases[] = {
        {"", nullptr, "dflt"},
        {"c:2", nullptr, "c_2"},
        {"", "coreIds: [prim, second]\n", "prim"},
        {"second", "coreIds: [prim, second]\n", "second"},
        {"", "address: host\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.specCore) + (c.env ? " with environment" : ""));
        CTestSpecificationSPtr coreSpec = CTestSpecification::parseTestSpec("id: t\nfunc: [f]\n");
        // For an empty specCore the tag is not set at all, so these rows test a specification
        // without a core id and not one with an empty value.
        if (*c.specCore)
            coreSpec->setTagValue(CTestSpecification::E_SECTION_CORE_ID, c.specCore);
        HV coreVars;
        coreVars.setDefaultCoreId("dflt");
        coreVars.initTestCaseVars(coreSpec, c.env ? environment(c.env) : CTestEnvironmentConfigSPtr());
        EXPECT_EQ(c.expected, coreVars.getValue(HV::RESERVED_CORE_ID));
    }

    CTestSpecificationSPtr none;
    EXPECT_THROW(vars.initTestCaseVars(none, CTestEnvironmentConfigSPtr()), IllegalArgumentException);
}

TEST(HostVarsTest, GroupVariables)
{
    CTestGroupSPtr g = group("  id: grp 1\n  filter: {partitions: [p1, p 2], modules: [src/m.c], "
                             "includedFunctions: [f, g]}\n");
    HV vars;
    vars.setDirs("ws", "specs", "reports");
    vars.initTestGroupVars(g, CTestEnvironmentConfigSPtr());
    EXPECT_EQ("grp_1", vars.getValue(HV::RESERVED_GROUP_ID));
    // Every filter entry is followed by an underscore, the last one too, and other characters are
    // replaced as usual: p1 and p 2 give p1_p_2_. The function names below are joined in the same
    // way, unlike the single function of a test case.
    EXPECT_EQ("p1_p_2_", vars.getValue(HV::RESERVED_PARTITION));
    EXPECT_EQ("src_m.c_", vars.getValue(HV::RESERVED_MODULE));
    EXPECT_EQ("f_g_", vars.getValue(HV::RESERVED_FUNCTION));
    // Neither a default core id nor an environment is given here, and the variable takes the value
    // of the group's id.
    EXPECT_EQ("grp_1", vars.getValue(HV::RESERVED_CORE_ID));
    EXPECT_FALSE(vars.getValue(HV::RESERVED_UID).empty());
    EXPECT_EQ("reports", vars.getValue(HV::RESERVED_REPORT_DIR));

    // With an empty id and no filter the partition variable is defined as an empty text, so a file
    // name that uses it can still be expanded.
    CTestGroupSPtr bare = group("  id: ''\n");
    HV bareVars;
    bareVars.setDefaultCoreId("dflt");
    bareVars.initTestGroupVars(bare, CTestEnvironmentConfigSPtr());
    EXPECT_EQ("", bareVars.getValue(HV::RESERVED_PARTITION));
    EXPECT_EQ("dflt", bareVars.getValue(HV::RESERVED_CORE_ID));
    // Initializing the same object again overwrites the earlier value, and the first core id of
    // the environment goes before the default.
    bareVars.initTestGroupVars(bare, environment("coreIds: [prim]\n"));
    EXPECT_EQ("prim", bareVars.getValue(HV::RESERVED_CORE_ID));
}

TEST(HostVarsTest, DiagramTypes)
{
    // The value is not always the word used in the configuration: sequenceDiagram, callGraph and
    // flameGraph get another one, the remaining four are passed through.
    const std::pair<const char *, const char *> cases[] = {
        {"flowChart", "flowChart"},       {"sequenceDiagram", "sequence"}, {"callGraph", "runtimeCallGraph"},
        {"staticCallGraph", "staticCallGraph"}, {"flameGraph", "flame"},  {"custom", "custom"},
        {"customAsync", "customAsync"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        CTestDiagramConfigSPtr config = diagram(std::string("diagramType: ") + c.first + "\n");
        HV vars;
        vars.initDiagramsVars(config);
        EXPECT_EQ(c.second, vars.getValue(HV::RESERVED_DIAGRAM_TYPE));
    }
}

TEST(HostVarsTest, Factories)
{
    // Set before the factories run, because each table takes its own copy of the environment at
    // that time.
    test::ScopedEnv env("VELMHV_FACTORY", "envValue");
    CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec("id: t1\nfunc: [sum]\n");
    // The file name mixes test, diagram and environment variables, so it expands only if the
    // factory has filled all three kinds.
    CTestDiagramConfigSPtr config =
        diagram("diagramType: flameGraph\noutFile: ${_testId}-${_diagramType}-${_env_VELMHV_FACTORY}.svg\n");

    CTestHostVarsSPtr diagramVars = HV::createDiagramVars(spec, config);
    EXPECT_EQ("flame", diagramVars->getValue(HV::RESERVED_DIAGRAM_TYPE));
    EXPECT_EQ("sum", diagramVars->getValue(HV::RESERVED_FUNCTION));
    EXPECT_THROW(diagramVars->getValue(HV::RESERVED_BATCH_DATE), IllegalArgumentException);
    // The pattern is expanded part by part: t1 from the test id, flame from the diagram type and
    // envValue from the environment.
    EXPECT_EQ("t1-flame-envValue.svg", HV::getDiagramFileName(spec, config));

    CTestHostVarsSPtr analyzerVars = HV::createTcAnalyzerFNameVars(spec);
    EXPECT_EQ("t1", analyzerVars->getValue(HV::RESERVED_TEST_ID));
    EXPECT_EQ("envValue", analyzerVars->getValue("${_env_VELMHV_FACTORY}"));
    // Tables for analyzer file names contain the batch variables, in contrast to the diagram table
    // above.
    EXPECT_FALSE(analyzerVars->getValue(HV::RESERVED_BATCH_UID).empty());
    // The factory is given no directories, so this variable is defined but empty. The diagram
    // type, however, is not defined at all, and reading it throws.
    EXPECT_EQ("", analyzerVars->getValue(HV::RESERVED_YSPEC_DIR));
    EXPECT_THROW(analyzerVars->getValue(HV::RESERVED_DIAGRAM_TYPE), IllegalArgumentException);

    CTestGroupSPtr g = group("  id: g1\n");
    CTestHostVarsSPtr groupVars = HV::createGrpAnalyzerFNameVars(g);
    EXPECT_EQ("g1", groupVars->getValue(HV::RESERVED_GROUP_ID));
    EXPECT_EQ("envValue", groupVars->getValue("${_env_VELMHV_FACTORY}"));
    EXPECT_FALSE(groupVars->getValue(HV::RESERVED_BATCH_UID).empty());
    // A group's table has no test id, so a file name pattern meant for single tests fails here
    // instead of yielding a name with a gap.
    EXPECT_THROW(groupVars->getValue(HV::RESERVED_TEST_ID), IllegalArgumentException);
}

TEST(HostVarsTest, OfferedNamesAreAppended)
{
    StrVector names{"kept"};
    HV::getHostVarsForAnalyzerFileName(names);
    // The names are added after those already in the list, and their order is part of what is
    // checked.
    EXPECT_EQ((StrVector{"kept", "${_testId}", "${_tags}", "${_function}", "${_params}", "${_coreId}", "${_date}",
                         "${_time}", "${_uid}", "${_batchDate}", "${_batchTime}", "${_batchUid}",
                         "${_cvWorkspaceDir}", "${_yspecDir}", "${_reportDir}", "{_env_}"}),
              names);

    names = {"kept"};
    HV::getHostVarsForGroupAnalyzerFileName(names);
    // A group has no test id, tags, function or parameters to offer; its own id takes their place
    // at the front.
    EXPECT_EQ((StrVector{"kept", "${_groupId}", "${_coreId}", "${_date}", "${_time}", "${_uid}", "${_batchDate}",
                         "${_batchTime}", "${_batchUid}", "${_cvWorkspaceDir}", "${_yspecDir}", "${_reportDir}",
                         "{_env_}"}),
              names);

    // These five follow in all four combinations of the flags, so they are kept out of the table
    // and added to each expected list.
    const StrVector tail{"${_nid}", "${_did}", "${_seq}", "${_uid}", "${_uuid}"};
    struct Case {
        bool isCoreId;
        bool isEmptyFirst;
        StrVector expected;
    };
    // The core id, when wanted, comes after the parameters and before the common tail. The empty
    // entry stands before the offered names but after what the list already held.
    const Case cases[] = {
        {false, false, {"kept", "${_tags}", "${_function}", "${_params}"}},
        {true, false, {"kept", "${_tags}", "${_function}", "${_params}", "${_coreId}"}},
        {false, true, {"kept", "", "${_tags}", "${_function}", "${_params}"}},
        {true, true, {"kept", "", "${_tags}", "${_function}", "${_params}", "${_coreId}"}},
    };
    for (const Case &c : cases) {
        // The trace shows both flags as digits, so 10 is the row with the core id and without the
        // empty entry.
        SCOPED_TRACE(std::to_string(c.isCoreId) + std::to_string(c.isEmptyFirst));
        names = {"kept"};
        HV::getHostVarsForAutoTestId(names, c.isCoreId, c.isEmptyFirst);
        StrVector expected = c.expected;
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(expected, names);
    }
}

}  // namespace
}  // namespace velm
