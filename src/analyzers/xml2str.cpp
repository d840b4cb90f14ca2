#include "analyzers/xml2str.h"

namespace velm {

namespace {

bool isHighSurrogate(XMLCh unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(XMLCh unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

const uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The code point that starts at text[i], and how many units it takes.
uint32_t codePointAt(const XMLCh *text, XMLSize_t length, XMLSize_t i, XMLSize_t &units)
{
    units = 1;
    const XMLCh unit = text[i];
    if (isHighSurrogate(unit)) {
        if (i + 1 < length && isLowSurrogate(text[i + 1])) {
            units = 2;
            return 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                   (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
        }
        return REPLACEMENT_CHARACTER;
    }
    if (isLowSurrogate(unit))
        return REPLACEMENT_CHARACTER;
    return unit;
}

size_t utf8Size(uint32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    if (codePoint < 0x10000)
        return 3;
    return 4;
}

} // namespace

void appendXml2str(std::string &out, const XMLCh *text, XMLSize_t length)
{
    if (text == nullptr || length == 0)
        return;
    XMLSize_t firstWide = 0;
    while (firstWide < length && text[firstWide] < 0x80)
        ++firstWide;
    const size_t start = out.size();
    if (firstWide == length) {
        out.resize(start + length);
        char *target = &out[start];
        for (XMLSize_t i = 0; i < length; ++i)
            target[i] = static_cast<char>(text[i]);
        return;
    }
    // Size the result once, then write it.
    size_t size = firstWide;
    for (XMLSize_t i = firstWide, units = 0; i < length; i += units)
        size += utf8Size(codePointAt(text, length, i, units));
    out.resize(start + size);
    char *target = &out[start];
    for (XMLSize_t i = 0; i < firstWide; ++i)
        *target++ = static_cast<char>(text[i]);
    for (XMLSize_t i = firstWide, units = 0; i < length; i += units) {
        const uint32_t codePoint = codePointAt(text, length, i, units);
        switch (utf8Size(codePoint)) {
        case 1:
            *target++ = static_cast<char>(codePoint);
            break;
        case 2:
            *target++ = static_cast<char>(0xC0 | (codePoint >> 6));
            *target++ = static_cast<char>(0x80 | (codePoint & 0x3F));
            break;
        case 3:
            *target++ = static_cast<char>(0xE0 | (codePoint >> 12));
            *target++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *target++ = static_cast<char>(0x80 | (codePoint & 0x3F));
            break;
        default:
            *target++ = static_cast<char>(0xF0 | (codePoint >> 18));
            *target++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            *target++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *target++ = static_cast<char>(0x80 | (codePoint & 0x3F));
            break;
        }
    }
}

std::string xml2str(const XMLCh *text)
{
    std::string result;
    if (text != nullptr) {
        XMLSize_t length = 0;
        while (text[length] != 0)
            ++length;
        appendXml2str(result, text, length);
    }
    return result;
}

} // namespace velm
