/*
 * Checks how CDAQController configures the sampling unit, reads its samples and turns their bytes
 * into typed values. The fixture loads a small program whose globals have known values, and the
 * simulator journals the command records that reach the unit. The usual order is configReset,
 * which also caches the largest item size, then adding items, enabling sampling, running the
 * program, read and getDataValue. The conversion finds the item by the sample's index and core, so
 * it depends on what this controller added earlier. Further tests plan failures or odd answers in
 * the simulator and compare the exception data.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "controllers/cdaqcontroller.h"
#include "idefixture.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

// Memory words behind digital input 1 and analog input 0: the input test writes them and expects
// the values back through configAddDIN and configAddAIN.
const DWORD DIN1_WORD = 0x40000304;
const DWORD AIN0_WORD = 0x40000310;
const char JOURNAL_NAME[] = "DebugService_DAQ";

// 2.5 and -1.25 are exact in binary, so the tests can compare them for equality. The counter grows
// without end, which lets samples be told apart.
const char SAMPLED[] = "unsigned int counter;\n"
                       "float ratio;\n"
                       "double level;\n"
                       "int main(void)\n"
                       "{\n"
                       "    ratio = 2.5;\n"
                       "    level = -1.25;\n"
                       "    while (1) {\n"
                       "        counter++;\n"
                       "    }\n"
                       "    return 0;\n"
                       "}\n";

// A command record as the simulator's journal shows it.
std::string commandText(BYTE command, BYTE flags = 0, BYTE size = 0, DWORD address = 0, DWORD max = 0)
{
    // The record is 16 bytes, printed as 47 characters plus the terminator, so 64 is enough.
    char text[64];
    // Byte 0 is the command, byte 4 the flags, byte 5 the size, bytes 8 to 11 the address and 12
    // to 15 the maximum, both least significant byte first. A maximum of 65536 (0x00010000) prints
    // as "00 00 01 00".
    std::snprintf(text, sizeof(text), "%02X 00 00 00 %02X %02X 00 00 %02X %02X %02X %02X %02X %02X %02X %02X",
                  command, flags, size, address & 0xFF, address >> 8 & 0xFF, address >> 16 & 0xFF, address >> 24,
                  max & 0xFF, max >> 8 & 0xFF, max >> 16 & 0xFF, max >> 24);
    return text;
}

// Adds a controller to a target that has SAMPLED loaded, plus helpers that run the program and set
// memory words.
class DAQControllerTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(SAMPLED);
        record();
        m_daq = std::make_shared<CDAQController>(m_connection);
        // Drops what loading and construction journaled, so a test may expect an empty journal
        // before its own calls.
        m_sim.clearJournal();
    }

    DuvalinkDebug *debug() { return m_connection->getClient()->getDuvalinkDebug(); }
    // Runs the program for a few slices of simulated time.
    void run()
    {
        // A failing ASSERT here leaves just this helper; the calling test goes on.
        ASSERT_EQ(S_OK, debug()->RunControl(DuvalinkDebug::rRun, 0, 0));
        SCPUStatus status = {};
        // The status isn't looked at. This request is the only thing that happens between run and
        // stop.
        debug()->GetStatus(0, &status);
        ASSERT_EQ(S_OK, debug()->RunControl(DuvalinkDebug::rStop, 0, 0));
    }
    void writeWord(DWORD address, DWORD value)
    {
        BYTE status[4] = {};
        // Passes the value's own bytes, so the word reaches the target in the byte order of the
        // host.
        ASSERT_EQ(S_OK, debug()->WriteMemory(0, 0, address, 4, reinterpret_cast<BYTE *>(&value), 1, status));
    }
    void startSampling()
    {
        // Both switches go on before the program runs. Items have to be added earlier still, or
        // the run has nothing to sample.
        m_daq->enableGlobal(true);
        m_daq->enableCore(true);
        run();
    }

    std::shared_ptr<CDAQController> m_daq;
};

TEST_F(DAQControllerTest, EachMethodSendsItsCommand)
{
    // Needed by the add rows: until a reset has cached the largest item size, they are refused
    // before a command is sent.
    m_daq->configReset();
    const ADDRESS_64 counter = addressOf("counter");
    // In an add record the low digit of the flags is the period: 1 for 1 ms, 2 for 10 ms, 3 for
    // 100 ms and 4 for 1 s. Digital items add 0x10 and analog ones 0x20, or 0x30 with the mode
    // set. So input 3 at 100 ms gives 0x13, and its number travels as the mask 1 << 3 = 8.
    const struct {
        const char *m_pszName;
        std::function<void()> m_call;
        std::vector<std::string> m_commands;
    } cases[] = {
        {"configReset", [this] { m_daq->configReset(); }, {commandText(5), commandText(2)}},
        {"enableGlobal(true)", [this] { m_daq->enableGlobal(true); }, {commandText(0)}},
        {"enableGlobal(false)", [this] { m_daq->enableGlobal(false); }, {commandText(1)}},
        {"enableCore(true)", [this] { m_daq->enableCore(true); }, {commandText(6)}},
        {"enableCore(false)", [this] { m_daq->enableCore(false); }, {commandText(7)}},
        {"info", [this] { m_daq->info(); }, {commandText(2)}},
        {"status", [this] { m_daq->status(); }, {commandText(3)}},
        {"configAdd by address", [&] { m_daq->configAdd(4, 0, counter, CDAQController::daqSample10ms); },
         {commandText(8, 0x02, 4, counter)}},
        {"configAdd by symbol", [this] { m_daq->configAdd("level", CDAQController::daqSample1s); },
         {commandText(8, 0x04, 8, addressOf("level"))}},
        {"configAddDIN", [this] { m_daq->configAddDIN(3, CDAQController::daqSample100ms); },
         {commandText(8, 0x13, 4, 8)}},
        {"configAddDINMask, another period", [this] {
             // The value 7 leaves no period in the record: the flags are 0x10, the same as for the
             // default period.
             m_daq->configAddDINMask(5, static_cast<CDAQController::EDAQSamplingFlags>(7));
         },
         {commandText(8, 0x10, 4, 5)}},
        {"configAddAIN with mode", [this] { m_daq->configAddAIN(0, true, CDAQController::daqSample1ms); },
         {commandText(8, 0x31, 2, 0)}},
        {"configAddAIN", [this] { m_daq->configAddAIN(0, false); }, {commandText(8, 0x20, 2, 0)}},
        {"read 0", [this] { DAQSampleVector v; m_daq->read(v, 0); }, {commandText(4, 0, 0, 0, 65536)}},
        {"read 100000", [this] { DAQSampleVector v; m_daq->read(v, 100000); }, {commandText(4, 0, 0, 0, 65536)}},
        {"read 65536", [this] { DAQSampleVector v; m_daq->read(v, 65536); }, {commandText(4, 0, 0, 0, 65536)}},
        {"read 10", [this] { DAQSampleVector v; m_daq->read(v, 10); }, {commandText(4, 0, 0, 0, 10)}},
    };
    // The read rows pin the limit: 0 and 100000 are both sent as 65536, while 65536 and 10 go out
    // unchanged.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        m_sim.clearJournal();
        c.m_call();
        // Compares the full list, so an extra command fails too. configReset has to send two, the
        // reset (5) and then the info query (2) that fills the cache.
        EXPECT_EQ(c.m_commands, calls(JOURNAL_NAME));
    }
}

// The cached largest size is still 0 here, so even a one-byte item exceeds it.
TEST_F(DAQControllerTest, BeforeTheFirstResetEveryItemIsTooLargeAndNothingIsSent)
{
    const struct {
        const char *m_pszName;
        std::function<void()> m_call;
        // The size each call would have requested: 4 for counter, taken from its type, 1 as given,
        // 4 for digital and 2 for analog items.
        const char *m_pszSize;
    } cases[] = {
        {"by symbol", [this] { m_daq->configAdd("counter"); }, "4"},
        {"by address", [this] { m_daq->configAdd(1, 0, addressOf("counter")); }, "1"},
        {"DIN", [this] { m_daq->configAddDIN(0); }, "4"},
        {"DIN mask", [this] { m_daq->configAddDINMask(1); }, "4"},
        {"AIN", [this] { m_daq->configAddAIN(0, false); }, "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        catchFrom(c.m_call, [&c](const IException &e) {
            EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
            EXPECT_EQ("DAQ Add failed.", e.getDescription());
            EXPECT_EQ(c.m_pszSize, dataItem(e, "Item size too large"));
        });
    }
    // The size check comes before the request, so a refused item never reaches the unit.
    EXPECT_TRUE(calls(JOURNAL_NAME).empty());
    // The cache is filled by configReset only; info leaves it.
    EXPECT_EQ(8, m_daq->info().getMaxItemSize());
    // Still refused although info has just reported 8, because info doesn't store what it reads.
    EXPECT_THROW(m_daq->configAddDIN(0), IllegalArgumentException);
    m_daq->configReset();
    // Accepted after the reset, and the answer is the index of the new item, counted from 0.
    EXPECT_EQ(0, m_daq->configAddDIN(0));
    // One byte above the limit of 8.
    EXPECT_THROW(m_daq->configAdd(9, 0, addressOf("counter")), IllegalArgumentException);
}

TEST_F(DAQControllerTest, InfoAndStatusCopyTheAnswer)
{
    m_daq->configReset();
    m_daq->configAdd("counter");
    const CDAQInfo info = m_daq->info();
    EXPECT_EQ(64, info.getMaxItems());
    EXPECT_EQ(1, info.getNumItems());
    EXPECT_EQ(65536u, info.getBufSize());
    // One tick is 1000 ns, so sample times count microseconds: a 1 ms period is 1000 ticks.
    EXPECT_EQ(1000u, info.getTick_ns());
    EXPECT_EQ(0, info.getCoreID());
    EXPECT_EQ(8, info.getMaxItemSize());
    CDAQStatus status = m_daq->status();
    // Both switches are off until enabled; the next status, after startSampling, must show them
    // on.
    EXPECT_FALSE(status.getGlobalEnable());
    EXPECT_FALSE(status.getCoreEnable());
    startSampling();
    status = m_daq->status();
    EXPECT_TRUE(status.getGlobalEnable());
    EXPECT_TRUE(status.getCoreEnable());
    EXPECT_FALSE(status.getOverflow());
    EXPECT_GE(status.getTime(), 10000u);
    // With a single item at the default period, each tick runs one loop and yields one sample, so
    // time, samples and loops are equal. A second item or a read before this point would break
    // that.
    EXPECT_EQ(status.getTime(), status.getNumSamplesAvailable());
    EXPECT_EQ(status.getTime(), status.getNumLoops());
    EXPECT_EQ(1u, status.getLastLoopTime());
    const CDAQInfo empty;
    EXPECT_EQ(0u, empty.getBufSize() + empty.getMaxItems() + empty.getTick_ns() + empty.getMaxItemSize());
}

TEST_F(DAQControllerTest, ARunningCounterIsSampledAtItsPeriodAndConverted)
{
    m_daq->configReset();
    EXPECT_EQ(0, m_daq->configAdd("counter", CDAQController::daqSample1ms));
    startSampling();
    // Starts with three entries to show that read replaces the contents: the size becomes 5, not
    // 8.
    DAQSampleVector samples(3);
    m_daq->read(samples, 5);
    ASSERT_EQ(5u, samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        // Times are 0, 1000, 2000, 3000 and 4000 ticks, one sample per millisecond from the start
        // of sampling.
        EXPECT_EQ(i * 1000, samples[i].getTime());
        EXPECT_EQ(0, samples[i].getIndex());
        EXPECT_EQ(0, samples[i].getCoreID());
        ASSERT_EQ(4u, samples[i].getData().size());
        const CValueType value = m_daq->getDataValue(samples[i]);
        EXPECT_EQ(SType::tUnsigned, value.getType().m_byType);
        EXPECT_EQ(32, value.getBitSize());
        if (i > 0) {
            // The program keeps counting between two samples, so each value must be greater than
            // the one before.
            EXPECT_GT(value.getLong(), m_daq->getDataValue(samples[i - 1]).getLong());
        }
    }
    // Read samples are gone; asking for 100 delivers what is left, in place of the old contents.
    const DWORD left = m_daq->status().getNumSamplesAvailable();
    ASSERT_GT(left, 0u);
    // Fewer than 100 must be left, or the next read would stop at its maximum and not empty the
    // buffer.
    ASSERT_LT(left, 100u);
    m_daq->read(samples, 100);
    EXPECT_EQ(left, samples.size());
    // Samples 0 to 4 were consumed by the first read, so the next one is the sixth, at 5 * 1000
    // ticks.
    EXPECT_EQ(5000u, samples[0].getTime());
    m_daq->read(samples);
    // An empty buffer is no error: the read succeeds and clears the vector.
    EXPECT_TRUE(samples.empty());
}

TEST_F(DAQControllerTest, MemoryItemsConvertByTypeAndByteOrder)
{
    // Lets main assign ratio and level before sampling starts; otherwise the first samples would
    // still show the zeros that globals begin with.
    run();
    for (const bool isReversed : {false, true}) {
        SCOPED_TRACE(isReversed);
        // The 0 leaves the length of the sample data alone; just the byte order changes between
        // the two passes.
        ASSERT_TRUE(m_sim.setDAQQuirks(m_ide.processId, 0, isReversed));
        // The reset is part of the loop so that the second pass starts again at index 0 and its
        // first three samples belong to the three new items.
        m_daq->configReset();
        m_daq->configAdd("ratio");
        m_daq->configAdd("level");
        // Added by address, so there is no symbol type to convert by, and the two bytes come out
        // as an integer.
        m_daq->configAdd(2, 0, addressOf("level") + 6);
        startSampling();
        DAQSampleVector samples;
        m_daq->read(samples, 3);
        ASSERT_EQ(3u, samples.size());
        const CValueType ratio = m_daq->getDataValue(samples[0]);
        EXPECT_EQ(SType::tFloat, ratio.getType().m_byType);
        EXPECT_EQ(32, ratio.getBitSize());
        EXPECT_EQ(2.5, ratio.getDouble());
        // A 32-bit float is also stored as a double in the value, so this field is the one to
        // read.
        EXPECT_EQ(2.5, ratio.getValue().m_dValue);
        EXPECT_EQ(-1.25, m_daq->getDataValue(samples[1]).getDouble());
        // The top two bytes of -1.25 as a double.
        EXPECT_EQ(0xBFF4, m_daq->getDataValue(samples[2]).getLong());
        // read keeps the bytes in the target's order and getDataValue does the turning: F4 BF and,
        // reversed, BF F4 both convert to 0xBFF4.
        EXPECT_EQ(isReversed ? 0xBF : 0xF4, samples[2].getData()[0]);
    }
}

TEST_F(DAQControllerTest, DigitalAndAnalogInputsThroughTheHIL)
{
    writeWord(DIN1_WORD, 1);
    const float volts = 3.25f;
    DWORD voltsWord = 0;
    // Copies the bit pattern of the float, 0x40500000 for 3.25, where a plain assignment would
    // convert it to the integer 3.
    std::memcpy(&voltsWord, &volts, sizeof(voltsWord));
    writeWord(AIN0_WORD, voltsWord);
    // The items get indexes 0 to 3 in the order they are added, and the first four samples come in
    // that order.
    m_daq->configReset();
    m_daq->configAddDIN(1);
    m_daq->configAddDIN(0);
    m_daq->configAddDINMask(3);
    m_daq->configAddAIN(0, true);
    startSampling();
    DAQSampleVector samples;
    m_daq->read(samples, 4);
    ASSERT_EQ(4u, samples.size());
    // Input 1 sampled as bit 1 of its mask: any set bit makes the 1-bit value 1.
    EXPECT_EQ(2, samples[0].getData()[0]);
    const CValueType din1 = m_daq->getDataValue(samples[0]);
    EXPECT_EQ(1, din1.getLong());
    EXPECT_EQ(1, din1.getBitSize());
    // Input 0 was never set, so its bit is clear and the value is 0.
    EXPECT_EQ(0, m_daq->getDataValue(samples[1]).getLong());
    const CValueType mask = m_daq->getDataValue(samples[2]);
    // Mask 3 covers inputs 0 and 1, of which only input 1 is set. A mask item keeps its bits,
    // giving 2, while a single input is reduced to 0 or 1.
    EXPECT_EQ(2, mask.getLong());
    EXPECT_EQ(32, mask.getBitSize());
    const CValueType ain = m_daq->getDataValue(samples[3]);
    EXPECT_EQ(3.25, ain.getDouble());
    EXPECT_EQ(SType::tFloat, ain.getType().m_byType);
    // The sample carries a 4-byte float, but analog values are handed out as 64-bit ones.
    EXPECT_EQ(64, ain.getBitSize());
}

TEST_F(DAQControllerTest, ConversionFailures)
{
    // The indexes matter below: 0 is counter, 1 the analog input, 2 counter with a 24-bit float
    // type and 3 eight bytes at level.
    m_daq->configReset();
    m_daq->configAdd("counter");
    m_daq->configAddAIN(0, false);
    // Changes the next type lookup alone, so it has to stand directly before the configAdd it is
    // meant for.
    m_sim.answerNextAddressTypeAs(SType::tFloat, 24);
    m_daq->configAdd("counter");
    m_daq->configAdd(8, 0, addressOf("level"));
    // The samples are built by hand from index, core, bytes and time. Nothing has to run, because
    // the conversion needs the added items only.
    const struct {
        const char *m_pszName;
        CDAQSample m_sample;
        const char *m_pszItem;
        const char *m_pszValue;
    } cases[] = {
        {"no such item", CDAQSample(7, 0, {1}, 0), "Invalid configuration item", "7"},
        {"no such core", CDAQSample(0, 1, {1}, 0), "core", "1"},
        {"nine bytes", CDAQSample(0, 0, std::vector<BYTE>(9, 1), 0), "Size exceeds Value capacity", "9"},
        {"a 24-bit float", CDAQSample(2, 0, {0, 0, 0x80, 0x3F}, 0), "Unsupported float bit size", "24"},
        {"an analog sample of 3 bytes", CDAQSample(1, 0, {0, 0, 0x80}, 0), "Analog sample size", "3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        catchFrom([&] { m_daq->getDataValue(c.m_sample); },
                  [&c](const IException &e) {
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      EXPECT_EQ("DAQ getDataValue failed.", e.getDescription());
                      EXPECT_EQ(c.m_pszValue, dataItem(e, c.m_pszItem));
                  });
    }
    // Both data items of a sample with no item.
    catchFrom([this] { m_daq->getDataValue(CDAQSample(9, 3, {}, 0)); },
              [](const IException &e) {
                  EXPECT_EQ("9", dataItem(e, "Invalid configuration item"));
                  EXPECT_EQ("3", dataItem(e, "core"));
              });
    // Eight bytes and a 1.0f analog value are fine.
    EXPECT_EQ(1.0, m_daq->getDataValue(CDAQSample(1, 0, {0, 0, 0x80, 0x3F}, 0)).getDouble());
    // Eight bytes are the most a value holds, as the nine-byte case shows; the first byte becomes
    // the lowest.
    EXPECT_EQ(0x0807060504030201ll, m_daq->getDataValue(CDAQSample(3, 0, {1, 2, 3, 4, 5, 6, 7, 8}, 0)).getLong());
}

TEST_F(DAQControllerTest, AnswersThatWouldReadPastTheBuffersFailAndKeepTheCallersSamples)
{
    m_daq->configReset();
    m_daq->configAdd("counter");
    m_daq->configAddAIN(0, false);
    startSampling();
    // Stands for the caller's earlier result. The time 77 makes it easy to recognise after a
    // failed read.
    const DAQSampleVector before = {CDAQSample(5, 0, {1, 2}, 77)};
    DAQSampleVector samples = before;
    const struct {
        const char *m_pszName;
        std::function<void()> m_plan;
        const char *m_pszItem;
        const char *m_pszValue;
    } cases[] = {
        {"more samples than asked for", [this] { m_sim.overrideNextListSize(11); }, "Number of samples", "11"},
        {"a data length of 13", [this] { m_sim.setDAQQuirks(m_ide.processId, 13); }, "Sample data length", "13"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Plans the odd answer: 11 samples where 10 were asked for, or a length of 13 where a
        // sample has room for 12 bytes.
        c.m_plan();
        catchFrom([&] { m_daq->read(samples, 10); },
                  [&c](const IException &e) {
                      EXPECT_EQ(typeid(IOException), typeid(e));
                      EXPECT_EQ("DAQ read failed.", e.getDescription());
                      EXPECT_EQ(c.m_pszValue, dataItem(e, c.m_pszItem));
                  });
        // A failed read must leave the vector as it was, so samples may be stored there only after
        // the whole answer has been checked.
        ASSERT_EQ(1u, samples.size());
        EXPECT_EQ(77u, samples[0].getTime());
        EXPECT_EQ(before[0].getData(), samples[0].getData());
    }
    // Twelve bytes fit; an analog sample of two does not convert.
    m_sim.setDAQQuirks(m_ide.processId, 12);
    m_daq->read(samples, 2);
    EXPECT_EQ(12u, samples[0].getData().size());
    // read accepts two bytes for an analog item; the missing bytes are noticed only on conversion.
    m_sim.setDAQQuirks(m_ide.processId, 2);
    m_daq->read(samples, 2);
    ASSERT_EQ(2u, samples.size());
    // Makes sure the second sample is the analog one, since the failure expected below applies to
    // that kind of item.
    ASSERT_EQ(1, samples[1].getIndex());
    catchFrom([&] { m_daq->getDataValue(samples[1]); },
              [](const IException &e) { EXPECT_EQ("2", dataItem(e, "Analog sample size")); });
}

// The controller keeps its own list of items, which a reset by another controller doesn't touch.
// It then holds two entries with index 0, ratio and counter, and the search has to stop at the
// first.
TEST_F(DAQControllerTest, TheFirstMatchingItemConverts)
{
    m_daq->configReset();
    m_daq->configAdd("ratio");
    // Another controller resets the unit, so the next item gets index 0 again.
    CDAQController other(m_connection);
    other.configReset();
    EXPECT_EQ(0, m_daq->configAdd("counter"));
    // As ratio these bytes are the float 1.0; converted as counter they would give the integer
    // 1065353216.
    const CValueType value = m_daq->getDataValue(CDAQSample(0, 0, {0, 0, 0x80, 0x3F}, 0));
    EXPECT_EQ(SType::tFloat, value.getType().m_byType);
    EXPECT_EQ(1.0, value.getDouble());
}

TEST_F(DAQControllerTest, FailuresOfTheServiceCarryTheirStepAndParameters)
{
    m_daq->configReset();
    const struct {
        const char *m_pszName;
        std::function<void()> m_call;
        // Name of the step that failed, as the exception reports it, followed by one of its
        // parameters and the value in decimal. For the add row, 17 is 0x11: digital input, 1 ms.
        const char *m_pszMethod;
        const char *m_pszItem;
        const char *m_pszValue;
    } cases[] = {
        {"enableGlobal", [this] { m_daq->enableGlobal(true); }, "s_DAQ_Cmd", "cmd", "0"},
        {"enableCore", [this] { m_daq->enableCore(false); }, "s_DAQ_Cmd", "cmd", "7"},
        {"configReset", [this] { m_daq->configReset(); }, "s_DAQ_Cmd", "cmd", "5"},
        {"info", [this] { m_daq->info(); }, "s_DAQ_Info", "cmd", "2"},
        {"status", [this] { m_daq->status(); }, "s_DAQ_Status", "cmd", "3"},
        {"read", [this] { DAQSampleVector v; m_daq->read(v, 10); }, "s_DAQ_Read", "maxSample", "10"},
        {"add", [this] { m_daq->configAddDIN(2, CDAQController::daqSample1ms); },
         "velm::CDAQController::configAdd1", "flags", "17"},
    };
    // The add row follows a failed configReset and must still reach the service, so a failed reset
    // may not lose the cached item size.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Plans one failure, so it is set anew for each row. For configReset it hits the first
        // command, 5, and not the info query.
        m_sim.failNext("DuvalinkIDE3::Service1", E_FAIL, "The unit does not answer.");
        catchFrom(c.m_call, [&c](const IException &e) {
            EXPECT_EQ(c.m_pszMethod, std::string(e.getMethod()));
            EXPECT_EQ(c.m_pszValue, dataItem(e, c.m_pszItem));
            EXPECT_NE(std::string::npos, e.getDescription().find("The unit does not answer."));
            EXPECT_NE(std::string::npos, std::string(e.getFile()).find("cdaqcontroller"));
        });
    }
    m_sim.failNext("DuvalinkIDE3::Service1", E_FAIL, "");
    catchFrom([this] { m_daq->configAdd(4, 0, 0x20000010); },
              [](const IException &e) {
                  EXPECT_NE(std::string::npos, e.getDescription().find("DAQ Add failed."));
                  EXPECT_EQ("4", dataItem(e, "size"));
                  EXPECT_EQ("0", dataItem(e, "area"));
                  // The address is reported in decimal: 0x20000010 reads 536870928.
                  EXPECT_EQ(std::to_string(0x20000010), dataItem(e, "address"));
                  EXPECT_EQ("0", dataItem(e, "flags"));
              });
    // A symbol the IDE does not find or can not look up adds nothing.
    for (const bool isPlanned : {false, true}) {
        SCOPED_TRACE(isPlanned);
        if (isPlanned) {
            m_sim.failNext("DuvalinkDebug::GetAddress", E_FAIL, "");
        }
        m_sim.clearJournal();
        catchFrom([this, isPlanned] { m_daq->configAdd(isPlanned ? "counter" : "nosuch"); },
                  [isPlanned](const IException &e) {
                      EXPECT_NE(std::string::npos, e.getDescription().find("DAQ Add failed."));
                      EXPECT_EQ(isPlanned ? "counter" : "nosuch", dataItem(e, "symbol"));
                  });
        EXPECT_TRUE(calls(JOURNAL_NAME).empty());
    }
    // None of the failed adds left an item behind in the unit.
    EXPECT_EQ(0, m_daq->info().getNumItems());
}

// Recorded lines are shorter than the calls: the add by address keeps the address alone, the
// analog add drops its mode, and getDataValue leaves no line. Booleans are written as 1 and 0.
TEST_F(DAQControllerTest, RecordedLines)
{
    m_daq->configReset();
    m_daq->configAdd("counter");
    m_daq->configAdd(4, 0, 0x20000010);
    m_daq->configAddDIN(1);
    m_daq->configAddDINMask(6);
    m_daq->configAddAIN(0, true);
    m_daq->enableGlobal(true);
    m_daq->enableCore(false);
    m_daq->status();
    DAQSampleVector samples;
    m_daq->read(samples, 10);
    m_daq->getDataValue(CDAQSample(0, 0, {1}, 0));
    // Destroys the controller now, as its destructor line is checked below.
    m_daq.reset();
    const std::vector<std::string> expected = {
        "daqCtrl.configReset();",        "daqCtrl.configAdd(\"counter\");", "daqCtrl.configAdd(536870928);",
        "daqCtrl.configAddDIN(1);",      "daqCtrl.configAddDINMask(6);",   "daqCtrl.configAddAIN(0);",
        "daqCtrl.enableGlobal(1);",      "daqCtrl.enableCore(0);",         "daqCtrl.status();",
        "daqCtrl.read(10);",
    };
    EXPECT_EQ(expected, recorded("daqCtrl."));
    EXPECT_EQ(1u, recorded("# Dtor: ~CDAQController").size());
}

}  // namespace
}  // namespace test
}  // namespace velm
