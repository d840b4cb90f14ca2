/*
 * Exercises the data controller on a simulated target that runs a small C program: memory blocks,
 * batches, typed values, expressions and registers. The fixture loads the program and puts a data,
 * an execution and a breakpoint controller on one connection. Tests that need local variables or a
 * known loop state first stop inside accumulate, then read or change values and, in some cases,
 * let the program run on to see the effect in total. Errors come from bad arguments or are
 * injected with failNext, which applies to the next call of the named interface method. Expected
 * values follow from the program: table[i] becomes i * 10 and each call of accumulate adds twice
 * its step.
 */
#include "controllers/cdatacontroller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/cbreakpointcontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "core/cduvalinkclient.h"
#include "targetfixture.h"

namespace velm {
namespace {

using test::TargetFixture;
using test::dataItem;

// With register calls the flag decides which set is searched: MONITOR reaches core registers such
// as r5, SFR reaches peripheral ones such as GPIO_OUT.
const DuvalinkDebug::EAccessFlags MONITOR = DuvalinkDebug::fMonitor;
const DuvalinkDebug::EAccessFlags SFR = DuvalinkDebug::fSFR;

// Line numbers matter: tests stop on them.
const char DATA_PROGRAM[] =
    "struct item { int x; char tag; };\n"               //  1
    "struct holder { struct item a[4]; int n; };\n"     //  2
    "struct holder s;\n"                                //  3
    "int table[5];\n"                                   //  4
    "int *ptr;\n"                                       //  5
    "int total;\n"                                      //  6
    "unsigned char small = 200;\n"                      //  7
    "double ratio = 0.5;\n"                             //  8
    "short neg = -3;\n"                                 //  9
    "int accumulate(int step)\n"                        // 10
    "{\n"                                               // 11
    "    int local = step * 2;\n"                       // 12
    "    total = total + local;\n"                      // 13
    "    return total;\n"                               // 14
    "}\n"                                               // 15
    "\n"                                                // 16
    "int main(void)\n"                                  // 17
    "{\n"                                               // 18
    "    int i;\n"                                      // 19
    "    ptr = &table[2];\n"                            // 20
    "    for (i = 0; i < 5; i++) {\n"                   // 21
    "        table[i] = i * 10;\n"                      // 22
    "        s.a[i % 4].x = i;\n"                       // 23
    "        accumulate(i);\n"                          // 24
    "    }\n"                                           // 25
    "    return total;\n"                               // 26
    "}\n";                                              // 27

// Each test starts with the program loaded but not yet run, so initialised globals such as small
// and ratio have their values while table and total are still zero.
class DataControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        // Has to follow the base set-up and replaces whatever program that provides, so that the
        // line numbers and addresses used in the tests are those of DATA_PROGRAM.
        load(DATA_PROGRAM);
        m_data = std::make_shared<CDataController>(m_connection);
        m_exec = std::make_shared<CExecutionController>(m_connection);
        m_bp = std::make_shared<CBreakpointController>(m_connection);
    }

    // Stops at line 13 in the call of accumulate with the given step.
    void stopInAccumulate(int step)
    {
        m_bp->setBP(13, "prog.c", step + 1);
        m_exec->run(CExecutionController::TOUT_10s);
        // With the breakpoint gone, a later run in the same test is not stopped again by the
        // remaining calls.
        m_bp->deleteAll();
    }

    // Gives the value as text in the default format, which lets the tables below compare numbers,
    // pointers and records alike.
    std::string evaluated(const std::string &expression)
    {
        return m_data->evaluate(MONITOR, expression).getResult();
    }

    std::shared_ptr<CDataController> m_data;
    std::shared_ptr<CExecutionController> m_exec;
    std::shared_ptr<CBreakpointController> m_bp;
};

