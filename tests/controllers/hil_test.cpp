/*
 * Tests CHILController against the simulated HIL unit of an IDE: listing channels, fetching the
 * IDE's own descriptors, and reading and writing channel values as text. Paths go in as lines such
 * as "DIN0\nAIN0" and come back with their values as "DIN0:0\nAIN0:0". The checks combine the
 * controller's results and exceptions with the script lines from recorded() and the interface
 * calls from sent(). Tests run either on the unit's default channels, whose words a loaded program
 * can reach as well, or on a table that replaces them.
 */
#include "controllers/chilcontroller.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "controllers/cdatacontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "idefixture.h"

namespace velm {
namespace test {
namespace {

// Rows of a channel table with every property set, the availability flag
// alone, with other bits and missing.
const DWORD AVAILABLE = IHILChannel::mc_fl_Available;
// The order of the rows matters. A channel's index is its place among the rows of its own type, so
// Lamp gets 0 and Spare 1, although they are the second and third row. Tests also pick rows by
// position, such as at(4) for Heater. Spare's null pointers stand for a missing qualified name and
// unit.
const std::vector<DuvalinkSimHILChannel> TABLE = {
    {"Start", "Rig.Keys.Start", "", IHILChannel::mc_cit_DIN, AVAILABLE, 0.0, 0.0},
    {"Lamp", "Rig.Lamps.Lamp", "", IHILChannel::mc_cit_DOUT, AVAILABLE | 0x5, 0.0, 0.0},
    {"Spare", nullptr, nullptr, IHILChannel::mc_cit_DOUT, 0x7FFFFFFF, 0.0, 0.0},
    {"Supply", "Rig.Power.Supply", "V", IHILChannel::mc_cit_AIN, AVAILABLE, -12.5, 12.5},
    {"Heater", "Rig.Power.Heater", "W", IHILChannel::mc_cit_AOUT, AVAILABLE, 0.0, 250.0},
    {"Fan", "Rig.Power.Fan", "%", IHILChannel::mc_cit_AOUT, AVAILABLE, 0.0, 100.0},
};

// The program's side of the default unit: it reads the outputs that a
// script wrote and sets the inputs from them.
const char LOOPBACK[] =
    "unsigned int seen;\n"
    "float level;\n"
    "int main(void)\n"
    "{\n"
    "    seen = *(unsigned int *)0x40000308;\n"      // DOUT0
    "    level = *(float *)0x40000314;\n"            // AOUT0
    "    *(unsigned int *)0x40000300 = !seen;\n"     // DIN0
    "    *(unsigned int *)0x40000304 = seen;\n"      // DIN1
    "    *(float *)0x40000310 = level / 4;\n"        // AIN0
    "    return 0;\n"
    "}\n";

// Gives each test a fresh controller on the connection of the base fixture, with the script record
// and the call journal already emptied.
class HILControllerTest : public IDEControllerTest {
protected:
    void SetUp() override
    {
        IDEControllerTest::SetUp();
        m_hil = std::make_shared<CHILController>(m_connection);
        // Both calls discard what the setup produced, since reading the record also empties it;
        // the tests below compare whole texts.
        recorded();
        sent();
    }

    // A failed ASSERT leaves only this helper, not the test that called it.
    void useTable() { ASSERT_TRUE(m_sim.setHILChannels(m_ide.processId, TABLE)); }

