/*
 * Programs the simulated flash through a single entry point, Operation. It takes the library lock,
 * enters the session, and either copies out the last error or hands the request to carryOut, which
 * picks the range and calls the matching method of the flash unit. The flash unit, kept in the
 * instance's IDE object, holds the error text between calls. A failing operation therefore leaves
 * its reason there, and a later wOpGetLastError can fetch it.
 */
#include "umifacet.h"
#include "librarylock.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codecache.h"
#include "files/filenames.h"
#include "flash.h"
#include "session.h"
#include "simtext.h"

namespace duvasim {

namespace {

// The name under which Operation enters the session.
const char OP_OPERATION[] = "DuvalinkUMI::Operation";
const char MSG_NO_TEXT_BUFFER[] = "The last error needs a buffer and its size.";
const char MSG_TEXT_CUT[] = "The last error was cut to the size of the buffer.";

using target::Memory;

// Windows paths as the IDE receives them name files with '/' here.
std::string hostPath(const std::string &path)
{
    // The separators are changed in a copy, so error messages still show the name as the caller
    // gave it.
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// The last address inside the flash, not the one behind it, as ranges here include both ends.
const uint32_t FLASH_LAST = Memory::FLASH_BASE + Memory::FLASH_SIZE - 1;

// The unit's text into the caller's buffer: terminated, cut to the buffer
// (DUVALINK_E_SIZE) when longer; unterminated when a test planned that.
HRESULT copyLastError(const std::string &text, BYTE *buffer, DWORD size)
{
    if (buffer == nullptr || size == 0) {
        return Session::fail(E_INVALIDARG, MSG_NO_TEXT_BUFFER);
    }
    if (Simulator::instance().takeFillNextTextBuffer()) {
        std::memset(buffer, '#', size);
        std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), size));
        // A text that exactly fills the buffer counts as cut, as in the terminated case below, so
        // the planned fault does not alter the result code.
        return text.size() < size ? S_OK : Session::fail(DUVALINK_E_SIZE, MSG_TEXT_CUT);
    }
    // One byte is kept for the terminator: "abcdef" into 4 bytes gives "abc" and DUVALINK_E_SIZE.
    // With size 1 the caller gets an empty string.
    const size_t length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length == text.size() ? S_OK : Session::fail(DUVALINK_E_SIZE, MSG_TEXT_CUT);
}

// The code cache's format of a wFileFormat value.
DWORD cacheFormat(DWORD operation)
{
    switch (operation & DuvalinkUMI::wFileFormatMask) {
    case DuvalinkUMI::wFileFormatBin:
        return lFormatBinary;
    case DuvalinkUMI::wFileFormatS:
        return lFormatMotorolaS;
    case DuvalinkUMI::wFileFormatHex:
        return lFormatIntelHex;
    default:
        return lFormatAuto;
    }
}

// An image file's bytes to the flash, read as the code cache reads files;
// address is where a binary file's first byte goes.
bool writeFile(FlashUnit &unit, Memory &memory, DWORD operation, DWORD address, const char *fileName, bool isCache)
{
    const std::string path = hostPath(fileName);
    if (!isRegularFile(path)) {
        return unit.fail(formatText(FlashUnit::MSG_NO_FILE, fileName));
    }
    // cacheFormat would turn a value above wFileFormatHex into automatic detection, so it is
    // refused before that.
    if ((operation & DuvalinkUMI::wFileFormatMask) > DuvalinkUMI::wFileFormatHex) {
        return unit.fail(formatText(FlashUnit::MSG_BAD_FILE, fileName));
    }
    CodeImage image;
    if (imagefile::read(path, cacheFormat(operation), address, image) != S_OK) {
        return unit.fail(formatText(FlashUnit::MSG_BAD_FILE, fileName));
    }
    // The map sorts the runs by start address, and the unit gets the whole file in a single write
    // call.
    std::map<uint32_t, std::vector<uint8_t>> runs;
    for (const CodeImage::Item &item : image.items()) {
        runs[item.m_dwAddress] = *item.m_bytes;
    }
    return unit.write(memory, runs, isCache);
}

