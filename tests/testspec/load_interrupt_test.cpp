// Loading a file of many small tests feels Ctrl-C: the load asks the
// interrupt check every so many parse events, not only per chunk of the
// file, which holds thousands of such tests.
#include <gtest/gtest.h>

#include <string>

#include "../support/scratchfolder.h"
#include "core/cinterruptcheck.h"
#include "core/iexception.h"
#include "testspec/ctestspecification.h"
#include "yaml/cyamlparser.h"

using namespace velm;
using velm::testsupport::CScratchFolder;
using velm::testsupport::writeFile;

namespace {

int g_loadChecks = 0;
int g_loadAnswerYesAt = 0;

bool countingLoadCheck()
{
    ++g_loadChecks;
    return g_loadAnswerYesAt > 0 && g_loadChecks >= g_loadAnswerYesAt;
}

class LoadInterrupt : public ::testing::Test {
protected:
    void TearDown() override { CInterruptCheck::install(nullptr); }
};

TEST_F(LoadInterrupt, ALoadOfManyOneLineTestsAsksEverySoManyEvents)
{
    // Four events a test: its mapping's start and end, a key and a value.
    const int tests = 10 * static_cast<int>(CYAMLParser::EVENTS_PER_INTERRUPT_CHECK);
    std::string text = "tests:\n";
    for (int i = 0; i < tests; ++i)
        text += "- id: " + std::string(1, static_cast<char>('a' + i % 26)) + "\n";
    CScratchFolder scratch;
    const std::string file = scratch.file("many.yaml");
    writeFile(file, text);

    g_loadChecks = 0;
    g_loadAnswerYesAt = 0;
    CInterruptCheck::install(countingLoadCheck);
    EXPECT_EQ(tests, CTestSpecification::load(file)->getNoOfDerivedSpecs());
    EXPECT_GE(g_loadChecks, 4 * tests / static_cast<int>(CYAMLParser::EVENTS_PER_INTERRUPT_CHECK));

    g_loadChecks = 0;
    g_loadAnswerYesAt = 20;
    EXPECT_THROW(CTestSpecification::load(file), InterruptedException);
    EXPECT_EQ(g_loadAnswerYesAt, g_loadChecks);
}

} // namespace
