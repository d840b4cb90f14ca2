// The target CPU's execution state, the reason of its last stop and its
// execution point, as the connection library's 8-byte status record holds
// them. A plain value; it never talks to the IDE.
#pragma once

#include <string>

#include "duvalink.h"
#include "platform/wintypes.h"

// The library fills exactly these 8 bytes.
static_assert(sizeof(SCPUStatus) == 8, "the CPU status record is 8 bytes");

namespace velm {

class CPUStatus {
public:
    static const char *const MSG_NO_STOP_REASON;

    explicit CPUStatus(bool isStopReasonRequested);

    ADDRESS_64 getExecutionPoint() const { return m_status.m_execAddress; }
    BYTE getExecutionArea() const { return m_status.m_byExecArea; }

    bool isMustInit() const { return getStateBits() == 0; }
    bool isStopped() const { return getStateBits() == 1; }
    bool isRunning() const { return getStateBits() == 2; }
    bool isReset() const { return getStateBits() == 3; }
    bool isHalted() const { return getStateBits() == 4; }
    bool isWaiting() const { return getStateBits() == 5; }
    bool isAttach() const { return getStateBits() == 6; }
    bool isIdle() const { return getStateBits() == 7; }

    // These throw IllegalArgumentException when the status was read
    // without the stop reason.
    bool isStopReasonExplicit() const;
    bool isStopReasonBP() const;
    bool isStopReasonStep() const;
    bool isStopReasonHW() const;

    // Every field and predicate, one per line; throws like the stop-reason
    // predicates.
    std::string toString() const;

    // For the execution controller, which fills the record.
    SCPUStatus *record() { return &m_status; }

private:
    int getStateBits() const { return m_status.m_byStatus & 7; }
    int getStopReasonBits() const { return m_status.m_byStatus & 0x70; }

    SCPUStatus m_status;
    bool m_isStopReasonRequested;
};

}  // namespace velm
