#include <gtest/gtest.h>

#include "results/ctestbench.h"

using namespace velm;

TEST(CTestBenchTest, NewBenchHasNoCommentLocation)
{
    CTestBenchSPtr bench = std::make_shared<CTestBench>();
    SFileLocation location;
    location.m_startLine = 5;
    bench->getFileLocation(location);
    EXPECT_EQ(-1, location.m_startLine);
}