    CHILControllerSPtr m_hil;
};

TEST_F(HILControllerTest, ChannelsComeWithEveryPropertyAndTheirAvailability)
{
    useTable();
    HILChannelVector channels;
    m_hil->getChannels(channels);
    // The types are written as plain numbers, which pins the values behind the constants in TABLE:
    // 0 is DIN, 1 is DOUT, 2 is AIN and 3 is AOUT. Spare shows the fallbacks: without a qualified
    // name it reports its plain name, and without a unit an empty text.
    struct Expected {
        const char *m_pszName;
        DWORD m_dwType;
        DWORD m_dwIndex;
        bool m_isAvailable;
        const char *m_pszUnit;
        const char *m_pszQualifiedName;
        double m_dAMin;
        double m_dAMax;
    } expected[] = {
        {"Start", 0, 0, true, "", "Rig.Keys.Start", 0.0, 0.0},
        {"Lamp", 1, 0, true, "", "Rig.Lamps.Lamp", 0.0, 0.0},
        {"Spare", 1, 1, false, "", "Spare", 0.0, 0.0},
        {"Supply", 2, 0, true, "V", "Rig.Power.Supply", -12.5, 12.5},
        {"Heater", 3, 0, true, "W", "Rig.Power.Heater", 0.0, 250.0},
        {"Fan", 3, 1, true, "%", "Rig.Power.Fan", 0.0, 100.0},
    };
    // Has to stop the test on a mismatch, because the loop indexes expected by the size of
    // channels.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        SCOPED_TRACE(expected[i].m_pszName);
        const CHILChannel &channel = *channels[i];
        EXPECT_EQ(expected[i].m_pszName, channel.getName());
        EXPECT_EQ(expected[i].m_dwType, channel.getType());
        EXPECT_EQ(expected[i].m_dwIndex, channel.getIndex());
        EXPECT_EQ(expected[i].m_isAvailable, channel.isAvailable());
        EXPECT_EQ(expected[i].m_pszUnit, channel.getUnit());
        EXPECT_EQ(expected[i].m_pszQualifiedName, channel.getQualifiedName());
        EXPECT_EQ(expected[i].m_dAMin, channel.getAMin());
        EXPECT_EQ(expected[i].m_dAMax, channel.getAMax());
    }
    // Not recorded, asks for the channel object only and gives it back.
    EXPECT_EQ("", recorded());
    EXPECT_EQ("DuvalinkHIL::GetInfo(" + std::to_string(sizeof(SHILInfo)) + ", {flags=0x4})\n",
              sent("DuvalinkHIL::GetInfo"));
    // The info object behind the list has been released, yet the channels stayed usable above, so
    // they do not depend on it.
    EXPECT_EQ(0, m_sim.liveHILInfos(m_ide.processId));
}

TEST_F(HILControllerTest, TheTopFlagBitAloneDecidesAvailability)
{
    // The values around the top bit show that the other 31 bits have no influence: 0x7FFFFFFF sets
    // them all and is still unavailable, while 0x80000000 sets none of them and is available.
    const struct {
        DWORD m_dwFlags;
        bool m_isAvailable;
    } cases[] = {{0x80000000, true}, {0xFFFFFFFF, true}, {0x7FFFFFFF, false}, {0, false}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.m_dwFlags);
        EXPECT_EQ(each.m_isAvailable, CHILChannel("x", 0, 0, each.m_dwFlags).isAvailable());
    }
    // A default channel has defined values: empty name, zero numbers and not available.
    const CHILChannel empty;
    EXPECT_EQ("", empty.getName());
    EXPECT_FALSE(empty.isAvailable());
    EXPECT_EQ(0u, empty.getType() + empty.getIndex());
    EXPECT_EQ(0.0, empty.getAMin() + empty.getAMax());
}

TEST_F(HILControllerTest, GetChannelsReplacesWhatTheVectorHeld)
{
    HILChannelVector channels;
    // The first call lists the six default channels, which the second call has to remove.
    m_hil->getChannels(channels);
    ASSERT_EQ(6u, channels.size());
    EXPECT_EQ("HIL.DIN.DIN0", channels[0]->getQualifiedName());

    useTable();
    m_hil->getChannels(channels);
    // TABLE has six rows too, so appending would give 12 entries, and the names show that the six
    // are the new ones.
    ASSERT_EQ(TABLE.size(), channels.size());
    EXPECT_EQ("Start", channels[0]->getName());
    EXPECT_EQ("Fan", channels.back()->getName());

    // A failure leaves the vector empty.
    m_sim.failNext("DuvalinkHIL::GetInfo", E_FAIL, "unit lost");
    // The vector still holds the six channels of the call before, so finding it empty afterwards
    // proves that a failing call clears it.
    catchFrom([&] { m_hil->getChannels(channels); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_NE(std::string::npos,
                            e.getDescription().find("unit lost / velm::CHILController::getChannels() failed."));
                  EXPECT_STREQ("velm::CHILController::getChannels", e.getMethod());
              });
    EXPECT_TRUE(channels.empty());
}

TEST_F(HILControllerTest, AUnitWithoutChannelsAnswersWithoutObjects)
{
    ASSERT_TRUE(m_sim.setHILChannels(m_ide.processId, {}));
    // Starts with two placeholder channels, so that the check for an empty vector below means
    // something.
    HILChannelVector channels(2, std::make_shared<CHILChannel>());
    catchFrom([&] { m_hil->getChannels(channels); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ(CHILController::MSG_NO_CHANNEL_OBJECT, e.getDescription());
              });
    EXPECT_TRUE(channels.empty());
    // The same situation is reported differently here: a general message, with the code 0 in the
    // data, because no error code explains the missing list.
    catchFrom([&] { m_hil->getDescriptors(); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ("Can not get HIL parameters!", e.getDescription());
                  EXPECT_EQ("  __data__:\n    __stdErr__: Error code unknown to velmora.connect facade: 0\n", e.getData());
              });
}

TEST_F(HILControllerTest, DescriptorsStayWithTheIDE)
{
    useTable();
    // The pointer leads into an object that the IDE side keeps, in contrast to getChannels, which
    // hands out channels of its own.
    IHILChannels *descriptors = m_hil->getDescriptors();
    ASSERT_NE(nullptr, descriptors);
    ASSERT_EQ(TABLE.size(), descriptors->size());
    EXPECT_STREQ("Rig.Power.Heater", descriptors->at(4)->PropertyStr(IHILChannel::psQualifiedName));
    EXPECT_EQ(250.0, descriptors->at(4)->PropertyFlt(IHILChannel::pfAMax));
    // One info object stays alive after the call, since releasing it would take the returned
    // descriptors away. getChannels leaves none.
    EXPECT_EQ(1, m_sim.liveHILInfos(m_ide.processId));
    // This call is recorded as a script line, while getChannels is not. It also asks with flag 0x1
    // instead of 0x4.
    EXPECT_EQ("hilCtrl.getDescriptors();\n", recorded());
    EXPECT_EQ("DuvalinkHIL::GetInfo(" + std::to_string(sizeof(SHILInfo)) + ", {flags=0x1})\n",
              sent("DuvalinkHIL::GetInfo"));
}

TEST_F(HILControllerTest, DescriptorFailuresAreTold)
{
    // Only the code for a missing module becomes an IllegalArgumentException; the others are an
    // IOException with one common message, and the code's own text goes into the data. S_FALSE is
    // among them: it is not negative, so a plain test for a failed HRESULT would let it pass.
    struct Case {
        HRESULT m_hrCode;
        // Held by reference because a type_info can not be copied; the objects that typeid names
        // live until the program ends.
        const std::type_info &m_type;
        const char *m_pszMessage;
        const char *m_pszStdErr;
    } cases[] = {
        {DUVALINK_E_NOT_AVAILABLE, typeid(IllegalArgumentException), "HIL module is not available!",
         "DUVALINK_E_NOT_AVAILABLE: The requested operation is not available."},
        {E_FAIL, typeid(IOException), "Can not get HIL parameters!", "E_FAIL: velmora.connect call failed."},
        {S_FALSE, typeid(IOException), "Can not get HIL parameters!", "Operation failed with error code S_FALSE."},
        {DUVALINK_E_TIMEOUT, typeid(IOException), "Can not get HIL parameters!",
         "DUVALINK_E_TIMEOUT: Timeout occurred."},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszStdErr);
        m_sim.failNext("DuvalinkHIL::GetInfo", each.m_hrCode);
        catchFrom([&] { m_hil->getDescriptors(); },
                  [&](const IException &e) {
                      EXPECT_EQ(each.m_type, typeid(e));
                      EXPECT_EQ(each.m_pszMessage, e.getDescription());
                      EXPECT_EQ(std::string("  __data__:\n    __stdErr__: ") + each.m_pszStdErr + "\n", e.getData());
                  });
    }
}

