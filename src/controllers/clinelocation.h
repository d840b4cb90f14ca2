// A source file and a line in it (lines count from 1).
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace velm {

// Pairs a file name with a line number as a plain value: it holds its own copy of the name, has no
// setters, and changes only by assignment from another location.
class CLineLocation {
public:
    CLineLocation(const std::string &fileName, DWORD lineNumber) : m_strFileName(fileName), m_dwLineNumber(lineNumber)
    {
    }
    CLineLocation(const CLineLocation &other) = default;
    CLineLocation &operator=(const CLineLocation &other) = default;

    const std::string &getFileName() const { return m_strFileName; }
    DWORD getLineNumber() const { return m_dwLineNumber; }

    std::string toString() const
    {
        // No line break follows the number.
        return "CLineLocation:\n  fileName: " + m_strFileName + "\n  lineNumber: " + std::to_string(m_dwLineNumber);
    }

private:
    std::string m_strFileName;
    DWORD m_dwLineNumber;
};

}  // namespace velm
