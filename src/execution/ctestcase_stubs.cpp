/*
 * Carries a test run through its stops at stubs and test points and judges their hit counts
 * afterwards. createTestPoints turns each active test point into addresses and breakpoints, and
 * execTestPointEvalAssign later maps the execution point back through the same table. Both kinds
 * of stop share processSteps, which evaluates the current step, makes its assignments and moves a
 * stored step position on. Results go through keepHitResult, which bounds how many stay per id,
 * and evaluateStubAndTestPointHits finally compares the hit counters with the limits and marks a
 * result by its id.
 */
#include <algorithm>
#include <vector>

#include "controllers/caddresscontroller.h"
#include "controllers/cdatacontroller.h"
#include "controllers/cexecutioncontroller.h"
#include "controllers/cteststubcontroller.h"
#include "core/argumentcheck.h"
#include "core/iexception.h"
#include "core/nearestnames.h"
#include "execution/ctestcase.h"
#include "results/ctestexprresult.h"
#include "testspec/cteststub.h"

namespace velm {

// The stub's function name is appended when thrown, so the text must keep its trailing space.
const char *const CTestCase::MSG_STUB_SPEC_NOT_FOUND =
    "Stopped in state 'stStub', but stub specification not found. Stopped on function: ";
// Thrown for stubs and for test points alike, when one names a script function but
// m_customFunctions is null.
const char *const CTestCase::MSG_NO_CUSTOM_FUNCTIONS_FOR_STUB =
    "Custom functions object is not set. Can not call stub function! See method setCallbackObject() in this class!";
const char *const CTestCase::MSG_STEP_INDEX_NOT_INTEGER = "Stub step index should be integer!";
const char *const CTestCase::MSG_STEP_INDEX_OUT_OF_RANGE = "Stub step index out of range!";
const char *const CTestCase::MSG_INACTIVE_STUB = "Inactive stubs can not be enabled or disabled!";
const char *const CTestCase::MSG_TEST_POINT_ADDRESS_DEFINED = "Test point for address already defined!";
const char *const CTestCase::MSG_TEST_POINT_WITHOUT_CODE =
    "Test point is set to source line which does not generate object code. Move it to source line which generates "
    "object code.";
const char *const CTestCase::MSG_TEST_POINT_FILE_NOT_IN_PROGRAM =
    "Test point is set to a file that is not part of the program: ";
const char *const CTestCase::MSG_INACTIVE_TEST_POINT = "Inactive test points can not be enabled or disabled!";
// Thrown by evaluateHitLimits when a nonzero hit count breaks the limits but no result in the list
// bears the id.
const char *const CTestCase::MSG_NO_HIT_RESULT = "Internal error in hit count: No result found for stub or test point!";

namespace {

// Evaluation flag of the test-point condition: floats compare vaguely.
const DWORD CONDITION_EVAL_FLAGS = 1;
// Stub assignments reach the stub's variables, not the caller's locals.
const DWORD STUB_MODIFY_FLAGS = 2;
// processSteps hands this to modifyAsString in place of STUB_MODIFY_FLAGS, so a test point's
// assignments are made with no flag set.
const DWORD TEST_POINT_MODIFY_FLAGS = 0;

// Of the hits of one stub or test point the results keep the first this
// many, and as many failed ones after them.
const int KEPT_HITS = 1000;

// The places of this many distinct test points are kept at most.
const size_t MAX_KEPT_TEST_POINT_PLACES = 10000;

// This text is the key of the breakpoint, condition count and step position tables of test points,
// so an address must go through here both when it is stored and when it is looked up.
std::string addressText(ADDRESS_64 address)
{
    return "0x" + CUtil::ul2hex(address);
}

// Accepts both kinds of separator: "src\\lib/main.c" gives "main.c", and a path without a
// separator comes back whole.
std::string fileNamePart(const std::string &path)
{
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The refusal of a test point in a file that names no module of the
// program, naming the modules whose file names are nearest to its own: a
// path that a folder's typo sends elsewhere names the file it meant. None
// when the program's modules are not known.
void refuseFileNotInProgram(CAddressController &addresses, const CTestPointSPtr &testPoint)
{
    CTestLocationSPtr location = testPoint->getLocation(true);
    const std::string fileName = location->getResourceName();
    StrVector modules;
    // Returning here means there is no ground for this refusal, so callers must go on to report
    // their own failure.
    if (!addresses.modulesNamed(fileName, &modules).empty() || modules.empty()) {
        return;
    }
    StrVector names;
    for (const std::string &module : modules) {
        names.push_back(fileNamePart(module));
    }
    // Only the file name parts are compared, so a wrong folder does not lower the match. names
    // runs parallel to modules, which lets the loop below report the full path at the same index.
    const StrVector nearest = nearestNames(fileNamePart(fileName), names);
    std::string near;
    for (size_t k = 0; k < modules.size(); ++k) {
        if (std::find(nearest.begin(), nearest.end(), names[k]) != nearest.end()) {
            near += (near.empty() ? "" : ", ") + modules[k];
        }
    }
    throw VELM_EXC(IllegalArgumentException, CTestCase::MSG_TEST_POINT_FILE_NOT_IN_PROGRAM + fileName +
                                                 (near.empty() ? std::string() : "; the nearest modules: " + near))
        .addData("testPointId", testPoint->getId())
        .addData("location", location->toString());
}

// The source line of a test point set at a line or in a function. A search
// reads the file: one that can not be opened because its name names no
// module of the program is refused as such, with the nearest modules.
CLineLocation sourceLocationOf(CAddressController &addresses, const CTestPointSPtr &testPoint)
{
    // Callers reach this only for locations that are not plain addresses; an address needs no
    // search in a source file.
    CTestLocationSPtr location = testPoint->getLocation(true);
    try {
        return addresses.getSourceLocation(location->getLineDescription(), testPoint->getId());
    } catch (const IOException &) {
        if (location->getResourceType() == CLineDescription::E_RESOURCE_FILE) {
            refuseFileNotInProgram(addresses, testPoint);
        }
        // Reached for a function location, or when the file does belong to the program or its
        // modules are unknown; the original exception then goes on unchanged.
        throw;
    }
}

}  // namespace

// Joins the functions of all partitions into one list, in partition order. Exceptions of the data
// controller pass through, and each caller here catches IException and falls back to an answer
// that means "unknown".
FunctionVector CTestCase::programFunctions()
{
    FunctionVector all;
    StrVector paths;
    StrVector names;
    m_dataCtrl->getPartitions(paths, names);
    for (size_t partition = 0; partition < paths.size(); ++partition) {
        FunctionVector functions;
        m_dataCtrl->getFunctions(static_cast<int>(partition), functions);
        all.insert(all.end(), functions.begin(), functions.end());
    }
    return all;
}

// Returns the best suggestion for a name, or an empty string when there is none.
std::string CTestCase::nearFunctionName(const std::string &name)
{
    FunctionVector functions;
    try {
        functions = programFunctions();
    } catch (const IException &) {
        // Without the program's functions there is nothing to suggest; the
        // failure that asked for a suggestion is what the caller reports.
        return std::string();
    }
    StrVector others;
    for (const CFunction &function : functions) {
        // The name itself is left out, since a suggestion equal to what was asked for would tell
        // the user nothing.
        if (function.getName() != name) {
            others.push_back(function.getName());
        }
    }
    const StrVector nearest = nearestNames(name, others);
    return nearest.empty() ? std::string() : nearest.front();
}

void CTestCase::addParameterCountHint(IException &e, const std::string &function, size_t given)
{
    const int taken = parameterCount(function);
    // A negative count means the function is unknown, and it must be tested before the cast, which
    // would turn -1 into a huge number. Only a surplus gets the hint: with 2 parameters taken, 3
    // given adds "takes 2 parameters, the test gives 3", while 2 or 1 given adds nothing.
    if (taken < 0 || given <= static_cast<size_t>(taken))
        return;
    e.addData("hint", "'" + function + "' takes " + std::to_string(taken) + (taken == 1 ? " parameter" : " parameters") +
                          ", the test gives " + std::to_string(given));
}

// True only when the program's functions could be read and none has this plain or qualified name.
// A failed read answers false, so a caller does not report a function as missing merely because
// the list was unavailable.
bool CTestCase::isFunctionMissing(const std::string &name)
{
    FunctionVector functions;
    try {
        functions = programFunctions();
    } catch (const IException &) {
        return false;
    }
    for (const CFunction &function : functions) {
        if (function.getName() == name || function.getQualifiedName() == name)
            return false;
    }
    // An empty list proves nothing about the name, so it counts as unknown rather than as missing.
    return !functions.empty();
}

// Returns the parameter count of the first function whose plain or qualified name matches, so
// among several functions of one name the first in partition order decides. -1 stands for unknown,
// which keeps it apart from a function with 0 parameters.
int CTestCase::parameterCount(const std::string &name)
{
    try {
        for (const CFunction &function : programFunctions()) {
            if (function.getName() == name || function.getQualifiedName() == name)
                return static_cast<int>(function.getParameters().size());
        }
    } catch (const IException &) {
        // Unknown: the failure that asked is reported without the count.
    }
    return -1;
}

// Handles a stop in a stub and returns the stub's specification. The try covers the whole function
// body, so the locals, call among them, are already destroyed when the handler notes the failure
// and rethrows.
CTestStubSPtr CTestCase::callStubs(bool isCallScriptFunc, StrVector &scriptParams, CTestPointResultSPtr result)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(result);
    requireRun(__PRETTY_FUNCTION__);
    const std::string stubName = m_testCtrl->getActiveStub()->getStubName();

