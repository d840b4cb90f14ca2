/*
 * Runs a client's unit tests on the simulated target: test cases, their parameters, variables and
 * stubs are set up by handle, then a call to the chosen function is built on the CPU's stack and
 * executed. API calls pass through enter first and leave their outcome in the facet's error code
 * and text, which GetLastError reads back. Control drives a test case's states; startRun copies
 * the parameter variables to the stack, and advance executes a slice and decides how the run
 * ended. Polling GetStatus executes further slices, so a run progresses through the client's
 * calls. A run borrows the CPU: the caller's context is saved before the first register changes
 * and put back when the run is over. Test cases, persistent variables and options belong to the
 * attached IDE instance, while the error record belongs to the facet.
 */
#include "testfacet.h"
#include "librarylock.h"

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "debugfacet.h"
#include "session.h"
#include "target/evaluator.h"
#include "target/target.h"
#include "test/systemtest.h"
#include "test/testcases.h"
#include "test/variables.h"
#include "simtext.h"

namespace duvasim {

namespace {

// The code of every failure other than a refused transition or a bad handle.
const DWORD ERROR_OTHER = 3;

const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_NO_PROGRAM[] = "No program is downloaded.";
// The state comes first and the control code second, as Control passes them.
const char MSG_TRANSITION[] = "The test case can not go from state %u by control code %u.";
const char MSG_NO_TEST_CASE[] = "No test case has handle %u.";
const char MSG_NO_FUNCTION[] = "Function '%s' not found.";
const char MSG_NO_PARAMETER[] = "Function '%s' has no parameter %u.";
// Takes the name, "at least " or nothing, the number of named parameters, a plural "s" or nothing,
// and the number given. A variadic f with one named parameter and no arguments reads "Function 'f'
// takes at least 1 argument, the call gives 0."
const char MSG_ARGUMENT_COUNT[] = "Function '%s' takes %s%u argument%s, the call gives %u.";
const char MSG_BAD_CONTROL[] = "Unknown control code %u.";
// The name that evaluates to the target exception that ended a test case.
const char EXCEPTION_NAME[] = "velmora_test_exception";
const char MSG_NO_STUB[] = "No stub has handle %u.";
const char MSG_NOT_IN_STUB[] = "The test case does not stand in a stub.";
const char MSG_NO_ROOM[] = "No room is left for test variables.";
const char MSG_CPU_RUNNING[] = "The CPU is running; stop it first.";
const char MSG_NO_CODE[] = "The program's code is not downloaded.";
// This is an answer, not an error: EvaluateExpression returns it with success for a return value
// that has no storage.
const char MSG_NO_TYPE_INFO[] = "no type information";
const char MSG_CONNECTION_LOST[] = "The connection to the IDE is lost.";
const char MSG_NOT_BUILT[] = "%s is not available in the simulator yet.";
const char MSG_BAD_NAME[] = "'%s' is not a valid variable name.";
const char MSG_BAD_KIND[] = "Unknown variable kind %u.";
const char MSG_NO_CURRENT_FOR_VARIABLE[] = "No test case to create the variable in.";
const char MSG_VARIABLE_EXISTS[] = "The test case has a variable '%s' already.";
const char MSG_PERSISTENT_TYPE[] = "Persistent variable '%s' exists with type '%s'.";
const char MSG_NO_VARIABLE_HANDLE[] = "No variable has handle %u.";
const char MSG_NO_VARIABLE[] = "The test case has no variable '%s' made by CreateVariable.";
const char MSG_NO_PERSISTENT[] = "No persistent variable is named '%s'.";
const char MSG_NOT_A_PARAMETER[] = "'%s' is not a parameter of the test case.";
const char MSG_PARAMETER_VALUE[] = "Parameter '%s' can not take its value '%s': %s";
const char MSG_PARAMETERS_PASSED[] = "The parameters were passed when the run started (state %u).";
const char MSG_CLEAN_RUNNING[] = "A running test case can not be cleaned; abort or pause it first.";
const char MSG_BAD_INFO[] = "Unknown information item %u.";
// This text and the next are kept in the test case's m_strForeignEnd and read through GetInfo's
// infoRunEnd; they do not go through fail.
const char MSG_END_SET_BY_CLIENT[] = "A client set the PC to the end address 0x%08X (_halt).";
const char MSG_END_WITH_OTHER_SP[] =
    "The CPU came to the end address 0x%08X (_halt) with SP 0x%08X, where the function's return leaves it at 0x%08X.";

// Constructing a std::string from a null pointer is undefined, so optional texts from the client
// pass through here. Null and "" become the same afterwards, which for a parameter means that it
// has no creation text.
std::string textOf(const char *text)
{
    return text != nullptr ? text : "";
}

// Zeroes new storage of a test variable.
void clearStorage(target::Target &target, uint32_t address, uint32_t size)
{
    const std::vector<uint8_t> zeros(size, 0);
    target.memory().debugWrite(address, size, zeros.data(), nullptr);
}

// Unions count as structs because both are returned through a hidden pointer that takes the first
// 4-byte stack slot. startRun, enterStub and returnFromStub must agree on this, or the arguments
// would be read 4 bytes off.
bool isStruct(const target::TypeInfo &type)
{
    return type.m_eKind == target::tkStruct || type.m_eKind == target::tkUnion;
}

bool isIdentifier(const std::string &name)
{
    // The empty check has to come before name[0] is classified. The casts to unsigned char, here
    // and below, keep a negative char out of the ctype functions, for which such a value is
    // undefined.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; });
}

std::string trimmed(const std::string &text)
{
    // For "  a b\t" first is 2 and last is 4, so three characters, "a b", remain; blanks inside
    // the text stay. A text of blanks alone has no first position and gives an empty string.
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Copies the text into the caller's buffer, cut to its size.
void answerText(char *buffer, DWORD size, const std::string &text)
{
    // A caller that wants no text passes a null buffer or size 0, which is not an error. Otherwise
    // snprintf ends the text within the size: "abcdef" in a buffer of 4 becomes "abc" and the
    // terminator.
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size, "%s", text.c_str());
    }
}

// Arguments a test may pass after a variadic function's named parameters.
constexpr DWORD MAX_VARIADIC_ARGUMENTS = 64;

// The type an argument after a variadic function's named parameters is
// passed as: the type of its value's expression in the test's scope, decayed
// and promoted as a call passes it; false when the text names nothing yet.
bool variadicArgumentType(target::Evaluator &evaluator, const std::string &value, uint32_t &type)
{
    // The evaluator's reason is dropped because a text without a type is no failure here:
    // typeExtraArgument then falls back to int.
    std::string reason;
    return !value.empty() && evaluator.argumentType(value, type, reason);
}

// A call passes every named parameter of the function, and more only
// through "...", as C takes a call: the reason the arguments given are
// refused, or nothing. An index without an argument below the named ones
// counts as missing.
std::string argumentCountFault(const target::Program &program, const target::Function &function,
                               const test::TestCase &testCase)
{
    const size_t named = function.m_params.size();
    const bool isVariadic = program.m_types[function.m_dwType].m_bVariadic;
    const size_t given = testCase.m_params.size();
    const size_t highest = testCase.m_params.empty() ? 0 : testCase.m_params.rbegin()->first + 1;
    // The indexes are distinct and start at 0, so a highest count above the number given means a
    // gap. With two named parameters, indexes {0, 1, 3} give highest 4 but given 3 and are
    // refused; {0, 1, 2} give 3 and 3 and pass for a variadic function; {0} gives highest 1, below
    // 2.
    const bool isMissing = highest < named || highest > given;
    if (!isMissing && (isVariadic || highest == named)) {
        return std::string();
    }
    return formatText(MSG_ARGUMENT_COUNT, testCase.m_strFunction.c_str(), isVariadic ? "at least " : "",
                      static_cast<unsigned>(named), named == 1 ? "" : "s", static_cast<unsigned>(given));
}

// The parameter of the test case with that variable name and its index;
// null when none has it.
std::pair<std::string, std::string> *parameterNamed(test::TestCase *testCase, const std::string &name, DWORD &index)
{
    // The result points into the test case's own parameter entry, so that ModifyExpression can
    // clear the creation text through it. The index is written just when a parameter is found;
    // after null it still holds what the caller put there.
    if (testCase != nullptr) {
        for (auto &param : testCase->m_params) {
            if (param.second.first == name) {
                index = param.first;
                return &param.second;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Puts the session's own check in front of an operation and copies a refusal into the facet's
// error record, so that GetLastError can tell of it. The HRESULT stays as the session set it;
// callers return it unchanged and do nothing else. It is to be called once per API call, which is
// why helpers such as createVariable and createStub leave it to their callers.
bool TestFacet::enter(const char *operation, const Args &args, HRESULT &result)
{
    if (m_session.enter(operation, args, true, result)) {
        return true;
    }
    // A planned failure without a message is the library's failure that
    // leaves no error behind.
    const std::string message = result == DUVALINK_E_ROUTING ? MSG_CONNECTION_LOST : Simulator::instance().lastMessage();
    m_dwError = message.empty() ? errorOK : ERROR_OTHER;
    m_strError = message;
    return false;
}

// Clears the error of the call before, so that GetLastError speaks of the latest operation. It
// must be the last step of a successful method, since a helper called later could record a failure
// again.
HRESULT TestFacet::succeed()
{
    m_dwError = errorOK;
    m_strError.clear();
    return S_OK;
}

// Records the failure twice: in the facet, with a code for GetLastError, and in the session under
// E_FAIL. The specific code, such as errorInvalidTestCase, is kept in the facet's record alone.
HRESULT TestFacet::fail(DWORD code, const std::string &text)
{
    m_dwError = code;
    m_strError = text;
    return Session::fail(E_FAIL, text);
}

// The session's check still goes first, so a failure it plans for the operation wins over
// E_NOTIMPL. The value fail returns is dropped on purpose, while the text it recorded remains for
// GetLastError. As it calls enter itself, a caller must not have done so.
HRESULT TestFacet::notBuilt(const char *operation, const Args &args)
{
    HRESULT result = S_OK;
    if (!enter(operation, args, result)) {
        return result;
    }
    fail(ERROR_OTHER, formatText(MSG_NOT_BUILT, operation));
    return E_NOTIMPL;
}

// There is no null check of the attached instance: call this after enter has let the operation
// pass, or after an explicit check as in abortRunsOfClient.
test::TestCases &TestFacet::testCases()
{
    return m_session.attachedInstance()->m_ide->m_testCases;
}

HRESULT TestFacet::GetLastError(DWORD reserved, DWORD *errorCode, char *buffer, DWORD size)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    // Asks the session directly instead of the facet's own enter, which would overwrite the very
    // error this method is to report.
    if (!m_session.enter("DuvalinkTest::GetLastError", Args().num(reserved).ptr(errorCode).ptr(buffer).num(size),
                         false, result)) {
        return result;
    }
    if (errorCode == nullptr) {
        // Goes to the session's fail, not the facet's, so that a wrong call of GetLastError leaves
        // the recorded error readable by the next one. For the same reason success here does not
        // call succeed.
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    *errorCode = m_dwError;
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size, "%s", m_strError.c_str());
    }
    return S_OK;
}

HRESULT TestFacet::CreateTestCase(DWORD *handle, const char *functionName)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateTestCase", Args().ptr(handle).str(functionName), result)) {
        return result;
    }
    if (handle == nullptr || functionName == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = m_session.attachedInstance()->target().program();
    if (program == nullptr) {
        return fail(ERROR_OTHER, MSG_NO_PROGRAM);
    }
    // The function must exist already at creation, but the test case keeps just its name. Later
    // steps look the name up again, because another program may be loaded by then.
    if (program->findFunction(functionName) == nullptr) {
        return fail(ERROR_OTHER, formatText(MSG_NO_FUNCTION, functionName));
    }
    *handle = testCases().create(functionName);
    // Marks the owner: abortRunsOfClient compares this pointer with its own session to leave other
    // clients' test cases alone.
    testCases().find(*handle)->m_pClient = &m_session;
    return succeed();
}

HRESULT TestFacet::DestroyTestCase(DWORD handle)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::DestroyTestCase", Args().num(handle), result)) {
        return result;
    }
    test::TestCases &cases = testCases();
    // Handle 0 stands for the system test, as it does in GetStatus, and ending it succeeds without
    // looking for a test case.
    if (handle == 0) {
        endSystemTest(m_session.attachedInstance()->target());
        return succeed();
    }
    // A test case that still holds the CPU (stopped at a breakpoint, in a
    // stub or kept for debugging) gives it back as it stood before its run.
    if (test::TestCase *testCase = cases.find(handle)) {
        // This has to happen before destroy, because the caller's SP and context that are put back
        // lie in the test case itself.
        releaseCpu(*testCase, m_session.attachedInstance()->target());
    }
    // A handle destroyed before (call cleans, then destroys) has nothing
    // left to destroy.
    if (!cases.destroy(handle) && !cases.isKnown(handle)) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    return succeed();
}

