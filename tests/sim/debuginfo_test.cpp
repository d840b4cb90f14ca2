// The debug information the compiler produces: functions, the line table in
// both directions, parameters and locals with frame offsets and scopes,
// globals, types, typedefs, macros, modules and partitions.
#include <gtest/gtest.h>

#include <string>

#include "target/cpu.h"
#include "target/program.h"

using namespace duvasim::target;

namespace debuginfo_test {
namespace {

const char MAIN_C[] =
    "/* shapes and their areas */\n"               // 1
    "#define LIMIT 10\n"                            // 2
    "#define GREETING \"hi\"\n"                     // 3
    "typedef struct point { char tag; int x; double y; } point_t;\n"  // 4
    "int (*rows)[4];\n"                             // 5
    "point_t origin = { 'o', 3, 0.5 };\n"           // 6
    "int total;\n"                                  // 7
    "int area(int w, int h)\n"                      // 8
    "{\n"                                           // 9
    "    int a = w * h;\n"                          // 10
    "    {\n"                                       // 11
    "        long long big = a;\n"                  // 12
    "        a = (int)(big + LIMIT);\n"             // 13
    "    }\n"                                       // 14
    "    return a;\n"                               // 15
    "}\n"                                           // 16
    "int main(void)\n"                              // 17
    "{\n"                                           // 18
    "    total = area(origin.x, 4);\n"              // 19
    "    return 0;\n"                               // 20
    "}\n";                                          // 21

// A second module with its own static variable and function, which lets the tests check that
// module indexes other than 0 are recorded and that a static global gets its own storage kind.
const char UTIL_C[] =
    "static int counter;\n"
    "void tick(void) { counter++; }\n";

// Compiles both sources afresh for each test, so every test reads the debug information of the
// same two-partition program.
class DebugInfoTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The order fixes the indexes the tests use: main.c becomes module 0 in partition 0,
        // util.c module 1 in partition 1.
        std::vector<PartitionInput> partitions(2);
        // Backslashes on purpose: the module test expects this path back with forward slashes.
        partitions[0].m_strPath = "C:\\proj\\main.c";
        partitions[0].m_sources.push_back(SourceText{"C:\\proj\\main.c", MAIN_C});
        // The partition's path differs from that of its source, so a partition named after its
        // module by mistake would show up as util.c instead of lib.lst.
        partitions[1].m_strPath = "/work/lib.lst";
        partitions[1].m_sources.push_back(SourceText{"/work/util.c", UTIL_C});
        CompileResult compiled = compile(partitions);
        // The message is built only when the assertion fails, so m_diagnostics[0] is not read
        // after a good compile.
        ASSERT_TRUE(compiled.m_program) << compiled.m_diagnostics[0].toString();
        m_program = compiled.m_program;
    }

    // Returns the program's own object, not a copy, because the tests compare its address with the
    // pointers functionAt returns. EXPECT is used since a gtest ASSERT cannot stand in a function
    // that returns a value.
    const Function &function(const char *name)
    {
        const Function *found = m_program->findFunction(name);
        EXPECT_NE(nullptr, found) << name;
        return *found;
    }

    // Shared ownership keeps the program alive after the CompileResult of SetUp is gone; the
    // references the tests take point into it.
    std::shared_ptr<const Program> m_program;
};

