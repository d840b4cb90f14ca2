/*
 * Keeps the coverage outcome of one function: totals of bytes, source lines and branches as
 * scalars of the record, and the expected and measured percentages in two child statistics.
 * setMeasuredResults stores a measurement, and getMeasuredResults works absolute counts back out
 * of percentages and totals. The s_criteria table pairs each percentage getter with its output key
 * and its total, and both serializers walk it. Every verdict comes from isCriterionError, so the
 * single checks, isError and the written output agree.
 */
#include "results/ctestcoverageresult.h"

#include <cmath>
#include <limits>

#include "core/iexception.h"

namespace velm {

namespace {

// Halves round up; values past the range are held at its ends rather than
// converted undefined.
template <typename Integer>
Integer roundHalfUp(double value)
{
    // Adding 0.5 and taking the floor sends 2.5 to 3 and -2.5 to -2, so halves go towards positive
    // infinity on both sides of zero.
    const double rounded = std::floor(value + 0.5);
    // NaN compares false with everything, so it would slip past both range checks and reach the
    // cast; it has to be caught first.
    if (std::isnan(rounded))
        return 0;
    if (rounded <= static_cast<double>(std::numeric_limits<Integer>::min()))
        return std::numeric_limits<Integer>::min();
    // The largest int64_t has no exact double and becomes 2 to the power 63, one past the range.
    // Comparing with >= catches that value too, before a cast that would be undefined.
    if (rounded >= static_cast<double>(std::numeric_limits<Integer>::max()))
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(rounded);
}

} // namespace

// The percentage is a pointer to a member function, so one row can be applied to the expected and
// the measured statistics alike.
struct CTestCoverageResult::SCriterion {
    const char *key;
    float (CTestCoverageStatistics::*percentage)();
    ESectionCoverageResult total;
};

// The row order is a contract: the single checks below use fixed indexes 0 to 5, and serialize
// matches its error keys by position. The four branch rows share one total, the number of
// conditions.
const CTestCoverageResult::SCriterion CTestCoverageResult::s_criteria[] = {
    {"bytesExecuted", &CTestCoverageStatistics::getBytesExecuted, E_SECTION_BYTES_ALL},
    {"sourceLinesExecuted", &CTestCoverageStatistics::getSourceLinesExecuted, E_SECTION_LINES_ALL},
    {"branchesExecuted", &CTestCoverageStatistics::getBranchExecuted, E_SECTION_CONDITIONS_ALL},
    {"branchesTaken", &CTestCoverageStatistics::getBranchTaken, E_SECTION_CONDITIONS_ALL},
    {"branchesNotTaken", &CTestCoverageStatistics::getBranchNotTaken, E_SECTION_CONDITIONS_ALL},
    {"branchesBoth", &CTestCoverageStatistics::getBranchBoth, E_SECTION_CONDITIONS_ALL}};

const CTestBase::SClassTables &CTestCoverageResult::classTables()
{
    // The tables are built once, on the first call, and shared by all instances. Each row stores
    // its key and type at the index given by its section, so the order of the rows does not
    // matter.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        const struct {
            int section;
            const char *key;
            ETestObjType type;
        } sections[] = {{E_SECTION_BYTES_ALL, "bytesAll", EYAMLScalar},
                        {E_SECTION_LINES_ALL, "sourceLinesAll", EYAMLScalar},
                        {E_SECTION_CONDITIONS_ALL, "branchesAll", EYAMLScalar},
                        {E_SECTION_COVERAGE_STATS_EXPECTED, "expectedStats", ETestBase},
                        {E_SECTION_COVERAGE_STATS_MEASURED, "measuredStats", ETestBase}};
        for (const auto &s : sections) {
            tables.keys[s.section] = CYAMLScalar(s.key);
            tables.types[s.section] = s.type;
        }
    });
    return tables;
}

CTestCoverageResult::CTestCoverageResult() : CTestCoverageResult(CTestBaseSPtr()) {}

CTestCoverageResult::CTestCoverageResult(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestCoverageResult::~CTestCoverageResult() = default;

CTestBaseSPtr CTestCoverageResult::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestCoverageResult>(parent);
}

CTestBaseSPtr CTestCoverageResult::createTestBase(int section, size_t) const
{
    // Only the two statistics sections hold child objects. The child gets this record as its
    // parent through shared_from_this, so the record itself must already be owned by a shared
    // pointer. The const cast is needed because this method is const while the parent pointer is
    // not.
    if (section == E_SECTION_COVERAGE_STATS_EXPECTED || section == E_SECTION_COVERAGE_STATS_MEASURED)
        return std::make_shared<CTestCoverageStatistics>(
            std::const_pointer_cast<CTestBase>(shared_from_this()));
    throw VELM_EXC(IllegalStateException, "Can not create section in CTestCoverageResult!")
        .addData("section", section);
}