// Gives a function argument a variable under the client's name and notes its value text for the
// run. A named parameter gets storage of its declared type at once; an argument behind the "..."
// gets the type its value text has now, and may get another when it is assigned later.
HRESULT TestFacet::CreateParameter(DWORD handle, DWORD index, const char *name, const char *value)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateParameter", Args().num(handle).num(index).str(name).str(value), result)) {
        return result;
    }
    test::TestCase *testCase = testCases().find(handle);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    if (name == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = m_session.attachedInstance()->target().program();
    // Without a program the function is null too, so this case ends in the same "has no parameter"
    // answer as an index out of range.
    const target::Function *function = program != nullptr ? program->findFunction(testCase->m_strFunction) : nullptr;
    const bool isVariadic = function != nullptr && program->m_types[function->m_dwType].m_bVariadic;
    if (function == nullptr ||
        (index >= function->m_params.size() && !(isVariadic && index < MAX_VARIADIC_ARGUMENTS))) {
        return fail(ERROR_OTHER, formatText(MSG_NO_PARAMETER, testCase->m_strFunction.c_str(), index));
    }
    target::Target &target = m_session.attachedInstance()->target();
    // Forgets a variable made under this name before. typeExtraArgument keeps an existing variable
    // of the same type with its value, so without this a parameter created again could start from
    // an old value instead of zero.
    testCase->m_variables.erase(name);
    if (index < function->m_params.size()) {
        const uint32_t type = function->m_params[index].m_dwType;
        const target::TypeInfo &info = program->m_types[type];
        // allocate answers 0 when the region is full, so 0 is never taken as the address of a
        // variable.
        const uint32_t address = testCases().allocate(info.m_dwSize, info.m_dwAlign);
        if (address == 0) {
            return fail(ERROR_OTHER, MSG_NO_ROOM);
        }
        clearStorage(target, address, info.m_dwSize);
        // A test variable is the pair of its type index and its target address; users of
        // m_variables read first as the type and second as the address.
        testCase->m_variables[name] = std::make_pair(type, address);
    } else {
        std::string reason;
        if (!typeExtraArgument(*testCase, name, textOf(value), 0, reason)) {
            return fail(ERROR_OTHER, reason);
        }
    }
    // The text may name what exists only later (variables assigned after
    // init, persistent variables, the runner's host variables): it is kept
    // and taken at the run unless the parameter is assigned before.
    testCase->m_params[index] = std::make_pair(std::string(name), textOf(value));
    return succeed();
}

// When the function can not be found the answer is false, so that assignParameter treats the
// parameter as an ordinary variable of its present type.
bool TestFacet::isExtraArgument(const test::TestCase &testCase, DWORD index)
{
    const target::Program *program = m_session.attachedInstance()->target().program();
    const target::Function *function = program != nullptr ? program->findFunction(testCase.m_strFunction) : nullptr;
    return function != nullptr && index >= function->m_params.size();
}

// Makes sure that an argument behind the named ones has a variable of the type its value would be
// passed as. False comes back just when storage runs out; a value that can not be typed is no
// failure.
bool TestFacet::typeExtraArgument(test::TestCase &testCase, const std::string &name, const std::string &value,
                                  DWORD flags, std::string &text)
{
    target::Target &target = m_session.attachedInstance()->target();
    target::Evaluator &evaluator = target.evaluator();
    uint32_t type = target::tkInt;
    bool isTyped = false;
    {
        // The scope ends with this block, before the variable may move to other storage.
        // EvaluationScope holds its own copy of the variables, so a scope opened earlier would go
        // on showing the old type and address.
        const test::EvaluationScope scope(evaluator, variables().scope(&testCase),
                                          test::rulesOf(flags, m_session.attachedInstance()->m_ide->m_options),
                                          &testCase);
        isTyped = variadicArgumentType(evaluator, value, type);
    }
    target::TypeInfo info;
    // A type index that the evaluator can not describe is treated like no type at all, since size
    // and alignment are needed to allocate storage.
    if (!isTyped || !evaluator.typeInfo(type, info)) {
        isTyped = false;
        type = target::tkInt;
        evaluator.typeInfo(type, info);
    }
    // A text that names nothing (yet) leaves the argument as it is: int
    // until a value gives it a type, and an assignment that fails changes
    // nothing.
    const auto found = testCase.m_variables.find(name);
    // An existing variable stays when the value has no type or the same type. If it was made as
    // int because its text named nothing, and 2.5 is assigned later, the types differ and the
    // argument moves to new zeroed storage as a double; the old address is no longer referred to.
    if (found != testCase.m_variables.end() && (!isTyped || found->second.first == type)) {
        return true;
    }
    const uint32_t address = testCases().allocate(info.m_dwSize, info.m_dwAlign);
    if (address == 0) {
        text = MSG_NO_ROOM;
        return false;
    }
    clearStorage(target, address, info.m_dwSize);
    testCase.m_variables[name] = std::make_pair(type, address);
    return true;
}

