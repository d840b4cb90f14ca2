// Firmware written against a real memory map finds its devices: the
// peripheral space (0x40001000 .. 0x5FFFFFFF) and the system space
// (0xE0000000 .. 0xE00FFFFF) are plain memory that reads zero until written,
// for the program and for the debugger, kept in pages made on the first
// write of a byte that is not zero and bounded in all; the fixed registers
// and the hardware-in-the-loop channels stay in their region.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compilerrun.h"
#include "target/cpu.h"
#include "target/memory.h"

namespace velm {
namespace test {
namespace peripheralspace_test {
namespace {

using duvasim::target::ACCESS_OK;
using duvasim::target::ACCESS_PAGES_FULL;
using duvasim::target::ACCESS_UNMAPPED;
using duvasim::target::Memory;

std::string hexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// The register words of a real memory map that a driver touches.
const struct SRegister {
    const char *m_pszName;
    uint32_t m_dwAddress;
} REGISTERS[] = {
    {"UART0", 0x4000C000},          {"a timer's word", 0x40030024}, {"the system-control block", 0x400FE000},
    {"GPIO", 0x48000000},           {"the core's timer", 0xE000E010}, {"the peripheral space's last words", 0x5FFFFFF0},
    {"the system space's last words", 0xE00FFFF0},
};

// Reads the words, writes a word, a byte and a halfword, a 64-bit word and a
// struct, and leaves in r the words first read (high) and what it reads back.
std::string registerProgram(uint32_t address)
{
    const std::string at = hexText(address);
    return "struct pair { unsigned int a; unsigned int b; };\n"
           "long long r;\n"
           "struct pair source = {0x11, 0x22};\n"
           "struct pair back;\n"
           "int main(void)\n"
           "{\n"
           "    volatile unsigned int *reg = (volatile unsigned int *)" + at + ";\n"
           "    unsigned int before = reg[0] | reg[1] | reg[2] | reg[3];\n"
           "    reg[0] = 0x12345678u;\n"
           "    *((volatile unsigned char *)reg + 5) = 0x9Au;\n"
           "    *(volatile unsigned short *)((volatile unsigned char *)reg + 6) = 0xBCDEu;\n"
           "    *(volatile unsigned long long *)(reg + 2) = 0x0102030405060708ull;\n"
           "    *(struct pair *)(reg + 2) = source;\n"
           "    back = *(struct pair *)(reg + 2);\n"
           "    r = (long long)before << 32 | (reg[0] ^ reg[1] ^ back.a ^ (back.b << 8));\n"
           "    return 0;\n"
           "}\n";
}

TEST(PeripheralSpaceTest, TheProgramsRegisterWordsReadZeroUntilWritten)
{
    const uint32_t expected = 0x12345678u ^ 0xBCDE9A00u ^ 0x11u ^ (0x22u << 8);
    for (const SRegister &reg : REGISTERS) {
        SCOPED_TRACE(std::string(reg.m_pszName) + " at " + hexText(reg.m_dwAddress));
        std::string error;
        EXPECT_EQ(static_cast<long long>(expected), compilerrun::runOnTarget(registerProgram(reg.m_dwAddress), error));
        EXPECT_EQ("", error);
    }
}

TEST(PeripheralSpaceTest, AccessesPastTheSpacesStillFault)
{
    const struct {
        const char *m_pszName;
        const char *m_pszStatement;
        const char *m_pszFault;
    } cases[] = {
        {"past the peripheral space", "*(volatile unsigned int *)0x60000000 = 1;",
         "write to unmapped memory at 0x60000000"},
        {"across the peripheral space's end", "r = *(volatile unsigned int *)0x5FFFFFFE;",
         "read of unmapped memory at 0x5FFFFFFE"},
        {"before the system space", "*(volatile unsigned int *)0xDFFFFFFC = 1;",
         "write to unmapped memory at 0xDFFFFFFC"},
        {"past the system space", "r = *(volatile unsigned char *)0xE0100000;",
         "read of unmapped memory at 0xE0100000"},
        {"a 64-bit word across the system space's end", "*(volatile unsigned long long *)0xE00FFFFC = 1;",
         "read of unmapped memory at 0xE0100000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        std::string error;
        compilerrun::runOnTarget(std::string("long long r;\nint main(void)\n{\n    ") + c.m_pszStatement +
                                     "\n    return 0;\n}\n",
                                 error);
        EXPECT_NE(std::string::npos, error.find(c.m_pszFault)) << error;
    }
}

// Stores and loads of every width (and a struct's copy) at each offset that
// crosses base, summed up: the program reads back what it wrote.
std::string crossingProgram(uint32_t base)
{
    return "struct rec { unsigned int a; unsigned short b; unsigned char c; };\n"
           "long long r;\n"
           "struct rec source = {0x11223344u, 0x5566u, 0x77u};\n"
           "struct rec back;\n"
           "int main(void)\n"
           "{\n"
           "    volatile unsigned char *base = (volatile unsigned char *)" + hexText(base) + ";\n"
           "    unsigned long long sum = 0;\n"
           "    int k;\n"
           "    for (k = 1; k < 8; k++) {\n"
           "        volatile unsigned char *at = base - k;\n"
           "        if (k < 2) {\n"
           "            *(volatile unsigned short *)at = (unsigned short)(0xA100u + k);\n"
           "            sum = sum * 31u + *(volatile unsigned short *)at + (*(volatile short *)at & 0xF0000);\n"
           "        }\n"
           "        if (k < 4) {\n"
           "            *(volatile unsigned int *)at = 0xB2C3D400u + (unsigned)k;\n"
           "            sum = sum * 31u + *(volatile unsigned int *)at;\n"
           "        }\n"
           "        *(volatile unsigned long long *)at = 0x0102030405060700ull + (unsigned)k;\n"
           "        sum = sum * 31u + *(volatile unsigned long long *)at;\n"
           "        sum = sum * 31u + at[0] + at[k] * 7u;\n"
           "        *(struct rec *)at = source;\n"
           "        back = *(struct rec *)at;\n"
           "        sum = sum * 31u + back.a + back.b + back.c;\n"
           "    }\n"
           "    r = (long long)sum;\n"
           "    return 0;\n"
           "}\n";
}

// The fixed registers end where the paged peripheral space begins: an
// access across 0x40001000 is one access, as one across two pages is.
TEST(PeripheralSpaceTest, AccessesAcrossTheFixedRegistersEndAreOneAccessAsAcrossPages)
{
    std::string error;
    const long long acrossPages = compilerrun::runOnTarget(crossingProgram(0x40002000), error);
    ASSERT_EQ("", error);
    EXPECT_NE(0, acrossPages);
    EXPECT_EQ(acrossPages, compilerrun::runOnTarget(crossingProgram(Memory::PERIPHERAL_SPACE_BASE), error));
    EXPECT_EQ("", error);
}

// What an access across the edge writes lands on both sides, where the
// debugger reads it; bound by the pages like any other write, it then
// writes neither side.
TEST(PeripheralSpaceTest, AStoreAcrossTheFixedRegistersEndWritesBothSidesOrNeither)
{
    Memory memory;
    for (const uint32_t width : {2u, 4u}) {
        for (uint32_t inside = 1; inside < width; ++inside) {
            const uint32_t address = Memory::PERIPHERAL_SPACE_BASE - inside;
            SCOPED_TRACE(std::to_string(width) + " bytes at " + hexText(address));
            const uint32_t value = 0xA4B3C2D1u & (width == 2 ? 0xFFFFu : 0xFFFFFFFFu);
            ASSERT_EQ(ACCESS_OK, memory.store(address, width, value));
            uint8_t bytes[4] = {};
            ASSERT_TRUE(memory.debugRead(address, width, bytes, nullptr));
            for (uint32_t i = 0; i < width; ++i) {
                EXPECT_EQ(static_cast<uint8_t>(value >> (8 * i)), bytes[i]) << i;
            }
            uint32_t word = 0;
            ASSERT_EQ(ACCESS_OK, memory.load(address, width, word));
            EXPECT_EQ(value, word);
        }
    }
    EXPECT_EQ(1u, memory.pageCount());

    Memory full;
    const uint8_t one = 1;
    for (uint32_t page = 1; page <= Memory::MAX_PAGES; ++page) {
        ASSERT_TRUE(full.debugWrite(Memory::PERIPHERAL_SPACE_BASE + page * Memory::PAGE_SIZE, 1, &one, nullptr));
    }
    EXPECT_EQ(ACCESS_PAGES_FULL, full.store(Memory::PERIPHERAL_SPACE_BASE - 2, 4, 0x01010101u));
    EXPECT_EQ(ACCESS_PAGES_FULL, full.probeStore(Memory::PERIPHERAL_SPACE_BASE - 4, 8));
    EXPECT_EQ(0, full.region(Memory::REGION_PERIPHERAL).m_bytes[Memory::PERIPHERAL_SIZE - 2]);
    // Zeros need no page, and the registers' side takes none.
    EXPECT_EQ(ACCESS_OK, full.store(Memory::PERIPHERAL_SPACE_BASE - 2, 4, 0x00000101u));
    EXPECT_EQ(1, full.region(Memory::REGION_PERIPHERAL).m_bytes[Memory::PERIPHERAL_SIZE - 1]);
}

// A reset gives the registers and the paged spaces their reset value, zero,
// and frees the pages, so that a full space takes writes again.
TEST(PeripheralSpaceTest, DevicesClearedForAResetTakeWritesAgain)
{
    Memory memory;
    const uint8_t one = 1;
    for (uint32_t page = 0; page < Memory::MAX_PAGES; ++page) {
        ASSERT_TRUE(memory.debugWrite(Memory::PERIPHERAL_SPACE_BASE + page * Memory::PAGE_SIZE, 1, &one, nullptr));
    }
    ASSERT_EQ(ACCESS_PAGES_FULL, memory.store(0xE000E010, 4, 1));
    ASSERT_EQ(ACCESS_OK, memory.store(Memory::UART_DATA + 1, 1, 0x20));
    ASSERT_EQ(ACCESS_OK, memory.store(Memory::DATA_BASE, 4, 5));

    memory.clearDevices();
    EXPECT_EQ(0u, memory.pageCount());
    uint32_t word = 7;
    for (uint32_t address : {Memory::UART_DATA + 1, Memory::PERIPHERAL_SPACE_BASE, 0x40000FFEu}) {
        ASSERT_EQ(ACCESS_OK, memory.load(address, 4, word));
        EXPECT_EQ(0u, word) << hexText(address);
    }
    EXPECT_EQ(ACCESS_OK, memory.store(0xE000E010, 4, 1));
    // The program's data is the startup code's to set.
    ASSERT_EQ(ACCESS_OK, memory.load(Memory::DATA_BASE, 4, word));
    EXPECT_EQ(5u, word);
}

// A program that writes one word that is not zero to each of more pages than
// the bound allows faults at the first page past it; zeros take no page.
TEST(PeripheralSpaceTest, WrittenPagesAreBounded)
{
    std::string error;
    const std::string loop = "long long r;\n"
                             "int main(void)\n"
                             "{\n"
                             "    unsigned int page;\n"
                             "    for (page = 0; page < 2000; page++) {\n"
                             "        *(volatile unsigned int *)(0x40001000u + page * 0x1000u) = VALUE;\n"
                             "        r = page + 1;\n"
                             "    }\n"
                             "    return 0;\n"
                             "}\n";
    std::string ones = loop;
    ones.replace(ones.find("VALUE"), 5, "1");
    compilerrun::runOnTarget(ones, error);
    EXPECT_NE(std::string::npos,
              error.find("write past the 4 MiB of peripheral and system memory that the simulator keeps at " +
                         hexText(0x40001000u + Memory::MAX_PAGES * Memory::PAGE_SIZE)))
        << error;
    std::string zeros = loop;
    zeros.replace(zeros.find("VALUE"), 5, "0");
    std::string none;
    EXPECT_EQ(2000, compilerrun::runOnTarget(zeros, none));
    EXPECT_EQ("", none);
}

TEST(PeripheralSpaceTest, TheDebuggerReachesTheSpacesByteByByte)
{
    Memory memory;
    struct {
        const char *m_pszName;
        uint32_t m_dwAddress;
        std::vector<uint8_t> m_status;
    } const cases[] = {
        {"a register word", 0x4000C000, {0, 0, 0, 0}},
        {"from the fixed registers into the peripheral space", 0x40000FFE, {0, 0, 0, 0}},
        {"across the peripheral space's end", 0x5FFFFFFE, {0, 0, 1, 1}},
        {"into the system space", 0xDFFFFFFE, {1, 1, 0, 0}},
        {"across the system space's end", 0xE00FFFFE, {0, 0, 1, 1}},
    };
    const uint8_t written[4] = {1, 2, 3, 4};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        uint8_t data[4] = {9, 9, 9, 9};
        std::vector<uint8_t> status(4, 7);
        const bool isWhole = c.m_status == std::vector<uint8_t>(4, 0);
        EXPECT_EQ(isWhole, memory.debugRead(c.m_dwAddress, 4, data, status.data()));
        EXPECT_EQ(c.m_status, status);
        EXPECT_EQ(std::vector<uint8_t>(4, 0), std::vector<uint8_t>(data, data + 4));
        std::vector<uint8_t> writeStatus(4, 7);
        EXPECT_EQ(isWhole, memory.debugWrite(c.m_dwAddress, 4, written, writeStatus.data()));
        EXPECT_EQ(c.m_status, writeStatus);
        EXPECT_TRUE(memory.debugRead(c.m_dwAddress, 4, data, nullptr) || !isWhole);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(c.m_status[i] == 0 ? written[i] : 0, data[i]) << i;
        }
    }
    // The program reads what the debugger wrote.
    uint32_t word = 0;
    ASSERT_EQ(ACCESS_OK, memory.load(0x4000C000, 4, word));
    EXPECT_EQ(0x04030201u, word);
    // A download clears the spaces as it clears the registers.
    memory.clear();
    EXPECT_EQ(0u, memory.pageCount());
    ASSERT_EQ(ACCESS_OK, memory.load(0x4000C000, 4, word));
    EXPECT_EQ(0u, word);
}

TEST(PeripheralSpaceTest, TheDebuggersWritesAreBoundedAndZerosTakeNoPage)
{
    Memory memory;
    const uint8_t zeros[8] = {};
    EXPECT_TRUE(memory.debugWrite(0x40001000, sizeof(zeros), zeros, nullptr));
    EXPECT_EQ(ACCESS_OK, memory.store(0x48000000, 4, 0));
    EXPECT_EQ(0u, memory.pageCount());
    const uint8_t one = 1;
    for (uint32_t page = 0; page < Memory::MAX_PAGES; ++page) {
        ASSERT_TRUE(memory.debugWrite(0x40001000 + page * Memory::PAGE_SIZE, 1, &one, nullptr)) << page;
    }
    EXPECT_EQ(Memory::MAX_PAGES, memory.pageCount());
    // A written page takes more; a new one is refused, by the debugger and
    // by the program, and zeros still go where no page is.
    EXPECT_EQ(ACCESS_OK, memory.store(0x40001004, 4, 7));
    const uint8_t two[2] = {2, 2};
    uint8_t status[2] = {7, 7};
    EXPECT_FALSE(memory.debugWrite(0xE000E010, 2, two, status));
    EXPECT_EQ(Memory::STATUS_FAILED, status[0]);
    EXPECT_EQ(Memory::STATUS_FAILED, status[1]);
    EXPECT_EQ(ACCESS_PAGES_FULL, memory.store(0xE000E010, 4, 1));
    EXPECT_EQ(ACCESS_PAGES_FULL, memory.probeStore(0xE000E010, 8));
    EXPECT_EQ(ACCESS_OK, memory.store(0xE000E010, 4, 0));
    EXPECT_EQ(ACCESS_UNMAPPED, memory.probeStore(0x60000000, 4));
    EXPECT_EQ(Memory::MAX_PAGES, memory.pageCount());
}

// The fixed registers (the timer, GPIO and UART words, the HIL channels)
// stay in their region: the UART's data word still reaches the terminal,
// and none of them takes a page.
TEST(PeripheralSpaceTest, TheFixedRegistersStayInTheirRegion)
{
    Memory memory;
    auto sink = std::make_shared<std::string>();
    memory.setUartSink(sink);
    for (uint32_t address : {0x40000000u, 0x40000104u, 0x40000204u, 0x40000300u, 0x40000FFCu}) {
        SCOPED_TRACE(hexText(address));
        ASSERT_EQ(ACCESS_OK, memory.store(address, 4, 0xA5A5A5A5u));
        const duvasim::target::Region &fixed = memory.region(Memory::REGION_PERIPHERAL);
        EXPECT_EQ(0xA5, fixed.m_bytes[address - Memory::PERIPHERAL_BASE]);
    }
    ASSERT_EQ(ACCESS_OK, memory.store(Memory::UART_DATA, 1, 'A'));
    EXPECT_EQ("A", *sink);
    EXPECT_EQ(0u, memory.pageCount());
}

}  // namespace
}  // namespace peripheralspace_test
}  // namespace test
}  // namespace velm
