/*
 * Keeps what a test reported in tagged sections and plain members and works out from them whether
 * the test failed. The section table fixes the key and kind of a section, and createTestBase makes
 * the part object that fits it. The add and set methods fill the sections, while
 * setAnalyzerResults takes over the analyzer maps and caches three error flags. The other
 * predicates read the sections anew at each call, so they follow later additions, and isError
 * joins them with the cached flags. Whether a target exception is an error depends on the
 * specification held at the time of the question.
 */
#include "results/ctestresult.h"

#include "core/iexception.h"
#include "testspec/ctestassert.h"
#include "testspec/ctestfunction.h"

namespace velm {

// Stored by setTargetException as the target exception text when the expected exception stayed
// out.
const char *const CTestResult::EXPECTED_EXCEPTION_NOT_THROWN =
    "Exception was expected but not thrown!";

// The tables are a function-local static, so they are built once, at the first construction of a
// result, and shared by all later ones.
const CTestBase::SClassTables &CTestResult::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        // Each row is stored under its own section number, so the order of the rows does not
        // matter. The rows of type ETestBase and ETestBaseList are the sections for which
        // createTestBase has a case; a new section of these types needs both.
        const struct {
            int section;
            const char *key;
            ETestObjType type;
        } sections[] = {{E_SECTION_RESULT_COMMENT, "resultComment", EYAMLScalar},
                        {E_SECTION_DEFAULT_DOWNLOAD_FILE, "defaultDownloadFile", EYAMLScalar},
                        {E_SECTION_STUB_RESULTS, "stubResults", ETestBaseList},
                        {E_SECTION_TEST_POINT_RESULTS, "testPoints", ETestBaseList},
                        {E_SECTION_STACK_USAGE_RESULTS, "stackUsage", ETestBase},
                        {E_SECTION_TARGET_EXCEPTION, "isTargetException", EYAMLBool},
                        {E_SECTION_PRE_CONDITION, "preConditionResults", ETestBaseList},
                        {E_SECTION_ASSERT, "assertResults", ETestBaseList},
                        {E_SECTION_LOG, "log", ETestBase},
                        {E_SECTION_DRY_RUN_ASSIGNMENTS, "dryRunAssignments", EYAMLMap},
                        {E_SECTION_DIAGRAMS, "diagrams", EYAMLSeqence},
                        {E_SECTION_SCRIPT_ERRORS, "scriptErrors", EYAMLMap},
                        {E_SECTION_SCRIPT_OUTPUT, "scriptOutput", EYAMLMap}};
        for (const auto &s : sections) {
            tables.keys[s.section] = CYAMLScalar(s.key);
            tables.types[s.section] = s.type;
        }
    });
    return tables;
}

// Passes an empty exception string on, so the result starts without an exception.
CTestResult::CTestResult(const CTestSpecificationSPtr &testSpec)
    : CTestResult(testSpec, std::string())
{
}

// The base gets an empty parent; the specification is held in a member instead. The three analyzer
// flags start as false and change only in setAnalyzerResults.
CTestResult::CTestResult(const CTestSpecificationSPtr &testSpec, const std::string &exceptionString)
    : CTestResultBase(CTestBaseSPtr(), classTables()), m_testSpec(testSpec),
      m_exceptionString(exceptionString), m_isCoverageError(false), m_isProfilerCodeError(false),
      m_isProfilerDataError(false)
{
}

CTestResult::~CTestResult() = default;

CTestResultSPtr CTestResult::cast(const CTestBaseSPtr &testBase)
{
    // Tested before the cast, because an empty pointer after it means a record of another class
    // and raises.
    if (!testBase)
        return CTestResultSPtr();
    CTestResultSPtr result = recordCast<CTestResult>(testBase);
    if (!result)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestResult.");
    return result;
}

// The parent is taken as the specification. The text passed along is not empty, so the new
// instance reports isException, and with it isError, until setExceptionString is called with an
// empty text.
CTestBaseSPtr CTestResult::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestResult>(CTestSpecification::cast(parent),
                                         std::string("Empty test result instantiated in ") +
                                             VELM_FUNC);
}

// Makes the empty part for a section that holds part objects, with this result as its parent.
// Stubs and test points share one class, and so do preconditions and asserts; a scalar, map or
// sequence section raises.
CTestBaseSPtr CTestResult::createTestBase(int section, size_t) const
{
    // shared_from_this needs a result that is already owned by a shared pointer, so this cannot
    // work on a result on the stack or from within the constructor. The const is dropped because
    // the parts are given a pointer to a changeable parent.
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    case E_SECTION_STUB_RESULTS:
    case E_SECTION_TEST_POINT_RESULTS:
        return std::make_shared<CTestPointResult>(self);
    case E_SECTION_STACK_USAGE_RESULTS:
        return std::make_shared<CStackUsageResult>(self);
    case E_SECTION_PRE_CONDITION:
    case E_SECTION_ASSERT:
        return std::make_shared<CTestExprResult>(self);
    case E_SECTION_LOG:
        return std::make_shared<CLogResult>(self);
    default:
        throw VELM_EXC(IllegalStateException,
                       std::string("Can not create section in ") + VELM_FUNC +
                           "! Invalid section ID!")
            .addData("section", section);
    }
}

