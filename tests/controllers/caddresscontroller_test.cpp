/*
 * Checks the address lookups of CAddressController in both directions, from names and source lines
 * to addresses and back, against a small C program loaded for the test. Results are compared with
 * what the fixture's addressOf and lineAddress report. The raw DuvalinkDebug calls behind them are
 * read from the journal with calls(), and the script lines the controller writes are read with
 * recorded(). A test that counts raw calls clears the journal first, and one that compares script
 * lines calls record() before the calls it expects. Failures are injected with failNext and judged
 * by exception type and data items.
 */
#include "controllers/caddresscontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "targetfixture.h"

namespace velm {
namespace {

using test::TargetFixture;
using test::dataItem;

// Line numbers matter: tests name them.
const char LOOKUP_PROGRAM[] =
    "struct point { int x; short y; };\n"                 //  1
    "struct point points[3];\n"                           //  2
    "int counter;\n"                                      //  3
    "static char flag;\n"                                 //  4
    "\n"                                                  //  5
    "int square(int x)\n"                                 //  6
    "{\n"                                                 //  7
    "    return x * x;\n"                                 //  8
    "}\n"                                                 //  9
    "\n"                                                  // 10
    "int main(void)\n"                                    // 11
    "{\n"                                                 // 12
    "    counter = square(3);\n"                          // 13
    "    flag = 1;\n"                                     // 14
    "    return counter;\n"                               // 15
    "}\n";                                                // 16

// Expected addresses of the labels _start and _halt. They lie 8 apart, which matches the size of 8
// that the first test expects for _start, and their decimal forms are 65536 and 65544.
const ADDRESS_64 ENTRY = 0x10000;
const ADDRESS_64 HALT = 0x10008;

// Loads LOOKUP_PROGRAM and creates a new controller for each test, as GoogleTest builds a new
// fixture object every time. A test may therefore load another program or replace m_addr without
// disturbing the next one.
class AddressControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to be called by hand because this override hides it, and it has to
        // come first: load() and m_connection below rely on the fixture being ready.
        TargetFixture::SetUp();
        load(LOOKUP_PROGRAM);
        m_addr = std::make_shared<CAddressController>(m_connection);
    }

    // Held by shared pointer so that a test can swap or drop the controller while it runs, as
    // recordsItsCreationAndDestruction does.
    CAddressControllerSPtr m_addr;
};

// One table covers named functions, variables and labels as well as C expressions, including a
// combination of two flags. A row fixes the address, size, type and bit size together, so a lookup
// that finds the right address with the wrong type still fails.
TEST_F(AddressControllerTest, getSymbolInfoFindsEachKindOfName)
{
    struct Case {
        DWORD flags;
        const char *name;
        ADDRESS_64 address;  // 0: addressOf(name)
        // 0 stands for a size the test does not fix, as for the function square, whose code length
        // depends on the target. It is then merely required to be above zero.
        ADDRESS_64 size;
        BYTE type;
        BYTE bitSize;
    } const cases[] = {
        {DuvalinkDebug::gafFunctions, "square", 0, 0, SType::tAddress, 32},
        {DuvalinkDebug::gafVariables, "counter", 0, 4, SType::tSigned, 32},
        {DuvalinkDebug::gafVariables, "flag", 0, 1, SType::tSigned, 8},
        {DuvalinkDebug::gafVariables, "points", 0, 24, SType::tCompound, 0},
        {DuvalinkDebug::gafLabels, "_start", ENTRY, 8, SType::tAddress, 32},
        {DuvalinkDebug::gafLabels, "_halt", HALT, 8, SType::tAddress, 32},
        {DuvalinkDebug::gafLabels | DuvalinkDebug::gafFunctions, "_halt", HALT, 8, SType::tAddress, 32},
        {DuvalinkDebug::gafExpression, "square", 0, 0, SType::tAddress, 32},
        {DuvalinkDebug::gafExpression, "counter", 0, 4, SType::tSigned, 32},
        {DuvalinkDebug::gafExpression, "points[2].y", 0, 2, SType::tSigned, 16},
        {DuvalinkDebug::gafExpression, "*&points[1]", 0, 8, SType::tCompound, 0},
    };
    const ADDRESS_64 pointsAddress = addressOf("points");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        const CSymbolInfo info = m_addr->getSymbolInfo(c.flags, c.name);
        // For the two expression rows that are not plain symbols this value is replaced below by
        // one computed from the start of points.
        ADDRESS_64 expected = c.address != 0 ? c.address : addressOf(c.name);
        if (std::string(c.name) == "points[2].y") {
            // A struct point takes 8 units: 4 for x, 2 for y and 2 of padding, which agrees with
            // 24 for the three elements. Element 2 starts at 16 and y lies 4 further, so the
            // offset is 20.
            expected = pointsAddress + 2 * 8 + 4;
        } else if (std::string(c.name) == "*&points[1]") {
            // The * and & cancel out, leaving points[1], one element of 8 units past the start of
            // the array.
            expected = pointsAddress + 8;
        }
        EXPECT_EQ(0, info.getMemArea());
        EXPECT_EQ(expected, info.getAddress());
        if (c.size != 0) {
            EXPECT_EQ(c.size, info.getSizeMAUs());
        } else {
            EXPECT_GT(info.getSizeMAUs(), 0u);
        }
        EXPECT_EQ(c.type, info.getMType().m_byType);
        EXPECT_EQ(c.bitSize, info.getMType().m_byBitSize);
    }
}

