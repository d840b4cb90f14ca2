// A runner on a simulated IDE whose target holds the runner's fixture
// program (tests/fixtures/execution/runner.c), for the tests that run test
// specifications end to end.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../controllers/targetfixture.h"
#include "../support/exceptioncheck.h"
#include "controllers/cloadercontroller.h"
#include "core/cduvalinkclientbeta.h"
#include "execution/ctestcase.h"
#include "results/ctestresult.h"
#include "testspec/ctestspecification.h"

namespace velm {
namespace test {

inline std::string runnerProgramPath()
{
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/execution/runner.c";
}

inline std::string readText(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

using testsupport::raised;

// The run loop of runTest, by its steps: from the first start of the target
// until the test's function has returned.
inline void runTargetLoop(CTestCase &runner, CTestSpecificationSPtr &testSpec)
{
    bool isContinue = false;
    bool isFirstPass = true;
    do {
        runner.runTest_exec_loopStart(testSpec, !isFirstPass, isContinue);
        isFirstPass = false;
        while (!runner.runTest_exec_waitForStop(testSpec, 0)) {
        }
        isContinue = runner.runTest_exec_langSpecific();
    } while (isContinue);
}

class RunnerFixture : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        m_sim.loadProgram(m_ide.processId, runnerProgramPath(), readText(runnerProgramPath()));
        // The IDE names its download file with symbols, which every
        // configured run reads.
        CLoaderController loader(m_connection);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, runnerProgramPath(), false, "");
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    CTestSpecificationSPtr spec(const std::string &yaml) { return CTestSpecification::parseTestSpec(yaml); }

    // Runs the YAML specification through runTest and answers its result.
    CTestResultSPtr run(const std::string &yaml, bool isDebugMode = false)
    {
        CTestSpecificationSPtr testSpec = spec(yaml);
        StrVector results;
        m_runner->runTest(testSpec, results, isDebugMode);
        return m_runner->getTestResults();
    }

    // A global of the program by its C expression, read through the IDE.
    std::string value(const std::string &expression)
    {
        CDebugFacade facade(m_connection);
        return facade.evaluate(DuvalinkDebug::fMonitor, expression).getResult();
    }

    int count(const std::string &operation) { return static_cast<int>(calls(operation).size()); }

    // Breakpoints set (true) or cleared (false) since the journal was cleared.
    int breakpointCalls(bool isSet)
    {
        int found = 0;
        for (const char *operation : {"DuvalinkDebug::SetBreakpoint", "DuvalinkDebug2::SetBreakpointCond"}) {
            for (const std::string &args : calls(operation)) {
                const unsigned long flags = std::stoul(args, nullptr, 16);
                found += (flags & DuvalinkDebug::bSetMask) == (isSet ? DuvalinkDebug::bSet : DuvalinkDebug::bClear);
            }
        }
        return found;
    }

    // The test cases the IDE still holds, by their state query's answer.
    DWORD testCaseState(DWORD handle)
    {
        DWORD state = 0;
        dynamic_cast<CDuvalinkClientBeta &>(*m_connection->getClient()).getDuvalinkTest()->GetStatus(DuvalinkTest::sfTestCase, handle, &state);
        return state;
    }

    CTestCaseSPtr m_runner;
};

}  // namespace test
}  // namespace velm