// Address ranges are half-open: m_dwLow belongs to the function, m_dwHigh is the first address
// after it. The startup code at the program entry lies before area and belongs to no function.
TEST_F(DebugInfoTest, FunctionsHaveAddressRangesInTheCodeArea)
{
    const Function &area = function("area");
    const Function &main = function("main");
    const Function &tick = function("tick");
    EXPECT_EQ(m_program->m_layout.m_dwCodeBase, m_program->m_dwEntry);
    EXPECT_LT(m_program->m_dwEntry, area.m_dwLow);
    // Neighbouring functions touch without a gap, so the exclusive end of area is also the start
    // of main.
    EXPECT_EQ(area.m_dwHigh, main.m_dwLow);
    // The prologue is a single instruction, so the body begins one instruction after the
    // function's start.
    EXPECT_EQ(area.m_dwLow + INSTRUCTION_SIZE, area.m_dwBody);
    // The function's line is the one with its name, 8, not the opening brace on 9; its end line is
    // that of the closing brace, 16.
    EXPECT_EQ(8u, area.m_dwLine);
    EXPECT_EQ(16u, area.m_dwEndLine);
    // Types are stored once in m_types and referred to by index, for the return type as well as
    // for the whole function type.
    EXPECT_EQ("int", m_program->m_types[area.m_dwReturnType].m_strName);
    EXPECT_EQ("int (int, int)", m_program->m_types[area.m_dwType].m_strName);
    EXPECT_EQ(1u, tick.m_dwModule);
    // The last byte of the range still finds area, while the next address, main's start, must find
    // main.
    EXPECT_EQ(&area, m_program->functionAt(area.m_dwHigh - 1));
    EXPECT_EQ(&main, m_program->functionAt(main.m_dwLow));
    EXPECT_EQ(nullptr, m_program->functionAt(m_program->m_dwEntry));
    // main calls area directly, at an address inside main.
    ASSERT_EQ(1u, main.m_callees.size());
    EXPECT_EQ("area", m_program->m_functions[main.m_callees[0].m_dwCallee].m_strName);
    EXPECT_EQ(&main, m_program->functionAt(main.m_callees[0].m_dwAddress));
}

// Checks the table both ways: from a line to its address, and from that address back to the line,
// the module and the function that holds it.
TEST_F(DebugInfoTest, LineTableMapsLinesToAddressesAndBack)
{
    const struct {
        uint32_t m_dwLine;
        const char *m_pszFunction;
    } lines[] = {{8, "area"}, {10, "area"}, {12, "area"}, {13, "area"}, {15, "area"}, {16, "area"},
                 {17, "main"}, {19, "main"}, {20, "main"}, {21, "main"}};
    for (const auto &line : lines) {
        SCOPED_TRACE(line.m_dwLine);
        std::vector<uint32_t> addresses = m_program->addressesOfLine(0, line.m_dwLine);
        // Each of these lines has one starting address, not one for every instruction it
        // generates; the later checks rely on that when they take element 0.
        ASSERT_EQ(1u, addresses.size());
        const LineEntry *entry = m_program->lineAt(addresses[0]);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(line.m_dwLine, entry->m_dwLine);
        EXPECT_EQ(0u, entry->m_dwModule);
        EXPECT_EQ(line.m_pszFunction, m_program->functionAt(addresses[0])->m_strName);
    }
    // A comment, a macro definition and lone braces inside a function generate no code, so asking
    // for their addresses gives an empty list and not the nearest line.
    for (uint32_t empty : {1u, 2u, 9u, 11u, 14u}) {
        EXPECT_TRUE(m_program->addressesOfLine(0, empty).empty()) << empty;
    }
    // The first body instruction belongs to the first statement; the prologue to the function's line.
    EXPECT_EQ(10u, m_program->lineAt(function("area").m_dwBody)->m_dwLine);
    EXPECT_EQ(8u, m_program->lineAt(function("area").m_dwLow)->m_dwLine);
    // Every instruction of a line maps back to it, up to the next row.
    uint32_t line13 = m_program->addressesOfLine(0, 13)[0];
    uint32_t line15 = m_program->addressesOfLine(0, 15)[0];
    for (uint32_t address = line13; address < line15; address += INSTRUCTION_SIZE) {
        EXPECT_EQ(13u, m_program->lineAt(address)->m_dwLine);
    }
    // The startup code comes from no source line, so a lookup there gives null instead of a
    // neighbouring row.
    EXPECT_EQ(nullptr, m_program->lineAt(m_program->m_dwEntry));
}

