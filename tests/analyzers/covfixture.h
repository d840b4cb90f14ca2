// What the coverage tests share beside the document fixture: a small program
// loaded into the simulated target and run to its end, and the option writes
// the controllers sent, read from the simulator's journal.
#pragma once

#include <memory>
#include <string>

#include "controllers/cexecutioncontroller.h"
#include "docfixture.h"

namespace velm {
namespace test {

class CoverageTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        m_connection->getLogger()->setIgnorableTimeDiff(1e9);
    }

    // Compiles source and loads it; the CPU stands at the entry.
    void load(const std::string &source, const std::string &name = "prog.c")
    {
        m_sim.loadProgram(m_ide.processId, name, source);
    }

    // Runs the loaded program from its entry until it stops at its end.
    void runToEnd()
    {
        CExecutionController exec(m_connection);
        exec.reset();
        exec.run(CExecutionController::TOUT_10s);
    }

    // The option values written since the journal was last read, one
    // "path = value" line each, in the order sent.
    std::string optionWrites()
    {
        static const std::string WRITE = "DuvalinkIDE3::Option(0xF1, \"\", \"";
        static const std::string VALUE = "\", {in=\"";
        static const std::string VALUE_END = "\", int=";
        const std::string lines = sent("DuvalinkIDE3::Option");
        std::string writes;
        size_t start = 0;
        while (start < lines.size()) {
            const size_t end = lines.find('\n', start);
            const std::string line = lines.substr(start, end - start);
            start = end + 1;
            if (line.compare(0, WRITE.size(), WRITE) != 0) {
                continue;
            }
            const size_t value = line.rfind(VALUE);
            const size_t valueEnd = line.rfind(VALUE_END);
            writes += line.substr(WRITE.size(), value - WRITE.size()) + " = " +
                      line.substr(value + VALUE.size(), valueEnd - value - VALUE.size()) + "\n";
        }
        return writes;
    }
};

}  // namespace test
}  // namespace velm
