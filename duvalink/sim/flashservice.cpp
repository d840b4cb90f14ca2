/*
 * Answers the flash requests of the debug port: erasing, securing and unsecuring one sector or the
 * whole flash. flashService checks the shape of the call, copies the request in, turns its
 * argument into a range of sectors and works on the target's memory, partly through the instance's
 * FlashUnit. The outcome travels two ways, as the HRESULT and as m_bResult in the answer, which
 * stays 0 until the operation has run.
 */
#include <cstring>

#include "debugservices.h"
#include "flash.h"
#include "session.h"
#include "simtext.h"

namespace duvasim {

namespace {

const char MSG_BAD_FLASH_REQUEST[] =
    "The flash service takes the debug domain, an 8-byte request and a 4-byte answer, and operations 1 to 3.";
// Signed, unlike the text below, because a refused argument may be negative: -2 is printed as -2.
const char MSG_NO_SECTOR[] = "The flash has no sector %d.";
const char MSG_SECTOR_PROTECTED[] = "Flash sector %u is protected; unsecure it first.";

using target::Memory;

}  // namespace

HRESULT flashService(Instance &instance, const ServiceCall &call)
{
    using namespace DebugService_Flash;
    if (call.m_dwFlags != DuvalinkIDE2::sfiDebug || call.m_dwInput1Size != sizeof(SFlash_IN) ||
        call.m_pInput1 == nullptr || call.m_dwInput2Size != 0 || call.m_dwOutput1Size != sizeof(SFlash_OUT) ||
        call.m_pOutput1 == nullptr || call.m_dwOutput2Size != 0) {
        return Session::fail(E_INVALIDARG, MSG_BAD_FLASH_REQUEST);
    }
    SFlash_IN request;
    std::memcpy(&request, call.m_pInput1, sizeof(request));
    if (request.m_dwOperation < opErase || request.m_dwOperation > opUnsecure) {
        return Session::fail(E_INVALIDARG, MSG_BAD_FLASH_REQUEST);
    }
    SFlash_OUT answer = {0};
    // Set before the sector check, so an answer that refuses the sector still reports its size.
    if (call.m_pReturnedSize != nullptr) {
        *call.m_pReturnedSize = sizeof(answer);
    }
    if (request.m_iArgument < -1 || request.m_iArgument >= static_cast<int32_t>(Memory::FLASH_SECTORS)) {
        std::memcpy(call.m_pOutput1, &answer, sizeof(answer));
        return Session::fail(S_OK, formatText(MSG_NO_SECTOR, request.m_iArgument));
    }
    // An argument of -1 means the whole flash, sectors 0 to FLASH_SECTORS - 1; an argument of 3
    // gives first = last = 3.
    const uint32_t first = request.m_iArgument < 0 ? 0 : static_cast<uint32_t>(request.m_iArgument);
    const uint32_t last = request.m_iArgument < 0 ? Memory::FLASH_SECTORS - 1 : first;
    Memory &memory = instance.target().memory();
    FlashUnit &unit = instance.m_ide->m_flash;
    HRESULT result = S_OK;
    switch (request.m_dwOperation) {
    case opErase: {
        bool isBlank = true;
        // Looks at the whole range before the first erase, so one protected sector refuses the
        // request with nothing erased.
        for (uint32_t sector = first; sector <= last; ++sector) {
            if (memory.isSectorProtected(sector)) {
                std::memcpy(call.m_pOutput1, &answer, sizeof(answer));
                return Session::fail(DUVALINK_E_CAN_NOT_ACCESS, formatText(MSG_SECTOR_PROTECTED, sector));
            }
            isBlank = isBlank && FlashUnit::isSectorBlank(memory, sector);
        }
        for (uint32_t sector = first; sector <= last; ++sector) {
            unit.eraseSector(memory, sector);
        }
        // Nothing to erase: done, with a warning.
        result = isBlank ? S_FALSE : S_OK;
        break;
    }
    case opSecure:
        for (uint32_t sector = first; sector <= last; ++sector) {
            memory.protectSector(sector, true);
        }
        break;
    default:
        // The unit takes byte addresses with an inclusive end: sector 2 alone runs from FLASH_BASE
        // + 2 * FLASH_SECTOR_SIZE to FLASH_BASE + 3 * FLASH_SECTOR_SIZE - 1.
        unit.unsecure(memory, Memory::FLASH_BASE + first * Memory::FLASH_SECTOR_SIZE,
                      Memory::FLASH_BASE + (last + 1) * Memory::FLASH_SECTOR_SIZE - 1);
        break;
    }
    answer.m_bResult = 1;
    std::memcpy(call.m_pOutput1, &answer, sizeof(answer));
    return result;
}

}  // namespace duvasim