// Compares the recorded offsets and scopes with the expected layout, then runs the program and
// reads the variables through the same offsets, so that the description and the generated code
// cannot drift apart unnoticed.
TEST_F(DebugInfoTest, ParametersAndLocalsHaveFrameOffsetsAndScopes)
{
    const Function &area = function("area");
    ASSERT_EQ(2u, area.m_params.size());
    EXPECT_EQ("w", area.m_params[0].m_strName);
    // Parameters lie above the frame pointer, 4 bytes apart for ints: w at fp+8 and h at fp+12.
    EXPECT_EQ(8, area.m_params[0].m_iFrameOffset);
    EXPECT_EQ(12, area.m_params[1].m_iFrameOffset);
    EXPECT_EQ(stParameter, area.m_params[1].m_eStorage);
    ASSERT_EQ(2u, area.m_locals.size());
    const Variable *a = nullptr;
    const Variable *big = nullptr;
    // The variables are told apart by name, so their order in m_locals does not matter. Whatever
    // is not called a goes to big, which works because the count was asserted to be 2.
    for (const Variable &local : area.m_locals) {
        (local.m_strName == "a" ? a : big) = &local;
    }
    ASSERT_TRUE(a != nullptr && big != nullptr);
    // Locals lie below the frame pointer. The int a takes fp-4 to fp-1; the 8 bytes of big would
    // then start at -12, which is rounded down to the multiple of 8 at -16.
    EXPECT_EQ(-4, a->m_iFrameOffset);
    EXPECT_EQ(-16, big->m_iFrameOffset);  // 8-byte aligned below a
    EXPECT_EQ("long long", m_program->m_types[big->m_dwType].m_strName);
    // The frame reaches down to the lowest local: big starts at fp-16, so 16 bytes are reserved.
    EXPECT_EQ(16u, area.m_dwFrameSize);
    // big is in scope only in the inner block, which holds line 12 and 13 but not 15.
    uint32_t line12 = m_program->addressesOfLine(0, 12)[0];
    uint32_t line15 = m_program->addressesOfLine(0, 15)[0];
    EXPECT_LE(big->m_dwScopeLow, line12);
    EXPECT_LE(big->m_dwScopeHigh, line15);
    EXPECT_GT(big->m_dwScopeHigh, line12);
    EXPECT_LE(a->m_dwScopeLow, area.m_dwBody);
    EXPECT_GT(a->m_dwScopeHigh, line15);
    // The frame offsets are where the running code keeps the values.
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*m_program);
    ASSERT_TRUE(cpu.addHook(line15, HOOK_BREAKPOINT));
    // Returning true from the handler ends the run, which the STOP_HOOK result below confirms.
    struct Stop : HookHandler {
        bool onHook(Cpu &, uint32_t, uint8_t) override { return true; }
    } stop;
    cpu.setHookHandler(&stop);
    ASSERT_EQ(Cpu::STOP_HOOK, cpu.run(10000));
    uint32_t fp = cpu.reg(REG_FP);
    uint32_t w = 0;
    uint32_t value = 0;
    // The signed offset is added to an unsigned register value. The sum wraps modulo 2^32, so an
    // offset of -4 correctly gives the address 4 below fp.
    ASSERT_TRUE(cpu.readWord(fp + area.m_params[0].m_iFrameOffset, w));
    ASSERT_TRUE(cpu.readWord(fp + a->m_iFrameOffset, value));
    EXPECT_EQ(3u, w);
    // area(3, 4) computes 3 * 4 = 12, and the inner block adds LIMIT, 10, which makes 22.
    EXPECT_EQ(22u, value);
}

