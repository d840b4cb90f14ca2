/*
 * Turns the parser's SAX events into trace samples. The start of an element records its kind on a
 * stack and empties the text buffer, character events fill the buffer, and the end of the element
 * converts the text and stores it in the working sample. The end of an S hands that sample to the
 * owner, and the next S clears and refills the same object. Numbers in the usual forms are
 * converted in place, others through CUtil. A failed conversion is rethrown with the position,
 * element path and text, so the stack and buffer must stay untouched until then.
 */
#include "analyzers/ctracesaxcontenthandler.h"

#include <algorithm>
#include <cstdint>

#include <xercesc/util/XMLString.hpp>

#include "analyzers/ctracedata.h"
#include "analyzers/xml2str.h"
#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

typedef CTraceSAXContentHandler H;
// Samples read from XML carry the presence bits of the binary format, so a user of a sample can
// test its items the same way for both sources.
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

// The header stores these kinds as int because the enum is local to this source. E_AUX has no
// entry in the name table, since its elements are recognised by their first letter.
enum EElement {
    E_OTHER, E_SAMPLE, E_INDEX, E_TIME, E_SOURCE_ID, E_ADDRESS, E_MEM_AREA, E_DATA, E_BUS_STATUS, E_DASM,
    E_FUNCTION, E_LABEL, E_SOURCE_LINE, E_ACTIVITY, E_ON_CHIP, E_AUX
};

// Each element's name is looked up once, at its start.
const CXmlNameTable &elementNames()
{
    // Built at the first call and then shared; the language makes this initialisation safe across
    // threads.
    static const CXmlNameTable names(
        {{H::EL_SAMPLE, E_SAMPLE}, {H::EL_INDEX, E_INDEX}, {H::EL_TIME, E_TIME}, {H::EL_SOURCE_ID, E_SOURCE_ID},
         {H::EL_ADDRESS, E_ADDRESS}, {H::EL_MEM_AREA, E_MEM_AREA}, {H::EL_DATA, E_DATA},
         {H::EL_BUS_STATUS, E_BUS_STATUS}, {H::EL_DASM, E_DASM}, {H::EL_FUNCTION, E_FUNCTION},
         {H::EL_LABEL, E_LABEL}, {H::EL_SOURCE_LINE, E_SOURCE_LINE}, {H::EL_ACTIVITY, E_ACTIVITY},
         {H::EL_ON_CHIP, E_ON_CHIP}},
        E_OTHER);
    return names;
}

// The prefix is tested before the table. No name in the vocabulary starts with X, so none is
// hidden by this. An empty name has only its terminator at index 0 and goes on to the table.
EElement classify(const XMLCh *name)
{
    if (name != nullptr && name[0] == static_cast<XMLCh>(H::AUX_PREFIX))
        return E_AUX;
    return static_cast<EElement>(elementNames().find(name));
}

// The forms an export writes (decimal digits, "0x" and up to eight hex
// digits) are read straight from the text without allocating; every other
// text goes to CUtil, which reads or refuses it with its own messages.

// CUtil::a2l
int64_t decimal(const XMLCh *text, size_t length)
{
    uint64_t value = 0;
    if (readDecimalDigits(text, length, value))
        return static_cast<int64_t>(value);
    // The text may be a slice of a larger buffer, such as the "12" of "12.3", so it is copied by
    // length and not up to a terminator.
    std::string narrow;
    appendXml2str(narrow, text, length);
    return CUtil::a2l(narrow);
}

// CUtil::aOrHex2u
uint32_t unsigned32(const XMLCh *text, size_t length)
{
    uint64_t value = 0;
    // Hex is tried only if the decimal reading fails. The limit matters for decimals: 4294967296
    // is one too large and goes to CUtil, where a plain cast would have made it 0.
    if ((readDecimalDigits(text, length, value) || readHex32(text, length, value)) && value <= UINT32_MAX)
        return static_cast<uint32_t>(value);
    std::string narrow;
    appendXml2str(narrow, text, length);
    return CUtil::aOrHex2u(narrow);
}

// CUtil::aOrHex2l
int64_t decimalOrHex(const CXmlText &text)
{
    uint64_t value = 0;
    if (readDecimalDigits(text.data(), text.size(), value) || readHex32(text.data(), text.size(), value))
        return static_cast<int64_t>(value);
    return CUtil::aOrHex2l(text.str());
}

