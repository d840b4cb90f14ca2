// The simulated IDE's doors (duvasim::readFile and replaceFile) over the
// rows that every door to files passes (tests/fixtures/filedoors/rows.txt):
// the system's and the runner script's doors pass the same rows.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "../support/doorrows.h"
#include "files/filereader.h"
#include "files/replacedfile.h"

namespace velm {
namespace test {
namespace filedoorrows {
namespace {

using testsupport::doorrows::outcomeOfError;

// The error whose text the reader gave as its problem.
int errorOfProblem(const std::string &problem)
{
    for (int error : {ENOENT, EACCES, EISDIR, EINVAL, ENXIO, ELOOP, ENOTDIR}) {
        if (problem == std::strerror(error))
            return error;
    }
    return 0;
}

std::string throughTheSimulatorsDoors(const std::string &call, const std::string &name)
{
    if (call == "read") {
        std::string text;
        const duvasim::ReadResult result = duvasim::readFile(name, duvasim::MAX_TEXT_FILE_BYTES, text);
        switch (result.m_eFault) {
        case duvasim::ReadFault::NONE:
            return "read " + text;
        case duvasim::ReadFault::MISSING:
            return "missing";
        case duvasim::ReadFault::NOT_A_FILE:
            return "not a file";
        default:
            return result.m_strProblem.empty() ? "failed" : outcomeOfError(errorOfProblem(result.m_strProblem));
        }
    }
    return duvasim::replaceFile(name, testsupport::doorrows::NEW_TEXT) ? "written" : outcomeOfError(errno);
}

TEST(SimulatorDoorRowsTest, TheSimulatorsDoorsPassEveryRow)
{
    testsupport::doorrows::passEveryRow(throughTheSimulatorsDoors);
}

}  // namespace
}  // namespace filedoorrows
}  // namespace test
}  // namespace velm