TEST_F(HILControllerTest, WithoutTheModuleEveryCallFails)
{
    // Takes the module away for real, where the test above injects only the code. The simulator's
    // explanation therefore follows the code's text after a slash.
    ASSERT_TRUE(m_sim.removeHIL(m_ide.processId));
    catchFrom([&] { m_hil->getDescriptors(); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                  EXPECT_EQ("HIL module is not available!", e.getDescription());
                  EXPECT_EQ("  __data__:\n    __stdErr__: DUVALINK_E_NOT_AVAILABLE: The requested operation is not available. / "
                            "The IDE has no HIL module.\n",
                            e.getData());
              });
    HILChannelVector channels;
    // The missing module is an IOException here, not the IllegalArgumentException of
    // getDescriptors.
    catchFrom([&] { m_hil->getChannels(channels); },
              [](const IException &e) { EXPECT_EQ(typeid(IOException), typeid(e)); });
    // The failing text is kept in the data, under __paths__ for a read and under __values__ for a
    // write.
    catchFrom([&] { m_hil->read("DIN0"); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_NE(std::string::npos, e.getData().find("    __paths__: DIN0\n"));
              });
    catchFrom([&] { m_hil->write("DOUT0:1"); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_NE(std::string::npos, e.getData().find("    __values__: DOUT0:1\n"));
              });
}