// A name that exists as another kind must be refused just like an unknown one: counter is a
// variable, so asking for it as a function fails. An expression such as counter + 1 can be
// evaluated but has no address, and is refused in the same way.
TEST_F(AddressControllerTest, nameNotFoundRaisesSymbolNotFound)
{
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *name;
        const char *flagsInJournal;
    } const cases[] = {
        {"function named as variable", [&] { m_addr->getFunctionAddress("counter"); }, "counter", "0x4000"},
        {"variable named as function", [&] { m_addr->getVariableAddress("square"); }, "square", "0x1000"},
        {"function named as label", [&] { m_addr->getLabelAddress("main"); }, "main", "0x2000"},
        {"unknown expression", [&] { m_addr->getExpressionAddress("nosuch + 1"); }, "nosuch + 1", "0x0"},
        {"expression without lvalue", [&] { m_addr->getExpressionAddress("counter + 1"); }, "counter + 1", "0x0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that the single GetAddress call counted below belongs to this
        // case alone.
        m_sim.clearJournal();
        try {
            c.call();
            // ADD_FAILURE rather than FAIL, which would return from the test and leave the
            // remaining cases unchecked.
            ADD_FAILURE() << "no exception";
        } catch (IllegalArgumentException &e) {
            EXPECT_EQ("Symbol '" + std::string(c.name) + "' not found!", e.getDescription());
            EXPECT_EQ("Command getSymbolInfo() failed!", dataItem(e, "error"));
            // Comparing find() with 0 demands that the text starts with this sentence. S_FALSE
            // counts as success by the COM convention, so the controller has to turn it into an
            // exception on purpose.
            EXPECT_EQ(0u, dataItem(e, "stdErr").find("Operation failed with error code S_FALSE.")) << e.getData();
        }
        const std::vector<std::string> asked = calls("DuvalinkDebug::GetAddress");
        // Must be an ASSERT, since the next line reads asked[0] and would run past the end of an
        // empty vector.
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(0u, asked[0].find(std::string(c.flagsInJournal) + ", \"" + c.name + "\"")) << asked[0];
    }
}

// A real error code from GetAddress raises IOException, unlike S_FALSE, which the test above sees
// as IllegalArgumentException.
TEST_F(AddressControllerTest, failingGetAddressGoesThroughTheResultCode)
{
    m_sim.failNext("DuvalinkDebug::GetAddress", DUVALINK_E_ERROR, "broken");
    try {
        m_addr->getExpressionAddress("counter");
        FAIL() << "no exception";
    } catch (IOException &e) {
        EXPECT_EQ("0", dataItem(e, "flags"));
        EXPECT_EQ("counter", dataItem(e, "lValueExpression"));
        // The item names getSymbolInfo although getExpressionAddress was called, because the
        // getter does its lookup there. Flags of 0 are those of a plain expression.
        EXPECT_EQ("velm::CAddressController::getSymbolInfo", dataItem(e, "function"));
        EXPECT_NE(std::string::npos, e.getDescription().find("broken"));
    }
}

