// Motorola S-record, Intel hex and binary images of a code cache.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codecache.h"
#include "files/filereader.h"
#include "files/replacedfile.h"

namespace duvasim {
namespace imagefile {

namespace {

// One past the highest DWORD address. Range ends are exclusive and kept in 64 bits, so a range
// that reaches the last address ends exactly here instead of wrapping to 0.
const uint64_t ADDRESS_SPACE = 0x100000000ull;
const char HEX_DIGITS[] = "0123456789ABCDEF";

// 0-15 for a hexadecimal digit, 16 for anything else.
struct HexTable {
    // Sixteen marks a bad character because it sets bit 4, which no digit value from 0 to 15 has,
    // so decode can collect errors by OR-ing the values together.
    BYTE m_aby[256];
    HexTable()
    {
        std::memset(m_aby, 16, sizeof(m_aby));
        for (int i = 0; i < 10; ++i) {
            m_aby['0' + i] = static_cast<BYTE>(i);
        }
        for (int i = 0; i < 6; ++i) {
            m_aby['A' + i] = static_cast<BYTE>(10 + i);
            m_aby['a' + i] = static_cast<BYTE>(10 + i);
        }
    }
};
const HexTable HEX;

// Decodes pairs of hex digits; false on any other character.
bool decode(const char *text, size_t pairs, BYTE *out)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    // Errors are gathered and tested once at the end, so on failure out has been written all the
    // same and must not be used. "4F" gives high 4 and low 15, stored as 0x4F.
    BYTE bad = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const BYTE high = HEX.m_aby[p[2 * i]];
        const BYTE low = HEX.m_aby[p[2 * i + 1]];
        bad |= static_cast<BYTE>(high | low);
        out[i] = static_cast<BYTE>((high << 4) | (low & 0xF));
    }
    return (bad & 16) == 0;
}

bool isHexLine(const char *begin, const char *end)
{
    for (const char *p = begin; p < end; ++p) {
        if (HEX.m_aby[static_cast<unsigned char>(*p)] == 16) {
            return false;
        }
    }
    return true;
}

// Walks the lines of a text; CR LF counts as LF and empty lines are skipped.
class Lines {
public:
    explicit Lines(const std::string &text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    // Gives the next line that is not blank as [begin, end), pointing into the text, which
    // therefore must outlive the walk. A last line without a line feed still counts.
    bool next(const char *&begin, const char *&end)
    {
        while (m_p < m_end) {
            const char *stop = static_cast<const char *>(std::memchr(m_p, '\n', m_end - m_p));
            if (stop == nullptr) {
                stop = m_end;
            }
            begin = m_p;
            end = stop;
            m_p = stop < m_end ? stop + 1 : m_end;
            // Trailing blanks and tabs go too, because the record parsers compare a line's length
            // exactly with its byte count.
            while (end > begin && (end[-1] == '\r' || end[-1] == ' ' || end[-1] == '\t')) {
                --end;
            }
            if (end > begin) {
                return true;
            }
        }
        return false;
    }

private:
    const char *m_p;
    const char *m_end;
};

// Adds one record's bytes to the image being read.
HRESULT place(CodeImage &image, uint64_t address, const BYTE *data, uint64_t size, bool isOverlapAllowed)
{
    // The sum is taken in 64 bits before the address is narrowed to a DWORD below. One byte at
    // 0xFFFFFFFF ends at 0x100000000 and passes; two bytes there are refused.
    if (address + size > ADDRESS_SPACE) {
        return E_ADDRESSRANGE;
    }
    if (!isOverlapAllowed && image.overlaps(static_cast<DWORD>(address), size)) {
        return E_OVERLAPPING;
    }
    image.insert(static_cast<DWORD>(address), data, size);
    return S_OK;
}

// Checks a record's shape, digits and checksum before using its fields. An error may leave earlier
// records in image, which parse then throws away. A text without a terminating record is accepted.
HRESULT parseMotorola(const std::string &text, bool isOverlapAllowed, CodeImage &image)
{
    Lines lines(text);
    const char *begin = nullptr;
    const char *end = nullptr;
    BYTE record[256];
    uint64_t dataRecords = 0;
    while (lines.next(begin, end)) {
        const size_t length = static_cast<size_t>(end - begin);
        if (length < 4 || begin[0] != 'S' || begin[1] < '0' || begin[1] > '9' || !decode(begin + 2, 1, record)) {
            return E_FORMAT;
        }
        const unsigned count = record[0];
        // The exact length is checked before decoding, which keeps the reads inside the line and
        // the writes inside record.
        if (length != 4 + 2 * count || count < 1 || !decode(begin + 4, count, record + 1)) {
            return E_FORMAT;
        }
        unsigned sum = 0;
        for (unsigned i = 0; i <= count; ++i) {
            sum += record[i];
        }
        // Count, address, data and checksum must add up to 0xFF in the low byte. For S9030000FC
        // that is 03 + 00 + 00 + FC = FF.
        if ((sum & 0xFF) != 0xFF) {
            return E_FORMAT;
        }
        const int type = begin[1] - '0';
        // Indexed by record type; the 0 for type 4 makes such a record a format error.
        static const unsigned ADDRESS_BYTES[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
        const unsigned addressBytes = ADDRESS_BYTES[type];
        // Without this test the unsigned subtraction for dataSize could wrap. A count of 0x13 in
        // an S1 record leaves 19 - 2 - 1 = 16 data bytes.
        if (addressBytes == 0 || count < addressBytes + 1) {
            return E_FORMAT;
        }
        uint64_t address = 0;
        for (unsigned i = 0; i < addressBytes; ++i) {
            address = (address << 8) | record[1 + i];
        }
        const unsigned dataSize = count - addressBytes - 1;
        if (type >= 1 && type <= 3) {
            // A record may not run past its own address width: S1 data at 0xFFF0 may be 16 bytes
            // long, ending at 0x10000, but not 17.
            if (address + dataSize > (1ull << (8 * addressBytes))) {
                return E_ADDRESSRANGE;
            }
            const HRESULT placed = place(image, address, record + 1 + addressBytes, dataSize, isOverlapAllowed);
            if (placed != S_OK) {
                return placed;
            }
            ++dataRecords;
        } else if (type == 5 || type == 6) {
            // The address field of a count record holds the number of data records so far, cut to
            // the field's width: in an S5 record 65537 records appear as 1.
            if (dataSize != 0 || address != (dataRecords & ((1ull << (8 * addressBytes)) - 1))) {
                return E_FORMAT;
            }
        } else if (type >= 7) {
            // Leaves the line loop, so anything after the terminating record is not looked at.
            break;
        }
    }
    return S_OK;
}

HRESULT parseIntel(const std::string &text, bool isOverlapAllowed, CodeImage &image)
{
    Lines lines(text);
    const char *begin = nullptr;
    const char *end = nullptr;
    // The longest record takes 260 bytes: 255 of data, the count, two of offset, the type and the
    // checksum.
    BYTE record[262];
    uint64_t base = 0;
    while (lines.next(begin, end)) {
        const size_t length = static_cast<size_t>(end - begin);
        if (length < 11 || begin[0] != ':' || !decode(begin + 1, 1, record)) {
            return E_FORMAT;
        }
        const unsigned count = record[0];
        if (length != 11 + 2 * count || !decode(begin + 3, count + 4, record + 1)) {
            return E_FORMAT;
        }
        unsigned sum = 0;
        for (unsigned i = 0; i < count + 5; ++i) {
            sum += record[i];
        }
        // Here the checksum brings the low byte of the sum to 0. For :00000001FF that is 01 + FF =
        // 0x100.
        if ((sum & 0xFF) != 0) {
            return E_FORMAT;
        }
        const unsigned offset = (record[1] << 8) | record[2];
        const unsigned type = record[3];
        const BYTE *data = record + 4;
        switch (type) {
        case 0: {
            // Data that would pass the end of the 64 KiB window is refused, not wrapped to its
            // start.
            if (offset + count > 0x10000) {
                return E_ADDRESSRANGE;
            }
            const HRESULT placed = place(image, base + offset, data, count, isOverlapAllowed);
            if (placed != S_OK) {
                return placed;
            }
            break;
        }
        case 1:
            return S_OK;
        case 2:
        case 4:
            if (count != 2) {
                return E_FORMAT;
            }
            // Both kinds replace the base for the data records that follow. A type 2 value counts
            // units of 16 bytes, a type 4 value blocks of 64 KiB: 0x1000 in the first and 0x0001
            // in the second both give 0x10000.
            base = static_cast<uint64_t>((data[0] << 8) | data[1]) << (type == 2 ? 4 : 16);
            break;
        case 3:
        case 5:
            // Start addresses have their length checked and are otherwise dropped, as an image has
            // no place for them.
            if (count != 4) {
                return E_FORMAT;
            }
            break;
        default:
            return E_FORMAT;
        }
    }
    return S_OK;
}

// The two hexadecimal digits of each byte value.
struct HexPairs {
    char m_ac[256][2];
    HexPairs()
    {
        for (int i = 0; i < 256; ++i) {
            m_ac[i][0] = HEX_DIGITS[i >> 4];
            m_ac[i][1] = HEX_DIGITS[i & 0xF];
        }
    }
};
const HexPairs PAIRS;

char *putByte(char *p, unsigned value)
{
    const char *pair = PAIRS.m_ac[value & 0xFF];
    p[0] = pair[0];
    p[1] = pair[1];
    return p + 2;
}

// A record of one address of addressBytes, then data; with the checksum.
// A line is built in place and appended at once: saving is mostly this.
void motorolaRecord(std::string &out, int type, unsigned addressBytes, uint64_t address, const BYTE *data,
                    size_t size)
{
    char line[4 + 2 * 256 + 2];
    char *p = line;
    const unsigned count = static_cast<unsigned>(addressBytes + size + 1);
    *p++ = 'S';
    *p++ = static_cast<char>('0' + type);
    p = putByte(p, count);
    unsigned sum = count;
    for (unsigned i = addressBytes; i-- > 0;) {
        const unsigned byte = static_cast<unsigned>(address >> (8 * i)) & 0xFF;
        p = putByte(p, byte);
        sum += byte;
    }
    for (size_t i = 0; i < size; ++i) {
        p = putByte(p, data[i]);
        sum += data[i];
    }
    // The complement makes the whole record add up to 0xFF, as parseMotorola expects: a sum of 3
    // gives FC.
    p = putByte(p, ~sum & 0xFF);
    *p++ = '\n';
    out.append(line, static_cast<size_t>(p - line));
}

void intelRecord(std::string &out, unsigned type, unsigned offset, const BYTE *data, size_t size)
{
    // Holds exactly the longest line: the colon, 260 bytes as digit pairs and the line feed. The
    // size must therefore not exceed 255.
    char line[1 + 2 * 260 + 1];
    char *p = line;
    *p++ = ':';
    p = putByte(p, static_cast<unsigned>(size));
    p = putByte(p, offset >> 8);
    p = putByte(p, offset & 0xFF);
    p = putByte(p, type);
    unsigned sum = static_cast<unsigned>(size) + (offset >> 8) + (offset & 0xFF) + type;
    for (size_t i = 0; i < size; ++i) {
        p = putByte(p, data[i]);
        sum += data[i];
    }
    // The checksum cancels the sum modulo 256: 1 gives FF. The outer mask is for a low byte of 0,
    // where the subtraction yields 0x100.
    p = putByte(p, (0x100 - (sum & 0xFF)) & 0xFF);
    *p++ = '\n';
    out.append(line, static_cast<size_t>(p - line));
}

// Items are in address order and do not overlap, so the last one ends highest. The end is
// exclusive and may be 2^32; an empty image gives 0.
uint64_t highestEnd(const CodeImage &image)
{
    return image.empty() ? 0 : image.items().back().end();
}

HRESULT formatMotorola(const CodeImage &image, unsigned perRecord, DWORD saveFlags, std::string &out)
{
    const DWORD size = saveFlags & sfAddressMask;
    unsigned addressBytes = 4;
    if (size == 1) {
        addressBytes = 2;
    } else if (size == 0) {
        // An empty image has the end 0, from which 1 must not be taken. A last address of 0x12345
        // needs three bytes, so S2 records are written.
        const uint64_t last = highestEnd(image) == 0 ? 0 : highestEnd(image) - 1;
        addressBytes = last <= 0xFFFF ? 2 : (last <= 0xFFFFFF ? 3 : 4);
    }
    // An end equal to the limit fits: with two address bytes 0x10000 passes, since the last
    // address is 0xFFFF.
    if (highestEnd(image) > (1ull << (8 * addressBytes))) {
        return E_ADDRESSRANGE;
    }
    const int dataType = static_cast<int>(addressBytes) - 1;
    const bool isDataOnly = (saveFlags & sfData) != 0;
    const uint64_t lines = image.total() / perRecord + image.items().size() + 4;
    out.reserve(static_cast<size_t>(image.total() * 2 + lines * (8 + 2 * addressBytes)));
    if (!isDataOnly) {
        motorolaRecord(out, 0, 2, 0, nullptr, 0);
    }
    uint64_t records = 0;
    for (const CodeImage::Item &item : image.items()) {
        const BYTE *data = item.m_bytes->data();
        for (uint64_t done = 0; done < item.m_bytes->size(); done += perRecord) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(perRecord, item.m_bytes->size() - done));
            motorolaRecord(out, dataType, addressBytes, item.m_dwAddress + done, data + done, chunk);
            ++records;
        }
    }
    if (!isDataOnly) {
        // The count goes in the smallest record that holds it; above 0xFFFFFF data records none is
        // written, and parseMotorola does not ask for one.
        if (records <= 0xFFFF) {
            motorolaRecord(out, 5, 2, records, nullptr, 0);
        } else if (records <= 0xFFFFFF) {
            motorolaRecord(out, 6, 3, records, nullptr, 0);
        }
        // The terminator matches the data type: S1 ends with S9, S2 with S8 and S3 with S7.
        motorolaRecord(out, 10 - dataType, addressBytes, 0, nullptr, 0);
    }
    return S_OK;
}

HRESULT formatIntel(const CodeImage &image, unsigned perRecord, DWORD saveFlags, std::string &out)
{
    const DWORD size = saveFlags & sfAddressMask;
    if (size == 1 && highestEnd(image) > 0x10000) {
        return E_ADDRESSRANGE;
    }
    const uint64_t lines = image.total() / perRecord + image.items().size() + image.total() / 0x10000 + 4;
    out.reserve(static_cast<size_t>(image.total() * 2 + lines * 16));
    // The linear base in force: 0 until an extended record says otherwise;
    // four-byte addresses state it from the start.
    uint64_t base = 0;
    if (size >= sfAddressSize4) {
        const BYTE zero[2] = {0, 0};
        intelRecord(out, 4, 0, zero, 2);
    }
    for (const CodeImage::Item &item : image.items()) {
        const BYTE *data = item.m_bytes->data();
        uint64_t done = 0;
        while (done < item.m_bytes->size()) {
            const uint64_t address = item.m_dwAddress + done;
            const uint64_t upper = address >> 16;
            // An extended record goes out just when the upper half of the address changes:
            // 0x12345678 needs 0x1234 in force and is written with offset 0x5678.
            if (upper != base) {
                const BYTE value[2] = {static_cast<BYTE>(upper >> 8), static_cast<BYTE>(upper)};
                intelRecord(out, 4, 0, value, 2);
                base = upper;
            }
            // A record never crosses a 64 KiB boundary.
            const uint64_t room = 0x10000 - (address & 0xFFFF);
            // With 16 bytes per record, data at 0x1FFF8 gets a record of 8 bytes, then an extended
            // record for block 2, then the rest.
            const size_t chunk =
                static_cast<size_t>(std::min<uint64_t>(std::min<uint64_t>(perRecord, room), item.m_bytes->size() - done));
            intelRecord(out, 0, static_cast<unsigned>(address & 0xFFFF), data + done, chunk);
            done += chunk;
        }
    }
    // sfData leaves out only the end record here; extended records stay, because the data's
    // addresses depend on them.
    if ((saveFlags & sfData) == 0) {
        intelRecord(out, 1, 0, nullptr, 0);
    }
    return S_OK;
}

HRESULT formatBinary(const CodeImage &image, std::string &out)
{
    if (image.empty()) {
        return S_OK;
    }
    // Checked before the gaps are filled: that is what costs.
    if (!binarySpanError(image).empty()) {
        return E_ADDRESSRANGE;
    }
    // The file carries no addresses: its first byte is the lowest one held, and the caller of read
    // has to supply that address again.
    const DWORD low = image.items().front().m_dwAddress;
    // Gaps are written as 0xFF. Items of 4 bytes at 0x100 and 2 bytes at 0x108 make 10 bytes, with
    // 0xFF at offsets 4 to 7.
    out.assign(static_cast<size_t>(highestEnd(image) - low), static_cast<char>(0xFF));
    for (const CodeImage::Item &item : image.items()) {
        std::memcpy(&out[item.m_dwAddress - low], item.m_bytes->data(), item.m_bytes->size());
    }
    return S_OK;
}

// Folds only the ASCII capitals of text, so suffix has to be given in lower case: A.HEX ends with
// .hex.
bool endsWith(const std::string &text, const char *suffix)
{
    const size_t length = std::strlen(suffix);
    if (text.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const char c = text[text.size() - length + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i]) {
            return false;
        }
    }
    return true;
}

