/*
 * Drives analyzer, code coverage and profiler documents in the IDE over one connection. Work takes
 * two routes. Opening, stopping, status queries and exports go through document() with an action
 * bit and the document's file name. Triggers and their settings are IDE options, read and written
 * through m_ideController at URLs built from that same name. The constructor opens or creates the
 * document, so the other methods can rely on m_strFileName naming it. Many methods also record
 * themselves in the log when logging is on.
 */
#include "analyzers/canalyzerdoccontroller.h"

#include <cstdio>

#include "core/cinterruptcheck.h"
#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

// These are the format names to hand to setExportFormat() or to the exportAs() that takes a name.
// Some texts repeat between document types, such as "Text" and "XML", so a name alone doesn't tell
// which type it belongs to. Being std::string objects, they may not be ready yet while static
// initialisers of other source files run.
const std::string CAnalyzerDocController::exportCCAsHTML = "HTML";
const std::string CAnalyzerDocController::exportCCAsText = "Text";
const std::string CAnalyzerDocController::exportCCAsXML = "XML";
const std::string CAnalyzerDocController::exportCCAsCSV = "CSV";
const std::string CAnalyzerDocController::exportCCAsGCOV = "GCOV";
const std::string CAnalyzerDocController::exportCCAsXML2 = "XML2";
const std::string CAnalyzerDocController::exportCCAsReviewHTML = "Review (HTML)";
const std::string CAnalyzerDocController::exportCCAsReviewText = "Review (Text)";
const std::string CAnalyzerDocController::exportTrcAsText = "Text";
const std::string CAnalyzerDocController::exportTrcAsCSV = "CSV";
const std::string CAnalyzerDocController::exportTrcAsBinary = "Binary";
const std::string CAnalyzerDocController::exportTrcAsXML = "XML";
const std::string CAnalyzerDocController::exportProfilerAsText = "Text";
const std::string CAnalyzerDocController::exportProfilerAsXML = "XML";
const std::string CAnalyzerDocController::exportProfilerAsCSV = "CSV";
const std::string CAnalyzerDocController::exportProfilerAsText1 = "Text1";
const std::string CAnalyzerDocController::exportProfilerAsBTF = "BTF";
const std::string CAnalyzerDocController::exportProfilerAsBinary = "Binary";

// Plain pointers to literals are set before any dynamic initialisation, so unlike the strings
// above they can be used from static initialisers elsewhere.
const char *const CAnalyzerDocController::MSG_INVALID_DOCUMENT_TYPE = "Invalid value for document type: ";
const char *const CAnalyzerDocController::MSG_INVALID_ANALYZER_OPEN_MODE =
    "Invalid open mode! Should be one of: 'c', 'u', 'w', or 'a'. It is: ";
const char *const CAnalyzerDocController::MSG_NO_FILE_NAME = "Connection to document must specify file name";
const char *const CAnalyzerDocController::MSG_NO_TRIGGER = "Trigger with the given name does not exist!";
const char *const CAnalyzerDocController::MSG_TRIGGER_EXISTS =
    "Method createTrigger() failed, because the trigger already exists!";
const char *const CAnalyzerDocController::MSG_UNKNOWN_ANALYSIS_TYPE = "Unknown enum value for analysis type!";
const char *const CAnalyzerDocController::MSG_WAIT_TIMEOUT = "Timeout in analyzer waitUntilLoaded()!";

