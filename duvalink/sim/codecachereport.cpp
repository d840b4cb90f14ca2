// The text reports of a code cache.
#include <cstring>

#include "codecache.h"

namespace duvasim {
namespace imagereport {

namespace {

const char DEFAULT_LINE[] = "A:%ADDR% S:%SIZE% D:%DATA%";
const char DEFAULT_DIF_LINE[] = "A:%ADDR% S:%SIZE%\n  D1:%DATA1%\n  D2:%DATA2%";
const char HEX_DIGITS[] = "0123456789ABCDEF";

// Puts digits in front from the lowest up. The loop runs at least once, so 0 gives "0". The width
// is a minimum and cuts nothing: with 4 digits 0x1A gives "001A" and 0x12345 gives "12345".
std::string hexNumber(uint64_t value, unsigned digits)
{
    std::string text;
    do {
        text.insert(text.begin(), HEX_DIGITS[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (text.size() < digits) {
        text.insert(0, digits - text.size(), '0');
    }
    return text;
}

// The bytes as two hexadecimal digits each, separated by blanks; empty
// when the image does not hold them.
std::string hexBytes(const CodeImage *image, DWORD address, uint64_t size)
{
    const BYTE *bytes = image != nullptr ? image->bytesAt(address, size) : nullptr;
    std::string text;
    if (bytes == nullptr) {
        return text;
    }
    // Three characters a byte, two digits and a blank; the first byte has no blank, so one is
    // spare.
    text.reserve(static_cast<size_t>(size * 3));
    for (uint64_t i = 0; i < size; ++i) {
        if (i != 0) {
            text.push_back(' ');
        }
        text.push_back(HEX_DIGITS[bytes[i] >> 4]);
        text.push_back(HEX_DIGITS[bytes[i] & 0xF]);
    }
    return text;
}

// Expands the format once per piece and gathers the lines in m_strText. It holds references and
// pointers to the record, format and images, which must outlive it.
struct Writer {
    const char *m_pszFormat;
    const SCodeCacheReport &m_record;
    const CodeImage &m_image;
    const CodeImage *m_pFirst;
    const CodeImage *m_pSecond;
    uint64_t m_qwAlignment;
    std::string m_strText;

    // Copies plain text up to each '%' and replaces the marks it knows. Marks are case-sensitive.
    void line(DWORD address, uint64_t size)
    {
        const char *p = m_pszFormat;
        while (*p != '\0') {
            const char *mark = std::strchr(p, '%');
            if (mark == nullptr) {
                m_strText.append(p);
                break;
            }
            m_strText.append(p, mark);
            p = mark;
            if (std::strncmp(p, "%ADDR%", 6) == 0) {
                m_strText += hexNumber(address, m_record.m_byAddressDigits);
                p += 6;
            } else if (std::strncmp(p, "%SIZE%", 6) == 0) {
                m_strText += hexNumber(size, m_record.m_bySizeDigits);
                p += 6;
            } else if (std::strncmp(p, "%DATA%", 6) == 0) {
                m_strText += hexBytes(&m_image, address, size);
                p += 6;
            } else if (std::strncmp(p, "%DATA1%", 7) == 0) {
                m_strText += hexBytes(m_pFirst, address, size);
                p += 7;
            } else if (std::strncmp(p, "%DATA2%", 7) == 0) {
                m_strText += hexBytes(m_pSecond, address, size);
                p += 7;
            } else {
                // Only the '%' is consumed, so a mark may start at the next character:
                // "100%%ADDR%" gives "100%" followed by the address.
                m_strText.push_back('%');
                ++p;
            }
        }
        m_strText.push_back('\n');
    }

    // One line, or with an alignment one per aligned piece.
    void range(DWORD address, uint64_t size)
    {
        // Counted in 64 bits, so a range that ends at the top of the 32-bit space has the end
        // 0x100000000 and does not wrap to 0.
        uint64_t at = address;
        const uint64_t end = at + size;
        while (at < end) {
            uint64_t stop = end;
            if (m_qwAlignment != 0) {
                // Stops at the next multiple of the alignment. Address 0x1005 with size 0x10 and
                // alignment 8 gives pieces of 3, 8 and 5 bytes, at 0x1005, 0x1008 and 0x1010.
                // Alignment 0 means one line and must not reach this division.
                stop = std::min(end, (at / m_qwAlignment + 1) * m_qwAlignment);
            }
            line(static_cast<DWORD>(at), stop - at);
            at = stop;
        }
    }
};

}  // namespace

// For a difference report first and second must not be null, as both are dereferenced. For other
// types they may be null, and their data marks then expand to nothing.
std::string text(const CodeImage &image, DWORD flags, const SCodeCacheReport &record, const CodeImage *first,
                 const CodeImage *second)
{
    const bool isDifference = (flags & rfTypeMask) == rfTypeDif;
    const char *format = record.m_pszFormat;
    if (format == nullptr || *format == '\0') {
        format = isDifference ? DEFAULT_DIF_LINE : DEFAULT_LINE;
    }
    Writer writer{format, record, image, first, second,
                  (flags & rfAlign) != 0 ? static_cast<uint64_t>(record.m_dwAlignment) : 0, std::string()};
    for (const CodeImage::Item &item : image.items()) {
        if (!isDifference) {
            writer.range(item.m_dwAddress, item.m_bytes->size());
            continue;
        }
        // The item only bounds the search; each run found within it gets its own lines, with
        // alignment applied per run.
        CodeImage::forEachRun(*first, *second, item.m_dwAddress, item.m_bytes->size(),
                              [&](DWORD, DWORD address, uint64_t size) { writer.range(address, size); });
    }
    return writer.m_strText;
}

}  // namespace imagereport
}  // namespace duvasim
