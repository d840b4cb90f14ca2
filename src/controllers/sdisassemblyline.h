// One line of disassembly, copied out of the IDE's line object.
#pragma once

#include <string>

#include "duvalink.h"

namespace velm {

struct SDisassemblyLine {
    SDisassemblyLine() = default;
    explicit SDisassemblyLine(solvane::IDisassemblyLine *line);

    ADDRESS_64 address = 0;
    std::string opCode;
    std::string opCodeArgs;
    std::string fileName;
    DWORD lineNumber = 0;
    std::string functionName;
    ADDRESS_64 functionOffset = 0;
    ADDRESS_64 branchTarget = 0;
    BYTE length = 0;
    bool isBranch = false;
    bool isCall = false;
    bool isConditional = false;
    bool isIndirect = false;
};

}  // namespace velm