// Assigns a value to a parameter's variable, for ModifyExpression and for the creation texts at
// the run. On success the text is what the evaluator's modify left in it, on failure the reason.
// The index must belong to an existing parameter, as the subscript would otherwise add one.
bool TestFacet::assignParameter(test::TestCase &testCase, DWORD index, const std::string &value, DWORD flags,
                                std::string &text)
{
    const std::string name = testCase.m_params[index].first;
    // Settles the type before the scope below is opened, because that scope copies the variables
    // and has to contain the new type and address.
    if (isExtraArgument(testCase, index) && !typeExtraArgument(testCase, name, value, flags, text)) {
        return false;
    }
    target::Evaluator &evaluator = m_session.attachedInstance()->target().evaluator();
    const test::EvaluationScope scope(evaluator, variables().scope(&testCase),
                                      test::rulesOf(flags, m_session.attachedInstance()->m_ide->m_options),
                                      &testCase);
    return evaluator.modify(name, value, text);
}

HRESULT TestFacet::CreateReturnValue(DWORD handle, const char *name)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateReturnValue", Args().num(handle).str(name), result)) {
        return result;
    }
    test::TestCase *testCase = testCases().find(handle);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    // The name and the flag are set even when the steps below fail or the function returns void.
    // EvaluateExpression uses them to tell a return value without storage from an unknown name.
    testCase->m_strReturnValue = textOf(name);
    testCase->m_hasReturnValue = true;
    const target::Program *program = m_session.attachedInstance()->target().program();
    const target::Function *function = program != nullptr ? program->findFunction(testCase->m_strFunction) : nullptr;
    if (function == nullptr) {
        return fail(ERROR_OTHER, formatText(MSG_NO_FUNCTION, testCase->m_strFunction.c_str()));
    }
    const target::TypeInfo &info = program->m_types[function->m_dwReturnType];
    // A void function's return value has no storage: it evaluates to the
    // text that says so.
    if (info.m_eKind != target::tkVoid) {
        const uint32_t address = testCases().allocate(info.m_dwSize, info.m_dwAlign);
        if (address == 0) {
            return fail(ERROR_OTHER, MSG_NO_ROOM);
        }
        clearStorage(m_session.attachedInstance()->target(), address, info.m_dwSize);
        // The variable has the function's own return type. storeResult writes registers into it
        // after the run, while for a struct startRun hands its address to the function, which
        // fills it directly.
        testCase->m_variables[testCase->m_strReturnValue] = std::make_pair(function->m_dwReturnType, address);
    }
    return succeed();
}

HRESULT TestFacet::CreateVariable(DWORD *handle, const char *name, const char *type)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateVariable", Args().ptr(handle).str(name).str(type), result)) {
        return result;
    }
    return createVariable(cveRegularVariable, handle, name, type);
}

test::Variables &TestFacet::variables()
{
    return testCases().m_variables;
}

// Common part of CreateVariable and CreateVariableEx, which have called enter. A regular variable
// belongs to the current test case and has zeroed storage right away; a persistent one is just
// declared here and has address 0 until controlPersistentVariablesInit. The caller's handle is
// written on success alone.
HRESULT TestFacet::createVariable(DWORD kind, DWORD *handle, const char *name, const char *type)
{
    if (handle == nullptr || name == nullptr || type == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    if (kind != cveRegularVariable && kind != cvePersistentVariable) {
        return fail(ERROR_OTHER, formatText(MSG_BAD_KIND, kind));
    }
    if (!isIdentifier(name)) {
        return fail(ERROR_OTHER, formatText(MSG_BAD_NAME, name));
    }
    target::Target &target = m_session.attachedInstance()->target();
    if (target.program() == nullptr) {
        return fail(ERROR_OTHER, MSG_NO_PROGRAM);
    }
    test::Variables &known = variables();
    test::TestCases &cases = testCases();
    // Control sets the current test case when it accepts an init, run, pause or abort, so a client
    // has to initialise its test case before it creates regular variables. Persistent ones do not
    // need a test case.
    test::TestCase *testCase = cases.find(cases.m_dwCurrent);
    if (kind == cveRegularVariable && testCase == nullptr) {
        return fail(ERROR_OTHER, MSG_NO_CURRENT_FOR_VARIABLE);
    }
    uint32_t typeIndex = 0;
    target::TypeInfo info;
    std::string reason;
    if (!target.evaluator().declareType(type, typeIndex, info, reason)) {
        return fail(ERROR_OTHER, reason);
    }
    if (kind == cvePersistentVariable) {
        // Declaring it again, as every test that uses it may, keeps it and its value.
        if (test::PersistentVariable *existing = known.findPersistent(name)) {
            // The type indexes are compared, not the spelling of the types, while the message
            // shows the spelling used at the first declaration.
            if (existing->m_dwType != typeIndex) {
                return fail(ERROR_OTHER, formatText(MSG_PERSISTENT_TYPE, name, existing->m_strType.c_str()));
            }
            // Takes back a DeleteVariableEx that controlPersistentVariablesApply has not carried
            // out yet, so that declaring a variable again rescues it together with its value.
            existing->m_isMarked = false;
            *handle = existing->m_dwHandle;
            return succeed();
        }
        test::PersistentVariable &variable = known.addPersistent(name);
        variable.m_strType = type;
        variable.m_dwType = typeIndex;
        variable.m_dwSize = info.m_dwSize;
        variable.m_dwAlign = info.m_dwAlign;
        // Test case 0 in the handle's entry is what tells a persistent variable from a regular
        // one; DestroyVariable decides by it.
        variable.m_dwHandle = known.addHandle(0, name);
        *handle = variable.m_dwHandle;
        return succeed();
    }
    // Parameters, return values and stub variables share this map, so their names are refused here
    // too. CreateParameter, by contrast, replaces a variable of the same name.
    if (testCase->m_variables.count(name) != 0) {
        return fail(ERROR_OTHER, formatText(MSG_VARIABLE_EXISTS, name));
    }
    const uint32_t address = cases.allocate(info.m_dwSize, info.m_dwAlign);
    if (address == 0) {
        return fail(ERROR_OTHER, MSG_NO_ROOM);
    }
    clearStorage(target, address, info.m_dwSize);
    testCase->m_variables[name] = std::make_pair(typeIndex, address);
    *handle = known.addHandle(cases.m_dwCurrent, name);
    return succeed();
}

HRESULT TestFacet::DestroyVariable(DWORD handle)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::DestroyVariable", Args().num(handle), result)) {
        return result;
    }
    test::Variables &known = variables();
    const test::Variables::Handle *entry = known.findHandle(handle);
    if (entry == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_VARIABLE_HANDLE, handle));
    }
    if (entry->m_dwTestCase == 0) {
        known.erasePersistent(entry->m_strName);
        return succeed();
    }
    // The variable went with its test case when that was destroyed.
    test::TestCase *testCase = testCases().find(entry->m_dwTestCase);
    if (testCase != nullptr) {
        testCase->m_variables.erase(entry->m_strName);
    }
    // The handle goes even when its test case is gone already. The answer is then the same as for
    // a handle never given out, and a second attempt gets it from the lookup above.
    known.dropHandle(handle);
    return testCase != nullptr ? succeed() : fail(errorInvalidTestCase, formatText(MSG_NO_VARIABLE_HANDLE, handle));
}

HRESULT TestFacet::CreateStub(DWORD *stubHandle, const char *functionName)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateStub", Args().ptr(stubHandle).str(functionName), result)) {
        return result;
    }
    return createStub(sfeAutoBreakpoints, functionName, stubHandle);
}

// Common part of CreateStub, which passes sfeAutoBreakpoints, and CreateStubEx, which passes the
// client's flags. Stub handles come from one counter for all test cases of the instance, so a
// handle alone is enough to find the stub and its test case later.
HRESULT TestFacet::createStub(DWORD flags, const char *functionName, DWORD *stubHandle)
{
    if (stubHandle == nullptr || functionName == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    test::TestCase *testCase = currentCase();
    const target::Program *program = m_session.attachedInstance()->target().program();
    if (program == nullptr || program->findFunction(functionName) == nullptr) {
        return fail(ERROR_OTHER, formatText(MSG_NO_FUNCTION, functionName));
    }
    *stubHandle = testCases().m_dwNextStub++;
    test::Stub &stub = testCase->m_stubs[*stubHandle];
    stub.m_strFunction = functionName;
    stub.m_dwFlags = flags;
    return succeed();
}

HRESULT TestFacet::DestroyStub(DWORD stubHandle)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::DestroyStub", Args().num(stubHandle), result)) {
        return result;
    }
    test::Stub *stub = nullptr;
    test::TestCase *testCase = findStub(stubHandle, stub);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_STUB, stubHandle));
    }
    // The stub's parameter and return variables stay in the test case. If the test case stands in
    // this very stub, its active-stub number remains; returnFromStub then finds no entry, leaves
    // the result registers as they are and just returns to the caller.
    testCase->m_stubs.erase(stubHandle);
    return succeed();
}

