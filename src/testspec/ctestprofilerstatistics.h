// The expected profiler values of one area (a function, a variable, or one
// value of a state variable): hit-count limits and the limits of five kinds
// of time.
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctestprofilertime.h"

namespace velm {

class CTestProfilerStatistics;
typedef std::shared_ptr<CTestProfilerStatistics> CTestProfilerStatisticsSPtr;

class CTestProfilerStatistics : public CTestBase {
public:
    enum EProfilerStatisticsSectionId : int {
        E_SECTION_AREA_NAME,
        E_SECTION_AREA_VALUE,
        E_SECTION_NET_TIME,
        E_SECTION_GROSS_TIME,
        E_SECTION_CALL_TIME,
        E_SECTION_PERIOD_TIME,
        E_SECTION_OUTSIDE_TIME,
        E_SECTION_HITS,
        // The old flat form of the net time; moved into "netTime" on reading.
        E_SECTION_MIN_AREA_TIME,
        E_SECTION_MAX_AREA_TIME,
        E_SECTION_TOTAL_AREA_TIME
    };

    explicit CTestProfilerStatistics(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestProfilerStatistics() override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // Moves the old "minTime", "maxTime" and "totalTime" into "netTime";
    // refuses a record that has both forms.
    void parsingEnd() override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestProfilerStatisticsSPtr cast(const CTestBaseSPtr &testBase);

    std::string getAreaName() { return getTagValue(E_SECTION_AREA_NAME); }
    void setAreaName(const std::string &name) { setTagValue(E_SECTION_AREA_NAME, name); }
    std::string getAreaValue() { return getTagValue(E_SECTION_AREA_VALUE); }
    void setAreaValue(const std::string &value) { setTagValue(E_SECTION_AREA_VALUE, value); }
    void clearAreaValue() { setTagValue(E_SECTION_AREA_VALUE, ""); }
    // The value counts as set when anything but blanks, tabs and line ends
    // is left of it.
    bool isAreaValueSet();
    bool isAreaValueNumber();

    // One of the five time sections; made and stored on demand unless
    // isConst.
    CTestProfilerTimeSPtr getTime(EProfilerStatisticsSectionId section, bool isConst);
    std::string getHits(int index);
    void setHits(const std::string &value, int index);

    // The area name with ",," and the download file appended, unless the
    // name is qualified already.
    std::string getQualifiedAreaName(const std::string &defaultDownloadFile);
    // As above, with "%" and the state value appended for a state variable.
    std::string getQualifiedAreaNameForStateVar(const std::string &defaultDownloadFile);

protected:
    void refuseAsWritten() override;

private:
    // The old time items beside "netTime", which parsingEnd refuses.
    void refuseOldAndNewTimes();
    bool hasOldTimes() const;
    void moveDeprecatedSection(int oldSection, const CTestProfilerTimeSPtr &net,
                               CTestProfilerTime::EProfilerTimeSectionId newSection);
    static const SClassTables &classTables();
};

} // namespace velm