    CTestStubSPtr stub;
    if (m_stubs != nullptr) {
        for (const CTestBaseSPtr &element : m_stubs->getElements()) {
            CTestStubSPtr candidate = CTestStub::cast(element);
            if (candidate->getFunctionName() == stubName) {
                stub = candidate;
                break;
            }
        }
    }
    // Covers both a run without a stub list and a list with no stub for the function the target
    // stopped in.
    if (stub == nullptr) {
        VELM_THROW(IllegalStateException, MSG_STUB_SPEC_NOT_FOUND + stubName);
    }

    CTestLogSPtr log = stub->getLogConfig(true);
    CLogResultSPtr logResult = result->getLogResult(false);
    logStatus(m_testCtrl, log, CTestLog::E_SECTION_BEFORE, logResult);

    // The "before" logs are taken ahead of this call because it assigns variables; afterwards they
    // would show the values set by the stub.
    const int stepIdx = processSteps(m_testCtrl, stub->getAssignmentSteps(true), stubName, m_stubStepPositions,
                                     scriptParams, result, STUB_MODIFY_FLAGS);

    // evaluateHitLimits finds the result by this id, so it must be the same name that keys
    // m_stubHits.
    result->setId(stubName);
    // The first access creates the counter at 0, so hit numbers start at 0 while the counter
    // itself ends as the total: after three calls the results carry 0, 1 and 2 and the counter is
    // 3.
    int &hits = m_stubHits[stubName];
    result->setHitNoAndStepIdx(hits, stepIdx);
    ++hits;

