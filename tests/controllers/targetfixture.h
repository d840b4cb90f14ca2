// A connection to a simulated IDE whose target runs a C program, for the
// tests of the controllers that drive the target.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/cduvalinkclient.h"
#include "core/clogger.h"
#include "core/iexception.h"
#include "core/connectionmgr.h"
#include "controllers/cloadercontroller.h"
#include "duvalink.h"
#include "../support/exceptioncheck.h"
#include "../support/simcontrol.h"

namespace velm {
namespace test {

// The program most run-control tests use. Line numbers matter: tests name them.
const char PROGRAM_NAME[] = "prog.c";
const char PROGRAM[] =
    "int counter;\n"                      //  1
    "int result;\n"                       //  2
    "int zero;\n"                         //  3
    "\n"                                  //  4
    "int square(int x)\n"                 //  5
    "{\n"                                 //  6
    "    return x * x;\n"                 //  7
    "}\n"                                 //  8
    "\n"                                  //  9
    "int divide(int a, int b)\n"          // 10
    "{\n"                                 // 11
    "    return a / b;\n"                 // 12
    "}\n"                                 // 13
    "\n"                                  // 14
    "void spin(void)\n"                   // 15
    "{\n"                                 // 16
    "    while (1) {\n"                   // 17
    "        counter++;\n"                // 18
    "    }\n"                             // 19
    "}\n"                                 // 20
    "\n"                                  // 21
    "int main(void)\n"                    // 22
    "{\n"                                 // 23
    "    int i;\n"                        // 24
    "    result = 0;\n"                   // 25
    "    for (i = 0; i < 3; i++) {\n"     // 26
    "        result = result + square(i);\n"  // 27
    "    }\n"                             // 28
    "    return result;\n"                // 29
    "}\n";                                // 30

// main's tail for the programs that fault or never stop.
const char FAULTING_MAIN[] = "int main(void)\n{\n    result = divide(7, zero);\n    return result;\n}\n";
const char ENDLESS_MAIN[] = "int main(void)\n{\n    spin();\n    return 0;\n}\n";

// The functions of PROGRAM followed by another main.
inline std::string programWithMain(const char *main)
{
    const std::string program = PROGRAM;
    return program.substr(0, program.find("int main(void)")) + main;
}

using testsupport::dataItem;

class TargetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_ide = m_sim.createInstance((m_folder.path() + "/ws.xjrf").c_str(), "ide1");
        m_connection = std::make_shared<ConnectionMgr>(m_sim.folder());
        m_connection->connect(m_ide.processId);
    }

    void load(const std::string &source = PROGRAM) { m_sim.loadProgram(m_ide.processId, PROGRAM_NAME, source); }

    // The program as an IDE downloads it: a file of the fixture's folder,
    // the only file of the IDE's primary download list.
    void loadListed(const std::string &fileName, const std::string &source, const ConnectionMgrSPtr &connection,
                    DWORD processId)
    {
        const std::string path = m_folder.write(fileName, source);
        CLoaderController loader(connection);
        loader.clearDownloadList(CLoaderController::DLIST_PRIMARY);
        loader.addToDownloadList(CLoaderController::DLIST_PRIMARY, path, false, "");
        m_sim.loadProgram(processId, path, source);
    }
    void loadListed(const std::string &fileName, const std::string &source)
    {
        loadListed(fileName, source, m_connection, m_ide.processId);
    }

    // The address of a function or global of the loaded program.
    ADDRESS_64 addressOf(const std::string &name)
    {
        BYTE area = 0;
        ADDRESS_64 address = 0;
        DWORD size = 0;
        SType type = {0, 0};
        DuvalinkDebug *debug = m_connection->getClient()->getDuvalinkDebug();
        if (debug->GetAddress(0, name.c_str(), &area, &address, &size, &type) != S_OK) {
            ADD_FAILURE() << "no symbol " << name;
        }
        return address;
    }

    DWORD global(const std::string &name) { return m_sim.readWord(m_ide.processId, addressOf(name)); }
    DWORD pc() { return m_sim.readRegister(m_ide.processId, "pc"); }

    // The address where a line's code starts.
    ADDRESS_64 lineAddress(DWORD line)
    {
        ADDRESS_64 addresses[8] = {};
        DWORD count = 8;
        DuvalinkDebug *debug = m_connection->getClient()->getDuvalinkDebug();
        if (debug->GetSourceAddress(0, PROGRAM_NAME, line, addresses, &count) != S_OK || count == 0) {
            return 0;
        }
        return addresses[0];
    }

    // The journal lines of one operation, without the operation's name.
    std::vector<std::string> calls(const std::string &operation)
    {
        std::vector<std::string> found;
        std::istringstream lines(m_sim.journal());
        std::string line;
        const std::string prefix = operation + "(";
        while (std::getline(lines, line)) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
            }
        }
        return found;
    }

    // Records into a file of the temporary folder; recorded() reads the lines
    // that start with the prefix.
    void record() { m_connection->initLogger("test", m_folder.path() + "/rec.py", CLogger::PYTHON); }
    std::vector<std::string> recorded(const std::string &prefix)
    {
        std::vector<std::string> found;
        std::ifstream file(m_folder.path() + "/rec.py");
        std::string line;
        while (std::getline(file, line)) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    TempFolder m_folder;
    SimControl m_sim;
    ScopedEnv m_noPid{"DUVALINK_SHAREDMEM_PID"};
    ScopedEnv m_noPort{"DUVALINK_TCP_PORT"};
    SimControl::InstanceIds m_ide{};
    ConnectionMgrSPtr m_connection;
};

}  // namespace test
}  // namespace velm