// The getters pass through getSymbolInfo, which writes a script line of its own when called
// directly. Replaying both would ask twice, so the inner one must stay out: five successful calls
// give exactly five lines, in order.
TEST_F(AddressControllerTest, addressGettersRecordOnlyTheOuterCall)
{
    record();
    const CMemAddress function = m_addr->getFunctionAddress("square");
    m_addr->getVariableAddress("counter");
    m_addr->getLabelAddress("_halt");
    m_addr->getExpressionAddress("points[1]");
    m_addr->getSymbolInfo(DuvalinkDebug::gafVariables, "counter");
    EXPECT_THROW(m_addr->getLabelAddress("nosuch"), IllegalArgumentException);
    EXPECT_EQ((std::vector<std::string>{"addrCtrl.getFunctionAddress(\"square\");",
                                        "addrCtrl.getVariableAddress(\"counter\");", "addrCtrl.getLabelAddress(\"_halt\");",
                                        "addrCtrl.getExpressionAddress(\"points[1]\");",
                                        "addrCtrl.getSymbolInfo(4096, \"counter\");"}),
              recorded("addrCtrl."));
    // The refused call replays as no call.
    EXPECT_EQ((std::vector<std::string>{"# addrCtrl.getLabelAddress(\"nosuch\");"}), recorded("# addrCtrl."));
    // Taken before getSymbolInfo is called again below for the size. That call would write the
    // same comments itself, and the search could then succeed on its output instead of the
    // getter's.
    const std::vector<std::string> comments = recorded("# ");
    const std::vector<std::string> symInfo = {
        "# symInfo.memArea = 0",
        "# symInfo.address = " + std::to_string(function.getAddress()),
        "# symInfo.sizeMAUs = " + std::to_string(m_addr->getSymbolInfo(DuvalinkDebug::gafFunctions, "square").getSizeMAUs()),
        "# symInfo.type.bitSize = 32",
        "# symInfo.type.type = " + CLogger::vcSTypeType2str(SType::tAddress)};
    for (const std::string &line : symInfo) {
        EXPECT_NE(comments.end(), std::find(comments.begin(), comments.end(), line)) << line;
    }
    // A flag value is written in hexadecimal without 0x, followed by its possible readings, so
    // 4096 appears as 1000 with a name from both flag sets.
    EXPECT_NE(comments.end(), std::find(comments.begin(), comments.end(),
                                        "# 1000 = " + CLogger::vcDebugAccessFlags2str(0x1000) + " | " +
                                            CLogger::vcDebugAddressFlags2str(0x1000) + " | ..."));
}