// Calls store with each piece of text between blanks, empty pieces
// included, as CUtil::split cuts it.
template <typename Store>
void forEachPiece(const CXmlText &text, Store store)
{
    // For "3 0x10" the first round finds the blank at offset 1 and stores 3; the second starts at
    // offset 2, finds no blank, stores 16 and returns. An empty text still counts as one piece.
    const XMLCh *const end = text.data() + text.size();
    const XMLCh *start = text.data();
    while (true) {
        const XMLCh *const blank = std::find(start, end, XMLCh(' '));
        store(unsigned32(start, static_cast<size_t>(blank - start)));
        // Tested before start moves on, because blank + 1 would otherwise point past the end of
        // the text.
        if (blank == end)
            return;
        start = blank + 1;
    }
}

} // namespace

// The owner is held weakly, so the handler does not keep the data object alive and the two cannot
// form an ownership cycle. The one working sample is allocated here and reused for the whole
// parse.
CTraceSAXContentHandler::CTraceSAXContentHandler(const CTraceDataSPtr &owner)
    : m_locator(nullptr), m_isInSample(false), m_isDocumentEnded(false), m_depth(0),
      m_sample(std::make_shared<CTraceTimeEvent>()), m_owner(owner)
{
}

CTraceSAXContentHandler::~CTraceSAXContentHandler() = default;

void CTraceSAXContentHandler::characters(const XMLCh *const chars, const XMLSize_t length)
{
    // A parser may deliver the text of one element in several calls, so the pieces are appended;
    // startElement does the clearing.
    m_chars.append(chars, length);
}

void CTraceSAXContentHandler::endDocument()
{
    // Nothing sets this back to false, so a handler object serves one document.
    m_isDocumentEnded = true;
}

// Empty like the other unused callbacks here; they must exist because the parser's interface
// declares them pure virtual.
void CTraceSAXContentHandler::ignorableWhitespace(const XMLCh *const, const XMLSize_t)
{
}

void CTraceSAXContentHandler::processingInstruction(const XMLCh *const, const XMLCh *const)
{
}

void CTraceSAXContentHandler::setDocumentLocator(const xercesc::Locator *const locator)
{
    // Borrowed from the parser, not owned. It stays null if the parser supplies none, which the
    // error report allows for.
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
    // The names' buffers stay for the next element at the same depth. Only
    // names outside the vocabulary are kept as text: an AUX channel's is
    // read at its end.
    if (m_depth == m_elementPath.size()) {
        // Both vectors grow together and do not shrink, so m_depth is a valid index in both after
        // this step.
        m_elementPath.emplace_back();
        m_elementKinds.push_back(E_OTHER);
    }
    const EElement element = classify(localname);
    if (element == E_AUX || element == E_OTHER) {
        std::string &name = m_elementPath[m_depth];
        name.clear();
        appendXml2str(name, localname, xercesc::XMLString::stringLen(localname));
    }
    m_elementKinds[m_depth] = element;
    ++m_depth;
    // Also discards what followed the previous element's end, such as the line break between two
    // items, which would otherwise become part of this element's number.
    m_chars.clear();
    // An S inside an open sample is an ordinary ignored element.
    if (element == E_SAMPLE && !m_isInSample) {
        m_isInSample = true;
        // Cleared at the start of a sample and not at the end of the last one, because the owner
        // was given this very object and its values must last until the parse goes on.
        m_sample->reset();
    }
}