TEST_F(DataControllerTest, readMemoryGivesDataThenOneStatusPerMAUAcrossAreaEnds)
{
    // This is 0x20100000, the first address behind the data area. Blocks starting at end - 2 thus
    // have two valid bytes and two beyond.
    const ADDRESS_64 end = 0x20000000 + 0x00100000;  // end of the data area
    const std::vector<BYTE> words = m_data->readMemory(MONITOR, 0, addressOf("small"), 1, 1);
    // One unit gives two bytes: the data 200, then its status 0 for success.
    EXPECT_EQ((std::vector<BYTE>{200, 0}), words);
    const std::vector<BYTE> edge = m_data->readMemory(MONITOR, 0, end - 2, 4, 1);
    ASSERT_EQ(8u, edge.size());
    // Four data bytes come first, so the status bytes start at index 4. The last two units lie
    // outside and are marked 1. A block that is readable in part is no error as a whole; the
    // caller has to look at the status bytes.
    EXPECT_EQ((std::vector<BYTE>{0, 0, 1, 1}), std::vector<BYTE>(edge.begin() + 4, edge.end()));
    std::vector<BYTE> bytes = {1, 2, 3, 4};
    // A write returns status bytes alone. The read that follows shows that the two units inside
    // the area were really written in spite of the two that failed.
    const std::vector<BYTE> status = m_data->writeMemory(MONITOR, 0, end - 2, 4, 1, bytes);
    EXPECT_EQ((std::vector<BYTE>{0, 0, 1, 1}), status);
    EXPECT_EQ((std::vector<BYTE>{1, 2, 0, 0}), m_data->readMemory(MONITOR, 0, end - 2, 2, 1));
    // Zero units are a valid request with an empty answer, not an error.
    EXPECT_TRUE(m_data->readMemory(MONITOR, 0, 0x100, 0, 1).empty());
}