CTestCoverageResultSPtr CTestCoverageResult::cast(const CTestBaseSPtr &testBase)
{
    // An empty pointer is passed through as an empty result; only an object of another type is an
    // error.
    if (!testBase)
        return CTestCoverageResultSPtr();
    CTestCoverageResultSPtr result = recordCast<CTestCoverageResult>(testBase);
    if (!result)
        VELM_THROW(IllegalArgumentException,
                   "Can not cast CTestBaseSPtr to CTestCoverageResultSPtr.");
    return result;
}

CTestCoverageStatisticsSPtr CTestCoverageResult::getExpectedCoverage(bool isConst)
{
    return CTestCoverageStatistics::cast(getTestBase(E_SECTION_COVERAGE_STATS_EXPECTED, isConst));
}

CTestCoverageStatisticsSPtr CTestCoverageResult::getMeasuredCoverage(bool isConst)
{
    return CTestCoverageStatistics::cast(getTestBase(E_SECTION_COVERAGE_STATS_MEASURED, isConst));
}

int CTestCoverageResult::getMeasured(ESectionCoverageResult section)
{
    const std::string text = getTagValue(section);
    // A total that was never stored reads as 0, so the counts derived from it come out as 0 as
    // well.
    if (text.empty())
        return 0;
    return static_cast<int32_t>(CUtil::a2l(text));
}

void CTestCoverageResult::setMeasured(ESectionCoverageResult section, int value)
{
    setTagValue(section, std::to_string(value));
}

// The totals go into this record and the percentages into the measured child. Both are needed
// later, because getMeasuredResults multiplies one by the other.
void CTestCoverageResult::setMeasuredResults(const CCoverageStatistic2 &measured)
{
    setMeasured(E_SECTION_BYTES_ALL, measured.getBytesAll());
    setMeasured(E_SECTION_LINES_ALL, measured.getLinesAll());
    setMeasured(E_SECTION_CONDITIONS_ALL, measured.getConditionsAll());
    getMeasuredCoverage(false)->setMeasuredValues(measured);
}

CCoverageStatistic2SPtr CTestCoverageResult::getMeasuredResults()
{
    auto statistic = std::make_shared<CCoverageStatistic2>(CCoverageStatistic2::EFunction);
    CTestCoverageStatisticsSPtr measured = getMeasuredCoverage(true);
    statistic->setAreaName(measured->getFunctionName());
    // Turns a percentage back into a count, rounded because stored percentages are seldom exact:
    // 66.67 percent of 3 lines gives 2.0001 and so 2. The division is done in double to keep float
    // error away from the rounding.
    const auto share = [](float percentage, int all) {
        return roundHalfUp<int32_t>(static_cast<double>(percentage) / 100.0 * all);
    };
    const int linesAll = getMeasured(E_SECTION_LINES_ALL);
    statistic->setLinesAll(linesAll);
    statistic->setLinesExecuted(share(measured->getSourceLinesExecuted(), linesAll));
    const int bytesAll = getMeasured(E_SECTION_BYTES_ALL);
    statistic->setBytesAll(bytesAll);
    statistic->setBytesExecuted(share(measured->getBytesExecuted(), bytesAll));
    const int conditionsAll = getMeasured(E_SECTION_CONDITIONS_ALL);
    statistic->setConditionsAll(conditionsAll);
    // The three branch counts are shares of the same total, so they overlap and need not add up to
    // it.
    statistic->setConditionsTrue(share(measured->getBranchTaken(), conditionsAll));
    statistic->setConditionsFalse(share(measured->getBranchNotTaken(), conditionsAll));
    statistic->setConditionsBoth(share(measured->getBranchBoth(), conditionsAll));
    statistic->setExecutionCount(static_cast<int32_t>(measured->getExecutionCount()));
    return statistic;
}

bool CTestCoverageResult::isCriterionError(const SCriterion &criterion)
{
    CTestCoverageStatisticsSPtr measured = getMeasuredCoverage(true);
    CTestCoverageStatisticsSPtr expected = getExpectedCoverage(true);
    const float expectedPercentage = ((*expected).*criterion.percentage)();
    float measuredPercentage = ((*measured).*criterion.percentage)();
    // A negative measured value counts as 0 percent. With an expectation of 0, a stored -1
    // therefore passes, where a plain comparison would report an error. Reaching the expectation
    // exactly also passes: 80 against 80 is fine, 79.9 is not.
    if (measuredPercentage < 0)
        measuredPercentage = 0;
    return measuredPercentage < expectedPercentage;
}

bool CTestCoverageResult::isBytesExecutedError()
{
    return isCriterionError(s_criteria[0]);
}

bool CTestCoverageResult::isSourceLinesExecutedError()
{
    return isCriterionError(s_criteria[1]);
}

bool CTestCoverageResult::isBranchesExecutedError()
{
    return isCriterionError(s_criteria[2]);
}

