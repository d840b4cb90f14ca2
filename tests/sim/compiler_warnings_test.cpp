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

// Feeds small C programs to the compiler and compares what it reports, as text, with the expected
// lines in order. One parameterized test walks a table of in-memory sources; separate tests cover
// defines passed in by the build, a check that stops before linking, a program that is loaded and
// run on the simulated target, and a download through the debug interface. In the compiling tests
// data flows from SourceText through a partition into a CompileResult, whose diagnostics are
// turned into strings for comparison. The last two tests create a simulated instance first and
// attach to its process id before they ask for a debug interface.
struct WarningCase {
    const char *m_pszName;
    std::vector<std::string> m_sources;      // a.c, b.c, ...
    std::vector<std::string> m_diagnostics;  // in order, as toString gives them
    // False means the compile ends in exactly one error, listed last in m_diagnostics after the
    // warnings; the test derives its expected counts from this flag.
    bool m_isCompiled;
};

// Positions are file:line:column, counted from 1 at the offending token. In "int main(void) { int
// x;" the name x stands after 21 characters, hence 1:22. An empty diagnostics list states that the
// compiler must stay silent. Errors carry no severity word in their text, while warnings say
// "warning:".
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
    // gcc's warnings of a constant shift count out of range, none in an
    // operand never evaluated.
    {"ShiftCountsOutOfRange",
     {"int f(int x)\n{\n    x <<= 40;\n    return (1 << 40) + (x >> -2) + (int)sizeof(1 << 40) + (0 ? 1 << 40 : 0) +\n"
      "           (1 || (1 << -1)) + (0 && (2 >> 32));\n}\nint main(void) { return f(1); }\n"},
     {"a.c:3:7: warning: left shift count >= width of type", "a.c:4:15: warning: left shift count >= width of type",
      "a.c:4:27: warning: right shift count is negative"},
     true},
    // A macro defined again with another body, as gcc warns, naming where
    // the definition it replaces stood.
    {"MacroRedefinedWithAnotherBody",
     {"#define A 1\n#define A 1\n#define A  2\n#define F(x) x\n#define F(y) y\n#define G(x) ( x )\n#define G(x) (x)\n"
      "#define H a/**/b\n#define H a  b\nint main(void) { return 0; }\n"},
     {"a.c:3:9: warning: \"A\" redefined (the previous definition is at a.c:2)",
      "a.c:5:9: warning: \"F\" redefined (the previous definition is at a.c:4)",
      "a.c:7:9: warning: \"G\" redefined (the previous definition is at a.c:6)"},
     true},
    {"PredefinedMacrosChanged",
     {"#undef __STDC__\n#define __LINE__ 3\n#define __STDC_HOSTED__ 0\nint main(void) { return 0; }\n"},
     {"a.c:1:8: warning: undefining \"__STDC__\"",
      "a.c:2:9: warning: \"__LINE__\" redefined (the previous definition is built in)"},
     true},
    {"SignedOverflowInIf",
     {"#if (9223372036854775807 + 1) | -(-9223372036854775807 - 1) | (3 << 62)\n#endif\n"
      "#if 0 && (1 << 70)\n#endif\n#if -1 << 63 || 18446744073709551615u + 1 || 1 << -70\n#endif\n"
      "int main(void) { return 0; }\n"},
     {"a.c:1:26: warning: integer overflow in preprocessor expression",
      "a.c:1:33: warning: integer overflow in preprocessor expression",
      "a.c:1:66: warning: integer overflow in preprocessor expression"},
     true},
    {"AttributesAndDeclarationsThatDeclareNothing",
     {"struct s { int a __attribute__((weak)); struct t { int q; }; int b; };\ntypedef int T __attribute__((weak));\n"
      "int main(void) { struct s v = { 1, 2 }; return v.b; }\n"},
     {"a.c:1:33: warning: 'weak' attribute ignored", "a.c:1:60: warning: declaration does not declare anything",
      "a.c:2:30: warning: 'weak' attribute ignored"},
     true},
};

// The fixture holds no state. Its name is shared with the plain TESTs below, which works because
// the table's instances are registered under the prefix "Programs/" and so form a separate suite.
class CompilerWarningTest : public testing::TestWithParam<WarningCase> {};