namespace {

const char OBJECT_PREFIX[] = "analyzer_";
const char DTOR_COMMENT[] = "Dtor: ~CAnalyzerDocController";
const char MARKER_COMMENT[] = "method 'setMarker()' called, but has no effect on analyzer documents.";
const char METHOD_CONSTRUCTOR[] = "velm::CAnalyzerDocController::CAnalyzerDocController";
const char TRIGGER_ITEMS[] = "/Trigger.Items";
const char TRIGGER_ACTIVE[] = "/Trigger.Active";
const char TRIGGER_NAME[] = "Name";
// Starts with the closing bracket because setAnalysisType() builds the URL only up to the index
// and shares that start between both switches.
const char ENABLE_PROFILER[] = "].EnableProfiler";
const char ENABLE_COVERAGE[] = "].EnableCoverage";
// Session and document status need an IDE of this version.
const int STATUS_DOMAINS_MAJOR = 9;
const int STATUS_DOMAINS_MINOR = 12;
const int STATUS_DOMAINS_BUILD = 206;
// Fills the numeric parameter of exportAs() when the format was already sent by name through
// setExportFormat().
const DWORD FORMAT_ALREADY_SET = 0xFFFFFFFFu;

const char CLASSES_NAME[] = "vc";

// The recorded creation line of a document type: the class a Java recording
// declares the variable as, the method of vc that makes the document, the
// arguments before the file name.
struct SCreation {
    // The argument text must end with a comma and a blank, because the constructor appends the
    // quoted file name directly to it.
    const char *m_pszClass;
    const char *m_pszMethod;
    const char *m_pszArguments;
};

// Null for a type that has no creation line.
const SCreation *creationCall(CAnalyzerDocController::EDocumentType type)
{
    static const SCreation ANALYZER_CREATION = {"CAnalyzerDocController", "CAnalyzerDocCtrl",
                                                "cmgr, velmora.connect.CAnalyzerDocController.ANALYZER, "};
    static const SCreation COVERAGE_CREATION = {"CCoverageController2", "CCoverageController", "cmgr, "};
    static const SCreation PROFILER_CREATION = {"CProfilerController2", "CProfilerController2", "cmgr, "};
    // A value that matches no case reaches the null return below. The constructor then skips the
    // creation line and throws on the type a few steps later. The entries are static, so the
    // returned pointer stays valid after the call.
    switch (type) {
    case CAnalyzerDocController::ANALYZER:
        return &ANALYZER_CREATION;
    case CAnalyzerDocController::CODE_COVERAGE:
        return &COVERAGE_CREATION;
    case CAnalyzerDocController::PROFILER:
        return &PROFILER_CREATION;
    }
    return nullptr;
}

}  // namespace

