// The test interface of one attached root object with a program loaded,
// for the tests of target-side test cases, variables and the system test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "duvalink.h"
#include "simroot.h"

namespace velm {
namespace test {

struct LastError {
    DWORD m_dwCode;
    std::string m_strText;
};

class TestInterfaceFixture : public ::testing::Test {
protected:
    // Both strings are kept as pointers, not copied, so they must outlive the fixture.
    TestInterfaceFixture(const char *workspace, const char *program)
        : m_pszWorkspace(workspace), m_pszProgram(program)
    {
    }

    void SetUp() override
    {
        m_pid = m_sim.createInstance(m_pszWorkspace).processId;
        m_sim.loadProgram(m_pid, "prog.c", m_pszProgram);
        ASSERT_EQ(S_OK, m_root.attachToProcess(m_pid));
        m_test = m_root.query<DuvalinkTest>(IID_DuvalinkTest);
        ASSERT_NE(nullptr, m_test);
    }
    void TearDown() override
    {
        // A failed assertion ends SetUp early and gtest still calls TearDown, so the pointer can
        // be null here.
        if (m_test != nullptr) {
            m_test->Release();
        }
    }

    LastError lastError()
    {
        // The presets 0xFFFF and "unwritten" stand out in a caller's comparison if the call leaves
        // an output untouched.
        LastError error = {0xFFFF, std::string()};
        char text[1000] = "unwritten";
        EXPECT_EQ(S_OK, m_test->GetLastError(0, &error.m_dwCode, text, sizeof(text)));
        error.m_strText = text;
        return error;
    }
    DWORD create(const char *function)
    {
        DWORD handle = 0;
        EXPECT_EQ(S_OK, m_test->CreateTestCase(&handle, function));
        EXPECT_NE(0u, handle);
        return handle;
    }
    DWORD state(DWORD handle)
    {
        DWORD value = 0;
        EXPECT_EQ(S_OK, m_test->GetStatus(DuvalinkTest::sfTestCase, handle, &value));
        return value;
    }

    const char *m_pszWorkspace;
    const char *m_pszProgram;
    SimControl m_sim;
    // Built from m_sim, so it must stay declared after it: members are initialised in declaration
    // order and destroyed in reverse.
    SimRoot m_root{m_sim};
    DWORD m_pid = 0;
    DuvalinkTest *m_test = nullptr;
};

}  // namespace test
}  // namespace velm