    if (isCallScriptFunc && !stub->getScriptFunctionName().empty()) {
        if (m_customFunctions == nullptr) {
            VELM_THROW(IllegalStateException, MSG_NO_CUSTOM_FUNCTIONS_FOR_STUB);
        }
        // scriptParams was filled by processSteps from the step just executed, so the script
        // function has to be called after it.
        m_customFunctions->callStubFunction(stub, scriptParams);
        logStatus(m_testCtrl, log, CTestLog::E_SECTION_AFTER, logResult);
    }

    // This settles the result of the stub's previous hit and registers the current one, which
    // joins the list on the next line.
    keepHitResult(m_keptStubHits, stubName, m_testResult->getStubResults(false), result);
    m_testResult->addStubResult(result);
    return stub;
} catch (...) {
    noteFailedCall();
    throw;
}

// Executes the step at the position stored under key and returns its index, or -1 when there are
// no steps, in which case scriptParams and result stay as they were. Expressions are evaluated
// first, so they see the values from before this step's assignments. stubName is the key for a
// stub, the text of the first address for a test point.
int CTestCase::processSteps(ITestCaseControllerSPtr testCtrl, CTestBaseListSPtr steps, const std::string &key,
                            std::map<std::string, int> &stepPositions, StrVector &scriptParams,
                            CTestPointResultSPtr &result, DWORD modifyFlags)
{
    if (steps == nullptr || steps->size() == 0) {
        return -1;
    }
    // A key seen for the first time yields 0, so execution begins with the first step.
    const int stepIdx = stepPositions[key];
    CTestEvalAssignStepSPtr step = CTestEvalAssignStep::cast(steps->get(stepIdx));

    StrVector expressions;
    step->getExpectedExpressions(true).getStrVector(expressions);
    StrVector errors;
    CTestBaseListSPtr exprResults = evaluateExpressions(testCtrl, expressions, errors, false, stepSection(step), step,
                                                        CTestEvalAssignStep::E_SECTION_EXPECT);
    // Results, expressions and error texts are matched by index. The bounds keep the loop inside
    // the shorter of the first two lists, and a missing error text becomes an empty one.
    for (int i = 0; i < exprResults->size() && i < static_cast<int>(expressions.size()); ++i) {
        if (CTestExprResult::cast(exprResults->get(i))->isError()) {
            result->addExpressionError(expressions[i], i < static_cast<int>(errors.size()) ? errors[i] : "");
        }
    }

    // A failed expression is recorded in the result but does not stop the step: the assignments
    // are still made.
    setStepAssignments(testCtrl, step, modifyFlags);

    // Stored only once the assignments have succeeded; an exception in one of them leaves the
    // position at this step.
    stepPositions[key] = calcNextStepIdx(steps, stepIdx);

    step->getScriptParams(true).getStrVector(scriptParams);
    return stepIdx;
}

void CTestCase::setStepAssignments(ITestCaseControllerSPtr testCtrl, CTestEvalAssignStepSPtr step, DWORD modifyFlags)
{
    CMapAdapter assignments = step->getAssignments(true);
    StrVector names;
    assignments.getKeys(names);
    for (const std::string &name : names) {
        const std::string value = assignments.getValue(name);
        // An assignment without a value is skipped; the variable keeps what it holds.
        if (value.empty()) {
            continue;
        }
        evaluateIn(placeAt(stepSection(step) + ", assign " + name,
                           valueLine(step, CTestEvalAssignStep::E_SECTION_ASSIGN, name)),
                   value, [&] {
                       try {
                           // Host variables are replaced just before the write, while evaluateIn
                           // and the hint below get the value as it stands in the specification.
                           testCtrl->modifyAsString(name, replaceHostVariables(value), modifyFlags);
                       } catch (IException &e) {
                           addValueFormHint(e, value);
                           throw;
                       }
                   });
    }
}

// Picks the step for the next hit. Without an explicit index the steps run in order and the last
// one repeats: three steps give 0, 1, 2, 2, 2. An explicit index allows loops and jumps.
int CTestCase::calcNextStepIdx(CTestBaseListSPtr steps, int stepIdx)
{
    const int numSteps = steps->size();
    const std::string next = CTestEvalAssignStep::cast(steps->get(stepIdx))->getStepIdx();
    if (next.empty()) {
        return stepIdx + 1 < numSteps ? stepIdx + 1 : stepIdx;
    }
    int64_t nextIdx = 0;
    try {
        nextIdx = CUtil::a2l(next);
    } catch (const IException &e) {
        throw VELM_EXC(IllegalArgumentException, MSG_STEP_INDEX_NOT_INTEGER).addData("error", e.getDescription());
    }
    if (nextIdx >= numSteps) {
        throw VELM_EXC(IllegalArgumentException, MSG_STEP_INDEX_OUT_OF_RANGE)
            .addData("numSteps", numSteps)
            .addData("stepIndex", nextIdx);
    }
    // Negative indexes count from the end: with 4 steps, -1 becomes 3, the last step. The upper
    // bound was tested before this, so 4 is refused with 4 steps.
    if (nextIdx < 0) {
        nextIdx += numSteps;
    }
    return static_cast<int>(nextIdx);
}

// Switches the breakpoint at the stubbed function on or off. The stub must exist in the
// specification and be active, otherwise the call throws before it touches a breakpoint.
void CTestCase::setEnableStub(CTestSpecificationSPtr &testSpec, const std::string &stubbedFuncName, bool isEnable)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(testSpec);
    CTestStubSPtr stub = runSpecFor(testSpec)->getStub(stubbedFuncName);
    if (stub == nullptr) {
        VELM_THROW(IllegalArgumentException, "The given test case does not contain stub '" + stubbedFuncName + "'");
    }
    if (!stub->isActive()) {
        VELM_THROW(IllegalArgumentException, MSG_INACTIVE_STUB);
    }
    if (isEnable) {
        m_debugFacade->setBP(stubbedFuncName, 0, "");
        // The set follows the breakpoints actually set; it is updated only after the debugger call
        // returned, so a failed call leaves it unchanged.
        m_stubBreakpoints.insert(stubbedFuncName);
    } else {
        m_debugFacade->deleteBP(stubbedFuncName);
        m_stubBreakpoints.erase(stubbedFuncName);
    }
} catch (...) {
    noteFailedCall();
    throw;
}

