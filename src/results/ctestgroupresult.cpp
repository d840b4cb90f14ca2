/*
 * Gathers the results of a group's test cases and turns them into counts, coverage totals and a
 * report. addTestResult() classes each new test case as error, failed or passed and updates stored
 * tags as well as temporary sets and maps keyed by function, module and partition.
 * finalizeResults() belongs after the last addTestResult(): it settles the verdicts, writes the
 * counts as tags, calls setCoverage() when there is a coverage controller, and then clears the
 * temporary data. CTestGrpFuncStat carries the counts and coverage figures of one function.
 * toUIString() and serializeReport() present what has been stored.
 */
#include "results/ctestgroupresult.h"

#include <algorithm>
#include <climits>

#include "core/cpath.h"
#include "core/iexception.h"
#include "execution/finalizecoverage.h"
#include "testspec/ctestanalyzer.h"

namespace velm {

const char *const TAG_GROUP_ID = "id";
const char *const TAG_GROUP_DESCRIPTION = "desc";

namespace {

const char *const MSG_FUNCTION_WITHOUT_STATISTICS =
    "No statistics found for function member of group\n- function: ";
const char *const SYSTEM_TEST_NAME = "systemTest";
const char *const TESTED_FUNCTIONS_AREA = "Tested f. only";
const char *const ALL_FUNCTIONS_AREA = "All functions";

// One row of the section tables below: the section number, its YAML key and the kind of value it
// holds. Both classTables() methods loop over such rows, so key and kind of a section are set
// together.
struct SSectionKey {
    int section;
    const char *key;
    CTestObject::ETestObjType type;
};

struct SFailureKind {
    CTestGroupResult::EGroupResultSection section;
    const char *label;
};

// The array order is the order of the labels in getFailedSections(). Each label has to end in a
// comma and a space, because that method cuts the last two characters off the joined text without
// looking at them.
const SFailureKind FAILURE_KINDS[] = {
    {CTestGroupResult::E_FAILED_PRECOND, "Precond., "},
    {CTestGroupResult::E_FAILED_ASSERT, "Expected, "},
    {CTestGroupResult::E_FAILED_COVERAGE, "Coverage, "},
    {CTestGroupResult::E_FAILED_PROFILER_CODE, "Prof. code, "},
    {CTestGroupResult::E_FAILED_PROFILER_DATA, "Prof. data, "},
    {CTestGroupResult::E_FAILED_STUB, "Stub, "},
    {CTestGroupResult::E_FAILED_TEST_POINT, "Test point, "},
    {CTestGroupResult::E_FAILED_STACK_USAGE, "Stack usage, "},
    {CTestGroupResult::E_FAILED_TARGET_EXCEPTIONS, "Target exc., "}};

// An unset tag reads as 0. The parsed number is narrowed to 32 bits, so a stored value outside
// that range does not come back unchanged.
int32_t toInt32(const std::string &text)
{
    return text.empty() ? 0 : static_cast<int32_t>(CUtil::a2l(text));
}

// A name counts as failed only when none of its test cases is in error, and
// as passed only when all passed.
void settleVerdicts(std::set<std::string> &errors, std::set<std::string> &failed,
                    std::set<std::string> &passed)
{
    // Afterwards no name is in more than one set, so the three sizes can be reported side by side.
    // A name found in all three stays only in errors; one found in failed and passed stays only in
    // failed.
    for (const std::string &name : errors) {
        failed.erase(name);
        passed.erase(name);
    }
    for (const std::string &name : failed)
        passed.erase(name);
}

} // namespace

const CTestBase::SClassTables &CTestGrpFuncStat::classTables()
{
    // The static local is built on the first call and shared by later ones, and it outlives the
    // records whose constructors receive the reference.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        const SSectionKey sections[] = {{E_QUAL_FUNC_NAME, "qualFuncName", EYAMLScalar},
                                        {E_TESTS_PASSED, "passedTestCases", EYAMLScalar},
                                        {E_TESTS_FAILED, "failedTestCases", EYAMLScalar},
                                        {E_TESTS_ERROR, "errorTestCases", EYAMLScalar},
                                        {E_CVRG_BYTES_ALL, "cvrgBytesAll", EYAMLScalar},
                                        {E_CVRG_BYTES_EXECUTED, "cvrgBytesExecuted", EYAMLScalar},
                                        {E_CVRG_COND_ALL, "cvrgCondAll", EYAMLScalar},
                                        {E_CVRG_COND_FALSE, "cvrgCondFalse", EYAMLScalar},
                                        {E_CVRG_COND_TRUE, "cvrgCondTrue", EYAMLScalar},
                                        {E_CVRG_COND_BOTH, "cvrgCondBoth", EYAMLScalar},
                                        {E_CVRG_EXECUTION_COUNT, "cvrgExecutionCount", EYAMLScalar}};
        for (const SSectionKey &s : sections) {
            tables.keys[s.section] = CYAMLScalar(s.key);
            tables.types[s.section] = s.type;
        }
    });
    return tables;
}