// Gives a stub's parameter or return value its storage among the test case's variables, replacing
// a variable of the same name. Success is a plain S_OK without a call of succeed, as the caller
// still has steps to do; a failure is recorded already and is to be returned as it is.
HRESULT TestFacet::addVariable(test::TestCase &testCase, const std::string &name, uint32_t type)
{
    const target::Program *program = m_session.attachedInstance()->target().program();
    const target::TypeInfo &info = program->m_types[type];
    const uint32_t address = testCases().allocate(info.m_dwSize, info.m_dwAlign);
    if (address == 0) {
        return fail(ERROR_OTHER, MSG_NO_ROOM);
    }
    clearStorage(m_session.attachedInstance()->target(), address, info.m_dwSize);
    testCase.m_variables[name] = std::make_pair(type, address);
    return S_OK;
}

// The variable lives in the test case, while the stub keeps just its name by parameter index.
// enterStub fills it from the stack each time the stub is reached, so its value before that is
// zero or whatever was assigned last.
HRESULT TestFacet::CreateStubParameter(DWORD stubHandle, DWORD index, const char *name)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateStubParameter", Args().num(stubHandle).num(index).str(name), result)) {
        return result;
    }
    test::Stub *stub = nullptr;
    test::TestCase *testCase = findStub(stubHandle, stub);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_STUB, stubHandle));
    }
    if (name == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = m_session.attachedInstance()->target().program();
    const target::Function *function = program != nullptr ? program->findFunction(stub->m_strFunction) : nullptr;
    // Unlike CreateParameter, this takes declared parameters only: enterStub finds arguments by
    // the declared types and has none for what follows "...".
    if (function == nullptr || index >= function->m_params.size()) {
        return fail(ERROR_OTHER, formatText(MSG_NO_PARAMETER, stub->m_strFunction.c_str(), index));
    }
    const HRESULT added = addVariable(*testCase, name, function->m_params[index].m_dwType);
    if (added != S_OK) {
        return added;
    }
    // The name is noted after its storage exists. If noted earlier, a full region would leave the
    // stub naming a variable without an address.
    stub->m_params[index] = name;
    return succeed();
}

HRESULT TestFacet::CreateStubReturnValue(DWORD stubHandle, const char *name)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateStubReturnValue", Args().num(stubHandle).str(name), result)) {
        return result;
    }
    test::Stub *stub = nullptr;
    test::TestCase *testCase = findStub(stubHandle, stub);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_STUB, stubHandle));
    }
    if (name == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    const target::Program *program = m_session.attachedInstance()->target().program();
    const target::Function *function = program != nullptr ? program->findFunction(stub->m_strFunction) : nullptr;
    if (function == nullptr) {
        return fail(ERROR_OTHER, formatText(MSG_NO_FUNCTION, stub->m_strFunction.c_str()));
    }
    // For a void function the name is still noted below, but no variable is made; returnFromStub
    // takes the missing variable as no value to return.
    if (program->m_types[function->m_dwReturnType].m_eKind != target::tkVoid) {
        const HRESULT added = addVariable(*testCase, name, function->m_dwReturnType);
        if (added != S_OK) {
            return added;
        }
    }
    stub->m_strReturnValue = name;
    return succeed();
}

// Names resolve to the test case's variables, the persistent ones, then
// where the CPU stands: its frame, then the globals.
HRESULT TestFacet::EvaluateExpression(DWORD flags, const char *expression, char *result, DWORD size)
{
    const LibraryLock lock;
    HRESULT outcome = S_OK;
    if (!enter("DuvalinkTest::EvaluateExpression", Args().hex(flags).str(expression).ptr(result).num(size),
               outcome)) {
        return outcome;
    }
    if (expression == nullptr || result == nullptr || size == 0) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    target::TypedValue value;
    std::string text;
    const test::TestCase *testCase = currentCase();
    // A return value that was named but has no variable, as with a void function, is answered
    // here. The evaluator would not find the name among the test variables. The text must match
    // exactly, without blanks around it.
    if (testCase != nullptr && testCase->m_hasReturnValue && testCase->m_strReturnValue == expression &&
        testCase->m_variables.count(expression) == 0) {
        std::snprintf(result, size, "%s", MSG_NO_TYPE_INFO);
        return succeed();
    }
    // Answers the text of the exception that ended the run, or an empty text when there was none,
    // since startRun and cleanTestCase clear it.
    if (testCase != nullptr && std::strcmp(expression, EXCEPTION_NAME) == 0) {
        std::snprintf(result, size, "%s", testCase->m_strException.c_str());
        return succeed();
    }
    target::Evaluator &evaluator = m_session.attachedInstance()->target().evaluator();
    bool isEvaluated = false;
    {
        const test::EvaluationScope scope(evaluator, variables().scope(testCase),
                                          test::rulesOf(flags, m_session.attachedInstance()->m_ide->m_options),
                                          testCase);
        isEvaluated = evaluator.evaluate(expression, value, text);
    }
    if (!isEvaluated) {
        return fail(ERROR_OTHER, text);
    }
    std::snprintf(result, size, "%s", text.c_str());
    return succeed();
}

// Assigns a value to a parameter or to any other expression the evaluator can modify. Parameters
// take a path of their own, because an argument behind "..." may have to change its type first and
// because the text given at creation must not overwrite the new value when the run starts.
HRESULT TestFacet::ModifyExpression(DWORD flags, const char *variable, char *result, DWORD size, const char *value)
{
    const LibraryLock lock;
    HRESULT outcome = S_OK;
    if (!enter("DuvalinkTest::ModifyExpression", Args().hex(flags).str(variable).ptr(result).num(size).str(value),
               outcome)) {
        return outcome;
    }
    if (variable == nullptr || value == nullptr || result == nullptr || size == 0) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    std::string text;
    test::TestCase *testCase = currentCase();
    // An assignment to a parameter's name gives it its value.
    DWORD index = 0;
    // Blanks around the name are ignored for this search, so " x " still counts as parameter x.
    std::pair<std::string, std::string> *parameter = parameterNamed(testCase, trimmed(variable), index);
    const bool isParameter = parameter != nullptr;
    if ((flags & efModifyParameter) != 0) {
        // A parameter is passed when the run starts; later it would change nothing.
        if (!isParameter) {
            return fail(ERROR_OTHER, formatText(MSG_NOT_A_PARAMETER, variable));
        }
        // startRun copies the parameter variables to the stack when it leaves stateInitialized, so
        // with efModifyParameter a later change is refused. Without that flag the assignment is
        // carried out in any state, but after the start it changes the variable, not the argument
        // already passed.
        if (testCase->m_eState != stateOffline && testCase->m_eState != stateInitialized) {
            return fail(errorInvalidTransition, formatText(MSG_PARAMETERS_PASSED, testCase->m_eState));
        }
    }
    bool isAssigned = false;
    if (isParameter) {
        isAssigned = assignParameter(*testCase, index, value, flags, text);
    } else {
        target::Evaluator &evaluator = m_session.attachedInstance()->target().evaluator();
        const test::EvaluationScope scope(evaluator, variables().scope(testCase),
                                          test::rulesOf(flags, m_session.attachedInstance()->m_ide->m_options),
                                          testCase);
        isAssigned = evaluator.modify(variable, value, text);
    }
    if (!isAssigned) {
        return fail(ERROR_OTHER, text);
    }
    // An assigned parameter no longer takes its creation text at the run.
    if (isParameter) {
        parameter->second.clear();
    }
    std::snprintf(result, size, "%s", text.c_str());
    return succeed();
}

