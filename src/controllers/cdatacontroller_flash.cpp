/*
 * Erases, secures and unsecures flash through the IDE's debug service. Each operation sends its
 * code and argument through flashService, then lets isDone judge the result code and the answer
 * together, and throws an IOException if either reports failure.
 */
#include "controllers/cdatacontroller.h"

#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_ERASE_FAILED[] = "Erasing of flash failed!";
const char MSG_SECURE_FAILED[] = "Securing of flash failed!";
const char MSG_UNSECURE_FAILED[] = "Unsecuring of flash failed!";
const char ITEM_ERROR[] = "error";
const char ITEM_RESULT[] = "Out.m_bResult";

// A warning code counts as success as long as the IDE reports it done.
bool isDone(HRESULT result, const DebugService_Flash::SFlash_OUT &answer)
{
    // Both parts must agree: S_FALSE with m_bResult 1 passes, while S_OK with m_bResult 0 fails.
    return result >= 0 && answer.m_bResult != 0;
}

}  // namespace

HRESULT CDataController::flashService(DWORD operation, int argument, DebugService_Flash::SFlash_OUT &answer)
{
    const DebugService_Flash::SFlash_IN request = {operation, argument};
    // The callers pass an uninitialised answer. Clearing it first makes a service that writes
    // nothing count as not done.
    answer.m_bResult = 0;
    return _getDuvalinkIDE2()->Service(DuvalinkIDE2::sfiDebug, DebugService_Flash::SERVICE_Flash, sizeof(request),
                                       &request, sizeof(answer), &answer, nullptr);
}

void CDataController::eraseFlash(int argument)
{
    DebugService_Flash::SFlash_OUT answer;
    const HRESULT result = flashService(DebugService_Flash::opErase, argument, answer);
    // The answer can be read even after a failed call, because flashService has set it.
    if (!isDone(result, answer)) {
        VELM_THROW(IOException, MSG_ERASE_FAILED)
            .addData(ITEM_ERROR, resultCode2str(result))
            .addData(ITEM_RESULT, answer.m_bResult);
    }
}

void CDataController::secureFlash(int argument)
{
    DebugService_Flash::SFlash_OUT answer;
    const HRESULT result = flashService(DebugService_Flash::opSecure, argument, answer);
    if (!isDone(result, answer)) {
        VELM_THROW(IOException, MSG_SECURE_FAILED, resultCode2str(result)).addData(ITEM_RESULT, answer.m_bResult);
    }
}

void CDataController::unsecureFlash(int argument)
{
    DebugService_Flash::SFlash_OUT answer;
    const HRESULT result = flashService(DebugService_Flash::opUnsecure, argument, answer);
    if (!isDone(result, answer)) {
        VELM_THROW(IOException, MSG_UNSECURE_FAILED, resultCode2str(result));
    }
}

}  // namespace velm