TEST_P(CompilerWarningTest, ReportsEachWarningBeforeAnError)
{
    const WarningCase &c = GetParam();
    // A single partition holds the case's sources, so they are linked together: in
    // WarningsOfEveryFileInOrder, main in b.c calls helper in a.c.
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "app.lst";
    for (size_t i = 0; i < c.m_sources.size(); ++i) {
        // The index picks the file name the expected diagnostics refer to: 0 gives a.c, 1 gives
        // b.c. The scheme runs out of letters after 26 sources.
        partitions[0].m_sources.push_back(SourceText{std::string(1, static_cast<char>('a' + i)) + ".c", c.m_sources[i]});
    }
    const CompileResult compiled = compile(partitions);
    std::vector<std::string> diagnostics;
    for (const Diagnostic &diagnostic : compiled.m_diagnostics) {
        diagnostics.push_back(diagnostic.toString());
    }
    // Comparing whole vectors checks order and number as well as wording, so one additional or
    // missing warning fails the case.
    EXPECT_EQ(c.m_diagnostics, diagnostics);
    EXPECT_EQ(c.m_isCompiled, compiled.m_program != nullptr);
    EXPECT_EQ(c.m_isCompiled ? 0u : 1u, compiled.count(Diagnostic::sevError));
    // The error is taken off the list's length: WarningsBeforeTheErrorAreKept lists three lines,
    // so two must be warnings. The subtraction is unsigned, so a case that does not compile has to
    // list its error, or the expected count wraps around.
    EXPECT_EQ(c.m_diagnostics.size() - (c.m_isCompiled ? 0 : 1), compiled.count(Diagnostic::sevWarning));
}

// The case's name becomes the last part of the test's name, so GoogleTest needs it to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Programs, CompilerWarningTest, testing::ValuesIn(WARNING_CASES),
                         [](const testing::TestParamInfo<WarningCase> &info) { return std::string(info.param.m_pszName); });

// A define of the build that another one or a header's #define replaces
// with another body is warned of as gcc warns of a -D redefined: a build's
// at the source's start.
TEST(CompilerWarningTest, TheBuildsDefinesReplacedWithAnotherBody)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "app.lst";
    partitions[0].m_sources.push_back(
        SourceText{"a.c", "#define BAUD 9600\n#define PARITY 1\nint main(void) { return BAUD; }\n"});
    // Order matters here. "BAUD" replaces "BAUD=2" and is reported at 1:1, then the source's
    // #define replaces "BAUD" and is reported at 1:9. A define without a value has the body 1, so
    // "PARITY" matches #define PARITY 1 and gives no warning.
    partitions[0].m_sources.back().m_defines = {"BAUD=2", "BAUD", "PARITY"};
    const CompileResult compiled = compile(partitions);
    std::vector<std::string> diagnostics;
    for (const Diagnostic &diagnostic : compiled.m_diagnostics) {
        diagnostics.push_back(diagnostic.toString());
    }
    EXPECT_EQ(std::vector<std::string>({"a.c:1:1: warning: \"BAUD\" redefined (the previous definition is the build's "
                                        "define 'BAUD=2')",
                                        "a.c:1:9: warning: \"BAUD\" redefined (the previous definition is the build's "
                                        "define 'BAUD')"}),
              diagnostics);
    EXPECT_NE(nullptr, compiled.m_program);
}

// The source calls a function that nothing defines, which compile() reports as an undefined
// reference; here just the unused local may be reported.
TEST(CompilerWarningTest, CheckingSourcesAloneSkipsTheLink)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "lib.c";
    partitions[0].m_sources.push_back(SourceText{"lib.c", "int missing(void);\nint f(void) { int t; return missing(); }"});
    const CompileResult checked = checkSources(partitions);
    // A null program is the normal outcome of a check without a link, not a sign of an error.
    EXPECT_EQ(nullptr, checked.m_program);
    // Must stop the test on a mismatch, because the next line indexes the first diagnostic.
    ASSERT_EQ(1u, checked.m_diagnostics.size());
    EXPECT_EQ("lib.c:2:19: warning: unused variable 't'", checked.m_diagnostics[0].toString());
}