// Carries out one operation on the flash; false with the unit's error set.
bool carryOut(FlashUnit &unit, Memory &memory, DWORD operation, DWORD address1, DWORD address2, BYTE *buffer,
              const char *fileName)
{
    // The buffer of a write, a read or a state holds the range of the two
    // addresses, so the device scope never widens those.
    const DWORD what = operation & DuvalinkUMI::wOpMask;
    const bool hasBufferRange =
        what == DuvalinkUMI::wOpWrite || what == DuvalinkUMI::wOpRead || what == DuvalinkUMI::wOpReadPgmState;
    // Widening a buffer operation to the whole flash would run past a caller's buffer sized for
    // the two addresses. wOpReadHASH is not among those, so device scope does widen the range it
    // hashes.
    const bool isDevice = (operation & DuvalinkUMI::wScopeDevice) != 0 && !hasBufferRange;
    const uint32_t first = isDevice ? Memory::FLASH_BASE : address1;
    const uint32_t last = isDevice ? FLASH_LAST : address2;
    const bool isCache = (operation & DuvalinkUMI::wProgMask) == DuvalinkUMI::wProgCache;
    switch (what) {
    case DuvalinkUMI::wOpWrite:
        // A file name wins over a buffer; the buffer is then ignored, and so is address2.
        if (fileName != nullptr) {
            return writeFile(unit, memory, operation, address1, fileName, isCache);
        }
        if (buffer == nullptr) {
            return unit.fail(FlashUnit::MSG_NO_BUFFER);
        }
        // The range is checked before its length is computed. Both ends count: 0x1000 to 0x10FF is
        // 0x100 bytes.
        return unit.checkRange(first, last) && unit.write(memory, first, buffer, last - first + 1, isCache);
    case DuvalinkUMI::wOpRead:
        if (buffer == nullptr) {
            return unit.fail(FlashUnit::MSG_NO_BUFFER);
        }
        return unit.read(memory, first, last, buffer);
    case DuvalinkUMI::wOpFlush:
        return unit.flush(memory);
    case DuvalinkUMI::wOpErase:
        return unit.erase(memory, first, last, isCache);
    case DuvalinkUMI::wOpVerify:
        return unit.verify(memory, first, last);
    case DuvalinkUMI::wOpBlankCheck:
        return unit.blankCheck(memory, first, last);
    case DuvalinkUMI::wOpSecure:
        return unit.secure(memory, first, last);
    case DuvalinkUMI::wOpUnsecure:
        return unit.unsecure(memory, first, last);
    case DuvalinkUMI::wOpSecureCheck:
        return unit.secureCheck(memory, first, last);
    case DuvalinkUMI::wOpReadHASH:
        if (buffer == nullptr) {
            return unit.fail(FlashUnit::MSG_NO_BUFFER);
        }
        return unit.readHash(memory, first, last, buffer);
    case DuvalinkUMI::wOpReadPgmState:
        if (buffer == nullptr) {
            return unit.fail(FlashUnit::MSG_NO_BUFFER);
        }
        // Passes address2 itself because here it is a byte count, not a last address.
        return unit.readState(memory, first, address2, buffer);
    default:
        return unit.fail(FlashUnit::MSG_NOT_IMPLEMENTED);
    }
}

}  // namespace

HRESULT UMIFacet::Operation(DWORD operation, DWORD device, DWORD address1, DWORD address2, BYTE *buffer,
                            const char *fileName)
{
    // Held until the return, so it also covers the reading of the unit's error text.
    const LibraryLock lock;
    Args args;
    args.hex(operation).num(device).hex(address1).hex(address2).ptr(buffer).str(fileName);
    HRESULT result = S_OK;
    if (!m_session.enter(OP_OPERATION, args, true, result)) {
        return result;
    }
    Instance &instance = *m_session.attachedInstance();
    FlashUnit &unit = instance.m_ide->m_flash;
    // Handled before the device check and carryOut, either of which could replace the stored text.
    // address2 carries the buffer's size, and device is ignored.
    if ((operation & DuvalinkUMI::wOpMask) == DuvalinkUMI::wOpGetLastError) {
        return copyLastError(unit.lastError(), buffer, address2);
    }
    // A device other than 0 fails through the unit too, so its message is stored like that of a
    // failed operation.
    const bool isDone = device == 0 ? carryOut(unit, instance.target().memory(), operation, address1, address2,
                                               buffer, fileName)
                                    : unit.fail(formatText(FlashUnit::MSG_NO_DEVICE, device));
    return isDone ? S_OK : Session::fail(DUVALINK_E_UMI_FAIL, unit.lastError());
}

}  // namespace duvasim