CTestGrpFuncStat::CTestGrpFuncStat() : CTestGrpFuncStat(CTestBaseSPtr()) {}

// The outcome counters are plain members while test cases are being added.
// CTestGroupResult::finalizeResults() copies them into the E_TESTS_PASSED, E_TESTS_FAILED and
// E_TESTS_ERROR tags, so code in this class result must not expect those tags earlier.
CTestGrpFuncStat::CTestGrpFuncStat(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables()), m_passed(0), m_failed(0), m_error(0)
{
}

CTestGrpFuncStat::~CTestGrpFuncStat() = default;

// Null gives null. A record of another type raises an exception, so callers can tell a missing
// statistic from a wrong one.
CTestGrpFuncStatSPtr CTestGrpFuncStat::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestGrpFuncStatSPtr();
    CTestGrpFuncStatSPtr stat = recordCast<CTestGrpFuncStat>(testBase);
    if (!stat)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBaseSPtr to CTestGrpFuncStatSPtr.");
    return stat;
}

CTestBaseSPtr CTestGrpFuncStat::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestGrpFuncStat>(parent);
}

// Accepts only sections from E_CVRG_BYTES_ALL to E_CVRG_EXECUTION_COUNT, so the coverage values
// have to stay together in the enum. A figure that was never set reads as 0, the same as a
// measured 0.
int64_t CTestGrpFuncStat::getCoverage(ESectionFuncTestStats section)
{
    if (section < E_CVRG_BYTES_ALL || section > E_CVRG_EXECUTION_COUNT)
        throw VELM_EXC(IllegalArgumentException, "Invalid section value for coverage statistics item!")
            .addData("section", static_cast<int>(section));
    const std::string text = getTagValue(section);
    return text.empty() ? 0 : CUtil::a2l(text);
}

// Writes all the coverage tags from a single statistic, so the figures belong together and replace
// earlier ones. They are stored as decimal text, which getCoverage() parses back.
void CTestGrpFuncStat::setCoverage(const CCoverageStatistic2 &statistic)
{
    setTagValue(E_CVRG_BYTES_ALL, std::to_string(statistic.getBytesAll()));
    setTagValue(E_CVRG_BYTES_EXECUTED, std::to_string(statistic.getBytesExecuted()));
    setTagValue(E_CVRG_COND_ALL, std::to_string(statistic.getConditionsAll()));
    setTagValue(E_CVRG_COND_FALSE, std::to_string(statistic.getConditionsFalse()));
    setTagValue(E_CVRG_COND_TRUE, std::to_string(statistic.getConditionsTrue()));
    setTagValue(E_CVRG_COND_BOTH, std::to_string(statistic.getConditionsBoth()));
    setTagValue(E_CVRG_EXECUTION_COUNT, std::to_string(statistic.getExecutionCount()));
}

