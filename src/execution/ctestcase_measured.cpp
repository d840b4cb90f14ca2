// The measured analyzer values of a run: every coverage and profiler
// expectation paired with what the recording holds for it, handed to the
// result with the names of the analyzer files and diagrams.
#include "execution/ctestcase.h"

#include <cstdint>
#include <limits>

#include "core/iexception.h"
#include "results/cprofilertestresult.h"
#include "results/ctestcoverageresult.h"
#include "testspec/ctestcoveragestatistics.h"
#include "testspec/ctestdiagrams.h"
#include "testspec/ctestprofilerstatistics.h"

namespace velm {

namespace {

const char *const NEUTRAL_CONTEXT = "Neutral";
// Separates a function from its download file: with the download file "app", "main" may also be
// written "main,,app".
const char *const QUALIFIER = ",,";

// The state areas of a recording hold 32-bit values. A signed value written
// with a minus sign arrives here modulo 2^64 and is the same 32-bit pattern
// when it fits in 32 bits; anything wider names no state the recording
// could hold, and narrowing it would match an unrelated one.
bool toStateValue(uint64_t value, uint32_t &stateValue)
{
    // As a signed number, 0xFFFFFFFFFFFFFFFF is -1 and so within the 32-bit range, although it is
    // far too large for the unsigned test.
    const int64_t asSigned = static_cast<int64_t>(value);
    const bool isUnsigned32 = value <= std::numeric_limits<uint32_t>::max();
    const bool isNegative32 = asSigned < 0 && asSigned >= std::numeric_limits<int32_t>::min();
    if (!isUnsigned32 && !isNegative32) {
        return false;
    }
    // Keeps the low 32 bits: -1 becomes 0xFFFFFFFF. 4294967296 fails both tests above and never
    // gets here, where it would turn into 0.
    stateValue = static_cast<uint32_t>(value);
    return true;
}

// The size is compared first because the subtraction would wrap around for a text shorter than the
// ending.
bool endsWith(const std::string &text, const std::string &ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

// Fills the three maps that addAnalyzerResults later pairs with the expectations, so it has to run
// before that method.
void CTestCase::readAnalyzerResults(CTestSpecificationSPtr testSpec, bool isRecording,
                                    CCoverageData2SPtr coverageData, CProfilerData2SPtr profilerData)
{
    // Emptied even when nothing was recorded, so the values of an earlier call cannot pass for
    // this one's.
    m_coverageResults.clear();
    m_profilerCodeResults.clear();
    m_profilerDataResults.clear();

    CTestAnalyzerSPtr analyzer = testSpec->getAnalyzer(true);
    readCoverageResults(coverageData, isRecording, analyzer->getCoverage(true), m_coverageResults);
    CTestAnalyzerProfilerSPtr profiler = analyzer->getProfiler(true);
    readProfilerCodeResults(profilerData, isRecording, profiler, m_profilerCodeResults);
    readProfilerDataResults(profilerData, isRecording, profiler, m_profilerDataResults);
}

// Files each statistic under the name as the specification writes it, since addAnalyzerResults
// looks it up by that name. A function without a statistic gets no entry.
void CTestCase::readCoverageResults(CCoverageData2SPtr coverageData, bool isRecording,
                                    CTestAnalyzerCoverageSPtr coverage,
                                    std::map<std::string, CCoverageStatistic2SPtr> &results)
{
    if (!coverageData || !isRecording || coverage->isActive() != E_TRUE) {
        return;
    }
    // The export names a function of the default download file without the
    // qualifier that a specification may write.
    const std::string ownQualifier = QUALIFIER + m_defaultDownloadFile;
    CTestBaseListSPtr list = coverage->getStatisticsList(true);
    for (const CTestBaseSPtr &element : *list) {
        const std::string name = CTestCoverageStatistics::cast(element)->getFunctionName();
        CCoverageStatistic2SPtr statistic = coverageData->getStatistic(CCoverageStatistic2::EFunction, name);
        // With the download file "app", "main,,app" is tried as written first and then as "main".
        // A name qualified with another file is not shortened, as it could then match a different
        // function.
        if (!statistic && endsWith(name, ownQualifier)) {
            statistic = coverageData->getStatistic(CCoverageStatistic2::EFunction,
                                                   name.substr(0, name.size() - ownQualifier.size()));
        }
        if (statistic) {
            results[name] = statistic;
        }
    }
}

// Gives each listed function an entry, with empty statistics if need be. It does nothing without
// data, without a recording or when the profiler is not active.
void CTestCase::readProfilerCodeResults(CProfilerData2SPtr profilerData, bool isRecording,
                                        CTestAnalyzerProfilerSPtr profiler,
                                        std::map<std::string, CProfilerStatistics2> &results)
{
    if (!profilerData || !isRecording || profiler->isActive() != E_TRUE) {
        return;
    }
    CTestBaseListSPtr list = profiler->getCodeAreas(true);
    for (const CTestBaseSPtr &element : *list) {
        // The qualified name is both the search name in the recording and the key in the map;
        // addAnalyzerResults builds it the same way.
        const std::string name = CTestProfilerStatistics::cast(element)->getQualifiedAreaName(m_defaultDownloadFile);
        // A function that never ran has no statistics: its check sees empty
        // measured values instead of failing the run.
        if (profilerData->hasArea(CProfilerArea2::EFunctions, name) &&
            profilerData->hasStatisticsForFunction(CProfilerArea2::EFunctions, name, NEUTRAL_CONTEXT)) {
            results[name] = profilerData->getStatistics(CProfilerArea2::EFunctions, name);
        } else {
            results[name] = CProfilerStatistics2();
        }
    }
}

// Handles two kinds of data areas: a variable as a whole, filed under its qualified name, and one
// state of a variable, filed under a key of its own so that several states of one variable stay
// apart.
void CTestCase::readProfilerDataResults(CProfilerData2SPtr profilerData, bool isRecording,
                                        CTestAnalyzerProfilerSPtr profiler,
                                        std::map<std::string, CProfilerStatistics2> &results)
{
    if (!profilerData || !isRecording || profiler->isActive() != E_TRUE) {
        return;
    }
    CTestBaseListSPtr list = profiler->getDataAreas(true);
    for (const CTestBaseSPtr &element : *list) {
        CTestProfilerStatisticsSPtr area = CTestProfilerStatistics::cast(element);
        const std::string name = area->getQualifiedAreaName(m_defaultDownloadFile);
        if (!area->isAreaValueSet()) {
            // A variable the recording lacks throws: it never changed, or its
            // name is wrong, and either makes the expectation meaningless.
            results[name] = profilerData->getStatistics(CProfilerArea2::EVariables, name);
            continue;
        }
        const std::string key = area->getQualifiedAreaNameForStateVar(m_defaultDownloadFile);
        uint32_t value = 0;
        // The order matters: toStateValue fills value, which the second test reads. A state that
        // fits no 32 bits or was not recorded adds no entry, and addAnalyzerResults then uses
        // empty statistics.
        if (toStateValue(getStateAreaValue(profilerData, area), value) &&
            profilerData->hasStatisticsForStateArea(CProfilerArea2::EStateVariables, name, value)) {
            results[key] = profilerData->getStatistics(CProfilerArea2::EStateVariables, name, value);
        }
    }
}

// A state is written as a number or by its name. A number is converted directly, while a name is
// looked up among the recorded states of the variable.
uint64_t CTestCase::getStateAreaValue(CProfilerData2SPtr profilerData, CTestProfilerStatisticsSPtr area)
{
    const std::string value = area->getAreaValue();
    if (area->isAreaValueNumber()) {
        return CUtil::aOrHex2ul(value);
    }
    const std::string name = area->getQualifiedAreaName(m_defaultDownloadFile);
    return profilerData->getArea(CProfilerArea2::EStateVariables, name, value).getValue();
}

// Pairs each expectation with its measured value and hands everything to the result at once. An
// expectation without a measured value is kept, so it still shows up in the result.
void CTestCase::addAnalyzerResults()
{
    CTestAnalyzerSPtr analyzer = m_testSpec->getAnalyzer(true);
    // With the analyzer off, the three result maps stay empty, but the file names below are still
    // passed on.
    const bool isAnalyzerOn = analyzer->getRunMode() != CTestAnalyzer::M_OFF;

    StrCoverageTestResultsMap coverageResults;
    CTestAnalyzerCoverageSPtr coverage = analyzer->getCoverage(true);
    if (isAnalyzerOn && coverage->isActive() == E_TRUE) {
        CTestBaseListSPtr list = coverage->getStatisticsList(true);
        for (const CTestBaseSPtr &element : *list) {
            const std::string name = CTestCoverageStatistics::cast(element)->getFunctionName();
            auto result = std::make_shared<CTestCoverageResult>(m_testResult);
            result->getExpectedCoverage(false)->assign(element);
            const auto measured = m_coverageResults.find(name);
            // No null check is needed before the dereference below, because readCoverageResults
            // stores only statistics it has found.
            if (measured != m_coverageResults.end()) {
                result->setMeasuredResults(*measured->second);
            }
            coverageResults[name] = result;
        }
    }

    StrProfilerTestResultsMap codeResults;
    StrProfilerTestResultsMap dataResults;
    CTestAnalyzerProfilerSPtr profiler = analyzer->getProfiler(true);
    if (isAnalyzerOn && profiler->isActive() == E_TRUE) {
        CTestBaseListSPtr codeAreas = profiler->getCodeAreas(true);
        for (const CTestBaseSPtr &element : *codeAreas) {
            CTestProfilerStatisticsSPtr area = CTestProfilerStatistics::cast(element);
            const std::string name = area->getQualifiedAreaName(m_defaultDownloadFile);
            const auto measured = m_profilerCodeResults.find(name);
            // Without an entry, for example when nothing was recorded, the result is made from the
            // expectation alone.
            codeResults[name] = measured != m_profilerCodeResults.end()
                                    ? std::make_shared<CProfilerTestResult>(area, measured->second, true)
                                    : std::make_shared<CProfilerTestResult>(area, true);
        }
        CTestBaseListSPtr dataAreas = profiler->getDataAreas(true);
        for (const CTestBaseSPtr &element : *dataAreas) {
            CTestProfilerStatisticsSPtr area = CTestProfilerStatistics::cast(element);
            // Must choose the key by the same rule as readProfilerDataResults, otherwise the
            // lookup misses a value that was measured.
            const std::string key = area->isAreaValueSet()
                                        ? area->getQualifiedAreaNameForStateVar(m_defaultDownloadFile)
                                        : area->getQualifiedAreaName(m_defaultDownloadFile);
            const auto measured = m_profilerDataResults.find(key);
            dataResults[key] = std::make_shared<CProfilerTestResult>(
                area, measured != m_profilerDataResults.end() ? measured->second : CProfilerStatistics2(), true);
        }
    }

    // The names may hold variables, so they are replaced before the result gets them.
    const std::string profilerExport = replaceAnalyzerFileVars(profiler->getExportFileName());
    const std::string coverageExport = replaceAnalyzerFileVars(coverage->getExportFileName());
    const std::string traceExport = replaceAnalyzerFileVars(analyzer->getTrace(true)->getExportFileName());
    const std::string document = replaceAnalyzerFileVars(analyzer->getDocumentFileName());

    m_testResult->setAnalyzerResults(document, traceExport, coverageExport, profilerExport, coverageResults,
                                     codeResults, dataResults);
    m_testResult->setDefaultDownloadFile(m_defaultDownloadFile);
}

void CTestCase::addDiagramFileNames(CTestSpecificationSPtr testSpec)
{
    CTestDiagramsSPtr diagrams = testSpec->getDiagrams(true);
    // Only E_FALSE ends the method here, whereas each configuration below has to be E_TRUE, both
    // as active and as part of the report.
    if (diagrams->isActive() == E_FALSE) {
        return;
    }
    CTestBaseListSPtr list = diagrams->getConfigurations(true);
    for (const CTestBaseSPtr &element : *list) {
        CTestDiagramConfigSPtr config = CTestDiagramConfig::cast(element);
        if (config->isActive() != E_TRUE || config->isAddToReport() != E_TRUE) {
            continue;
        }
        // Made anew for each diagram, because the variables depend on the configuration as well as
        // on the test; a shared set would give one diagram's values to another's file name.
        CTestHostVarsSPtr vars = CTestHostVars::createDiagramVars(testSpec, config);
        m_testResult->addDiagram(vars->replaceHostVars(config->getOutputFileName()));
    }
}

}  // namespace velm
