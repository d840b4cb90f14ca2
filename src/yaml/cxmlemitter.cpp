/*
 * Turns emitter calls into indented XML and writes it to the stream as the calls come, keeping no
 * document tree. A stack of entries holds the position: a map's entry waits for a key, writing the
 * key puts a value entry above it, and the end of the value removes that entry again. The
 * structural calls compose their text in m_text, indented by m_nLevel, and send it with put().
 * Calls must nest properly, with a value after each key; mapEnd and sequenceEnd throw when the
 * wrong entry is on top.
 */
#include "yaml/cxmlemitter.h"

#include "core/cutil.h"
#include "core/iexception.h"
#include "yaml/cyamlobject.h"
#include "yaml/xmlcdata.h"

namespace velm {

// The declared encoding has to match the escaped text: charLength reads it as UTF-8, and
// appendXmlChar replaces what is not.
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
    // The constructor binds its reference member through this function, so an empty pointer has to
    // be refused before it is dereferenced.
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
    // The range allowed for the second byte. Some lead bytes narrow it; later bytes need only be
    // continuation bytes.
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
            // F0 80 to F0 8F would encode values below U+10000, which have shorter forms.
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        // Continuation bytes without a lead, C0 and C1 (overlong forms only) and F5 to FF start no
        // character.
        return 1;
    }
    // Must come before the reads below. For a text of just E2 82 the length 3 exceeds the size 2,
    // so E2 counts as one bad byte and 82 as the next.
    if (pos + length > text.size()) {
        return 1;
    }
    const unsigned char second = static_cast<unsigned char>(text[pos + 1]);
    // A wrong byte costs only the lead: in C3 41 the C3 is bad, and 41 is read next as the letter
    // A.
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

// Copies the character at pos to out, U+FFFD where XML 1.0 does not allow
// it; its length in text.
size_t appendXmlChar(std::string &out, const std::string &text, size_t pos)
{
    bool allowed = false;
    // The length is skipped whether or not the character is allowed: EF BF BE gives one U+FFFD for
    // its three bytes, while malformed bytes give one each. It is at least 1, so loops that
    // advance by it come to an end.
    const size_t length = charLength(text, pos, allowed);
    if (allowed) {
        out.append(text, pos, length);
    } else {
        out += REPLACEMENT_CHAR;
    }
    return length;
}

bool isPlainTextChar(unsigned char c)
{
    // Failing this test does not mean being escaped, only leaving the fast run in appendEscaped:
    // tab, line feed and DEL are then copied unchanged by appendXmlChar.
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\'' && c != '<' && c != '>' && c != '&';
}

// The code point of the well-formed UTF-8 character at pos, or -1.
int32_t codePointAt(const std::string &text, size_t pos, size_t &length)
{
    bool allowed = false;
    length = charLength(text, pos, allowed);
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (length == 1)
        return lead < 0x80 ? lead : -1;
    // The mask drops the length marker of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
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
    // Both ends are inclusive. The multiplication sign 0xD7 and the division sign 0xF7 lie in the
    // gaps, so a key containing one takes the pair form.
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
bool isAsciiNameChar(unsigned char c, bool isFirst)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
        return true;
    return !isFirst && ((c >= '0' && c <= '9') || c == '-' || c == '.');
}

