// The registers of a real memory map, as a script and a driver meet them:
// each word reads zero until written, through memory reads and expressions,
// and what the SDK writes the driver reads and what the driver writes the
// SDK reads; the simulator's fixed registers keep their names and places.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controllers/cdatacontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "core/iexception.h"
#include "targetfixture.h"

namespace velm {
namespace {

using test::TargetFixture;

const DuvalinkDebug::EAccessFlags PERIPHERAL_MONITOR = DuvalinkDebug::fMonitor;

// A driver's part: it reads the word at reg and writes that value plus one
// to the word after it.
// load_at and store_at access a word of 2, 4 or 8 bytes at any address.
const char DRIVER[] =
    "unsigned int echo(unsigned int reg)\n"
    "{\n"
    "    unsigned int value = *(volatile unsigned int *)reg;\n"
    "    *(volatile unsigned int *)(reg + 4) = value + 1;\n"
    "    return value;\n"
    "}\n"
    "unsigned long long load_at(unsigned int at, int width)\n"
    "{\n"
    "    if (width == 2) return *(volatile unsigned short *)at;\n"
    "    if (width == 4) return *(volatile unsigned int *)at;\n"
    "    return *(volatile unsigned long long *)at;\n"
    "}\n"
    "void store_at(unsigned int at, int width, unsigned long long value)\n"
    "{\n"
    "    if (width == 2) *(volatile unsigned short *)at = (unsigned short)value;\n"
    "    else if (width == 4) *(volatile unsigned int *)at = (unsigned int)value;\n"
    "    else *(volatile unsigned long long *)at = value;\n"
    "}\n"
    "int main(void)\n"
    "{\n"
    "    return 0;\n"
    "}\n";

const struct SPeripheralWord {
    const char *m_pszName;
    ADDRESS_64 m_aAddress;
} PERIPHERAL_WORDS[] = {
    {"UART0", 0x4000C000},
    {"a timer", 0x40030024},
    {"the system-control block", 0x400FE000},
    {"GPIO", 0x48000000},
    {"the core's timer", 0xE000E010},
};

class PeripheralSpaceSdkTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(DRIVER);
        m_data = std::make_shared<CDataController>(m_connection);
    }

    std::string word(ADDRESS_64 address) { return "*(unsigned int *)" + std::to_string(address); }

    std::shared_ptr<CDataController> m_data;
};

TEST_F(PeripheralSpaceSdkTest, RegisterWordsReadZeroAndKeepWhatTheSdkAndTheDriverWrite)
{
    CExecutionController exec(m_connection);
    for (const SPeripheralWord &each : PERIPHERAL_WORDS) {
        SCOPED_TRACE(each.m_pszName);
        const ADDRESS_64 address = each.m_aAddress;
        // Zero, reached (status 0), for memory reads and expressions.
        EXPECT_EQ(std::vector<BYTE>(16, 0), m_data->readMemory(PERIPHERAL_MONITOR, 0, address, 8, 1));
        EXPECT_EQ("0", m_data->evaluate(PERIPHERAL_MONITOR, word(address)).getResult());
        // The SDK writes, the driver reads it and writes the next word.
        std::vector<BYTE> bytes = {0x78, 0x56, 0x34, 0x12};
        EXPECT_EQ(std::vector<BYTE>(4, 0), m_data->writeMemory(PERIPHERAL_MONITOR, 4, address, 4, 1, bytes));
        EXPECT_EQ(std::to_string(0x12345678), exec.call("echo", std::to_string(address)));
        EXPECT_EQ((std::vector<BYTE>{0x79, 0x56, 0x34, 0x12, 0, 0, 0, 0}),
                  m_data->readMemory(PERIPHERAL_MONITOR, 0, address + 4, 4, 1));
        // An expression's assignment, which the driver and memory reads see.
        m_data->modify(PERIPHERAL_MONITOR, word(address + 8), "0xA5");
        EXPECT_EQ(std::to_string(0xA5), exec.call("echo", std::to_string(address + 8)));
        EXPECT_EQ(std::to_string(0xA6), m_data->evaluate(PERIPHERAL_MONITOR, word(address + 12)).getResult());
    }
}