const CTestBase::SClassTables &CTestGroupResult::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        const SSectionKey sections[] = {
            {E_NO_OF_TEST_CASES_IN_GROUP, "noOfTestCasesInGroup", EYAMLScalar},
            {E_NO_OF_FUNCTIONS_IN_GROUP, "noOfFunctionsInGroup", EYAMLScalar},
            {E_NO_OF_MODULES_IN_GROUP, "noOfModulesInGroup", EYAMLScalar},
            {E_NO_OF_PARTITIONS_IN_GROUP, "noOfPartitionsInGroup", EYAMLScalar},
            {E_EXCEPTION_MSG, "exception", EYAMLScalar},
            {E_PASSED_TCS, "passedTestCases", EYAMLScalar},
            {E_FAILED_TCS, "failedTestCases", EYAMLScalar},
            {E_ERROR_TCS, "errorTestCases", EYAMLScalar},
            {E_PASSED_FUNCTIONS, "passedFunctions", EYAMLScalar},
            {E_FAILED_FUNCTIONS, "failedFunctions", EYAMLScalar},
            {E_ERROR_FUNCTIONS, "errorFunctions", EYAMLScalar},
            {E_PASSED_MODULES, "passedModules", EYAMLScalar},
            {E_FAILED_MODULES, "failedModules", EYAMLScalar},
            {E_ERROR_MODULES, "errorModules", EYAMLScalar},
            {E_PASSED_PARTITIONS, "passedPartitions", EYAMLScalar},
            {E_FAILED_PARTITIONS, "failedPartitions", EYAMLScalar},
            {E_ERROR_PARTITIONS, "errorPartitions", EYAMLScalar},
            {E_FAILED_PRECOND, "failedPrecond", EYAMLScalar},
            {E_FAILED_ASSERT, "failedAssert", EYAMLScalar},
            {E_FAILED_COVERAGE, "failedCoverage", EYAMLScalar},
            {E_FAILED_PROFILER_CODE, "failedProfilerCode", EYAMLScalar},
            {E_FAILED_PROFILER_DATA, "failedProfilerData", EYAMLScalar},
            {E_FAILED_STUB, "failedStub", EYAMLScalar},
            {E_FAILED_TEST_POINT, "failedTestPoint", EYAMLScalar},
            {E_FAILED_STACK_USAGE, "failedStackUsage", EYAMLScalar},
            {E_FAILED_TARGET_EXCEPTIONS, "failedTargetExecptions", EYAMLScalar},
            {E_SECTION_RESULT_COMMENT, "resultComment", EYAMLScalar},
            {E_SECTION_DEFAULT_DOWNLOAD_FILE, "defaultDownloadFile", EYAMLScalar},
            {E_SECTION_STACK_USAGE_RESULTS, "stackUsage", ETestBase},
            {E_SECTION_DIAGRAMS, "diagrams", EYAMLSeqence},
            {E_MIN_TCS_FOR_FUNCTION, "minTestCasesForFunc", EYAMLScalar},
            {E_AVG_TCS_FOR_FUNCTION, "avgTestCasesForFunc", EYAMLScalar},
            {E_MAX_TCS_FOR_FUNCTION, "maxTestCasesForFunc", EYAMLScalar},
            {E_FUNCTIONS_W_TEST_CASES, "funcsWTestCases", EYAMLScalar},
            {E_MODULES_W_TEST_CASES, "modulesWTestCases", EYAMLScalar},
            {E_PARTITIONS_W_TEST_CASES, "partitionsWTestCases", EYAMLScalar},
            {E_SCRIPT_ERRORS, "scriptErrors", EYAMLMap},
            {E_SCRIPT_OUTPUT, "scriptOutput", EYAMLMap},
            {E_TCS_PER_MODULE, "testCasesPerModule", EYAMLMap},
            {E_TCS_PER_PARTITION, "testCasesPerPartition", EYAMLMap},
            {E_CVRG_DOCUMENT, "analyzerFile", EYAMLScalar},
            {E_CVRG_EXPORT_FILE, "cvrgExportFile", EYAMLScalar},
            {E_CVRG_STAT_FOR_ALL_ITEMS, "coverageAll", ETestBase},
            {E_CVRG_STAT_FOR_TESTED_ITEMS, "coverageTestedOnly", ETestBase},
            {E_FUNC_STATS, "funcStats", ETestBaseList}};
        for (const SSectionKey &s : sections) {
            tables.keys[s.section] = CYAMLScalar(s.key);
            tables.types[s.section] = s.type;
        }
        // Reserved: a key without a kind, so that every access to it is
        // refused instead of storing something nothing reads.
        tables.keys[E_SRC_LINE_CVRG] = CYAMLScalar("srcLineCoverage");
    });
    return tables;
}

CTestGroupResult::CTestGroupResult() : CTestGroupResult(CTestBaseSPtr()) {}

CTestGroupResult::CTestGroupResult(const CTestBaseSPtr &parent)
    : CTestResultBase(parent, classTables()), m_isChildGroupError(false)
{
    init();
}

// Delegating first means the counters already stand at "0" when the exception text is stored.
CTestGroupResult::CTestGroupResult(const CTestBaseSPtr &parent, const std::string &exceptionText)
    : CTestGroupResult(parent)
{
    setTagValue(E_EXCEPTION_MSG, exceptionText);
}

CTestGroupResult::~CTestGroupResult() = default;

// Gives the test case counters an explicit "0", so a group without results shows zeros instead of
// empty values. The other counters stay unset and getIntValue() reads them as 0.
// E_PASSED_FUNCTIONS must stay unset here, because hasResults() takes any text in it as a sign of
// results.
void CTestGroupResult::init()
{
    setTagValue(E_PASSED_TCS, "0");
    setTagValue(E_FAILED_TCS, "0");
    setTagValue(E_ERROR_TCS, "0");
}

