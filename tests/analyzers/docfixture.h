// A connection to a private simulated IDE with the recorder writing a Python
// script, and helpers that plan the document call's answers and read what
// the controllers sent (the simulator's journal) and what they recorded.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/clogger.h"
#include "core/connectionmgr.h"
#include "core/iexception.h"
#include "duvalink.h"
#include "../support/scratchfolder.h"
#include "../support/simcontrol.h"

namespace velm {
namespace test {

const char DOCUMENT_CALL[] = "DuvalinkIDE::Document";

// What the exception that call throws showed; a test failure when it
// throws none.
struct Thrown {
    std::string className;
    std::string description;
    std::string data;
    std::string method;
};

template <class Call>
Thrown thrownBy(Call call)
{
    try {
        call();
    } catch (const IException &e) {
        return Thrown{typeid(e).name(), e.getDescription(), e.getData(), e.getMethod()};
    }
    ADD_FAILURE() << "no exception";
    return Thrown{"none", "", "", ""};
}

// The class of the exception that call throws, by name; "none" when it
// throws none.
template <class Call>
std::string classThrownBy(Call call)
{
    try {
        call();
    } catch (const IException &e) {
        return typeid(e).name();
    }
    return "none";
}

template <class Exception>
std::string className()
{
    return typeid(Exception).name();
}

using testsupport::readFile;

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_ide = m_sim.createInstance((m_folder.path() + "/ws.xjrf").c_str());
        m_connection = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_connection->connect(m_ide.processId);
        m_strScript = m_folder.path() + "/recorded.py";
        m_connection->initLogger("test", m_strScript, CLogger::PYTHON);
        recorded();
        m_sim.clearJournal();
    }

    // The script lines recorded since the last call.
    std::string recorded()
    {
        const std::string text = readFile(m_strScript);
        const std::string fresh = text.substr(m_nRecordedSize);
        m_nRecordedSize = text.size();
        return fresh;
    }

    // The journal's lines since the last call, of one operation only.
    std::string sent(const std::string &operation = DOCUMENT_CALL)
    {
        return m_sim.takeJournal(operation);
    }

    // The next count document calls answer code (whatever the simulator
    // would answer).
    void answerNext(HRESULT code, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            m_sim.failNext(DOCUMENT_CALL, code);
        }
    }

    TempFolder m_folder;
    SimControl m_sim;
    ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    ScopedEnv m_noPath{"DUVALINK_PATH"};
    SimControl::InstanceIds m_ide{};
    ConnectionMgrSPtr m_connection;
    std::string m_strScript;
    size_t m_nRecordedSize = 0;
};

}  // namespace test
}  // namespace velm
