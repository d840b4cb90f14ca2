#include "analyzers/cprofilersaxcontenthandler.h"

#include <algorithm>
#include <cstring>

#include <xercesc/util/XMLString.hpp>

#include "analyzers/cprofilerdata2.h"
#include "analyzers/xml2str.h"
#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

typedef CProfilerSAXContentHandler H;

const char *const H::EL_DATA = "DATA";
const char *const H::EL_MAPPING = "MAPPING";
const char *const H::EL_STATISTICS = "STATISTICS";
const char *const H::EL_TIMELINE = "TIMELINE";
const char *const H::EL_AREA = "AREA";
const char *const H::EL_CONTEXT = "CONTEXT";
const char *const H::EL_T = "T";
const char *const H::EL_HANDLE = "HANDLE";
const char *const H::EL_NAME = "NAME";
const char *const H::EL_FILE = "FILE";
const char *const H::EL_VALUE = "VALUE";
const char *const H::EL_HANDLE_PARENT = "HANDLE.PARENT";
const char *const H::EL_HANDLE_STATE = "HANDLE.STATE";
const char *const H::EL_NAME_PARENT = "NAME.PARENT";
const char *const H::EL_VALUE_TYPE = "VALUE.TYPE";
const char *const H::EL_VALUE_UNIT = "VALUE.UNIT";
const char *const H::EL_COUNT = "COUNT";
const char *const H::EL_EVENT = "EVENT";
const char *const H::EL_TIME = "TIME";
const char *const H::EL_SRC = "SRC";
const char *const H::ATTR_CLASS = "class";
const char *const H::ATTR_TYPE = "type";
const char *const H::CLASS_FUNCTIONS = "Functions";
const char *const H::CLASS_DATA = "Data";
const char *const H::CLASS_AUX = "AUX";
const char *const H::TYPE_FUNCTION = "Function";
const char *const H::TYPE_LINE = "Line";
const char *const H::TYPE_DATA = "Data";
const char *const H::TYPE_STATE = "State";
const char *const H::TIME_PREFIX = "T.";
const char *const H::NET_PREFIX = "T.NET";
const char *const H::GROSS_PREFIX = "T.GROSS";
const char *const H::CALL_PREFIX = "T.CALL";
const char *const H::PERIOD_PREFIX = "T.PERIOD.";
const char *const H::OUTSIDE_PREFIX = "T.OUTSIDE";
const char *const H::MIN_SUFFIX = ".MIN";
const char *const H::MIN_START_SUFFIX = ".MIN.START";
const char *const H::MIN_END_SUFFIX = ".MIN.END";
const char *const H::MAX_SUFFIX = ".MAX";
const char *const H::MAX_START_SUFFIX = ".MAX.START";
const char *const H::MAX_END_SUFFIX = ".MAX.END";
const char *const H::AVG_SUFFIX = ".AVG";
const char *const H::VALUE_PREFIX = "D.";
const char *const H::VALUE_AVG_SUFFIX = ".VALUE.AVG";
const char *const H::VALUE_MIN_SUFFIX = ".VALUE.MIN";
const char *const H::VALUE_MAX_SUFFIX = ".VALUE.MAX";
const char *const H::VALUE_MIN_AT_SUFFIX = ".VALUE.MIN.AT";
const char *const H::VALUE_MAX_AT_SUFFIX = ".VALUE.MAX.AT";