DWORD formatOfName(const std::string &path)
{
    for (const char *suffix : {".srec", ".s19", ".s28", ".s37", ".mot"}) {
        if (endsWith(path, suffix)) {
            return lFormatMotorolaS;
        }
    }
    for (const char *suffix : {".hex", ".ihex", ".ihx"}) {
        if (endsWith(path, suffix)) {
            return lFormatIntelHex;
        }
    }
    return lFormatBinary;
}

std::string hostPath(const std::string &path)
{
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

}  // namespace

unsigned bytesPerRecord(DWORD flags)
{
    // Each step of the selector doubles the size: 0 gives 16 bytes, 1 gives 32 and 2 gives 64.
    return 0x10u << ((flags & lSaveBytesMask) >> 5);
}

DWORD detectFormat(const std::string &text)
{
    const size_t lineEnd = std::min(text.find('\n'), text.size());
    size_t end = lineEnd;
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    const char *begin = text.data();
    // The checksum is not tested here, so a first record with a wrong one still selects its format
    // and parse reports the error.
    if (end >= 4 && text[0] == 'S' && text[1] >= '0' && text[1] <= '9' && isHexLine(begin + 2, begin + end)) {
        return lFormatMotorolaS;
    }
    if (end >= 11 && text[0] == ':' && isHexLine(begin + 1, begin + end)) {
        return lFormatIntelHex;
    }
    return lFormatBinary;
}