// Starts with empty breakpoint, condition count and hit tables, then places the test points one by
// one. An exception at one of them ends the loop, with the earlier ones already placed.
void CTestCase::createTestPoints(ITestCaseControllerSPtr, CTestSpecificationSPtr testSpec)
{
    m_testPointBreakpoints.clear();
    m_testPointConditionCounts.clear();
    m_testPointHits.clear();
    CTestBaseListSPtr testPoints = testSpec->getTestPoints(true);
    if (!testPoints->getElements().empty()) {
        // Has to come before the first testPointPlace call, so that places found for an earlier
        // download are not used. It is skipped when there are no test points to place.
        checkTestPointPlaces();
    }
    for (const CTestBaseSPtr &element : testPoints->getElements()) {
        CTestPointSPtr testPoint = CTestPoint::cast(element);
        evaluateIn(placeAt("testPoints", sectionLine(testPoint, CTestPoint::E_SECTION_TEST_POINT_ID)),
                   testPoint->getId(), [&] { createTestPoint(testPoint); });
    }
}

void CTestCase::createTestPoint(CTestPointSPtr testPoint)
{
    if (testPoint->isActive() == E_FALSE) {
        return;
    }
    // A reference into the table of kept places. It stays valid because nothing further down looks
    // up another place or empties the table.
    const STestPointPlace &found = testPointPlace(testPoint);
    const int codeArea = found.m_codeArea;
    const ADDRESS_64 address = found.m_address;
    const std::string &file = found.m_file;
    const int line = found.m_line;
    // The breakpoint of a test point at a line is set at the line, which binds
    // it to every function with code there, and a stop at any address of the
    // line is this test point's; it counts its hits, conditions and steps
    // under its first address.
    const AddressVector places = file.empty() ? AddressVector{address} : found.m_addresses;
    // All addresses are checked before a breakpoint is set or an entry made, so a clash leaves
    // nothing half done for this test point. Two test points on the same source line clash here
    // even if they were specified differently, for example one by line and one by address.
    for (ADDRESS_64 place : places) {
        if (m_testPointBreakpoints.count(addressText(place)) != 0) {
            throw VELM_EXC(IllegalArgumentException, MSG_TEST_POINT_ADDRESS_DEFINED)
                .addData("address", static_cast<uint64_t>(place))
                .addData("testPointId", testPoint->getId())
                .addData("location", testPoint->getLocation(true)->toString());
        }
    }
    // A script that switched the test point before this step set or
    // deleted its breakpoint then.
    if (!testPoint->isCustomActivation() && m_switchedTestPoints.count(testPoint->getId()) == 0) {
        if (file.empty()) {
            m_debugFacade->setBP(codeArea, address, 0, "");
        } else {
            m_debugFacade->setBP(line, file, 0, "");
        }
    }
    // The run's copy of the test point: another run of the same object on
    // another target places it elsewhere.
    testPoint->setRuntimeAddress(address);
    testPoint->getLocation(true)->setRuntimeLocation(found.m_runtimeLocation);
    // Registered even when no breakpoint was set above, so that a test point enabled later by a
    // script is recognized at its stop.
    for (ADDRESS_64 place : places) {
        m_testPointBreakpoints[addressText(place)] = testPoint;
    }
    // Only the first address gets a counter, because execTestPointEvalAssign looks it up by the
    // runtime address.
    m_testPointConditionCounts[addressText(address)] = 0;
}