TEST(CompilerWarningTest, AProgramWithWarningsOnlyLoadsAndRuns)
{
    velm::test::SimControl sim;
    const DWORD pid = sim.createInstance("/tmp/ws.xjrf").processId;
    // loadProgram hands back the diagnostics as text, so a non-empty result does not mean that
    // loading failed.
    EXPECT_EQ("warn.c:4:9: warning: unused variable 'unused'",
              sim.loadProgram(pid, "warn.c",
                              "int result;\nint main(void)\n{\n    int unused;\n    result = 42;\n    return 0;\n}\n"));
    velm::test::SimRoot root(sim);
    ASSERT_EQ(S_OK, root.attachToProcess(pid));
    DuvalinkDebug *debug = root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    ASSERT_NE(nullptr, debug);
    // Nothing waits between this call and the read of result below, so the test relies on main
    // having stored 42 by then.
    EXPECT_EQ(S_OK, debug->RunControl(DuvalinkDebug::rRun, 0, 0));
    SCPUStatus status = SCPUStatus();
    EXPECT_EQ(S_OK, debug->GetStatus(0, &status));
    BYTE area = 0;
    ADDRESS_64 address = 0;
    DWORD size = 0;
    SType type = {0, 0};
    // Looks the global up by name to learn where the program keeps it; the address is then read
    // straight from the simulated process's memory.
    ASSERT_EQ(S_OK, debug->GetAddress(0, "result", &area, &address, &size, &type));
    EXPECT_EQ(42u, sim.readWord(pid, address));
    debug->Release();
}

// A download succeeds with a program that has warnings only, and leaves
// them as the IDE's message (a warning message); one without warnings
// leaves the message as it was.
TEST(CompilerWarningTest, ADownloadLeavesItsWarningsAsTheIDEsMessage)
{
    // The sources go to disk because the download list takes file paths. Declared first, the
    // folder outlives the simulation that reads from it.
    velm::test::TempFolder folder;
    const std::string warned = folder.write("warned.c", "int main(void)\n{\n    int spare;\n    return 1 << 40;\n}\n");
    const std::string clean = folder.write("clean.c", "int main(void)\n{\n    return 0;\n}\n");
    velm::test::SimControl sim;
    const DWORD pid = sim.createInstance((folder.path() + "/ws.xjrf").c_str()).processId;
    velm::test::SimRoot root(sim);
    ASSERT_EQ(S_OK, root.attachToProcess(pid));
    DuvalinkDebug2 *debug = root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
    ASSERT_NE(nullptr, debug);
    // Clears the list before adding the one file, so the second download does not compile the
    // first file again. The name is taken by value because the call needs a writable character
    // pointer, and the length passed includes the terminating zero.
    auto download = [&](std::string name) {
        SDownloadConfig record = {20, 0x100, 0, 0, 0, {0, 0, 0}};
        EXPECT_EQ(S_OK, debug->Download(DuvalinkDebug2::daRemoveAll, nullptr, 0, nullptr, nullptr, 0));
        EXPECT_EQ(S_OK, debug->Download(DuvalinkDebug2::daAddToList, &name[0], static_cast<DWORD>(name.size() + 1),
                                        &record, nullptr, 0));
        return debug->RunControl(DuvalinkDebug::rDownload, 0, 0);
    };
    char text[1024] = "";
    EXPECT_EQ(S_OK, download(warned));
    EXPECT_EQ(DUVALINK_S_MSG_WARN, root->GetLastMessage(0, text, sizeof(text)));
    EXPECT_EQ(warned + ":4:14: warning: left shift count >= width of type\n" + warned +
                  ":3:9: warning: unused variable 'spare'",
              std::string(text));
    EXPECT_EQ(S_OK, download(clean));
    EXPECT_EQ(DUVALINK_S_MSG_WARN, root->GetLastMessage(0, text, sizeof(text)));
    // A position of 0 means the message still begins with the first file's warning, so the
    // download of the second file has not replaced it.
    EXPECT_EQ(0u, std::string(text).find(warned + ":4:14: warning:"));
    debug->Release();
}

}  // namespace
