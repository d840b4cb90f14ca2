#include "yaml/cxmlemitter.h"

#include "core/cutil.h"
#include "core/iexception.h"
#include "yaml/cyamlobject.h"

namespace velm {

const char *const CXMLEmitter::XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
const char *const CXMLEmitter::MSG_MAP_AS_KEY = "Mapping is not allowed as mapping key!";
const char *const CXMLEmitter::MSG_MAP_END_EMPTY_STACK = "Tag stack is empty when writing mapping end!";
const char *const CXMLEmitter::MSG_MAP_END_VALUE_EXPECTED = "Can not end mapping when value is expected!";
const char *const CXMLEmitter::MSG_SEQ_END_EMPTY_STACK = "Tag stack is empty when writing sequence end!";
const char *const CXMLEmitter::MSG_SEQ_END_WITHOUT_START = "Can not end sequence without start!";
const char *const CXMLEmitter::MSG_INVALID_POSITION = "Invalid position for XML scalar!";

namespace {

const char *const ITEM_START = "<item>";
const char *const ITEM_END = "</item>";
const char *const PAIR_START = "<pair>";
const char *const PAIR_END = "</pair>";
const char *const KEY_START = "<key>";
const char *const KEY_END = "</key>";
const char *const VALUE_START = "<value>";
const char *const VALUE_END = "</value>";
// U+FFFD, the replacement character, in UTF-8.
const char *const REPLACEMENT_CHAR = "\xEF\xBF\xBD";

std::ostream &outputOf(const IStreamSPtr &stream)
{
    if (!stream) {
        VELM_THROW(IllegalArgumentException, IEmitter::MSG_NO_STREAM);
    }
    return stream->getOutputStream();
}

bool isContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// The length of the character at pos: its UTF-8 sequence, or one byte where
// the bytes are not well-formed UTF-8. allowed tells whether XML 1.0 permits
// the character.
size_t charLength(const std::string &text, size_t pos, bool &allowed)
{
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    allowed = false;
    if (lead < 0x80) {
        allowed = lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r';
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // shorter forms are overlong
        } else if (lead == 0xED) {
            high = 0x9F;  // U+D800 to U+DFFF are surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return 1;
    }
    if (pos + length > text.size()) {
        return 1;
    }
    const unsigned char second = static_cast<unsigned char>(text[pos + 1]);
    if (second < low || second > high) {
        return 1;
    }
    for (size_t i = 2; i < length; ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[pos + i]))) {
            return 1;
        }
    }
    // U+FFFE and U+FFFF are no characters of XML.
    allowed = !(length == 3 && lead == 0xEF && second == 0xBF &&
                static_cast<unsigned char>(text[pos + 2]) >= 0xBE);
    return length;
}

// The code point of the well-formed UTF-8 character at pos, or -1.
int32_t codePointAt(const std::string &text, size_t pos, size_t &length)
{
    bool allowed = false;
    length = charLength(text, pos, allowed);
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (length == 1)
        return lead < 0x80 ? lead : -1;
    int32_t value = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    return value;
}

bool inRanges(int32_t c, const int32_t (*ranges)[2], size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (c >= ranges[i][0] && c <= ranges[i][1])
            return true;
    }
    return false;
}

// The characters that may start an XML name, without the colon: a key with
// a colon would name an undeclared namespace prefix.
bool isNameStartChar(int32_t c)
{
    static const int32_t ranges[][2] = {
        {'A', 'Z'},       {'_', '_'},       {'a', 'z'},         {0xC0, 0xD6},
        {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},     {0x37F, 0x1FFF},
        {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},   {0x3001, 0xD7FF},
        {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
    };
    return inRanges(c, ranges, sizeof(ranges) / sizeof(ranges[0]));
}

bool isNameChar(int32_t c)
{
    static const int32_t ranges[][2] = {
        {'-', '-'}, {'.', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040},
    };
    return isNameStartChar(c) || inRanges(c, ranges, sizeof(ranges) / sizeof(ranges[0]));
}

// True when the text can be an element name as it is. Keys that cannot
// (a[0], p->x, 1st, an empty key) are written in the pair form, where the
// key is element content.
bool isXmlName(const std::string &text)
{
    if (text.empty())
        return false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t length = 0;
        const int32_t c = codePointAt(text, pos, length);
        if (c < 0 || !(pos == 0 ? isNameStartChar(c) : isNameChar(c)))
            return false;
        pos += length;
    }
    return true;
}

}  // namespace

