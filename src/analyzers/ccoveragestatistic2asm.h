// One asm line of a coverage export: an instruction of a module or function
// with its coverage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "analyzers/ccoveragesource.h"

namespace velm {

class CCoverageStatistic2Asm;
// ccoveragestatistic2.h declares the same typedef. C++ allows the repetition only while both name
// the same type, so change them together.
typedef std::shared_ptr<CCoverageStatistic2Asm> CCoverageStatistic2AsmSPtr;

class CCoverageStatistic2Asm {
public:
    CCoverageStatistic2Asm();

    char getLineType() const { return m_lineType; }
    CCoverageSource::ESrcLineCoverageMarkers getCoverageMarker() const { return m_coverageMarker; }
    // The string getters return references into this object: they end with it, and a later call of
    // the matching setter changes what they show.
    const std::string &getAddress() const { return m_address; }
    const std::string &getLineText() const { return m_lineText; }
    int getLineNumber() const { return m_lineNumber; }
    const std::string &getModuleName() const { return m_moduleName; }

    // The writing side, for the export reader.
    void setLineType(char lineType) { m_lineType = lineType; }
    void setCoverageMarker(CCoverageSource::ESrcLineCoverageMarkers marker) { m_coverageMarker = marker; }
    void setAddress(const std::string &address) { m_address = address; }
    void setLineText(const std::string &text) { m_lineText = text; }
    void setLineNumber(int number) { m_lineNumber = number; }
    void setModuleName(const std::string &name) { m_moduleName = name; }

private:
    // Reads as executed until a marker is set.
    CCoverageSource::ESrcLineCoverageMarkers m_coverageMarker;
    // Zero until set, which is the null character and not the digit '0'.
    char m_lineType;
    std::string m_address;
    std::string m_lineText;
    int32_t m_lineNumber;
    std::string m_moduleName;
};

} // namespace velm
