// An IDE controller on a connection to a private simulated IDE, with the
// recorder writing a Python script, and helpers that read what the
// controller sent (the simulator's journal) and what it recorded.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "controllers/cidecontroller.h"
#include "core/connectionmgr.h"
#include "core/iexception.h"
#include "../support/exceptioncheck.h"
#include "../support/simcontrol.h"

namespace velm {
namespace test {

using testsupport::catchFrom;

inline std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class IDEControllerTest : public ::testing::Test {
protected:
    static constexpr const char *WORKSPACE = "/work/ws/ide.xjrf";

    void SetUp() override
    {
        m_ide = m_sim.createInstance(WORKSPACE);
        m_connection = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_connection->connect(m_ide.processId);
        m_strScript = m_folder.path() + "/recorded.py";
        m_connection->initLogger("test", m_strScript, CLogger::PYTHON);
        m_ctrl = std::make_shared<CIDEController>(m_connection);
        recorded();
        m_sim.clearJournal();
    }

    // The lines recorded since the last call.
    std::string recorded()
    {
        const std::string text = fileText(m_strScript);
        const std::string fresh = text.substr(m_nRecordedSize);
        m_nRecordedSize = text.size();
        return fresh;
    }

    // The journal's lines since the last call, of one operation only.
    std::string sent(const std::string &operation = "DuvalinkIDE3::Option")
    {
        return m_sim.takeJournal(operation);
    }

    TempFolder m_folder;
    SimControl m_sim;
    ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    ScopedEnv m_noPath{"DUVALINK_PATH"};
    SimControl::InstanceIds m_ide{};
    ConnectionMgrSPtr m_connection;
    CIDEControllerSPtr m_ctrl;
    std::string m_strScript;
    size_t m_nRecordedSize = 0;
};

}  // namespace test
}  // namespace velm
