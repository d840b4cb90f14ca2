// Reads an image file of any of the three formats, writes what was read as
// S-record and as Intel hex (and as binary where the span allows), and reads
// each again: the same bytes must come back at the same addresses. The first
// input byte chooses the format read, the overlap flag, the bytes per record
// and the address size written; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codecache.h"

using namespace duvasim;

namespace {

[[noreturn]] void fail(const char *what, const std::string &input, const std::string &written)
{
    std::fprintf(stderr, "image round trip failed: %s\n--- input\n%s\n--- written\n%s\n---\n", what, input.c_str(),
                 written.c_str());
    std::abort();
}

bool sameItems(const CodeImage &first, const CodeImage &second)
{
    if (first.items().size() != second.items().size()) {
        return false;
    }
    for (size_t i = 0; i < first.items().size(); ++i) {
        const CodeImage::Item &a = first.items()[i];
        const CodeImage::Item &b = second.items()[i];
        if (a.m_dwAddress != b.m_dwAddress || *a.m_bytes != *b.m_bytes) {
            return false;
        }
    }
    return true;
}

void roundTrip(const CodeImage &image, DWORD format, DWORD flags, DWORD saveFlags, const std::string &input)
{
    std::string text;
    if (imagefile::format(image, format, flags, saveFlags, text) != S_OK) {
        // Only a two-byte address size asked for can refuse S-record or Intel hex.
        if ((saveFlags & sfAddressMask) != 1) {
            fail("writing refused", input, text);
        }
        return;
    }
    CodeImage again;
    const HRESULT read = imagefile::parse(text, format, 0, 0, again);
    if (read != S_OK) {
        fail("written text not read", input, text);
    }
    if (!sameItems(image, again)) {
        fail("other bytes read back", input, text);
    }
}

// Wider images within the bound are not built: filling megabytes of gaps
// costs the fuzzer its speed and finds nothing new.
const uint64_t MAX_CHECKED_BINARY = 0x100000;

void binaryRoundTrip(const CodeImage &image, const std::string &input)
{
    const bool isTooWide = !imagefile::binarySpanError(image).empty();
    const bool isWide = !image.empty() && image.items().back().end() - image.items().front().m_dwAddress >
                                              MAX_CHECKED_BINARY;
    if (isWide && !isTooWide) {
        return;
    }
    std::string bytes;
    const HRESULT written = imagefile::format(image, lFormatBinary, 0, 0, bytes);
    if (isTooWide) {
        if (written != E_ADDRESSRANGE || !bytes.empty()) {
            fail("a binary image past the bound was built", input, std::string());
        }
        return;
    }
    if (written != S_OK) {
        fail("binary refused", input, std::string());
    }

    if (image.empty()) {
        if (!bytes.empty()) {
            fail("an empty image wrote bytes", input, std::string());
        }
        return;
    }
    const DWORD low = image.items().front().m_dwAddress;
    if (bytes.size() != image.items().back().end() - low) {
        fail("binary of another size", input, std::string());
    }
    CodeImage again;
    if (imagefile::parse(bytes, lFormatBinary, 0, low, again) != S_OK) {
        fail("binary not read", input, std::string());
    }
    for (const CodeImage::Item &item : image.items()) {
        const BYTE *held = again.bytesAt(item.m_dwAddress, item.m_bytes->size());
        if (held == nullptr || std::string(held, held + item.m_bytes->size()) !=
                                   std::string(item.m_bytes->begin(), item.m_bytes->end())) {
            fail("binary bytes moved", input, std::string());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const unsigned choice = data[0];
    const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    const DWORD readFormat = choice & 3;  // lFormatAuto, MotorolaS, IntelHex, Binary
    const DWORD readFlags = (choice & 4) != 0 ? static_cast<DWORD>(lAllowOverlap) : 0u;
    const DWORD perRecord = (choice << 1) & lSaveBytesMask;
    const DWORD addressSize = (choice >> 6) & sfAddressMask;
    // A binary file goes where its first byte says, so that it reaches the
    // top of the address space too.
    const DWORD address = static_cast<DWORD>(choice) << 24;
    CodeImage image;
    if (imagefile::parse(input, readFormat, readFlags, address, image) != S_OK) {
        return 0;
    }
    roundTrip(image, lFormatMotorolaS, perRecord, addressSize, input);
    roundTrip(image, lFormatIntelHex, perRecord, addressSize, input);
    roundTrip(image, lFormatMotorolaS, perRecord, sfData | sfAddressSize4, input);
    binaryRoundTrip(image, input);
    return 0;
}