// Null gives null; a record of another type raises IllegalArgumentException.
CTestGroupResultSPtr CTestGroupResult::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestGroupResultSPtr();
    CTestGroupResultSPtr result = recordCast<CTestGroupResult>(testBase);
    if (!result)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBaseSPtr to CTestGroupResultSPtr.");
    return result;
}

CTestBaseSPtr CTestGroupResult::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestGroupResult>(parent);
}

// Creates the child record of a section with this group as parent. The method is const but the
// children take a non-const parent pointer, hence the const cast. The group has to be held by a
// shared pointer, and a section without a case here raises IllegalStateException.
CTestBaseSPtr CTestGroupResult::createTestBase(int section, size_t) const
{
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    case E_CVRG_STAT_FOR_ALL_ITEMS:
    case E_CVRG_STAT_FOR_TESTED_ITEMS:
        return std::make_shared<CTestCoverageResult>(self);
    case E_FUNC_STATS:
        return std::make_shared<CTestGrpFuncStat>(self);
    default:
        throw VELM_EXC(IllegalStateException, std::string("Can not create section in ") + VELM_FUNC + "!")
            .addData("section", section);
    }
}

// ---- predicates and access

bool CTestGroupResult::isError()
{
    // Covers only the group's own problems. Failing test cases are left to
    // isErrorInChildTestCases(), and serializeReport() joins both answers in "isGroupError".
    return getCoverageResultForAllCode(true)->isError() || getCoverageResultForTestedCode(true)->isError() ||
           isException() || isScriptError();
}

bool CTestGroupResult::isScriptError(const std::string &scriptSection)
{
    return containsMapEntry(E_SCRIPT_ERRORS, scriptSection);
}

// True as soon as one script section has an error entry, while the overload with an argument asks
// about that section alone.
bool CTestGroupResult::isScriptError()
{
    return !isSectionEmpty(E_SCRIPT_ERRORS);
}

std::string CTestGroupResult::getScriptError(const std::string &scriptSection)
{
    return getTagValueOrDefault(E_SCRIPT_ERRORS, scriptSection);
}

std::string CTestGroupResult::getScriptOutput(const std::string &scriptSection)
{
    return getTagValueOrDefault(E_SCRIPT_OUTPUT, scriptSection);
}

void CTestGroupResult::appendScriptError(const std::string &scriptSection, const std::string &text)
{
    appendTagValue(E_SCRIPT_ERRORS, scriptSection, text);
}

void CTestGroupResult::appendScriptOutput(const std::string &scriptSection, const std::string &text)
{
    appendTagValue(E_SCRIPT_OUTPUT, scriptSection, text);
}

int CTestGroupResult::getIntValue(EGroupResultSection section)
{
    return toInt32(getTagValue(section));
}

// Failed test cases and those in error are counted in separate sections, so both are needed: 0 in
// error and 2 failed give 2 > 0, which is true.
bool CTestGroupResult::isErrorInChildTestCases()
{
    return getIntValue(E_ERROR_TCS) + getIntValue(E_FAILED_TCS) > 0;
}

CTestCoverageResultSPtr CTestGroupResult::getCoverageResultForAllCode(bool isConst)
{
    return CTestCoverageResult::cast(getTestBase(E_CVRG_STAT_FOR_ALL_ITEMS, isConst));
}

CTestCoverageResultSPtr CTestGroupResult::getCoverageResultForTestedCode(bool isConst)
{
    return CTestCoverageResult::cast(getTestBase(E_CVRG_STAT_FOR_TESTED_ITEMS, isConst));
}

CStackUsageResultSPtr CTestGroupResult::getStackUsageResult(bool isConst)
{
    return CStackUsageResult::cast(getTestBase(E_SECTION_STACK_USAGE_RESULTS, isConst));
}

CTestBaseListSPtr CTestGroupResult::getFunctionStatList(bool isConst)
{
    return getTestBaseList(E_FUNC_STATS, isConst);
}

// Before finalizing, the set of counted test cases answers the question. clearTempData() empties
// that set, and from then on the stored number of passed functions answers it. The text is checked
// for being empty, not for its value, so "0" still means that there are results.
bool CTestGroupResult::hasResults()
{
    return !m_countedTestCases.empty() || !getTagValue(E_PASSED_FUNCTIONS).empty();
}

// ---- texts

std::string CTestGroupResult::getFailedSections()
{
    std::string text;
    // With one failed precondition and two failed stub checks the loop builds "Precond., Stub, ".
    // The counts themselves do not appear, only the kinds that are above 0.
    for (const SFailureKind &kind : FAILURE_KINDS)
        if (getIntValue(kind.section) > 0)
            text += kind.label;
    // Drops the last separator, which leaves "Precond., Stub". The check is needed because size()
    // - 2 would wrap round to a huge number for an empty text.
    if (!text.empty())
        text.resize(text.size() - 2);
    return text;
}