// Sorts the control codes first: persistent variables, cleaning and the system test are finished
// inside the switch, and the rest goes on to the common path below. Each way through calls enter
// once, either here or in notBuilt. A successful return says that the step was accepted, not that
// the test passed; the client learns the end of a run from GetStatus.
HRESULT TestFacet::Control(DWORD code, DWORD handle)
{
    const LibraryLock lock;
    const Args args = Args().num(code).num(handle);
    switch (code) {
    case controlReset:
    case controlTestCaseInit:
    case controlTestCaseRun:
    case controlTestCaseAbort:
    case controlTestCasePause:
    case controlTestCaseSetDebugMode:
    case controlTestBatchBegin:
    case controlTestBatchEnd:
        break;
    case controlTestCaseClean:
    case controlPersistentVariablesInit:
    case controlPersistentVariablesClean:
    case controlPersistentVariablesApply: {
        HRESULT result = S_OK;
        if (!enter("DuvalinkTest::Control", args, result)) {
            return result;
        }
        return code == controlTestCaseClean ? cleanTestCase(handle) : controlPersistent(code);
    }
    case controlSystemTest:
        return notBuilt("DuvalinkTest::Control", args);
    case controlSystemTestInit:
    case controlSystemTestClean:
    case controlSystemTestRun:
    case controlSystemTestStop: {
        HRESULT result = S_OK;
        if (!enter("DuvalinkTest::Control", args, result)) {
            return result;
        }
        return systemTestControl(code, handle);
    }
    default: {
        HRESULT result = S_OK;
        if (!enter("DuvalinkTest::Control", args, result)) {
            return result;
        }
        return fail(ERROR_OTHER, formatText(MSG_BAD_CONTROL, code));
    }
    }
    HRESULT planned = S_OK;
    if (!enter("DuvalinkTest::Control", args, planned)) {
        // The IDE's answer that it initialised the test case but can not
        // read its return value: the initialisation still takes place.
        if (code != controlTestCaseInit || planned != DUVALINK_S_STATUS_1) {
            return planned;
        }
    }
    test::TestCases &cases = testCases();
    // Drops the test cases and ends the system test; the handle is not looked at.
    if (code == controlReset) {
        cases.clear();
        endSystemTest(m_session.attachedInstance()->target());
        return succeed();
    }
    test::TestCase *testCase = cases.find(handle);
    if (code == controlTestBatchBegin || code == controlTestBatchEnd) {
        // Ending the batch of a test case already destroyed is the runner's
        // usual clean-up; handle 0 switches the batch without a test case.
        if (testCase == nullptr && handle != 0 && (code == controlTestBatchBegin || !cases.isKnown(handle))) {
            return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
        }
        cases.m_isBatch = code == controlTestBatchBegin;
        return succeed();
    }
    if (code == controlTestCaseSetDebugMode && handle == 0) {
        // The system test's debug mode: its runs leave the CPU where they
        // stopped anyway, which is what debug mode keeps a failing unit
        // test's run for.
        return succeed();
    }
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    if (code == controlTestCaseSetDebugMode) {
        testCase->m_isDebugMode = true;
        return succeed();
    }
    const test::TestCases::EEvent event = code == controlTestCaseInit    ? test::TestCases::EVENT_INIT
                                          : code == controlTestCaseAbort ? test::TestCases::EVENT_ABORT
                                          : code == controlTestCaseRun   ? test::TestCases::EVENT_RUN
                                                                         : test::TestCases::EVENT_PAUSE;
    // The transition table answers 0 for a step the present state does not allow. Nothing has been
    // changed up to this point, so a refused code leaves the state, the CPU and the current test
    // case as they were.
    const DWORD next = test::TestCases::transition(testCase->m_eState, event);
    if (next == 0) {
        return fail(errorInvalidTransition, formatText(MSG_TRANSITION, testCase->m_eState, code));
    }
    // From here on this is the test case that createVariable, DeleteVariableEx and GetInfo work
    // on. It stays so even if startRun then refuses the run.
    cases.m_dwCurrent = handle;
    target::Target &target = m_session.attachedInstance()->target();
    // Run means four things: a fresh call from stateInitialized, a return from a stub, another
    // slice for a test case already running, or going on from where the CPU stopped. If startRun
    // fails the state stays stateInitialized, so the client can correct the cause and run again.
    if (event == test::TestCases::EVENT_RUN) {
        if (testCase->m_eState == stateInitialized) {
            const HRESULT started = startRun(*testCase, target);
            if (started != S_OK) {
                return started;
            }
        } else if (testCase->m_eState == stateStub) {
            returnFromStub(*testCase, target);
            target.start(target::Target::MODE_FREE);
        } else if (testCase->m_eState != stateRunning) {
            // The CPU may stand at a stubbed function already. The test case then enters the stub
            // state at once, since starting the target would run the function that the stub
            // replaces.
            if (isAtStub(*testCase, target)) {
                testCase->m_eState = stateStub;
                return succeed();
            }
            // The target may be running again although the test case was not, so it is started
            // just when it stands still.
            if (!target.isRunning()) {
                target.start(target::Target::MODE_FREE);
            }
        }
        // Must come before advance, which replaces the state when the run ends within this slice.
        // The other way round, an ended test case would be shown as running.
        testCase->m_eState = stateRunning;
        advance(*testCase, target);
        return succeed();
    }
    // Stops the target before the state is changed and, for an abort, before registers are put
    // back; a CPU still executing would go on with the caller's registers.
    if (testCase->m_eState == stateRunning) {
        target.stop();
    }
    // A paused test case goes on from where it stands; an aborted one gives
    // the CPU back.
    if (event == test::TestCases::EVENT_ABORT) {
        finishRun(*testCase, target);
        restoreCaller(*testCase, target);
    }
    testCase->m_eState = next;
    // succeed is called in either case to clear the error record. A planned status that let the
    // initialisation go on is still what the client gets back.
    const HRESULT done = succeed();
    return planned != S_OK ? planned : done;
}

// Reads a state or, for sfException, the address where a test case failed. The meaning of the
// handle depends on the flags: a stub for sfStub, nothing for sfQueryStub, otherwise a test case,
// with 0 for the system test.
HRESULT TestFacet::GetStatus(DWORD flags, DWORD handle, DWORD *value)
{
    const LibraryLock lock;
    const Args args = Args().num(flags).num(handle).ptr(value);
    if (flags == sfQueryStub) {
        HRESULT result = S_OK;
        if (!enter("DuvalinkTest::GetStatus", args, result)) {
            return result;
        }
        if (value == nullptr) {
            return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
        }
        const test::TestCase *current = testCases().find(testCases().m_dwCurrent);
        // With no current test case the system test is asked instead, and its context supplies the
        // active stub.
        const DWORD state = current != nullptr ? current->m_eState : systemTest().m_eState;
        if (current == nullptr) {
            current = &systemTest().m_context;
        }
        if (state != stateStub) {
            return fail(errorInvalidTransition, MSG_NOT_IN_STUB);
        }
        *value = current->m_dwActiveStub;
        return succeed();
    }
    if (flags == sfStub || (flags == sfException && handle != 0)) {
        HRESULT result = S_OK;
        if (!enter("DuvalinkTest::GetStatus", args, result)) {
            return result;
        }
        return getStubOrExceptionStatus(flags, handle, value);
    }
    if (flags != sfTestCase && flags != sfQueryTestCase) {
        return notBuilt("DuvalinkTest::GetStatus", args);
    }
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::GetStatus", args, result)) {
        return result;
    }
    if (handle == 0) {
        return systemTestStatus(value);
    }
    if (value == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    const test::TestCase *testCase = testCases().find(handle);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    test::TestCase &running = *testCases().find(handle);
    // Asking for the state is what moves a running test case on: each query executes up to one
    // more slice and may find the end, a stub, an exception or the timeout. A client that never
    // asks sees no progress from here.
    if (running.m_eState == stateRunning) {
        advance(running, m_session.attachedInstance()->target());
    }
    *value = running.m_eState;
    return succeed();
}

// A real-time stub keeps the target running: the function named by the
// text returns at once with 0, as a user stub without replacement does.
HRESULT TestFacet::CreateRealtimeStub(DWORD *handle, const char *text)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateRealtimeStub", Args().ptr(handle).str(text), result)) {
        return result;
    }
    // An empty replacement is what makes the stub return at once instead of branching to another
    // function.
    return createUserStub(handle, text, "");
}

HRESULT TestFacet::CreateUserStub(DWORD *handle, const char *stubbedFunction, const char *replacement)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateUserStub", Args().ptr(handle).str(stubbedFunction).str(replacement), result)) {
        return result;
    }
    return createUserStub(handle, stubbedFunction, replacement);
}

// Answers a number and, if the caller gives a buffer, a text for one item. Cutting the text to the
// buffer is not reported as an error; the number is complete in any case.
HRESULT TestFacet::GetInfo(DWORD what, DWORD *value, char *buffer, DWORD size)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::GetInfo", Args().num(what).ptr(value).ptr(buffer).num(size), result)) {
        return result;
    }
    if (value == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    test::TestCases &cases = testCases();
    const test::TestCase *testCase = cases.find(cases.m_dwCurrent);
    target::Target &target = m_session.attachedInstance()->target();
    test::Variables &known = variables();
    // Lists are "name: type" items separated by "; ".
    std::string text;
    // Puts the separator in front of an item unless it is the first, so two variables read "a:
    // int; b: char" without a trailing "; ".
    auto add = [&text](const std::string &item) { text += (text.empty() ? "" : "; ") + item; };
    switch (what) {
    case infoTestCase:
        *value = testCase != nullptr ? cases.m_dwCurrent : 0;
        text = testCase != nullptr ? testCase->m_strFunction : "";
        break;
    case infoVariables: {
        const target::Evaluator::TestVariables scope = known.scope(testCase);
        *value = static_cast<DWORD>(scope.size());
        for (const auto &variable : scope) {
            add(variable.first + ": " + target.evaluator().typeName(variable.second.first));
        }
        break;
    }
    case infoPersistentVariables:
        *value = static_cast<DWORD>(known.persistent().size());
        for (const auto &variable : known.persistent()) {
            add(variable.first + ": " + variable.second.m_strType +
                (variable.second.m_isMarked ? " (deleted)" : variable.second.m_dwAddress == 0 ? " (not initialised)" : ""));
        }
        break;
    case infoTargetGeneration:
        *value = m_session.attachedInstance()->m_ide->m_dwTargetGeneration;
        text = m_session.attachedInstance()->m_ide->m_strTargetChange;
        break;
    case infoRunEnd:
        text = testCase != nullptr ? testCase->m_strForeignEnd : systemTest().m_context.m_strForeignEnd;
        *value = text.empty() ? 0 : 1;
        break;
    case infoChanges: {
        // The numbers items 1, 4 and 5 would answer now, without their texts.
        IDEState &ide = *m_session.attachedInstance()->m_ide;
        const std::string &runEnd =
            testCase != nullptr ? testCase->m_strForeignEnd : systemTest().m_context.m_strForeignEnd;
        const DWORD now[3] = {testCase != nullptr ? cases.m_dwCurrent : 0, ide.m_dwTargetGeneration,
                              runEnd.empty() ? 0u : 1u};
        // The counter rises by one when at least one of the three numbers differs from the last
        // query: from {3, 1, 0} to {3, 2, 1} is one step, not two. A change that has gone back to
        // the old values by the next query is not counted, because the comparison is made just
        // here.
        if (!std::equal(now, now + 3, ide.m_adwTestSeen)) {
            std::copy(now, now + 3, ide.m_adwTestSeen);
            ++ide.m_dwTestChanges;
        }
        *value = ide.m_dwTestChanges;
        break;
    }
    case infoDownloads:
        *value = m_session.attachedInstance()->m_ide->m_dwDownloads;
        break;
    default:
        return fail(ERROR_OTHER, formatText(MSG_BAD_INFO, what));
    }
    answerText(buffer, size, text);
    return succeed();
}

