/*
 * Simulates a flash device on the bytes of the memory's flash region, which the caller passes to
 * each operation; the unit itself keeps a byte cache, a copy of the data written and the text of
 * the last failure. Ranges are given by their first and last address, both included, and are
 * checked before flash is touched. Bytes go either straight to flash or into the cache, from which
 * flush programs them together. Programming needs erased bytes, so a range is erased before it is
 * written anew. Erasing and protection work on whole sectors, programming and reading on bytes.
 */
#include "flash.h"

#include <algorithm>

#include "simtext.h"

namespace duvasim {

using target::Memory;

const char *const FlashUnit::MSG_OUT_OF_SCOPE = "Target address is out of device scope!";
const char *const FlashUnit::MSG_BAD_SIZE = "Requested data size is invalid or zero!";
const char *const FlashUnit::MSG_WRITE_ERROR = "Write error!";
const char *const FlashUnit::MSG_VERIFY_FAILED = "Verify compare failed!";
// Goes through formatText with one 32-bit address, as MSG_PROTECTED does, so its single
// placeholder must keep matching that argument.
const char *const FlashUnit::MSG_NOT_BLANK = "Blank check failed: the byte at 0x%08X is not erased.";
const char *const FlashUnit::MSG_PROTECTED = "The flash is protected at 0x%08X; unsecure it first.";
const char *const FlashUnit::MSG_NO_DEVICE = "No device %u: the flash is device 0.";
const char *const FlashUnit::MSG_NOT_IMPLEMENTED = "Operation not implemented!";
const char *const FlashUnit::MSG_NO_BUFFER = "The operation needs a buffer.";
const char *const FlashUnit::MSG_NO_FILE = "File does not exist! (%s)";
const char *const FlashUnit::MSG_BAD_FILE = "Could not download file! (%s)";

namespace {

// The address must have passed checkRange: below FLASH_BASE the unsigned subtraction would wrap to
// a huge sector number.
uint32_t sectorOf(uint32_t address)
{
    return (address - Memory::FLASH_BASE) / Memory::FLASH_SECTOR_SIZE;
}

const uint8_t *flashBytes(const Memory &memory)
{
    return memory.region(Memory::REGION_FLASH).m_bytes.data();
}

uint8_t *flashBytes(Memory &memory)
{
    return memory.region(Memory::REGION_FLASH).m_bytes.data();
}

}  // namespace

// The copy starts out erased, so verify passes on flash that is still erased and was never
// written.
FlashUnit::FlashUnit() : m_written(Memory::FLASH_SIZE, Memory::FLASH_ERASED) {}

// Returns false so that a caller can record the reason and give up in one statement. A later
// success does not clear the text, so it means something only after a failure.
bool FlashUnit::fail(const std::string &text)
{
    m_strLastError = text;
    return false;
}

bool FlashUnit::checkRange(uint32_t first, uint32_t last)
{
    if (last < first) {
        return fail(MSG_BAD_SIZE);
    }
    // The order matters: with first at or above FLASH_BASE and last not below first, the
    // subtraction can not wrap. As last is included, an offset equal to FLASH_SIZE is already
    // outside.
    if (first < Memory::FLASH_BASE || last - Memory::FLASH_BASE >= Memory::FLASH_SIZE) {
        return fail(MSG_OUT_OF_SCOPE);
    }
    return true;
}

bool FlashUnit::checkUnprotected(const Memory &memory, uint32_t first, uint32_t last)
{
    for (uint32_t sector = sectorOf(first); sector <= sectorOf(last); ++sector) {
        if (memory.isSectorProtected(sector)) {
            // Names the first protected address within the range: first itself when it lies inside
            // the protected sector, else that sector's start.
            const uint32_t start = std::max(first, Memory::FLASH_BASE + sector * Memory::FLASH_SECTOR_SIZE);
            return fail(formatText(MSG_PROTECTED, start));
        }
    }
    return true;
}

// A count of zero leaves the image empty, which writes nothing and succeeds without reading bytes.
bool FlashUnit::write(Memory &memory, uint32_t first, const uint8_t *bytes, uint32_t count, bool toCache)
{
    std::map<uint32_t, std::vector<uint8_t>> image;
    if (count > 0) {
        image[first].assign(bytes, bytes + count);
    }
    return write(memory, image, toCache);
}

// Checks every run before changing anything, so a refused image leaves both flash and cache as
// they were.
bool FlashUnit::write(Memory &memory, const std::map<uint32_t, std::vector<uint8_t>> &image, bool toCache)
{
    for (const auto &run : image) {
        if (run.second.empty()) {
            continue;
        }
        // Summed in 64 bits, as a run near the top of the address space would wrap: 0xFFFFFFFF
        // with two bytes ends at 0x100000000 and is refused.
        const uint64_t last = static_cast<uint64_t>(run.first) + run.second.size() - 1;
        if (last > 0xFFFFFFFFu || !checkRange(run.first, static_cast<uint32_t>(last))) {
            return fail(MSG_OUT_OF_SCOPE);
        }
    }
    // Only the range is checked for cached bytes; protection and erased state are judged when
    // flush programs them. A byte cached twice keeps its latest value.
    if (toCache) {
        for (const auto &run : image) {
            for (size_t i = 0; i < run.second.size(); ++i) {
                m_cache[run.first + static_cast<uint32_t>(i)] = run.second[i];
            }
        }
        return true;
    }
    const uint8_t *flash = flashBytes(memory);
    for (const auto &run : image) {
        if (run.second.empty()) {
            continue;
        }
        const uint32_t last = run.first + static_cast<uint32_t>(run.second.size()) - 1;
        if (!checkUnprotected(memory, run.first, last)) {
            return false;
        }
        const uint32_t offset = run.first - Memory::FLASH_BASE;
        for (size_t i = 0; i < run.second.size(); ++i) {
            // Any byte that is not erased refuses the whole image, even when the new value equals
            // the old.
            if (flash[offset + i] != Memory::FLASH_ERASED) {
                return fail(MSG_WRITE_ERROR);
            }
        }
    }
    uint8_t *target = flashBytes(memory);
    for (const auto &run : image) {
        const uint32_t offset = run.first - Memory::FLASH_BASE;
        std::copy(run.second.begin(), run.second.end(), target + offset);
        // Kept in step with flash, as verify compares against this copy.
        std::copy(run.second.begin(), run.second.end(), m_written.begin() + offset);
    }
    return true;
}

// Joins cached bytes at consecutive addresses into runs: offsets 0, 1 and 8 give a run of two and
// a run of one. The cache is emptied only after a successful write, so a failed flush can be
// repeated.
bool FlashUnit::flush(Memory &memory)
{
    std::map<uint32_t, std::vector<uint8_t>> image;
    uint32_t next = 0;
    std::vector<uint8_t> *run = nullptr;
    for (const auto &each : m_cache) {
        if (run == nullptr || each.first != next) {
            // The pointer stays valid while further runs are added, as a std::map does not move
            // its elements.
            run = &image[each.first];
        }
        run->push_back(each.second);
        next = each.first + 1;
    }
    if (!write(memory, image, false)) {
        return false;
    }
    m_cache.clear();
    return true;
}

// The buffer must hold last - first + 1 bytes; nothing is copied on failure.
bool FlashUnit::read(const Memory &memory, uint32_t first, uint32_t last, uint8_t *bytes)
{
    if (!checkRange(first, last) || !checkUnprotected(memory, first, last)) {
        return false;
    }
    const uint8_t *flash = flashBytes(memory);
    std::copy(flash + (first - Memory::FLASH_BASE), flash + (last - Memory::FLASH_BASE) + 1, bytes);
    return true;
}

bool FlashUnit::erase(Memory &memory, uint32_t first, uint32_t last, bool fromCache)
{
    if (!checkRange(first, last)) {
        return false;
    }
    if (fromCache) {
        // Drops exactly the cached bytes from first to last, not whole sectors, and leaves flash
        // alone, so protection is not asked.
        m_cache.erase(m_cache.lower_bound(first), m_cache.upper_bound(last));
        return true;
    }
    if (!checkUnprotected(memory, first, last)) {
        return false;
    }
    // Every sector the range touches is erased whole, including its bytes outside the range.
    for (uint32_t sector = sectorOf(first); sector <= sectorOf(last); ++sector) {
        eraseSector(memory, sector);
    }
    return true;
}

bool FlashUnit::verify(const Memory &memory, uint32_t first, uint32_t last)
{
    if (!checkRange(first, last) || !checkUnprotected(memory, first, last)) {
        return false;
    }
    const uint8_t *flash = flashBytes(memory);
    for (uint32_t offset = first - Memory::FLASH_BASE; offset <= last - Memory::FLASH_BASE; ++offset) {
        if (flash[offset] != m_written[offset]) {
            return fail(MSG_VERIFY_FAILED);
        }
    }
    return true;
}

bool FlashUnit::blankCheck(const Memory &memory, uint32_t first, uint32_t last)
{
    if (!checkRange(first, last) || !checkUnprotected(memory, first, last)) {
        return false;
    }
    const uint8_t *flash = flashBytes(memory);
    for (uint32_t offset = first - Memory::FLASH_BASE; offset <= last - Memory::FLASH_BASE; ++offset) {
        if (flash[offset] != Memory::FLASH_ERASED) {
            return fail(formatText(MSG_NOT_BLANK, Memory::FLASH_BASE + offset));
        }
    }
    return true;
}

bool FlashUnit::secure(Memory &memory, uint32_t first, uint32_t last)
{
    if (!checkRange(first, last)) {
        return false;
    }
    for (uint32_t sector = sectorOf(first); sector <= sectorOf(last); ++sector) {
        memory.protectSector(sector, true);
    }
    return true;
}

// Only protected sectors lose their contents; those already open are left untouched.
bool FlashUnit::unsecure(Memory &memory, uint32_t first, uint32_t last)
{
    if (!checkRange(first, last)) {
        return false;
    }
    for (uint32_t sector = sectorOf(first); sector <= sectorOf(last); ++sector) {
        if (memory.isSectorProtected(sector)) {
            // Erased first, so that protected contents never become readable.
            eraseSector(memory, sector);
            memory.protectSector(sector, false);
        }
    }
    return true;
}

// Succeeds when no sector of the range is protected; otherwise the error text names the first
// protected address.
bool FlashUnit::secureCheck(const Memory &memory, uint32_t first, uint32_t last)
{
    return checkRange(first, last) && checkUnprotected(memory, first, last);
}

bool FlashUnit::readHash(const Memory &memory, uint32_t first, uint32_t last, uint8_t *hash)
{
    if (!checkRange(first, last) || !checkUnprotected(memory, first, last)) {
        return false;
    }
    const uint32_t crc = crc32Mpeg2(flashBytes(memory) + (first - Memory::FLASH_BASE), last - first + 1);
    for (unsigned i = 0; i < 4; ++i) {
        // Stored lowest byte first: 0x12345678 becomes 78 56 34 12.
        hash[i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return true;
}

// Protection does not fail this call, unlike read: it is reported per byte, and hides whether that
// byte is erased.
bool FlashUnit::readState(const Memory &memory, uint32_t first, uint32_t count, uint8_t *states)
{
    if (count == 0) {
        return fail(MSG_BAD_SIZE);
    }
    const uint64_t last = static_cast<uint64_t>(first) + count - 1;
    if (last > 0xFFFFFFFFu || !checkRange(first, static_cast<uint32_t>(last))) {
        return fail(MSG_OUT_OF_SCOPE);
    }
    const uint8_t *flash = flashBytes(memory);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t address = first + i;
        if (memory.isProtected(address)) {
            states[i] = STATE_PROTECTED;
        } else {
            states[i] = flash[address - Memory::FLASH_BASE] == Memory::FLASH_ERASED ? STATE_ERASED : STATE_PROGRAMMED;
        }
    }
    return true;
}

void FlashUnit::eraseSector(Memory &memory, uint32_t sector)
{
    uint8_t *start = flashBytes(memory) + sector * Memory::FLASH_SECTOR_SIZE;
    std::fill(start, start + Memory::FLASH_SECTOR_SIZE, Memory::FLASH_ERASED);
}

bool FlashUnit::isSectorBlank(const Memory &memory, uint32_t sector)
{
    const uint8_t *start = flashBytes(memory) + sector * Memory::FLASH_SECTOR_SIZE;
    return std::all_of(start, start + Memory::FLASH_SECTOR_SIZE,
                       [](uint8_t byte) { return byte == Memory::FLASH_ERASED; });
}

// Works from the highest bit down, without reflection or a final inversion; with no bytes the
// result is the start value 0xFFFFFFFF.
uint32_t FlashUnit::crc32Mpeg2(const uint8_t *bytes, size_t count)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= static_cast<uint32_t>(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

}  // namespace duvasim