bool CTestCoverageResult::isBranchesTakenError()
{
    return isCriterionError(s_criteria[3]);
}

bool CTestCoverageResult::isBranchesNotTakenError()
{
    return isCriterionError(s_criteria[4]);
}

bool CTestCoverageResult::isBranchesBothError()
{
    return isCriterionError(s_criteria[5]);
}

bool CTestCoverageResult::isError()
{
    // Stops at the first criterion that fails. serialize does not use this method, as it needs
    // every single verdict anyway.
    for (const SCriterion &criterion : s_criteria)
        if (isCriterionError(criterion))
            return true;
    return false;
}

void CTestCoverageResult::serialize(const IEmitterSPtr &emitter)
{
    requireEmitter(emitter);
    CTestCoverageStatisticsSPtr expected = getExpectedCoverage(true);
    CTestCoverageStatisticsSPtr measured = getMeasuredCoverage(true);
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    emitter->writeMappingPair("funcName", expected->getFunctionName());
    // Each criterion is judged once; isError is any of them.
    const char *const errorKeys[] = {"isBytesExecutedError",    "isSourceLinesExecutedError",
                                     "isBranchesExecutedError", "isBranchesTakenError",
                                     "isBranchesNotTakenError", "isBranchesBothError"};
    // This catches a row added to only one of the two lists, but not a different order, so both
    // have to be edited together.
    static_assert(sizeof(errorKeys) / sizeof(errorKeys[0]) == sizeof(s_criteria) / sizeof(s_criteria[0]),
                  "one error key per criterion");
    bool errors[sizeof(errorKeys) / sizeof(errorKeys[0])];
    bool isAnyError = false;
    // The verdicts are collected before anything is written, because the combined isError comes
    // ahead of the single flags in the output.
    for (size_t i = 0; i < sizeof(errorKeys) / sizeof(errorKeys[0]); ++i) {
        errors[i] = isCriterionError(s_criteria[i]);
        isAnyError = isAnyError || errors[i];
    }
    emitter->writeMappingPair("isError", isAnyError);
    for (size_t i = 0; i < sizeof(errorKeys) / sizeof(errorKeys[0]); ++i)
        emitter->writeMappingPair(errorKeys[i], errors[i]);
    emitter->writeMappingPair("bytesAll", static_cast<int64_t>(getMeasured(E_SECTION_BYTES_ALL)));
    emitter->writeMappingPair("sourceLinesAll", static_cast<int64_t>(getMeasured(E_SECTION_LINES_ALL)));
    emitter->writeMappingPair("branchesAll", static_cast<int64_t>(getMeasured(E_SECTION_CONDITIONS_ALL)));
    for (const SCriterion &criterion : s_criteria) {
        // Percentages are written as fractions here: with 62.5 percent of 40 branches, measuredRel
        // is 0.625 and measuredAbs is 25.
        const float fraction = ((*measured).*criterion.percentage)() / 100.0f;
        const float total = static_cast<float>(getMeasured(criterion.total));
        // The key must be written right before its nested map, which becomes the value belonging
        // to it.
        emitter->writeString(criterion.key);
        emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
        emitter->writeMappingPair("expected",
                                  static_cast<double>(((*expected).*criterion.percentage)()) / 100.0);
        emitter->writeMappingPair("measuredRel", static_cast<double>(fraction));
        emitter->writeMappingPair("measuredAbs", roundHalfUp<int64_t>(fraction * total));
        emitter->mapEnd();
    }
    emitter->mapEnd();
}

void CTestCoverageResult::serializeErrorsOnly(const IEmitterSPtr &emitter)
{
    requireEmitter(emitter);
    // With no failed criterion nothing is emitted, not even an empty map, so the caller must be
    // able to cope with missing output.
    if (!isError())
        return;
    CTestCoverageStatisticsSPtr expected = getExpectedCoverage(true);
    CTestCoverageStatisticsSPtr measured = getMeasuredCoverage(true);
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    emitter->writeMappingPair("funcName", expected->getFunctionName());
    for (const SCriterion &criterion : s_criteria) {
        if (!isCriterionError(criterion))
            continue;
        emitter->writeString(criterion.key);
        emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
        // Unlike in serialize, the expected and measured values stay in percent and are not
        // divided by 100, so 80 percent is written as 80 and not as 0.8.
        emitter->writeMappingPair("expected",
                                  static_cast<double>(((*expected).*criterion.percentage)()));
        emitter->writeMappingPair("measuredRel",
                                  static_cast<double>(((*measured).*criterion.percentage)()));
        // No absolute count is worked out in this form; the field always carries -1.
        emitter->writeMappingPair("measuredAbs", static_cast<int64_t>(-1));
        emitter->mapEnd();
    }
    emitter->mapEnd();
}

} // namespace velm
