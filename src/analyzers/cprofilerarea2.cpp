/*
 * Works out an area's type from its handle on each call instead of storing it, so the two cannot
 * disagree after setHandle(). A new area has handle 0 and therefore counts as EFunctions.
 */
#include "analyzers/cprofilerarea2.h"

#include "core/iexception.h"

namespace velm {

const char *const CProfilerArea2::MSG_INVALID_HANDLE = "Invalid are type in handle!";

namespace {

const uint32_t CLASS_SHIFT = 29;
const uint32_t VARIANT_BIT = 1u << 28;

} // namespace

CProfilerArea2::CProfilerArea2() : m_handle(0), m_value(0), m_lineNumber(0), m_parentHandle(0), m_stateHandle(0)
{
}

CProfilerArea2::EAreaType CProfilerArea2::getAreaType() const
{
    return handle2AreaType(m_handle);
}

areaHandle_t CProfilerArea2::getAreaId() const
{
    return handle2AreaId(m_handle, m_value);
}

areaHandle_t CProfilerArea2::getStateAreaId(uint32_t value) const
{
    // 0 means that there are no states, as in hasStates().
    if (m_stateHandle == 0)
        return 0;
    return handle2AreaId(m_stateHandle, value);
}

CProfilerArea2::EAreaType CProfilerArea2::handle2AreaType(uint32_t handle)
{
    // The top three bits give the class and the next one the variant. 0x20000000 is class 1,
    // EVariables; 0x30000000 adds the variant bit and is EStateVariables. Classes 3 to 7 throw.
    const bool isVariant = (handle & VARIANT_BIT) != 0;
    switch (handle >> CLASS_SHIFT) {
    case 0: // code
        return isVariant ? EFunctionLines : EFunctions;
    case 1: // data
        return isVariant ? EStateVariables : EVariables;
    case 2: // AUX
        return isVariant ? EStateAUX : EAUX;
    default:
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_HANDLE).addData("handle", handle);
    }
}

areaHandle_t CProfilerArea2::handle2AreaId(areaHandle_t handle, uint32_t)
{
    return handle;
}

} // namespace velm
