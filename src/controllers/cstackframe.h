// One frame of the call stack: where it stands and in which function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controllers/cfunction.h"

namespace velm {

// Carries the values of a call-stack entry from whoever builds it to its readers. The getters
// return copies and there are no setters, so a frame changes only when another is assigned to it.
class CStackFrame {
public:
    // Lets a vector or a caller make a frame before its values are known; the member initializers
    // then give zeros and an empty file name.
    CStackFrame() = default;
    CStackFrame(int64_t address, unsigned char memArea, const std::string &fileName, int lineNumber,
                const CFunction &function, int partition)
        : m_address(address), m_memArea(memArea), m_strFileName(fileName), m_lineNumber(lineNumber),
          m_function(function), m_partition(partition)
    {
    }

    int64_t getAddress() const { return m_address; }
    BYTE getMemArea() const { return m_memArea; }
    std::string getFileName() const { return m_strFileName; }
    int getLineNumber() const { return m_lineNumber; }
    CFunction getFunction() const { return m_function; }
    int getPartition() const { return m_partition; }

private:
    int64_t m_address = 0;
    BYTE m_memArea = 0;
    std::string m_strFileName;
    int m_lineNumber = 0;
    CFunction m_function;
    int m_partition = 0;
};

typedef std::vector<CStackFrame> StackFrameVector;

}  // namespace velm
