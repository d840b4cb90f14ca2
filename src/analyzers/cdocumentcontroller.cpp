/*
 * Drives one IDE document through a single funnel: each operation records itself for script replay
 * when logging is on, then calls document() with its flag and the stored file name. document()
 * judges the result and throws on failure, so the operations drop its return value. Two names are
 * shared state: m_strFileName addresses the document in the IDE, m_strObjectName the variable in
 * the recorded script. Only saveAs() changes the first after construction, and nothing here
 * changes the second.
 */
#include "analyzers/cdocumentcontroller.h"

#include <cctype>

#include "core/clogger.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"

namespace velm {

const char *const CDocumentController::MSG_S_FALSE = "Document operation failed with status S_FALSE:";
const char *const CDocumentController::MSG_S_STATUS_1 = "Document operation failed with DUVALINK_S_STATUS_1: ";
const char *const CDocumentController::MSG_INVALID_OPEN_MODE =
    "Invalid open mode! Should be one of: 'u', 'w', or 'a'. It is: ";

namespace {

const char OBJECT_PREFIX[] = "docCtrl_";
// The recorded line that makes the object; a Java recording declares the
// variable as the class.
const char CLASS_NAME[] = "CDocumentController";
const char FACTORY_NAME[] = "vcFactory";
const char FACTORY_METHOD[] = "getDocumentCtrl";
const char DOCUMENT_URL[] = "/Document/";
const char METHOD_CONSTRUCTOR[] = "velm::CDocumentController::CDocumentController";
const char METHOD_DOCUMENT[] = "velm::CDocumentController::document";
// Leaves out bits 8 to 15, the ones CDocumentStatus reads. A result of 0x0400 is judged as 0, and
// so as success, but is still returned whole.
const DWORD JUDGED_CODE_MASK = 0xFFFF00FFu;

// The part after the last backslash with everything but ASCII letters and
// digits as underscores. Forward slashes stay in the part: the result names
// a script variable, not a file.
std::string variableName(const std::string &fileName)
{
    // Without a backslash the whole name is used. For example, D:\runs\test-1.ext becomes
    // docCtrl_test_1_ext.
    const size_t separator = fileName.rfind('\\');
    std::string name = separator == std::string::npos ? fileName : fileName.substr(separator + 1);
    for (char &c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // The unsigned byte keeps isalnum() within its defined range. Bytes from 0x80 are sorted
        // out first, so the locale has no say and a UTF-8 character of two bytes gives two
        // underscores.
        if (byte >= 0x80 || std::isalnum(byte) == 0) {
            c = '_';
        }
    }
    return OBJECT_PREFIX + name;
}

}  // namespace

CDocumentController::CDocumentController(ConnectionMgrSPtr connectionMgr, const std::string &fileName)
    : WrapperBase(std::move(connectionMgr)), m_strFileName(fileName)
{
    // Worked out once: after saveAs() the records must still use the variable that the script
    // assigned at the start.
    m_strObjectName = variableName(fileName);
}

CDocumentController::CDocumentController(ConnectionMgrSPtr connectionMgr, const std::string &fileName,
                                         const std::string &openMode)
    : CDocumentController(std::move(connectionMgr), fileName)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        // Written before the mode is checked and the IDE is called, so a construction that then
        // fails is in the recording too.
        CLogger *logger = getLogger();
        logger->logAssign(m_strObjectName, CLASS_NAME, FACTORY_NAME, FACTORY_METHOD,
                          logger->quoted(fileName) + ", " + logger->quoted(openMode));
    }
    const char *name = VELM_C_STRING(m_strFileName, "fileName");
    // The modes are compared exactly, so "U" or an empty mode ends in the exception below.
    if (openMode == "r" || openMode == "u") {
        document(METHOD_CONSTRUCTOR, m_strFileName.empty() ? DuvalinkIDE::ffOpenPrompt : DuvalinkIDE::ffOpen, name,
                 nullptr, 0);
    } else if (openMode == "w") {
        if (m_strFileName.empty()) {
            document(METHOD_CONSTRUCTOR, DuvalinkIDE::ffNewPrompt, name, nullptr, 0);
        } else {
            // The order matters: the document has to be open before it can be aborted and reset.
            // Each step throws on failure, which leaves the later ones unsent. S_FALSE counts as a
            // failure for all three.
            document(METHOD_CONSTRUCTOR, DuvalinkIDE::ffOpenOrNew, name, nullptr, 0);
            document(METHOD_CONSTRUCTOR, DuvalinkIDE::daAbort, name, nullptr, 0);
            document(METHOD_CONSTRUCTOR, DuvalinkIDE::daReset, name, nullptr, 0);
        }
    } else if (openMode == "a") {
        document(METHOD_CONSTRUCTOR, m_strFileName.empty() ? DuvalinkIDE::ffNewPrompt : DuvalinkIDE::ffOpenOrNew,
                 name, nullptr, 0);
    } else {
        // The delegated constructor has completed by now, so this throw runs the destructor.
        VELM_THROW(IllegalArgumentException, MSG_INVALID_OPEN_MODE + openMode);
    }
}