bool isXmlName(const std::string &text)
{
    if (text.empty())
        return false;
    // Most keys are ASCII names; the general check below decodes every
    // character and looks it up in the tables.
    bool isAsciiName = true;
    for (size_t i = 0; i < text.size() && isAsciiName; ++i)
        isAsciiName = isAsciiNameChar(static_cast<unsigned char>(text[i]), i == 0);
    if (isAsciiName)
        return true;
    // A failed ASCII scan decides nothing yet, so the check starts again at the first byte: a key
    // with an accented letter can still pass, while 1st and a:b fail here.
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

// m_stream is declared before m_outputStream, so it is already set when outputOf reads it. The
// shared pointer also keeps the stream object alive for as long as the reference is in use.
CXMLEmitter::CXMLEmitter(IStreamSPtr stream)
    : m_stream(stream),
      m_outputStream(outputOf(m_stream)),
      m_nLevel(0),
      m_strIndentUnit("  ")
{
}

// The tag goes out unescaped and leaves no entry on the tag stack: the caller passes a valid name
// and pairs each call with an endTag.
void CXMLEmitter::startTag(const std::string &tag)
{
    m_text.clear();
    appendIndent();
    m_text += '<';
    m_text += tag;
    m_text += ">\n";
    ++m_nLevel;
    put();
}

void CXMLEmitter::endTag(const std::string &tag)
{
    // Lowered before the indentation is composed, so that the end tag lines up with the start tag,
    // which was written before the level rose.
    --m_nLevel;
    m_text.clear();
    appendIndent();
    m_text += "</";
    m_text += tag;
    m_text += ">\n";
    put();
}

void CXMLEmitter::writeIndent()
{
    m_text.clear();
    appendIndent();
    put();
}

void CXMLEmitter::appendIndent()
{
    // A negative level must not reach the cast below, where it would become a huge size_t.
    if (m_nLevel <= 0) {
        return;
    }
    const size_t length = static_cast<size_t>(m_nLevel) * m_strIndentUnit.size();
    // Grows by whole units and never shrinks: level 3 needs 6 spaces, and a later level 1 takes
    // the first 2 of them.
    while (m_strLevelIndent.size() < length) {
        m_strLevelIndent += m_strIndentUnit;
    }
    m_text.append(m_strLevelIndent, 0, length);
}

void CXMLEmitter::put()
{
    // m_text is not cleared here; the composing methods clear it before they fill it, which lets
    // its storage be reused.
    m_outputStream.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
    checkOutput();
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
    appendEscaped(escaped, text);
    return escaped;
}

// Alternates between plain runs and single characters: for a<b the run a is copied, the switch
// appends the entity and moves on by one, and the next run takes b.
void CXMLEmitter::appendEscaped(std::string &out, const std::string &text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        // Runs of printable ASCII without markup characters go as they are.
        size_t runEnd = pos;
        while (runEnd < text.size() && isPlainTextChar(static_cast<unsigned char>(text[runEnd])))
            ++runEnd;
        out.append(text, pos, runEnd - pos);
        pos = runEnd;
        if (pos == text.size())
            break;
        const char c = text[pos];
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            // Always: a text that merely looks like an entity must come back
            // unchanged when the XML is read.
            out += "&amp;";
            break;
        case '\r':
            // A reader turns a raw carriage return into a line feed.
            out += "&#13;";
            break;
        default:
            // The whole character has been skipped already, perhaps several bytes, so the
            // increment after the switch must not run.
            pos += appendXmlChar(out, text, pos);
            continue;
        }
        ++pos;
    }
}

// Entities are not decoded inside a CDATA section, so the one text that would close it early is
// split over two: a]]>b gives a section with a]] and one with >b. Empty text still gives one empty
// section.
std::string toCDataSections(const std::string &text)
{
    static const char *const CDATA_START = "<![CDATA[";
    static const char *const CDATA_END = "]]>";
    std::string out(CDATA_START);
    // Leaves room for the 12 delimiter characters of a single section; further sections make the
    // string grow.
    out.reserve(text.size() + 16);
    size_t pos = 0;
    while (pos < text.size()) {
        if (text.compare(pos, 3, CDATA_END) == 0) {
            // "]]" ends this section, ">" starts the next.
            out += "]]";
            out += CDATA_END;
            out += CDATA_START;
            out += '>';
            pos += 3;
            continue;
        }
        pos += appendXmlChar(out, text, pos);
    }
    out += CDATA_END;
    return out;
}

void CXMLEmitter::flush()
{
    m_outputStream.flush();
    checkOutput();
}

void CXMLEmitter::mapStart(EYamlStyle, bool isPairFormat)
{
    m_text.clear();
    if (!m_tagStack.empty()) {
        const SEmitterStackEntry &top = m_tagStack.back();
        // Raised before the stack and the level change, so a refused call leaves the position as
        // it was.
        if (top.m_nMode == SEmitterStackEntry::MODE_MAP_KEY) {
            VELM_THROW(IllegalStateException, MSG_MAP_AS_KEY);
        }
        if (top.m_nMode == SEmitterStackEntry::MODE_SEQUENCE) {
            appendIndent();
            ++m_nLevel;
            m_text += ITEM_START;
            m_text += '\n';
        } else if (top.m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
            // writeString has already written the key's start tag. Its line ends here and the
            // content goes one level deeper, which mapEnd takes back through appendKeyElementEnd.
            if (top.m_isPairFormat) {
                m_text += VALUE_START;
            }
            m_text += '\n';
            ++m_nLevel;
        }
    }
    // On an empty stack nothing has been composed: the outermost map has no element of its own,
    // and its keys stand at the current level. The pair flag holds for the keys of this map.
    m_tagStack.emplace_back("map", SEmitterStackEntry::MODE_MAP_KEY, isPairFormat);
    put();
}

