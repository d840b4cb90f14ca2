/*
 * Reads or writes entries of the TLB that the instance's IDE object holds. The call's shape is
 * checked first, then the request is copied and journaled, its operation checked, an entry stored
 * if asked, and the whole table copied out. A write changes the table kept in the instance, so
 * later calls see it. A refused call returns before the table or the caller's output is touched.
 */
#include <cstring>

#include "debugservices.h"
#include "instance.h"
#include "session.h"
#include "simtext.h"
#include "simulator.h"

namespace duvasim {

namespace {

const char MSG_BAD_TLB_REQUEST[] =
    "The MPC55xx service takes the debug domain, a 28-byte request, a 5152-byte answer and operations 1 and 2.";
const char MSG_NO_ENTRY[] = "The TLB has no entry %u; it holds 256.";

}  // namespace

HRESULT tlbService(Instance &instance, const ServiceCall &call)
{
    using namespace DebugService_MPC55xx;
    // The copies below take their lengths from the structures, not from the call, so the sizes
    // must match exactly before them.
    if (call.m_dwFlags != DuvalinkIDE2::sfiDebug || call.m_dwInput1Size != sizeof(STLB_IN) ||
        call.m_pInput1 == nullptr || call.m_dwInput2Size != 0 || call.m_dwOutput1Size != sizeof(STLB_OUT) ||
        call.m_pOutput1 == nullptr || call.m_dwOutput2Size != 0) {
        return Session::fail(E_INVALIDARG, MSG_BAD_TLB_REQUEST);
    }
    STLB_IN request;
    std::memcpy(&request, call.m_pInput1, sizeof(request));
    // The request's words as the service decoded them, for tests.
    Simulator::instance().journal("MPC55xxService::Request", Args()
                                                                 .num(request.m_dwOperation)
                                                                 .num(request.m_dwIndex)
                                                                 .hex(request.m_Entry.m_dwMAS1)
                                                                 .hex(request.m_Entry.m_dwMAS2)
                                                                 .hex(request.m_Entry.m_dwMAS3)
                                                                 .hex(request.m_Entry.m_dwMAS4)
                                                                 .hex(request.m_Entry.m_dwMAS6)
                                                                 .text());
    // Comes after the journal call, so a refused operation is still recorded.
    if (request.m_dwOperation != opReadTLB && request.m_dwOperation != opWriteTLB) {
        return Session::fail(E_INVALIDARG, MSG_BAD_TLB_REQUEST);
    }
    TlbUnit &unit = instance.m_ide->m_tlb;
    if (request.m_dwOperation == opWriteTLB) {
        // A write takes indexes 0 to NUM_TLB_ENTRIES - 1; a read ignores the index and succeeds
        // with any value.
        if (request.m_dwIndex >= NUM_TLB_ENTRIES) {
            return Session::fail(E_INVALIDARG, formatText(MSG_NO_ENTRY, request.m_dwIndex));
        }
        unit.m_aEntries[request.m_dwIndex] = request.m_Entry;
    }
    // Both operations answer the whole table, after the write.
    STLB_OUT answer;
    // Clears what the copies below leave unfilled, so no stale stack bytes reach the caller.
    std::memset(&answer, 0, sizeof(answer));
    const DWORD header[2] = {request.m_dwOperation, NUM_TLB_ENTRIES};
    std::memcpy(answer.m_abyHeader, header, sizeof(header));
    std::memcpy(answer.m_aEntries, unit.m_aEntries, sizeof(answer.m_aEntries));
    std::memcpy(call.m_pOutput1, &answer, sizeof(answer));
    if (call.m_pReturnedSize != nullptr) {
        *call.m_pReturnedSize = sizeof(answer);
    }
    return S_OK;
}

}  // namespace duvasim