std::string CTestResult::getTestId() const
{
    return m_testSpec ? m_testSpec->getTestId() : std::string();
}

std::string CTestResult::getFunction() const
{
    return m_testSpec ? m_testSpec->getFunctionUnderTest(true)->getName() : std::string();
}

// ---- target exception

bool CTestResult::expectsException()
{
    // A const read: a specification without an assert section expects
    // nothing, and a shared or const specification is not changed.
    return m_testSpec && m_testSpec->getAssert(true)->isExpectException() == E_TRUE;
}

void CTestResult::setTargetException(bool isThrown)
{
    // The flag is recorded in either case. The text is replaced only when an expected exception
    // did not come; otherwise it stays as setTargetExceptionStr or an earlier call left it.
    setBoolTagValue(E_SECTION_TARGET_EXCEPTION, isThrown ? E_TRUE : E_FALSE);
    if (!isThrown && expectsException())
        m_targetExceptionString = EXPECTED_EXCEPTION_NOT_THROWN;
}

bool CTestResult::isTargetExceptionError()
{
    // An error is a mismatch in either direction: thrown but not expected, or expected but not
    // thrown. Thrown and expected gives true != true, which is no error.
    return isTargetException() != expectsException();
}

// ---- parts

CLogResultSPtr CTestResult::getLogResult(bool isConst)
{
    return CLogResult::cast(getTestBase(E_SECTION_LOG, isConst));
}

CStackUsageResultSPtr CTestResult::getStackUsageResult(bool isConst)
{
    return CStackUsageResult::cast(getTestBase(E_SECTION_STACK_USAGE_RESULTS, isConst));
}

void CTestResult::setStackUsageResult(const CStackUsageResultSPtr &stackUsage)
{
    setSectionValue(E_SECTION_STACK_USAGE_RESULTS, stackUsage);
}

void CTestResult::addExprResult(ETestResultSection section, const CTestExprResultSPtr &exprResult)
{
    // Checked before the list is fetched for writing, so a wrong section leaves the result
    // unchanged. isAnyExprError and diffsToUIString cast the elements of these two sections to
    // expression results.
    if (section != E_SECTION_PRE_CONDITION && section != E_SECTION_ASSERT)
        throw VELM_EXC(IllegalArgumentException,
                       "Expression results belong to the precondition or the assert section only!")
            .addData("section", static_cast<int>(section));
    getTestBaseList(section, false)->add(-1, exprResult);
}

void CTestResult::addStubResult(const CTestPointResultSPtr &stubResult)
{
    getTestBaseList(E_SECTION_STUB_RESULTS, false)->add(-1, stubResult);
}

void CTestResult::addTestPointResult(const CTestPointResultSPtr &testPointResult)
{
    getTestBaseList(E_SECTION_TEST_POINT_RESULTS, false)->add(-1, testPointResult);
}

void CTestResult::addDryRunAssignment(const std::string &variable, const std::string &value)
{
    setTagValue(E_SECTION_DRY_RUN_ASSIGNMENTS, variable, value);
}

void CTestResult::addDiagram(const std::string &fileName)
{
    // The sequence is changed directly and not through a tag setter, so the const check is made
    // here, before the change.
    checkConst();
    getYAMLObj(E_SECTION_DIAGRAMS, false)->getSequence().add(CYAMLScalar(fileName));
}

// ---- analyzer results

void CTestResult::getCoverageResultsWithError(StrCoverageTestResultsMap &results) const
{
    // Whatever the caller's map held is dropped first. The entries put in share their result
    // objects with this result.
    results.clear();
    for (const auto &entry : m_coverageResults)
        if (entry.second && entry.second->isError())
            results.insert(entry);
}

CProfilerTestResultSPtr CTestResult::getProfilerCodeResult(const std::string &areaName) const
{
    // Looked up with find, because the index operator would insert an empty entry for an unknown
    // area and cannot be used on a const map. An unknown area gives an empty pointer.
    auto found = m_profilerCodeResults.find(areaName);
    return found == m_profilerCodeResults.end() ? CProfilerTestResultSPtr() : found->second;
}

CProfilerTestResultSPtr CTestResult::getProfilerDataResult(const std::string &areaName) const
{
    auto found = m_profilerDataResults.find(areaName);
    return found == m_profilerDataResults.end() ? CProfilerTestResultSPtr() : found->second;
}

namespace {

// A map entry without a result would crash every later walk of the map.
template <class Map>
void requireResults(const Map &results, const char *mapName)
{
    // Raises at the first area without a result and names the map and the area in the exception
    // data.
    for (const auto &entry : results)
        if (!entry.second)
            throw VELM_EXC(IllegalArgumentException, "Analyzer result of an area is missing!")
                .addData("map", mapName)
                .addData("area", entry.first);
}

bool anyProfilerError(const StrProfilerTestResultsMap &results)
{
    // Dereferences without a test and so relies on requireResults having passed the map. An area
    // fails by its times or by its hits; the first failing area ends the walk.
    for (const auto &entry : results) {
        const CProfilerTestResult &area = *entry.second;
        if (area.validateAllTimes(CProfilerTestResult::ERR_NONE) != CProfilerTestResult::ERR_NONE ||
            area.validateHits() != CProfilerTestResult::ERR_NONE)
            return true;
    }
    return false;
}

} // namespace