namespace {

typedef CProfilerStatistics2 S;

const char *const CHECK_VERSIONS = "'!  Check SDK and Corvane versions.";

bool startsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool endsWith(const std::string &text, const char *suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

enum EElement {
    E_OTHER, E_DATA, E_MAPPING, E_STATISTICS, E_TIMELINE, E_AREA, E_CONTEXT, E_T, E_HANDLE, E_NAME, E_FILE,
    E_VALUE, E_HANDLE_PARENT, E_HANDLE_STATE, E_NAME_PARENT, E_VALUE_TYPE, E_VALUE_UNIT, E_COUNT, E_EVENT,
    E_TIME, E_SRC
};

// Each element's name is looked up once, at its start.
const CXmlNameTable &elementNames()
{
    static const CXmlNameTable names(
        {{H::EL_DATA, E_DATA}, {H::EL_MAPPING, E_MAPPING}, {H::EL_STATISTICS, E_STATISTICS},
         {H::EL_TIMELINE, E_TIMELINE}, {H::EL_AREA, E_AREA}, {H::EL_CONTEXT, E_CONTEXT}, {H::EL_T, E_T},
         {H::EL_HANDLE, E_HANDLE}, {H::EL_NAME, E_NAME}, {H::EL_FILE, E_FILE}, {H::EL_VALUE, E_VALUE},
         {H::EL_HANDLE_PARENT, E_HANDLE_PARENT}, {H::EL_HANDLE_STATE, E_HANDLE_STATE},
         {H::EL_NAME_PARENT, E_NAME_PARENT}, {H::EL_VALUE_TYPE, E_VALUE_TYPE}, {H::EL_VALUE_UNIT, E_VALUE_UNIT},
         {H::EL_COUNT, E_COUNT}, {H::EL_EVENT, E_EVENT}, {H::EL_TIME, E_TIME}, {H::EL_SRC, E_SRC}},
        E_OTHER);
    return names;
}

// Value averages and extremes: a fraction, or an integer of up to 64 bits.
double valueStatistic(const std::string &text)
{
    if (text.empty())
        return 0.0;
    if (text.find('.') != std::string::npos)
        return CUtil::a2d(text);
    return static_cast<double>(CUtil::aOrHex2ul(text));
}

} // namespace

// The forms an export writes nearly always (decimal digits, "0x" and up to
// eight hex digits) are read straight from the text; every other text goes
// to CUtil, which reads or refuses it with its messages.
uint32_t CProfilerSAXContentHandler::textAsUInt32()
{
    uint64_t value = 0;
    if ((readDecimalDigits(m_chars.data(), m_chars.size(), value) ||
         readHex32(m_chars.data(), m_chars.size(), value)) &&
        value <= UINT32_MAX)
        return static_cast<uint32_t>(value);
    return CUtil::aOrHex2u(text());
}

int64_t CProfilerSAXContentHandler::textAsInt64()
{
    uint64_t value = 0;
    if (readDecimalDigits(m_chars.data(), m_chars.size(), value))
        return static_cast<int64_t>(value);
    return CUtil::a2l(text());
}

const std::string &CProfilerSAXContentHandler::text()
{
    m_chars.copyTo(m_text);
    return m_text;
}

CProfilerSAXContentHandler::CProfilerSAXContentHandler(const std::shared_ptr<CProfilerData2> &data)
    : m_locator(nullptr), m_mappingClass(EClassNone), m_inMapping(false), m_inMappingArea(false),
      m_inStatistics(false), m_inStatisticsArea(false), m_inTimeline(false),
      m_areaType(CProfilerArea2::EFunctions), m_documentEnded(false), m_depth(0), m_data(data),
      m_dataObject(data.get())
{
}

CProfilerSAXContentHandler::~CProfilerSAXContentHandler() = default;

void CProfilerSAXContentHandler::characters(const XMLCh *const chars, const XMLSize_t length)
{
    m_chars.append(chars, length);
}

void CProfilerSAXContentHandler::endDocument()
{
    m_documentEnded = true;
}

CProfilerData2 *CProfilerSAXContentHandler::liveData() const
{
    // A test of the weak link costs no locking, unlike taking it for every
    // element; the object can not go while its parse calls this handler.
    return m_data.expired() ? nullptr : m_dataObject;
}

uint64_t CProfilerSAXContentHandler::currentLine() const
{
    return m_locator ? m_locator->getLineNumber() : 0;
}

void CProfilerSAXContentHandler::warn(CProfilerData2 &data, const std::string &text) const
{
    data.addParserWarning(text, currentLine());
}

bool CProfilerSAXContentHandler::isPath(int second) const
{
    return m_depth == 2 && m_elementKinds[0] == E_DATA && m_elementKinds[1] == second;
}

std::string CProfilerSAXContentHandler::elementName(size_t index) const
{
    const char *known = elementNames().nameOf(m_elementKinds[index]);
    return known ? std::string(known) : m_path[index];
}

std::string CProfilerSAXContentHandler::pathText() const
{
    std::string path;
    for (size_t i = 0; i < m_depth; ++i)
        path += "/" + elementName(i);
    return path;
}

void CProfilerSAXContentHandler::startElement(const XMLCh *const, const XMLCh *const localname,
                                              const XMLCh *const, const xercesc::Attributes &attrs)
{
    // The names' buffers stay for the next element at the same depth. Only
    // a name outside the vocabulary is kept as text: it is read at its end.
    if (m_depth == m_path.size()) {
        m_path.emplace_back();
        m_elementKinds.push_back(E_OTHER);
    }
    const EElement element = static_cast<EElement>(elementNames().find(localname));
    if (element == E_OTHER) {
        std::string &name = m_path[m_depth];
        name.clear();
        appendXml2str(name, localname, xercesc::XMLString::stringLen(localname));
    }
    m_elementKinds[m_depth] = element;
    ++m_depth;
    m_chars.clear();
    if (m_inMappingArea || m_inStatisticsArea || m_inTimeline)
        return;
    CProfilerData2 *data = liveData();
    if (!data)
        return;
    if (m_inStatistics) {
        if (element == E_AREA) {
            m_statistic = CProfilerStatistics2();
            m_inStatisticsArea = true;
        } else if (element != E_CONTEXT) {
            warn(*data, "Unknown element: '" + elementName(m_depth - 1) + CHECK_VERSIONS);
        }
    } else if (m_inMapping) {
        if (element == E_AREA) {
            // Every field starts anew, so that a text the export leaves out
            // is never the previous area's.
            m_area = CProfilerArea2();
            m_inMappingArea = true;
            readAreaType(*data, attrs);
        } else {
            warn(*data, "Unknown element: '" + elementName(m_depth - 1) + CHECK_VERSIONS);
        }
    } else {
        startTopLevel(*data, attrs);
    }
}

void CProfilerSAXContentHandler::startTopLevel(CProfilerData2 &data, const xercesc::Attributes &attrs)
{
    if (isPath(E_MAPPING)) {
        m_inMapping = true;
        readClass(data, attrs);
    } else if (isPath(E_STATISTICS)) {
        m_inStatistics = true;
        readClass(data, attrs);
        m_contextName.clear();
    } else if (isPath(E_TIMELINE)) {
        m_inTimeline = true;
        m_event = CProfilerTimeEvent();
    } else if (m_depth >= 2) {
        warn(data, "Unknown element: '" + elementName(m_depth - 1) + CHECK_VERSIONS);
    }
}

void CProfilerSAXContentHandler::readClass(CProfilerData2 &data, const xercesc::Attributes &attrs)
{
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
        const std::string name = xml2str(attrs.getLocalName(i));
        if (name != ATTR_CLASS) {
            warn(data, "Unknown attribute: '" + name + CHECK_VERSIONS);
            continue;
        }
        const std::string value = xml2str(attrs.getValue(i));
        if (value == CLASS_FUNCTIONS) {
            m_mappingClass = EClassFunctions;
        } else if (value == CLASS_DATA) {
            m_mappingClass = EClassData;
        } else if (value == CLASS_AUX) {
            m_mappingClass = EClassAUX;
        } else {
            m_mappingClass = EClassNone;
            warn(data, "Unknown class: '" + value + CHECK_VERSIONS);
        }
        return;
    }
}

