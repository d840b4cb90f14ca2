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
#include "targetfixture.h"

namespace velm {
namespace {

using test::TargetFixture;

const DuvalinkDebug::EAccessFlags PERIPHERAL_MONITOR = DuvalinkDebug::fMonitor;

// A driver's part: it reads the word at reg and writes that value plus one
// to the word after it.
const char DRIVER[] =
    "unsigned int echo(unsigned int reg)\n"
    "{\n"
    "    unsigned int value = *(volatile unsigned int *)reg;\n"
    "    *(volatile unsigned int *)(reg + 4) = value + 1;\n"
    "    return value;\n"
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

}  // namespace
}  // namespace velm