void CTestResult::setAnalyzerResults(const std::string &analyzerFileName,
                                     const std::string &traceExportFileName,
                                     const std::string &coverageExportFileName,
                                     const std::string &profilerExportFileName,
                                     const StrCoverageTestResultsMap &coverageResults,
                                     const StrProfilerTestResultsMap &profilerCodeResults,
                                     const StrProfilerTestResultsMap &profilerDataResults)
{
    // All three maps are checked before the first member is assigned, so a refused map leaves the
    // former names, results and flags in place.
    requireResults(coverageResults, "coverage");
    requireResults(profilerCodeResults, "profilerCode");
    requireResults(profilerDataResults, "profilerData");
    m_analyzerFileName = analyzerFileName;
    m_traceExportFileName = traceExportFileName;
    m_coverageExportFileName = coverageExportFileName;
    m_profilerExportFileName = profilerExportFileName;
    m_coverageResults = coverageResults;
    m_profilerCodeResults = profilerCodeResults;
    m_profilerDataResults = profilerDataResults;

    // Set back first, so that an error of an earlier call does not outlast the new results. The
    // flag is computed once here; a result object changed afterwards does not alter it until the
    // maps are set again.
    m_isCoverageError = false;
    for (const auto &entry : m_coverageResults) {
        if (entry.second->isError()) {
            m_isCoverageError = true;
            break;
        }
    }
    m_isProfilerCodeError = anyProfilerError(m_profilerCodeResults);
    m_isProfilerDataError = anyProfilerError(m_profilerDataResults);
}

// ---- predicates

bool CTestResult::isAnyExprError(ETestResultSection section)
{
    // Read as const, since asking for errors must not change the result. An empty list gives
    // false.
    CTestBaseListSPtr list = getTestBaseList(section, true);
    for (const CTestBaseSPtr &element : *list)
        if (CTestExprResult::cast(element)->isError())
            return true;
    return false;
}

bool CTestResult::isAnyTestPointError(ETestResultSection section)
{
    CTestBaseListSPtr list = getTestBaseList(section, true);
    for (const CTestBaseSPtr &element : *list)
        if (CTestPointResult::cast(element)->isError())
            return true;
    return false;
}

bool CTestResult::isPreConditionError()
{
    return isAnyExprError(E_SECTION_PRE_CONDITION);
}

bool CTestResult::isExpressionError()
{
    return isAnyExprError(E_SECTION_ASSERT);
}

bool CTestResult::isStubError()
{
    return isAnyTestPointError(E_SECTION_STUB_RESULTS);
}

bool CTestResult::isTestPointError()
{
    return isAnyTestPointError(E_SECTION_TEST_POINT_RESULTS);
}

bool CTestResult::isStackUsageError()
{
    return getStackUsageResult(true)->isError();
}

bool CTestResult::isScriptError()
{
    // An entry in the section is the error itself; no separate flag is kept. Script output alone
    // does not make the test fail.
    return !isSectionEmpty(E_SECTION_SCRIPT_ERRORS);
}

bool CTestResult::isScriptError(const std::string &scriptSection)
{
    return containsMapEntry(E_SECTION_SCRIPT_ERRORS, scriptSection);
}

bool CTestResult::isError()
{
    // One of the eleven conditions is enough, and the first that holds ends the evaluation. A new
    // kind of error must be joined here as well, because toUIString prints its details only when
    // this is true.
    return isException() || isTargetExceptionError() || isExpressionError() ||
           isPreConditionError() || isStubError() || isTestPointError() || isStackUsageError() ||
           isScriptError() || m_isCoverageError || m_isProfilerCodeError || m_isProfilerDataError;
}

// ---- script errors and output

std::string CTestResult::getScriptError(const std::string &scriptSection)
{
    return getTagValueOrDefault(E_SECTION_SCRIPT_ERRORS, scriptSection);
}

std::string CTestResult::getScriptOutput(const std::string &scriptSection)
{
    return getTagValueOrDefault(E_SECTION_SCRIPT_OUTPUT, scriptSection);
}

void CTestResult::appendScriptError(const std::string &scriptSection, const std::string &text)
{
    appendTagValue(E_SECTION_SCRIPT_ERRORS, scriptSection, text);
}

void CTestResult::appendScriptOutput(const std::string &scriptSection, const std::string &text)
{
    appendTagValue(E_SECTION_SCRIPT_OUTPUT, scriptSection, text);
}

std::string CTestResult::funcType2PyVarName(const std::string &funcType)
{
    // The type goes between a fixed prefix and suffix: "Init" gives "_velm_InitInfo".
    return "_velm_" + funcType + "Info";
}

} // namespace velm