void CXMLEmitter::mapEnd()
{
    if (m_tagStack.empty()) {
        VELM_THROW(IllegalStateException, MSG_MAP_END_EMPTY_STACK);
    }
    // A value entry on top means a key still lacks its value, a sequence entry that a sequence is
    // still open. Both are refused before anything is popped.
    if (m_tagStack.back().m_nMode != SEmitterStackEntry::MODE_MAP_KEY) {
        VELM_THROW(IllegalStateException, MSG_MAP_END_VALUE_EXPECTED);
    }
    m_tagStack.pop_back();
    m_text.clear();
    // The entry now on top tells what the map was. If it was a key's value, that entry goes too,
    // so that the next key can follow; if it was an item, the sequence stays open for more.
    if (!m_tagStack.empty()) {
        const SEmitterStackEntry &top = m_tagStack.back();
        if (top.m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
            appendKeyElementEnd(top);
            m_tagStack.pop_back();
        } else if (top.m_nMode == SEmitterStackEntry::MODE_SEQUENCE) {
            --m_nLevel;
            appendIndent();
            m_text += ITEM_END;
            m_text += '\n';
        }
    }
    put();
}

void CXMLEmitter::sequenceStart(EYamlStyle)
{
    m_text.clear();
    // A sequence has no element of its own. As the value of a key, its items are enclosed by the
    // key's element, hence the deeper level.
    if (!m_tagStack.empty() && m_tagStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
        if (m_tagStack.back().m_isPairFormat) {
            m_text += VALUE_START;
        }
        m_text += '\n';
        ++m_nLevel;
    }
    m_tagStack.emplace_back("sequence", SEmitterStackEntry::MODE_SEQUENCE, false);
    put();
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
    m_text.clear();
    if (!m_tagStack.empty() && m_tagStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
        // Reads the tag and the pair flag from the entry, so it has to come before the pop.
        appendKeyElementEnd(m_tagStack.back());
        m_tagStack.pop_back();
    }
    put();
}

void CXMLEmitter::appendKeyElementEnd(const SEmitterStackEntry &keyEntry)
{
    // Takes back the one level that mapStart or sequenceStart added for this value, before
    // indenting, so that the end tag lines up with the key.
    --m_nLevel;
    appendIndent();
    if (keyEntry.m_isPairFormat) {
        m_text += VALUE_END;
        m_text += PAIR_END;
    } else {
        m_text += "</";
        m_text += keyEntry.m_strTag;
        m_text += '>';
    }
    m_text += '\n';
}

