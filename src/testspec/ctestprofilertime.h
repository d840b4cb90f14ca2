// The limits of one kind of profiler time (net, gross, call, period or
// outside time) for each of its eight statistics; every limit is a sequence
// of a low and a high text.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestProfilerTime;
typedef std::shared_ptr<CTestProfilerTime> CTestProfilerTimeSPtr;

// Writes the low (index 0) or high (index 1) limit of a limit sequence and
// keeps it normalised: a high limit alone is stored after an empty low one,
// the sequence never ends with an empty high limit and is never one empty
// element.
void setMinMax(CYAMLSequence &sequence, const std::string &value, int index);

class CTestProfilerTime : public CTestBase {
public:
    enum EProfilerTimeSectionId : int {
        E_SECTION_MIN_TIME,
        E_SECTION_MIN_START_TIME,
        E_SECTION_MIN_END_TIME,
        E_SECTION_MAX_TIME,
        E_SECTION_MAX_START_TIME,
        E_SECTION_MAX_END_TIME,
        E_SECTION_TOTAL_TIME,
        E_SECTION_AVERAGE_TIME
    };

    explicit CTestProfilerTime(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestProfilerTime() override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CTestProfilerTimeSPtr cast(const CTestBaseSPtr &testBase);

    // The limit at index 0 (low) or 1 (high); empty when not given.
    std::string getTime(EProfilerTimeSectionId section, int index);
    void setTime(EProfilerTimeSectionId section, const std::string &value, int index);

    // A time limit in nanoseconds: digits may be grouped with '_', and a unit
    // "ns", "us", "ms" or "s" may follow. Anything else after the number is
    // refused rather than read as nanoseconds.
    static double a2d(const std::string &text);

private:
    static const SClassTables &classTables();
};

} // namespace velm
