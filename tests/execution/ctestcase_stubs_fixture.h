// A runner on a simulated IDE whose target runs tests/fixtures/execution/stubs.c,
// for the tests of stubs and test points during a run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controllers/cloadercontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "ctestcase_analyzeraccess.h"
#include "execution/ctestcase.h"
#include "results/ctestpointresult.h"
#include "testspec/ctestspecification.h"
#include "testspec/cteststub.h"
#include "../controllers/targetfixture.h"
#include "../support/scratchfolder.h"

namespace velm {
namespace test {

const char STUBS_PROGRAM_NAME[] = "stubs.c";

inline std::string stubsProgramPath()
{
    return std::string(VELM_SOURCE_DIR) + "/tests/fixtures/execution/stubs.c";
}

class StubsRunFixture : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        restart();
    }

    // The program loaded afresh (globals at their start values) and a new runner.
    void restart()
    {
        // Loaded under its full path, as the IDE downloads files, so that the
        // source locations it reports lead back to the same module.
        m_sim.loadProgram(m_ide.processId, stubsProgramPath(), testsupport::readFile(stubsProgramPath()));
        CLoaderController loader(m_connection);
        loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, stubsProgramPath(), false, "");
        m_runner = std::make_shared<CTestCase>(m_connection);
    }

    static CTestSpecificationSPtr spec(const std::string &yaml) { return CTestSpecification::parseTestSpec(yaml); }

    // Runs the specification with runTest.
    void run(CTestSpecificationSPtr testSpec) { m_runner->runTest(testSpec, m_results); }

    // The steps of runTest up to the first stop of the target; a script
    // may enable a stub with custom activation before the run starts.
    void startRun(CTestSpecificationSPtr &testSpec, const std::string &enabledStub = "")
    {
        m_runner->runTest_init_target(testSpec, false, false);
        m_runner->runTest_init_test(false, false, 0);
        if (!enabledStub.empty()) {
            m_runner->setEnableStub(testSpec, enabledStub, true);
        }
        m_runner->runTest_exec_begin();
        continueRun(testSpec, false);
    }
    void continueRun(CTestSpecificationSPtr &testSpec, bool isContinuing = true)
    {
        m_runner->runTest_exec_loopStart(testSpec, false, isContinuing);
        while (!m_runner->runTest_exec_waitForStop(testSpec, 0)) {
        }
    }
    DWORD state() { return m_runner->getTestController()->getStatus(); }

    std::string returnValue() { return m_runner->getHostVars()->replaceHostVars("${_rv}"); }

    // The run's own result, also between the steps, where getTestResults
    // gives none of it.
    CTestResultSPtr runResult() { return CTestCaseAnalyzerAccess::testResult(*m_runner); }
    std::vector<CTestPointResultSPtr> stubResults() { return results(runResult()->getStubResults(true)); }
    std::vector<CTestPointResultSPtr> testPointResults() { return results(runResult()->getTestPointResults(true)); }
    static std::vector<CTestPointResultSPtr> results(const CTestBaseListSPtr &list)
    {
        std::vector<CTestPointResultSPtr> found;
        for (const CTestBaseSPtr &element : list->getElements()) {
            found.push_back(CTestPointResult::cast(element));
        }
        return found;
    }
    static std::vector<int> hitNumbers(const std::vector<CTestPointResultSPtr> &list)
    {
        std::vector<int> numbers;
        for (const CTestPointResultSPtr &result : list) {
            numbers.push_back(result->getHitNo());
        }
        return numbers;
    }
    static std::vector<int> stepIndices(const std::vector<CTestPointResultSPtr> &list)
    {
        std::vector<int> indices;
        for (const CTestPointResultSPtr &result : list) {
            indices.push_back(result->getStepIdx());
        }
        return indices;
    }
    // "expression -> error" per expression error of one result.
    static std::vector<std::string> exprErrors(const CTestPointResultSPtr &result)
    {
        StrVector expressions;
        StrVector errors;
        result->getExpressionErrors(expressions, errors);
        std::vector<std::string> pairs;
        for (size_t i = 0; i < expressions.size(); ++i) {
            pairs.push_back(expressions[i] + " -> " + (i < errors.size() ? errors[i] : "?"));
        }
        return pairs;
    }

    template <class Exception>
    static Exception caught(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const Exception &e) {
            return e;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "other exception: " << e.what();
            throw;
        }
        ADD_FAILURE() << "no exception";
        throw std::logic_error("no exception");
    }

    CTestCaseSPtr m_runner;
    StrVector m_results;
};

}  // namespace test
}  // namespace velm