TEST_F(HILControllerTest, TheProgramReadsWhatAScriptWroteAndSetsWhatAScriptReads)
{
    m_sim.loadProgram(m_ide.processId, "loop.c", LOOPBACK);
    // Written before the program runs, which picks up both values. Full and short channel names
    // may be mixed in one text.
    m_hil->write("HIL.DOUT.DOUT0:1\nAOUT0:7.5");
    EXPECT_EQ(1u, m_sim.readWord(m_ide.processId, 0x40000308));
    // The program has not run yet, so its inputs are still zero.
    EXPECT_EQ("DIN0:0\nDIN1:0\nAIN0:0", m_hil->read("DIN0\nDIN1\nAIN0"));

    CExecutionController execution(m_connection);
    execution.run(CExecutionController::TOUT_10s);
    // The program saw DOUT0 = 1 and AOUT0 = 7.5. It set DIN0 to !1 = 0, DIN1 to 1 and AIN0 to 7.5
    // / 4 = 1.875. The answer repeats each path as it was asked, short or full.
    EXPECT_EQ("DIN0:0\nDIN1:1\nHIL.AIN.AIN0:1.875", m_hil->read("DIN0\nDIN1\nHIL.AIN.AIN0"));
    // Outputs read back as written.
    EXPECT_EQ("DOUT0:1\nAOUT0:7.5", m_hil->read("DOUT0\nAOUT0"));
    // Discards the script lines so far, so that the last check sees just the write and the read
    // that follow.
    recorded();
    m_hil->write("DOUT0:0");
    EXPECT_EQ("DOUT0:0", m_hil->read("DOUT0"));
    EXPECT_EQ("hilCtrl.write(\"DOUT0:0\");\nhilCtrl.read(\"DOUT0\");\n", recorded());
}

