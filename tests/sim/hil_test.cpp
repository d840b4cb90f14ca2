/*
 * Drives the simulated HIL unit through the raw interface of an attached root object and compares
 * its answers with the simulator's own view. Every test gets a fresh simulator with one instance.
 * Channel values go in and out as "name:value" text and rest as words in simulated memory, so the
 * tests can enter from either side. The control object swaps channel tables, plans failures and
 * counts the info objects handed out. Those objects are reference counted, and a test that fetches
 * them either releases them or shows that they go with the instance.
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

const DWORD AVAILABLE = IHILChannel::mc_fl_Available;
// Channel n of the table, counted from 0, has its word at FIRST_WORD + 4 * n. AOUT0 is entry 5 of
// the default table, so its word is at FIRST_WORD + 20.
const DWORD FIRST_WORD = 0x40000300;

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. Analog
// channels keep this float pattern in their word, not a rounded integer.
DWORD bitsOf(float value)
{
    DWORD word = 0;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// The raw HIL interface of one attached root object.
class HILFacetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pid = m_sim.createInstance("/work/ws/hil.xjrf").processId;
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_hil = m_root.query<DuvalinkHIL>(IID_DuvalinkHIL);
        ASSERT_NE(nullptr, m_hil);
        // Attaching and querying come before this, so a test can compare the journal with nothing
        // but its own calls.
        m_sim.clearJournal();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the pointer may still be
        // null.
        if (m_hil != nullptr) {
            m_hil->Release();
        }
    }

    // The flags carry the request in and the kinds of object really delivered out. Both pointers
    // start as null, so a pointer that is set afterwards came from this call. The caller owns one
    // reference to each object delivered.
    HRESULT getInfo(SHILInfo &info, DWORD flags)
    {
        info = {flags, nullptr, nullptr};
        return m_hil->GetInfo(sizeof(info), &info);
    }
    // The answer of Read into a buffer of size bytes, "!" when it failed.
    std::string read(const char *paths, DWORD size = 1024, HRESULT *result = nullptr)
    {
        // One byte more than Read is told about serves as a guard: it must still be '#' after the
        // call, whatever the answer was.
        std::vector<char> buffer(size + 1, '#');
        const HRESULT answer = m_hil->Read(0, 0, paths, buffer.data(), size);
        if (result != nullptr) {
            *result = answer;
        }
        EXPECT_EQ('#', buffer[size]);
        if (answer != S_OK) {
            return "!";
        }
        // An answer that fills the buffer exactly has no terminator, so the search stops at size
        // and the whole buffer is then the text.
        const char *end = static_cast<const char *>(std::memchr(buffer.data(), '\0', size));
        return std::string(buffer.data(), end != nullptr ? static_cast<size_t>(end - buffer.data()) : size);
    }
    // Stores a value in simulated memory past the HIL interface, as a peripheral would. A failed
    // assertion in here leaves this helper but not the test that called it.
    void writeWord(DWORD address, DWORD value)
    {
        DuvalinkDebug *debug = m_root.query<DuvalinkDebug>(IID_DuvalinkDebug);
        ASSERT_NE(nullptr, debug);
        // Lowest byte first: 0x40000300 would go out as 00 03 00 40.
        const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
        EXPECT_EQ(S_OK, debug->WriteMemory(0, 0, address, 4, bytes, 1, nullptr));
        debug->Release();
    }

    // The root is built on the simulator, so m_sim has to be declared first; the root is then also
    // destroyed before it.
    SimControl m_sim;
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkHIL *m_hil = nullptr;
};

TEST_F(HILFacetTest, ANewInstanceHasTheDefaultUnit)
{
    SHILInfo info;
    // The extra bit 0x10 is no known request. The call still succeeds, and the bit is missing from
    // the flags that come back.
    ASSERT_EQ(S_OK, getInfo(info, SHILInfo::hiDescriptor | SHILInfo::hiChannels | 0x10));
    EXPECT_EQ(DWORD(SHILInfo::hiDescriptor | SHILInfo::hiChannels), info.m_dwFlags);
    ASSERT_NE(nullptr, info.m_pDescriptor);
    ASSERT_NE(nullptr, info.m_pChannels);
    EXPECT_NE(info.m_pDescriptor, info.m_pChannels);
    EXPECT_EQ(2, m_sim.liveHILInfos(m_pid));

    struct Expected {
        const char *m_pszName;
        const char *m_pszQualifiedName;
        DWORD m_dwType;
        DWORD m_dwIndex;
        const char *m_pszUnit;
        double m_dAMin;
        double m_dAMax;
    } expected[] = {
        {"DIN0", "HIL.DIN.DIN0", IHILChannel::mc_cit_DIN, 0, "", 0.0, 0.0},
        {"DIN1", "HIL.DIN.DIN1", IHILChannel::mc_cit_DIN, 1, "", 0.0, 0.0},
        {"DOUT0", "HIL.DOUT.DOUT0", IHILChannel::mc_cit_DOUT, 0, "", 0.0, 0.0},
        {"DOUT1", "HIL.DOUT.DOUT1", IHILChannel::mc_cit_DOUT, 1, "", 0.0, 0.0},
        {"AIN0", "HIL.AIN.AIN0", IHILChannel::mc_cit_AIN, 0, "V", 0.0, 5.0},
        {"AOUT0", "HIL.AOUT.AOUT0", IHILChannel::mc_cit_AOUT, 0, "V", 0.0, 10.0},
    };
    // Both objects have to describe the same six channels in the same order, although they are
    // separate objects with their own counts.
    for (IHILInfo *object : {info.m_pDescriptor, info.m_pChannels}) {
        IHILChannels *channels = object->Channels();
        ASSERT_EQ(6u, channels->size());
        // An index one past the end answers null, so callers may probe without checking size()
        // first.
        EXPECT_EQ(nullptr, channels->at(6));
        for (DWORD i = 0; i < channels->size(); ++i) {
            SCOPED_TRACE(expected[i].m_pszName);
            IHILChannel *channel = channels->at(i);
            EXPECT_STREQ(expected[i].m_pszName, channel->Name());
            EXPECT_EQ(AVAILABLE, channel->Flags());
            EXPECT_EQ(expected[i].m_dwType, channel->Type());
            EXPECT_EQ(expected[i].m_dwIndex, channel->Index());
            EXPECT_STREQ(expected[i].m_pszUnit, channel->PropertyStr(IHILChannel::psUnit));
            EXPECT_STREQ(expected[i].m_pszQualifiedName, channel->PropertyStr(IHILChannel::psQualifiedName));
            // An unknown string property answers null, while a channel without a unit answers an
            // empty string.
            EXPECT_EQ(nullptr, channel->PropertyStr(2));
            EXPECT_EQ(0, channel->PropertyInt(IHILChannel::piDefault));
            EXPECT_EQ(expected[i].m_dAMin, channel->PropertyFlt(IHILChannel::pfAMin));
            EXPECT_EQ(expected[i].m_dAMax, channel->PropertyFlt(IHILChannel::pfAMax));
        }
    }
    // An object is handed out with a count of 1, so one Release frees it and the number of live
    // objects drops from 2 to 1.
    EXPECT_EQ(0u, info.m_pDescriptor->Release());
    EXPECT_EQ(1, m_sim.liveHILInfos(m_pid));
    EXPECT_EQ(2u, info.m_pChannels->AddRef());
    EXPECT_EQ(1u, info.m_pChannels->Release());
    EXPECT_EQ(0u, info.m_pChannels->Release());
    EXPECT_EQ(0, m_sim.liveHILInfos(m_pid));
}

TEST_F(HILFacetTest, ObjectsNotGivenBackGoWithTheInstance)
{
    SHILInfo info;
    ASSERT_EQ(S_OK, getInfo(info, SHILInfo::hiChannels));
    // A later table leaves the objects handed out as they were.
    const std::vector<DuvalinkSimHILChannel> one = {{"Only", nullptr, nullptr, 0, AVAILABLE, 0.0, 0.0}};
    ASSERT_TRUE(m_sim.setHILChannels(m_pid, one));
    EXPECT_EQ(6u, info.m_pChannels->Channels()->size());
    // The new table neither frees nor replaces the object already handed out; it still counts as
    // live and lists six channels.
    EXPECT_EQ(1, m_sim.liveHILInfos(m_pid));
    // The leak checker sees the object freed with the instance.
    m_sim.reset();
    // The answer -1 means that the instance itself is unknown, in contrast to 0 for an instance
    // without live objects. info.m_pChannels dangles from here on and must not be used.
    EXPECT_EQ(-1, m_sim.liveHILInfos(m_pid));
}

TEST_F(HILFacetTest, RequestsWithoutObjectsOrModule)
{
    SHILInfo info;
    // An empty table keeps the module present: requests succeed but deliver nothing, so the flags
    // come back as 0 and both pointers stay null.
    ASSERT_TRUE(m_sim.setHILChannels(m_pid, {}));
    EXPECT_EQ(S_OK, getInfo(info, SHILInfo::hiDescriptor | SHILInfo::hiChannels));
    EXPECT_EQ(0u, info.m_dwFlags);
    EXPECT_EQ(nullptr, info.m_pDescriptor);
    EXPECT_EQ(nullptr, info.m_pChannels);
    EXPECT_EQ("", read(""));

    EXPECT_EQ(E_INVALIDARG, m_hil->GetInfo(sizeof(info) - 1, &info));
    EXPECT_EQ(E_INVALIDARG, m_hil->GetInfo(sizeof(info), nullptr));

    // With the module removed, the same calls fail instead of answering with nothing.
    ASSERT_TRUE(m_sim.removeHIL(m_pid));
    EXPECT_EQ(DUVALINK_E_NOT_AVAILABLE, getInfo(info, SHILInfo::hiDescriptor));
    HRESULT result = S_OK;
    read("DIN0", 64, &result);
    EXPECT_EQ(DUVALINK_E_NOT_AVAILABLE, result);
    EXPECT_EQ(DUVALINK_E_NOT_AVAILABLE, m_hil->Write(0, 0, "DOUT0:1"));
    EXPECT_EQ(DUVALINK_E_NOT_AVAILABLE, m_hil->Action(DuvalinkHIL::afNone, DuvalinkHIL::aCommit, nullptr));
    // The instance still exists, so the count is 0 and not -1.
    EXPECT_EQ(0, m_sim.liveHILInfos(m_pid));
    // A table brings the module back.
    ASSERT_TRUE(m_sim.setHILChannels(m_pid, {{"A", nullptr, nullptr, 0, AVAILABLE, 0.0, 0.0}}));
    EXPECT_EQ("A:0", read("A"));
}

TEST_F(HILFacetTest, ChannelsAreWordsOfThePeripheralRegion)
{
    // One text mixes a qualified and a short name, both line ends, blanks around the colon and an
    // empty line at the end.
    ASSERT_EQ(S_OK, m_hil->Write(0, 0, "HIL.DOUT.DOUT1:1\r\nAOUT0 : 2.5\n\n"));
    EXPECT_EQ(0u, m_sim.readWord(m_pid, FIRST_WORD + 8));
    EXPECT_EQ(1u, m_sim.readWord(m_pid, FIRST_WORD + 12));
    EXPECT_EQ(bitsOf(2.5f), m_sim.readWord(m_pid, FIRST_WORD + 20));

    // A digital channel reads as 1 for a word that is not 0, so the 7 stored here comes back as
    // "DIN1:1".
    writeWord(FIRST_WORD + 4, 7);
    writeWord(FIRST_WORD + 16, bitsOf(0.1f));
    // Channels asked for by name answer under the name that was given. The float nearest to 0.1
    // prints in its short form, not with the digits of its double value.
    EXPECT_EQ("DIN0:0\nDIN1:1\nAIN0:0.1", read("DIN0\nDIN1\nAIN0"));
    // An empty list asks for the whole table, and the answers then carry the qualified names.
    EXPECT_EQ("HIL.DIN.DIN0:0\nHIL.DIN.DIN1:1\nHIL.DOUT.DOUT0:0\nHIL.DOUT.DOUT1:1\nHIL.AIN.AIN0:0.1\n"
              "HIL.AOUT.AOUT0:2.5",
              read(""));
    // The journal writes line ends inside an argument as escapes, so the first real newline closes
    // the first call.
    EXPECT_EQ("DuvalinkHIL::Write(0x0, 0x0, \"HIL.DOUT.DOUT1:1\\r\\nAOUT0 : 2.5\\n\\n\")",
              m_sim.journal().substr(0, m_sim.journal().find('\n')));
}

TEST_F(HILFacetTest, ReadAnswersWhatFitsTheBuffer)
{
    const struct Case {
        const char *m_pszPaths;
        DWORD m_dwSize;
        HRESULT m_hrResult;
        const char *m_pszAnswer;
    } cases[] = {
        {"DIN0", 7, S_OK, "DIN0:0"},
        {"DIN0", 6, S_OK, "DIN0:0"},  // unterminated
        {"DIN0", 5, DUVALINK_E_SIZE, "!"},
        {"DIN0", 0, DUVALINK_E_SIZE, "!"},
        {"DIN9", 64, DUVALINK_E_BAD_ID, "!"},
        {"HIL.DIN", 64, DUVALINK_E_BAD_ID, "!"},
        {"Spare", 64, DUVALINK_E_NOT_AVAILABLE, "!"},
    };
    ASSERT_TRUE(m_sim.setHILChannels(m_pid, {{"DIN0", nullptr, nullptr, 0, AVAILABLE, 0.0, 0.0},
                                             {"Spare", nullptr, nullptr, 0, 0x1, 0.0, 0.0}}));
    // "DIN0:0" has six characters: size 7 leaves room for the terminator, size 6 takes the text
    // without one, and size 5 fails as a whole instead of cutting the value.
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.m_pszPaths) + " " + std::to_string(each.m_dwSize));
        HRESULT result = S_OK;
        EXPECT_EQ(each.m_pszAnswer, read(each.m_pszPaths, each.m_dwSize, &result));
        EXPECT_EQ(each.m_hrResult, result);
    }
    // Every available channel when no path is given.
    EXPECT_EQ("DIN0:0", read(" \n"));
}

TEST_F(HILFacetTest, WriteTakesAllValuesOrNone)
{
    const struct Case {
        const char *m_pszValues;
        HRESULT m_hrResult;
    } cases[] = {
        {"DOUT0:2", E_INVALIDARG},
        {"DOUT0:", E_INVALIDARG},
        {"DOUT0 1", E_INVALIDARG},
        {"DIN0:1", E_INVALIDARG},
        {"AOUT0:10.01", E_INVALIDARG},
        {"AOUT0:-1", E_INVALIDARG},
        {"AOUT0:nan", E_INVALIDARG},
        {"AOUT0:1e400", E_INVALIDARG},
        {"AOUT0:3V", E_INVALIDARG},
        {"DOUT7:1", DUVALINK_E_BAD_ID},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.m_pszValues);
        // The bad value sits between two good ones. Both good channels must still read 0
        // afterwards, which shows that the text is checked to its end before a word changes.
        const std::string values = std::string("DOUT1:1\n") + each.m_pszValues + "\nAOUT0:1";
        EXPECT_EQ(each.m_hrResult, m_hil->Write(0, 0, values.c_str()));
        EXPECT_EQ("DOUT1:0\nAOUT0:0", read("DOUT1\nAOUT0"));
    }
    EXPECT_EQ(E_INVALIDARG, m_hil->Write(0, 0, nullptr));
    // The upper limit 10 is itself accepted, and when a channel is named twice the later value
    // stays.
    EXPECT_EQ(S_OK, m_hil->Write(0, 0, "AOUT0:10\nAOUT0:0.25"));
    EXPECT_EQ("AOUT0:0.25", read("AOUT0"));
}

TEST_F(HILFacetTest, ActionsAndPlannedFailures)
{
    EXPECT_EQ(S_OK, m_hil->Action(DuvalinkHIL::afNone, DuvalinkHIL::aSnapshot, nullptr));
    EXPECT_EQ(S_OK, m_hil->Action(DuvalinkHIL::afNone, DuvalinkHIL::aCommit, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_hil->Action(DuvalinkHIL::afNone, 2, nullptr));
    EXPECT_EQ(E_NOTIMPL, m_hil->Action(DuvalinkHIL::afActionString, 0, "Snapshot"));
    // Refused calls are journaled like successful ones. This comparison has to come before the
    // calls below add their own lines.
    EXPECT_EQ("DuvalinkHIL::Action(0x0, 0, NULL)\nDuvalinkHIL::Action(0x0, 1, NULL)\n"
              "DuvalinkHIL::Action(0x0, 2, NULL)\nDuvalinkHIL::Action(0x1, 0, \"Snapshot\")\n",
              m_sim.journal());

    // The planned failure replaces the effect of the call as well as its result, so DOUT0 keeps
    // its 0.
    m_sim.failNext("DuvalinkHIL::Write", DUVALINK_E_TIMEOUT, "unit busy");
    EXPECT_EQ(DUVALINK_E_TIMEOUT, m_hil->Write(0, 0, "DOUT0:1"));
    EXPECT_EQ("DOUT0:0", read("DOUT0"));
    m_sim.failNext("DuvalinkHIL::GetInfo", E_FAIL, "");
    SHILInfo info;
    EXPECT_EQ(E_FAIL, getInfo(info, SHILInfo::hiChannels));
    // The failed request must not leave an object behind that nobody holds a pointer to.
    EXPECT_EQ(0, m_sim.liveHILInfos(m_pid));
}

TEST_F(HILFacetTest, EachInstanceHasItsOwnUnit)
{
    const DWORD other = m_sim.createInstance("/work/ws/other.xjrf").processId;
    ASSERT_TRUE(m_sim.setHILChannels(other, {{"Relay", "Bench.Relay", "", 1, AVAILABLE, 0.0, 0.0}}));
    SHILInfo info;
    ASSERT_EQ(S_OK, getInfo(info, SHILInfo::hiChannels));
    // The one-channel table went to the other instance, so this one still has its six default
    // channels.
    EXPECT_EQ(6u, info.m_pChannels->Channels()->size());
    info.m_pChannels->Release();
    EXPECT_EQ(-1, m_sim.liveHILInfos(other + 1));
}

TEST_F(HILFacetTest, TheControlExportRefusesBadTables)
{
    // In turn: no name, an empty name, a type of 4, two equal qualified names, and a qualified
    // name that equals the plain name of a channel without one.
    const std::vector<std::vector<DuvalinkSimHILChannel>> refused = {
        {{nullptr, nullptr, nullptr, 0, AVAILABLE, 0.0, 0.0}},
        {{"", nullptr, nullptr, 0, AVAILABLE, 0.0, 0.0}},
        {{"A", nullptr, nullptr, 4, AVAILABLE, 0.0, 0.0}},
        {{"A", "X.A", nullptr, 0, AVAILABLE, 0.0, 0.0}, {"B", "X.A", nullptr, 0, AVAILABLE, 0.0, 0.0}},
        {{"A", nullptr, nullptr, 0, AVAILABLE, 0.0, 0.0}, {"B", "A", nullptr, 0, AVAILABLE, 0.0, 0.0}},
    };
    for (const auto &table : refused) {
        SCOPED_TRACE(table.size());
        EXPECT_FALSE(m_sim.setHILChannels(m_pid, table));
    }
    EXPECT_FALSE(m_sim.setHILChannels(m_pid + 1, {}));
    EXPECT_FALSE(m_sim.removeHIL(m_pid + 1));
    // A refused table leaves the unit as it was.
    EXPECT_EQ("DOUT0:0", read("DOUT0"));

    // The region holds 832 words from 0x40000300; the last is its last word.
    std::vector<std::string> names;
    for (int i = 0; i < 833; ++i) {
        names.push_back("C" + std::to_string(i));
    }
    std::vector<DuvalinkSimHILChannel> full;
    // The table holds pointers into these strings, so it is filled after names has its final size;
    // a later push_back could move the strings and leave the pointers dangling.
    for (const std::string &name : names) {
        full.push_back({name.c_str(), nullptr, nullptr, IHILChannel::mc_cit_DIN, AVAILABLE, 0.0, 0.0});
    }
    // One channel too many refuses the whole table instead of cutting it to what fits.
    EXPECT_FALSE(m_sim.setHILChannels(m_pid, full));
    full.pop_back();
    ASSERT_TRUE(m_sim.setHILChannels(m_pid, full));
    // Channel 831 is at 0x40000300 + 4 * 831 = 0x40000FFC.
    writeWord(0x40000FFC, 1);
    EXPECT_EQ("C831:1", read("C831"));
}

}  // namespace
}  // namespace test
}  // namespace velm
