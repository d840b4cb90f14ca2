/*
 * Compares the measured statistics of one profiler area with its expected limits and writes the
 * outcome through an emitter. The limits are copied at construction, and every verdict on a time
 * or a hit count comes from verifyLimits. The validate methods chain that verdict from value to
 * value, while the written forms collect all values in one STimeTable and print from it. Checks of
 * times need a measured result and raise without one; the check of hits also works when the area
 * never ran.
 */
#include "results/cprofilertestresult.h"

#include <memory>

#include "core/iexception.h"

namespace velm {

namespace {

typedef CTestProfilerStatistics Stats;
typedef CTestProfilerTime Time;

// Indexed by the numeric value of ProfilerErrCode, so the order must follow the enum.
const char *const ERR_CODE_NAMES[] = {"ERR_NONE", "ERR_MIN", "ERR_MAX", "ERR_BOTH"};

// Ties together the three faces of one kind of time: the section that holds its limits, the block
// that holds its measured values, and the key of its written status.
struct STimeKind {
    Stats::EProfilerStatisticsSectionId scope;
    CProfilerStatistics2::ETimeType block;
    const char *statusKey;
};

// The position in this table is also the first index of STimeTable::cells and kindCodes, and the
// order in which the kinds are written.
const STimeKind TIME_KINDS[] = {
    {Stats::E_SECTION_NET_TIME, CProfilerStatistics2::ENetTimes, "netTimeStatus"},
    {Stats::E_SECTION_GROSS_TIME, CProfilerStatistics2::EGrossTimes, "grossTimeStatus"},
    {Stats::E_SECTION_CALL_TIME, CProfilerStatistics2::ECallTimes, "callTimeStatus"},
    {Stats::E_SECTION_PERIOD_TIME, CProfilerStatistics2::EPeriodTimes, "periodTimeStatus"},
    {Stats::E_SECTION_OUTSIDE_TIME, CProfilerStatistics2::EOutsideTimes, "outsideTimeStatus"}};

// The order in which the folds visit the time values of one kind.
const Time::EProfilerTimeSectionId FOLD_ORDER[] = {
    Time::E_SECTION_TOTAL_TIME,     Time::E_SECTION_MAX_TIME,     Time::E_SECTION_MAX_START_TIME,
    Time::E_SECTION_MAX_END_TIME,   Time::E_SECTION_MIN_TIME,     Time::E_SECTION_MIN_START_TIME,
    Time::E_SECTION_MIN_END_TIME,   Time::E_SECTION_AVERAGE_TIME};

const size_t NUM_TIME_KINDS = sizeof(TIME_KINDS) / sizeof(TIME_KINDS[0]);
// Also sizes the second dimension of STimeTable::cells, which is indexed by section id and not by
// position here: with eight entries, the ids must lie in 0 to 7.
const size_t NUM_TIMES = sizeof(FOLD_ORDER) / sizeof(FOLD_ORDER[0]);

// The order of the rows of the written form.
const struct {
    Time::EProfilerTimeSectionId time;
    const char *key;
} ROWS[] = {{Time::E_SECTION_MIN_TIME, "minTime"},          {Time::E_SECTION_MAX_TIME, "maxTime"},
            {Time::E_SECTION_AVERAGE_TIME, "averageTime"},  {Time::E_SECTION_TOTAL_TIME, "totalTime"},
            {Time::E_SECTION_MIN_START_TIME, "minStartTime"}, {Time::E_SECTION_MIN_END_TIME, "minEndTime"},
            {Time::E_SECTION_MAX_START_TIME, "maxStartTime"}, {Time::E_SECTION_MAX_END_TIME, "maxEndTime"}};

// An empty pointer becomes an empty record, so the methods can read m_expected without testing for
// missing limits.
CTestProfilerStatisticsSPtr copyOf(const CTestProfilerStatisticsSPtr &expected)
{
    if (!expected)
        return std::make_shared<CTestProfilerStatistics>();
    return Stats::cast(CTestBase::cast(expected->copy()));
}

} // namespace

CProfilerTestResult::CProfilerTestResult()
    : m_isOmitValue(true), m_isResultSet(false),
      m_expected(std::make_shared<CTestProfilerStatistics>())
{
}

CProfilerTestResult::CProfilerTestResult(const CTestProfilerStatisticsSPtr &expected,
                                         bool isOmitValue)
    : m_isOmitValue(isOmitValue), m_isResultSet(false), m_expected(copyOf(expected))
{
}

// Of the three constructors only this one marks a result as present; the others leave m_measured
// at its default, and the methods that depend on a result test m_isResultSet first.
CProfilerTestResult::CProfilerTestResult(const CTestProfilerStatisticsSPtr &expected,
                                         const CProfilerStatistics2 &measured, bool isOmitValue)
    : m_isOmitValue(isOmitValue), m_isResultSet(true), m_expected(copyOf(expected)),
      m_measured(measured)
{
}

bool CProfilerTestResult::isValueSet() const
{
    return m_expected->isAreaValueSet();
}

std::string CProfilerTestResult::getValue() const
{
    return m_expected->getAreaValue();
}

const char *CProfilerTestResult::errCode2Str(ProfilerErrCode code)
{
    const int index = static_cast<int>(code);
    // Guards the array access below against a number cast to the enum: 3 gives "ERR_BOTH", 4 or -1
    // raises. A new code needs a new name and a new upper bound here.
    if (index < 0 || index > ERR_BOTH)
        throw VELM_EXC(IllegalArgumentException, "Unknown profiler error code!")
            .addData("errCode", index);
    return ERR_CODE_NAMES[index];
}

int64_t CProfilerTestResult::getMeasuredValue(Stats::EProfilerStatisticsSectionId scope,
                                              Time::EProfilerTimeSectionId time) const
{
    // Checked before the arguments, so without a result even an unknown scope raises this
    // exception, which names the area.
    if (!m_isResultSet)
        throw VELM_EXC(IllegalStateException,
                       "Can not return measured value, because there was no results for this "
                       "profiler area!")
            .addData("areaName", m_expected->getAreaName())
            .addData("areaValue", m_expected->getAreaValue());
    const STimeKind *kind = nullptr;
    for (const STimeKind &candidate : TIME_KINDS)
        if (candidate.scope == scope)
            kind = &candidate;
    if (kind == nullptr)
        throw VELM_EXC(IllegalArgumentException, "Unknown CTestProfilerStatistics time scope!")
            .addData("statsId", static_cast<int>(scope));
    const CProfilerStatistics2::STimeStats &times = m_measured.getTimeRef(kind->block);
    // There is no default case: an id outside the list leaves the switch and reaches the exception
    // below it.
    switch (time) {
    case Time::E_SECTION_MIN_TIME:
        return times.min;
    case Time::E_SECTION_MIN_START_TIME:
        return times.minStart;
    case Time::E_SECTION_MIN_END_TIME:
        return times.minEnd;
    case Time::E_SECTION_MAX_TIME:
        return times.max;
    case Time::E_SECTION_MAX_START_TIME:
        return times.maxStart;
    case Time::E_SECTION_MAX_END_TIME:
        return times.maxEnd;
    case Time::E_SECTION_TOTAL_TIME:
        return times.total;
    case Time::E_SECTION_AVERAGE_TIME:
        return times.average;
    }
    throw VELM_EXC(IllegalArgumentException, "Unknown CTestProfilerTime time type!")
        .addData("timeId", static_cast<int>(time));
}

std::string CProfilerTestResult::getMeasuredTime(Stats::EProfilerStatisticsSectionId scope,
                                                 Time::EProfilerTimeSectionId time) const
{
    // Has to come first, because getMeasuredValue raises where this method promises a "/".
    if (!m_isResultSet)
        return "/";
    const int64_t value = getMeasuredValue(scope, time);
    // A stored -1 stands for a value that was not given and is shown as "/", while a measured 0 is
    // shown as "0".
    return value == -1 ? std::string("/") : std::to_string(value);
}

std::string CProfilerTestResult::getMeasuredHits() const
{
    // No result gives "/", which keeps it apart from a measured count of zero, written "0".
    return m_isResultSet ? std::to_string(m_measured.getNumHits()) : std::string("/");
}

// Both bounds are inclusive and an empty one is not checked. With low "10" and high "20", 10 and
// 20 return incoming unchanged, 9 gives ERR_MIN and 21 gives ERR_MAX. A crossed bound is added to
// what incoming already holds: 21 with incoming ERR_MIN gives ERR_BOTH. A value within the limits
// never clears an earlier error.
CProfilerTestResult::ProfilerErrCode CProfilerTestResult::verifyLimits(const std::string &low,
                                                                       const std::string &high,
                                                                       int64_t measured,
                                                                       ProfilerErrCode incoming)
{
    const double value = static_cast<double>(measured);
    if (!low.empty() && value < Time::a2d(low))
        return incoming == ERR_MAX || incoming == ERR_BOTH ? ERR_BOTH : ERR_MIN;
    if (!high.empty() && value > Time::a2d(high))
        return incoming == ERR_MIN || incoming == ERR_BOTH ? ERR_BOTH : ERR_MAX;
    return incoming;
}

void CProfilerTestResult::readLimits(Stats::EProfilerStatisticsSectionId scope,
                                     Time::EProfilerTimeSectionId time, std::string &low,
                                     std::string &high) const
{
    // Reports check every time value of every area several times; a const
    // read of an unset section would build an empty record each time.
    if (m_expected->isSectionEmpty(scope)) {
        // Both strings are emptied because the caller's may hold earlier text, and verifyLimits
        // takes an empty string as no bound.
        low.clear();
        high.clear();
        return;
    }
    CTestProfilerTimeSPtr limits = m_expected->getTime(scope, true);
    // A kind may have limits for some of its times only, so the single time needs its own check
    // after that of the scope.
    if (limits->isSectionEmpty(time)) {
        low.clear();
        high.clear();
        return;
    }
    // Index 0 is the lower bound and 1 the upper.
    low = limits->getTime(time, 0);
    high = limits->getTime(time, 1);
}

CProfilerTestResult::ProfilerErrCode
CProfilerTestResult::validateTime(Stats::EProfilerStatisticsSectionId scope,
                                  Time::EProfilerTimeSectionId time, ProfilerErrCode incoming) const
{
    // The measured value is read before the limits, so a missing result raises even where no limit
    // is set.
    const int64_t measured = getMeasuredValue(scope, time);
    std::string low, high;
    readLimits(scope, time, low, high);
    return verifyLimits(low, high, measured, incoming);
}

CProfilerTestResult::ProfilerErrCode
CProfilerTestResult::validateError(Stats::EProfilerStatisticsSectionId scope,
                                   Time::EProfilerTimeSectionId time) const
{
    // Starting from ERR_NONE makes the verdict that of this single value.
    return validateTime(scope, time, ERR_NONE);
}

CProfilerTestResult::ProfilerErrCode
CProfilerTestResult::validateTimeScopeForAllTimeTypes(Stats::EProfilerStatisticsSectionId scope) const
{
    ProfilerErrCode code = ERR_NONE;
    // Each verdict is the next one's incoming code. If the total time is too low and the maximum
    // too high, the code goes from ERR_MIN to ERR_BOTH and stays there for the remaining times.
    for (Time::EProfilerTimeSectionId time : FOLD_ORDER)
        code = validateTime(scope, time, code);
    return code;
}

CProfilerTestResult::ProfilerErrCode
CProfilerTestResult::validateTimeTypeForAllScopes(Time::EProfilerTimeSectionId time) const
{
    ProfilerErrCode code = ERR_NONE;
    for (const STimeKind &kind : TIME_KINDS)
        code = validateTime(kind.scope, time, code);
    return code;
}

CProfilerTestResult::ProfilerErrCode
CProfilerTestResult::validateAllTimes(ProfilerErrCode startCode) const
{
    // The caller can carry an earlier verdict in: a start of ERR_MAX ends as ERR_MAX or ERR_BOTH,
    // never as ERR_NONE.
    ProfilerErrCode code = startCode;
    for (const STimeKind &kind : TIME_KINDS)
        for (Time::EProfilerTimeSectionId time : FOLD_ORDER)
            code = validateTime(kind.scope, time, code);
    return code;
}

bool CProfilerTestResult::isHitsExpected() const
{
    const std::string low = m_expected->getHits(0);
    // Only a lower bound above zero demands that the area runs: "1" does, while "0" or an upper
    // bound alone does not.
    return !low.empty() && Time::a2d(low) > 0;
}

CProfilerTestResult::ProfilerErrCode CProfilerTestResult::validateHits() const
{
    const std::string low = m_expected->getHits(0);
    const std::string high = m_expected->getHits(1);
    if (low.empty() && high.empty())
        return ERR_NONE;
    if (m_isResultSet)
        return verifyLimits(low, high, static_cast<int64_t>(m_measured.getNumHits()), ERR_NONE);
    // No result means that no hit was seen. A lower bound of "1" is then missed and gives ERR_MIN;
    // an upper bound of "5" alone is kept.
    return isHitsExpected() ? ERR_MIN : ERR_NONE;
}

bool CProfilerTestResult::isError() const
{
    // The times are checked first, so this call needs a measured result even if the hits alone
    // would decide.
    return validateAllTimes(ERR_NONE) != ERR_NONE || validateHits() != ERR_NONE;
}

// Holds one pass over all values, so that the status lines and the rows print the same verdicts
// without reading the limits again.
struct CProfilerTestResult::STimeTable {
    struct SCell {
        std::string low;
        std::string high;
        int64_t measured = 0;
        ProfilerErrCode code = ERR_NONE;
    };
    // By kind as in TIME_KINDS, by time section id.
    SCell cells[NUM_TIME_KINDS][NUM_TIMES];
    // The empty braces set each entry to zero, which is ERR_NONE.
    ProfilerErrCode kindCodes[NUM_TIME_KINDS] = {};
    ProfilerErrCode allCode = ERR_NONE;
};

void CProfilerTestResult::fillTimeTable(STimeTable &table) const
{
    // The verdicts of one kind, and of all, fold as the union of the bounds
    // that were crossed: that is what chaining verifyLimits gives.
    int all = ERR_NONE;
    for (size_t kind = 0; kind < NUM_TIME_KINDS; ++kind) {
        int kindCode = ERR_NONE;
        for (Time::EProfilerTimeSectionId time : FOLD_ORDER) {
            STimeTable::SCell &cell = table.cells[kind][time];
            cell.measured = getMeasuredValue(TIME_KINDS[kind].scope, time);
            readLimits(TIME_KINDS[kind].scope, time, cell.low, cell.high);
            // Judged from ERR_NONE, not from the running code, so that a row shows only the error
            // of its own value.
            cell.code = verifyLimits(cell.low, cell.high, cell.measured, ERR_NONE);
            // The codes work as bits: ERR_MIN (1) in one cell and ERR_MAX (2) in another give 3,
            // which is ERR_BOTH. The result stays within 0 to 3, so the casts back to the enum
            // hold.
            kindCode |= cell.code;
        }
        table.kindCodes[kind] = static_cast<ProfilerErrCode>(kindCode);
        all |= kindCode;
    }
    table.allCode = static_cast<ProfilerErrCode>(all);
}

void CProfilerTestResult::serialize(const IEmitterSPtr &emitter) const
{
    CTestBase::requireEmitter(emitter);
    STimeTable table;
    // Filled before the first write: if it raises for lack of a result, the emitter has received
    // nothing from this call.
    fillTimeTable(table);
    const ProfilerErrCode hitsCode = validateHits();
    // This flag covers times and hits; the one that writeMeasuredResults writes further in covers
    // the times alone.
    emitter->writeMappingPair("isError", table.allCode != ERR_NONE || hitsCode != ERR_NONE);
    for (size_t kind = 0; kind < NUM_TIME_KINDS; ++kind)
        emitter->writeMappingPair(TIME_KINDS[kind].statusKey,
                                  std::string(errCode2Str(table.kindCodes[kind])));
    emitter->writeMappingPair("hitsStatus", std::string(errCode2Str(hitsCode)));
    writeMeasuredResults(emitter, false, &table);
}

void CProfilerTestResult::serializeErrorsOnly(const IEmitterSPtr &emitter) const
{
    CTestBase::requireEmitter(emitter);
    // No table is filled at this point, because that would raise for an area without result, whose
    // missed hits can still be reported.
    writeMeasuredResults(emitter, true, nullptr);
}

void CProfilerTestResult::writeRow(const IEmitterSPtr &emitter, const char *key,
                                   const std::string &low, const std::string &high,
                                   int64_t measured, ProfilerErrCode code) const
{
    emitter->writeString(key);
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    emitter->writeMappingPair("expectedLowerBound", low);
    emitter->writeMappingPair("expectedUpperBound", high);
    // Written as the plain number, without the "/" that getMeasuredTime puts for -1.
    emitter->writeMappingPair("measuredTime", std::to_string(measured));
    emitter->writeMappingPair("result", std::string(errCode2Str(code)));
    emitter->mapEnd();
}

void CProfilerTestResult::writeMeasuredResults(const IEmitterSPtr &emitter, bool isErrorsOnly,
                                               const STimeTable *table) const
{
    if (m_expected->isAreaValueSet())
        emitter->writeMappingPair("specifiedValue", m_expected->getAreaValue());
    emitter->writeString("measuredProfilerResults");
    emitter->sequenceStart(IEmitter::EYAML_ANY_STYLE);
    // The sequence holds a single map, opened before the branch and closed after it, so both
    // branches must leave the emitter at this level.
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    const std::string lowHits = m_expected->getHits(0);
    const std::string highHits = m_expected->getHits(1);
    if (!m_isResultSet && isHitsExpected()) {
        // Without a result only the missing hits can be reported; the row
        // says ERR_MIN because the area was expected to run and did not.
        writeRow(emitter, "hits", lowHits, highHits, 0, verifyLimits(lowHits, highHits, 0, ERR_NONE));
    } else {
        if (!m_isOmitValue)
            emitter->writeMappingPair("measuredValue", static_cast<uint64_t>(m_measured.getAreaValue()));
        // Declared outside the if, because table points into it until the last row of times is
        // written.
        std::unique_ptr<STimeTable> ownTable;
        if (table == nullptr) {
            ownTable = std::make_unique<STimeTable>();
            fillTimeTable(*ownTable);
            table = ownTable.get();
        }
        emitter->writeMappingPair("isError", table->allCode != ERR_NONE);
        for (size_t kind = 0; kind < NUM_TIME_KINDS; ++kind) {
            const char *statusKey = TIME_KINDS[kind].statusKey;
            if (isErrorsOnly && table->kindCodes[kind] == ERR_NONE) {
                // The key stays, with an empty value, so the errors-only form still names all five
                // kinds.
                emitter->writeMappingPair(statusKey, std::string());
                continue;
            }
            emitter->writeString(statusKey);
            emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
            for (const auto &row : ROWS) {
                // Looked up by section id, so the order of ROWS can differ from the order in which
                // the table was filled.
                const STimeTable::SCell &cell = table->cells[kind][row.time];
                // A kind with an error still shortens its good times: if only maxTime fails, the
                // other seven keys get empty strings.
                if (isErrorsOnly && cell.code == ERR_NONE)
                    emitter->writeMappingPair(row.key, std::string());
                else
                    writeRow(emitter, row.key, cell.low, cell.high, cell.measured, cell.code);
            }
            emitter->mapEnd();
        }
        const int64_t hits = static_cast<int64_t>(m_measured.getNumHits());
        // Written in full in both forms, even when the hits are within their limits.
        writeRow(emitter, "hits", lowHits, highHits, hits, verifyLimits(lowHits, highHits, hits, ERR_NONE));
    }
    emitter->mapEnd();
    emitter->sequenceEnd();
}

} // namespace velm