// Empties the kept places unless the infoDownloads number could be read both now and last time and
// has not changed. If it was 3 and is still 3, the places stay; at 4, or when it can not be read,
// they are searched again.
void CTestCase::checkTestPointPlaces()
{
    DWORD downloads = 0;
    const bool isKnown = readTestNumber(DuvalinkTest::infoDownloads, downloads);
    // A script's many distinct test points are found anew rather than kept
    // without bound.
    if (!isKnown || !m_isPlacesDownloadsKnown || downloads != m_placesDownloads ||
        m_testPointPlaces.size() > MAX_KEPT_TEST_POINT_PLACES) {
        m_testPointPlaces.clear();
    }
    m_isPlacesDownloadsKnown = isKnown;
    m_placesDownloads = downloads;
}

// Returns the kept place of a test point or searches and keeps it. The reference holds until the
// table is next emptied, so a caller that needs it longer must copy it.
const CTestCase::STestPointPlace &CTestCase::testPointPlace(const CTestPointSPtr &testPoint)
{
    // The location as the search takes it: any edit of it is another key.
    const std::string key =
        testPoint->getId() + '\n' + testPoint->getLocation(true)->getLineDescription()->toString();
    auto known = m_testPointPlaces.find(key);
    if (known != m_testPointPlaces.end()) {
        return known->second;
    }
    // The search may throw; nothing has been stored by then, so a failed search is repeated at the
    // next request.
    STestPointPlace place = findTestPointPlace(testPoint);
    // While the download number is unknown, only the newest place is held, just enough to give the
    // returned reference something to refer to.
    if (!m_isPlacesDownloadsKnown) {
        m_testPointPlaces.clear();
    }
    return m_testPointPlaces[key] = std::move(place);
}

// Resolves a location to its addresses, or throws when it has none. m_file stays empty for a plain
// address, and callers use that to choose between a breakpoint by address and one by line.
CTestCase::STestPointPlace CTestCase::findTestPointPlace(const CTestPointSPtr &testPoint)
{
    CTestLocationSPtr location = testPoint->getLocation(true);
    STestPointPlace place;
    if (location->getResourceType() == CLineDescription::E_RESOURCE_ADDRESS) {
        place.m_addresses.push_back(static_cast<ADDRESS_64>(CUtil::aOrHex2l(location->getResourceName())));
    } else {
        const CLineLocation line = sourceLocationOf(*m_addressCtrl, testPoint);
        place.m_file = line.getFileName();
        place.m_line = static_cast<int>(line.getLineNumber());
        place.m_addresses = m_debugFacade->getAddressOfSourceLine(place.m_file, place.m_line, false);
        place.m_runtimeLocation = fileNamePart(place.m_file) + ": " + std::to_string(place.m_line);
    }
    // Tried ahead of the general message below: a wrong file explains a missing address better
    // than a line without code. It returns if the file is part of the program.
    if (place.m_addresses.empty() && location->getResourceType() == CLineDescription::E_RESOURCE_FILE) {
        refuseFileNotInProgram(*m_addressCtrl, testPoint);
    }
    if (place.m_addresses.empty()) {
        throw VELM_EXC(IllegalArgumentException, MSG_TEST_POINT_WITHOUT_CODE)
            .addData("testPointId", testPoint->getId())
            .addData("location", location->toString());
    }
    place.m_codeArea = m_debugFacade->getCodeArea(false);
    // The first address stands for the whole line in hit, condition and step tables; the check for
    // an empty list above makes the access valid.
    place.m_address = place.m_addresses[0];
    return place;
}