// Works in a fixed order: prefix the object name, log the creation line, check the type, then open
// the document as openMode asks. The mode is looked at last, so a bad mode is reported only after
// the creation line was logged.
CAnalyzerDocController::CAnalyzerDocController(ConnectionMgrSPtr connectionMgr, EDocumentType type,
                                               const std::string &fileName, const std::string &openMode,
                                               bool objectOnly)
    : CDocumentController(connectionMgr, fileName), m_ideController(connectionMgr)
{
    const CLogger::Call recorded(sharedLogger());
    // Must come before logAssign(), which declares the variable under this name; later log lines
    // of the object use the same prefixed name.
    m_strObjectName = OBJECT_PREFIX + m_strObjectName;
    const SCreation *creation = creationCall(type);
    if (isLogging() && creation != nullptr) {
        CLogger *logger = getLogger();
        logger->logAssign(m_strObjectName, creation->m_pszClass, CLASSES_NAME, creation->m_pszMethod,
                          creation->m_pszArguments + logger->quoted(fileName) + ", " + logger->quoted(openMode));
    }
    // Analyzer and profiler documents share one type bit; only code coverage has its own. An
    // unknown type is refused here for every mode, even for "r" and "u", which don't send the bit.
    DWORD typeBits = 0;
    switch (type) {
    case ANALYZER:
    case PROFILER:
        typeBits = DuvalinkIDE::dtAnalyzer;
        break;
    case CODE_COVERAGE:
        typeBits = DuvalinkIDE::dtCodeCoverage;
        break;
    default:
        VELM_THROW(IOException, MSG_INVALID_DOCUMENT_TYPE, static_cast<int>(type));
    }
    // Joins only the request that opens or creates the document, not the abort and reset that
    // follow in mode "w".
    const DWORD objectBit = objectOnly ? static_cast<DWORD>(DuvalinkIDE::ffCreateObjectOnly) : 0;
    const char *name = VELM_C_STRING(m_strFileName, "fileName");
    const bool hasName = !m_strFileName.empty();
    // Both modes open an existing document and therefore name no type. With an empty file name the
    // prompting flag replaces the plain open.
    if (openMode == "r" || openMode == "u") {
        document(METHOD_CONSTRUCTOR, objectBit | (hasName ? DuvalinkIDE::ffOpen : DuvalinkIDE::ffOpenPrompt), name,
                 nullptr, 0);
    } else if (openMode == "w") {
        // Mode "w" must end with an empty document. ffOpenOrNew may bring up one that already has
        // content, so it is aborted first and its content reset afterwards. With no name a new
        // document is requested by prompt, and there is nothing to clear.
        if (hasName) {
            document(METHOD_CONSTRUCTOR, objectBit | typeBits | DuvalinkIDE::ffOpenOrNew, name, nullptr, 0);
            document(METHOD_CONSTRUCTOR, DuvalinkIDE::daAbort, name, nullptr, 0);
            document(METHOD_CONSTRUCTOR, DuvalinkIDE::daReset, name, nullptr, DuvalinkIDE::drContent);
        } else {
            document(METHOD_CONSTRUCTOR, objectBit | typeBits | DuvalinkIDE::ffNewPrompt, name, nullptr, 0);
        }
    } else if (openMode == "a") {
        // Opens like mode "w" but sends no abort or reset, so the content of an existing document
        // is kept.
        document(METHOD_CONSTRUCTOR,
                 objectBit | typeBits | (hasName ? DuvalinkIDE::ffOpenOrNew : DuvalinkIDE::ffNewPrompt), name,
                 nullptr, 0);
    } else if (openMode == "c") {
        // Mode "c" connects to a document by its name, so there is no prompting variant and an
        // empty name is an error.
        if (!hasName) {
            VELM_THROW(IllegalArgumentException, MSG_NO_FILE_NAME);
        }
        document(METHOD_CONSTRUCTOR, objectBit | typeBits | DuvalinkIDE::ffIsOpen, name, nullptr, 0);
    } else {
        VELM_THROW(IllegalArgumentException, MSG_INVALID_ANALYZER_OPEN_MODE + openMode);
    }
}

// Only adds a comment to the log; no request to close or save the document is sent from here.
CAnalyzerDocController::~CAnalyzerDocController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

std::string CAnalyzerDocController::getDocumentURL() const
{
    // The base class must be named. This class has its own getDocumentOptionURL() taking one
    // string, and that one calls getDocumentURL(), so an unqualified call would recurse without
    // end.
    return CDocumentController::getDocumentOptionURL(m_strFileName);
}

std::string CAnalyzerDocController::getDocumentOptionURL(const std::string &suffix) const
{
    return getDocumentURL() + "/" + suffix;
}

// The reference points to a member and must not outlive this object.
CIDEController &CAnalyzerDocController::getIDEController()
{
    return m_ideController;
}

std::string CAnalyzerDocController::triggerListURL() const
{
    return getDocumentURL() + TRIGGER_ITEMS;
}

// With index 2 and option "Name" the result is the document URL followed by
// "/Trigger.Items[2].Name".
std::string CAnalyzerDocController::triggerOptionURL(int triggerIdx, const std::string &optionName) const
{
    return triggerListURL() + "[" + std::to_string(triggerIdx) + "]." + optionName;
}

// Names are kept unique by looking the name up first, without throwing, and refusing one that is
// found. The returned index can be passed to the methods that take a trigger index.
int CAnalyzerDocController::createTrigger(const std::string &name)
{
    if (getTriggerIndex(name, false) >= 0) {
        throw VELM_EXC(IllegalArgumentException, MSG_TRIGGER_EXISTS)
            .addData("document", m_strFileName)
            .addData("triggerName", name);
    }
    // The item has to be added before it is named, since the URL of its name contains the index
    // that this call returns.
    const int index = m_ideController.addDynamicOption(triggerListURL(), -1);
    m_ideController.setOption(triggerOptionURL(index, TRIGGER_NAME), name);
    return index;
}