CDocumentController::~CDocumentController() = default;

HRESULT CDocumentController::document(const std::string &method, DWORD flags, const char *fileName,
                                      const char *text, DWORD number)
{
    DuvalinkIDE *ide = _getDuvalinkIDE();
    const HRESULT result = ide->Document(flags, fileName, text, number);
    // The comparisons below use the masked code, while callers and throwException() get the full
    // result. For example, 0x0401 is judged as 1, which is S_FALSE.
    const DWORD judged = static_cast<DWORD>(result) & JUDGED_CODE_MASK;
    const DWORD action = flags & DuvalinkIDE::daMask;
    if (judged == 0) {
        return result;
    }
    // S_FALSE is a success code by COM rules, so a SUCCEEDED() test would let it pass. Here it is
    // a failure except for the status, stop and deactivate actions.
    if (judged == static_cast<DWORD>(S_FALSE)) {
        if (action == DuvalinkIDE::daStatus || action == DuvalinkIDE::daStop || action == DuvalinkIDE::daDeactivate) {
            return result;
        }
        VELM_THROW(IOException, MSG_S_FALSE + method);
    }
    // Tolerated for a status query alone; unlike S_FALSE, it makes a stop or deactivate throw.
    if (judged == static_cast<DWORD>(DUVALINK_S_STATUS_1)) {
        if (action == DuvalinkIDE::daStatus) {
            return result;
        }
        VELM_THROW(IOException, MSG_S_STATUS_1 + method);
    }
    // Any other code ends here, with the arguments of the call attached. Null pointers are
    // replaced by the text "NULL", since a std::string must not be built from a null pointer. No
    // return follows, so throwException() must not come back.
    StrStrMap params;
    params["dwDocumentFlags"] = std::to_string(flags);
    params["dwParameter"] = std::to_string(number);
    params["pszFileName"] = fileName != nullptr ? fileName : "NULL";
    params["strParameter"] = text != nullptr ? text : "NULL";
    throwException(result, "", &params, __FILE__, __LINE__, METHOD_DOCUMENT);
}

void CDocumentController::start()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "start");
    }
    document("velm::CDocumentController::start", DuvalinkIDE::daStart, VELM_C_STRING(m_strFileName, "fileName"),
             nullptr, 0);
}

void CDocumentController::start1()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "start1");
    }
    document("velm::CDocumentController::start1", DuvalinkIDE::daStart1, VELM_C_STRING(m_strFileName, "fileName"),
             nullptr, 0);
}

void CDocumentController::stop()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "stop");
    }
    // document() lets S_FALSE pass for daStop, so this returns normally where start() or resume()
    // would throw.
    document("velm::CDocumentController::stop", DuvalinkIDE::daStop, VELM_C_STRING(m_strFileName, "fileName"), nullptr,
             0);
}

void CDocumentController::resume()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "resume");
    }
    document("velm::CDocumentController::resume", DuvalinkIDE::daResume, VELM_C_STRING(m_strFileName, "fileName"),
             nullptr, 0);
}

void CDocumentController::reset(DuvalinkIDE::EDocumentResetParameter parameter)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "reset", static_cast<ADDRESS_64>(parameter));
    }
    // The choice travels as the number argument of the document call, which start(), stop() and
    // resume() leave at 0.
    document("velm::CDocumentController::reset", DuvalinkIDE::daReset, VELM_C_STRING(m_strFileName, "fileName"),
             nullptr, parameter);
}

