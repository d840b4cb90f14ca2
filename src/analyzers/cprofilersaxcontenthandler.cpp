#include "analyzers/cprofilersaxcontenthandler.h"

#include <cstring>
#include <unordered_map>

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
EElement classify(const std::string &name)
{
    static const std::unordered_map<std::string, EElement> names = {
        {H::EL_DATA, E_DATA}, {H::EL_MAPPING, E_MAPPING}, {H::EL_STATISTICS, E_STATISTICS},
        {H::EL_TIMELINE, E_TIMELINE}, {H::EL_AREA, E_AREA}, {H::EL_CONTEXT, E_CONTEXT}, {H::EL_T, E_T},
        {H::EL_HANDLE, E_HANDLE}, {H::EL_NAME, E_NAME}, {H::EL_FILE, E_FILE}, {H::EL_VALUE, E_VALUE},
        {H::EL_HANDLE_PARENT, E_HANDLE_PARENT}, {H::EL_HANDLE_STATE, E_HANDLE_STATE},
        {H::EL_NAME_PARENT, E_NAME_PARENT}, {H::EL_VALUE_TYPE, E_VALUE_TYPE}, {H::EL_VALUE_UNIT, E_VALUE_UNIT},
        {H::EL_COUNT, E_COUNT}, {H::EL_EVENT, E_EVENT}, {H::EL_TIME, E_TIME}, {H::EL_SRC, E_SRC}};
    const auto found = names.find(name);
    return found == names.end() ? E_OTHER : found->second;
}