void CTraceSAXContentHandler::endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const)
{
    // The library reports the end of the element that started last.
    if (m_depth == 0)
        return;
    // Elements outside a sample only move the stack; their text is not converted.
    if (m_isInSample) {
        const int element = m_elementKinds[m_depth - 1];
        try {
            if (element == E_SAMPLE) {
                m_isInSample = false;
                // The lock keeps the owner alive during the call. If the owner is already gone,
                // the sample is dropped and the parse continues.
                if (CTraceDataSPtr owner = m_owner.lock())
                    owner->pushTimeEvent(m_sample);
            } else {
                // For vocabulary elements this name may be left over from an earlier element at
                // the same depth; readItem uses it only for AUX channels, whose name startElement
                // has just stored.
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
                .addData("elementText", m_chars.str());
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
        const XMLCh *const text = m_chars.data();
        // In "12.3" the dot is at offset 2 of 4, so the index takes 2 characters and the
        // sub-sample 4 - 2 - 1 = 1. Without a dot the search returns the end, and the whole text
        // is the index.
        const XMLCh *const dot = std::find(text, text + m_chars.size(), XMLCh('.'));
        size_t indexLength = m_chars.size();
        if (dot != text + m_chars.size()) {
            indexLength = static_cast<size_t>(dot - text);
            sample.m_subSampleIdx = static_cast<uint16_t>(decimal(dot + 1, m_chars.size() - indexLength - 1));
            sample.m_presenceFlags |= F::ESampleIndexItem;
        }
        sample.m_sampleIdx = decimal(text, indexLength);
        sample.m_presenceFlags |= F::ESampleIndexItem;
        break;
    }
    case E_TIME:
        sample.m_time = decimal(m_chars.data(), m_chars.size());
        // The bit is set after the conversion, so a text that is refused leaves no item marked as
        // present.
        sample.m_presenceFlags |= F::ETimeStampItem;
        break;
    case E_SOURCE_ID:
        sample.m_traceSourceId = static_cast<uint8_t>(decimalOrHex(m_chars));
        sample.m_presenceFlags |= F::ETraceSourceIdItem;
        break;
    case E_ADDRESS:
        // A sample may hold several addresses; they are appended in document order, as are memory
        // areas and data.
        sample.m_addresses.push_back(unsigned32(m_chars.data(), m_chars.size()));
        sample.m_presenceFlags |= F::EAddressItem;
        break;
    case E_MEM_AREA:
        sample.m_memAreas.push_back(static_cast<uint16_t>(decimal(m_chars.data(), m_chars.size())));
        sample.m_presenceFlags |= F::EMemAreaItem;
        break;
    case E_DATA:
        sample.m_data.push_back(unsigned32(m_chars.data(), m_chars.size()));
        sample.m_presenceFlags |= F::EDataItem;
        break;
    case E_BUS_STATUS:
        forEachPiece(m_chars, [&sample](uint32_t value) {
            sample.m_busStatus.push_back(static_cast<BYTE>(value));
            sample.m_presenceFlags |= F::EBusStatusItem;
        });
        break;
    case E_DASM:
        // This and the four text items below are stored as they stand and set no presence bit. A
        // repeated element replaces the earlier text.
        sample.m_dasm = m_chars.str();
        break;
    case E_FUNCTION:
        sample.m_func = m_chars.str();
        break;
    case E_LABEL:
        sample.m_label = m_chars.str();
        break;
    case E_SOURCE_LINE:
        sample.m_src = m_chars.str();
        break;
    case E_ACTIVITY:
        sample.m_busActivity = m_chars.str();
        break;
    case E_ON_CHIP:
        // One element carries a list of values, each kept in full 32 bits, whereas bus status
        // values are stored as bytes.
        forEachPiece(m_chars, [&sample](uint32_t value) {
            sample.m_onChipData.push_back(value);
            sample.m_presenceFlags |= F::EOCDItem;
        });
        break;
    case E_AUX:
        // The size is checked first so that both characters exist. "0x10" is read as an integer
        // and gives 16.0, while "1.5" goes through the floating-point reader.
        if (m_chars.size() >= 2 && m_chars.data()[0] == '0' && m_chars.data()[1] == 'x')
            sample.setAuxData(name, static_cast<float>(decimalOrHex(m_chars)));
        else
            sample.setAuxData(name, static_cast<float>(CUtil::a2d(m_chars.str())));
        break;
    default:
        break;
    }
}

std::string CTraceSAXContentHandler::pathText() const
{
    std::string path;
    for (size_t i = 0; i < m_depth; ++i) {
        // For the path /DATA/LIST/S/X1, DATA and S come from the table, while LIST and X1 have no
        // table name and come from the text kept by startElement. Entries from m_depth on are
        // leftovers and are not visited.
        const char *known = elementNames().nameOf(m_elementKinds[i]);
        path += "/" + (known ? std::string(known) : m_elementPath[i]);
    }
    return path;
}

} // namespace velm
