// The TLB entries of an MPC5xxx (PowerPC) core's memory-management unit,
// read and written through the IDE's MPC55xx debug service.
#pragma once

#include <memory>

#include "core/wrapperbase.h"
#include "duvalink.h"

namespace velm {

// The index of the "TLB" area in the PowerPC memory-area table.
constexpr int maTLBPowerPC = 5;

class CMPC5xxxController : public WrapperBase {
public:
    explicit CMPC5xxxController(ConnectionMgrSPtr connectionMgr);
    ~CMPC5xxxController() override;

    // An index of NUM_TLB_ENTRIES or more is refused before the call
    // (IndexOutOfBoundsException): the answer holds no such entry.
    DebugService_MPC55xx::STLBEntry getTLB(DWORD tlbIndex);
    void setTLB(DWORD tlbIndex, const DebugService_MPC55xx::STLBEntry &entry);

private:
    void callService(const DebugService_MPC55xx::STLB_IN &request, DebugService_MPC55xx::STLB_OUT &answer,
                     const char *failure, const char *method);
};

typedef std::shared_ptr<CMPC5xxxController> CMPC5xxxControllerSPtr;

}  // namespace velm
