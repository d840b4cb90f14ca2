// The device-programming unit of an IDE instance and the target's flash it
// programs (the flash region of target::Memory, which holds the contents and
// the sectors' protection). The unit remembers the bytes it last wrote, for
// verify, and the writes collected in its cache until a flush. Every
// operation answers true, or false with the unit's last error set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "target/memory.h"

namespace duvasim {

class FlashUnit {
public:
    // The texts of the unit's failures.
    static const char *const MSG_OUT_OF_SCOPE;
    static const char *const MSG_BAD_SIZE;
    static const char *const MSG_WRITE_ERROR;
    static const char *const MSG_VERIFY_FAILED;
    static const char *const MSG_NOT_BLANK;
    static const char *const MSG_PROTECTED;
    static const char *const MSG_NO_DEVICE;
    static const char *const MSG_NOT_IMPLEMENTED;
    static const char *const MSG_NO_BUFFER;
    static const char *const MSG_NO_FILE;
    static const char *const MSG_BAD_FILE;

    FlashUnit();

    // The range [first, last] of the flash; false (out of scope, or last
    // below first) otherwise.
    bool checkRange(uint32_t first, uint32_t last);

    // Programs erased bytes only: a byte that is not erased makes the whole
    // write fail and nothing is written. With toCache the bytes go to the
    // cache (later writes win) and reach the flash with flush.
    bool write(target::Memory &memory, uint32_t first, const uint8_t *bytes, uint32_t count, bool toCache);
    // The same for an image of several runs of bytes: all of them or none.
    bool write(target::Memory &memory, const std::map<uint32_t, std::vector<uint8_t>> &image, bool toCache);
    bool flush(target::Memory &memory);
    bool read(const target::Memory &memory, uint32_t first, uint32_t last, uint8_t *bytes);
    // Erases every sector the range touches; fromCache drops the cached
    // writes of the range instead.
    bool erase(target::Memory &memory, uint32_t first, uint32_t last, bool fromCache);
    // Compares the range with the bytes last written there (erased where
    // nothing was written).
    bool verify(const target::Memory &memory, uint32_t first, uint32_t last);
    bool blankCheck(const target::Memory &memory, uint32_t first, uint32_t last);
    // Protects, or lifts the protection of and erases, every sector the
    // range touches.
    bool secure(target::Memory &memory, uint32_t first, uint32_t last);
    bool unsecure(target::Memory &memory, uint32_t first, uint32_t last);
    // False when a sector the range touches is protected.
    bool secureCheck(const target::Memory &memory, uint32_t first, uint32_t last);
    // The CRC-32/MPEG-2 of the range's bytes, 4 bytes little-endian.
    bool readHash(const target::Memory &memory, uint32_t first, uint32_t last, uint8_t *hash);
    // One byte per byte of the range: STATE_ERASED, STATE_PROGRAMMED or
    // STATE_PROTECTED.
    bool readState(const target::Memory &memory, uint32_t first, uint32_t count, uint8_t *states);

    static constexpr uint8_t STATE_ERASED = 0;
    static constexpr uint8_t STATE_PROGRAMMED = 1;
    static constexpr uint8_t STATE_PROTECTED = 2;

    // Sector operations of the debug port's flash service; the sector is
    // within the flash.
    void eraseSector(target::Memory &memory, uint32_t sector);
    static bool isSectorBlank(const target::Memory &memory, uint32_t sector);

    // Sets the last error and answers false.
    bool fail(const std::string &text);
    const std::string &lastError() const { return m_strLastError; }

    static uint32_t crc32Mpeg2(const uint8_t *bytes, size_t count);

private:
    // False, with the error set, when a byte of the range is protected.
    bool checkUnprotected(const target::Memory &memory, uint32_t first, uint32_t last);

    std::vector<uint8_t> m_written;
    std::map<uint32_t, uint8_t> m_cache;
    std::string m_strLastError;
};

}  // namespace duvasim
