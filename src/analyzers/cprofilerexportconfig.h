// The settings of a profiler export (file, format, areas, time range,
// contexts, contents), written as options of the profiler document before
// the IDE exports.
#pragma once

#include <cstdint>
#include <string>

#include "analyzers/cprofilerformatbase.h"

namespace velm {

// A forward declaration is enough, because the class is used here only as a reference parameter.
class CIDEController;

// A plain value holder: fill it through the chained setters, then hand it to the controller's
// export, as CProfilerData2::createInstance does. Nothing reaches the IDE before setOptions.
// Settings that depend on a scope are kept independently of it, so a filter or time range needs
// the matching scope set too, in either order.
class CProfilerExportConfig {
public:
    // Stored as given, whatever the value; the option texts refuse values
    // outside the tables, so the enumerations hold any int.
    enum EAreaScope : int { EAreaAll = 0, EAreaFilter = 1 };
    enum EContextScope : int { EContextAll = 0, EContextNeutral = 1, EContextCurrent = 2 };
    enum ETimeScope : int { ETimeAll = 0, ETimeBetweenMarkers = 1 };
    enum EExportPartitionNameMode : int { EPNameAuto = 0, EPNameAlways = 1, EPNameNever = 2, EPNameConfigName = 3 };

    CProfilerExportConfig();

    CProfilerExportConfig &setFileName(const std::string &fileName);
    CProfilerExportConfig &setFormatter(const CProfilerFormatBaseSPtr &formatter);
    CProfilerExportConfig &setAreaScope(EAreaScope areaScope);
    // The flags belong to EAreaAll; with EAreaFilter the three filter strings select the areas
    // instead, as the notes in toString say.
    CProfilerExportConfig &setAreaExportSections(bool isExportFunctions, bool isExportData, bool isExportAUX);
    // Accepts isExportLines only as false and then acts like the overload above; true throws
    // IllegalArgumentException.
    CProfilerExportConfig &setAreaExportSections(bool isExportFunctions, bool isExportLines, bool isExportData,
                                                 bool isExportAUX);
    CProfilerExportConfig &setExportActiveAreasOnly(bool isExportActiveAreasOnly);
    CProfilerExportConfig &setTimeScope(ETimeScope timeScope);
    CProfilerExportConfig &setFunctionsFilter(const std::string &filter);
    CProfilerExportConfig &setVariablesFilter(const std::string &filter);
    CProfilerExportConfig &setAUXFilter(const std::string &filter);
    // Takes effect only together with ETimeBetweenMarkers. Times beyond 32 bits are allowed.
    CProfilerExportConfig &setTimeFilter(int64_t startTime, int64_t endTime);
    CProfilerExportConfig &setContextFilter(const std::string &filter);
    CProfilerExportConfig &setLaunchViewer(bool isLaunchViewer);
    CProfilerExportConfig &setSaveStatistics(bool isSaveStatistics);
    CProfilerExportConfig &setSaveInfo(bool isSaveInfo);
    CProfilerExportConfig &setSaveTimeline(bool isSaveTimeline);
    CProfilerExportConfig &setContextScope(EContextScope contextScope);
    CProfilerExportConfig &setExportPartitionNameMode(EExportPartitionNameMode mode);

    std::string getFileName() const { return m_fileName; }
    EAreaScope getAreaScope() const { return m_areaScope; }
    bool isExportFunctions() const { return m_isExportFunctions; }
    // Function lines are no longer exported.
    bool isExportLines() const { return false; }
    bool isExportData() const { return m_isExportData; }
    bool isExportAUX() const { return m_isExportAUX; }
    bool isExportActiveAreasOnly() const { return m_isExportActiveAreasOnly; }
    ETimeScope getTimeScope() const { return m_timeScope; }
    std::string getFunctionsFilter() const { return m_functionsFilter; }
    std::string getVariablesFilter() const { return m_variablesFilter; }
    std::string getAUXFilter() const { return m_auxFilter; }
    int64_t getStartTime() const { return m_startTime; }
    int64_t getEndTime() const { return m_endTime; }
    std::string getContextFilter() const { return m_contextFilter; }
    bool isLaunchViewer() const { return m_isLaunchViewer; }
    bool isSaveStatistics() const { return m_isSaveStatistics; }
    bool isSaveTimeline() const { return m_isSaveTimeline; }
    bool isSaveInfo() const { return m_isSaveInfo; }
    EContextScope getContextScope() const { return m_contextScope; }
    EExportPartitionNameMode getExportPartitionNameMode() const { return m_partitionNameMode; }
    // Null until setFormatter or setOptions has supplied a format, so check it before use on a
    // fresh object.
    CProfilerFormatBaseSPtr getFormatter() const { return m_formatter; }

    // These four throw IllegalArgumentException when the stored value is outside its enumeration,
    // which the setters let through.
    std::string getAreaScopeAsStr() const;
    std::string getContextScopeAsStr() const;
    std::string getTimeScopeAsStr() const;
    std::string getExportPartitionNameModeAsStr() const;

    // Writes every export option of the document named fileName; without a
    // format object, an XML format with its defaults is made and kept.
    void setOptions(CIDEController &ideController, const std::string &fileName);
    // Throws like the text getters above on an invalid scope or mode, so it is not suited to
    // printing a configuration in that state.
    std::string toString() const;

private:
    std::string m_fileName;
    // Copies of the configuration share this format object: changing the format through one copy
    // changes it for the others. A null pointer stands for the default XML format.
    CProfilerFormatBaseSPtr m_formatter;
    bool m_isLaunchViewer;
    bool m_isSaveStatistics;
    bool m_isSaveTimeline;
    bool m_isSaveInfo;
    bool m_isExportActiveAreasOnly;
    bool m_isExportFunctions;
    bool m_isExportData;
    bool m_isExportAUX;
    // Enumeration members, flags and times have no initializers here, so a new one must be added
    // to the constructor's list, in declaration order to match.
    EContextScope m_contextScope;
    std::string m_functionsFilter;
    std::string m_variablesFilter;
    std::string m_auxFilter;
    // Signed 64-bit, so that setOptions can tell values that fit a DWORD from those that must be
    // sent in full.
    int64_t m_startTime;
    int64_t m_endTime;
    std::string m_contextFilter;
    EAreaScope m_areaScope;
    ETimeScope m_timeScope;
    EExportPartitionNameMode m_partitionNameMode;
};

}  // namespace velm
