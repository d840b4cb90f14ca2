/*
 * Decodes the status byte of the library's record into stop-reason answers and a text dump. The
 * low three bits hold the execution state, bits 4 to 6 the stop reason, and a reason counts only
 * while the state is stopped.
 */
#include "controllers/cpustatus.h"

#include <cstring>

#include "core/iexception.h"

namespace velm {

const char *const CPUStatus::MSG_NO_STOP_REASON = "Stop reason is not available, because it was not requested!";

namespace {

// Values of the status byte under the mask 0x70, compared without shifting. A byte of 0x21 gives
// state 1, stopped, and reason 0x20, so isStopReasonBP is true; 0x22 has the same reason bits but
// state 2, running, so all four predicates answer false.
const int REASON_EXPLICIT = 0x10;
const int REASON_BP = 0x20;
const int REASON_STEP = 0x30;
const int REASON_HW = 0x40;

const char *bit(bool value)
{
    return value ? "1" : "0";
}

}  // namespace

CPUStatus::CPUStatus(bool isStopReasonRequested) : m_isStopReasonRequested(isStopReasonRequested)
{
    // Until the record is filled, its zero state bits make isMustInit true and the execution point
    // reads 0.
    std::memset(&m_status, 0, sizeof(m_status));
}

bool CPUStatus::isStopReasonExplicit() const
{
    // This test comes before the state is looked at, so it throws even for a CPU that is not
    // stopped.
    if (!m_isStopReasonRequested) {
        VELM_THROW(IllegalArgumentException, MSG_NO_STOP_REASON);
    }
    return isStopped() && getStopReasonBits() == REASON_EXPLICIT;
}

bool CPUStatus::isStopReasonBP() const
{
    if (!m_isStopReasonRequested) {
        VELM_THROW(IllegalArgumentException, MSG_NO_STOP_REASON);
    }
    return isStopped() && getStopReasonBits() == REASON_BP;
}

bool CPUStatus::isStopReasonStep() const
{
    if (!m_isStopReasonRequested) {
        VELM_THROW(IllegalArgumentException, MSG_NO_STOP_REASON);
    }
    return isStopped() && getStopReasonBits() == REASON_STEP;
}

bool CPUStatus::isStopReasonHW() const
{
    if (!m_isStopReasonRequested) {
        VELM_THROW(IllegalArgumentException, MSG_NO_STOP_REASON);
    }
    return isStopped() && getStopReasonBits() == REASON_HW;
}

std::string CPUStatus::toString() const
{
    std::string text = "CPUStatus:";
    // std::to_string promotes the byte to int: 0x21 is printed as 33, not as a character.
    text += "\n  status: " + std::to_string(m_status.m_byStatus);
    text += "\n  execArea: " + std::to_string(m_status.m_byExecArea);
    text += "\n  execAddress: " + std::to_string(m_status.m_execAddress);
    text += std::string("\n  isMustInit: ") + bit(isMustInit());
    text += std::string("\n  isStopped: ") + bit(isStopped());
    text += std::string("\n  isRunning: ") + bit(isRunning());
    text += std::string("\n  isReset: ") + bit(isReset());
    text += std::string("\n  isHalted: ") + bit(isHalted());
    text += std::string("\n  isWaiting: ") + bit(isWaiting());
    text += std::string("\n  isAttach: ") + bit(isAttach());
    text += std::string("\n  isIdle: ") + bit(isIdle());
    text += std::string("\n  isStopReasonExplicit: ") + bit(isStopReasonExplicit());
    text += std::string("\n  isStopReasonBP: ") + bit(isStopReasonBP());
    text += std::string("\n  isStopReasonStep: ") + bit(isStopReasonStep());
    text += std::string("\n  isStopReasonHW: ") + bit(isStopReasonHW());
    return text;
}

}  // namespace velm