void CDocumentController::close()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "close");
    }
    // m_strFileName is kept, so a later call on this object is still sent under the same name.
    document("velm::CDocumentController::close", DuvalinkIDE::ffClose, VELM_C_STRING(m_strFileName, "fileName"),
             nullptr, 0);
}

void CDocumentController::closeDiscard()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "closeDiscard");
    }
    document("velm::CDocumentController::closeDiscard", DuvalinkIDE::ffCloseDiscard,
             VELM_C_STRING(m_strFileName, "fileName"), nullptr, 0);
}

void CDocumentController::closeAll()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "closeAll");
    }
    document("velm::CDocumentController::closeAll", DuvalinkIDE::ffCloseAll, VELM_C_STRING(m_strFileName, "fileName"),
             nullptr, 0);
}

void CDocumentController::save()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "save");
    }
    document("velm::CDocumentController::save", DuvalinkIDE::ffSave, VELM_C_STRING(m_strFileName, "fileName"), nullptr,
             0);
}

void CDocumentController::saveAs(const std::string &fileName, bool overwrite)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        // The format has one letter for each argument after it: s for the string, b for the flag,
        // and i for an int in the methods below. Keep them in step.
        getLogger()->logf(m_strObjectName, "saveAs", "sb", fileName, overwrite);
    }
    // The document is addressed by its present name; the new one goes in the text argument.
    document("velm::CDocumentController::saveAs", overwrite ? DuvalinkIDE::ffSaveAsOverwrite : DuvalinkIDE::ffSaveAs,
             VELM_C_STRING(m_strFileName, "fileName"), VELM_C_STRING(fileName, "fileName"), 0);
    // Must follow the call: when document() throws, the object still goes by the old name.
    m_strFileName = fileName;
}

void CDocumentController::saveCopy(const std::string &fileName)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "saveCopy", "s", fileName);
    }
    // The flag always overwrites an existing file, and m_strFileName stays, so later calls go on
    // driving the original document and not the copy.
    document("velm::CDocumentController::saveCopy", DuvalinkIDE::ffSaveCopyAsOverwrite,
             VELM_C_STRING(m_strFileName, "fileName"), VELM_C_STRING(fileName, "fileName"), 0);
}

void CDocumentController::saveAsPrompt()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "saveAsPrompt");
    }
    // document() gives back only a result code, not the name the user picked, so m_strFileName
    // stays as it was.
    document("velm::CDocumentController::saveAsPrompt", DuvalinkIDE::ffSaveAsPrompt,
             VELM_C_STRING(m_strFileName, "fileName"), nullptr, 0);
}

void CDocumentController::setMarker(int position)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "setMarker", "i", position);
    }
    // The text is an empty string here, not null, so the data of a failure shows it as empty and
    // not as "NULL". A negative position wraps in the cast: -1 is passed as 0xFFFFFFFF.
    document("velm::CDocumentController::setMarker", DuvalinkIDE::dmMarkSet, VELM_C_STRING(m_strFileName, "fileName"),
             "", static_cast<DWORD>(position));
}

void CDocumentController::clearMarker()
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "clearMarker");
    }
    document("velm::CDocumentController::clearMarker", DuvalinkIDE::dmMarkClear,
             VELM_C_STRING(m_strFileName, "fileName"), "", 0);
}

void CDocumentController::setFocus(int value)
{
    const CLogger::Call recorded(sharedLogger());
    if (isLogging()) {
        getLogger()->logf(m_strObjectName, "setFocus", "i", value);
    }
    document("velm::CDocumentController::setFocus", DuvalinkIDE::dfFocus, VELM_C_STRING(m_strFileName, "fileName"), "",
             static_cast<DWORD>(value));
}

DuvalinkIDE *CDocumentController::getDuvalinkIDE()
{
    // Calls made through this pointer bypass document(): their results are not judged and no
    // record is written for them here.
    return _getDuvalinkIDE3();
}

std::string CDocumentController::getDocumentOptionURL(const std::string &fileName)
{
    if (fileName.find(' ') != std::string::npos) {
        // The inner parentheses build a std::string first; DOCUMENT_URL + "\"" alone would add two
        // character pointers and not compile. The name my run.x gives /Document/"my run.x".
        return DOCUMENT_URL + ("\"" + fileName + "\"");
    }
    return DOCUMENT_URL + fileName;
}

}  // namespace velm
