/*
 * Drives the IDE's project interface: builds, compiles, imports and exports, and reads or changes
 * project options. The public operations first hand their call to the logger when recording is on,
 * then call the library and turn its result code into a return value or an IOException. Operations
 * for which only S_OK counts as success mostly share operation(), while import and export share
 * transfer(), which reports some results as warnings. Option access runs through
 * modifyProjectOption(), with enumeration as a special case of it.
 */
#include "controllers/cprojectcontroller.h"

#include <cstring>
#include <vector>

#include "core/cinterruptcheck.h"
#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

const char *const CProjectController::MSG_VALUE_TOO_LONG = "Length of 'value' exceeds internal buffer size.";
const char *const CProjectController::MSG_INDEX_OUT_OF_BOUNDS = "Index value out of bounds!";

namespace {

const char OBJECT_NAME[] = "projectCtrl";
// The recorded line that makes the object assigns what the factory gives;
// a Java recording declares the variable as the class.
const char CLASS_NAME[] = "CProjectController";
const char FACTORY_NAME[] = "vcFactory";
const char FACTORY_METHOD[] = "getProjectCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CProjectController";
// A Python recording writes the line of options() as a call whose object
// part assigns the variable.
const char OPTIONS_VARIABLE[] = "buildOptions";
const char OPTIONS_CLASS[] = "CBuildOptions";
const char QUALIFIER[] = "velm::CProjectController::";
const char FAILED[] = " failed!";
const char WARNING_PREFIX[] = "Warning in function ";

std::string qualified(const char *method)
{
    return std::string(QUALIFIER) + method;
}

// The post-link choice travels as one extra bit in the operation code, so build, make and link
// need no separate argument for it.
DWORD withPostLink(DWORD operation, bool isSuppressPostLinkActions)
{
    return operation | (isSuppressPostLinkActions ? static_cast<DWORD>(DuvalinkProject::ofSuppressPostLinkActions) : 0u);
}

}  // namespace

CProjectController::CProjectController(ConnectionMgrSPtr connectionMgr)
    : WrapperBase(connectionMgr), m_buildOptions(connectionMgr)
{
    const CLogger::Call recorded(sharedLogger());
    // The name has to be set before the line is logged, because it is the variable that the
    // recorded line assigns.
    m_strObjectName = OBJECT_NAME;
    if (isLogging()) {
        getLogger()->logAssign(m_strObjectName, CLASS_NAME, FACTORY_NAME, FACTORY_METHOD, "");
    }
}

// Leaves only a comment in the recording, so replaying it runs nothing at this place.
CProjectController::~CProjectController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

// Not logged here: the overload records the call, so it appears once, with its argument false.
void CProjectController::build()
{
    build(false);
}

void CProjectController::build(bool isSuppressPostLinkActions)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "build", "b", isSuppressPostLinkActions);
    }
    operation("velm::CProjectController::build",
              withPostLink(DuvalinkProject::ofBuild, isSuppressPostLinkActions), nullptr, FAILED);
}

void CProjectController::make()
{
    make(false);
}

void CProjectController::make(bool isSuppressPostLinkActions)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "make", "b", isSuppressPostLinkActions);
    }
    operation("velm::CProjectController::make",
              withPostLink(DuvalinkProject::ofMake, isSuppressPostLinkActions), nullptr, FAILED);
}

void CProjectController::link()
{
    link(false);
}

void CProjectController::link(bool isSuppressPostLinkActions)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "link", "b", isSuppressPostLinkActions);
    }
    operation("velm::CProjectController::link",
              withPostLink(DuvalinkProject::ofLink, isSuppressPostLinkActions), nullptr, FAILED);
}

void CProjectController::compile(const std::string &fileName)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "compile", fileName);
    }
    // The tail is joined to the method name, so a failure for main.c reads
    // "velm::CProjectController::compile failed for file: 'main.c'."
    operation("velm::CProjectController::compile", DuvalinkProject::ofCompile, VELM_C_STRING(fileName, "fileName"),
              " failed for file: '" + fileName + "'.");
}