// The unit drives its channels' words: a reset of the target (which clears
// the other registers) and a download leave them as they are.
TEST_F(HILControllerTest, TheChannelsKeepTheirWordsThroughAResetAndADownload)
{
    m_sim.loadProgram(m_ide.processId, "loop.c", LOOPBACK);
    m_hil->write("HIL.DOUT.DOUT0:1\nAOUT0:7.5");
    CExecutionController execution(m_connection);
    execution.run(CExecutionController::TOUT_10s);
    // Values that differ from the zero state in four of five channels, so that a reset which
    // cleared them would show.
    const std::string channels = "DIN0:0\nDIN1:1\nDOUT0:1\nAIN0:1.875\nAOUT0:7.5";
    ASSERT_EQ(channels, m_hil->read("DIN0\nDIN1\nDOUT0\nAIN0\nAOUT0"));
    const DWORD gpioOut = 0x40000104;
    std::vector<BYTE> five = {5};
    // Sets an ordinary register as a counter-check: it must be cleared by the reset below, which
    // proves that the reset took place and that the channels were spared.
    CDataController(m_connection).writeMemory(DuvalinkDebug::fMonitor, 0, gpioOut, 1, 1, five);
    ASSERT_EQ(5u, m_sim.readWord(m_ide.processId, gpioOut));

    execution.reset();
    EXPECT_EQ(channels, m_hil->read("DIN0\nDIN1\nDOUT0\nAIN0\nAOUT0"));
    EXPECT_EQ(0u, m_sim.readWord(m_ide.processId, gpioOut));
    // The download is repeated after the reset, without running the program again, so the values
    // can only be those from before.
    m_sim.loadProgram(m_ide.processId, "loop.c", LOOPBACK);
    EXPECT_EQ(channels, m_hil->read("DIN0\nDIN1\nDOUT0\nAIN0\nAOUT0"));
}

TEST_F(HILControllerTest, TheTwoWordsArePassedUnchanged)
{
    // The arguments after the path are the buffer size and then the two words, while the call
    // takes the words first. 0x90000000 has its top bit set, which would show a change on the way.
    m_hil->read("DIN0", 64, 7, 0x90000000);
    EXPECT_EQ("DuvalinkHIL::Read(0x7, 0x90000000, \"DIN0\", ptr, 64)\n", sent("DuvalinkHIL::Read"));
    m_hil->write("DOUT1:1", 3, 4);
    EXPECT_EQ("DuvalinkHIL::Write(0x3, 0x4, \"DOUT1:1\")\n", sent("DuvalinkHIL::Write"));
}

// The length of the answer decides the outcome: shorter than the buffer, exactly as long, or one
// byte too long.
TEST_F(HILControllerTest, ReadGivesTheTextUpToItsEnd)
{
    // Up to the first zero byte of a larger buffer.
    EXPECT_EQ("DIN0:0", m_hil->read("DIN0"));
    // A text that fits exactly comes without terminator and is read to the
    // buffer's end, not beyond.
    EXPECT_EQ("DIN0:0\nDOUT1:0", m_hil->read("DIN0\nDOUT1", 14));
    // The answer takes 6 + 1 + 7 = 14 bytes without a terminator, so 13 is one too few. The read
    // throws rather than giving a cut text.
    catchFrom([&] { m_hil->read("DIN0\nDOUT1", 13); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IllegalSizeException), typeid(e));
                  EXPECT_EQ("Data size exceeds buffer size!", e.getDescription());
                  EXPECT_EQ("  __data__:\n    __bufferSize__: 13\n", e.getData());
              });
}

TEST_F(HILControllerTest, ALongAnswerNeedsALargerBuffer)
{
    // The names are completed before the table is built, because the rows hold just the c_str()
    // pointers: growing the vector later could move the strings. Numbers from 100 to 199 keep all
    // names equally long, which the length formula below relies on.
    std::vector<std::string> names;
    std::vector<DuvalinkSimHILChannel> table;
    for (int i = 0; i < 100; ++i) {
        names.push_back("Bench.Rack.Slot" + std::to_string(100 + i) + ".DigitalInputWithALongName");
    }
    for (const std::string &name : names) {
        table.push_back({name.c_str(), nullptr, nullptr, IHILChannel::mc_cit_DIN, AVAILABLE, 0.0, 0.0});
    }
    ASSERT_TRUE(m_sim.setHILChannels(m_ide.processId, table));
    std::string all;
    for (const std::string &name : names) {
        all += name + "\n";
    }
    // Each name has 44 characters, so the answer needs 100 * 46 + 99 = 4699 bytes. That is more
    // than the default buffer of 4096 and fits into 8192.
    catchFrom([&] { m_hil->read(all); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IllegalSizeException), typeid(e));
                  EXPECT_EQ("Data size exceeds buffer size!", e.getDescription());
                  EXPECT_EQ("  __data__:\n    __bufferSize__: 4096\n", e.getData());
              });
    const std::string values = m_hil->read(all, 8192);
    // Each line is a name plus ":0", with 99 line breaks between 100 lines. The line break that
    // ends the request adds no further entry.
    EXPECT_EQ(100 * (names[0].size() + 2) + 99, values.size());
    EXPECT_EQ(names[0] + ":0\n", values.substr(0, names[0].size() + 3));
    // Both words default to 0. The first 28 characters stop right before the long path text.
    EXPECT_EQ("DuvalinkHIL::Read(0x0, 0x0, ", sent("DuvalinkHIL::Read").substr(0, 28));
}