TEST_F(AddressControllerTest, symbolAtAddressByKindAndScope)
{
    const ADDRESS_64 square = addressOf("square");
    const ADDRESS_64 counter = addressOf("counter");
    // The rows set the scopes apart. Exact needs the start of the symbol, so square + 8 yields
    // nothing, while narrow accepts an address inside it, such as counter + 2 within a 4-byte int.
    // Wide falls back to the nearest function below: 0x00F00000 lies beyond the program and yields
    // main, its last function, whereas 0x1000 has no function below it and yields an empty name.
    struct Case {
        DWORD kinds;
        ADDRESS_64 address;
        DuvalinkDebug::ESymbolFlags scope;
        const char *name;
    } const cases[] = {
        {DuvalinkDebug::sFunctions, square, DuvalinkDebug::sScopeExact, "square"},
        {DuvalinkDebug::sFunctions, square + 8, DuvalinkDebug::sScopeExact, ""},
        {DuvalinkDebug::sFunctions, square + 8, DuvalinkDebug::sScopeNarrow, "square"},
        {DuvalinkDebug::sFunctions, HALT, DuvalinkDebug::sScopeNarrow, ""},
        {DuvalinkDebug::sLabels, HALT, DuvalinkDebug::sScopeExact, "_halt"},
        {DuvalinkDebug::sLabels, ENTRY, DuvalinkDebug::sScopeNarrow, "_start"},
        {DuvalinkDebug::sLabels | DuvalinkDebug::sFunctions, square, DuvalinkDebug::sScopeExact, "square"},
        {DuvalinkDebug::sVariables, counter, DuvalinkDebug::sScopeExact, "counter"},
        {DuvalinkDebug::sVariables, counter + 2, DuvalinkDebug::sScopeNarrow, "counter"},
        {DuvalinkDebug::sFunctions, 0x00F00000, DuvalinkDebug::sScopeWide, "main"},
        {DuvalinkDebug::sFunctions, 0x00F00000, DuvalinkDebug::sScopeNarrow, ""},
        {DuvalinkDebug::sFunctions, 0x1000, DuvalinkDebug::sScopeWide, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.address) + " scope " + std::to_string(c.scope));
        EXPECT_EQ(c.name, m_addr->getAnySymbolAtAddress(c.kinds, 0, c.address, c.scope));
    }
    // Without a scope argument the lookup is exact, so an address inside square finds nothing
    // until the narrow scope is given.
    EXPECT_EQ("", m_addr->getSymbolAtAddress(DuvalinkDebug::sFunctions, 0, square + 8));
    EXPECT_EQ("square", m_addr->getSymbolAtAddress(DuvalinkDebug::sFunctions, 0, square + 8,
                                                   DuvalinkDebug::sScopeNarrow));
}

// Kinds and scope travel to the IDE in one flag word but the script shows the kinds alone.
TEST_F(AddressControllerTest, symbolAtAddressPassesScopeAndRecordsTheKinds)
{
    record();
    m_sim.clearJournal();
    m_addr->getSymbolAtAddress(DuvalinkDebug::sFunctions, 0, 0x10010);
    m_addr->getAnySymbolAtAddress(DuvalinkDebug::sLabels, 4, 0x10008, DuvalinkDebug::sScopeNarrow);
    const std::vector<std::string> asked = calls("DuvalinkDebug::GetSymbol");
    ASSERT_EQ(2u, asked.size());
    // The default scope adds no bit, leaving 0x4 for functions. In the second call labels (2) and
    // the narrow scope (0x4000) combine to 0x4002.
    EXPECT_EQ(0u, asked[0].find("0x4, 0, 0x10010, ptr, 512")) << asked[0];
    EXPECT_EQ(0u, asked[1].find("0x4002, 4, 0x10008, ptr, 512")) << asked[1];
    // Both methods are recorded under the name getAnySymbolAtAddress, with the address in decimal:
    // 0x10010 is 65552 and 0x10008 is 65544.
    EXPECT_EQ((std::vector<std::string>{
                  "addrCtrl.getAnySymbolAtAddress(" + CLogger::vcDebugSymbolFlags2str(4) + ", 0, 65552);",
                  "addrCtrl.getAnySymbolAtAddress(" + CLogger::vcDebugSymbolFlags2str(2) + ", 4, 65544);"}),
              recorded("addrCtrl."));
}

// E_NOTIMPL has an exception type of its own. The data items keep kinds and scope apart, 4 and
// 32768 (0x8000), although GetSymbol receives them combined.
TEST_F(AddressControllerTest, failingGetSymbolCarriesItsArguments)
{
    m_sim.failNext("DuvalinkDebug::GetSymbol", E_NOTIMPL);
    try {
        m_addr->getAnySymbolAtAddress(DuvalinkDebug::sFunctions, 4, 0x10010, DuvalinkDebug::sScopeWide);
        FAIL() << "no exception";
    } catch (FeatureNotImplementedException &e) {
        EXPECT_EQ("4", dataItem(e, "symbolTypes"));
        EXPECT_EQ("4", dataItem(e, "memArea"));
        EXPECT_EQ("65552", dataItem(e, "address"));
        EXPECT_EQ("32768", dataItem(e, "scope"));
        EXPECT_EQ("velm::CAddressController::getAnySymbolAtAddress", dataItem(e, "function"));
    }
}