HRESULT parse(const std::string &text, DWORD format, DWORD flags, DWORD address, CodeImage &image)
{
    if (format == lFormatAuto) {
        format = detectFormat(text);
    }
    const bool isOverlapAllowed = (flags & lAllowOverlap) != 0;
    CodeImage read;
    // A file's data bytes take less than half its text.
    read.reserveNextItem(text.size() / 2);
    HRESULT result = S_OK;
    switch (format) {
    case lFormatMotorolaS:
        result = parseMotorola(text, isOverlapAllowed, read);
        break;
    case lFormatIntelHex:
        result = parseIntel(text, isOverlapAllowed, read);
        break;
    case lFormatBinary:
        if (static_cast<uint64_t>(address) + text.size() > ADDRESS_SPACE) {
            return E_ADDRESSRANGE;
        }
        read.insert(address, reinterpret_cast<const BYTE *>(text.data()), text.size());
        break;
    default:
        return E_INVALIDARG;
    }
    if (result == S_OK) {
        image = std::move(read);
    }
    return result;
}

HRESULT read(const std::string &path, DWORD flags, DWORD address, CodeImage &image)
{
    std::string text;
    if (!readFile(hostPath(path), MAX_DATA_FILE_BYTES, text).ok()) {
        return E_OPEN;
    }
    return parse(text, flags & lFormatMask, flags, address, image);
}