void CProjectController::dependencies()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "dependencies");
    }
    operation("velm::CProjectController::dependencies", DuvalinkProject::ofDependencies, nullptr, FAILED);
}

// S_FALSE is a regular answer here, meaning "not up to date". operation() would raise on it, so
// the library is called directly.
bool CProjectController::isUpToDate()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "isUpToDate");
    }
    const HRESULT result = _getDuvalinkProject()->Operation(DuvalinkProject::ofIsUpToDate, nullptr, nullptr);
    if (result == S_OK) {
        return true;
    }
    if (result == S_FALSE) {
        return false;
    }
    VELM_THROW(IOException, qualified("isUpToDate") + FAILED, resultCode2str(result));
}

void CProjectController::setTarget(const std::string &targetName)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "setTarget", targetName);
    }
    // The target name takes the same argument slot as the file name in compile().
    operation("velm::CProjectController::setTarget", DuvalinkProject::ofSetTarget,
              VELM_C_STRING(targetName, "targetName"), FAILED);
}

void CProjectController::stop()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "stop");
    }
    operation("velm::CProjectController::stop", DuvalinkProject::ofStop, nullptr, FAILED);
}

void CProjectController::customOperation(const std::string &operationName, const std::string &parameters)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "customOperation", "ss", operationName, parameters);
    }
    // Both text arguments are in use, the operation's name second and its parameters third.
    // operation() passes null as the second one and so can not carry this call.
    const HRESULT result =
        _getDuvalinkProject()->Operation(DuvalinkProject::ofCustom, VELM_C_STRING(operationName, "operationName"),
                                         VELM_C_STRING(parameters, "parameters"));
    if (result != S_OK) {
        VELM_THROW(IOException,
                   qualified("customOperation") + " failed for operation: '" + operationName + "', parameters: '" +
                       parameters + "'",
                   resultCode2str(result));
    }
}

// Returns 0 on success and -1 when the library reports a message result, whose text is then in
// m_strWarningMessage; other results raise.
int CProjectController::importProject(const std::string &fileName)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "importProject", fileName);
    }
    return transfer("velm::CProjectController::importProject", DuvalinkProject::ofImport, fileName);
}

int CProjectController::exportProject(const std::string &fileName)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "exportProject", fileName);
    }
    return transfer("velm::CProjectController::exportProject", DuvalinkProject::ofExport, fileName);
}

CBuildStatus CProjectController::getStatus()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getStatus");
    }
    // Zeroed before the call, so a field the library does not fill reads as 0.
    SProjectStatus record = SProjectStatus();
    const HRESULT result = _getDuvalinkProject()->GetStatus(0, &record);
    if (result != S_OK) {
        VELM_THROW(IOException, qualified("getStatus") + FAILED, resultCode2str(result));
    }
    return CBuildStatus(record.m_dwState, record.m_dwNumErrors, record.m_dwNumWarnings);
}

// The reference is to a member, so it must not be used after this controller is gone.
CBuildOptions &CProjectController::options()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        CLogger *logger = getLogger();
        if (logger->getLanguage() == CLogger::JAVA) {
            logger->logAssign(OPTIONS_VARIABLE, OPTIONS_CLASS, m_strObjectName, "options", "");
        } else {
            // With the name set by the constructor, the object part becomes "buildOptions =
            // projectCtrl", followed by the method options.
            logger->log(OPTIONS_VARIABLE + std::string(" = ") + m_strObjectName, "options");
        }
    }
    return m_buildOptions;
}

// Reads the entry at one index of an option. Nothing is written, so an empty value is passed on;
// an empty result can also mean that the library answered S_FALSE.
std::string CProjectController::enumerateProjectOption(const std::string &scope, const std::string &option,
                                                       int index, bool isRelativePaths)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "enumerateProjectOption");
    }
    // The cast turns -1 into 4294967295, so this one comparison refuses negative indexes together
    // with those too large for the mask.
    if (static_cast<DWORD>(index) > DuvalinkProject::ofaEnumIndexMask) {
        VELM_THROW(IndexOutOfBoundsException, MSG_INDEX_OUT_OF_BOUNDS).addData("index", index);
    }
    // Index and flag share one number: index 3 with relative paths is 3 | ofaRelativePaths. An
    // index beyond the mask would spill into the flag bits.
    const DWORD flags = static_cast<DWORD>(index) | (isRelativePaths ? static_cast<DWORD>(DuvalinkProject::ofaRelativePaths) : 0u);
    return modifyProjectOption(DuvalinkProject::ofaEnum, flags, scope, option, "");
}