TEST_F(AddressControllerTest, functionNamesFallBackToLabelsAndNumbers)
{
    const ADDRESS_64 square = addressOf("square");
    // Filled beforehand, and with different lengths, to show that the call replaces the old
    // contents of both vectors instead of appending to them.
    StrVector names = {"stale"};
    IntVector types = {99, 98};
    // An address inside a function gets the function's name and type 4, and a label gets type 2.
    // Where neither is found, the address itself is written in lower-case hexadecimal with type
    // 16, so 0xABC0 still has an entry and both vectors stay parallel to the input.
    m_addr->getFunctionNames(AddressVector{square + 8, HALT, 0xABC0, ENTRY}, names, types);
    EXPECT_EQ((StrVector{"square", "_halt", "0xabc0", "_start"}), names);
    EXPECT_EQ((IntVector{4, 2, 16, 2}), types);
    m_addr->getFunctionNames(AddressVector(), names, types);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(types.empty());
}

// Names that fill the IDE's buffers exactly come back unterminated.
TEST_F(AddressControllerTest, textsAreReadOnlyUpToTheirBuffersEnd)
{
    // As long as the whole buffer, which leaves no room for a terminating zero. Reading the result
    // as a C string would run on into the memory behind it.
    const std::string longName(CAddressController::SYMBOL_BUFFER_SIZE, 'f');
    // The two characters of .c bring the name to exactly the buffer size, for instance 258 + 2 for
    // a buffer of 260.
    const std::string fileName = std::string(CAddressController::FILE_NAME_BUFFER_SIZE - 2, 'm') + ".c";
    m_sim.loadProgram(m_ide.processId, fileName,
                      "int " + longName + "(void)\n{\n    return 1;\n}\nint main(void)\n{\n    return " + longName +
                          "();\n}\n");
    const ADDRESS_64 function = addressOf(longName);
    EXPECT_EQ(longName, m_addr->getSymbolAtAddress(DuvalinkDebug::sFunctions, 0, function));
    const CLineLocation location = m_addr->getSourceLineAtAddress(function);
    EXPECT_EQ(fileName, location.getFileName());
    EXPECT_EQ(1u, location.getLineNumber());
}

TEST_F(AddressControllerTest, addressesOfSourceLines)
{
    // Looked up before the journal is cleared, so that whatever the fixture asks for it cannot
    // enter the count of three calls below.
    const ADDRESS_64 expected = lineAddress(13);
    m_sim.clearJournal();
    record();
    const AddressVector line13 = m_addr->getAddressOfSourceLine(test::PROGRAM_NAME, 13);
    ASSERT_EQ(1u, line13.size());
    EXPECT_EQ(expected, line13[0]);
    EXPECT_TRUE(m_addr->getAddressOfSourceLine(test::PROGRAM_NAME, 5).empty());
    EXPECT_TRUE(m_addr->getAddressOfSourceLine("other.c", 13, true).empty());
    const std::vector<std::string> asked = calls("DuvalinkDebug::GetSourceAddress");
    ASSERT_EQ(3u, asked.size());
    EXPECT_EQ("0x0, \"prog.c\", 13, ptr, ptr", asked[0]);
    EXPECT_EQ("0x0, \"prog.c\", 5, ptr, ptr", asked[1]);
    EXPECT_EQ("0x4, \"other.c\", 13, ptr, ptr", asked[2]);
    // The third call passed true, which reached the IDE as 0x4, yet its script line looks like the
    // others and does not show the argument.
    EXPECT_EQ((std::vector<std::string>{"addrCtrl.getAddressOfSourceLine(\"prog.c\", 13);",
                                        "addrCtrl.getAddressOfSourceLine(\"prog.c\", 5);",
                                        "addrCtrl.getAddressOfSourceLine(\"other.c\", 13);"}),
              recorded("addrCtrl."));
}