CXMLEmitter::CXMLEmitter(IStreamSPtr stream)
    : m_stream(stream),
      m_outputStream(outputOf(m_stream)),
      m_nLevel(0),
      m_strIndentUnit("  ")
{
}

void CXMLEmitter::startTag(const std::string &tag)
{
    writeIndent();
    m_outputStream << '<' << tag << ">\n";
    ++m_nLevel;
    checkOutput();
}

void CXMLEmitter::endTag(const std::string &tag)
{
    --m_nLevel;
    writeIndent();
    m_outputStream << "</" << tag << ">\n";
    checkOutput();
}

void CXMLEmitter::writeIndent()
{
    for (int32_t i = 0; i < m_nLevel; ++i) {
        m_outputStream << m_strIndentUnit;
    }
}

void CXMLEmitter::startStream(const std::string &text)
{
    m_outputStream << XML_DECLARATION << text;
    checkOutput();
}

void CXMLEmitter::startStream()
{
    m_outputStream << XML_DECLARATION;
    checkOutput();
}

void CXMLEmitter::endStream()
{
    // The last point at which the emitter can tell that the text was lost.
    flush();
}

void CXMLEmitter::startDocument(bool)
{
}

void CXMLEmitter::endDocument(bool)
{
}

std::string CXMLEmitter::escapeSpecialChars(const std::string &text) const
{
    std::string escaped;
    escaped.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        switch (c) {
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            // Always: a text that merely looks like an entity must come back
            // unchanged when the XML is read.
            escaped += "&amp;";
            break;
        case '\r':
            // A reader turns a raw carriage return into a line feed.
            escaped += "&#13;";
            break;
        default: {
            bool allowed = false;
            const size_t length = charLength(text, pos, allowed);
            if (allowed) {
                escaped.append(text, pos, length);
            } else {
                escaped += REPLACEMENT_CHAR;
            }
            pos += length;
            continue;
        }
        }
        ++pos;
    }
    return escaped;
}

void CXMLEmitter::flush()
{
    m_outputStream.flush();
    checkOutput();
}

void CXMLEmitter::mapStart(EYamlStyle, bool isPairFormat)
{
    if (!m_tagStack.empty()) {
        const SEmitterStackEntry &top = m_tagStack.back();
        if (top.m_nMode == SEmitterStackEntry::MODE_MAP_KEY) {
            VELM_THROW(IllegalStateException, MSG_MAP_AS_KEY);
        }
        if (top.m_nMode == SEmitterStackEntry::MODE_SEQUENCE) {
            writeIndent();
            ++m_nLevel;
            m_outputStream << ITEM_START << '\n';
        } else if (top.m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
            if (top.m_isPairFormat) {
                m_outputStream << VALUE_START;
            }
            m_outputStream << '\n';
            ++m_nLevel;
        }
    }
    m_tagStack.emplace_back("map", SEmitterStackEntry::MODE_MAP_KEY, isPairFormat);
    checkOutput();
}

void CXMLEmitter::mapEnd()
{
    if (m_tagStack.empty()) {
        VELM_THROW(IllegalStateException, MSG_MAP_END_EMPTY_STACK);
    }
    if (m_tagStack.back().m_nMode != SEmitterStackEntry::MODE_MAP_KEY) {
        VELM_THROW(IllegalStateException, MSG_MAP_END_VALUE_EXPECTED);
    }
    m_tagStack.pop_back();
    if (!m_tagStack.empty()) {
        const SEmitterStackEntry top = m_tagStack.back();
        if (top.m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
            closeKeyElement(top);
            m_tagStack.pop_back();
        } else if (top.m_nMode == SEmitterStackEntry::MODE_SEQUENCE) {
            --m_nLevel;
            writeIndent();
            m_outputStream << ITEM_END << '\n';
        }
    }
    checkOutput();
}

void CXMLEmitter::sequenceStart(EYamlStyle)
{
    if (!m_tagStack.empty() && m_tagStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
        if (m_tagStack.back().m_isPairFormat) {
            m_outputStream << VALUE_START;
        }
        m_outputStream << '\n';
        ++m_nLevel;
    }
    m_tagStack.emplace_back("sequence", SEmitterStackEntry::MODE_SEQUENCE, false);
    checkOutput();
}

