#include "analyzers/ctracesaxcontenthandler.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <xercesc/util/XMLString.hpp>

#include "analyzers/ctracedata.h"
#include "analyzers/xml2str.h"
#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

typedef CTraceSAXContentHandler H;
typedef CTraceBinExportFormat F;

const char *const H::EL_SAMPLE = "S";
const char *const H::EL_INDEX = "IDX";
const char *const H::EL_TIME = "T";
const char *const H::EL_SOURCE_ID = "ID";
const char *const H::EL_ADDRESS = "ADR";
const char *const H::EL_MEM_AREA = "AREA";
const char *const H::EL_DATA = "DATA";
const char *const H::EL_BUS_STATUS = "BS";
const char *const H::EL_DASM = "DASM";
const char *const H::EL_FUNCTION = "FUNC";
const char *const H::EL_LABEL = "LAB";
const char *const H::EL_SOURCE_LINE = "SRC";
const char *const H::EL_ACTIVITY = "ACT";
const char *const H::EL_ON_CHIP = "OCT";

namespace {

enum EElement {
    E_OTHER, E_SAMPLE, E_INDEX, E_TIME, E_SOURCE_ID, E_ADDRESS, E_MEM_AREA, E_DATA, E_BUS_STATUS, E_DASM,
    E_FUNCTION, E_LABEL, E_SOURCE_LINE, E_ACTIVITY, E_ON_CHIP, E_AUX
};

// Each element's name is looked up once, at its start. A sample holds a
// handful of short names, so comparing only names of the same length is
// quickest.
EElement classify(const std::string &name)
{
    if (!name.empty() && name[0] == H::AUX_PREFIX)
        return E_AUX;
    struct SName {
        const char *name;
        EElement element;
        size_t length;
    };
    static const std::vector<SName> names = [] {
        std::vector<SName> known = {
            {H::EL_SAMPLE, E_SAMPLE, 0},       {H::EL_INDEX, E_INDEX, 0},         {H::EL_TIME, E_TIME, 0},
            {H::EL_SOURCE_ID, E_SOURCE_ID, 0}, {H::EL_ADDRESS, E_ADDRESS, 0},     {H::EL_MEM_AREA, E_MEM_AREA, 0},
            {H::EL_DATA, E_DATA, 0},           {H::EL_BUS_STATUS, E_BUS_STATUS, 0}, {H::EL_DASM, E_DASM, 0},
            {H::EL_FUNCTION, E_FUNCTION, 0},   {H::EL_LABEL, E_LABEL, 0},         {H::EL_SOURCE_LINE, E_SOURCE_LINE, 0},
            {H::EL_ACTIVITY, E_ACTIVITY, 0},   {H::EL_ON_CHIP, E_ON_CHIP, 0}};
        for (SName &entry : known)
            entry.length = std::strlen(entry.name);
        return known;
    }();
    for (const SName &known : names) {
        if (known.length == name.size() && std::memcmp(known.name, name.data(), known.length) == 0)
            return known.element;
    }
    return E_OTHER;
}

// The forms an export writes (decimal digits, "0x" and up to eight hex
// digits) are read here without allocating; every other text goes to
// CUtil, which reads or refuses it with its own messages.
bool readDigits(const char *text, size_t length, uint64_t &value)
{
    if (length == 0 || length > 18)
        return false;
    value = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool readHex32(const char *text, size_t length, uint64_t &value)
{
    if (length < 3 || length > 10 || text[0] != '0' || text[1] != 'x')
        return false;
    value = 0;
    for (size_t i = 2; i < length; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return true;
}

// CUtil::a2l
int64_t decimal(const char *text, size_t length)
{
    uint64_t value = 0;
    if (readDigits(text, length, value))
        return static_cast<int64_t>(value);
    return CUtil::a2l(std::string(text, length));
}

int64_t decimal(const std::string &text)
{
    return decimal(text.data(), text.size());
}

// CUtil::aOrHex2u
uint32_t unsigned32(const char *text, size_t length)
{
    uint64_t value = 0;
    if ((readDigits(text, length, value) || readHex32(text, length, value)) && value <= UINT32_MAX)
        return static_cast<uint32_t>(value);
    return CUtil::aOrHex2u(std::string(text, length));
}

// CUtil::aOrHex2l
int64_t decimalOrHex(const std::string &text)
{
    uint64_t value = 0;
    if (readDigits(text.data(), text.size(), value) || readHex32(text.data(), text.size(), value))
        return static_cast<int64_t>(value);
    return CUtil::aOrHex2l(text);
}

// Calls store with each piece of text between blanks, empty pieces
// included, as CUtil::split cuts it.
template <typename Store>
void forEachPiece(const std::string &text, Store store)
{
    size_t start = 0;
    while (true) {
        const size_t blank = text.find(' ', start);
        const size_t end = blank == std::string::npos ? text.size() : blank;
        store(unsigned32(text.data() + start, end - start));
        if (blank == std::string::npos)
            return;
        start = blank + 1;
    }
}

} // namespace

CTraceSAXContentHandler::CTraceSAXContentHandler(const CTraceDataSPtr &owner)
    : m_locator(nullptr), m_isInSample(false), m_isDocumentEnded(false), m_depth(0),
      m_sample(std::make_shared<CTraceTimeEvent>()), m_owner(owner)
{
}

CTraceSAXContentHandler::~CTraceSAXContentHandler() = default;

void CTraceSAXContentHandler::characters(const XMLCh *const chars, const XMLSize_t length)
{
    appendXml2str(m_text, chars, length);
}

void CTraceSAXContentHandler::endDocument()
{
    m_isDocumentEnded = true;
}

void CTraceSAXContentHandler::ignorableWhitespace(const XMLCh *const, const XMLSize_t)
{
}

void CTraceSAXContentHandler::processingInstruction(const XMLCh *const, const XMLCh *const)
{
}

void CTraceSAXContentHandler::setDocumentLocator(const xercesc::Locator *const locator)
{
    m_locator = locator;
}

void CTraceSAXContentHandler::startDocument()
{
}

void CTraceSAXContentHandler::startPrefixMapping(const XMLCh *const, const XMLCh *const)
{
}

void CTraceSAXContentHandler::endPrefixMapping(const XMLCh *const)
{
}

void CTraceSAXContentHandler::skippedEntity(const XMLCh *const)
{
}

void CTraceSAXContentHandler::startElement(const XMLCh *const, const XMLCh *const localname, const XMLCh *const,
                                           const xercesc::Attributes &)
{
    // The names' buffers stay for the next element at the same depth.
    if (m_depth == m_elementPath.size()) {
        m_elementPath.emplace_back();
        m_elementKinds.push_back(E_OTHER);
    }
    std::string &name = m_elementPath[m_depth];
    name.clear();
    appendXml2str(name, localname, xercesc::XMLString::stringLen(localname));
    const EElement element = classify(name);
    m_elementKinds[m_depth] = element;
    ++m_depth;
    m_text.clear();
    // An S inside an open sample is an ordinary ignored element.
    if (element == E_SAMPLE && !m_isInSample) {
        m_isInSample = true;
        m_sample->reset();
    }
}

void CTraceSAXContentHandler::endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const)
{
    // The library reports the end of the element that started last.
    if (m_depth == 0)
        return;
    if (m_isInSample) {
        const int element = m_elementKinds[m_depth - 1];
        try {
            if (element == E_SAMPLE) {
                m_isInSample = false;
                if (CTraceDataSPtr owner = m_owner.lock())
                    owner->pushTimeEvent(m_sample);
            } else {
                readItem(element, m_elementPath[m_depth - 1]);
            }
        } catch (const IException &cause) {
            // The failing element stays on the path, so that the path names it.
            throw VELM_EXC(IOException, "XML Parser error!", cause)
                .addData("file", m_locator ? xml2str(m_locator->getSystemId()) : std::string())
                .addData("publicId", m_locator ? xml2str(m_locator->getPublicId()) : std::string())
                .addData("line", static_cast<uint64_t>(m_locator ? m_locator->getLineNumber() : 0))
                .addData("column", static_cast<uint64_t>(m_locator ? m_locator->getColumnNumber() : 0))
                .addData("path", pathText())
                .addData("elementText", m_text);
        }
    }
    --m_depth;
}

void CTraceSAXContentHandler::readItem(int element, const std::string &name)
{
    CTraceTimeEvent &sample = *m_sample;
    switch (element) {
    case E_INDEX: {
        // "12.3": sample 12, sub-sample 3. The text itself stays whole for
        // a failure's report.
        const size_t dot = m_text.find('.');
        size_t indexLength = m_text.size();
        if (dot != std::string::npos) {
            sample.m_subSampleIdx =
                static_cast<uint16_t>(decimal(m_text.data() + dot + 1, m_text.size() - dot - 1));
            sample.m_presenceFlags |= F::ESampleIndexItem;
            indexLength = dot;
        }
        sample.m_sampleIdx = decimal(m_text.data(), indexLength);
        sample.m_presenceFlags |= F::ESampleIndexItem;
        break;
    }
    case E_TIME:
        sample.m_time = decimal(m_text);
        sample.m_presenceFlags |= F::ETimeStampItem;
        break;
    case E_SOURCE_ID:
        sample.m_traceSourceId = static_cast<uint8_t>(decimalOrHex(m_text));
        sample.m_presenceFlags |= F::ETraceSourceIdItem;
        break;
    case E_ADDRESS:
        sample.m_addresses.push_back(unsigned32(m_text.data(), m_text.size()));
        sample.m_presenceFlags |= F::EAddressItem;
        break;
    case E_MEM_AREA:
        sample.m_memAreas.push_back(static_cast<uint16_t>(decimal(m_text)));
        sample.m_presenceFlags |= F::EMemAreaItem;
        break;
    case E_DATA:
        sample.m_data.push_back(unsigned32(m_text.data(), m_text.size()));
        sample.m_presenceFlags |= F::EDataItem;
        break;
    case E_BUS_STATUS:
        forEachPiece(m_text, [&sample](uint32_t value) {
            sample.m_busStatus.push_back(static_cast<BYTE>(value));
            sample.m_presenceFlags |= F::EBusStatusItem;
        });
        break;
    case E_DASM:
        sample.m_dasm = m_text;
        break;
    case E_FUNCTION:
        sample.m_func = m_text;
        break;
    case E_LABEL:
        sample.m_label = m_text;
        break;
    case E_SOURCE_LINE:
        sample.m_src = m_text;
        break;
    case E_ACTIVITY:
        sample.m_busActivity = m_text;
        break;
    case E_ON_CHIP:
        forEachPiece(m_text, [&sample](uint32_t value) {
            sample.m_onChipData.push_back(value);
            sample.m_presenceFlags |= F::EOCDItem;
        });
        break;
    case E_AUX:
        if (m_text.compare(0, 2, "0x") == 0)
            sample.setAuxData(name, static_cast<float>(decimalOrHex(m_text)));
        else
            sample.setAuxData(name, static_cast<float>(CUtil::a2d(m_text)));
        break;
    default:
        break;
    }
}

std::string CTraceSAXContentHandler::pathText() const
{
    std::string path;
    for (size_t i = 0; i < m_depth; ++i)
        path += "/" + m_elementPath[i];
    return path;
}

} // namespace velm
