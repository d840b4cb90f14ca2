// The code-store operations of CDataController: stores filled by the
// connection library's DuvalinkDebug2::CodeCacheOp, and differences.
#include "controllers/cdatacontroller.h"
#include "core/cinterruptcheck.h"
#include "core/clogger.h"
#include "core/ctextcrossing.h"

namespace velm {

namespace {

const char MSG_CODE_STORE_FAILED[] = "CodeStore operation failed!";
const char MSG_CODE_STORE_BAD_FILE[] = "CodeStore operation failed! Bad fileName parameter: ";
const char MSG_CODE_STORE_NOT_IMPLEMENTED[] = "CodeStore operation is not implemented!";
const char MSG_CODE_STORE_NO_DIF[] = "CodeStore difference failed: the library made no store!";

const char METHOD_CS_GET_DOWNLOADED[] = "velm::CDataController::csGetDownloaded";
const char METHOD_CS_READ_MEMORY[] = "velm::CDataController::csReadMemory";
const char METHOD_CS_VERIFY_DOWNLOADED[] = "velm::CDataController::csVerifyDownloaded";
const char METHOD_CS_DIF[] = "velm::CDataController::csDif";
const char METHOD_CODE_CACHE_OP[] = "velm::CDataController::CodeCacheOp";
const char MSG_CALL_FAILED[] = "() call failed!";
const char MSG_NO_STORE[] = "The code store is missing (null).";

// The operation codes are passed to CodeCacheOp as they are, except that OP_CODE_ONLY is a flag to
// be combined with one: OP_DOWNLOADED | OP_CODE_ONLY is 0x80400.
const DWORD OP_READ_MEMORY = 0;
const DWORD OP_DOWNLOADED = 0x400;
const DWORD OP_VERIFY = 0x500;
const DWORD OP_VERIFY_SECOND = 0x600;
const DWORD OP_CODE_ONLY = 0x80000;

}  // namespace

// Each operation below that fills a store starts from a new one made here, bound to this
// controller's connection.
CCodeStoreSPtr CDataController::csCreate()
{
    return std::make_shared<CCodeStore>(m_connectionMgr);
}

// Runs one library operation on the store's cache, which is changed in place. Returns true for
// S_OK and false for S_FALSE; other codes become exceptions. File names may be null for operations
// that take none, such as OP_READ_MEMORY.
bool CDataController::CodeCacheOp(DWORD operation, CCodeStore *store, DWORD memArea, DWORD param,
                                  const char *fileName, const char *secondFileName)
{
    if (store == nullptr) {
        throw IllegalArgumentException(MSG_NO_STORE, __FILE__, __LINE__, METHOD_CODE_CACHE_OP);
    }
    // Operations that compile a download take long: the library takes
    // Ctrl-C meanwhile.
    DuvalinkDebug2 *debug = _getDuvalinkDebug2();
    // The lambda captures by reference, which holds because the locals outlive this statement,
    // where the result is collected.
    const HRESULT result = CInterruptCheck::callThatWaits([&] {
        return debug->CodeCacheOp(operation, store->getCodeCache(), memArea, param, fileName, secondFileName);
    });
    switch (result) {
    case S_OK:
        return true;
    // S_FALSE is an answer, not an error. The callers in this file ignore the distinction and
    // return the store as it is.
    case S_FALSE:
        return false;
    case DUVALINK_E_BAD_ID:
        // The null check is needed because csReadMemory passes no file name, and a std::string
        // must not be built from a null pointer.
        throw IOException(MSG_CODE_STORE_BAD_FILE + std::string(fileName != nullptr ? fileName : ""), __FILE__,
                          __LINE__, METHOD_CODE_CACHE_OP);
    case E_NOTIMPL:
        throw FeatureNotImplementedException(MSG_CODE_STORE_NOT_IMPLEMENTED, __FILE__, __LINE__,
                                             METHOD_CODE_CACHE_OP);
    case E_FAIL:
        throw IOException(MSG_CODE_STORE_FAILED, __FILE__, __LINE__, METHOD_CODE_CACHE_OP);
    default:
        // Ends the function for codes without a case of their own. No return follows, so this
        // relies on throwException not coming back.
        throwException(result, std::string(METHOD_CODE_CACHE_OP) + MSG_CALL_FAILED, nullptr, __FILE__, __LINE__,
                       METHOD_CODE_CACHE_OP);
    }
}

CCodeStoreSPtr CDataController::csGetDownloaded(BYTE memArea, const std::string &fileName, bool isWithData)
{
    // Stays alive until the method returns, so its scope also covers the nested CodeCacheOp call.
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_CS_GET_DOWNLOADED);
    }
    CCodeStoreSPtr store = csCreate();
    // An empty store is an answer too: the caller sees it.
    CodeCacheOp(OP_DOWNLOADED | (isWithData ? 0 : OP_CODE_ONLY), store.get(), memArea, 0,
                VELM_C_STRING(fileName, "fileName"), nullptr);
    return store;
}