// An unknown name is not an error: the negative lookup result is returned and nothing is removed.
// Otherwise the result is the index the trigger had before its removal.
int CAnalyzerDocController::removeTrigger(const std::string &name)
{
    const int index = getTriggerIndex(name, false);
    if (index < 0) {
        return index;
    }
    m_ideController.removeDynamicOption(triggerListURL(), index);
    return index;
}

// Looks for the list item whose "Name" option equals name. A result of -1 means not found and
// becomes an exception only if isThrow is set, so callers that pass false must test the index
// themselves.
int CAnalyzerDocController::getTriggerIndex(const std::string &name, bool isThrow)
{
    const int index = m_ideController.findDynamicOption(triggerListURL(), TRIGGER_NAME, name);
    if (index == -1 && isThrow) {
        throw VELM_EXC(IllegalArgumentException, MSG_NO_TRIGGER).addData("triggerName", name);
    }
    return index;
}

void CAnalyzerDocController::select(const std::string &triggerName)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "select", triggerName);
    }
    // Throws for an unknown name, so the active trigger changes only when the name was found.
    const int index = getTriggerIndex(triggerName, true);
    m_ideController.setOption(getDocumentURL() + TRIGGER_ACTIVE, static_cast<DWORD>(index));
}

// Writes the same option as the overload by name, but without a lookup or a log line. The caller
// supplies a valid index, for instance one from getTriggerIndex().
void CAnalyzerDocController::select(int triggerIdx)
{
    m_ideController.setOption(getDocumentURL() + TRIGGER_ACTIVE, static_cast<DWORD>(triggerIdx));
}

int CAnalyzerDocController::getActiveTriggerIndex()
{
    return static_cast<int>(m_ideController.getOptionInt(getDocumentURL() + TRIGGER_ACTIVE));
}

int CAnalyzerDocController::getNumberOfTriggers()
{
    return m_ideController.getDynamicOptionSize(triggerListURL());
}

std::string CAnalyzerDocController::getTriggerOption(int triggerIdx, const std::string &optionName)
{
    return m_ideController.getOptionStr(triggerOptionURL(triggerIdx, optionName));
}

void CAnalyzerDocController::setTriggerOption(int triggerIdx, const std::string &optionName,
                                              const std::string &value)
{
    m_ideController.setOption(triggerOptionURL(triggerIdx, optionName), value);
}

void CAnalyzerDocController::setTriggerOption(int triggerIdx, const std::string &optionName, DWORD value)
{
    m_ideController.setOption(triggerOptionURL(triggerIdx, optionName), value);
}

// Turns the type into two independent switches: EProfiler gives profiler 1 and coverage 0, EBoth
// gives 1 and 1. Both options are written each time, so going from EBoth to ETraceOnly clears
// both. An unknown type throws before either is written.
void CAnalyzerDocController::setAnalysisType(int triggerIdx, EAnalysisType type)
{
    DWORD profiler = 0;
    DWORD coverage = 0;
    switch (type) {
    case ETraceOnly:
        break;
    case ECoverage:
        coverage = 1;
        break;
    case EProfiler:
        profiler = 1;
        break;
    case EBoth:
        profiler = 1;
        coverage = 1;
        break;
    default:
        throw VELM_EXC(IllegalArgumentException, MSG_UNKNOWN_ANALYSIS_TYPE)
            .addData("triggerIdx", triggerIdx)
            .addData("analysisType", static_cast<int>(type));
    }
    // For index 2 this ends in "/Trigger.Items[2", and the suffixes add "].EnableProfiler" and
    // "].EnableCoverage".
    const std::string item = triggerListURL() + "[" + std::to_string(triggerIdx);
    m_ideController.setOption(item + ENABLE_PROFILER, profiler);
    m_ideController.setOption(item + ENABLE_COVERAGE, coverage);
}