void CProfilerSAXContentHandler::readAreaType(CProfilerData2 &data, const xercesc::Attributes &attrs)
{
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
        const std::string name = xml2str(attrs.getLocalName(i));
        if (name != ATTR_TYPE) {
            warn(data, "Unknown area attribute: '" + name + CHECK_VERSIONS);
            continue;
        }
        const std::string value = xml2str(attrs.getValue(i));
        const bool isData = value == TYPE_DATA;
        if (value == TYPE_FUNCTION) {
            m_areaType = CProfilerArea2::EFunctions;
        } else if (value == TYPE_LINE) {
            m_areaType = CProfilerArea2::EFunctionLines;
        } else if (isData || value == TYPE_STATE) {
            if (m_mappingClass == EClassData)
                m_areaType = isData ? CProfilerArea2::EVariables : CProfilerArea2::EStateVariables;
            else if (m_mappingClass == EClassAUX)
                m_areaType = isData ? CProfilerArea2::EAUX : CProfilerArea2::EStateAUX;
            else
                throw VELM_EXC(ParserException, "Unexpected MAPPING class " +
                                                    std::to_string(static_cast<int>(m_mappingClass)) +
                                                    " for area type '" + value +
                                                    "'! Check SDK and Corvane versions.")
                    .addData("Line", std::to_string(currentLine()));
        } else {
            warn(data, "Unknown area type: '" + value + CHECK_VERSIONS);
        }
        return;
    }
}