// Handles a stop at a test point up to, but not including, its script function. Returns null if
// the execution point belongs to no test point; otherwise the status in result tells whether it
// was executed or held back by its condition or condition count.
CTestPointSPtr CTestCase::execTestPointEvalAssign(ITestCaseControllerSPtr testCtrl, StrVector &scriptParams,
                                                  CTestPointResultSPtr &result)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(testCtrl);
    VELM_REQUIRE_ARGUMENT(result);
    requireRun(__PRETTY_FUNCTION__);
    const auto found = m_testPointBreakpoints.find(addressText(m_debugFacade->getCPUStatus().getExecutionPoint()));
    if (found == m_testPointBreakpoints.end()) {
        return CTestPointSPtr();
    }
    CTestPointSPtr testPoint = found->second;
    // Every address of the test point's line counts under its first one.
    const ADDRESS_64 address = static_cast<ADDRESS_64>(testPoint->getRuntimeAddress());
    // Taken from the stored address, not from the current execution point, which may be a later
    // address of the line and moves again with the steps below.
    const std::string key = addressText(address);

    result->setId(testPoint->getId());
    CTestLocationSPtr location = testPoint->getLocation(true);
    if (location->getResourceType() == CLineDescription::E_RESOURCE_FUNCTION) {
        result->setLocation(location->getResourceName() + "(), " + location->getRuntimeLocation());
    } else {
        result->setLocation(location->getRuntimeLocation());
    }
    keepHitResult(m_keptTestPointHits, testPoint->getId(), m_testResult->getTestPointResults(false), result);
    // Added before the condition is tested, so a stop held back by its condition or count also
    // leaves a result. Later changes still reach the list, as it shares the object.
    m_testResult->addTestPointResult(result);

    const std::string condition = testPoint->getConditionExpr();
    if (!condition.empty()) {
        const std::string expression = replaceHostVariables(condition);
        bool isTrue = false;
        evaluateIn(placeAt("testPoints, " + testPoint->getId() + ", conditionExpr",
                           sectionLine(testPoint, CTestPoint::E_SECTION_CONDITION_EXPR)),
                   condition, [&] {
            isTrue = isExpressionTrue(expression, testCtrl->evaluate(expression, CONDITION_EVAL_FLAGS));
        });
        if (!isTrue) {
            result->setExecStatus(CTestPointResult::CONDITION_FALSE);
            return testPoint;
        }
    }

    const int conditionCount = testPoint->getConditionCount();
    const auto counter = m_testPointConditionCounts.find(key);
    if (conditionCount > 0 && counter != m_testPointConditionCounts.end()) {
        // Counts only stops whose condition held, since a false condition has already returned.
        // With a condition count of 2, the first two such stops end as HIT_COUNT_FALSE and the
        // third is executed.
        ++counter->second;
        if (counter->second <= conditionCount) {
            result->setExecStatus(CTestPointResult::HIT_COUNT_FALSE);
            return testPoint;
        }
    }

    result->setExecStatus(CTestPointResult::EXECUTED);

    // The high-level steps come before the logs and the step processing, so both see the state
    // after the stepped lines have run.
    for (int step = 0; step < location->getNumSteps(); ++step) {
        m_debugFacade->stepOverHigh(CExecutionController::TOUT_10s, true);
    }

    CTestLogSPtr log = testPoint->getLogConfig(true);
    CLogResultSPtr logResult = result->getLogResult(false);
    logStatus(testCtrl, log, CTestLog::E_SECTION_BEFORE, logResult);

    const int stepIdx = processSteps(testCtrl, testPoint->getSteps(true), key, m_testPointStepPositions,
                                     scriptParams, result, TEST_POINT_MODIFY_FLAGS);

    // Only executed stops get this far, so the hit limits apply to executions and not to stops
    // whose condition or count held them back.
    int &hits = m_testPointHits[address];
    result->setHitNoAndStepIdx(hits, stepIdx);
    ++hits;
    return testPoint;
} catch (...) {
    noteFailedCall();
    throw;
}