HRESULT TestFacet::CreateVariableEx(DWORD kind, DWORD *handle, const char *name, const char *type)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateVariableEx", Args().num(kind).ptr(handle).str(name).str(type), result)) {
        return result;
    }
    return createVariable(kind, handle, name, type);
}

// Deletes by name instead of by handle. A regular variable of the current test case goes at once;
// a persistent one is marked and keeps its storage and value until
// controlPersistentVariablesApply, so declaring it again in between brings it back.
HRESULT TestFacet::DeleteVariableEx(DWORD kind, const char *name)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::DeleteVariableEx", Args().num(kind).str(name), result)) {
        return result;
    }
    if (name == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    test::Variables &known = variables();
    if (kind == dvePersistentVariable) {
        if (test::PersistentVariable *variable = known.findPersistent(name)) {
            variable->m_isMarked = true;
            return succeed();
        }
        // Deleting what is deleted already is the runner's usual clean-up.
        return known.wasDeleted(name) ? succeed() : fail(ERROR_OTHER, formatText(MSG_NO_PERSISTENT, name));
    }
    if (kind != dveRegularVariable) {
        return fail(ERROR_OTHER, formatText(MSG_BAD_KIND, kind));
    }
    test::TestCases &cases = testCases();
    test::TestCase *testCase = cases.find(cases.m_dwCurrent);
    // The name is looked up among the handles, not in m_variables. Parameters and return values
    // never got a handle and so can not be deleted this way.
    const DWORD handle = testCase != nullptr ? known.handleOf(cases.m_dwCurrent, name) : 0;
    if (handle == 0) {
        return fail(ERROR_OTHER, formatText(MSG_NO_VARIABLE, name));
    }
    testCase->m_variables.erase(name);
    known.dropHandle(handle);
    return succeed();
}

HRESULT TestFacet::controlPersistent(DWORD code)
{
    test::Variables &known = variables();
    if (code == controlPersistentVariablesClean) {
        known.clearPersistent();
        return succeed();
    }
    if (code == controlPersistentVariablesApply) {
        // The names are collected first, because erasing from a std::map while walking over it
        // would invalidate the iterator in use.
        std::vector<std::string> marked;
        for (const auto &variable : known.persistent()) {
            if (variable.second.m_isMarked) {
                marked.push_back(variable.first);
            }
        }
        for (const std::string &name : marked) {
            known.erasePersistent(name);
        }
        return succeed();
    }
    // Init gives storage, zeroed, to the variables declared since the last one.
    std::vector<std::string> fresh;
    // Has to be collected before allocatePersistent runs: afterwards new variables can not be told
    // from those placed earlier, and zeroing them all would wipe values that are meant to outlive
    // test cases.
    for (const auto &variable : known.persistent()) {
        if (variable.second.m_dwAddress == 0) {
            fresh.push_back(variable.first);
        }
    }
    const uint32_t end = test::TestCases::VARIABLES_BASE + test::TestCases::VARIABLES_SIZE;
    // Passes the last 0x8000 bytes of the test-variable region as the range from base to end. When
    // it is too small, those that fit are placed nevertheless, so the loop below still runs before
    // the failure is returned.
    const bool isPlaced = known.allocatePersistent(end - test::Variables::PERSISTENT_SIZE, end);
    for (const std::string &name : fresh) {
        const test::PersistentVariable *variable = known.findPersistent(name);
        if (variable->m_dwAddress != 0) {
            clearStorage(m_session.attachedInstance()->target(), variable->m_dwAddress, variable->m_dwSize);
        }
    }
    return isPlaced ? succeed() : fail(ERROR_OTHER, MSG_NO_ROOM);
}

// Takes a test case back to stateOffline and forgets how its last run ended. Its parameters,
// variables and stubs stay, and ModifyExpression accepts efModifyParameter for it again.
HRESULT TestFacet::cleanTestCase(DWORD handle)
{
    test::TestCase *testCase = testCases().find(handle);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    if (testCase->m_eState == stateRunning) {
        return fail(errorInvalidTransition, MSG_CLEAN_RUNNING);
    }
    releaseCpu(*testCase, m_session.attachedInstance()->target());
    testCase->m_eState = stateOffline;
    testCase->m_dwActiveStub = 0;
    testCase->m_strException.clear();
    testCase->m_dwExceptionPC = 0;
    testCase->m_strForeignEnd.clear();
    return succeed();
}

HRESULT TestFacet::getStubOrExceptionStatus(DWORD flags, DWORD handle, DWORD *value)
{
    if (value == nullptr) {
        return fail(ERROR_OTHER, MSG_NULL_ARGUMENT);
    }
    if (flags == sfStub) {
        test::Stub *stub = nullptr;
        const test::TestCase *testCase = testCases().findStub(handle, stub);
        if (testCase == nullptr) {
            return fail(errorInvalidTestCase, formatText(MSG_NO_STUB, handle));
        }
        // Both conditions are needed: the test case may stand in a stub, but in another one than
        // the handle names.
        const bool isActive = testCase->m_eState == stateStub && testCase->m_dwActiveStub == handle;
        *value = isActive ? stateStubActive : stateStubNotActive;
        return succeed();
    }
    const test::TestCase *testCase = testCases().find(handle);
    if (testCase == nullptr) {
        return fail(errorInvalidTestCase, formatText(MSG_NO_TEST_CASE, handle));
    }
    *value = testCase->m_dwExceptionPC;
    return succeed();
}

// Called by startRun before SP, LR and PC are changed. It keeps the exact context, while
// m_dwCallerSP holds SP rounded down to a multiple of 8.
void TestFacet::saveCaller(test::TestCase &testCase, target::Target &target)
{
    testCase.m_callerContext = target.context();
    testCase.m_hasCallerContext = true;
}

// Used after a timeout or an exception. In debug mode just the stubs are taken out and the CPU
// stays where it failed; m_dwCallerSP and the saved context remain set, so that releaseCpu can
// give the CPU back when the test case is cleaned or destroyed.
void TestFacet::endFailedRun(test::TestCase &testCase, target::Target &target)
{
    if (testCase.m_isDebugMode) {
        target.setStubs({});
        return;
    }
    finishRun(testCase, target);
    restoreCaller(testCase, target);
}

void TestFacet::abortRunsOfClient()
{
    Instance *instance = m_session.attachedInstance();
    if (instance == nullptr) {
        return;
    }
    target::Target &target = instance->target();
    test::TestCases &cases = testCases();
    // Handles count up from 1, and a destroyed one stays known. With 1 to 3 given out and 2
    // destroyed, find answers null for 2 but the loop goes on to 3 and ends at 4.
    for (DWORD handle = 1; cases.isKnown(handle); handle++) {
        test::TestCase *testCase = cases.find(handle);
        if (testCase == nullptr || testCase->m_pClient != &m_session) {
            continue;
        }
        const DWORD state = testCase->m_eState;
        // States outside this list are left untouched, so a result already reached, such as
        // stateEnded, is not turned into stateAborted.
        if (state != stateRunning && state != stateStub && state != stateUnexpectedStop && state != statePaused) {
            continue;
        }
        if (state == stateRunning) {
            target.stop();
        }
        finishRun(*testCase, target);
        restoreCaller(*testCase, target);
        testCase->m_dwActiveStub = 0;
        testCase->m_eState = stateAborted;
    }
}

// A caller's SP other than 0 marks a run that still holds the CPU. Giving it back sets the mark to
// 0, so a second call, as when a test case is cleaned and then destroyed, leaves the target alone.
void TestFacet::releaseCpu(test::TestCase &testCase, target::Target &target)
{
    if (testCase.m_dwCallerSP != 0) {
        target.stop();
        target.setStubs({});
        restoreCaller(testCase, target);
    }
}

// Its two halves are independent. After finishRun the SP mark is 0 already, but the saved context
// is still there and brings back the other registers together with the exact SP. The order
// matters: the context comes last and so overrides the rounded SP.
void TestFacet::restoreCaller(test::TestCase &testCase, target::Target &target)
{
    if (testCase.m_dwCallerSP != 0) {
        target.cpu().setReg(target::REG_SP, testCase.m_dwCallerSP);
        testCase.m_dwCallerSP = 0;
    }
    if (testCase.m_hasCallerContext) {
        target.restoreContext(testCase.m_callerContext);
        testCase.m_hasCallerContext = false;
    }
}

