// Warnings of the C subset's compiler: a local that is never named is
// reported, every warning found before an error is kept, and a program with
// warnings only still compiles, loads and runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simroot.h"
#include "target/cpu.h"
#include "target/program.h"

using namespace duvasim::target;

namespace {

struct WarningCase {
    const char *m_pszName;
    std::vector<std::string> m_sources;      // a.c, b.c, ...
    std::vector<std::string> m_diagnostics;  // in order, as toString gives them
    bool m_isCompiled;
};

const WarningCase WARNING_CASES[] = {
    {"UnusedLocal", {"int main(void) { int x; return 0; }"}, {"a.c:1:22: warning: unused variable 'x'"}, true},
    {"UnusedLocalWithInitializer", {"int main(void) { int y = 5; return 0; }"},
     {"a.c:1:22: warning: unused variable 'y'"}, true},
    {"EachUnusedLocalOfAListInOrder", {"int main(void) { int u, v = 1, w; return v; }"},
     {"a.c:1:22: warning: unused variable 'u'", "a.c:1:32: warning: unused variable 'w'"}, true},
    {"NestedBlockAndForDeclaration", {"int main(void)\n{\n    for (int i = 0; ; ) break;\n    { char k; }\n    return 0;\n}\n"},
     {"a.c:3:14: warning: unused variable 'i'", "a.c:4:12: warning: unused variable 'k'"}, true},
    {"AssignedOrSizedIsUsed", {"int main(void) { int z; long s; z = 1; return sizeof s; }"}, {}, true},
    {"ParametersAndStaticsAreNotWarned",
     {"static int g(int unused) { static int kept; return 1; }\nint main(void) { return g(2); }"}, {}, true},
    {"ShadowedOuterLocalStaysUnused", {"int main(void) { int n; { int n = 2; return n; } }"},
     {"a.c:1:22: warning: unused variable 'n'"}, true},
    {"WarningsOfEveryFileInOrder",
     {"int helper(void) { int first; return 1; }", "int helper(void);\nint main(void) { int second; return helper(); }"},
     {"a.c:1:24: warning: unused variable 'first'", "b.c:2:22: warning: unused variable 'second'"}, true},
    {"WarningsBeforeTheErrorAreKept",
     {"int f(void) { int a; return 1; }\nint g(void) { int b; return 2; }\nint main(void) { return f() + ; }"},
     {"a.c:1:19: warning: unused variable 'a'", "a.c:2:19: warning: unused variable 'b'",
      "a.c:3:31: expected expression before ';'"},
     false},
    {"WarningsBeforeALinkErrorAreKept", {"int missing(void);\nint main(void) { int c; return missing(); }"},
     {"a.c:2:22: warning: unused variable 'c'", "a.c:2:32: undefined reference to 'missing': no downloaded source defines it"}, false},
    {"AFunctionCutShortByItsErrorIsNotWarned", {"int main(void) { int q; return 1 + ; }"},
     {"a.c:1:36: expected expression before ';'"}, false},
};

class CompilerWarningTest : public testing::TestWithParam<WarningCase> {};

TEST_P(CompilerWarningTest, ReportsEachWarningBeforeAnError)
{
    const WarningCase &c = GetParam();
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "app.lst";
    for (size_t i = 0; i < c.m_sources.size(); ++i) {
        partitions[0].m_sources.push_back(SourceText{std::string(1, static_cast<char>('a' + i)) + ".c", c.m_sources[i]});
    }
    const CompileResult compiled = compile(partitions);
    std::vector<std::string> diagnostics;
    for (const Diagnostic &diagnostic : compiled.m_diagnostics) {
        diagnostics.push_back(diagnostic.toString());
    }
    EXPECT_EQ(c.m_diagnostics, diagnostics);
    EXPECT_EQ(c.m_isCompiled, compiled.m_program != nullptr);
    EXPECT_EQ(c.m_isCompiled ? 0u : 1u, compiled.count(Diagnostic::sevError));
    EXPECT_EQ(c.m_diagnostics.size() - (c.m_isCompiled ? 0 : 1), compiled.count(Diagnostic::sevWarning));
}

INSTANTIATE_TEST_SUITE_P(Programs, CompilerWarningTest, testing::ValuesIn(WARNING_CASES),
                         [](const testing::TestParamInfo<WarningCase> &info) { return std::string(info.param.m_pszName); });

TEST(CompilerWarningTest, CheckingSourcesAloneSkipsTheLink)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "lib.c";
    partitions[0].m_sources.push_back(SourceText{"lib.c", "int missing(void);\nint f(void) { int t; return missing(); }"});
    const CompileResult checked = checkSources(partitions);
    EXPECT_EQ(nullptr, checked.m_program);
    ASSERT_EQ(1u, checked.m_diagnostics.size());
    EXPECT_EQ("lib.c:2:19: warning: unused variable 't'", checked.m_diagnostics[0].toString());
}

TEST(CompilerWarningTest, AProgramWithWarningsOnlyLoadsAndRuns)
{
    velm::test::SimControl sim;
    const DWORD pid = sim.createInstance("/tmp/ws.xjrf").processId;
    EXPECT_EQ("warn.c:4:9: warning: unused variable 'unused'",
              sim.loadProgram(pid, "warn.c",
                              "int result;\nint main(void)\n{\n    int unused;\n    result = 42;\n    return 0;\n}\n"));
    velm::test::SimRoot root(sim);
    ASSERT_EQ(S_OK, root.attachToProcess(pid));
    DuvalinkDebug *debug = root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_NE(nullptr, debug);
    EXPECT_EQ(S_OK, debug->RunControl(DuvalinkDebug::rRun, 0, 0));
    SCPUStatus status = SCPUStatus();
    EXPECT_EQ(S_OK, debug->GetStatus(0, &status));
    BYTE area = 0;
    ADDRESS_64 address = 0;
    DWORD size = 0;
    SType type = {0, 0};
    ASSERT_EQ(S_OK, debug->GetAddress(0, "result", &area, &address, &size, &type));
    EXPECT_EQ(42u, sim.readWord(pid, address));
    debug->Release();
}

}  // namespace
