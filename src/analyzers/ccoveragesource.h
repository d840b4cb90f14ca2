// The coverage of one source line of an export, or of one machine
// instruction that belongs to a source line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velm {

class CCoverageSource;
typedef std::shared_ptr<CCoverageSource> CCoverageSourceSPtr;

class CCoverageSource {
public:
    // Numbered as the IDE numbers them; the export writes the marker texts
    // that markerStr2Enum reads.
    enum ESrcLineCoverageMarkers : int {
        EAreaExecuted,
        EAreaNotExecuted,
        EAreaPartiallyExecuted,
        EConditionBoth,
        EMixedStateOfMultipleConditions,
        EConditionNotExecuted,
        EConditionWasNeverTrue,
        EConditionWasAlwaysTrue,
        EOutOfange,
        EEmpty
    };

    CCoverageSource();

    // The marker of an export's marker text, compared exactly.
    static ESrcLineCoverageMarkers markerStr2Enum(const std::string &marker);

    const std::string &getSourceLineText() const { return m_sourceLineText; }
    int getSourceLineNumber() const { return m_sourceLineNumber; }
    const std::string &getAddress() const { return m_address; }
    int getNumAsmOpCodes() const { return static_cast<int>(m_instructionLines.size()); }
    CCoverageSourceSPtr getAsmOpCodeInfo(int index) const;
    ESrcLineCoverageMarkers getCoverageMarker() const { return m_coverageMarker; }

    // The writing side, for the export reader.
    void setSourceLineText(const std::string &text) { m_sourceLineText = text; }
    void setId(const std::string &id) { m_id = id; }
    void setSourceLineNumber(int number) { m_sourceLineNumber = number; }
    void setAddress(const std::string &address) { m_address = address; }
    void addAsmOpCodeInfo(const CCoverageSourceSPtr &instruction);
    void setCoverageMarker(ESrcLineCoverageMarkers marker) { m_coverageMarker = marker; }

private:
    std::string m_sourceLineText;
    std::string m_id;
    int32_t m_sourceLineNumber;
    std::string m_address;
    std::vector<CCoverageSourceSPtr> m_instructionLines;
    ESrcLineCoverageMarkers m_coverageMarker;
};

} // namespace velm