HRESULT TestFacet::SetTestCaseTimeOut(DWORD timeOut)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::SetTestCaseTimeOut", Args().num(timeOut), result)) {
        return result;
    }
    // Takes effect with the next run, because startRun turns the time into cycles once; 0 means no
    // limit.
    testCases().m_dwTimeOut = timeOut;
    return succeed();
}

HRESULT TestFacet::CreateStubEx(DWORD flags, const char *functionName, DWORD *stubHandle)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!enter("DuvalinkTest::CreateStubEx", Args().num(flags).str(functionName).ptr(stubHandle), result)) {
        return result;
    }
    return createStub(flags, functionName, stubHandle);
}

// Builds a call of the tested function by hand and starts the target. Everything that can be
// refused early is checked before a register changes, and the creation texts are assigned before
// the arguments are copied from their variables. The instructions themselves are executed by
// advance, which the caller calls next.
HRESULT TestFacet::startRun(test::TestCase &testCase, target::Target &target)
{
    const target::Program *program = target.program();
    const target::Function *function = program != nullptr ? program->findFunction(testCase.m_strFunction) : nullptr;
    if (function == nullptr) {
        return fail(ERROR_OTHER, formatText(MSG_NO_FUNCTION, testCase.m_strFunction.c_str()));
    }
    if (!target.hasCode()) {
        return fail(ERROR_OTHER, MSG_NO_CODE);
    }
    if (target.isRunning()) {
        return fail(ERROR_OTHER, MSG_CPU_RUNNING);
    }
    const std::string countFault = argumentCountFault(*program, *function, testCase);
    if (!countFault.empty()) {
        return fail(ERROR_OTHER, countFault);
    }
    const HRESULT assigned = assignCreationTexts(testCase);
    if (assigned != S_OK) {
        return assigned;
    }
    target::Cpu &cpu = target.cpu();
    target::Memory &memory = target.memory();
    // Rounds down to a multiple of 8, so an SP ending in 0xFFC becomes one ending in 0xFF8. The
    // alignment step below counts on starting from such a value.
    const uint32_t callerSP = cpu.reg(target::REG_SP) & ~7u;
    uint32_t sp = callerSP;
    // The arguments go last first, each in its 4-byte slots, from the
    // parameter variables; a variadic function's extra arguments follow its
    // named ones.
    size_t count = function->m_params.size();
    if (!testCase.m_params.empty()) {
        count = std::max<size_t>(count, testCase.m_params.rbegin()->first + 1);
    }
    std::vector<target::TypeInfo> infos(count);
    const target::TypeInfo &result = program->m_types[function->m_dwReturnType];
    // Counts the bytes the call will push, starting with the 4 of the hidden result pointer. The
    // sum is a multiple of 4, so its remainder by 8 is 0 or 4. Three 4-byte arguments make 12: SP
    // is first lowered by 4 and then by 12, 16 in all, and is again a multiple of 8.
    uint32_t pushed = isStruct(result) ? 4 : 0;
    for (size_t i = 0; i < count; ++i) {
        auto param = testCase.m_params.find(static_cast<DWORD>(i));
        // A named parameter is passed as it is declared, whatever its variable holds. An extra
        // argument has no declaration, so the type of its variable counts.
        const uint32_t type = i < function->m_params.size()     ? function->m_params[i].m_dwType
                              : param != testCase.m_params.end() ? testCase.m_variables[param->second.first].first
                                                                 : static_cast<uint32_t>(target::tkInt);
        // An argument after the named ones may have a pointer type that
        // only the evaluator's table holds.
        if (i < function->m_params.size() || !target.evaluator().typeInfo(type, infos[i])) {
            infos[i] = program->m_types[i < function->m_params.size() ? type : static_cast<uint32_t>(target::tkInt)];
        }
        // Rounds a size up to whole 4-byte slots: 1 becomes 4 and 6 becomes 8. The push loop below
        // and enterStub use the same rounding and have to stay in step with it.
        pushed += (infos[i].m_dwSize + 3) & ~3u;
    }
    // SP is a multiple of 8 at the call, as the compiled calls keep it.
    sp -= pushed % 8;
    // The test decrements i, so the body sees count - 1 down to 0 and an unsigned i never has to
    // go below zero. Pushed in this order, argument 0 ends at the lowest address.
    for (size_t i = count; i-- > 0;) {
        auto param = testCase.m_params.find(static_cast<DWORD>(i));
        const target::TypeInfo &info = infos[i];
        const uint32_t slot = (info.m_dwSize + 3) & ~3u;
        sp -= slot;
        // The slot starts as zeros, so the bytes behind a value shorter than its slot are defined
        // rather than left over from earlier stack use.
        std::vector<uint8_t> bytes(slot, 0);
        if (param != testCase.m_params.end()) {
            const auto &storage = testCase.m_variables[param->second.first];
            memory.debugRead(storage.second, info.m_dwSize, bytes.data(), nullptr);
        }
        memory.debugWrite(sp, slot, bytes.data(), nullptr);
    }
    // The pointer goes last and thus lies at SP when the function is entered, in front of argument
    // 0. enterStub and returnFromStub rely on the same place for stubbed functions.
    if (isStruct(result)) {
        auto storage = testCase.m_variables.find(testCase.m_strReturnValue);
        uint32_t address = 0;
        if (storage == testCase.m_variables.end()) {
            // Without a return-value variable the result still needs room.
            address = testCases().allocate(result.m_dwSize, result.m_dwAlign);
            if (address == 0) {
                return fail(ERROR_OTHER, MSG_NO_ROOM);
            }
        } else {
            address = storage->second.second;
        }
        sp -= 4;
        memory.store(sp, 4, address);
    }
    saveCaller(testCase, target);
    cpu.setReg(target::REG_SP, sp);
    // The function returns onto the startup code's halt, which ends the run.
    cpu.setReg(target::REG_LR, program->m_dwEntry + target::INSTRUCTION_SIZE);
    target.branchTo(function->m_dwLow);
    testCase.m_dwCallerSP = callerSP;
    // The function is expected to leave SP as it found it, with the arguments still on the stack.
    // foreignEnd compares with this value to recognise an end that is not the function's own
    // return.
    testCase.m_dwEndSP = sp;
    // A starting value for foreignEnd: a count that differs at the end shows that a client moved
    // the PC during this run.
    testCase.m_llClientMoves = target.clientMoves();
    testCase.m_strForeignEnd.clear();
    testCase.m_llStartCycles = cpu.cycles();
    const DWORD timeOut = testCases().m_dwTimeOut;
    // Milliseconds become cycles: 50 at a clock of 100000000 gives 5000000000 / 1000 = 5000000.
    // The product does not fit into 32 bits, hence the cast before the multiplication.
    testCase.m_llTimeOutCycles = timeOut == 0 ? 0 : static_cast<uint64_t>(timeOut) * target.clock() / 1000;
    testCase.m_strException.clear();
    testCase.m_dwExceptionPC = 0;
    // The answer is dropped on purpose: an exception still waiting from before must not be
    // reported as one of this run.
    target.takeException();
    setHooks(testCase, target);
    target.start(target::Target::MODE_FREE);
    return S_OK;
}

// Gives parameters that were not assigned since their creation the value of their text, in the
// order of their indexes. The first that fails ends the run's start, and those before it keep
// their new values. The texts are kept, so a later run assigns them afresh.
HRESULT TestFacet::assignCreationTexts(test::TestCase &testCase)
{
    for (const auto &param : testCase.m_params) {
        const std::string &name = param.second.first;
        const std::string &value = param.second.second;
        if (value.empty()) {
            continue;
        }
        std::string text;
        if (!assignParameter(testCase, param.first, value, 0, text)) {
            return fail(ERROR_OTHER, formatText(MSG_PARAMETER_VALUE, name.c_str(), value.c_str(), text.c_str()));
        }
    }
    return S_OK;
}