TEST_F(DataControllerTest, memoryFailuresAndSizeErrors)
{
    struct Case {
        const char *name;
        std::function<void(CDataController &)> call;
        const char *text;  // start of the description
    };
    // The lambdas below capture these two buffers by reference, so they have to be declared before
    // the table and outlive it.
    std::vector<BYTE> four(4, 0);
    std::vector<BYTE> three(3, 0);
    // Some rows fail on the target, others in checks of the arguments. The range 0xFFFFFFF0 + 0x20
    // ends at 0x100000010, beyond 32 bits, and 0xFFFFFFFF units of 255 bytes give a product that
    // no longer fits in 32 bits either. Three bytes for four units of one byte are refused because
    // the write would read past the buffer.
    const Case cases[] = {
        {"unmapped read", [](CDataController &d) { d.readMemory(MONITOR, 0, 0x90000000, 4, 1); },
         "F. ReadMemory() failed. Memory can not be accessed."},
        {"wrong MAU size", [](CDataController &d) { d.readMemory(MONITOR, 0, 0x20000000, 4, 2); },
         "F. ReadMemory() failed. The byBytesPerMAU value is incorrect"},
        {"unmapped write", [&](CDataController &d) { d.writeMemory(MONITOR, 0, 0x90000000, 4, 1, four); },
         "F. WriteMemory() failed. Memory can not be accessed."},
        {"short buffer", [&](CDataController &d) { d.writeMemory(MONITOR, 0, 0x20000000, 4, 1, three); },
         "'buff' size is smaller than 'bytesPerMAU * aNumMAUs'. size = 3"},
        {"beyond the address space", [](CDataController &d) { d.readMemory(MONITOR, 0, 0xFFFFFFF0, 0x20, 1); },
         "The memory range does not fit"},
        {"product too large", [](CDataController &d) { d.readMemory(MONITOR, 0, 0, 0xFFFFFFFF, 255); },
         "The memory block is too large"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        try {
            each.call(*m_data);
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const IException &e) {
            // Position 0 means that the description must begin with the text; what follows it is
            // left open.
            EXPECT_EQ(0u, e.getDescription().find(each.text)) << e.getDescription();
        }
    }
}

TEST_F(DataControllerTest, batchesCheckTheirHeaderAndReportEachItem)
{
    SBatchAccessHeader header;
    // Clears all fields, so that those not set below have defined values. In the items a zero flag
    // byte means a read, which is why only the first one sets a flag.
    std::memset(&header, 0, sizeof(header));
    header.m_dwFlags = SBatchAccessHeader::flWantTimeStamp;
    header.m_qwStartAtTime = 1000;
    // The items build on each other: the first writes 42 to total, the second reads it back, and
    // the third reads an address where there is no memory.
    std::vector<SBatchAccessItem> items(3);
    std::memset(items.data(), 0, items.size() * sizeof(SBatchAccessItem));
    items[0].m_byFlags = SBatchAccessItem::flWrite;
    items[0].m_bySize = 4;
    items[0].m_aAddress = addressOf("total");
    items[0].m_abyData[0] = 42;
    items[1].m_bySize = 4;
    items[1].m_aAddress = addressOf("total");
    items[1].m_qwTimeOffset = 10;
    items[2].m_bySize = 4;
    items[2].m_aAddress = 0x90000000;
    std::vector<SBatchAccessItemResult> results;
    // The count in the header has to equal the length of the vector. Two against three items is
    // refused, as is a null header, before results are expected.
    header.m_dwNumItems = 2;
    EXPECT_THROW(m_data->batchAccess(0, &header, items, results), IllegalArgumentException);
    EXPECT_THROW(m_data->batchAccess(0, nullptr, items, results), IllegalArgumentException);
    header.m_dwNumItems = 3;
    // False means that at least one item failed, not that the batch was given up: the results of
    // the others are valid, and each item has its own code.
    EXPECT_FALSE(m_data->batchAccess(0, &header, items, results));
    ASSERT_EQ(3u, results.size());
    EXPECT_EQ(SBatchAccessItemResult::resOK, results[1].m_byResult);
    // Reading 42 shows that the items run in order, the write before the read.
    EXPECT_EQ(42, results[1].m_abyData[0]);
    // The start time of 1000 plus the item's offset of 10.
    EXPECT_EQ(1010u, results[1].m_qwTimeStamp);
    EXPECT_EQ(SBatchAccessItemResult::resAccess, results[2].m_byResult);
    // Removing the failing item turns the result into true. The header count has to be lowered
    // along with it, or the call would throw.
    items.pop_back();
    header.m_dwNumItems = 2;
    EXPECT_TRUE(m_data->batchAccess(0, &header, items, results));
    // E_NOTIMPL gets an exception type of its own, so a caller can tell an unsupported feature
    // from a failed access such as the E_FAIL below.
    m_sim.failNext("DuvalinkDebug2::BatchAccess", E_NOTIMPL);
    EXPECT_THROW(m_data->batchAccess(0, &header, items, results), FeatureNotImplementedException);
    m_sim.failNext("DuvalinkDebug2::BatchAccess", E_FAIL);
    EXPECT_THROW(m_data->batchAccess(0, &header, items, results), IOException);
}

TEST_F(DataControllerTest, targetDescription)
{
    const CMemoryAccess access = m_data->canAccessMemory();
    EXPECT_TRUE(access.canRead());
    EXPECT_TRUE(access.canWrite());
    EXPECT_FALSE(access.canReadInRealtime());
    EXPECT_EQ(0, m_data->getDefaultEndian());
    EXPECT_EQ(4, m_data->getSystemMemoryAreas().getMemAreaCodePhysical());
    EXPECT_EQ(CCPUInfo::cpu_ARM, m_data->getCPUInfo().m_wCPU);
    EXPECT_EQ(4, m_data->getMemoryAreaBytesPerMAU(1));
    // An area without an entry gives 0 instead of an exception, so a caller has to check before
    // dividing by the size.
    EXPECT_EQ(0, m_data->getMemoryAreaBytesPerMAU(5));
    // The two getters treat a failing target differently. getCPUInfo returns a zeroed structure
    // without throwing, while getDefaultEndian throws and names itself in the description.
    m_sim.failNext("DuvalinkDebug::GetInfo", E_FAIL);
    EXPECT_EQ(0, m_data->getCPUInfo().m_wCPU);  // zeroed, not garbage
    m_sim.failNext("DuvalinkDebug2::GetInfo2", E_FAIL);
    try {
        m_data->getDefaultEndian();
        ADD_FAILURE() << "no exception";
    } catch (const IException &e) {
        EXPECT_NE(std::string::npos,
                  e.getDescription().find("velm::CDataController::getDefaultEndian() call failed!"));
    }
}

TEST_F(DataControllerTest, byteArrayHelpersRejectNull)
{
    std::vector<BYTE> bytes = {1, 2, 3};
    BYTE array[3] = {9, 9, 9};
    EXPECT_THROW(CDataController::byteArrayToVector(nullptr, 3), IllegalArgumentException);
    EXPECT_THROW(CDataController::vectorToByteArray(bytes, nullptr, 3), IllegalArgumentException);
    EXPECT_THROW(CDataController::getByte(nullptr, 0), IllegalArgumentException);
    EXPECT_THROW(CDataController::setByte(nullptr, 0, 1), IllegalArgumentException);
    // Three elements don't fit into two bytes. The two bytes are cleared before the exception, and
    // array[2] keeps its 9 because it lies beyond the size that was passed.
    EXPECT_THROW(CDataController::vectorToByteArray(bytes, array, 2), IllegalArgumentException);
    EXPECT_EQ(0, array[0]);  // cleared, nothing copied
    EXPECT_EQ(9, array[2]);
    CDataController::vectorToByteArray(bytes, array, 3);
    // The round trip works only when the size given equals the number of elements, as in the call
    // before.
    EXPECT_EQ(bytes, CDataController::byteArrayToVector(array, 3));
    CDataController::setByte(array, 1, 7);
    EXPECT_EQ(7, CDataController::getByte(array, 1));
}

TEST_F(DataControllerTest, typedValuesAtAddresses)
{
    const SType u8 = {SType::tUnsigned, 8};
    const SType s16 = {SType::tSigned, 16};
    const SType f64 = {SType::tFloat, 64};
    // An 8-bit value with a printable code is shown as a character, as 65 becomes A below, while
    // 200 is shown as a number.
    EXPECT_EQ("200", m_data->readValue(MONITOR, 0, addressOf("small"), u8).getResult());
    EXPECT_EQ(-3, m_data->readValue(MONITOR, 0, addressOf("neg"), s16).getInt());
    EXPECT_DOUBLE_EQ(0.5, m_data->readValue(MONITOR, 0, addressOf("ratio"), f64).getDouble());
    m_data->writeValue(MONITOR, 0, addressOf("small"), CValueType(8, static_cast<uint64_t>(65)));
    EXPECT_EQ("A", m_data->readValue(MONITOR, 0, addressOf("small"), u8).getResult());
    // The write of small above has been logged too; clearing makes the next write entry 0.
    m_sim.clearJournal();
    m_data->writeValue(MONITOR, true, 0, addressOf("ratio"), CValueType(0.25));
    // std::stoul stops at the first character that is not a hexadecimal digit, so just the first
    // argument of the logged call, the flag word, is compared.
    EXPECT_EQ(0x40u, std::stoul(calls("DuvalinkDebug::WriteValue").at(0), nullptr, 16));
    EXPECT_EQ("0.25", evaluated("ratio"));
    try {
        m_data->readValue(MONITOR, 0, 0x90000000, u8);
        ADD_FAILURE() << "no exception";
    } catch (const IException &e) {
        // The address is recorded in decimal, here 2415919104, and not in the hexadecimal form of
        // the source.
        EXPECT_EQ(std::to_string(0x90000000u), dataItem(e, "aAddress"));
    }
}

TEST_F(DataControllerTest, evaluatesGlobalsElementsMembersAndPointers)
{
    // Stops with i = 3, so table is {0, 10, 20, 30, 0}, s.a[1].x is 1 and ptr points to table[2].
    stopInAccumulate(3);
    struct Case {
        const char *expression;
        const char *text;
    };
    // The rows follow C rules on this state. table[1] + table[2] * 2 is 10 + 40 = 50, (char)300
    // keeps the low 8 bits, 300 - 256 = 44, and ptr[1] is table[3]. A letter after a comma is not
    // the comma operator but chooses the format: h for hexadecimal, d for decimal.
    const Case cases[] = {
        {"total", "6"},            // 0 + 2 + 4 before step 3 adds
        {"table[2]", "20"},
        {"table[1] + table[2] * 2", "50"},
        {"s.a[1].x", "1"},
        {"s.a[table[1] / 10].x", "1"},
        {"*ptr", "20"},
        {"ptr[1]", "30"},
        {"&table[2] == ptr", "1"},
        {"(char)300", "44"},
        {"small", "200"},
        {"neg < 0 && total > 5", "1"},
        {"ratio * 4", "2"},
        {"(int)ratio", "0"},
        {"total,h", "0x6"},
        {"table[3],d", "30"},
        {"total ? 7 : 8", "7"},
        {"~0u >> 28", "15"},
        {"step", "3"},
        {"local", "6"},
        {"local * step", "18"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        EXPECT_EQ(each.text, evaluated(each.expression));
    }
    const CValueType local = m_data->evaluate(MONITOR, "local");
    // The cast only allows the call on a const object; the value is not meant to change.
    EXPECT_TRUE(const_cast<CValueType &>(local).isTypeSigned());
    EXPECT_EQ(32, local.getBitSize());
    EXPECT_EQ(6, local.getInt());
    const CValueType r = m_data->evaluate(MONITOR, "ratio");
    EXPECT_DOUBLE_EQ(0.5, r.getDouble());
}

TEST_F(DataControllerTest, evaluationFailuresCarryTheirReason)
{
    stopInAccumulate(0);
    struct Case {
        const char *expression;
        const char *reason;
    };
    // The rows cover parsing, name lookup, arithmetic and memory access. Each has its own reason
    // in the exception's data, so a user learns why an expression failed and not just that it did.
    const Case cases[] = {
        {"nosuch", "'nosuch' undeclared"},
        {"total +", "expected expression"},
        {"total / 0", "Division by zero."},
        {"*(int *)0x90000000", "Memory at 0x90000000 can not be read."},
        {"accumulate(1)", "Function calls are not supported"},
        {"\"text\"", "String literals are not supported"},
        {"&r0", "A register has no address."},
        {"", "The expression is empty."},
        {"i", "'i' undeclared"},  // main's local is not in this frame
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        try {
            m_data->evaluate(MONITOR, each.expression);
            ADD_FAILURE() << "no exception";
        } catch (const IException &e) {
            EXPECT_NE(std::string::npos, dataItem(e, "reason").find(each.reason)) << dataItem(e, "reason");
            // The expression is passed on unchanged, even when it is empty.
            EXPECT_EQ(each.expression, dataItem(e, "expression"));
        }
    }
}

TEST_F(DataControllerTest, modifiesGlobalsLocalsElementsMembersAndPointees)
{
    stopInAccumulate(1);
    struct Case {
        const char *expression;
        const char *value;
        const char *check;  // expression that shows the change
        const char *text;
    };
    // The rows run in order on the same stopped program. The new value is an expression itself:
    // table[1] + 1 is 10 + 1 = 11. A value too large for its place wraps, so 257 in the unsigned
    // char small becomes 257 - 256 = 1.
    const Case cases[] = {
        {"total", "100", "total", "100"},
        {"local", "0x10", "local", "16"},
        {"table[4]", "table[1] + 1", "table[4]", "11"},
        {"s.a[3].tag", "65", "s.a[3].tag", "65"},
        {"s.n", "-1", "s.n", "-1"},
        {"*ptr", "7", "table[2]", "7"},
        {"ratio", "1.5", "ratio", "1.5"},
        {"small", "257", "small", "1"},
        {"r3", "99", "r3", "99"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        // modify returns what is stored after the write, not the text it was given, as 0x10 giving
        // 16 shows. The next line reads the place again through a separate expression.
        EXPECT_EQ(each.text, m_data->modify(MONITOR, each.expression, each.value));
        EXPECT_EQ(each.text, evaluated(each.check));
    }
    EXPECT_EQ("5", m_data->modify(MONITOR, "total", CValueType(32, static_cast<int64_t>(5))));
    // total was just set to 5 and local was changed to 16 in the table, so the sum is 5 + 16 + 1 =
    // 22.
    EXPECT_EQ("22", evaluated("total += local + 1"));  // assignment in an expression writes too
    // A sum has no place in memory to write to. The 600-character value below is refused as an
    // argument error instead.
    EXPECT_THROW(m_data->modify(MONITOR, "total + 1", "3"), IException);
    EXPECT_THROW(m_data->modify(MONITOR, "total", std::string(600, '1')), IllegalArgumentException);
    // The change decides what the program computes.
    m_exec->run(CExecutionController::TOUT_10s);
    EXPECT_EQ(22u + 16 + 4 + 6 + 8, global("total"));
}

TEST_F(DataControllerTest, modifyRefusesValuesThatDoNotFitTheirPlace)
{
    stopInAccumulate(2);
    struct Case {
        const char *expression;
        const char *value;
        const char *reason;
    };
    // Arrays can't be assigned as a whole, and a record accepts only a value of its own type. An
    // int for a struct and a struct item for a struct holder are therefore refused.
    const Case cases[] = {
        {"table", "7", "The expression can not be assigned to: it has type 'int [5]'."},
        {"s.a", "table[1]", "The expression can not be assigned to: it has type 'struct item [4]'."},
        {"s.a[0]", "5", "The types do not fit: a value of type 'int' can not be assigned to 'struct item'."},
        {"s", "s.a[1]", "The types do not fit: a value of type 'struct item' can not be assigned to 'struct holder'."},
    };
    // s takes 4 * 8 + 4 = 36 bytes and table 20, so the 60 bytes from s onwards are enough to
    // reveal a partial write by a refused assignment. The snapshot also contains the status bytes.
    const std::vector<BYTE> before = m_data->readMemory(MONITOR, 0, addressOf("s"), 40 + 20, 1);
    for (const Case &each : cases) {
        SCOPED_TRACE(each.expression);
        try {
            m_data->modify(MONITOR, each.expression, each.value);
            ADD_FAILURE() << "no exception";
        } catch (const IException &e) {
            EXPECT_EQ(each.reason, dataItem(e, "reason"));
        }
    }
    EXPECT_EQ(before, m_data->readMemory(MONITOR, 0, addressOf("s"), 40 + 20, 1));  // s, then table
    // Stopped with i = 2, so the last two elements have not been written yet.
    EXPECT_EQ("{0, 10, 20, 0, 0}", evaluated("table"));
    // Comes after the comparison with the snapshot because it does change s.
    EXPECT_EQ("{x=1, tag=0}", m_data->modify(MONITOR, "s.a[0]", "s.a[1]"));  // a record of its own type fits
}

TEST_F(DataControllerTest, parametersAtTheEntryOfAFunction)
{
    // The first run stops at the call with step 0, the second goes on from there to the next call.
    // The stop is on the function's first instruction, before it has set up its frame.
    m_exec->runUntilFunction("accumulate", CExecutionController::TOUT_10s);
    m_exec->runUntilFunction("accumulate", CExecutionController::TOUT_10s);  // the call with step 1
    ASSERT_EQ(addressOf("accumulate"), pc());
    EXPECT_EQ("107", evaluated("step * 100 + 7"));
    // At the entry the parameter lies exactly where the stack pointer points, so it must be found
    // without a finished frame.
    EXPECT_EQ("1", evaluated("(unsigned)&step == sp"));
    EXPECT_EQ("5", m_data->modify(MONITOR, "step", "5"));
    m_exec->run(CExecutionController::TOUT_10s);
    // The call with step 0 had added nothing. The changed step adds 10 instead of 2, and the later
    // calls add 4, 6 and 8, which makes 28.
    EXPECT_EQ(0u + 5 * 2 + 2 * 2 + 3 * 2 + 4 * 2, global("total"));
}

TEST_F(DataControllerTest, helperLinesAreRecordedOnlyWhileRecordingIsOn)
{
    const SType u8 = {SType::tUnsigned, 8};
    std::vector<BYTE> bytes = {1, 2};
    record();
    CLogger &logger = *m_connection->getLogger();
    // Does the same work with recording off and then on. Since each helper line is expected once,
    // lines written during the first pass would show up as duplicates.
    for (bool isOn : {false, true}) {
        if (isOn) {
            logger.loggingOn();
        } else {
            logger.loggingOff();
        }
        m_data->readValue(MONITOR, 0, addressOf("small"), u8);
        m_data->writeMemory(MONITOR, 0, addressOf("total"), 2, 1, bytes);
    }
    // The recorded script has to build the type object before it can pass it to readValue, so one
    // call leaves several lines.
    EXPECT_EQ((std::vector<std::string>{"rdType = velmora.connect.SType()", "rdType.m_byBitSize = 8",
                                        "rdType.m_byType = velmora.connect.SType.tUnsigned"}),
              recorded("rdType"));
    EXPECT_EQ((std::vector<std::string>{"bytes = velmora.connect.VectorBYTE([1, "}), recorded("bytes ="));
    EXPECT_EQ(1u, recorded("dataCtrl.readValue(").size());
    EXPECT_EQ(1u, recorded("dataCtrl.writeMemory(").size());
}

TEST_F(DataControllerTest, cpuAndPeripheralRegisters)
{
    stopInAccumulate(2);
    EXPECT_EQ(static_cast<int64_t>(lineAddress(13)), m_data->readRegister(MONITOR, "pc").getLong());
    m_data->writeRegister(MONITOR, "r5", CValueType(32, static_cast<uint64_t>(1234)));
    EXPECT_EQ(1234, m_data->readRegister(MONITOR, "r5").getInt());
    EXPECT_EQ("1234", evaluated("r5"));
    m_data->writeRegister(SFR, "GPIO_OUT", CValueType(32, static_cast<uint64_t>(0xA5)));
    EXPECT_EQ(0xA5, m_data->readRegister(SFR, "GPIO_OUT").getInt());
    // Expressions find peripheral registers by name even with MONITOR, whereas a direct read of
    // the register is made with SFR. 0xA5 is 165.
    EXPECT_EQ("165", evaluated("GPIO_OUT"));
    m_data->modify(MONITOR, "UART_DATA", "0x41");
    EXPECT_EQ("A", m_data->readRegister(SFR, "UART_DATA").getResult());
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *text;
    };
    // The first two rows use names that don't exist in the chosen set. The last one writes 16 bits
    // to a core register; r5 above took 32, and a value of another width is refused rather than
    // extended.
    const Case cases[] = {
        {"unknown", [this] { m_data->readRegister(MONITOR, "r99"); },
         "F. ReadRegister() failed. The specified register does not exist: r99"},
        {"unknown peripheral", [this] { m_data->writeRegister(SFR, "NOPE", CValueType(32, static_cast<uint64_t>(1))); },
         "F. WriteRegister() failed. The specified register does not exist: NOPE"},
        {"bit size", [this] { m_data->writeRegister(MONITOR, "r1", CValueType(16, static_cast<uint64_t>(1))); },
         "F. WriteRegister() failed. The specified bit size does not match register size: r1"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        try {
            each.call();
            ADD_FAILURE() << "no exception";
        } catch (const IOException &e) {
            EXPECT_EQ(0u, e.getDescription().find(each.text)) << e.getDescription();
        }
    }
}

TEST_F(DataControllerTest, recordsItsCalls)
{
    record();
    m_data->readMemory(MONITOR, 0, 0x20000000, 2, 1);
    m_data->evaluate(MONITOR, "total");
    m_data->modify(MONITOR, "total", "3");
    m_data->readRegister(SFR, "GPIO_OUT");
    const std::vector<std::string> lines = recorded("dataCtrl.");
    // Stops the test unless each of the four calls has left exactly one line, so the index access
    // below is valid.
    ASSERT_EQ(4u, lines.size());
    // Addresses are recorded in decimal: 0x20000000 is 536870912.
    EXPECT_EQ("dataCtrl.readMemory(DuvalinkDebug.fMonitor, 0, 536870912, 2, 1);", lines[0]);
    // The format argument was left out in the call but is written out in the record, so the
    // recorded line does not depend on a default.
    EXPECT_EQ("dataCtrl.evaluate(DuvalinkDebug.fMonitor, DuvalinkDebug.efDefaultMemAreaDisplay, \"total\");", lines[1]);
    EXPECT_EQ("dataCtrl.modify(DuvalinkDebug.fMonitor, DuvalinkDebug.efDefaultMemAreaDisplay, \"total\", \"3\");",
              lines[2]);
    EXPECT_EQ(0u, lines[3].find("dataCtrl.readRegister("));
}

}  // namespace
}  // namespace velm
