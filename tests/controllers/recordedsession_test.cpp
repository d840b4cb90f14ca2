// A recorded session holds one line for each call that the script made:
// the calls that the system makes inside a recorded call (clean's destroy,
// the status polls of a wait, the disconnect of a manager that goes) are
// made again by the replay of that call, and are no lines of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "controllers/cexecutioncontroller.h"
#include "controllers/csystemtestcontroller.h"
#include "controllers/ctestcasecontroller.h"
#include "targetfixture.h"
#include "../support/refusednotes.h"

namespace velm {
namespace test {
namespace {

const char SESSION_PROGRAM[] = "int square(int x) { return x * x; }\nint main(void) { return square(2); }\n";

class RecordedSessionTest : public TargetFixture {
protected:
    void SetUp() override
    {
        TargetFixture::SetUp();
        load(SESSION_PROGRAM);
    }

    // Every line of the recording after its two header lines.
    std::vector<std::string> lines()
    {
        std::vector<std::string> found;
        std::ifstream file(m_folder.path() + "/rec.py");
        std::string line;
        for (int header = 0; header < 2 && std::getline(file, line); ++header) {
        }
        while (std::getline(file, line)) {
            found.push_back(line);
        }
        return found;
    }
};

TEST_F(RecordedSessionTest, EachCallOfTheScriptIsOneRecord)
{
    record();
    m_connection->getLogger()->setIgnorableTimeDiff(1e9);
    {
        CExecutionController execution(m_connection);
        EXPECT_EQ("9", execution.call("square", "3"));
        CTestCaseController testCase(m_connection, "square", "rv");
        EXPECT_THROW(testCase.createVariable("", "int"), IllegalArgumentException);
        EXPECT_TRUE(testCase.waitUntilStopped(0, 1));
        testCase.clean();
        testCase.destroy();
    }
    m_connection->disconnect();
    m_connection.reset();
    const std::vector<std::string> expected = {
        "testCaseCtrl_square = velmora.connect.CTestCaseController(connectionMgr, \"square\", "
        "\"velmora___test_ret_val\")",
        "testCaseCtrl_square.createParameter(0, \"velmora___test_param_0\");",
        "testCaseCtrl_square.init();",
        "testCaseCtrl_square.modify(\"velmora___test_param_0\", \"3\");",
        "testCaseCtrl_square.run();",
        "testCaseCtrl_square.waitUntilStopped(0, 50);",
        "testCaseCtrl_square.getStatus(3);",
        "# status == 4",
        "testCaseCtrl_square.evaluate(\"velmora___test_ret_val\");",
        "testCaseCtrl_square.clean();",
        "testCaseCtrl_square.destroy();",
        "# Dtor: ~CTestCaseController",
        "testCaseCtrl_square = velmora.connect.CTestCaseController(connectionMgr, \"square\", \"rv\")",
        "# Refused when recorded: Variable name must not be empty string!",
        "# testCaseCtrl_square.createVariable(\"\", \"int\");",
        "testCaseCtrl_square.waitUntilStopped(0, 1);",
        "testCaseCtrl_square.clean();",
        "testCaseCtrl_square.destroy();",
        "# Dtor: ~CTestCaseController",
        "# Dtor: ~CExecutionController",
        "connectionMgr.disconnect(0);",
        "print(\"Logged script disconnected!\")   # see ConnectionMgr::disconnect()",
        "# Dtor: ~ConnectionMgr",
    };
    EXPECT_EQ(expected, testsupport::withRefusalDescriptions(lines()));
    // The replay of clean destroys the test case itself.
    EXPECT_EQ(std::vector<std::string>({"1", "1", "2", "2"}), calls("DuvalinkTest::DestroyTestCase"));
}

TEST_F(RecordedSessionTest, ACallWhoseLineCanNotCarryWhatItSendsKeepsTheLinesOfTheCallsItMakes)
{
    record();
    {
        CSystemTestController system(m_connection);
        system.createPersistentVariable("kept", "int");
        system.deletePersistentVariable("kept");
    }
    const std::vector<std::string> expected = {
        "testCaseCtrl_forHandle_0 = velmora.connect.CTestCaseController(connectionMgr, 0)",
        "queltCtrl = velmora.connect.CSystemTestController(connectionMgr)",
        "queltCtrl.createPersistentVariable(\"kept\", \"int\");",
        // The name is in the inner test case's line only.
        "queltCtrl.deletePersistentVariable();",
        "testCaseCtrl_forHandle_0.deletePersistentVariable(\"kept\");",
        "# Dtor: ~CQueltController",
        "# Dtor: ~CTestCaseController",
    };
    EXPECT_EQ(expected, lines());
}

}  // namespace
}  // namespace test
}  // namespace velm