// Describes only the group's own problems, so a group whose sole trouble is failed test cases
// gives an empty text.
std::string CTestGroupResult::toUIString()
{
    std::string text;
    if (isException())
        text += "Exception was thrown:\n    " + getExceptionString();
    // isError() is also true for an exception or a script error alone, so each part is asked again
    // before its heading is written.
    if (isError()) {
        CTestCoverageResultSPtr allCode = getCoverageResultForAllCode(true);
        if (allCode->isError())
            text += "Code coverage errors for all code in group!\n" + allCode->toString();
        CTestCoverageResultSPtr testedCode = getCoverageResultForTestedCode(true);
        if (testedCode->isError())
            text += "Code coverage errors for tested code!\n" + testedCode->toString();
        if (isScriptError())
            text += "Script results:\n" + scriptResultsText(E_SCRIPT_OUTPUT, E_SCRIPT_ERRORS);
    }
    return text;
}

void CTestGroupResult::serializeReport(const IEmitterSPtr &emitter)
{
    requireEmitter(emitter);
    // The outer map has the single key "groupResult" and the inner one is its value, which is why
    // two mapEnd() calls close the report.
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    emitter->writeString("groupResult");
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);

    // The cast gives null when there is no parent or the parent is not a CTestGroup. The report is
    // still written then, without id, description and filter.
    CTestGroupSPtr group = std::dynamic_pointer_cast<CTestGroup>(getParent());
    if (group) {
        emitter->writeMappingPair(TAG_GROUP_ID, group->getId());
        emitter->writeMappingPair(TAG_GROUP_DESCRIPTION, group->getDescription());
    }
    emitter->writeMappingPair("resultComment", getResultComment());
    emitter->writeMappingPair("isGroupError", isError() || isErrorInChildTestCases());
    emitter->writeMappingPair("isGroupException", isException());
    emitter->writeMappingPair("failedSections", getFailedSections());
    if (group) {
        CTestFilterSPtr filter = group->getFilter(true);
        if (!filter->isEmpty()) {
            emitter->writeString("filter");
            filter->serialize(emitter);
        }
    }
    // The key has to come directly before serialize(), whose output becomes its value.
    emitter->writeString("resultData");
    serialize(emitter);

    emitter->mapEnd();
    emitter->mapEnd();
}

// ---- collecting and computing

void CTestGroupResult::incSection(EGroupResultSection section)
{
    // The value is widened to 64 bits before 1 is added, so the addition cannot overflow an int.
    // An unset section counts as 0, so the first call stores "1".
    setTagValue(section, std::to_string(static_cast<int64_t>(getIntValue(section)) + 1));
}

// Finds the statistic of a function or creates one with zero counts. The subscript inserts an
// empty pointer for a new name, and through the reference the new record lands directly in the
// map. The group becomes the parent, so it must be held by a shared pointer.
CTestGrpFuncStatSPtr CTestGroupResult::funcStat(const std::string &qualFuncName)
{
    CTestGrpFuncStatSPtr &stat = m_funcStats[qualFuncName];
    if (!stat) {
        stat = std::make_shared<CTestGrpFuncStat>(shared_from_this());
        stat->setTagValue(CTestGrpFuncStat::E_QUAL_FUNC_NAME, qualFuncName);
    }
    return stat;
}