// Executes one slice of the run and, if the target came to a stop, turns the reason into the test
// case's state. It expects stateRunning and leaves it so when the slice is used up without a stop.
// The branches are ordered: exception, end address, stub, and whatever else stopped the CPU as an
// unexpected stop.
void TestFacet::advance(test::TestCase &testCase, target::Target &target)
{
    uint64_t budget = DebugFacet::SLICE;
    if (testCase.m_llTimeOutCycles != 0) {
        const uint64_t spent = target.cpu().cycles() - testCase.m_llStartCycles;
        if (spent >= testCase.m_llTimeOutCycles) {
            budget = 0;
        } else {
            // The cycles left also limit the number of instructions, so slices get shorter close
            // to the timeout: with 1000 cycles allowed and 900 spent, at most 100 instructions are
            // asked for. Once the time is used up the budget is 0, the loop is skipped and the
            // timeout is found below.
            budget = std::min<uint64_t>(budget, testCase.m_llTimeOutCycles - spent);
        }
    }
    while (budget > 0) {
        const uint64_t before = target.cpu().instructions();
        target.advance(budget);
        // The minimum keeps the unsigned budget from wrapping round if the target executed more
        // instructions than it was asked for.
        budget -= std::min(budget, target.cpu().instructions() - before);
        // A stop at a user stub is no stop for the test case: redirectUserStub sends the CPU on
        // and the loop spends the rest of the budget. Any other stop, or a target still running,
        // leaves the loop to be judged below.
        if (target.isRunning() || !test::redirectUserStub(testCase.m_userStubs, target)) {
            break;
        }
    }
    if (target.isRunning()) {
        // Time is checked while the target still runs, so a function that came to its end within
        // the slice counts as ended even if it used a little more than its time.
        if (testCase.m_llTimeOutCycles != 0 &&
            target.cpu().cycles() - testCase.m_llStartCycles >= testCase.m_llTimeOutCycles) {
            target.stop();
            testCase.m_eState = stateTimeOut;
            endFailedRun(testCase, target);
        }
        return;
    }
    const target::Program *program = target.program();
    const target::Cpu &cpu = target.cpu();
    if (cpu.fault().m_eKind != target::FAULT_NONE && target.reason() == target::Target::REASON_HW) {
        testCase.m_eState = stateException;
        // The address and the text are taken before endFailedRun, which outside debug mode puts
        // the caller's context back into this same CPU.
        testCase.m_dwExceptionPC = cpu.fault().m_dwPC;
        testCase.m_strException = target.takeException();
        endFailedRun(testCase, target);
    } else if (program != nullptr && cpu.pc() == program->m_dwEntry + target::INSTRUCTION_SIZE) {
        // Must come before finishRun, which sets SP back: the check compares the SP with which the
        // CPU arrived. storeResult needs registers 0 and 1 for the same reason.
        testCase.m_strForeignEnd = foreignEnd(testCase, target);
        if (testCase.m_strForeignEnd.empty()) {
            testCase.m_eState = stateEnded;
            storeResult(testCase, target);
        } else {
            testCase.m_eState = stateAborted;
        }
        finishRun(testCase, target);
        restoreCaller(testCase, target);
    } else if (enterStub(testCase, target)) {
        // Nothing is given back here: the CPU waits at the function's first instruction, and the
        // next controlTestCaseRun returns from the stub.
        testCase.m_eState = stateStub;
    } else {
        // A breakpoint: the CPU stays where it stopped, for the debugger.
        testCase.m_eState = stateUnexpectedStop;
    }
}

// Tells why arriving at the end address was not the tested function's return, or answers an empty
// text when it was. advance calls it just when the PC stands at that address.
std::string TestFacet::foreignEnd(const test::TestCase &testCase, target::Target &target)
{
    const uint32_t end = target.pc();
    // Moves alone do not prove anything: a client may have set the PC elsewhere, after which the
    // function still returned by itself. The last move must also have gone to the end address.
    if (target.clientMoves() != testCase.m_llClientMoves && target.lastClientMove() == end) {
        return formatText(MSG_END_SET_BY_CLIENT, end);
    }
    const uint32_t sp = target.cpu().reg(target::REG_SP);
    // Reaching the halt from inside a frame, or by code that left the stack unbalanced, shows in
    // an SP other than the one at the function's entry.
    if (sp != testCase.m_dwEndSP) {
        return formatText(MSG_END_WITH_OTHER_SP, end, sp, testCase.m_dwEndSP);
    }
    return std::string();
}

void TestFacet::storeResult(test::TestCase &testCase, target::Target &target)
{
    const target::Program *program = target.program();
    const target::Function *function = program->findFunction(testCase.m_strFunction);
    auto storage = testCase.m_variables.find(testCase.m_strReturnValue);
    // Without a return-value variable the result is simply not kept, which is no error.
    if (function == nullptr || storage == testCase.m_variables.end()) {
        return;
    }
    const target::TypeInfo &info = program->m_types[function->m_dwReturnType];
    // A struct was written by the function itself through the hidden pointer, and void has size 0.
    // Sizes above 8 would not fit into the two registers copied below.
    if (isStruct(info) || info.m_dwSize == 0 || info.m_dwSize > 8) {
        return;
    }
    // Register 0 supplies the first four bytes and register 1 the next four, of which the result's
    // size is written. The copy uses the host's byte order: on a little-endian host a 2-byte
    // result of 0x1234 is stored as 34 12.
    const uint32_t words[2] = {target.cpu().reg(0), target.cpu().reg(1)};
    uint8_t bytes[8];
    std::memcpy(bytes, words, sizeof(bytes));
    target.memory().debugWrite(storage->second.second, info.m_dwSize, bytes, nullptr);
}

// If the CPU stands at a function stubbed by this test case, copies its arguments into the stub's
// variables and makes that stub active. The first stub in the map that matches wins when two name
// the same function.
bool TestFacet::enterStub(test::TestCase &testCase, target::Target &target)
{
    const target::Program *program = target.program();
    const uint32_t pc = target.cpu().pc();
    for (const auto &entry : testCase.m_stubs) {
        const target::Function *function = program->findFunctionAt(entry.second.m_strFunction, pc);
        if (function == nullptr) {
            continue;
        }
        // No frame exists yet: the arguments lie from SP up, after the
        // hidden result pointer of a struct result.
        uint32_t offset = isStruct(program->m_types[function->m_dwReturnType]) ? 4 : 0;
        const uint32_t sp = target.cpu().reg(target::REG_SP);
        for (size_t i = 0; i < function->m_params.size(); ++i) {
            const target::TypeInfo &info = program->m_types[function->m_params[i].m_dwType];
            auto param = entry.second.m_params.find(static_cast<DWORD>(i));
            // Parameters the client gave no variable are not copied, but the offset below moves on
            // all the same. For f(char a, double b) a lies at SP and b at SP + 4, because the char
            // fills a whole slot; with a struct result both lie 4 higher.
            if (param != entry.second.m_params.end()) {
                const auto &storage = testCase.m_variables[param->second];
                std::vector<uint8_t> bytes(info.m_dwSize, 0);
                target.memory().debugRead(sp + offset, info.m_dwSize, bytes.data(), nullptr);
                target.memory().debugWrite(storage.second, info.m_dwSize, bytes.data(), nullptr);
            }
            offset += (info.m_dwSize + 3) & ~3u;
        }
        testCase.m_dwActiveStub = entry.first;
        return true;
    }
    return false;
}

// Ends a stubbed call as if the function had run: puts the stub's return value where the caller
// looks for it and branches back. The target is not started here; Control does that next.
void TestFacet::returnFromStub(test::TestCase &testCase, target::Target &target)
{
    const target::Program *program = target.program();
    auto entry = testCase.m_stubs.find(testCase.m_dwActiveStub);
    // Cleared before the lookup's result is used, so that the test case no longer names a stub
    // even if its entry was destroyed meanwhile.
    testCase.m_dwActiveStub = 0;
    target::Cpu &cpu = target.cpu();
    const target::Function *function =
        entry != testCase.m_stubs.end() ? program->findFunction(entry->second.m_strFunction) : nullptr;
    if (function != nullptr) {
        const target::TypeInfo &info = program->m_types[function->m_dwReturnType];
        auto storage = testCase.m_variables.find(entry->second.m_strReturnValue);
        const bool hasValue = storage != testCase.m_variables.end() && info.m_eKind != target::tkVoid;
        // At least 8 bytes, because two whole words are copied from it below even for a 1-byte
        // result. The zeros also serve as the result of a stub without a return variable.
        std::vector<uint8_t> bytes(std::max<uint32_t>(info.m_dwSize, 8), 0);
        if (hasValue) {
            target.memory().debugRead(storage->second.second, info.m_dwSize, bytes.data(), nullptr);
        }
        if (isStruct(info)) {
            uint32_t resultAddress = 0;
            // SP has not moved since the function was entered, so the caller's result address
            // still lies there. Register 0 then gets that address as the call's result.
            cpu.readWord(cpu.reg(target::REG_SP), resultAddress);
            target.memory().debugWrite(resultAddress, info.m_dwSize, bytes.data(), nullptr);
            cpu.setReg(0, resultAddress);
        } else {
            uint32_t words[2] = {0, 0};
            std::memcpy(words, bytes.data(), sizeof(words));
            cpu.setReg(0, words[0]);
            cpu.setReg(1, words[1]);
        }
    }
    // The stub runs before the function's frame exists, so its return is LR.
    target.branchTo(cpu.reg(target::REG_LR));
}

// Takes out the stubs and sets SP back, which also clears the mark that the run holds the CPU. The
// other registers are left for restoreCaller, which callers call right after it; anything to be
// read from the run's SP or result registers has to be read before.
void TestFacet::finishRun(test::TestCase &testCase, target::Target &target)
{
    target.setStubs({});
    if (testCase.m_dwCallerSP != 0) {
        target.cpu().setReg(target::REG_SP, testCase.m_dwCallerSP);
        testCase.m_dwCallerSP = 0;
    }
}

}  // namespace duvasim