// The forms an export writes nearly always (decimal digits, "0x" and up to
// eight hex digits) are read here; every other text goes to CUtil, which
// reads or refuses it with its messages.
bool readDigits(const std::string &text, uint64_t &value)
{
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool readHex32(const std::string &text, uint64_t &value)
{
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || text[1] != 'x')
        return false;
    value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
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

uint32_t toUInt32(const std::string &text)
{
    uint64_t value = 0;
    if ((readDigits(text, value) || readHex32(text, value)) && value <= UINT32_MAX)
        return static_cast<uint32_t>(value);
    return CUtil::aOrHex2u(text);
}

int64_t toInt64(const std::string &text)
{
    uint64_t value = 0;
    if (readDigits(text, value))
        return static_cast<int64_t>(value);
    return CUtil::a2l(text);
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

CProfilerSAXContentHandler::CProfilerSAXContentHandler(const std::shared_ptr<CProfilerData2> &data)
    : m_locator(nullptr), m_mappingClass(EClassNone), m_inMapping(false), m_inMappingArea(false),
      m_inStatistics(false), m_inStatisticsArea(false), m_inTimeline(false),
      m_areaType(CProfilerArea2::EFunctions), m_documentEnded(false), m_depth(0), m_data(data)
{
}

CProfilerSAXContentHandler::~CProfilerSAXContentHandler() = default;

void CProfilerSAXContentHandler::characters(const XMLCh *const chars, const XMLSize_t length)
{
    appendXml2str(m_text, chars, length);
}

void CProfilerSAXContentHandler::endDocument()
{
    m_documentEnded = true;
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

std::string CProfilerSAXContentHandler::pathText() const
{
    std::string path;
    for (size_t i = 0; i < m_depth; ++i)
        path += "/" + m_path[i];
    return path;
}

void CProfilerSAXContentHandler::startElement(const XMLCh *const, const XMLCh *const localname,
                                              const XMLCh *const, const xercesc::Attributes &attrs)
{
    // The names' buffers stay for the next element at the same depth.
    if (m_depth == m_path.size()) {
        m_path.emplace_back();
        m_elementKinds.push_back(E_OTHER);
    }
    std::string &name = m_path[m_depth];
    name.clear();
    appendXml2str(name, localname, xercesc::XMLString::stringLen(localname));
    const EElement element = classify(name);
    m_elementKinds[m_depth] = element;
    ++m_depth;
    m_text.clear();
    if (m_inMappingArea || m_inStatisticsArea || m_inTimeline)
        return;
    std::shared_ptr<CProfilerData2> data = m_data.lock();
    if (!data)
        return;
    if (m_inStatistics) {
        if (element == E_AREA) {
            m_statistic = CProfilerStatistics2();
            m_inStatisticsArea = true;
        } else if (element != E_CONTEXT) {
            warn(*data, "Unknown element: '" + name + CHECK_VERSIONS);
        }
    } else if (m_inMapping) {
        if (element == E_AREA) {
            // Every field starts anew, so that a text the export leaves out
            // is never the previous area's.
            m_area = CProfilerArea2();
            m_inMappingArea = true;
            readAreaType(*data, attrs);
        } else {
            warn(*data, "Unknown element: '" + name + CHECK_VERSIONS);
        }
    } else {
        startTopLevel(*data, name, attrs);
    }
}

void CProfilerSAXContentHandler::startTopLevel(CProfilerData2 &data, const std::string &name,
                                               const xercesc::Attributes &attrs)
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
        warn(data, "Unknown element: '" + name + CHECK_VERSIONS);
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
    const std::string &name = m_path[m_depth - 1];
    std::shared_ptr<CProfilerData2> data = m_data.lock();
    try {
        if (data)
            handleEnd(*data, m_elementKinds[m_depth - 1], name);
    } catch (const IException &cause) {
        // The failing element stays on the path, so that the path names it.
        throw VELM_EXC(IOException, "XML Parser error!", cause)
            .addData("file", m_locator ? xml2str(m_locator->getSystemId()) : std::string())
            .addData("publicId", m_locator ? xml2str(m_locator->getPublicId()) : std::string())
            .addData("line", currentLine())
            .addData("column", static_cast<uint64_t>(m_locator ? m_locator->getColumnNumber() : 0))
            .addData("path", pathText())
            .addData("elementText", m_text);
    }
    --m_depth;
}

void CProfilerSAXContentHandler::handleEnd(CProfilerData2 &data, int element, const std::string &name)
{
    if (m_inTimeline) {
        endTimelineChild(data, element, name);
    } else if (m_inMappingArea) {
        endMappingAreaChild(data, element, name);
    } else if (m_inStatisticsArea) {
        endStatisticsAreaChild(data, element, name);
    } else if (m_inMapping) {
        if (element == E_MAPPING)
            m_inMapping = false;
    } else if (m_inStatistics) {
        if (element == E_CONTEXT)
            m_contextName = m_text;
        else if (element == E_STATISTICS)
            m_inStatistics = false;
    }
}

void CProfilerSAXContentHandler::endTimelineChild(CProfilerData2 &data, int element, const std::string &name)
{
    if (element == E_T) {
        data.pushTimeEvent(m_event);
        m_event = CProfilerTimeEvent();
    } else if (element == E_HANDLE) {
        m_event.setHandle(toUInt32(m_text));
    } else if (element == E_EVENT) {
        const std::string letter = CUtil::trim(m_text);
        if (letter.size() != 1)
            throw VELM_EXC(IllegalArgumentException, "Event type may be only one character long!")
                .addData("eventType", letter);
        m_event.setEventType(letter[0]);
    } else if (element == E_VALUE) {
        if (m_text.empty()) {
            m_event.setValue(0);
        } else if (m_text.find('.') == std::string::npos) {
            m_event.setValue(toUInt32(m_text));
        } else {
            const size_t blank = m_text.find(' ');
            if (blank == std::string::npos) {
                m_event.setFloatValue(CUtil::a2d(m_text));
            } else {
                m_event.setFloatValue(CUtil::a2d(m_text.substr(0, blank)));
                m_event.setUnit(m_text.substr(blank + 1));
            }
        }
    } else if (element == E_TIME) {
        m_event.setTime(toInt64(m_text));
    } else if (element == E_SRC) {
        m_event.setEventSource(static_cast<int32_t>(static_cast<uint32_t>(toInt64(m_text))));
    } else if (element == E_TIMELINE) {
        m_inTimeline = false;
    } else {
        warn(data, "Unknown time-line tag: '" + name + CHECK_VERSIONS);
    }
}

void CProfilerSAXContentHandler::endMappingAreaChild(CProfilerData2 &data, int element, const std::string &name)
{
    if (element == E_AREA) {
        m_inMappingArea = false;
        data.addArea(m_areaType, m_area);
    } else if (element == E_HANDLE) {
        m_area.setHandle(toUInt32(m_text));
    } else if (element == E_NAME) {
        m_area.setAreaName(m_text);
    } else if (element == E_FILE) {
        m_area.setFileName(m_text);
    } else if (element == E_VALUE) {
        // A line's number and a state's value share the element: the handle
        // read before it tells which.
        if (CProfilerArea2::handle2AreaType(m_area.getHandle()) == CProfilerArea2::EFunctionLines)
            m_area.setLineNumber(toUInt32(m_text));
        else
            m_area.setValue(toUInt32(m_text));
    } else if (element == E_HANDLE_PARENT) {
        m_area.setParentHandle(toUInt32(m_text));
    } else if (element == E_HANDLE_STATE) {
        if (!m_text.empty())
            m_area.setStateHandle(toUInt32(m_text));
    } else if (element == E_NAME_PARENT) {
        m_area.setParentAreaName(m_text);
    } else if (element == E_VALUE_TYPE) {
        m_area.setValueType(m_text);
    } else if (element == E_VALUE_UNIT) {
        m_area.setValueUnit(m_text);
    } else {
        warn(data, "Unknown area tag: '" + name + CHECK_VERSIONS);
    }
}

void CProfilerSAXContentHandler::endStatisticsAreaChild(CProfilerData2 &data, int element, const std::string &name)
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
    } else if (element == E_HANDLE) {
        m_statistic.setHandle(toUInt32(m_text));
    } else if (element == E_NAME) {
        m_statistic.setAreaName(m_text);
    } else if (element == E_VALUE) {
        m_statistic.setAreaValue(m_text.empty() ? 0 : toUInt32(m_text));
    } else if (element == E_COUNT) {
        m_statistic.setNumHits(toUInt32(m_text));
    } else if (startsWith(name, TIME_PREFIX)) {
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
            times.total = toInt64(m_text);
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
                times.*member.member = toInt64(m_text);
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
        values.average = valueStatistic(m_text);
    else if (endsWith(name, VALUE_MIN_SUFFIX))
        values.min = valueStatistic(m_text);
    else if (endsWith(name, VALUE_MAX_SUFFIX))
        values.max = valueStatistic(m_text);
    else if (endsWith(name, VALUE_MIN_AT_SUFFIX))
        values.timeOfMin = toInt64(m_text);
    else if (endsWith(name, VALUE_MAX_AT_SUFFIX))
        values.timeOfMax = toInt64(m_text);
    else
        return false;
    return true;
}

} // namespace velm