void CTestGroupResult::addTestResult(const CTestSpecificationSPtr &testSpec, const CTestResultSPtr &result)
{
    requireRecord(testSpec, "testSpec");
    requireRecord(result, "result");
    CTestSpecificationSPtr resultSpec = result->getTestSpecification();
    // This check comes before testSpec is marked as counted, so a result rejected here does not
    // block a later, complete result for the same test case.
    if (!resultSpec)
        throw VELM_EXC(IllegalArgumentException, "The test result has no test specification!")
            .addData("testId", testSpec->getTestId());
    // A test case counts once. A second result for the same testSpec is ignored and neither raises
    // the counters nor changes the first verdict.
    if (!m_countedTestCases.insert(testSpec).second)
        return;

    std::string functionName, moduleName, partitionName;
    if (resultSpec->getTestScope() == CTestSpecification::E_UNIT_TEST) {
        std::string coreId, function, testId;
        StrVector tags;
        resultSpec->getMergedFilterInfo(coreId, partitionName, moduleName, function, testId, tags);
        // This name is the key of the function statistics and verdict sets. finalizeResults() and
        // setCoverage() look up the same map with names from the filter controller, so both
        // sources have to use the same format.
        functionName = CUtil::getQualifiedName(moduleName, function, partitionName);
    } else {
        // A test that is not a unit test has no function to be booked under. Its test id makes the
        // name distinct, so id T1 gives "#systemTest: T1,,", while all such tests share one module
        // and one partition name.
        functionName = std::string("#") + SYSTEM_TEST_NAME + ": " + resultSpec->getTestId() + ",,";
        moduleName = SYSTEM_TEST_NAME;
        partitionName = SYSTEM_TEST_NAME;
    }
    CTestGrpFuncStatSPtr stat = funcStat(functionName);
    // Counted before the verdict is looked at, so the totals per module and partition include test
    // cases of every outcome.
    ++m_testCasesPerModule[moduleName];
    ++m_testCasesPerPartition[partitionName];

    // The exception is tested first: a test case with an exception counts as an error only, even
    // if checks failed as well, and adds nothing to the failure kinds.
    if (result->isException()) {
        incSection(E_ERROR_TCS);
        stat->incError();
        m_errorFunctions.insert(functionName);
        m_errorModules.insert(moduleName);
        m_errorPartitions.insert(partitionName);
    } else if (result->isError()) {
        incSection(E_FAILED_TCS);
        stat->incFailed();
        m_failedFunctions.insert(functionName);
        m_failedModules.insert(moduleName);
        m_failedPartitions.insert(partitionName);
        // The kinds are independent of each other. A test case that fails both an assert and a
        // stub check adds 1 to E_FAILED_TCS, 1 to E_FAILED_ASSERT and 1 to E_FAILED_STUB, so the
        // kinds can add up to more than the failed test cases.
        const struct {
            bool isFailed;
            EGroupResultSection section;
        } kinds[] = {{result->isPreConditionError(), E_FAILED_PRECOND},
                     {result->isExpressionError(), E_FAILED_ASSERT},
                     {result->isCodeCoverageError(), E_FAILED_COVERAGE},
                     {result->isProfilerCodeError(), E_FAILED_PROFILER_CODE},
                     {result->isProfilerDataError(), E_FAILED_PROFILER_DATA},
                     {result->isStubError(), E_FAILED_STUB},
                     {result->isTestPointError(), E_FAILED_TEST_POINT},
                     {result->isStackUsageError(), E_FAILED_STACK_USAGE},
                     {result->isTargetExceptionError(), E_FAILED_TARGET_EXCEPTIONS}};
        for (const auto &kind : kinds)
            if (kind.isFailed)
                incSection(kind.section);
    } else {
        incSection(E_PASSED_TCS);
        stat->incPassed();
        m_passedFunctions.insert(functionName);
        m_passedModules.insert(moduleName);
        m_passedPartitions.insert(partitionName);
    }

    // Remembers the analyzer files that setCoverage() passes on for merging. This happens for
    // every verdict, but only for run mode M_START, and the set keeps a shared file name once.
    if (resultSpec->getAnalyzer(true)->getRunMode() == CTestAnalyzer::M_START)
        m_analyzerFiles.insert(result->getAnalyzerFileName());
}

