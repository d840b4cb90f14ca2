// A coverage statistic that carries source: an image, folder or module with
// its paths, or a source line with its text, number and per-line coverage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/ccoveragesource.h"
#include "analyzers/ccoveragestatistic2.h"

namespace velm {

class CCoverageStatistic2Src : public CCoverageStatistic2 {
public:
    explicit CCoverageStatistic2Src(EAreaType areaType);

    std::string getTextOrAbsPath() const override { return m_textOrAbsPath; }
    std::string getRelPath() const override { return m_relPath; }
    int getLineNumber() const override { return m_lineNumber; }
    int getNumSourceLines() const override { return static_cast<int>(m_sourceLines.size()); }
    CCoverageSourceSPtr getSourceLineInfo(int index) const override;
    void setTextOrAbsPath(const std::string &text) override { m_textOrAbsPath = text; }
    void setRelPath(const std::string &relPath) override { m_relPath = relPath; }
    void setLineNumber(int lineNumber) override { m_lineNumber = lineNumber; }
    void addSourceLineInfo(const CCoverageSourceSPtr &sourceLine) override;

private:
    std::string m_relPath;
    std::string m_textOrAbsPath;
    int32_t m_lineNumber;
    std::vector<CCoverageSourceSPtr> m_sourceLines;
};

} // namespace velm
