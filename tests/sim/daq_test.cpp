/*
 * Tests the debug link's data acquisition service against a simulated target. Requests travel
 * through Service1 as 16-byte records, answers come back as 64-byte records, and samples fill a
 * separate buffer of 24-byte records. A typical test adds items to the unit, switches sampling on
 * both globally and for the core, runs the target for some slices, stops it and reads the samples,
 * oldest first. The fixture attaches to a fresh instance with a counting program loaded, so
 * sampled values rise with time. Further tests cover the byte layout of the records, refused
 * requests, the simulator's deliberate quirks and the extended type descriptor of GetAddress.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "duvalink.h"
#include "simroot.h"

namespace velm {
namespace test {
namespace {

using namespace DebugService_DAQ;

// The simulated inputs are plain words in memory, so a test sets one by writing to its address.
// The analog word holds the bits of a float.
const DWORD DIN0_WORD = 0x40000300;
const DWORD DIN1_WORD = 0x40000304;
const DWORD AIN0_WORD = 0x40000310;
const DWORD DATA = 0x20000000;
// At the simulator's 100 MHz a tick of 1 us is 100 cycles.
const uint64_t CYCLES_PER_TICK = 100;

// The endless loop keeps counter rising for as long as the target runs. level and both supply a
// double and a struct for the GetAddress test.
const char COUNTING[] = "unsigned int counter;\n"
                        "double level;\n"
                        "struct pair { int a; int b; } both;\n"
                        "int main(void)\n"
                        "{\n"
                        "    level = 1.5;\n"
                        "    while (1) {\n"
                        "        counter++;\n"
                        "    }\n"
                        "    return 0;\n"
                        "}\n";

// Kind in the upper four bits, period in the lower: 1 and 2 give 0x12. Period 0 samples every
// tick, 1 every 1000 ticks and 2 every 10000.
BYTE itemFlags(BYTE kind, BYTE period)
{
    return static_cast<BYTE>(kind << 4 | period);
}

DWORD wordOf(const SDAQ_Sample &sample)
{
    DWORD value = 0;
    std::memcpy(&value, sample.m_abyData, sizeof(value));
    return value;
}

// Owns one simulated instance and a client attached to it. Members are built from top to bottom
// and destroyed in reverse: m_root needs m_sim, and the folder holding the workspace has to
// outlive both.
class DaqServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance((m_folder.path() + "/daq.xjrf").c_str()).processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_ide = m_root.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
        m_debug = m_root.query<DuvalinkDebug2>(IID_DuvalinkDebug2);
        ASSERT_NE(nullptr, m_ide);
        ASSERT_NE(nullptr, m_debug);
        m_sim.loadProgram(m_pid, "count.c", COUNTING);
    }
    // The queried interfaces are given back while m_root still exists; it is destroyed later, with
    // the fixture's members.
    void TearDown() override
    {
        m_ide->Release();
        m_debug->Release();
    }

    // Returns the service's result code unchecked, so that refusals can be tested too. The size of
    // the samples vector sets the room offered: two entries make 48 bytes, and no vector means a
    // null buffer of length 0.
    HRESULT send(const SDAQ_IN &request, SDAQ_OUT &answer, std::vector<SDAQ_Sample> *samples = nullptr)
    {
        // Filled with a pattern, so that a zero in the answer must have been written by the
        // service.
        std::memset(&answer, 0xCC, sizeof(answer));
        DWORD returned = 0;
        const DWORD bytes = samples != nullptr ? static_cast<DWORD>(samples->size() * sizeof(SDAQ_Sample)) : 0;
        return m_ide->Service1(DuvalinkIDE2::sfiDebug, SERVICE_DAQ, sizeof(request), &request, 0, nullptr,
                               sizeof(answer), &answer, bytes, samples != nullptr ? samples->data() : nullptr,
                               &returned);
    }
    // For commands without arguments. The other fields stay zero, since the service refuses a
    // stray address or maximum. The check isn't fatal, because a fatal one can't be used in a
    // function that returns a value.
    SDAQ_OUT command(BYTE code)
    {
        SDAQ_IN request = {};
        request.m_byCommand = code;
        SDAQ_OUT answer;
        EXPECT_EQ(S_OK, send(request, answer)) << int(code);
        return answer;
    }
    // The new item's index, or -1 when refused.
    int add(BYTE flags, BYTE size, DWORD address, BYTE area = 0)
    {
        SDAQ_IN request = {};
        request.m_byCommand = cmdAdd;
        request.m_byFlags = flags;
        request.m_bySize = size;
        request.m_byMemArea = area;
        request.m_dwAddress = address;
        SDAQ_OUT answer;
        const HRESULT result = send(request, answer);
        return result == S_OK ? answer.m_wItemIndex : -1;
    }
    // Takes up to max samples out of the buffer. The vector first provides the room and is then
    // cut to the count in the answer, so it may come back shorter or empty.
    std::vector<SDAQ_Sample> read(DWORD max)
    {
        SDAQ_IN request = {};
        request.m_byCommand = cmdRead;
        request.m_dwMaxSamples = max;
        std::vector<SDAQ_Sample> samples(max);
        SDAQ_OUT answer;
        EXPECT_EQ(S_OK, send(request, answer, &samples));
        samples.resize(answer.m_dwNumSamples);
        return samples;
    }
    DWORD addressOf(const char *name)
    {
        BYTE area = 0;
        ADDRESS_64 address = 0;
        DWORD size = 0;
        SType type = {0, 0};
        EXPECT_EQ(S_OK, m_debug->GetAddress(0, name, &area, &address, &size, &type));
        return address;
    }
    // Sampling needs both switches; with either one off no samples are made.
    void enableBoth()
    {
        command(cmdEnableGlobal);
        command(cmdEnableCore);
    }
    // Runs for about slices million instructions.
    void runSlices(int slices)
    {
        ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rRun, 0, 0));
        SCPUStatus status = {};
        // Polling the status is what moves the simulated target on, by about one slice per call,
        // so the amount run depends on the number of polls and not on the wall clock.
        for (int i = 0; i < slices; ++i) {
            m_debug->GetStatus(0, &status);
        }
        ASSERT_EQ(S_OK, m_debug->RunControl(DuvalinkDebug::rStop, 0, 0));
    }
    void writeWord(DWORD address, DWORD value)
    {
        BYTE status[4] = {};
        ASSERT_EQ(S_OK, m_debug->WriteMemory(0, 0, address, 4, reinterpret_cast<BYTE *>(&value), 1, status));
    }

    TempFolder m_folder;
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkIDE3 *m_ide = nullptr;
    DuvalinkDebug2 *m_debug = nullptr;
};

// Pins the records to their byte layout without a simulator: little-endian fields, and sizes of
// 16, 64 and 24 bytes.
TEST(DaqRecordsTest, CommandAnswerAndSampleAsBytes)
{
    SDAQ_IN request = {};
    request.m_byCommand = cmdAdd;
    request.m_byFlags = 0x31;
    request.m_bySize = 4;
    request.m_byMemArea = 5;
    request.m_dwAddress = 0x20000010;
    request.m_dwMaxSamples = 0x01020304;
    // The command and three reserved bytes, then flags, size and area at offsets 4 to 6, the
    // address at 8 and the maximum at 12.
    const BYTE expected[16] = {8, 0, 0, 0, 0x31, 4, 5, 0, 0x10, 0, 0, 0x20, 4, 3, 2, 1};
    ASSERT_EQ(16u, sizeof(request));
    EXPECT_EQ(0, std::memcmp(expected, &request, sizeof(expected)));

    BYTE bytes[64] = {};
    // Goes to offset 4 of the answer. The bytes 0, 0, 1, 0 make 65536, and 0xE8, 3 make 1000; the
    // two 0xEE bytes at the end aren't checked.
    const BYTE info[16] = {64, 0, 3, 0, 0, 0, 1, 0, 0xE8, 3, 0, 0, 2, 8, 0xEE, 0xEE};
    std::memcpy(bytes + 4, info, sizeof(info));
    // Goes to offset 24. The 0x80 is the top byte of the 64-bit time, so a time cut to 32 bits
    // would fail.
    const BYTE status[32] = {1, 2, 0, 0, 0, 0, 0, 0x80, 7, 0, 0, 0, 9, 0, 0, 0,
                             5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    std::memcpy(bytes + 24, status, sizeof(status));
    const BYTE tail[8] = {0x34, 0x12, 3, 1, 10, 0, 0, 0};
    std::memcpy(bytes + 56, tail, sizeof(tail));
    SDAQ_OUT answer;
    ASSERT_EQ(64u, sizeof(answer));
    std::memcpy(&answer, bytes, sizeof(answer));
    EXPECT_EQ(64, answer.m_Info.m_wMaxItems);
    EXPECT_EQ(3, answer.m_Info.m_wNumItems);
    EXPECT_EQ(65536u, answer.m_Info.m_dwBufSize);
    EXPECT_EQ(1000u, answer.m_Info.m_dwTick_ns);
    EXPECT_EQ(2, answer.m_Info.m_byCoreID);
    EXPECT_EQ(8, answer.m_Info.m_byMaxItemSize);
    EXPECT_EQ(0x8000000000000201ull, answer.m_Status.m_qwTime);
    EXPECT_EQ(7u, answer.m_Status.m_dwLastLoopTime);
    EXPECT_EQ(9u, answer.m_Status.m_dwNumSamplesAvailable);
    EXPECT_EQ(5u, answer.m_Status.m_dwNumLoops);
    EXPECT_EQ(1u, answer.m_Status.m_dwOverflow);
    EXPECT_EQ(1u, answer.m_Status.m_dwGlobalEnable);
    EXPECT_EQ(2u, answer.m_Status.m_dwCoreEnable);
    EXPECT_EQ(0x1234, answer.m_wItemIndex);
    EXPECT_EQ(3, answer.m_byItemCore);
    EXPECT_EQ(1, answer.m_byReverseBytes);
    EXPECT_EQ(10u, answer.m_dwNumSamples);

    // Twelve data bytes lie between the 4-byte head and the time at offset 16; 0xF is the last of
    // them.
    const BYTE sampleBytes[24] = {2, 1, 3, 4, 0xA, 0xB, 0xC, 0xD, 0, 0, 0, 0, 0, 0, 0, 0xF,
                                  0x10, 0x27, 0, 0, 0, 0, 0, 1};
    SDAQ_Sample sample;
    ASSERT_EQ(24u, sizeof(sample));
    std::memcpy(&sample, sampleBytes, sizeof(sample));
    EXPECT_EQ(0x102, sample.m_wIndex);
    EXPECT_EQ(3, sample.m_byCore);
    EXPECT_EQ(4, sample.m_byLength);
    EXPECT_EQ(0x0D0C0B0Au, wordOf(sample));
    EXPECT_EQ(0xF, sample.m_abyData[11]);
    EXPECT_EQ(0x0100000000002710ull, sample.m_qwTime);
    EXPECT_EQ(0x5D027E7Du, SERVICE_DAQ.Data1);
}

TEST_F(DaqServiceTest, CapabilitiesAndTheStatusOfAFreshUnit)
{
    const SDAQ_Info info = command(cmdInfo).m_Info;
    EXPECT_EQ(64, info.m_wMaxItems);
    EXPECT_EQ(0, info.m_wNumItems);
    EXPECT_EQ(65536u, info.m_dwBufSize);
    EXPECT_EQ(1000u, info.m_dwTick_ns);
    EXPECT_EQ(0, info.m_byCoreID);
    EXPECT_EQ(8, info.m_byMaxItemSize);
    const SDAQ_Status status = command(cmdStatus).m_Status;
    EXPECT_EQ(0u, status.m_dwNumSamplesAvailable);
    EXPECT_EQ(0u, status.m_dwGlobalEnable);
    EXPECT_EQ(0u, status.m_dwCoreEnable);
    EXPECT_EQ(0u, status.m_dwOverflow);
    // Every answer starts zeroed.
    EXPECT_EQ(0u, command(cmdEnableGlobal).m_dwReserved1);
    EXPECT_EQ(1u, command(cmdStatus).m_Status.m_dwGlobalEnable);
    EXPECT_EQ(0, add(0, 4, addressOf("counter")));
    // The same variable may be added twice; each item gets the next free index.
    EXPECT_EQ(1, add(0, 4, addressOf("counter")));
    EXPECT_EQ(2, command(cmdInfo).m_Info.m_wNumItems);
    command(cmdReset);
    EXPECT_EQ(0, command(cmdInfo).m_Info.m_wNumItems);
    // The enables outlive a reset of the configuration.
    EXPECT_EQ(1u, command(cmdStatus).m_Status.m_dwGlobalEnable);
}

// Opens core 2 as a second instance and checks that its unit names that core and that its switches
// are separate from those of core 0.
TEST_F(DaqServiceTest, EachCoreIsAnInstanceWithItsOwnUnit)
{
    ASSERT_TRUE(m_sim.setCoreCount(m_pid, 3));
    char workspace[512] = {};
    ASSERT_EQ(S_OK, m_debug->Core(3, 2, workspace, sizeof(workspace)));
    EXPECT_EQ(m_folder.path() + "/daq-core2.xjrf", workspace);
    SimRoot second(m_sim);
    DWORD secondPid = 0;
    // The opened core's process id is 4 or 8 above the first one; the loop takes the first that
    // accepts a client.
    for (const DWORD pid : {m_pid + 4, m_pid + 8}) {
        if (second.attachToProcess(pid) == S_OK) {
            secondPid = pid;
            break;
        }
    }
    ASSERT_NE(0u, secondPid);
    DuvalinkIDE3 *ide = second.query<DuvalinkIDE3>(IID_DuvalinkIDE3);
    // Built by hand because send() goes through m_ide, which belongs to core 0. 16 and 64 are the
    // sizes of the request and the answer.
    SDAQ_IN request = {};
    request.m_byCommand = cmdInfo;
    SDAQ_OUT answer = {};
    DWORD returned = 0;
    EXPECT_EQ(S_OK, ide->Service1(DuvalinkIDE2::sfiDebug, SERVICE_DAQ, 16, &request, 0, nullptr, 64, &answer, 0,
                                  nullptr, &returned));
    EXPECT_EQ(2, answer.m_Info.m_byCoreID);
    request.m_byCommand = cmdEnableGlobal;
    EXPECT_EQ(S_OK, ide->Service1(DuvalinkIDE2::sfiDebug, SERVICE_DAQ, 16, &request, 0, nullptr, 64, &answer, 0,
                                  nullptr, &returned));
    ide->Release();
    EXPECT_EQ(0u, command(cmdStatus).m_Status.m_dwGlobalEnable);
}

TEST_F(DaqServiceTest, ARunningCounterIsSampledEveryTickWithRisingValues)
{
    ASSERT_EQ(0, add(itemFlags(kindMemory, 0), 4, addressOf("counter")));
    enableBoth();
    runSlices(1);
    const SDAQ_Status status = command(cmdStatus).m_Status;
    // Ticks 0 to the time before the stop, one sample each: a slice of a
    // million instructions is 10000 ticks.
    EXPECT_GE(status.m_qwTime, 10000u);
    EXPECT_EQ(status.m_qwTime, status.m_dwNumSamplesAvailable);
    // One instruction takes one cycle, so the time in ticks times 100 is the exact instruction
    // count.
    EXPECT_EQ(status.m_qwTime * CYCLES_PER_TICK, m_sim.instructionCount(m_pid));
    EXPECT_EQ(status.m_dwNumSamplesAvailable, status.m_dwNumLoops);
    EXPECT_EQ(1u, status.m_dwLastLoopTime);
    const std::vector<SDAQ_Sample> first = read(100);
    ASSERT_EQ(100u, first.size());
    for (size_t i = 1; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[i - 1].m_qwTime + 1, first[i].m_qwTime);
        // Strictly rising, because one turn of the program's loop takes fewer than the 100
        // instructions of a tick.
        EXPECT_LT(wordOf(first[i - 1]), wordOf(first[i]));
        EXPECT_EQ(4, first[i].m_byLength);
        EXPECT_EQ(0, first[i].m_wIndex);
    }
    // Oldest first, and read samples are gone.
    EXPECT_EQ(status.m_qwTime - 100, command(cmdStatus).m_Status.m_dwNumSamplesAvailable);
    // Reading goes on where the last read stopped, with no tick lost or repeated.
    EXPECT_EQ(first.back().m_qwTime + 1, read(1)[0].m_qwTime);
}

TEST_F(DaqServiceTest, EachItemIsSampledAtItsPeriodAndDisablingStopsSampling)
{
    // The position in this array is also the item index, because a fresh unit numbers its items
    // from 0. That is why m_wIndex can pick the list in times.
    const struct {
        BYTE m_byPeriod;
        uint64_t m_llTicks;
    } periods[] = {{1, 1000}, {2, 10000}};
    for (const auto &each : periods) {
        add(itemFlags(kindMemory, each.m_byPeriod), 4, addressOf("counter"));
    }
    enableBoth();
    runSlices(5);
    std::vector<uint64_t> times[2];
    // Five slices give about 50 samples of the first item and 5 of the second, so this read
    // empties the buffer. The checks for no samples further down need it empty.
    for (const SDAQ_Sample &sample : read(1000)) {
        times[sample.m_wIndex].push_back(sample.m_qwTime);
    }
    for (int item = 0; item < 2; ++item) {
        SCOPED_TRACE(item);
        ASSERT_GE(times[item].size(), 4u);
        for (size_t i = 1; i < times[item].size(); ++i) {
            EXPECT_EQ(periods[item].m_llTicks, times[item][i] - times[item][i - 1]);
            // Samples lie on multiples of the period counted from tick 0, not from the moment of
            // enabling.
            EXPECT_EQ(0u, times[item][i] % periods[item].m_llTicks);
        }
    }
    // The multiples of each period from tick 0 up to the time before the stop.
    const uint64_t time = command(cmdStatus).m_Status.m_qwTime;
    // Rounds up because tick 0 counts: a time of 50000 gives 50 samples, at 0 to 49000, and 50001
    // gives 51, since tick 50000 has passed.
    EXPECT_EQ((time + 999) / 1000, times[0].size());
    EXPECT_EQ((time + 9999) / 10000, times[1].size());

    // One switch is off at a time: first the core with global still on, then global with the core
    // on again.
    command(cmdDisableCore);
    runSlices(2);
    EXPECT_EQ(0u, read(10).size());
    command(cmdEnableCore);
    command(cmdDisableGlobal);
    runSlices(2);
    EXPECT_EQ(0u, read(10).size());
    const uint64_t enabledAt = command(cmdStatus).m_Status.m_qwTime;
    // Time runs on while sampling is off: the four slices are at least 40000 ticks.
    EXPECT_GE(enabledAt, time + 40000);
    command(cmdEnableGlobal);
    runSlices(1);
    const std::vector<SDAQ_Sample> later = read(100);
    ASSERT_FALSE(later.empty());
    EXPECT_GE(later.front().m_qwTime, enabledAt);
}

TEST_F(DaqServiceTest, AFullBufferDropsNewSamplesAndFlagsOverflowUntilReset)
{
    // At 10 MHz a tick is ten cycles, so one slice makes 100000 samples.
    m_sim.setClock(m_pid, 10000000);
    add(0, 4, addressOf("counter"));
    enableBoth();
    runSlices(1);
    SDAQ_Status status = command(cmdStatus).m_Status;
    EXPECT_EQ(65536u, status.m_dwNumSamplesAvailable);
    EXPECT_EQ(1u, status.m_dwOverflow);
    const std::vector<SDAQ_Sample> kept = read(65536);
    ASSERT_EQ(65536u, kept.size());
    // The oldest stay; the newest were dropped.
    EXPECT_EQ(kept.front().m_qwTime + 65535, kept.back().m_qwTime);
    // Emptying the buffer doesn't clear the flag; it takes the cmdReset below, which also sets the
    // loop count back to 0.
    EXPECT_EQ(1u, command(cmdStatus).m_Status.m_dwOverflow);
    command(cmdReset);
    status = command(cmdStatus).m_Status;
    EXPECT_EQ(0u, status.m_dwOverflow);
    EXPECT_EQ(0u, status.m_dwNumLoops);
}

TEST_F(DaqServiceTest, DigitalAndAnalogItemsReadTheHILInputs)
{
    writeWord(DIN1_WORD, 1);
    writeWord(DIN0_WORD, 0);
    const float volts = 3.25f;
    DWORD voltsWord = 0;
    std::memcpy(&voltsWord, &volts, 4);
    writeWord(AIN0_WORD, voltsWord);
    // The address has all bits set, but the sample shows just the two inputs that exist, in bits 0
    // and 1.
    EXPECT_EQ(0, add(itemFlags(kindDigital, 0), 4, 0xFFFFFFFF));
    // For the analog kinds the address is the input number. The items ask for 2 bytes, yet their
    // samples carry all 4 bytes of the float, 0x40500000 for 3.25.
    EXPECT_EQ(1, add(itemFlags(kindAnalogMode, 0), 2, 0));
    EXPECT_EQ(2, add(itemFlags(kindAnalog, 0), 2, 0));
    enableBoth();
    runSlices(1);
    // The first tick gives one sample per item in the order they were added, so samples[i] belongs
    // to item i.
    const std::vector<SDAQ_Sample> samples = read(3);
    ASSERT_EQ(3u, samples.size());
    // Bit i is DIN channel i; only DIN1 is set, and there are two inputs.
    EXPECT_EQ(2u, wordOf(samples[0]));
    EXPECT_EQ(4, samples[0].m_byLength);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(4, samples[i].m_byLength);
        EXPECT_EQ(voltsWord, wordOf(samples[i]));
    }
    EXPECT_EQ(samples[0].m_qwTime, samples[2].m_qwTime);
}

TEST_F(DaqServiceTest, RefusedRequestsAndItems)
{
    // Each row breaks one rule in a request that would otherwise be accepted, so the refusal can
    // be traced to that field.
    const struct {
        const char *m_pszName;
        BYTE m_byCommand;
        BYTE m_byFlags;
        BYTE m_bySize;
        BYTE m_byArea;
        DWORD m_dwAddress;
        DWORD m_dwMax;
        BYTE m_byReserved;
    } cases[] = {
        {"command 9", 9, 0, 0, 0, 0, 0, 0},
        {"a reserved byte", cmdInfo, 0, 0, 0, 0, 0, 1},
        {"an address with status", cmdStatus, 0, 0, 0, DATA, 0, 0},
        {"a maximum with enable", cmdEnableGlobal, 0, 0, 0, 0, 5, 0},
        {"an empty item", cmdAdd, 0, 0, 0, DATA, 0, 0},
        {"nine bytes", cmdAdd, 0, 9, 0, DATA, 0, 0},
        {"kind 4", cmdAdd, 0x40, 4, 0, DATA, 0, 0},
        {"period 5", cmdAdd, 0x05, 4, 0, DATA, 0, 0},
        {"unmapped memory", cmdAdd, 0, 4, 0, 0x10000000, 0, 0},
        {"an unknown area", cmdAdd, 0, 4, 2, DATA, 0, 0},
        {"no analog input 1", cmdAdd, 0x20, 2, 0, 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        SDAQ_IN request = {};
        request.m_byCommand = c.m_byCommand;
        request.m_byFlags = c.m_byFlags;
        request.m_bySize = c.m_bySize;
        request.m_byMemArea = c.m_byArea;
        request.m_dwAddress = c.m_dwAddress;
        request.m_dwMaxSamples = c.m_dwMax;
        request.m_abyReserved1[1] = c.m_byReserved;
        SDAQ_OUT answer;
        EXPECT_EQ(E_INVALIDARG, send(request, answer));
    }
    SDAQ_IN request = {};
    request.m_byCommand = cmdRead;
    request.m_dwMaxSamples = 2;
    SDAQ_OUT answer = {};
    std::vector<SDAQ_Sample> room(1);
    DWORD returned = 0;
    // Asks for two samples, which need 48 bytes, and offers room for one, 24 bytes.
    EXPECT_EQ(E_INVALIDARG, m_ide->Service1(DuvalinkIDE2::sfiDebug, SERVICE_DAQ, 16, &request, 0, nullptr, 64,
                                            &answer, 24, room.data(), &returned));
    EXPECT_EQ(E_INVALIDARG, m_ide->Service1(DuvalinkIDE2::sfiIDE, SERVICE_DAQ, 16, &request, 0, nullptr, 64,
                                            &answer, 48, nullptr, &returned));
    for (int i = 0; i < 64; ++i) {
        // Indexes starting at 0 also show that the refused adds above took no place in the list.
        // With 64 items the list is full, and the next add is refused.
        ASSERT_EQ(i, add(0, 1, DATA + i));
    }
    EXPECT_EQ(-1, add(0, 1, DATA));
    EXPECT_EQ(64, command(cmdInfo).m_Info.m_wNumItems);
}

TEST_F(DaqServiceTest, TheJournalShowsEachCommandsBytes)
{
    m_sim.clearJournal();
    // 0x12 is kind 1 with period 2 and shows up as the fifth byte; the address 0x20000008 appears
    // as 08 00 00 20.
    add(0x12, 8, DATA + 8);
    read(3);
    EXPECT_EQ("DebugService_DAQ(08 00 00 00 12 08 00 00 08 00 00 20 00 00 00 00)\n"
              "DebugService_DAQ(04 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00)\n",
              m_sim.takeJournal("DebugService_DAQ"));
}

TEST_F(DaqServiceTest, QuirksReportOtherLengthsCountsAndByteOrders)
{
    // The program doesn't use this word, so the value written to it stays the same while the
    // target runs.
    const DWORD unused = DATA + 0x100;
    writeWord(unused, 0x11223344);
    ASSERT_TRUE(m_sim.setDAQQuirks(m_pid, 0, true));
    SDAQ_IN request = {};
    request.m_byCommand = cmdAdd;
    request.m_bySize = 4;
    request.m_dwAddress = unused;
    SDAQ_OUT answer;
    ASSERT_EQ(S_OK, send(request, answer));
    EXPECT_EQ(1, answer.m_byReverseBytes);
    enableBoth();
    // Switching the reversal off doesn't affect the item, which keeps the byte order it was added
    // with. The length of 13 is more than the 12 data bytes of a sample.
    ASSERT_TRUE(m_sim.setDAQQuirks(m_pid, 13, false));
    runSlices(1);
    std::vector<SDAQ_Sample> samples = read(2);
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(13, samples[0].m_byLength);
    // Most significant byte first.
    EXPECT_EQ(0x44332211u, wordOf(samples[0]));
    m_sim.overrideNextListSize(7);
    request = {};
    request.m_byCommand = cmdRead;
    request.m_dwMaxSamples = 2;
    std::vector<SDAQ_Sample> room(2);
    ASSERT_EQ(S_OK, send(request, answer, &room));
    // The answer claims 7 samples though there is room for 2. read() would resize its vector to
    // that count, so the test calls send() itself.
    EXPECT_EQ(7u, answer.m_dwNumSamples);
}

TEST_F(DaqServiceTest, GetAddressWithType2FillsTheExtendedDescriptor)
{
    const struct {
        const char *m_pszName;
        BYTE m_byType;
        BYTE m_byBitSize;
        BYTE m_byType2;
        // For a plain value this is its size in bytes, such as 8 for the double; the struct of two
        // ints has 2 here and 8 in m_dw2.
        DWORD m_dw1;
        DWORD m_dw2;
    } cases[] = {
        {"level", SType::tFloat, 64, solvane::SType2::t2Regular, 8, 0},
        {"counter", SType::tUnsigned, 32, solvane::SType2::t2Regular, 4, 0},
        {"both", SType::tCompound, 0, solvane::SType2::t2Struct, 2, 8},
        {"both.b", SType::tSigned, 32, solvane::SType2::t2Regular, 4, 0},
        {"main", SType::tAddress, 32, solvane::SType2::t2Function, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        BYTE area = 9;
        ADDRESS_64 address = 0;
        DWORD size = 0;
        // One byte longer than the 12-byte descriptor, so that the last byte shows any write past
        // its end.
        BYTE bytes[13];
        std::memset(bytes, 0xEE, sizeof(bytes));
        // The parameter is typed as an SType pointer; the flag is what makes the service write the
        // longer descriptor through it.
        ASSERT_EQ(S_OK, m_debug->GetAddress(DuvalinkDebug::gafType2, c.m_pszName, &area, &address, &size,
                                            reinterpret_cast<SType *>(bytes)));
        solvane::SType2 type;
        std::memcpy(&type, bytes, sizeof(type));
        EXPECT_EQ(c.m_byType, type.m_byType);
        EXPECT_EQ(c.m_byBitSize, type.m_byBitSize);
        EXPECT_EQ(c.m_byType2, type.m_byType2);
        EXPECT_EQ(c.m_dw1, type.m_dw1);
        EXPECT_EQ(c.m_dw2, type.m_dw2);
        EXPECT_EQ(0xEE, bytes[12]);
    }
    // Without the flag only the two bytes of the SType are written.
    BYTE area = 0;
    ADDRESS_64 address = 0;
    DWORD size = 0;
    BYTE bytes[12];
    std::memset(bytes, 0xEE, sizeof(bytes));
    ASSERT_EQ(S_OK, m_debug->GetAddress(0, "level", &area, &address, &size, reinterpret_cast<SType *>(bytes)));
    EXPECT_EQ(SType::tFloat, bytes[0]);
    EXPECT_EQ(0xEE, bytes[2]);
}

}  // namespace
}  // namespace test
}  // namespace velm