// The ranges go in as a copy: a new store takes them over and is then handed to the library, so
// the result is a separate object from the caller's store.
CCodeStoreSPtr CDataController::csReadMemory(BYTE memArea, const CCodeStoreSPtr &ranges)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_CS_READ_MEMORY);
    }
    // Checked before the dereference in copy() below; a null pointer is reported as a bad
    // argument.
    if (!ranges) {
        throw IllegalArgumentException(MSG_NO_STORE, __FILE__, __LINE__, METHOD_CS_READ_MEMORY);
    }
    CCodeStoreSPtr store = csCreate();
    // Has to come before the operation, which gets no file name and finds its ranges only in the
    // store.
    store->copy(*ranges);
    CodeCacheOp(OP_READ_MEMORY, store.get(), memArea, 0, nullptr, nullptr);
    return store;
}

CCodeStoreSPtr CDataController::csVerifyDownloaded(BYTE memArea, const std::string &fileName,
                                                   const std::string &secondFileName)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_CS_VERIFY_DOWNLOADED);
    }
    CCodeStoreSPtr store = csCreate();
    // The second name alone picks the operation: empty selects OP_VERIFY, anything else
    // OP_VERIFY_SECOND. Both names are passed on either way.
    CodeCacheOp(secondFileName.empty() ? OP_VERIFY : OP_VERIFY_SECOND, store.get(), memArea, 0,
                VELM_C_STRING(fileName, "fileName"), VELM_C_STRING(secondFileName, "secondFileName"));
    return store;
}

// Compares two stores and returns the outcome as a third one. The four switches are independent
// and choose which kinds of range are reported.
CCodeStoreSPtr CDataController::csDif(const CCodeStoreSPtr &first, const CCodeStoreSPtr &second, bool isDif,
                                      bool isNotIn1, bool isNotIn2, bool isEqual)
{
    const CLogger::Call recorded(sharedLogger());
    if (CLogger *logger = getLogger()) {
        logger->log(m_strObjectName, METHOD_CS_DIF);
    }
    if (!first || !second) {
        throw IllegalArgumentException(MSG_NO_STORE, __FILE__, __LINE__, METHOD_CS_DIF);
    }
    // Each switch contributes its own bit, so isDif and isEqual together give dfReportDif |
    // dfReportEqual, and all four false give 0.
    const DWORD flags = (isDif ? static_cast<DWORD>(dfReportDif) : 0u) | (isNotIn1 ? static_cast<DWORD>(dfReportNotIn1) : 0u) |
                        (isNotIn2 ? static_cast<DWORD>(dfReportNotIn2) : 0u) | (isEqual ? static_cast<DWORD>(dfReportEqual) : 0u);
    ICodeCache *result = first->getCodeCache()->Dif(flags, second->getCodeCache());
    // Dif returns a pointer instead of a result code, so null is the only sign of failure
    // available here.
    if (result == nullptr) {
        throw IOException(MSG_CODE_STORE_NO_DIF, __FILE__, __LINE__, METHOD_CS_DIF);
    }
    // The raw cache passes straight to the new store; nothing in this method releases it.
    return CCodeStore::adopt(m_connectionMgr, result);
}

}  // namespace velm