// The entry on top decides what the text is. With key a and value 1 in a map, the first call
// writes the start tag and pushes an entry with tag a; the second finds that entry, writes 1 and
// the end tag, and pops it. The map's own entry is then on top again, ready for a key.
void CXMLEmitter::writeString(const std::string &text)
{
    m_text.clear();
    // Outside any map or sequence the text gets no element, indentation or line feed.
    if (m_tagStack.empty()) {
        appendEscaped(m_text, text);
        put();
        return;
    }
    const SEmitterStackEntry &top = m_tagStack.back();
    switch (top.m_nMode) {
    case SEmitterStackEntry::MODE_SEQUENCE:
        appendIndent();
        m_text += ITEM_START;
        appendEscaped(m_text, text);
        m_text += ITEM_END;
        m_text += '\n';
        break;
    case SEmitterStackEntry::MODE_MAP_KEY: {
        appendIndent();
        // Decided key by key: a[0] takes the pair form even in a map without the flag. The choice
        // is kept in the key's entry, so that the end written after the value matches.
        const bool isPairFormat = top.m_isPairFormat || !isXmlName(text);
        if (isPairFormat) {
            m_text += PAIR_START;
            m_text += KEY_START;
        } else {
            m_text += '<';
        }
        const size_t keyStart = m_text.size();
        appendEscaped(m_text, text);
        // Kept for the end tag. In the plain form the key is an XML name, which escaping leaves
        // unchanged.
        std::string tag = m_text.substr(keyStart);
        m_text += isPairFormat ? KEY_END : ">";
        // The push may move the stack's entries, so top must not be used after it.
        m_tagStack.emplace_back(std::move(tag), SEmitterStackEntry::MODE_MAP_VALUE, isPairFormat);
        break;
    }
    case SEmitterStackEntry::MODE_MAP_VALUE:
        // No indentation or line feed comes between the start tag and the value: it would become
        // part of the element's content.
        if (top.m_isPairFormat) {
            m_text += VALUE_START;
            appendEscaped(m_text, text);
            m_text += VALUE_END;
            m_text += PAIR_END;
        } else {
            appendEscaped(m_text, text);
            m_text += "</";
            m_text += top.m_strTag;
            m_text += '>';
        }
        m_text += '\n';
        m_tagStack.pop_back();
        break;
    default:
        // Nothing has been written and the stack is unchanged at this point.
        throw VELM_EXC(IllegalStateException, MSG_INVALID_POSITION)
            .addData("scalar", escapeSpecialChars(text))
            .addData("xmlStackTag", top.m_strTag)
            .addData("xmlStackMode", top.m_nMode);
    }
    put();
}

void CXMLEmitter::writeText(const std::string &text)
{
    // Bypasses the tag stack, so text written this way does not complete a pending key.
    m_outputStream << text;
    checkOutput();
}

void CXMLEmitter::writeElement(const std::string &key, const std::string &value,
                               bool isEscapeValue)
{
    // The element is opened and closed within this call, so neither the level nor the stack
    // changes.
    m_text.clear();
    appendIndent();
    const auto appendValue = [&] {
        if (isEscapeValue)
            appendEscaped(m_text, value);
        else
            m_text += value;
    };
    // The entry on top is expected to be the enclosing map's, whose flag covers its keys; without
    // the flag the key's own text decides.
    if ((!m_tagStack.empty() && m_tagStack.back().m_isPairFormat) || !isXmlName(key)) {
        m_text += PAIR_START;
        m_text += KEY_START;
        appendEscaped(m_text, key);
        m_text += KEY_END;
        m_text += VALUE_START;
        appendValue();
        m_text += VALUE_END;
        m_text += PAIR_END;
    } else {
        // A name has nothing to escape.
        m_text += '<';
        m_text += key;
        m_text += '>';
        appendValue();
        m_text += "</";
        m_text += key;
        m_text += '>';
    }
    m_text += '\n';
    put();
}

void CXMLEmitter::writeMappingPair(const std::string &key, bool value)
{
    // Digits rather than words; CYAMLBool parses both of them back.
    writeElement(key, value ? "1" : "0", false);
}

void CXMLEmitter::writeMappingPair(const std::string &key, double value)
{
    // Written unescaped, so the number's text must hold no markup characters.
    writeElement(key, numberText(value), false);
}

void CXMLEmitter::writeMappingPair(const std::string &key, uint32_t value)
{
    writeElement(key, std::to_string(value), false);
}

void CXMLEmitter::writeMappingPair(const std::string &key, uint64_t value)
{
    writeElement(key, std::to_string(value), false);
}

void CXMLEmitter::writeMappingPair(const std::string &key, int64_t value)
{
    writeElement(key, std::to_string(value), false);
}

void CXMLEmitter::writeMappingPair(const std::string &key, const std::string &value)
{
    writeElement(key, value, true);
}

void CXMLEmitter::writeMappingPair(const std::string &key, const CYAMLObject &value)
{
    // Checked before the key goes out: a key without a value would leave its entry on the stack,
    // and the next mapEnd would throw.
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
    // The key must be written as a scalar; inside a map, a key that calls mapStart is refused
    // there.
    write(key);
    write(value);
}

void CXMLEmitter::checkOutput()
{
    // The failure state lasts until someone clears it, so later writes throw too. The stack may
    // have moved on before put() threw, so a failed call cannot simply be repeated.
    if (m_outputStream.fail()) {
        VELM_THROW(IOException, MSG_OUTPUT_FAILED);
    }
}

}  // namespace velm