void CProfilerSAXContentHandler::endElement(const XMLCh *const, const XMLCh *const,
                                            const XMLCh *const)
{
    // The library reports the end of the element that started last.
    if (m_depth == 0)
        return;
    CProfilerData2 *data = liveData();
    try {
        if (data)
            handleEnd(*data, m_elementKinds[m_depth - 1]);
    } catch (const IException &cause) {
        // The failing element stays on the path, so that the path names it.
        throw VELM_EXC(IOException, "XML Parser error!", cause)
            .addData("file", m_locator ? xml2str(m_locator->getSystemId()) : std::string())
            .addData("publicId", m_locator ? xml2str(m_locator->getPublicId()) : std::string())
            .addData("line", currentLine())
            .addData("column", static_cast<uint64_t>(m_locator ? m_locator->getColumnNumber() : 0))
            .addData("path", pathText())
            .addData("elementText", m_chars.str());
    }
    --m_depth;
}

void CProfilerSAXContentHandler::handleEnd(CProfilerData2 &data, int element)
{
    if (m_inTimeline) {
        endTimelineChild(data, element);
    } else if (m_inMappingArea) {
        endMappingAreaChild(data, element);
    } else if (m_inStatisticsArea) {
        endStatisticsAreaChild(data, element);
    } else if (m_inMapping) {
        if (element == E_MAPPING)
            m_inMapping = false;
    } else if (m_inStatistics) {
        if (element == E_CONTEXT)
            m_chars.copyTo(m_contextName);
        else if (element == E_STATISTICS)
            m_inStatistics = false;
    }
}

void CProfilerSAXContentHandler::endTimelineChild(CProfilerData2 &data, int element)
{
    if (element == E_T) {
        data.pushTimeEvent(m_event);
        m_event = CProfilerTimeEvent();
    } else if (element == E_HANDLE) {
        m_event.setHandle(textAsUInt32());
    } else if (element == E_EVENT) {
        // One printable ASCII letter, as exports write it, needs no trimming.
        if (m_chars.size() == 1 && m_chars.data()[0] > ' ' && m_chars.data()[0] < 0x80) {
            m_event.setEventType(static_cast<char>(m_chars.data()[0]));
            return;
        }
        const std::string letter = CUtil::trim(text());
        if (letter.size() != 1)
            throw VELM_EXC(IllegalArgumentException, "Event type may be only one character long!")
                .addData("eventType", letter);
        m_event.setEventType(letter[0]);
    } else if (element == E_VALUE) {
        const XMLCh *const begin = m_chars.data();
        const XMLCh *const end = begin + m_chars.size();
        if (m_chars.empty()) {
            m_event.setValue(0);
        } else if (std::find(begin, end, XMLCh('.')) == end) {
            m_event.setValue(textAsUInt32());
        } else {
            const std::string &value = text();
            const size_t blank = value.find(' ');
            if (blank == std::string::npos) {
                m_event.setFloatValue(CUtil::a2d(value));
            } else {
                m_event.setFloatValue(CUtil::a2d(value.substr(0, blank)));
                m_event.setUnit(value.substr(blank + 1));
            }
        }
    } else if (element == E_TIME) {
        m_event.setTime(textAsInt64());
    } else if (element == E_SRC) {
        m_event.setEventSource(static_cast<int32_t>(static_cast<uint32_t>(textAsInt64())));
    } else if (element == E_TIMELINE) {
        m_inTimeline = false;
    } else {
        warn(data, "Unknown time-line tag: '" + elementName(m_depth - 1) + CHECK_VERSIONS);
    }
}

void CProfilerSAXContentHandler::endMappingAreaChild(CProfilerData2 &data, int element)
{
    if (element == E_AREA) {
        m_inMappingArea = false;
        data.addArea(m_areaType, m_area);
    } else if (element == E_HANDLE) {
        m_area.setHandle(textAsUInt32());
    } else if (element == E_NAME) {
        m_area.setAreaName(text());
    } else if (element == E_FILE) {
        m_area.setFileName(text());
    } else if (element == E_VALUE) {
        // A line's number and a state's value share the element: the handle
        // read before it tells which.
        if (CProfilerArea2::handle2AreaType(m_area.getHandle()) == CProfilerArea2::EFunctionLines)
            m_area.setLineNumber(textAsUInt32());
        else
            m_area.setValue(textAsUInt32());
    } else if (element == E_HANDLE_PARENT) {
        m_area.setParentHandle(textAsUInt32());
    } else if (element == E_HANDLE_STATE) {
        if (!m_chars.empty())
            m_area.setStateHandle(textAsUInt32());
    } else if (element == E_NAME_PARENT) {
        m_area.setParentAreaName(text());
    } else if (element == E_VALUE_TYPE) {
        m_area.setValueType(text());
    } else if (element == E_VALUE_UNIT) {
        m_area.setValueUnit(text());
    } else {
        warn(data, "Unknown area tag: '" + elementName(m_depth - 1) + CHECK_VERSIONS);
    }
}

