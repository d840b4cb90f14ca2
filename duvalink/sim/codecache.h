// The image behind a code cache: items of contiguous bytes in address order,
// and the readers and writers of its files (Motorola S-record, Intel hex,
// binary) and reports. The device-programming unit reads image files through
// readImageFile too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "duvalink.h"

namespace duvasim {

class CodeImage {
public:
    // Shared so that an item handed out keeps its bytes while the image
    // changes; a change copies bytes that are still shared.
    typedef std::shared_ptr<std::vector<BYTE>> Bytes;

    struct Item {
        DWORD m_dwAddress = 0;
        Bytes m_bytes;

        uint64_t end() const { return static_cast<uint64_t>(m_dwAddress) + m_bytes->size(); }
        DWORD size() const { return static_cast<DWORD>(m_bytes->size()); }
    };

    // The next new item reserves room for this many bytes, so that a file
    // read record by record grows it without moving it.
    void reserveNextItem(uint64_t bytes) { m_qwReserve = bytes; }

    const std::vector<Item> &items() const { return m_items; }
    bool empty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }

    // Merges touching and overlapping bytes into one item; the new bytes win.
    // The range must end at or below 2^32.
    void insert(DWORD address, const BYTE *data, uint64_t size);
    // True when any byte of the range is held.
    bool overlaps(DWORD address, uint64_t size) const;
    void exclude(DWORD address, uint64_t size);
    // Copies the bytes held in the range; the number copied.
    DWORD copyOut(DWORD address, DWORD size, BYTE *buffer) const;
    uint64_t total() const;
    // The item holding address, or with exact false the next one above it; -1 when none.
    int find(DWORD address, bool exact) const;
    // The ranges of the kinds selected by flags (bit 1 << dt*), with the
    // first image's bytes where it has them.
    static CodeImage difference(const CodeImage &first, const CodeImage &second, DWORD flags);

    // Calls run(kind, address, size) for each maximal run of one kind (dt*)
    // in [address, address + size), in address order; addresses held by
    // neither image make no run.
    typedef std::function<void(DWORD kind, DWORD address, uint64_t size)> RunFn;
    static void forEachRun(const CodeImage &first, const CodeImage &second, DWORD address, uint64_t size,
                           const RunFn &run);
    // The bytes of a range that the image holds wholly.
    const BYTE *bytesAt(DWORD address, uint64_t size) const;

private:
    std::vector<BYTE> &writable(Item &item);

    std::vector<Item> m_items;
    uint64_t m_qwReserve = 0;
};

// The file formats and flags of ICodeCache::Load and Save.
namespace imagefile {

// The format a file's first line shows: lFormatMotorolaS, lFormatIntelHex or
// lFormatBinary.
DWORD detectFormat(const std::string &text);

// Reads a file into image (which is replaced only on success). flags:
// lFormat* and lAllowOverlap; address: where a binary file's first byte goes.
// E_OPEN, E_FORMAT, E_OVERLAPPING, E_ADDRESSRANGE or S_OK.
HRESULT read(const std::string &path, DWORD flags, DWORD address, CodeImage &image);
// The same for a file's text already read.
HRESULT parse(const std::string &text, DWORD format, DWORD flags, DWORD address, CodeImage &image);

// Writes image as a file. flags: lFormat* (lFormatAuto: by the name's
// extension) and lSaveBytes*; saveFlags: sf*. E_OPEN, E_ADDRESSRANGE (also
// for a binary image beyond MAX_BINARY_SPAN) or S_OK.
HRESULT write(const CodeImage &image, DWORD flags, const std::string &path, DWORD saveFlags);
// The file's text; E_ADDRESSRANGE leaves text unspecified.
HRESULT format(const CodeImage &image, DWORD format, DWORD flags, DWORD saveFlags, std::string &text);

// The bytes per record that lSaveBytes* selects.
unsigned bytesPerRecord(DWORD flags);

// The most bytes a binary image may span, from the first address held to the
// last: a binary file holds every byte in between, so a few bytes far apart
// would otherwise cost gigabytes of memory and disk.
const uint64_t MAX_BINARY_SPAN = 0x4000000;
// Why image can not be written as binary (its span named), or empty when it can.
std::string binarySpanError(const CodeImage &image);
// The format a save with flags writes: lFormatAuto goes by the name's extension.
DWORD saveFormat(DWORD flags, const std::string &path);

}  // namespace imagefile

// Reports: one line per item, or per run of one kind for a difference
// report; see README.
namespace imagereport {

// The text of a report of image; first and second are the images of a
// difference report (null for a normal one).
std::string text(const CodeImage &image, DWORD flags, const SCodeCacheReport &record, const CodeImage *first,
                 const CodeImage *second);

}  // namespace imagereport

}  // namespace duvasim
