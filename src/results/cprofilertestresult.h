// The profiler check of one area: the measured statistics of a function or
// variable against the limits that the test specification expects, and the
// written forms of the comparison.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "analyzers/cprofilerstatistics2.h"
#include "testspec/ctestprofilerstatistics.h"
#include "yaml/iemitter.h"

namespace velm {

class CProfilerTestResult;
typedef std::shared_ptr<CProfilerTestResult> CProfilerTestResultSPtr;
typedef std::map<std::string, CProfilerTestResultSPtr> StrProfilerTestResultsMap;

class CProfilerTestResult {
public:
    enum ProfilerErrCode : int { ERR_NONE = 0, ERR_MIN = 1, ERR_MAX = 2, ERR_BOTH = 3 };

    // Without limits and without result.
    CProfilerTestResult();
    // The limits are copied, so that later edits of the specification do not
    // reach the result; an empty pointer means no limits.
    CProfilerTestResult(const CTestProfilerStatisticsSPtr &expected, bool isOmitValue);
    CProfilerTestResult(const CTestProfilerStatisticsSPtr &expected,
                        const CProfilerStatistics2 &measured, bool isOmitValue);

    bool isResultSet() const { return m_isResultSet; }
    bool isValueSet() const;
    std::string getValue() const;
    CTestProfilerStatisticsSPtr getExpectedResult() { return m_expected; }
    CProfilerStatistics2 getMeasuredResult() const { return m_measured; }

    // Raise without result and for scopes or times outside their tables.
    int64_t getMeasuredValue(CTestProfilerStatistics::EProfilerStatisticsSectionId scope,
                             CTestProfilerTime::EProfilerTimeSectionId time) const;
    // "/" without result or when the analyzer did not give the value.
    std::string getMeasuredTime(CTestProfilerStatistics::EProfilerStatisticsSectionId scope,
                                CTestProfilerTime::EProfilerTimeSectionId time) const;
    std::string getMeasuredHits() const;

    ProfilerErrCode validateHits() const;
    ProfilerErrCode validateError(CTestProfilerStatistics::EProfilerStatisticsSectionId scope,
                                  CTestProfilerTime::EProfilerTimeSectionId time) const;
    ProfilerErrCode validateTimeScopeForAllTimeTypes(
        CTestProfilerStatistics::EProfilerStatisticsSectionId scope) const;
    ProfilerErrCode validateTimeTypeForAllScopes(CTestProfilerTime::EProfilerTimeSectionId time) const;
    ProfilerErrCode validateAllTimes(ProfilerErrCode startCode) const;
    bool isError() const;

    // The caller has opened the area's map and written its name.
    void serialize(const IEmitterSPtr &emitter) const;
    void serializeErrorsOnly(const IEmitterSPtr &emitter) const;

    static const char *errCode2Str(ProfilerErrCode code);

private:
    // The limits, measured value and verdict of every time value.
    struct STimeTable;

    ProfilerErrCode validateTime(CTestProfilerStatistics::EProfilerStatisticsSectionId scope,
                                 CTestProfilerTime::EProfilerTimeSectionId time,
                                 ProfilerErrCode incoming) const;
    void readLimits(CTestProfilerStatistics::EProfilerStatisticsSectionId scope,
                    CTestProfilerTime::EProfilerTimeSectionId time, std::string &low,
                    std::string &high) const;
    static ProfilerErrCode verifyLimits(const std::string &low, const std::string &high,
                                        int64_t measured, ProfilerErrCode incoming);
    bool isHitsExpected() const;
    // Reads every time value once, in the order of validateAllTimes, and
    // raises where it does.
    void fillTimeTable(STimeTable &table) const;
    // The table is filled here when the caller has none.
    void writeMeasuredResults(const IEmitterSPtr &emitter, bool isErrorsOnly,
                              const STimeTable *table) const;
    void writeRow(const IEmitterSPtr &emitter, const char *key, const std::string &low,
                  const std::string &high, int64_t measured, ProfilerErrCode code) const;

    bool m_isOmitValue;
    bool m_isResultSet;
    CTestProfilerStatisticsSPtr m_expected;
    CProfilerStatistics2 m_measured;
};

} // namespace velm