TEST_F(HILControllerTest, AZeroBufferIsRefusedBeforeTheCall)
{
    // Size 0 is an error of the caller, reported with its own message and type, not as an answer
    // that is too large.
    catchFrom([&] { m_hil->read("DIN0", 0); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IllegalArgumentException), typeid(e));
                  EXPECT_EQ(CHILController::MSG_ZERO_BUFFER, e.getDescription());
              });
    // Shows that the check comes before the interface: no read was sent.
    EXPECT_EQ("", sent("DuvalinkHIL::Read"));
}

TEST_F(HILControllerTest, RefusedValuesNameTheirTexts)
{
    // An unknown channel in a read is a ParserException, whereas the refused writes are an
    // IOException: an input as the destination, a digital value other than 0 or 1, an analog value
    // above the range, and a wrong separator.
    struct Case {
        std::function<void()> m_call;
        const std::type_info &m_type;
        const char *m_pszData;
    } cases[] = {
        {[&] { m_hil->read("DIN7"); }, typeid(ParserException), "    __paths__: DIN7\n"},
        {[&] { m_hil->write("DIN0:1"); }, typeid(IOException), "    __values__: DIN0:1\n"},
        {[&] { m_hil->write("DOUT0:2"); }, typeid(IOException), "    __values__: DOUT0:2\n"},
        {[&] { m_hil->write("AOUT0:10.5"); }, typeid(IOException), "    __values__: AOUT0:10.5\n"},
        {[&] { m_hil->write("DOUT0=1"); }, typeid(IOException), "    __values__: DOUT0=1\n"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszData);
        catchFrom(each.m_call, [&](const IException &e) {
            EXPECT_EQ(each.m_type, typeid(e));
            EXPECT_NE(std::string::npos, e.getData().find(each.m_pszData));
        });
    }
    // All values or none.
    catchFrom([&] { m_hil->write("DOUT0:1\nAOUT0:11"); }, [](const IException &) {});
    // DOUT0:1 is valid on its own and comes first, so reading 0 shows that it was not applied
    // before AOUT0:11 was refused.
    EXPECT_EQ("DOUT0:0", m_hil->read("DOUT0"));
}

TEST_F(HILControllerTest, ADetachedConnectionHasNoHILInterface)
{
    // The controller outlives the connection's link to the IDE, so the call has to fail with a
    // message instead of using an interface that is gone.
    m_connection->disconnect();
    catchFrom([&] { m_hil->read("DIN0"); },
              [](const IException &e) {
                  EXPECT_EQ(typeid(IOException), typeid(e));
                  EXPECT_EQ(WrapperBase::MSG_NO_HIL, e.getDescription());
              });
}

TEST_F(HILControllerTest, TheDestructorIsRecorded)
{
    // Gives up the fixture's reference, so that the destructor runs here and its line can still be
    // read. The setup emptied the record, which makes it the only line.
    m_hil.reset();
    EXPECT_EQ("# Dtor: ~CHILController\n", recorded());
}

}  // namespace
}  // namespace test
}  // namespace velm
