// Text of the XML library as UTF-8 strings, whatever the process's locale,
// and the readers' ways around making strings at all where the hot path
// needs none: element names looked up on the library's UTF-16 text,
// character data gathered as it is, numbers read from it directly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

namespace velm {

// The null-terminated UTF-16 text as UTF-8; a null pointer gives "".
std::string xml2str(const XMLCh *text);

// Appends length UTF-16 units as UTF-8. ASCII text is copied as it is; a
// surrogate without its partner becomes U+FFFD.
void appendXml2str(std::string &out, const XMLCh *text, XMLSize_t length);

// The character data of the element being read, gathered over however many
// characters() calls the library splits it into, in a buffer that keeps its
// room from element to element. It stays UTF-16 until a value needs text.
class CXmlText {
public:
    void clear() { m_chars.clear(); }
    void append(const XMLCh *chars, XMLSize_t length) { m_chars.append(chars, length); }
    const XMLCh *data() const { return m_chars.data(); }
    size_t size() const { return m_chars.size(); }
    bool empty() const { return m_chars.empty(); }
    // Replaces out's contents with the text as UTF-8; out keeps its room.
    void copyTo(std::string &out) const;
    std::string str() const;

private:
    std::basic_string<XMLCh> m_chars;
};

// The number forms an export writes nearly always, read straight from the
// UTF-16 text; false for every other text, which the caller hands to CUtil
// for its value or its message. One to eighteen decimal digits:
bool readDecimalDigits(const XMLCh *text, size_t length, uint64_t &value);
// "0x" and one to eight hex digits of either case:
bool readHex32(const XMLCh *text, size_t length, uint64_t &value);

// A fixed vocabulary of element names, found straight on the library's
// UTF-16 names: no string is made of a name to look it up.
class CXmlNameTable {
public:
    struct SName {
        const char *name; // ASCII, living as long as the table
        int id;           // at least 0
    };

    CXmlNameTable(std::initializer_list<SName> names, int unknownId);

    // The id of the null-terminated name; unknownId when it is not one of them.
    int find(const XMLCh *name) const;
    // The name of a known id, else null.
    const char *nameOf(int id) const;

private:
    struct SSlot {
        const char *name;
        size_t length;
        int id;
    };

    std::vector<SSlot> m_slots; // a power of two of them, at most half used
    std::vector<const char *> m_names;
    int m_unknownId;
};

} // namespace velm