void CTestGroupResult::finalizeResults(const CTestFilterControllerSPtr &filterCtrl, const CTestGroupSPtr &group,
                                       const CTestHostVarsSPtr &hostVars,
                                       const CCoverageController2SPtr &coverageCtrl,
                                       const std::string &analyzerFileName)
{
    // Without counted test cases nothing is written and the other arguments are not even checked.
    // A repeated call after a completed one also ends here, because clearTempData() has emptied
    // the set.
    if (m_countedTestCases.empty())
        return;
    requireRecord(group, "group");
    if (!filterCtrl)
        VELM_THROW(IllegalArgumentException, "A filter controller is required, but the pointer is empty!");

    setTagValue(E_NO_OF_TEST_CASES_IN_GROUP, std::to_string(group->getNoOfTestCasesInGroup()));

    StrSet usedPartitions, usedModules, usedFunctions;
    filterCtrl->countTestCasesInGroup(group, usedPartitions, usedModules, usedFunctions);
    setTagValue(E_FUNCTIONS_W_TEST_CASES, std::to_string(usedFunctions.size()));
    setTagValue(E_MODULES_W_TEST_CASES, std::to_string(usedModules.size()));
    setTagValue(E_PARTITIONS_W_TEST_CASES, std::to_string(usedPartitions.size()));

    // Has to run before the sizes are read below. A function with three passed test cases and one
    // failed is in two sets until now and would be counted as both passed and failed.
    settleVerdicts(m_errorFunctions, m_failedFunctions, m_passedFunctions);
    settleVerdicts(m_errorModules, m_failedModules, m_passedModules);
    settleVerdicts(m_errorPartitions, m_failedPartitions, m_passedPartitions);
    const struct {
        EGroupResultSection section;
        size_t count;
    } verdicts[] = {{E_PASSED_FUNCTIONS, m_passedFunctions.size()},   {E_FAILED_FUNCTIONS, m_failedFunctions.size()},
                    {E_ERROR_FUNCTIONS, m_errorFunctions.size()},     {E_PASSED_MODULES, m_passedModules.size()},
                    {E_FAILED_MODULES, m_failedModules.size()},       {E_ERROR_MODULES, m_errorModules.size()},
                    {E_PASSED_PARTITIONS, m_passedPartitions.size()}, {E_FAILED_PARTITIONS, m_failedPartitions.size()},
                    {E_ERROR_PARTITIONS, m_errorPartitions.size()}};
    for (const auto &verdict : verdicts)
        setTagValue(verdict.section, std::to_string(verdict.count));

    StrVector partitions, modules, functions;
    filterCtrl->getTestItemsForFilter(group, partitions, modules, functions);
    // Ensures that each function the filter controller returns has a statistic. A function without
    // test cases is then listed with zeros and brings the minimum down to 0, so this must come
    // before the loop over m_funcStats.
    for (const std::string &function : functions)
        funcStat(function);

    // Starting at INT_MAX lets the first entry set the minimum. Functions with 2, 5 and 0 test
    // cases end with fewest 0, most 5 and total 7.
    int fewest = INT_MAX;
    int most = 0;
    int64_t total = 0;
    CTestBaseListSPtr statList = getFunctionStatList(false);
    for (const auto &entry : m_funcStats) {
        CTestGrpFuncStat &stat = *entry.second;
        const int testCases = stat.getNoOfTestCases();
        fewest = std::min(fewest, testCases);
        most = std::max(most, testCases);
        total += testCases;
        // From here on the outcome counts exist as tags of the statistic and no longer only as
        // members.
        stat.setTagValue(CTestGrpFuncStat::E_TESTS_PASSED, std::to_string(stat.getPassed()));
        stat.setTagValue(CTestGrpFuncStat::E_TESTS_FAILED, std::to_string(stat.getFailed()));
        stat.setTagValue(CTestGrpFuncStat::E_TESTS_ERROR, std::to_string(stat.getError()));
        statList->add(-1, entry.second);
    }
    for (const auto &entry : m_testCasesPerModule)
        setTagValue(E_TCS_PER_MODULE, entry.first, std::to_string(entry.second));
    for (const auto &entry : m_testCasesPerPartition)
        setTagValue(E_TCS_PER_PARTITION, entry.first, std::to_string(entry.second));

    setTagValue(E_NO_OF_FUNCTIONS_IN_GROUP, std::to_string(functions.size()));
    setTagValue(E_NO_OF_MODULES_IN_GROUP, std::to_string(modules.size()));
    setTagValue(E_NO_OF_PARTITIONS_IN_GROUP, std::to_string(partitions.size()));

    setTagValue(E_MIN_TCS_FOR_FUNCTION, std::to_string(m_funcStats.size() < functions.size() ? 0 : fewest));
    setTagValue(E_MAX_TCS_FOR_FUNCTION, std::to_string(most));
    // "-1" marks a group without functions and avoids a division by zero. Dividing as double keeps
    // the fraction: 7 test cases over 2 functions are 3.5, not 3.
    setTagValue(E_AVG_TCS_FOR_FUNCTION,
                functions.empty() ? std::string("-1")
                                  : CUtil::d2a(static_cast<double>(total) / static_cast<double>(functions.size())));

    // Coverage is optional. setCoverage() asks funcStat() which functions have test cases, so it
    // has to run before clearTempData(); with an empty map every function would look untested. The
    // analyzer file name is stored even when setCoverage() finds no data.
    if (coverageCtrl) {
        setCoverage(functions, group, hostVars, coverageCtrl);
        setTagValue(E_CVRG_DOCUMENT, analyzerFileName);
    }
    clearTempData();
}