void CXMLEmitter::sequenceEnd()
{
    if (m_tagStack.empty()) {
        VELM_THROW(IllegalStateException, MSG_SEQ_END_EMPTY_STACK);
    }
    if (m_tagStack.back().m_nMode != SEmitterStackEntry::MODE_SEQUENCE) {
        VELM_THROW(IllegalStateException, MSG_SEQ_END_WITHOUT_START);
    }
    m_tagStack.pop_back();
    if (!m_tagStack.empty() && m_tagStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
        closeKeyElement(m_tagStack.back());
        m_tagStack.pop_back();
    }
    checkOutput();
}

void CXMLEmitter::closeKeyElement(const SEmitterStackEntry &keyEntry)
{
    --m_nLevel;
    writeIndent();
    if (keyEntry.m_isPairFormat) {
        m_outputStream << VALUE_END << PAIR_END << '\n';
    } else {
        m_outputStream << "</" << keyEntry.m_strTag << ">\n";
    }
}

void CXMLEmitter::writeString(const std::string &text)
{
    const std::string escaped = escapeSpecialChars(text);
    if (m_tagStack.empty()) {
        m_outputStream << escaped;
        checkOutput();
        return;
    }
    const SEmitterStackEntry &top = m_tagStack.back();
    switch (top.m_nMode) {
    case SEmitterStackEntry::MODE_SEQUENCE:
        writeIndent();
        m_outputStream << ITEM_START << escaped << ITEM_END << '\n';
        break;
    case SEmitterStackEntry::MODE_MAP_KEY: {
        writeIndent();
        const bool isPairFormat = top.m_isPairFormat || !isXmlName(text);
        if (isPairFormat) {
            m_outputStream << PAIR_START << KEY_START << escaped << KEY_END;
        } else {
            m_outputStream << '<' << escaped << '>';
        }
        m_tagStack.emplace_back(escaped, SEmitterStackEntry::MODE_MAP_VALUE, isPairFormat);
        break;
    }
    case SEmitterStackEntry::MODE_MAP_VALUE:
        if (top.m_isPairFormat) {
            m_outputStream << VALUE_START << escaped << VALUE_END << PAIR_END << '\n';
        } else {
            m_outputStream << escaped << "</" << top.m_strTag << ">\n";
        }
        m_tagStack.pop_back();
        break;
    default:
        throw VELM_EXC(IllegalStateException, MSG_INVALID_POSITION)
            .addData("scalar", escaped)
            .addData("xmlStackTag", top.m_strTag)
            .addData("xmlStackMode", top.m_nMode);
    }
    checkOutput();
}

void CXMLEmitter::writeText(const std::string &text)
{
    m_outputStream << text;
    checkOutput();
}

void CXMLEmitter::writeElement(const std::string &key, const std::string &valueText)
{
    writeIndent();
    const std::string escapedKey = escapeSpecialChars(key);
    if ((!m_tagStack.empty() && m_tagStack.back().m_isPairFormat) || !isXmlName(key)) {
        m_outputStream << PAIR_START << KEY_START << escapedKey << KEY_END
                       << VALUE_START << valueText << VALUE_END << PAIR_END << '\n';
    } else {
        m_outputStream << '<' << escapedKey << '>' << valueText << "</" << escapedKey << ">\n";
    }
    checkOutput();
}

void CXMLEmitter::writeMappingPair(const std::string &key, bool value)
{
    writeElement(key, value ? "1" : "0");
}

void CXMLEmitter::writeMappingPair(const std::string &key, double value)
{
    writeElement(key, CUtil::d2a(value));
}

void CXMLEmitter::writeMappingPair(const std::string &key, uint32_t value)
{
    writeElement(key, std::to_string(value));
}

void CXMLEmitter::writeMappingPair(const std::string &key, uint64_t value)
{
    writeElement(key, std::to_string(value));
}

void CXMLEmitter::writeMappingPair(const std::string &key, int64_t value)
{
    writeElement(key, std::to_string(value));
}

void CXMLEmitter::writeMappingPair(const std::string &key, const std::string &value)
{
    writeElement(key, escapeSpecialChars(value));
}

void CXMLEmitter::writeMappingPair(const std::string &key, const CYAMLObject &value)
{
    if (value.isEmpty()) {
        return;
    }
    writeString(key);
    write(value);
}

void CXMLEmitter::writeMappingPair(const CYAMLObject &key, const CYAMLObject &value)
{
    if (value.isEmpty()) {
        return;
    }
    write(key);
    write(value);
}

void CXMLEmitter::checkOutput()
{
    if (m_outputStream.fail()) {
        VELM_THROW(IOException, MSG_OUTPUT_FAILED);
    }
}

}  // namespace velm