// Completes a test-point stop with the script function and the "after" logs. Returns false when
// the stop belongs to no test point, so the caller can tell it from other stops.
bool CTestCase::execTestPoints(ITestCaseControllerSPtr testCtrl)
{
    StrVector scriptParams;
    CTestPointResultSPtr result = std::make_shared<CTestPointResult>();
    CTestPointSPtr testPoint = execTestPointEvalAssign(testCtrl, scriptParams, result);
    if (testPoint == nullptr) {
        return false;
    }
    // The script function runs only for an executed test point; otherwise processSteps was not
    // reached and scriptParams is empty.
    if (result->getExecStatus() == CTestPointResult::EXECUTED && !testPoint->getScriptFunctionName().empty()) {
        if (m_customFunctions == nullptr) {
            VELM_THROW(IllegalStateException, MSG_NO_CUSTOM_FUNCTIONS_FOR_STUB);
        }
        m_customFunctions->callTestPointFunction(testPoint, scriptParams, result);
    }
    CTestLogSPtr log = testPoint->getLogConfig(true);
    CLogResultSPtr logResult = result->getLogResult(false);
    logStatus(testCtrl, log, CTestLog::E_SECTION_AFTER, logResult);
    return true;
}

void CTestCase::setEnableTestPoint(CTestSpecificationSPtr &testSpec, const std::string &testPointId, bool isEnable)
try {
    CRunCall call(*this, __PRETTY_FUNCTION__);
    VELM_REQUIRE_ARGUMENT(testSpec);
    CTestPointSPtr testPoint = runSpecFor(testSpec)->getTestPoint(testPointId);
    if (testPoint == nullptr) {
        VELM_THROW(IllegalArgumentException,
                   "The given test case does not contain test point with ID '" + testPointId + "'");
    }
    checkTestPointPlaces();
    // Copied, so it does not depend on how long the entry stays in the table.
    const STestPointPlace found = testPointPlace(testPoint);
    if (testPoint->isActive() == E_FALSE) {
        VELM_THROW(IllegalArgumentException, MSG_INACTIVE_TEST_POINT);
    }
    const int codeArea = found.m_codeArea;
    const ADDRESS_64 address = found.m_address;
    const std::string &file = found.m_file;
    const int line = found.m_line;
    if (file.empty()) {
        if (isEnable) {
            m_debugFacade->setBP(codeArea, address, 0, "");
        } else {
            m_debugFacade->deleteBP(codeArea, address);
        }
    } else if (isEnable) {
        m_debugFacade->setBP(line, file, 0, "");
    } else {
        m_debugFacade->deleteBP(file, line);
    }
    // Recorded for switching off as well as on: createTestPoint then leaves the breakpoint alone
    // instead of setting one that a script has deleted.
    m_switchedTestPoints.insert(testPointId);
} catch (...) {
    noteFailedCall();
    throw;
}

void CTestCase::evaluateStubAndTestPointHits()
{
    CTestBaseListSPtr stubs = m_testSpec->getStubs(true);
    for (const CTestBaseSPtr &element : stubs->getElements()) {
        CTestStubSPtr stub = CTestStub::cast(element);
        const std::string name = stub->getFunctionName();
        // Looked up with find, so a stub that was not hit counts as 0 without gaining an entry in
        // the table.
        const auto hits = m_stubHits.find(name);
        evaluateHitLimits(name, "stubs, " + name, stub->getHitLimits(true), m_testResult->getStubResults(false),
                          hits == m_stubHits.end() ? 0 : hits->second);
    }
    CTestBaseListSPtr testPoints = m_testSpec->getTestPoints(true);
    for (const CTestBaseSPtr &element : testPoints->getElements()) {
        CTestPointSPtr testPoint = CTestPoint::cast(element);
        // Uses the runtime address that createTestPoint stored, the same key under which
        // execTestPointEvalAssign counted.
        const auto hits = m_testPointHits.find(static_cast<ADDRESS_64>(testPoint->getRuntimeAddress()));
        evaluateHitLimits(testPoint->getId(), "testPoints, " + testPoint->getId(), testPoint->getHitLimits(true),
                          m_testResult->getTestPointResults(false), hits == m_testPointHits.end() ? 0 : hits->second);
    }
}

// Reads one of the two limits. If reading fails, the exception is given the place and raw text of
// that limit before it goes on.
int CTestCase::hitLimit(const std::string &owner, const CTestMinMaxSPtr &hitLimits, int section) const
{
    // The place is named only for a failure: every stub and test point of
    // every run comes here.
    try {
        return section == CTestMinMax::E_SECTION_MIN ? hitLimits->getMin() : hitLimits->getMax();
    } catch (IException &e) {
        const std::string key = owner + ", hitLimits, " + hitLimits->getTagName(section);
        nameEvaluation(e, placeAt(key, sectionLine(hitLimits, section)), hitLimits->getTagValue(section));
        throw;
    }
}

