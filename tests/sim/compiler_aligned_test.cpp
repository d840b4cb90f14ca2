// gcc's aligned attribute on records, members, typedefs and objects laid out
// as gcc -m32 lays them out (sizeof, offsetof and _Alignof, the record's
// alignment raised and its size rounded up, a member's offset in a record
// around it, a typedef that lowers or raises an alignment), objects placed
// at their alignment, and the section attribute taken on objects and
// functions. Each case's value is gcc -m32's and is compared with gcc -m32
// where it runs here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simroot.h"
#include "compilerrun.h"
#include "duvalink.h"

using namespace compilerrun;

namespace {

// Each row holds a test name, a C program and the value its global r must end with. The first five
// programs pack sizes, offsets and alignments into r as decimal digit pairs: size 16 and alignment
// 16 of struct A give 1616, and the next term is appended by multiplying by 100. The last program
// sums one bit per alignment check to 255, then appends 547. One parameterized test runs every row
// through expectAsGcc; the plain tests below cover diagnostics and a whole program on the
// simulator.
const GccCase ALIGNED_CASES[] = {
    {"AlignedRecordsAsGccLaysThemOut",
     "#include <stddef.h>\n"
     "long long r;\n"
     "struct __attribute__((aligned(16))) A { int a; char b; };\n"
     "struct B { int a; char b; } __attribute__((aligned(16)));\n"
     "typedef struct { short s; } __attribute__((__aligned__(8))) C;\n"
     "struct __attribute__((aligned)) D { char c; };\n"
     "struct E { char c; int x; } __attribute__((aligned(2)));\n"
     "struct F { char c; } __attribute__((packed, aligned(4)));\n"
     "union U { char c[3]; } __attribute__((aligned(8)));\n"
     "int main(void)\n"
     "{\n"
     "    r = sizeof(struct A);\n"
     "    r = r * 100 + _Alignof(struct A);\n"
     "    r = r * 100 + sizeof(struct B);\n"
     "    r = r * 100 + sizeof(C);\n"
     "    r = r * 100 + _Alignof(C);\n"
     "    r = r * 100 + sizeof(struct D);\n"
     "    r = r * 100 + sizeof(struct E);\n"
     "    r = r * 100 + _Alignof(struct E);\n"
     "    r = r * 100 + sizeof(struct F);\n"
     "    return 0;\n"
     "}\n"
     ,
     161616080816080404LL},
    {"AlignedRecordsInsideOthers",
     "#include <stddef.h>\n"
     "long long r;\n"
     "struct __attribute__((aligned(16))) A { int a; char b; };\n"
     "typedef struct { short s; } __attribute__((aligned(8))) C;\n"
     "union U { char c[3]; } __attribute__((aligned(8)));\n"
     "struct F { char c; } __attribute__((packed, aligned(4)));\n"
     "struct W { char c; struct A a; short s; C t; union U u; struct F f; char e; };\n"
     "struct P { char c; struct A a; } __attribute__((packed));\n"
     "int main(void)\n"
     "{\n"
     "    r = offsetof(struct W, a);\n"
     "    r = r * 100 + offsetof(struct W, s);\n"
     "    r = r * 100 + offsetof(struct W, t);\n"
     "    r = r * 100 + offsetof(struct W, u);\n"
     "    r = r * 100 + offsetof(struct W, f);\n"
     "    r = r * 100 + offsetof(struct W, e);\n"
     "    r = r * 100 + sizeof(struct W);\n"
     "    r = r * 100 + sizeof(struct A[3]);\n"
     "    r = r * 100 + sizeof(struct P);\n"
     "    return 0;\n"
     "}\n"
     ,
     163240485660644817LL},
    {"AlignedMembers",
     "#include <stddef.h>\n"
     "long long r;\n"
     "struct M { char c; int x __attribute__((aligned(8))); char e; };\n"
     "struct N { char c; int x __attribute__((aligned(1))); };\n"
     "struct O { char c; __attribute__((aligned(16))) short s, t; };\n"
     "struct Q { char c; long long q __attribute__((aligned(8))); };\n"
     "int main(void)\n"
     "{\n"
     "    r = offsetof(struct M, x) * 10 + _Alignof(struct M);\n"
     "    r = r * 100 + offsetof(struct M, e);\n"
     "    r = r * 100 + sizeof(struct M);\n"
     "    r = r * 100 + sizeof(struct N) * 10 + offsetof(struct N, x);\n"
     "    r = r * 100 + offsetof(struct O, s);\n"
     "    r = r * 100 + offsetof(struct O, t);\n"
     "    r = r * 100 + sizeof(struct O);\n"
     "    r = r * 100 + sizeof(struct Q);\n"
     "    r = r * 100 + _Alignof(struct Q) * 10 + offsetof(struct Q, q);\n"
     "    return 0;\n"
     "}\n"
     ,
     881216841632481688LL},
    {"AlignedMembersOfPackedRecords",
     "#include <stddef.h>\n"
     "long long r;\n"
     "struct __attribute__((packed)) K { char c; int x __attribute__((aligned(4))); char d; };\n"
     "#pragma pack(2)\n"
     "struct R { char c; int x __attribute__((aligned(8))); };\n"
     "struct S2 { char c; int x; } __attribute__((aligned(8)));\n"
     "#pragma pack()\n"
     "struct H { char c; struct R r; struct S2 s; };\n"
     "int main(void)\n"
     "{\n"
     "    r = sizeof(struct K);\n"
     "    r = r * 100 + offsetof(struct K, x) * 10 + offsetof(struct K, d);\n"
     "    r = r * 100 + _Alignof(struct K);\n"
     "    r = r * 100 + sizeof(struct R) * 10 + offsetof(struct R, x);\n"
     "    r = r * 100 + _Alignof(struct R);\n"
     "    r = r * 100 + sizeof(struct S2) * 10 + _Alignof(struct S2);\n"
     "    r = r * 100 + offsetof(struct H, r) * 10 + offsetof(struct H, s);\n"
     "    r = r * 100 + sizeof(struct H);\n"
     "    return 0;\n"
     "}\n"
     ,
     1248046202882816LL},
    {"AlignedTypedefs",
     "#include <stddef.h>\n"
     "long long r;\n"
     "typedef struct { char c; } T8 __attribute__((aligned(8)));\n"
     "typedef int aint16 __attribute__((aligned(16)));\n"
     "typedef int __attribute__((aligned(1))) i1;\n"
     "typedef long long ll2 __attribute__((aligned(2)));\n"
     "typedef long long ll8 __attribute__((aligned(8)));\n"
     "typedef aint16 again16;\n"
     "struct X { char c; T8 t; };\n"
     "struct Y { char c; i1 x; char e; };\n"
     "struct Z { char c; ll2 q; };\n"
     "struct V { char c; ll8 q; again16 a; };\n"
     "int main(void)\n"
     "{\n"
     "    r = sizeof(T8) * 10 + _Alignof(T8) - 8;\n"
     "    r = r * 100 + sizeof(aint16) * 10 + _Alignof(aint16) - 16;\n"
     "    r = r * 100 + sizeof(struct X) * 10 + offsetof(struct X, t) - 80;\n"
     "    r = r * 100 + sizeof(struct Y) * 10 + offsetof(struct Y, e);\n"
     "    r = r * 100 + sizeof(struct Z) + _Alignof(ll2) * 10;\n"
     "    r = r * 100 + offsetof(struct V, q) * 10 + _Alignof(long long);\n"
     "    r = r * 100 + offsetof(struct V, a);\n"
     "    r = r * 100 + sizeof(struct V);\n"
     "    r = r * 100 + _Alignof(double) * 10 + _Alignof(ll8);\n"
     "    return 0;\n"
     "}\n"
     ,
     104088653084163248LL},
    {"AlignedObjectsAndSections",
     "long long r;\n"
     "struct desc { unsigned int addr; unsigned short len; } __attribute__((aligned(16)));\n"
     "char pad1 = 1;\n"
     "int v32 __attribute__((aligned(32))) = 5;\n"
     "char pad2;\n"
     "static short s64 __attribute__((aligned(64)));\n"
     "__attribute__((aligned(16))) char buf[3];\n"
     "struct desc ring[4];\n"
     "const unsigned int image_hdr[4] __attribute__((section(\".image_hdr\"), aligned(8))) = {0x494D4721u, 2, 3, 4};\n"
     "static int counter __attribute__((__section__(\".noinit\")));\n"
     "int __attribute__((section(\".text.fast\"))) twice(int x) { return 2 * x; }\n"
     "int main(void)\n"
     "{\n"
     "    static char sbuf[5] __attribute__((aligned(16)));\n"
     "    int local __attribute__((aligned(8))) = 3;\n"
     "    counter = 7;\n"
     "    r = ((unsigned int)&v32 % 32 == 0) + ((unsigned int)&s64 % 64 == 0) * 2 + ((unsigned int)buf % 16 == 0) * 4;\n"
     "    r += ((unsigned int)ring % 16 == 0) * 8 + ((unsigned int)&ring[1] - (unsigned int)&ring[0] == 16) * 16;\n"
     "    r += ((unsigned int)image_hdr % 8 == 0) * 32 + ((unsigned int)sbuf % 16 == 0) * 64;\n"
     "    r += ((unsigned int)&local % 8 == 0) * 128 + (pad1 + pad2 + s64 + buf[0] + sbuf[0] - 1) * 256;\n"
     "    r = r * 1000 + v32 * 100 + twice(image_hdr[1]) * 10 + counter - local + 3;\n"
     "    return 0;\n"
     "}\n",
     255547LL},
};

// Empty on purpose: googletest needs a class derived from TestWithParam to hand each row to the
// test body, and no state is shared between rows.
class CompilerAlignedTest : public testing::TestWithParam<GccCase> {};

TEST_P(CompilerAlignedTest, LeavesTheResultGccComputes)
{
    // The whole row is passed on, so the helper has the source and the expected value together. A
    // mismatch in r can be read back in digit pairs to find the expression that differs.
    expectAsGcc(GetParam());
}

// Makes one test for each row, so a new program needs only a new row. The names caseName returns
// must be unique, as googletest requires. The prefix Programs puts these tests in a suite apart
// from the plain TESTs below, which reuse the name CompilerAlignedTest with a different fixture
// class; googletest does not allow two fixture classes in one suite.
INSTANTIATE_TEST_SUITE_P(Programs, CompilerAlignedTest, testing::ValuesIn(ALIGNED_CASES), caseName);

TEST(CompilerAlignedTest, RefusesWhatGccRefusesAndWarnsWhereItIgnores)
{
    const struct {
        // The declarations under test, without a main, which the loop adds. Newlines inside the
        // text count towards the line numbers in the expected diagnostics.
        const char *m_pszSource;
        // The full list, in order, each as file, line, column and message. For a bad argument the
        // column is that of the attribute's name: in the first row, six characters of declaration
        // and fifteen up to the second parenthesis put aligned at column 22. Where the attribute
        // does not fit the declared object, as for the local y at 3:9, it is the column of the
        // object's name. Only texts containing "warning:" leave the program accepted.
        std::vector<std::string> m_diagnostics;
    } cases[] = {
        {"int x __attribute__((aligned(3)));", {"prog.c:1:22: requested alignment '3' is not a positive power of 2"}},
        {"int x __attribute__((aligned(-8)));", {"prog.c:1:22: requested alignment '-8' is not a positive power of 2"}},
        {"int x __attribute__((aligned(0x20000000)));",
         {"prog.c:1:22: requested alignment '536870912' exceeds object file maximum 268435456"}},
        {"int n;\nint x __attribute__((aligned(n)));",
         {"prog.c:2:22: requested alignment is not an integer constant"}},
        {"typedef struct { char c; } T8 __attribute__((aligned(8)));\nT8 two[2];",
         {"prog.c:2:10: alignment of array elements is greater than element size"}},
        {"int x __attribute__((section(5)));", {"prog.c:1:22: section attribute argument not a string constant"}},
        {"int x __attribute__((section));", {"prog.c:1:22: wrong number of arguments specified for 'section' attribute"}},
        {"int f(void)\n{\n    int y __attribute__((section(\".x\"))) = 1;\n    return y;\n}",
         {"prog.c:3:9: section attribute cannot be specified for local variables"}},
        {"struct S { int m __attribute__((section(\".y\"))); };",
         {"prog.c:1:33: section attribute not allowed for 'm'"}},
        {"typedef int ti __attribute__((section(\".z\")));", {"prog.c:1:31: section attribute not allowed for 'ti'"}},
        {"struct S { char c; int x : 3 __attribute__((aligned(4))); };",
         {"prog.c:1:45: attribute 'aligned' on a bit-field is not supported"}},
        {"enum __attribute__((aligned(8))) E { A };", {"prog.c:1:21: attribute 'aligned' on an enum is not supported"}},
        // gcc ignores these with a warning.
        {"struct __attribute__((section(\".a\"))) S { int a; };\nint *__attribute__((aligned(8))) p;",
         {"prog.c:1:23: warning: 'section' attribute does not apply to types",
          "prog.c:2:21: warning: 'aligned' attribute ignored"}},
    };
    // T8 in the array row has size 1 but alignment 8, so a second element at offset 1 could not be
    // aligned, which is why the array is refused. In the size row, 0x20000000 is 536870912, twice
    // the largest alignment accepted.
    for (const auto &c : cases) {
        // The rows have no names, so the source text itself identifies a failing one.
        SCOPED_TRACE(c.m_pszSource);
        std::vector<std::string> expected = c.m_diagnostics;
        // Comparing the whole list makes an additional message fail the test as much as a missing
        // one. The main function goes after the source on a line of its own, so the positions
        // expected above do not shift.
        EXPECT_EQ(expected, diagnosticsOf(std::string(c.m_pszSource) + "\nint main(void) { return 0; }\n"));
    }
}

// A vendor-style program (DMA descriptors aligned to 16 bytes, a bootloader
// image header in a section of its own) downloads through the simulated
// IDE without a word and runs: the descriptors lie at their alignment.
TEST(CompilerAlignedTest, AFirmwareWithAlignedDescriptorsAndAnImageHeaderDownloadsAndRuns)
{
    // Declared before the root that refers to it, so the simulator is still there when the root is
    // destroyed.
    velm::test::SimControl sim;
    // The process id is the key for everything that follows: the program is loaded into this
    // instance, the root attaches to it, and memory is read from it.
    const DWORD pid = sim.createInstance("/tmp/ws.xjrf").processId;
    // An empty string means that the program built and loaded without errors or warnings;
    // otherwise the comparison prints the messages.
    EXPECT_EQ("", sim.loadProgram(pid, "fw.c",
                                  "typedef struct {\n"
                                  "    unsigned int src;\n"
                                  "    unsigned int dst;\n"
                                  "    unsigned short len;\n"
                                  "} __attribute__((aligned(16))) dma_desc_t;\n"
                                  "struct image_hdr { unsigned int magic; unsigned short version; unsigned int length; };\n"
                                  "const struct image_hdr hdr __attribute__((section(\".image_hdr\"))) = {0x494D4721u, 3, 64};\n"
                                  "char spacer;\n"
                                  "dma_desc_t ring[3];\n"
                                  "unsigned int result;\n"
                                  "int main(void)\n"
                                  "{\n"
                                  "    unsigned int i;\n"
                                  "    for (i = 0; i < 3; i++) {\n"
                                  "        ring[i].len = (unsigned short)(hdr.length >> i);\n"
                                  "    }\n"
                                  "    result = sizeof(dma_desc_t) * 1000 + ring[0].len + ring[1].len + ring[2].len + hdr.version;\n"
                                  "    return 0;\n"
                                  "}\n"));
    velm::test::SimRoot root(sim);
    // Attaching comes before the query, so that the debug interface works on the instance that
    // holds the program. Without it the remaining steps have no target, hence the ASSERT.
    ASSERT_EQ(S_OK, root.attachToProcess(pid));
    DuvalinkDebug *debug = root.query<DuvalinkDebug>(IID_DuvalinkDebug);
    // The calls below go through this pointer, so the test has to stop here if it is null.
    ASSERT_NE(nullptr, debug);
    // The values are read right after this call without any wait, so the test relies on main
    // having finished by the time it returns S_OK.
    EXPECT_EQ(S_OK, debug->RunControl(DuvalinkDebug::rRun, 0, 0));
    // These four outputs are filled by both GetAddress calls; after the second one they describe
    // ring and no longer result.
    BYTE area = 0;
    ADDRESS_64 address = 0;
    DWORD size = 0;
    SType type = {0, 0};
    ASSERT_EQ(S_OK, debug->GetAddress(0, "result", &area, &address, &size, &type));
    // A descriptor has 4 + 4 + 2 = 10 bytes of members, rounded up to 16 by its alignment, which
    // gives 16000. The lengths are 64 shifted right by 0, 1 and 2, so 64, 32 and 16, and the
    // header's version adds 3: 16115 in all. A wrong size or a header that was not loaded changes
    // the sum.
    EXPECT_EQ(16000u + 64 + 32 + 16 + 3, sim.readWord(pid, address));
    ASSERT_EQ(S_OK, debug->GetAddress(0, "ring", &area, &address, &size, &type));
    // Checks the address the debugger reports, and so the placement of the object itself; the sum
    // above only shows the size of the type.
    EXPECT_EQ(0u, address % 16);
    // Three descriptors of 16 bytes each; with unrounded sizes it would be less, and the second
    // descriptor would lose its alignment.
    EXPECT_EQ(48u, size);
    // Gives back the reference obtained from the query while the root and the simulator still
    // exist; both are destroyed at the end of the test.
    debug->Release();
}

}  // namespace