HRESULT format(const CodeImage &image, DWORD format, DWORD flags, DWORD saveFlags, std::string &text)
{
    // The record formatters append, so old contents go first. lFormatAuto ends in E_INVALIDARG
    // here; write resolves it through saveFormat beforehand.
    text.clear();
    switch (format) {
    case lFormatMotorolaS:
        return formatMotorola(image, bytesPerRecord(flags), saveFlags, text);
    case lFormatIntelHex:
        return formatIntel(image, bytesPerRecord(flags), saveFlags, text);
    case lFormatBinary:
        return formatBinary(image, text);
    default:
        return E_INVALIDARG;
    }
}

DWORD saveFormat(DWORD flags, const std::string &path)
{
    const DWORD kind = flags & lFormatMask;
    return kind == lFormatAuto ? formatOfName(path) : kind;
}

std::string binarySpanError(const CodeImage &image)
{
    if (image.empty()) {
        return std::string();
    }
    const uint64_t low = image.items().front().m_dwAddress;
    const uint64_t end = highestEnd(image);
    // One byte at 0 and one at 0x3FFFFFF span exactly the limit; with the second one address
    // higher the image is refused. The end is exclusive, so the message names end - 1 as the last
    // address.
    if (end - low <= MAX_BINARY_SPAN) {
        return std::string();
    }
    char text[200];
    std::snprintf(text, sizeof(text),
                  "The binary image would span 0x%llX bytes (from 0x%llX to 0x%llX); at most 0x%llX bytes can be "
                  "written as binary.",
                  static_cast<unsigned long long>(end - low), static_cast<unsigned long long>(low),
                  static_cast<unsigned long long>(end - 1), static_cast<unsigned long long>(MAX_BINARY_SPAN));
    return text;
}

HRESULT write(const CodeImage &image, DWORD flags, const std::string &path, DWORD saveFlags)
{
    const DWORD kind = saveFormat(flags, path);
    std::string text;
    const HRESULT result = format(image, kind, flags, saveFlags, text);
    if (result != S_OK) {
        return result;
    }
    // The whole text exists before the file is touched, so an address range error leaves an
    // existing file as it was.
    return replaceFile(hostPath(path), text) ? S_OK : E_OPEN;
}

}  // namespace imagefile
}  // namespace duvasim