void CProfilerSAXContentHandler::endStatisticsAreaChild(CProfilerData2 &data, int element)
{
    if (element == E_AREA) {
        m_inStatisticsArea = false;
        const areaHandle_t handle = m_statistic.getHandle();
        m_areaType = CProfilerArea2::handle2AreaType(handle);
        if (m_areaType == CProfilerArea2::EStateVariables) {
            // A state's variable is named in the mapping only.
            const CProfilerArea2 area =
                data.getArea(CProfilerArea2::handle2AreaId(handle, m_statistic.getAreaValue()));
            m_statistic.setParentAreaName(area.getParentAreaName());
        }
        data.addStatistics(m_areaType, m_contextName, m_statistic);
        return;
    }
    switch (element) {
    case E_HANDLE:
        m_statistic.setHandle(textAsUInt32());
        return;
    case E_NAME:
        m_statistic.setAreaName(text());
        return;
    case E_VALUE:
        m_statistic.setAreaValue(m_chars.empty() ? 0 : textAsUInt32());
        return;
    case E_COUNT:
        m_statistic.setNumHits(textAsUInt32());
        return;
    case E_OTHER:
        break;
    default:
        // No name of the vocabulary is a statistic's.
        warn(data, "Unknown statistics tag: '" + elementName(m_depth - 1) + CHECK_VERSIONS);
        return;
    }
    // Statistic names are outside the vocabulary: their text was kept.
    const std::string &name = m_path[m_depth - 1];
    if (startsWith(name, TIME_PREFIX)) {
        if (!setTimeStatistic(name))
            warn(data, "Unknown statistics tag: '" + name + CHECK_VERSIONS);
    } else if (startsWith(name, VALUE_PREFIX)) {
        if (!setValueStatistic(name))
            warn(data, "Unknown statistics tag: '" + name + CHECK_VERSIONS);
    } else {
        warn(data, "Unknown statistics tag: '" + name + CHECK_VERSIONS);
    }
}

bool CProfilerSAXContentHandler::setTimeStatistic(const std::string &name)
{
    struct SKind {
        const char *prefix;
        S::ETimeType type;
    };
    static const SKind kinds[] = {{NET_PREFIX, S::ENetTimes},
                                  {GROSS_PREFIX, S::EGrossTimes},
                                  {CALL_PREFIX, S::ECallTimes},
                                  {PERIOD_PREFIX, S::EPeriodTimes},
                                  {OUTSIDE_PREFIX, S::EOutsideTimes}};
    for (const SKind &kind : kinds) {
        if (!startsWith(name, kind.prefix))
            continue;
        S::STimeStats &times = m_statistic.getTimeRef(kind.type);
        // The period kind has no total: its prefix ends in a dot.
        if (name == kind.prefix && kind.type != S::EPeriodTimes) {
            times.total = textAsInt64();
            return true;
        }
        struct SMember {
            const char *suffix;
            int64_t S::STimeStats::*member;
        };
        static const SMember members[] = {{MIN_SUFFIX, &S::STimeStats::min},
                                          {MIN_START_SUFFIX, &S::STimeStats::minStart},
                                          {MIN_END_SUFFIX, &S::STimeStats::minEnd},
                                          {MAX_SUFFIX, &S::STimeStats::max},
                                          {MAX_START_SUFFIX, &S::STimeStats::maxStart},
                                          {MAX_END_SUFFIX, &S::STimeStats::maxEnd},
                                          {AVG_SUFFIX, &S::STimeStats::average}};
        for (const SMember &member : members) {
            if (endsWith(name, member.suffix)) {
                times.*member.member = textAsInt64();
                break;
            }
        }
        // A known kind with a member of a later version is ignored.
        return true;
    }
    return false;
}

bool CProfilerSAXContentHandler::setValueStatistic(const std::string &name)
{
    S::SValueStats &values = m_statistic.getValueStatsRef();
    if (endsWith(name, VALUE_AVG_SUFFIX))
        values.average = valueStatistic(text());
    else if (endsWith(name, VALUE_MIN_SUFFIX))
        values.min = valueStatistic(text());
    else if (endsWith(name, VALUE_MAX_SUFFIX))
        values.max = valueStatistic(text());
    else if (endsWith(name, VALUE_MIN_AT_SUFFIX))
        values.timeOfMin = textAsInt64();
    else if (endsWith(name, VALUE_MAX_AT_SUFFIX))
        values.timeOfMax = textAsInt64();
    else
        return false;
    return true;
}

} // namespace velm
