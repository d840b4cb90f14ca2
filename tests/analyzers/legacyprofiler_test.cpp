// The retired profiler controller, which refuses to be built, and the value
// classes of the older profiler interface that scripts still use.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "analyzers/careaproperties.h"
#include "analyzers/cprofilercapabilities.h"
#include "analyzers/cprofilercontroller.h"
#include "analyzers/cprofilerhistory.h"
#include "analyzers/cprofilerstatistic.h"
#include "core/clogger.h"
#include "../controllers/idefixture.h"
#include "../support/refusednotes.h"

namespace velm {
namespace test {
namespace {

// Checks that building the old controller ends in an exception, and that the value classes beside
// it still hold and print their fields. The controller tests look at what an attempt leaves
// behind: the exception, the recorded script and, for a real connection, the journal of calls to
// the IDE. The value tests need no connection and compare getters and the whole toString text,
// field order included. REFUSAL is compared in full, so it has to equal the library's message
// character by character.
const std::string REFUSAL =
    "Functionlity of this class is no longer supported. Please use CProfilerController2 and CProfilerData instead.";

class LegacyProfilerTest : public IDEControllerTest {};

// The refusal does not depend on recording: both cases throw the same exception and only the
// script differs. With logging on, the construction line is written behind a hash, so running the
// script skips it.
TEST_F(LegacyProfilerTest, ConstructionRecordsItsLineThenRefuses)
{
    struct Case {
        bool m_isRecording;
        std::string m_strRecorded;
    } cases[] = {
        {true, "# Refused when recorded: " + REFUSAL + "\n# profilerCtrl = vcFactory.getProfilerCtrl()\n"},
        {false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_isRecording);
        if (c.m_isRecording) {
            m_connection->getLogger()->loggingOn();
        } else {
            m_connection->getLogger()->loggingOff();
        }
        // The controller is a local of the lambda, so its constructor runs inside the call whose
        // exception catchFrom hands to the checks.
        catchFrom([&] { CProfilerController controller(m_connection); },
                  [&](const IException &e) {
                      EXPECT_NE(nullptr, dynamic_cast<const IllegalStateException *>(&e));
                      EXPECT_EQ(REFUSAL, e.getDescription());
                      EXPECT_EQ("", e.getData());
                      EXPECT_EQ("velm::CProfilerController::CProfilerController", std::string(e.getMethod()));
                  });
        EXPECT_EQ(c.m_strRecorded, testsupport::withRefusalDescriptions(recorded()));
        // The base reads the IDE's version; the controller itself sends nothing.
        EXPECT_EQ("DuvalinkIDE3::GetInfo(544, 0x1)\n", m_sim.journal());
        // Each pass makes one GetInfo call; without clearing, the second pass would find two
        // lines.
        m_sim.clearJournal();
    }
}

TEST_F(LegacyProfilerTest, NullConnectionFailsBeforeAnythingIsRecorded)
{
    // A null connection gives another exception type and message than the refusal, so this check
    // comes first, before the recorder is touched.
    catchFrom([] { CProfilerController controller(nullptr); },
              [](const IException &e) {
                  EXPECT_NE(nullptr, dynamic_cast<const IllegalArgumentException *>(&e));
                  EXPECT_EQ("It is not allowed to initialize velmora.connect class with null connection!",
                            e.getDescription());
              });
    EXPECT_EQ("", recorded());
}

TEST(LegacyProfilerTypes, ControllerVectorsAreTheScriptVectors)
{
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_TRUE((std::is_same<CProfilerController::StatisticsVector, ProfilerStatisticVector>::value));
    EXPECT_TRUE((std::is_same<CProfilerController::HistoryVector, ProfilerHistoryVector>::value));
    EXPECT_TRUE((std::is_same<ProfilerStatisticVector::value_type, CProfilerStatistic>::value));
    EXPECT_TRUE((std::is_same<ProfilerHistoryVector::value_type, CProfilerHistory>::value));
}

TEST(AreaProperties, HoldsAndPrintsNameHandleAndAddress)
{
    const CAreaProperties area("main", 7, 4096);
    EXPECT_EQ("main", area.getName());
    EXPECT_EQ(7u, area.getHandle());
    EXPECT_EQ(4096u, area.getAddress());
    EXPECT_EQ("CAreaProperties:\n  areaName: main\n  handle: 7\n  address: 4096", area.toString());
    EXPECT_EQ("CAreaProperties:\n  areaName: \n  handle: 0\n  address: 0", CAreaProperties().toString());
    // The name is printed as it stands, blank and colon included, and the largest 32-bit handle
    // prints unsigned.
    EXPECT_EQ("CAreaProperties:\n  areaName: a b:c\n  handle: 4294967295\n  address: 0",
              CAreaProperties("a b:c", 0xFFFFFFFFu, 0).toString());
}

TEST(ProfilerHistory, ValuesOneAndThreeAreActive)
{
    // The record lists handle, value and time, while the text prints the time before the value:
    // {5, 1, 10} gives hitTime 10 and value 1. The values 2 and 4 are inactive like 0, so being
    // nonzero is not enough.
    struct Case {
        SProfilerHistory m_record;
        bool m_isActive;
        const char *m_pszText;
    } cases[] = {
        {{5, 1, 10}, true,
         "CProfilerHistory:\n  handle: 5\n  hitTime: 10\n  value: 1\n  isActive: 1\n  isInactive: 0"},
        {{5, 3, 0xFFFFFFFFFFFFFFFFull}, true,
         "CProfilerHistory:\n  handle: 5\n  hitTime: 18446744073709551615\n  value: 3\n  isActive: 1\n"
         "  isInactive: 0"},
        {{0x10000002u, 0, 0x123456789ull}, false,
         "CProfilerHistory:\n  handle: 268435458\n  hitTime: 4886718345\n  value: 0\n  isActive: 0\n"
         "  isInactive: 1"},
        {{1, 2, 7}, false, "CProfilerHistory:\n  handle: 1\n  hitTime: 7\n  value: 2\n  isActive: 0\n  isInactive: 1"},
        {{1, 4, 7}, false, "CProfilerHistory:\n  handle: 1\n  hitTime: 7\n  value: 4\n  isActive: 0\n  isInactive: 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_record.m_dwValue);
        const CProfilerHistory history(c.m_record);
        EXPECT_EQ(c.m_record.m_dwHandle, history.getHandle());
        EXPECT_EQ(c.m_record.m_dwValue, history.getValue());
        EXPECT_EQ(c.m_record.m_qwTime, history.getHitTime());
        EXPECT_EQ(c.m_record.m_qwTime, history.getSProfilerHistory().m_qwTime);
        EXPECT_EQ(c.m_isActive, history.isActive());
        EXPECT_EQ(!c.m_isActive, history.isInactive());
        EXPECT_EQ(c.m_pszText, history.toString());
    }
    EXPECT_EQ("CProfilerHistory:\n  handle: 0\n  hitTime: 0\n  value: 0\n  isActive: 0\n  isInactive: 1",
              CProfilerHistory().toString());
}

// The profiler's side, which fills the records scripts only read.
struct FilledStatistic : CProfilerStatistic {
    // The arguments are handle, value, total, maximum, minimum and hits, all different so that a
    // swapped pair shows. The text has another order, with the hits second and the total last.
    FilledStatistic() : CProfilerStatistic(3, 9, 1000, 700, -5, 12) {}
};

struct FilledCapabilities : CProfilerCapabilities {
    explicit FilledCapabilities(const SProfilerInfo &info) : CProfilerCapabilities(info) {}
};

TEST(ProfilerStatistic, PrintsItsFieldsInTheirOrder)
{
    EXPECT_EQ("CProfilerStatistic:\n  handle: 0\n  numHits: 0\n  value: 0\n  maxTime: 0\n  minTime: 0\n"
              "  totalTime: 0",
              CProfilerStatistic().toString());
    const FilledStatistic filled;
    EXPECT_EQ(3u, filled.getHandle());
    EXPECT_EQ(9u, filled.getValue());
    EXPECT_EQ(1000, filled.getTotalTime());
    EXPECT_EQ(700, filled.getMaxTime());
    // Times are signed, so a negative minimum has to come back unchanged.
    EXPECT_EQ(-5, filled.getMinTime());
    EXPECT_EQ(12u, filled.getNumHits());
    EXPECT_EQ("CProfilerStatistic:\n  handle: 3\n  numHits: 12\n  value: 9\n  maxTime: 700\n  minTime: -5\n"
              "  totalTime: 1000",
              filled.toString());
}

TEST(ProfilerCapabilities, EachFlagBitHasItsPredicate)
{
    EXPECT_EQ("CProfilerCapabilities:\n  numExecAreas: 0\n  numDataAreas: 0\n  singleDataWidth: 0\n"
              "  isAvailable: 0\n  canUseStartingPoint: 0\n  canProfileExec: 0\n  canProfileFuncLines: 0\n"
              "  canProfileData: 0\n  isSingleData: 0\n  isSingleDataAddress: 0\n  isSingleDataSize: 0",
              CProfilerCapabilities().toString());

    // Each of the low eight bits is tried alone. Bits and predicates do not pair one to one: 0x04
    // turns on both execution and function lines, and 0x08 turns on none.
    struct Case {
        DWORD m_dwFlags;
        const char *m_pszPredicates;  // the eight predicates in the text's order
    } cases[] = {
        {0x01, "10000000"}, {0x02, "01000000"}, {0x04, "00110000"}, {0x08, "00000000"},
        {0x10, "00001000"}, {0x20, "00000100"}, {0x40, "00000010"}, {0x80, "00000001"},
        {0xFFFFFFFFu, "11111111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m_dwFlags);
        const FilledCapabilities capabilities({c.m_dwFlags, 0, 0, 0, {0, 0, 0}});
        // The order must be that of the digits in m_pszPredicates, since position alone pairs an
        // answer with its expected value.
        const bool predicates[] = {capabilities.isAvailable(),    capabilities.canUseStartingPoint(),
                                   capabilities.canProfileExec(), capabilities.canProfileFuncLines(),
                                   capabilities.canProfileData(), capabilities.isSingleData(),
                                   capabilities.isSingleDataAddress(), capabilities.isSingleDataSize()};
        // Joined into one string, a failure shows all eight answers at once.
        std::string actual;
        for (bool predicate : predicates) {
            actual += predicate ? '1' : '0';
        }
        EXPECT_EQ(c.m_pszPredicates, actual);
    }

    // 0x95 is 0x80 + 0x10 + 0x04 + 0x01: single data size, data, execution with function lines,
    // and available. The width 200 is above 127, so kept as a signed byte it would come back as
    // -56.
    const FilledCapabilities filled({0x95, 12, 4, 200, {0, 0, 0}});
    EXPECT_EQ(12u, filled.getNumExecAreas());
    EXPECT_EQ(4u, filled.getNumDataAreas());
    EXPECT_EQ(200, filled.getSingleDataWidth());
    EXPECT_EQ("CProfilerCapabilities:\n  numExecAreas: 12\n  numDataAreas: 4\n  singleDataWidth: 200\n"
              "  isAvailable: 1\n  canUseStartingPoint: 0\n  canProfileExec: 1\n  canProfileFuncLines: 1\n"
              "  canProfileData: 1\n  isSingleData: 0\n  isSingleDataAddress: 0\n  isSingleDataSize: 1",
              filled.toString());
}

}  // namespace
}  // namespace test
}  // namespace velm
