/*
 * Turns the XML library's UTF-16 text into UTF-8, and reads numbers and element names from it
 * without making strings. Conversions end in appendXml2str, which measures text that is not pure
 * ASCII and then writes it; both passes decode with codePointAt and size with utf8Size, so they
 * agree on every length. CXmlNameTable is filled by its constructor and only read afterwards. Its
 * lookups work because char names and UTF-16 names are hashed from the same numbers.
 */
#include "analyzers/xml2str.h"

#include <cstring>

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
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as one without a partner.
        if (i + 1 < length && isLowSurrogate(text[i + 1])) {
            units = 2;
            // Each surrogate carries ten bits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            return 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                   (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
        }
        // units is still 1 here, so the unit that follows is decoded on its own and not lost.
        return REPLACEMENT_CHARACTER;
    }
    if (isLowSurrogate(unit))
        return REPLACEMENT_CHARACTER;
    return unit;
}

// Names of a vocabulary are told apart well enough by their length and their
// first and last units; the slot's name is compared whole anyway.
size_t slotHash(size_t length, XMLCh first, XMLCh last)
{
    const uint64_t key = (static_cast<uint64_t>(length) << 32) | (static_cast<uint64_t>(first) << 16) | last;
    // The product wraps modulo 2^64, which is harmless for a hash. Its upper 24 bits are kept, and
    // callers mask them down to the number of slots.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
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
    // The leading ASCII units need one byte each and no decoding; text that is ASCII throughout is
    // finished in the branch below.
    XMLSize_t firstWide = 0;
    while (firstWide < length && text[firstWide] < 0x80)
        ++firstWide;
    // New bytes go behind what out already holds. Pointers into out are taken only after resize,
    // which may move its buffer.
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
    // codePointAt sets units to 1 or 2 before the step uses it, so the loop always advances.
    for (XMLSize_t i = firstWide, units = 0; i < length; i += units)
        size += utf8Size(codePointAt(text, length, i, units));
    out.resize(start + size);
    char *target = &out[start];
    for (XMLSize_t i = 0; i < firstWide; ++i)
        *target++ = static_cast<char>(text[i]);
    // Must take the same steps as the measuring loop, or target would miss the end of the resized
    // string. U+00E9 takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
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

namespace velm {

void CXmlText::copyTo(std::string &out) const
{
    out.clear();
    appendXml2str(out, m_chars.data(), m_chars.size());
}

std::string CXmlText::str() const
{
    std::string text;
    copyTo(text);
    return text;
}

// Eighteen digits stay below 10^18, so the sum cannot overflow 64 bits. Signs and blanks are
// refused, leading zeros are not, and value is left untouched on false.
bool readDecimalDigits(const XMLCh *text, size_t length, uint64_t &value)
{
    if (length == 0 || length > 18)
        return false;
    uint64_t result = 0;
    for (size_t i = 0; i < length; ++i) {
        const XMLCh unit = text[i];
        if (unit < '0' || unit > '9')
            return false;
        result = result * 10 + static_cast<uint64_t>(unit - '0');
    }
    value = result;
    return true;
}

// The length limit keeps the result within 32 bits, and only a lower-case x is accepted. "0x1F"
// gives 1, then (1 << 4) | 15 = 31. On false, value is left untouched.
bool readHex32(const XMLCh *text, size_t length, uint64_t &value)
{
    if (length < 3 || length > 10 || text[0] != '0' || text[1] != 'x')
        return false;
    uint64_t result = 0;
    for (size_t i = 2; i < length; ++i) {
        const XMLCh unit = text[i];
        uint64_t digit;
        if (unit >= '0' && unit <= '9')
            digit = static_cast<uint64_t>(unit - '0');
        else if (unit >= 'a' && unit <= 'f')
            digit = static_cast<uint64_t>(unit - 'a' + 10);
        else if (unit >= 'A' && unit <= 'F')
            digit = static_cast<uint64_t>(unit - 'A' + 10);
        else
            return false;
        result = (result << 4) | digit;
    }
    value = result;
    return true;
}

// Stores the name pointers without copying the text. If a name occurs twice, find gives the id of
// the first, which lies earlier on the probe path.
CXmlNameTable::CXmlNameTable(std::initializer_list<SName> names, int unknownId) : m_unknownId(unknownId)
{
    size_t slots = 8;
    // At least half the slots stay empty, which is what ends the probing in find. Five names need
    // 10 slots and get 16; the power of two lets a mask replace the remainder.
    while (slots < names.size() * 2)
        slots *= 2;
    m_slots.assign(slots, SSlot{nullptr, 0, unknownId});
    for (const SName &entry : names) {
        const size_t length = std::strlen(entry.name);
        // An empty name has no first or last character to hash, so it starts at slot 0, here and
        // in find.
        size_t slot = length == 0 ? 0
                                  : slotHash(length, static_cast<unsigned char>(entry.name[0]),
                                             static_cast<unsigned char>(entry.name[length - 1])) &
                                        (slots - 1);
        while (m_slots[slot].name != nullptr)
            slot = (slot + 1) & (slots - 1);
        m_slots[slot] = SSlot{entry.name, length, entry.id};
        // Ids index m_names directly; ids that no entry uses stay null in between.
        if (static_cast<size_t>(entry.id) >= m_names.size())
            m_names.resize(static_cast<size_t>(entry.id) + 1, nullptr);
        m_names[static_cast<size_t>(entry.id)] = entry.name;
    }
}

int CXmlNameTable::find(const XMLCh *name) const
{
    if (name == nullptr)
        return m_unknownId;
    size_t length = 0;
    while (name[length] != 0)
        ++length;
    const size_t mask = m_slots.size() - 1;
    size_t slot = length == 0 ? 0 : slotHash(length, name[0], name[length - 1]) & mask;
    for (; m_slots[slot].name != nullptr; slot = (slot + 1) & mask) {
        const SSlot &candidate = m_slots[slot];
        // Comparing lengths first also keeps the loop below from reading past the end of the
        // candidate's name.
        if (candidate.length != length)
            continue;
        size_t i = 0;
        while (i < length && name[i] == static_cast<unsigned char>(candidate.name[i]))
            ++i;
        if (i == length)
            return candidate.id;
    }
    // An empty slot ends the search: the constructor would have put the name there at the latest.
    return m_unknownId;
}

const char *CXmlNameTable::nameOf(int id) const
{
    if (id < 0 || static_cast<size_t>(id) >= m_names.size())
        return nullptr;
    return m_names[static_cast<size_t>(id)];
}

} // namespace velm
