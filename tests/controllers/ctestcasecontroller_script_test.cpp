/*
 * Builds a text that shows, operation by operation, which lines the test case controller records
 * and which test-interface calls it makes, and compares it with a stored fixture. A step clears
 * the simulator's journal, runs one operation, then appends the new part of the recording and the
 * calls found in the journal. Recording therefore has to start before the first step, and the
 * order of the steps is part of the expected text. They share one controller and one stub, so a
 * later step depends on what the earlier ones created.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "controllers/ctestcasecontroller.h"
#include "controllers/cteststubcontroller.h"
#include "../support/refusednotes.h"
#include "targetfixture.h"
#include "../support/scratchfolder.h"

namespace velm {
namespace test {
namespace {

using testsupport::readFile;

// reads calls sensor, so a run can reach the stub placed there. fake and spare are not called by
// reads and serve as further functions to stub or to put in place of one another.
const char SCRIPT_PROGRAM[] =
    "int sensor(int id) { return id * 100; }\n"
    "int fake(int id) { return id + 1; }\n"
    "int spare(int id) { return id; }\n"
    "int reads(int id) { return sensor(id) + 1; }\n"
    "int main(void) { return reads(1); }\n";

const char GOLDEN_SCRIPT[] = "/tests/fixtures/controllers/testcase_script.txt";

class TestCaseScriptTest : public TargetFixture {
protected:
    // One operation: its name, the lines it recorded and, indented, the
    // test-interface calls it made (without GetLastError, whose use depends on
    // whether the simulator could serve the call). Results are not shown, so
    // operations that the simulator does not serve yet record the same.
    void step(const std::string &name, const std::function<void()> &operation)
    {
        m_sim.clearJournal();
        try {
            operation();
        } catch (const IException &) {
            // The calls and records are what this script shows.
        }
        m_strScript += "[" + name + "]\n";
        // The recording file only grows, so it is read whole and cut at the length seen after the
        // step before. m_nRecorded may move on only after that cut, or the new lines would be
        // lost.
        const std::string recorded = readFile(m_strRecording);
        // A refused call shows as its refusal's description and its lines.
        m_strScript += testsupport::withRefusalDescriptions(recorded.substr(m_nRecorded));
        m_nRecorded = recorded.size();
        std::istringstream journal(m_sim.journal());
        std::string line;
        while (std::getline(journal, line)) {
            // 14 and 26 are the lengths of the two prefixes and have to change together with them.
            if (line.compare(0, 14, "DuvalinkTest::") == 0 && line.compare(0, 26, "DuvalinkTest::GetLastError") != 0) {
                m_strScript += "    " + line + "\n";
            }
        }
    }

    void startRecording()
    {
        // The path has to be set before the file is measured. What record() itself writes counts
        // as already seen and stays out of the first step's text.
        m_strRecording = m_folder.path() + "/rec.py";
        record();
        m_nRecorded = readFile(m_strRecording).size();
    }

    std::string m_strRecording;
    size_t m_nRecorded = 0;
    std::string m_strScript;
};

// Takes a test case from construction to destruction, then a controller for handle 0 through the
// persistent variables, and last the static operations. A new, removed or moved step changes the
// text and needs the fixture changed with it.
TEST_F(TestCaseScriptTest, EveryOperationRecordsItsLineAndMakesItsCall)
{
    load(SCRIPT_PROGRAM);
    startRecording();
    CTestCaseControllerSPtr ctrl;
    CTestStubControllerSPtr stub;
    step("constructor", [&] { ctrl = std::make_shared<CTestCaseController>(m_connection, "reads", "ret"); });
    step("createParameter", [&] { ctrl->createParameter(0, "id", "5"); });
    step("createParameter without value", [&] { ctrl->createParameter(0, "id2"); });
    step("createVariable", [&] { ctrl->createVariable("local", "int"); });
    step("createStub with flags",
         [&] { stub = ctrl->createStub(DuvalinkTest::sfeAutoBreakpoints, "sensor"); });
    step("stub createParameter", [&] { stub->createParameter(0, "sid"); });
    step("stub createReturnValue", [&] { stub->createReturnValue("sret"); });
    step("createStub", [&] { ctrl->createStub("spare"); });
    step("createUserStub", [&] { ctrl->createUserStub("fake", "spare"); });
    step("setTestTimeout", [&] { ctrl->setTestTimeout(0); });
    step("setDebugModeOn", [&] { ctrl->setDebugModeOn(); });
    step("setTestBatchNS", [&] { ctrl->setTestBatchNS(true); });
    step("init", [&] { ctrl->init(); });
    step("getStatus with flags", [&] { ctrl->getStatus(DuvalinkTest::sfQueryTestCase); });
    step("modify", [&] { ctrl->modify("id2", "6", DuvalinkTest::efIgnoreLocalScope); });
    step("modifyAsString", [&] { ctrl->modifyAsString("id", "{ 7 }"); });
    step("run", [&] { ctrl->run(); });
    step("waitUntilStopped", [&] { ctrl->waitUntilStopped(0, 10); });
    step("getStatus", [&] { ctrl->getStatus(); });
    step("getActiveStub", [&] { ctrl->getActiveStub(); });
    step("evaluate", [&] { ctrl->evaluate("sid", DuvalinkTest::efVagueFloatEqual); });
    step("pause", [&] { ctrl->pause(); });
    step("abort", [&] { ctrl->abort(); });
    step("getTestCaseHandle", [&] { ctrl->getTestCaseHandle(); });
    step("setTestBatchNS off", [&] { ctrl->setTestBatchNS(false); });
    step("clean", [&] { ctrl->clean(); });
    step("destroy", [&] { ctrl->destroy(); });
    // Both pointers are released within one step, so that what the destructors record or call
    // appears under this name.
    step("destructor", [&] {
        stub.reset();
        ctrl.reset();
    });
    step("constructor for a handle", [&] { ctrl = std::make_shared<CTestCaseController>(m_connection, 0); });
    step("createPersistentVariable", [&] { ctrl->createPersistentVariable("kept", "int"); });
    step("initPersistentVars", [&] { ctrl->initPersistentVars(); });
    step("deletePersistentVariable", [&] { ctrl->deletePersistentVariable("kept"); });
    step("commitDeletedVars", [&] { ctrl->commitDeletedVars(); });
    step("cleanPersistentVars", [&] { ctrl->cleanPersistentVars(); });
    step("destructor for a handle", [&] { ctrl.reset(); });
    step("setTestBatch", [&] { CTestCaseController::setTestBatch(m_connection, true); });
    step("clearAllTests", [&] { CTestCaseController::clearAllTests(m_connection); });

    const std::string golden = readFile(std::string(VELM_SOURCE_DIR) + GOLDEN_SCRIPT);
    // Checked apart from the comparison, so that an empty fixture is reported as such and not just
    // as a long difference.
    EXPECT_FALSE(golden.empty());
    EXPECT_EQ(golden, m_strScript);
}

}  // namespace
}  // namespace test
}  // namespace velm