TEST_F(DebugInfoTest, GlobalsHaveAddressesAndInitialData)
{
    const Variable *origin = m_program->findGlobal("origin");
    const Variable *counter = m_program->findGlobal("counter");
    ASSERT_TRUE(origin != nullptr && counter != nullptr);
    EXPECT_EQ(stGlobal, origin->m_eStorage);
    EXPECT_EQ(stStaticGlobal, counter->m_eStorage);
    EXPECT_EQ(1u, counter->m_dwModule);
    EXPECT_EQ(6u, origin->m_dwLine);
    EXPECT_EQ("struct point", m_program->m_types[origin->m_dwType].m_strName);
    // m_data holds the initial image from the data base on, so a global's address must be made
    // relative to that base before it can index the bytes.
    uint32_t offset = origin->m_dwAddress - m_program->m_layout.m_dwDataBase;
    // Right after rows: a record with a double member is aligned to 4, as gcc -m32 places it.
    EXPECT_EQ(m_program->findGlobal("rows")->m_dwAddress + 4, origin->m_dwAddress);
    // tag is at offset 0, x at 4 after three bytes of padding, and y at 8. The two highest bytes
    // of y are therefore at 14 and 15.
    EXPECT_EQ('o', m_program->m_data[offset]);
    EXPECT_EQ(3, m_program->m_data[offset + 4]);
    EXPECT_EQ(0x3F, m_program->m_data[offset + 15]);  // 0.5 as a little-endian double: 3FE0000000000000
    EXPECT_EQ(0xE0, m_program->m_data[offset + 14]);
    Memory memory;
    Cpu cpu(memory);
    cpu.load(*m_program);
    // The program must run to its halt first, because total has no initial value and gets its
    // result only when main stores it.
    ASSERT_EQ(Cpu::STOP_HALT, cpu.run(10000));
    uint32_t total = 0;
    ASSERT_TRUE(cpu.readWord(m_program->findGlobal("total")->m_dwAddress, total));
    EXPECT_EQ(22u, total);
}

