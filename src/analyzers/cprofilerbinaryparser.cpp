#include "analyzers/cprofilerbinaryparser.h"

#include <cstring>

#include "analyzers/cprofilerdata2.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char *const F32_VALUE_TYPE = "F32";

uint32_t littleEndian32(const unsigned char *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

int64_t littleEndian64(const unsigned char *bytes)
{
    const uint64_t low = littleEndian32(bytes);
    const uint64_t high = littleEndian32(bytes + 4);
    return static_cast<int64_t>(low | high << 32);
}

float floatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const uint32_t EVENT_KIND_MASK = 3u << 24;
// Bits 31 to 29 of a handle: code, data, AUX; a higher class is refused.
const uint32_t CLASS_SHIFT = 29;
const uint32_t CODE_CLASS = 0;
const uint32_t LAST_CLASS = 2;

bool isFloatArea(const CProfilerArea2 &area)
{
    const std::string &type = area.getValueType();
    return type.size() == 3 && std::memcmp(type.data(), F32_VALUE_TYPE, 3) == 0;
}

} // namespace

CProfilerBinaryParser::CProfilerBinaryParser() : m_dataPointer(nullptr), m_knownAreas(), m_position(0), m_filled(0)
{
}

bool CProfilerBinaryParser::open(const std::string &fileName)
{
    close();
    m_stream.open(fileName.c_str(), std::ios::in | std::ios::binary);
    return !m_stream.fail() && !m_stream.bad();
}

void CProfilerBinaryParser::close()
{
    if (m_stream.is_open())
        m_stream.close();
    m_stream.clear();
    m_block.clear();
    m_position = 0;
    m_filled = 0;
}

void CProfilerBinaryParser::setData(const std::shared_ptr<CProfilerData2> &data)
{
    m_data = data;
    m_dataPointer = data.get();
    m_knownAreas.fill(SKnownArea{0, nullptr});
}

const CProfilerArea2 &CProfilerBinaryParser::findArea(areaHandle_t handle)
{
    // Data and AUX handles are never 0, the mark of a free entry.
    SKnownArea &known = m_knownAreas[handle % KNOWN_AREAS];
    if (known.handle == handle)
        return *known.area;
    const ProfilerAreasHandleMap &areas = m_dataPointer->getAreasMap(CProfilerArea2::handle2AreaType(handle));
    ProfilerAreasHandleMap::const_iterator found = areas.find(handle);
    if (found == areas.end()) {
        // The lookup by handle reports the missing area.
        m_unmappedArea = m_dataPointer->getArea(handle);
        return m_unmappedArea;
    }
    known = SKnownArea{handle, &found->second};
    return found->second;
}

bool CProfilerBinaryParser::fillBlock()
{
    if (m_block.empty())
        m_block.resize(BLOCK_SIZE);
    const size_t left = m_filled - m_position;
    std::memmove(m_block.data(), m_block.data() + m_position, left);
    m_position = 0;
    m_filled = left;
    if (m_stream.eof())
        return false;
    m_stream.read(m_block.data() + left, static_cast<std::streamsize>(BLOCK_SIZE - left));
    m_filled += static_cast<size_t>(m_stream.gcount());
    if (m_stream.bad() || (m_stream.fail() && !m_stream.eof()))
        VELM_THROW(IOException, "Can't read binary profiler time-line!");
    return m_filled >= RECORD_SIZE;
}

bool CProfilerBinaryParser::parseNext()
{
    if (!m_stream.is_open())
        return false;
    // A short last record counts as the end of the file.
    if (m_filled - m_position < RECORD_SIZE && !fillBlock())
        return false;
    if (m_dataPointer == nullptr || m_data.expired())
        VELM_THROW(IllegalStateException, "The binary profiler time-line has no data object to fill!");
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(m_block.data() + m_position);
    m_position += RECORD_SIZE;
    const uint32_t rawHandle = littleEndian32(bytes);
    const uint32_t value = littleEndian32(bytes + 4);
    const int64_t time = littleEndian64(bytes + 8);

    const uint32_t areaClass = rawHandle >> CLASS_SHIFT;
    if (areaClass > LAST_CLASS)
        CProfilerArea2::handle2AreaType(rawHandle); // throws the failure of an invalid class
    CProfilerTimeEvent event;
    areaHandle_t handle = rawHandle;
    if (areaClass == CODE_CLASS) {
        event.setEventType(CProfilerTimeEvent::handle2EventType(handle));
        event.setHandle(handle);
    } else {
        // The event bits of a data or AUX handle do not make it another area.
        handle &= ~EVENT_KIND_MASK;
        event.setEventType(CProfilerTimeEvent::EEvWrite);
        event.setHandle(handle);
        const CProfilerArea2 &area = findArea(CProfilerArea2::handle2AreaId(handle, 0));
        if (isFloatArea(area)) {
            event.setFloatValue(floatFromBits(value));
            event.setUnit(area.getValueUnit());
        } else {
            event.setValue(value);
        }
    }
    event.setTime(time);
    m_dataPointer->pushTimeEvent(event);
    return true;
}

} // namespace velm