// Records an error when the hit count lies outside the limits, both ends included. With limits 1
// to 3, counts 1 and 3 pass, while 5 adds the error "hits = 5" to the newest result of this id.
void CTestCase::evaluateHitLimits(const std::string &id, const std::string &owner, CTestMinMaxSPtr hitLimits,
                                  CTestBaseListSPtr results, int hitCount)
{
    const int minHits = hitLimit(owner, hitLimits, CTestMinMax::E_SECTION_MIN);
    const int maxHits = hitLimit(owner, hitLimits, CTestMinMax::E_SECTION_MAX);
    if (hitCount < 1) {
        if (minHits < 1) {
            return;
        }
        // Without a hit there may be no result to carry the error, so one is made for it; -1 for
        // hit number and step index marks that no hit stands behind it.
        CTestPointResultSPtr result = std::make_shared<CTestPointResult>();
        result->setId(id);
        result->setHitNoAndStepIdx(-1, -1);
        addHitLimitsError(result, minHits, maxHits, 0);
        results->add(-1, result);
        return;
    }
    if (minHits <= hitCount && hitCount <= maxHits) {
        return;
    }
    // Searched from the end, so the error lands on the latest hit. keepHitResult leaves that one
    // in the list even when it has dropped earlier ones.
    for (int i = results->size() - 1; i >= 0; --i) {
        CTestPointResultSPtr result = CTestPointResult::cast(results->get(i));
        if (result->getId() == id) {
            addHitLimitsError(result, minHits, maxHits, hitCount);
            return;
        }
    }
    throw VELM_EXC(IllegalStateException, MSG_NO_HIT_RESULT).addData("id", id).addData("hitCount", hitCount);
}

// Bounds the results of one id. The first 1000 stay; each later one is only pending until the next
// hit, when it can be judged, and then stays if it failed and fewer than 1000 failed ones were
// kept, or is removed. After 1500 hits without an error the list holds the first 1000 and the
// last, and m_notKept is 499.
void CTestCase::keepHitResult(std::map<std::string, SKeptHits> &keptHits, const std::string &id,
                              const CTestBaseListSPtr &results, const CTestPointResultSPtr &result)
{
    SKeptHits &hits = keptHits[id];
    if (hits.m_pending) {
        // Its hit is over, script function and logs included.
        if (hits.m_pending->isError() && hits.m_keptFailed < KEPT_HITS) {
            ++hits.m_keptFailed;
        } else {
            // Compares the pointers, not the ids, because the other results of this stub or test
            // point share the id. The pending result is likely near the end, so the search starts
            // there.
            for (int i = results->size() - 1; i >= 0; --i) {
                if (results->get(i) == hits.m_pending) {
                    results->remove(i);
                    break;
                }
            }
            ++hits.m_notKept;
        }
        hits.m_pending.reset();
    }
    if (hits.m_kept < KEPT_HITS) {
        ++hits.m_kept;
    } else {
        // The caller adds this result to the list itself; here it is only remembered, so the
        // latest hit stays visible until another one follows.
        hits.m_pending = result;
    }
}

// Writes the numbers of dropped results into the result comment, for example "stub 'f' 499, test
// point 'p' 20". It can be called repeatedly: an unchanged note returns early, and a changed one
// takes the place of the last.
void CTestCase::noteHitsNotKept()
{
    std::string counts;
    auto addCounts = [&counts](const char *kind, const std::map<std::string, SKeptHits> &keptHits) {
        for (const auto &hits : keptHits) {
            if (hits.second.m_notKept > 0) {
                counts += std::string(counts.empty() ? "" : ", ") + kind + " '" + hits.first + "' " +
                          std::to_string(hits.second.m_notKept);
            }
        }
    };
    addCounts("stub", m_keptStubHits);
    addCounts("test point", m_keptTestPointHits);
    if (counts.empty() || !m_testResult) {
        return;
    }
    const std::string note = "Hits whose results were not kept: " + counts + ". A stub or test point keeps the "
                             "results of its first " + std::to_string(KEPT_HITS) + " hits, of its last hit, and of up "
                             "to " + std::to_string(KEPT_HITS) + " failed hits between them.";
    if (note == m_hitsNote) {
        return;
    }
    // The note replaces its own earlier form only: what a script wrote into
    // the comment stays before it.
    std::string comment = m_testResult->getResultComment();
    // The old note is removed only if the comment still ends with it. The line break before it
    // stays, so the new note needs none. If a script has appended text since, the comment is kept
    // whole and the new note starts on a line of its own.
    if (!m_hitsNote.empty() && comment.size() >= m_hitsNote.size() &&
        comment.compare(comment.size() - m_hitsNote.size(), m_hitsNote.size(), m_hitsNote) == 0) {
        comment.erase(comment.size() - m_hitsNote.size());
    } else if (!comment.empty()) {
        comment += '\n';
    }
    m_hitsNote = note;
    m_testResult->setResultComment(comment + note);
}

// Stores the violated range as the expression and the actual count as its error text, the same
// form in which processSteps records a failed expression.
void CTestCase::addHitLimitsError(CTestPointResultSPtr result, int minHits, int maxHits, int hits)
{
    result->addExpressionError("Hits expr.: " + std::to_string(minHits) + " <= hits <= " + std::to_string(maxHits),
                               "hits = " + std::to_string(hits));
}

}  // namespace velm
