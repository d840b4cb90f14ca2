// The system's doors, CFileReader and CFileWriter, over the rows that every
// door to files passes (tests/fixtures/filedoors/rows.txt): the simulated
// IDE's and the runner script's doors pass the same rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../support/doorrows.h"
#include "core/cfilereader.h"
#include "core/cfilewriter.h"
#include "core/iexception.h"

namespace velm {
namespace {

std::string throughTheSystemsDoors(const std::string &call, const std::string &name)
{
    using testsupport::doorrows::outcomeOfError;
    if (call == "read") {
        CFileReader file(name);
        std::string text;
        if (!file.isOpen() || !file.readAll(text, 1 << 20))
            return outcomeOfError(file.error());
        return "read " + text;
    }
    try {
        CFileWriter file(name, "Can not open the target!");
        const char *text = testsupport::doorrows::NEW_TEXT;
        if (!file.write(text, std::strlen(text)) || !file.commit())
            return outcomeOfError(file.error());
        return "written";
    } catch (const SystemException &e) {
        return outcomeOfError(static_cast<int>(e.getErrorCode()));
    }
}

TEST(SystemDoorRowsTest, TheSystemsDoorsPassEveryRow)
{
    testsupport::doorrows::passEveryRow(throughTheSystemsDoors);
}

}  // namespace
}  // namespace velm
