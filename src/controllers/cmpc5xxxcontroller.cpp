/*
 * Reads and writes single TLB entries of the target through one debug service of the IDE. getTLB
 * and setTLB log the call, fill a zeroed request and pass it to callService, which does the
 * transfer and turns a failure into an IOException. A read fetches the whole table and picks one
 * entry from it; a write sends index and entry in the request.
 */
#include "controllers/cmpc5xxxcontroller.h"

#include <cstring>
#include <memory>
#include <utility>

#include "core/clogger.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char OBJECT_NAME[] = "MPC5xxxCtrl";
const char DTOR_COMMENT[] = "Dtor: ~CMPC5xxxController";
const char MSG_GET_FAILED[] = "getTLB failed!";
const char MSG_SET_FAILED[] = "setTLB failed!";
const char MSG_NO_ENTRY[] = "The TLB has no entry of this index.";

}  // namespace

CMPC5xxxController::CMPC5xxxController(ConnectionMgrSPtr connectionMgr) : WrapperBase(std::move(connectionMgr))
{
    m_strObjectName = OBJECT_NAME;
}

CMPC5xxxController::~CMPC5xxxController()
{
    if (isLogging()) {
        getLogger()->logc(DTOR_COMMENT);
    }
}

// Clears the answer first so that it holds no leftovers, then accepts only S_OK: S_FALSE and other
// positive codes throw as well.
void CMPC5xxxController::callService(const DebugService_MPC55xx::STLB_IN &request,
                                     DebugService_MPC55xx::STLB_OUT &answer, const char *failure,
                                     const char *method)
{
    std::memset(&answer, 0, sizeof(answer));
    const HRESULT result = _getDuvalinkIDE3()->Service1(DuvalinkIDE2::sfiDebug, DebugService_MPC55xx::SERVICE_MPC55xx,
                                                        sizeof(request), &request, 0, nullptr, sizeof(answer),
                                                        &answer, 0, nullptr, nullptr);
    if (result != S_OK) {
        throw IOException(failure, resultCode2str(result), __FILE__, __LINE__, method);
    }
}

DebugService_MPC55xx::STLBEntry CMPC5xxxController::getTLB(DWORD tlbIndex)
{
    const CLogger::Call recorded(sharedLogger());
    using namespace DebugService_MPC55xx;
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "getTLB", tlbIndex);
    }
    // For a read the index isn't sent but used on the answer's array, so it is checked first;
    // DWORD is unsigned, so the upper bound is enough.
    if (tlbIndex >= NUM_TLB_ENTRIES) {
        VELM_THROW(IndexOutOfBoundsException, MSG_NO_ENTRY)
            .addData("tlbIndex", tlbIndex)
            .addData("numEntries", NUM_TLB_ENTRIES);
    }
    STLB_IN request;
    std::memset(&request, 0, sizeof(request));
    request.m_dwOperation = opReadTLB;
    // The answer is large for a stack that scripts' threads share.
    auto answer = std::make_unique<STLB_OUT>();
    callService(request, *answer, MSG_GET_FAILED, VELM_FUNC);
    // Returned by value, because the answer is freed at the end of the method.
    return answer->m_aEntries[tlbIndex];
}

void CMPC5xxxController::setTLB(DWORD tlbIndex, const DebugService_MPC55xx::STLBEntry &entry)
{
    const CLogger::Call recorded(sharedLogger());
    using namespace DebugService_MPC55xx;
    if (isLogging()) {
        getLogger()->log(m_strObjectName, "setTLB", tlbIndex);
    }
    STLB_IN request;
    std::memset(&request, 0, sizeof(request));
    request.m_dwOperation = opWriteTLB;
    request.m_dwIndex = tlbIndex;
    request.m_Entry = entry;
    // callService needs somewhere to put the answer, though nothing is read from it here.
    auto answer = std::make_unique<STLB_OUT>();
    callService(request, *answer, MSG_SET_FAILED, VELM_FUNC);
}

}  // namespace velm