void CTestGroupResult::setCoverage(const StrVector &functions, const CTestGroupSPtr &group,
                                   const CTestHostVarsSPtr &hostVars, const CCoverageController2SPtr &coverageCtrl)
{
    // Checked here and not in finalizeResults(), so host variables may be null as long as there is
    // no coverage controller.
    if (!hostVars)
        VELM_THROW(IllegalArgumentException, "Host variables are required for group coverage, but the pointer is empty!");
    const StrVector mergeList(m_analyzerFiles.begin(), m_analyzerFiles.end());
    CTestAnalyzerCoverageSPtr exportConfig = group->getCoverageExportConfig(true);
    // Both variables must be set before replaceHostVars(), so that the export file name can refer
    // to the current group and core.
    hostVars->setValue(CTestHostVars::RESERVED_GROUP_ID, group->getId());
    hostVars->setValue(CTestHostVars::RESERVED_CORE_ID, group->getFilter(true)->getCoreId());
    const std::string exportFileName = hostVars->replaceHostVars(exportConfig->getExportFileName());

    CCoverageController2SPtr document = coverageCtrl;
    CCoverageData2SPtr data = finalizeCoverage(document, exportConfig, exportFileName, mergeList, true, true,
                                               group->getId(), std::string(), std::string());
    // Without data the export file name, the measured totals and the expected percentages all stay
    // unset.
    if (!data)
        return;

    auto allCode = std::make_shared<CCoverageStatistic2>(CCoverageStatistic2::EFunction);
    auto testedCode = std::make_shared<CCoverageStatistic2>(CCoverageStatistic2::EFunction);
    for (const std::string &function : functions) {
        std::string module, name, signature, partition;
        CUtil::parseQualifiedFuncName(function, module, name, signature, partition);
        std::string folder, fileName, baseName, extension;
        CPath::splitPath(module, folder, fileName, baseName, extension);
        // A module name without a folder part is looked up under the current directory, since
        // getStatistic() is given the folder separately from the file name.
        if (folder.empty())
            folder = ".";
        CCoverageStatistic2SPtr measured = data->getStatistic(partition, folder, fileName, name + signature);
        // A function without a statistic does not stop the others; it is left out of both totals.
        // Its message is stored only if the group has no exception yet, so an earlier text is not
        // overwritten.
        if (!measured) {
            if (!isException())
                setTagValue(E_EXCEPTION_MSG, MSG_FUNCTION_WITHOUT_STATISTICS + function);
            continue;
        }
        CTestGrpFuncStatSPtr stat = funcStat(function);
        // allCode takes every function that has a statistic, testedCode only those with at least
        // one test case. The two therefore differ exactly by the measured functions nobody tested.
        allCode->addStatItems(measured);
        if (stat->getNoOfTestCases() > 0)
            testedCode->addStatItems(measured);
        stat->setCoverage(*measured);
    }

    setTagValue(E_CVRG_EXPORT_FILE, exportFileName);
    CTestCoverageResultSPtr testedResult = getCoverageResultForTestedCode(false);
    testedResult->setMeasuredResults(*testedCode);
    CTestCoverageResultSPtr allResult = getCoverageResultForAllCode(false);
    allResult->setMeasuredResults(*allCode);

    // The expected values go into new records, so the area label set as function name is put on
    // these and not on the group's own settings. Each is stored beside the measured totals of the
    // same area, giving the coverage result both sides to compare.
    auto testedExpected = std::make_shared<CTestCoverageStatistics>();
    testedExpected->assign(group->getCoverageStatForTestCasesOnly(true));
    testedExpected->setFunctionName(TESTED_FUNCTIONS_AREA);
    testedResult->setSectionValue(CTestCoverageResult::E_SECTION_COVERAGE_STATS_EXPECTED, testedExpected);
    auto allExpected = std::make_shared<CTestCoverageStatistics>();
    allExpected->assign(group->getCoverageStatForAllCodeInGroup(true));
    allExpected->setFunctionName(ALL_FUNCTIONS_AREA);
    allResult->setSectionValue(CTestCoverageResult::E_SECTION_COVERAGE_STATS_EXPECTED, allExpected);
}

// Drops only what was needed for counting; the stored tags stay. Emptying m_countedTestCases is
// also what makes a repeated finalizeResults() return at once.
void CTestGroupResult::clearTempData()
{
    m_countedTestCases.clear();
    for (std::set<std::string> *names : {&m_errorFunctions, &m_failedFunctions, &m_passedFunctions, &m_errorModules,
                                         &m_failedModules, &m_passedModules, &m_errorPartitions, &m_failedPartitions,
                                         &m_passedPartitions, &m_analyzerFiles})
        names->clear();
    m_funcStats.clear();
    m_testCasesPerModule.clear();
    m_testCasesPerPartition.clear();
}

} // namespace velm