void CAnalyzerDocController::abort()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "abort");
    }
    document("velm::CAnalyzerDocController::abort", DuvalinkIDE::daAbort, VELM_C_STRING(m_strFileName, "fileName"),
             nullptr, 0);
}

// Common path of the four stop methods, which differ only in the method name and in the parameter
// that says which activity to stop. The analyzer type bit is sent whatever type the constructor
// was given.
void CAnalyzerDocController::stopWith(const char *method, DWORD parameter)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, method);
    }
    document(method, DuvalinkIDE::daStop | DuvalinkIDE::dtAnalyzer, VELM_C_STRING(m_strFileName, "fileName"), nullptr,
             parameter);
}

void CAnalyzerDocController::stopSampling()
{
    stopWith("velm::CAnalyzerDocController::stopSampling", DuvalinkIDE::asSampling);
}

void CAnalyzerDocController::stopUploading()
{
    stopWith("velm::CAnalyzerDocController::stopUploading", DuvalinkIDE::asUploading);
}

void CAnalyzerDocController::stopAnalyzing()
{
    stopWith("velm::CAnalyzerDocController::stopAnalyzing", DuvalinkIDE::asAnalyzing);
}

void CAnalyzerDocController::stopLoadingOrSaving()
{
    stopWith("velm::CAnalyzerDocController::stopLoadingOrSaving", DuvalinkIDE::asSerializing);
}

void CAnalyzerDocController::setDirty(bool isDirty)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "setDirty", static_cast<ADDRESS_64>(isDirty ? 1 : 0));
    }
    // Comes before the request and uses the same minimum version as the session and document
    // status queries; getStatus() makes no such check.
    checkCorvaneVersion(STATUS_DOMAINS_MAJOR, STATUS_DOMAINS_MINOR, STATUS_DOMAINS_BUILD, true);
    document("velm::CAnalyzerDocController::setDirty", DuvalinkIDE::daDirty, VELM_C_STRING(m_strFileName, "fileName"),
             nullptr, isDirty ? 1 : 0);
}

void CAnalyzerDocController::setMarker()
{
    if (isLogging()) {
        getLogger()->logc(MARKER_COMMENT);
    }
}

// Callers pass dsReturnFlags, so the HRESULT carries status bits. They convert it to DWORD and
// wrap it in a status class instead of testing it for failure. Without a domain bit it is the
// general status; dsDomainSession or dsDomainDocument narrows the query.
HRESULT CAnalyzerDocController::status(const char *method, DWORD parameter)
{
    return document(method, DuvalinkIDE::daStatus, VELM_C_STRING(m_strFileName, "fileName"), nullptr, parameter);
}

CAnalyzerStatus CAnalyzerDocController::getStatus()
{
    const CLogger::Call recorded(sharedLogger());
    CLogger *logger = isLogging() ? getLogger() : nullptr;
    if (logger != nullptr) {
        logger->log(m_strObjectName, "getStatus");
    }
    const HRESULT result = status("velm::CAnalyzerDocController::getStatus", DuvalinkIDE::dsReturnFlags);
    if (logger != nullptr) {
        // Sixteen characters are ample for a 32-bit value, which needs at most eight hex digits
        // and the terminator. A result of 26 is logged as "status == 26 (0x1a)"; a negative one
        // shows its sign in the decimal part only.
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%x", static_cast<unsigned>(result));
        logger->logc("status == " + std::to_string(result) + " (0x" + hex + ")");
    }
    return CAnalyzerStatus(static_cast<DWORD>(result));
}

CAnalyzerSessionStatus CAnalyzerDocController::getAnalyzerSessionStatus()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getAnalyzerSessionStatus");
    }
    checkCorvaneVersion(STATUS_DOMAINS_MAJOR, STATUS_DOMAINS_MINOR, STATUS_DOMAINS_BUILD, true);
    const HRESULT result = status("velm::CAnalyzerDocController::getAnalyzerSessionStatus",
                                  DuvalinkIDE::dsReturnFlags | DuvalinkIDE::dsDomainSession);
    return CAnalyzerSessionStatus(static_cast<DWORD>(result));
}

