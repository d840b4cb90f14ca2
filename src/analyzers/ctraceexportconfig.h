// The settings of a trace export (file, viewer, time range, format), written
// as options of the trace document before the IDE exports.
#pragma once

#include <cstdint>
#include <string>

#include "analyzers/ctraceformatbase.h"

namespace velm {

class CIDEController;

class CTraceExportConfig {
public:
    // Stored as given; the option text refuses values outside the table.
    enum ETimeScope : int { ETimeAll = 0, ETimeBetweenMarkers = 1 };

    CTraceExportConfig();

    CTraceExportConfig &setFileName(const std::string &fileName);
    CTraceExportConfig &setLaunchViewer(bool isLaunchViewer);
    CTraceExportConfig &setTimeScope(ETimeScope timeScope);
    // Leaves the time scope as it is.
    CTraceExportConfig &setTimeFilter(int64_t startTime, int64_t endTime);
    // The format object is shared, not copied.
    CTraceExportConfig &setFormatter(const CTraceFormatBaseSPtr &formatter);

    std::string getFileName() const { return m_fileName; }
    bool isLaunchViewer() const { return m_isLaunchViewer; }
    ETimeScope getTimeScope() const { return m_timeScope; }
    int64_t getStartTime() const { return m_startTime; }
    int64_t getEndTime() const { return m_endTime; }
    CTraceFormatBaseSPtr getFormatter() const { return m_formatter; }
    std::string getTimeScopeAsStr() const;

    // Writes the export options of the document named fileName; a
    // configuration without formatter receives the default XML one.
    void setOptions(CIDEController &ideController, const std::string &fileName);

    std::string toString() const;

private:
    std::string m_fileName;
    bool m_isLaunchViewer;
    ETimeScope m_timeScope;
    int64_t m_startTime;
    int64_t m_endTime;
    CTraceFormatBaseSPtr m_formatter;
};

} // namespace velm