// The simulator's fixed registers keep their addresses and names: a memory
// write at the address reads back through the register's name.
TEST_F(PeripheralSpaceSdkTest, TheFixedRegistersStayWhereTheyWere)
{
    const struct {
        const char *m_pszRegister;
        ADDRESS_64 m_aAddress;
    } registers[] = {
        {"TIMER_RELOAD", 0x40000008}, {"GPIO_OUT", 0x40000104}, {"UART_STATUS", 0x40000201}};
    for (const auto &each : registers) {
        SCOPED_TRACE(each.m_pszRegister);
        std::vector<BYTE> bytes = {0x20};
        m_data->writeMemory(PERIPHERAL_MONITOR, 0, each.m_aAddress, 1, 1, bytes);
        EXPECT_EQ("32", m_data->evaluate(PERIPHERAL_MONITOR, each.m_pszRegister).getResult());
    }
}

// The driver's loads and stores of every width across the end of the fixed
// registers (0x40001000) meet the bytes the SDK writes and reads there, as
// they do across two pages of the peripheral space.
TEST_F(PeripheralSpaceSdkTest, TheDriverAndTheSdkMeetAcrossTheFixedRegistersEnd)
{
    CExecutionController exec(m_connection);
    const std::vector<BYTE> pattern = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                       0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    for (const ADDRESS_64 edge : {0x40001000u, 0x40002000u}) {
        for (const int width : {2, 4, 8}) {
            for (int inside = 1; inside < width; ++inside) {
                const ADDRESS_64 at = edge - inside;
                SCOPED_TRACE(std::to_string(width) + " bytes at " + std::to_string(at));
                std::vector<BYTE> bytes = pattern;
                m_data->writeMemory(PERIPHERAL_MONITOR, 0, edge - 8, 16, 1, bytes);
                unsigned long long expected = 0;
                for (int i = width - 1; i >= 0; --i) {
                    expected = expected << 8 | pattern[8 - inside + i];
                }
                try {
                    EXPECT_EQ(std::to_string(expected),
                              exec.call("load_at", StrVector{std::to_string(at), std::to_string(width)}));
                    exec.call("store_at", StrVector{std::to_string(at), std::to_string(width), "0x0102030405060708"});
                } catch (const IException &e) {
                    ADD_FAILURE() << e.toString();
                    continue;
                }
                std::vector<BYTE> written = pattern;
                for (int i = 0; i < width; ++i) {
                    written[8 - inside + i] = static_cast<BYTE>(8 - i);
                }
                written.resize(32, 0);
                EXPECT_EQ(written, m_data->readMemory(PERIPHERAL_MONITOR, 0, edge - 8, 16, 1));
            }
        }
    }
}

// A reset gives the registers their reset value, zero, and frees the pages
// of the peripheral and system spaces: the 4 MiB that the simulator keeps
// take writes again.
TEST_F(PeripheralSpaceSdkTest, AResetClearsTheRegistersAndFreesTheirPages)
{
    const std::vector<BYTE> reached = {0};
    std::vector<BYTE> one = {1};
    const ADDRESS_64 pages = 1024;
    for (ADDRESS_64 page = 0; page < pages; ++page) {
        ASSERT_EQ(reached, m_data->writeMemory(PERIPHERAL_MONITOR, 0, 0x40001000 + page * 0x1000, 1, 1, one))
            << page;
    }
    // A write that reaches no byte fails.
    EXPECT_THROW(m_data->writeMemory(PERIPHERAL_MONITOR, 0, 0xE000E010, 1, 1, one), IOException);
    m_data->writeMemory(PERIPHERAL_MONITOR, 0, 0x40000201, 1, 1, one);

    CExecutionController(m_connection).reset();
    for (const ADDRESS_64 address : {0x40000201u, 0x40001000u, 0x40001000u + (pages - 1) * 0x1000}) {
        EXPECT_EQ((std::vector<BYTE>{0, 0}), m_data->readMemory(PERIPHERAL_MONITOR, 0, address, 1, 1)) << address;
    }
    EXPECT_EQ(reached, m_data->writeMemory(PERIPHERAL_MONITOR, 0, 0xE000E010, 1, 1, one));
    EXPECT_EQ((std::vector<BYTE>{1, 0}), m_data->readMemory(PERIPHERAL_MONITOR, 0, 0xE000E010, 1, 1));
}

}  // namespace
}  // namespace velm