CDocumentStatus CAnalyzerDocController::getDocumentStatus()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getDocumentStatus");
    }
    checkCorvaneVersion(STATUS_DOMAINS_MAJOR, STATUS_DOMAINS_MINOR, STATUS_DOMAINS_BUILD, true);
    const HRESULT result = status("velm::CAnalyzerDocController::getDocumentStatus",
                                  DuvalinkIDE::dsReturnFlags | DuvalinkIDE::dsDomainDocument);
    return CDocumentStatus(static_cast<DWORD>(result));
}

// Asks the IDE anew on each call, as isBusy() does. To judge both for the same moment, call
// getStatus() once and test that object.
bool CAnalyzerDocController::isActive()
{
    return getStatus().isActive();
}

bool CAnalyzerDocController::isBusy()
{
    return getStatus().isBusy();
}

bool CAnalyzerDocController::waitUntilLoaded(int timeout, DWORD pollingInterval, bool isThrow)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        // The letters describe the arguments in order: i for an int, D for a DWORD, s for a
        // string. Keep them in step when arguments change.
        getLogger()->logf(m_strObjectName, "waitUntilLoaded", "iD", timeout, pollingInterval);
    }
    // Loaded means here that the return code in the general status is 0. Each poll fetches a fresh
    // status. When the time runs out, isThrow decides between an exception and a plain false.
    if (CInterruptCheck::pollUntil([this] { return getStatus().getReturnCode() == 0; }, timeout, pollingInterval)) {
        return true;
    }
    if (isThrow) {
        throw VELM_EXC(TimeoutException, MSG_WAIT_TIMEOUT)
            .addData("timeout", timeout)
            .addData("pollingInterval", pollingInterval)
            .addData("isThrow", isThrow ? 1 : 0);
    }
    return false;
}

void CAnalyzerDocController::setExportFormat(const std::string &format)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "setExportFormat", format);
    }
    document("velm::CAnalyzerDocController::setExportFormat", DuvalinkIDE::daSetExportFormat,
             VELM_C_STRING(m_strFileName, "fileName"), VELM_C_STRING(format, "format"), 0);
}

void CAnalyzerDocController::exportAs(DuvalinkIDE::EDocumentExportParameter flags, const std::string &fileName,
                                      DWORD param)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "exportAs", "isD", static_cast<int>(flags), fileName, param);
    }
    document("velm::CAnalyzerDocController::exportAs", flags | DuvalinkIDE::daExport,
             VELM_C_STRING(m_strFileName, "fileName"), VELM_C_STRING(fileName, "fileName"), param);
}

void CAnalyzerDocController::exportAs(DuvalinkIDE::EDocumentExportParameter flags, const std::string &fileName,
                                      const std::string &format)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "exportAs", "iss", static_cast<int>(flags), fileName, format);
    }
    // The format must be set before the export starts. If setting it throws, nothing is exported.
    // The DWORD constant in the next call selects the numeric overload, so this method doesn't
    // call itself.
    setExportFormat(format);
    exportAs(flags, fileName, FORMAT_ALREADY_SET);
}

// Same request as the numeric exportAs(), except that daExportV takes the place of daExport.
void CAnalyzerDocController::exportAsAndLaunchViewer(DuvalinkIDE::EDocumentExportParameter flags,
                                                     const std::string &fileName, DWORD param)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "exportAsAndLaunchViewer", "isD", static_cast<int>(flags), fileName,
                          param);
    }
    document("velm::CAnalyzerDocController::exportAsAndLaunchViewer", flags | DuvalinkIDE::daExportV,
             VELM_C_STRING(m_strFileName, "fileName"), VELM_C_STRING(fileName, "fileName"), param);
}

}  // namespace velm
