/*
 * Checks which stub object a test case controller reports as active once two of its stubs share a
 * handle. The stubs are created in two simulated IDE instances reached through one connection, and
 * the program runs in the second. The stop in sensor must then yield the later object.
 */
#include <gtest/gtest.h>

#include <string>

#include "controllers/ctestcasecontroller.h"
#include "controllers/cteststubcontroller.h"
#include "targetfixture.h"

namespace velm {
namespace test {
namespace {

const char STUBBED_PROGRAM[] =
    "int sensor(int id) { return id * 100; }\n"
    "int reads(int id) { return sensor(id) + 1; }\n"
    "int main(void) { return reads(1); }\n";

class TestStubControllerTest : public TargetFixture {};

// Stub handles are an IDE's own: a second IDE gives out the same ones.
TEST_F(TestStubControllerTest, TwoStubsWithOneHandleLeaveTheLaterInTheMap)
{
    load(STUBBED_PROGRAM);
    CTestCaseController ctrl(m_connection, "reads", "ret");
    CTestStubControllerSPtr first = ctrl.createStub("sensor");

    const SimControl::InstanceIds other = m_sim.createInstance((m_folder.path() + "/other.xjrf").c_str(), "ide2");
    m_sim.loadProgram(other.processId, PROGRAM_NAME, STUBBED_PROGRAM);
    m_connection->disconnect();
    m_connection->connect(other.processId);
    // Gives the second instance a test case with the handle ctrl already holds, so ctrl can go on
    // working there.
    CTestCaseController sameHandle(m_connection, "reads", "ret");
    ASSERT_EQ(ctrl.getTestCaseHandle(), sameHandle.getTestCaseHandle());
    CTestStubControllerSPtr second = ctrl.createStub("sensor");
    ASSERT_EQ(first->getHandle(), second->getHandle());
    second->createReturnValue("sret");

    ctrl.createParameter(0, "id", "5");
    ctrl.init();
    ctrl.run();
    ASSERT_EQ(static_cast<DWORD>(DuvalinkTest::stateStub), ctrl.getStatus());
    EXPECT_EQ(second, ctrl.getActiveStub());
    EXPECT_NE(first, ctrl.getActiveStub());
    // reads returns sensor(id) + 1, so 41 gives 42; the real sensor would make it 501 for id 5.
    ctrl.modify("sret", "41");
    ctrl.run();
    EXPECT_EQ("42", ctrl.evaluate("ret"));
}

}  // namespace
}  // namespace test
}  // namespace velm