// One buffer serves both directions: it carries the value in, and the library's answer is read
// back from it. What the call does with the option is chosen by operationFlags, combined with the
// bits in flags.
std::string CProjectController::modifyProjectOption(DuvalinkProject::EOptionFlags operationFlags, DWORD flags,
                                                    const std::string &scope, const std::string &option,
                                                    const std::string &value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "modifyProjectOption");
    }
    // A value of exactly OPTION_BUFFER_SIZE bytes is refused too, since it would leave no room for
    // the terminating 0.
    if (value.size() >= OPTION_BUFFER_SIZE) {
        VELM_THROW(IllegalArgumentException, MSG_VALUE_TOO_LONG)
            .addData("valueLen", static_cast<uint64_t>(value.size()))
            .addData("value", value);
    }
    std::vector<char> buffer(OPTION_BUFFER_SIZE, '\0');
    // Copies no terminator; the zero-filled buffer already has one behind the value.
    std::memcpy(buffer.data(), VELM_C_STRING(value, "value"), value.size());
    const HRESULT result =
        _getDuvalinkProject()->Option(flags | operationFlags, VELM_C_STRING(scope, "scope"),
                                      VELM_C_STRING(option, "option"), buffer.data(), OPTION_BUFFER_SIZE);
    // Not treated as a failure: the caller gets an empty string, and the buffer, which may still
    // hold the value passed in, is not read.
    if (result == S_FALSE) {
        return std::string();
    }
    if (result != S_OK) {
        VELM_THROW(IOException, qualified("modifyProjectOption") + FAILED, resultCode2str(result));
    }
    // The length search stops at the end of the buffer, so an answer that fills it without a
    // terminating 0 is not read past its end.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// This access is not logged, and calls made on the returned pointer do not pass through the
// recording and result checks of the methods here.
DuvalinkProject *CProjectController::getDuvalinkProject()
{
    return _getDuvalinkProject();
}

// Runs one operation and raises on a result other than S_OK, including S_FALSE and the warning
// results. name may be null for operations that take none; failureTail completes the message after
// the method's name.
void CProjectController::operation(const char *method, DWORD flags, const char *name, const std::string &failureTail)
{
    // Builds and compiles take long: the library takes Ctrl-C meanwhile.
    DuvalinkProject *project = _getDuvalinkProject();
    // The project pointer is fetched beforehand, so only the Operation call itself runs inside the
    // wait, and its result is handed back.
    const HRESULT result = CInterruptCheck::callThatWaits([&] { return project->Operation(flags, nullptr, name); });
    if (result != S_OK) {
        // Thrown as from the operation the script called.
        throw IOException(method + failureTail, resultCode2str(result), __FILE__, __LINE__, method);
    }
}

// method is the qualified name of the public caller. It is used in the warning and in the
// exception, so both name the import or export that the script called.
int CProjectController::transfer(const char *method, DWORD flags, const std::string &fileName)
{
    const HRESULT result = _getDuvalinkProject()->Operation(flags, nullptr, VELM_C_STRING(fileName, "fileName"));
    if (result == S_OK) {
        return 0;
    }
    // These two results do not raise. The text is kept in m_strWarningMessage, and the success
    // path leaves that member alone, so read it only after a return of -1.
    if (result == DUVALINK_S_MSG_FAIL || result == DUVALINK_S_MSG_WARN) {
        m_strWarningMessage = WARNING_PREFIX + std::string(method) + "!" + resultCode2str(result);
        return -1;
    }
    throw IOException(method + std::string(FAILED), resultCode2str(result), __FILE__, __LINE__, method);
}

}  // namespace velm