TEST_F(DebugInfoTest, TypesTypedefsAndDeclaratorSpellings)
{
    // findType gives an index into m_types. It is checked for a negative value before it is used
    // as a subscript.
    int point = m_program->findType("struct point");
    ASSERT_GE(point, 0);
    const TypeInfo &type = m_program->m_types[point];
    EXPECT_EQ(tkStruct, type.m_eKind);
    EXPECT_EQ(16u, type.m_dwSize);
    // The alignment is 4 despite the double member. The size still comes to 16: tag and its
    // padding take 4 bytes, x takes 4 and y takes 8.
    EXPECT_EQ(4u, type.m_dwAlign);
    ASSERT_EQ(3u, type.m_members.size());
    const struct {
        const char *m_pszName;
        uint32_t m_dwOffset;
        const char *m_pszType;
    } members[] = {{"tag", 0, "char"}, {"x", 4, "int"}, {"y", 8, "double"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(members[i].m_pszName, type.m_members[i].m_strName);
        EXPECT_EQ(members[i].m_dwOffset, type.m_members[i].m_dwOffset);
        EXPECT_EQ(members[i].m_pszType, m_program->m_types[type.m_members[i].m_dwType].m_strName);
    }
    ASSERT_EQ(1u, m_program->m_typedefs.size());
    EXPECT_EQ("point_t", m_program->m_typedefs[0].m_strName);
    EXPECT_EQ(point, static_cast<int>(m_program->m_typedefs[0].m_dwType));
    // A typedef has no type entry of its own: its name leads to the same index as the struct it
    // stands for.
    EXPECT_EQ(point, m_program->findType("point_t"));
    const Variable *rows = m_program->findGlobal("rows");
    ASSERT_NE(nullptr, rows);
    EXPECT_EQ("int (*)[4]", m_program->m_types[rows->m_dwType].m_strName);
    // rows is a pointer, 4 bytes wide; m_dwTarget leads on to the array it points to, whose 4 ints
    // make 16 bytes.
    EXPECT_EQ(4u, m_program->m_types[rows->m_dwType].m_dwSize);
    EXPECT_EQ(16u, m_program->m_types[m_program->m_types[rows->m_dwType].m_dwTarget].m_dwSize);
}

TEST_F(DebugInfoTest, MacrosModulesAndPartitions)
{
    // Only the two macros defined in the sources are listed, in the order of their definition. A
    // value is the replacement text as written, so GREETING keeps its quotes.
    ASSERT_EQ(2u, m_program->m_macros.size());
    EXPECT_EQ("LIMIT", m_program->m_macros[0].m_strName);
    EXPECT_EQ("10", m_program->m_macros[0].m_strValue);
    EXPECT_EQ(2u, m_program->m_macros[0].m_dwLine);
    EXPECT_EQ("GREETING", m_program->m_macros[1].m_strName);
    EXPECT_EQ("\"hi\"", m_program->m_macros[1].m_strValue);
    ASSERT_EQ(2u, m_program->m_modules.size());
    // Named as __FILE__ names it: '/' for '\\'.
    EXPECT_EQ("C:/proj/", m_program->m_modules[0].m_strPath);
    // The folder, with its closing slash, and the file name are kept apart, so joining the two
    // gives the full path.
    EXPECT_EQ("main.c", m_program->m_modules[0].m_strName);
    EXPECT_EQ("/work/", m_program->m_modules[1].m_strPath);
    EXPECT_EQ(1u, m_program->m_modules[1].m_dwPartition);
    ASSERT_EQ(2u, m_program->m_partitions.size());
    EXPECT_EQ("lib.lst", m_program->m_partitions[1].m_strName);
    // A partition lists its modules by their index in m_modules, the counterpart of m_dwPartition
    // in the module.
    EXPECT_EQ(std::vector<uint32_t>{1}, m_program->m_partitions[1].m_modules);
    // A module is found by its full path, in the form with forward slashes, or by its bare file
    // name; -1 means there is none.
    EXPECT_EQ(0, m_program->findModule("C:/proj/main.c"));
    EXPECT_EQ(1, m_program->findModule("util.c"));
    EXPECT_EQ(-1, m_program->findModule("other.c"));
}

// Uses a program of its own, because main.c above has no loops. The order of the statements
// matters: the do loop directly follows the for loop and so marks where the scope of i must have
// ended.
TEST(DebugInfoLoopTest, ForClauseNamesLiveThroughTheLoopAndDoConditionsHaveTheirLine)
{
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "loop.c";
    partitions[0].m_sources.push_back(SourceText{"loop.c", "int main(void)\n"      // 1
                                                           "{\n"                    // 2
                                                           "    int s = 0;\n"       // 3
                                                           "    for (int i = 0; i < 3; i++)\n"  // 4
                                                           "        s += i;\n"      // 5
                                                           "    do\n"               // 6
                                                           "        s++;\n"         // 7
                                                           "    while (s < 10);\n"  // 8
                                                           "    return s;\n"        // 9
                                                           "}\n"});
    CompileResult compiled = compile(partitions);
    ASSERT_TRUE(compiled.m_program);
    const Program &program = *compiled.m_program;
    const Function &main = *program.findFunction("main");
    const Variable *i = nullptr;
    for (const Variable &local : main.m_locals) {
        if (local.m_strName == "i") {
            i = &local;
        }
    }
    ASSERT_NE(nullptr, i);
    // at() throws when a line has no address, so a missing row fails the test here instead of
    // reading past an empty vector.
    uint32_t body = program.addressesOfLine(0, 5).at(0);
    EXPECT_LE(i->m_dwScopeLow, body);
    EXPECT_GT(i->m_dwScopeHigh, body);
    EXPECT_LE(i->m_dwScopeHigh, program.addressesOfLine(0, 7).at(0));
    EXPECT_TRUE(program.addressesOfLine(0, 6).empty());
    ASSERT_EQ(1u, program.addressesOfLine(0, 8).size());
    EXPECT_LT(program.addressesOfLine(0, 7)[0], program.addressesOfLine(0, 8)[0]);
}

}  // namespace
}  // namespace debuginfo_test