// The controller cuts the result at 100 addresses without an error, whatever its third argument
// is. A caller that gets exactly 100 cannot tell whether there were more.
TEST_F(AddressControllerTest, atMostAHundredAddressesOfALine)
{
    std::string functions;
    for (int i = 0; i < 150; ++i) {
        functions += "int f" + std::to_string(i) + "(void) { return " + std::to_string(i) + "; } ";
    }
    load("int counter;\n" + functions + "\nint main(void)\n{\n    return f7();\n}\n");
    m_sim.clearJournal();
    EXPECT_EQ(100u, m_addr->getAddressOfSourceLine(test::PROGRAM_NAME, 2, true).size());
    EXPECT_EQ(100u, m_addr->getAddressOfSourceLine(test::PROGRAM_NAME, 2, false).size());
    EXPECT_EQ(addressOf("f0"), m_addr->getAddressOfSourceLine(test::PROGRAM_NAME, 2).front());
    // The IDE reports how many there are only when asked to.
    ADDRESS_64 addresses[4] = {};
    DuvalinkDebug *debug = m_connection->getClient()->getDuvalinkDebug();
    // Goes in as the capacity of the array and comes back as a result. With sReportSize it returns
    // 150 although the array holds 4, so it must not be used as an index limit afterwards.
    DWORD count = 4;
    EXPECT_EQ(S_OK, debug->GetSourceAddress(DuvalinkDebug::sReportSize, test::PROGRAM_NAME, 2, addresses, &count));
    EXPECT_EQ(150u, count);
    // Has to be set again, because the call above left 150 here and a second call would take that
    // for the capacity of a 4-element array.
    count = 4;
    EXPECT_EQ(S_OK, debug->GetSourceAddress(0, test::PROGRAM_NAME, 2, addresses, &count));
    EXPECT_EQ(4u, count);
}

TEST_F(AddressControllerTest, failingSourceAddressCarriesTheCount)
{
    m_sim.failNext("DuvalinkDebug::GetSourceAddress", DUVALINK_E_ERROR);
    try {
        m_addr->getAddressOfSourceLine(test::PROGRAM_NAME, 13, true);
        FAIL() << "no exception";
    } catch (IOException &e) {
        EXPECT_EQ("4", dataItem(e, "flags"));
        EXPECT_EQ("13", dataItem(e, "line"));
        EXPECT_EQ("prog.c", dataItem(e, "fileName"));
        EXPECT_EQ("0", dataItem(e, "address[0]"));
        // The capacity handed to the IDE, the same 100 that limits the result in the test above.
        EXPECT_EQ("100", dataItem(e, "count"));
        EXPECT_EQ("velm::CAddressController::getAddressOfSourceLine", dataItem(e, "function"));
    }
}

TEST_F(AddressControllerTest, sourceLineAtAddressHonoursItsFlags)
{
    const ADDRESS_64 line13 = lineAddress(13);
    // Relative names are taken from the workspace file's folder.
    const std::string absolute = m_folder.path() + "/prog.c";
    struct Case {
        ADDRESS_64 address;
        bool isExact;
        bool isAbsolutePath;
        const char *flags;
        std::string file;
        DWORD line;
    } const cases[] = {
        {line13, false, false, "0x0", "prog.c", 13},
        {line13 + 8, false, false, "0x0", "prog.c", 13},
        {line13, true, false, "0x1", "prog.c", 13},
        {line13 + 8, true, false, "0x1", "", 0},
        {line13, false, true, "0x2", absolute, 13},
        {line13, true, true, "0x3", absolute, 13},
        {HALT, false, false, "0x0", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " flags " + c.flags);
        m_sim.clearJournal();
        const CLineLocation location = m_addr->getSourceLineAtAddress(c.address, c.isExact, c.isAbsolutePath);
        EXPECT_EQ(c.file, location.getFileName());
        EXPECT_EQ(c.line, location.getLineNumber());
        const std::vector<std::string> asked = calls("DuvalinkDebug::GetAddressSource");
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(0u, asked[0].find(std::string(c.flags) + ", ")) << asked[0];
        EXPECT_NE(std::string::npos, asked[0].find(", ptr, 260, ptr")) << asked[0];
    }
    // Recording starts after the table, so the comparison below sees this one call and none of the
    // earlier ones.
    record();
    m_addr->getSourceLineAtAddress(line13);
    EXPECT_EQ((std::vector<std::string>{"addrCtrl.getSourceLineAtAddress(" + std::to_string(line13) + ");"}),
              recorded("addrCtrl."));
}

TEST_F(AddressControllerTest, failingAddressSourceCarriesItsArguments)
{
    m_sim.failNext("DuvalinkDebug::GetAddressSource", DUVALINK_E_NOT_AVAILABLE);
    try {
        m_addr->getSourceLineAtAddress(0x10010, true, false);
        FAIL() << "no exception";
    } catch (IOException &e) {
        // The options are reported as separate 0 and 1 values, not as the combined flag word.
        EXPECT_EQ("0", dataItem(e, "isAbsolutePath"));
        EXPECT_EQ("1", dataItem(e, "isExact"));
        EXPECT_EQ("65552", dataItem(e, "address"));
    }
}

// The memory area holding code depends on the CPU family and on whether a physical or a virtual
// area is wanted: 4 and 0 for ARM, but 1 for both on HC12.
TEST_F(AddressControllerTest, codeAreaPerCPUFamily)
{
    struct Case {
        WORD family;
        int physical;
        int virtualArea;
    } const cases[] = {
        {CCPUInfo::cpu_ARM, 4, 0},      {CCPUInfo::cpu_PowerPC, 1, 0}, {CCPUInfo::cpu_HC12, 1, 1},
        {CCPUInfo::cpu_TriCore, 0, 0},  {CCPUInfo::cpu_Generic, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        ASSERT_TRUE(m_sim.setCPUFamily(m_ide.processId, c.family));
        m_sim.clearJournal();
        EXPECT_EQ(c.physical, m_addr->getCodeArea(true));
        EXPECT_EQ(c.virtualArea, m_addr->getCodeArea(false));
        // One GetInfo for each of the two calls: the family is asked anew every time, which is why
        // the same controller can follow the change made above.
        EXPECT_EQ(2u, calls("DuvalinkDebug::GetInfo").size());
    }
    // Only the family changes: memory stays where it was.
    EXPECT_EQ(addressOf("counter"), m_addr->getVariableAddress("counter").getAddress());
    // An unknown process id is refused, which gives the ASSERT_TRUE in the loop its meaning.
    EXPECT_FALSE(m_sim.setCPUFamily(99999, CCPUInfo::cpu_ARM));
}

TEST_F(AddressControllerTest, recordsItsCreationAndDestruction)
{
    record();
    // The new controller is built before the assignment releases the one from SetUp, so that older
    // one is destroyed while recording is already on.
    m_addr = std::make_shared<CAddressController>(m_connection);
    m_addr->getCodeArea(true);
    m_addr.reset();
    EXPECT_EQ((std::vector<std::string>{"addrCtrl = vcFactory.getDebugFacade()"}), recorded("addrCtrl = "));
    EXPECT_EQ((std::vector<std::string>{"addrCtrl.getCodeArea(1);"}), recorded("addrCtrl.get"));
    // One destructor comment comes from the controller of SetUp and one from reset(). Only one
    // creation is recorded, as the first took place before record().
    EXPECT_EQ(2u, recorded("# Dtor: ~CAddressController").size());
}

// Plain TEST without the fixture, since these value types need no connection or loaded program.
TEST(AddressControllerRecords, toStringTexts)
{
    EXPECT_EQ("CMemAddress:\n  memArea: 4\n  address: 65552", CMemAddress(4, 0x10010).toString());
    EXPECT_EQ("CSymbolInfo:\n  memArea: 0\n  address: 16\n  sizeMAUs: 4\n  type: 2\n  bitSize: 32",
              CSymbolInfo(0, 16, 4, SType{2, 32}).toString());
    const CLineLocation location("a.c", 7);
    const CLineLocation copy(location);
    EXPECT_EQ("CLineLocation:\n  fileName: a.c\n  lineNumber: 7", copy.toString());
    EXPECT_EQ("TID: ", CAddressController::getTestPointIdPrefix());
}

}  // namespace
}  // namespace velm
