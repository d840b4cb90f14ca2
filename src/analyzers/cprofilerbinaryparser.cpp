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

bool isCodeArea(CProfilerArea2::EAreaType areaType)
{
    return areaType == CProfilerArea2::EFunctions || areaType == CProfilerArea2::EFunctionLines;
}

} // namespace

CProfilerBinaryParser::CProfilerBinaryParser() : m_record{0, 0, 0}, m_position(0), m_filled(0)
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
    CProfilerData2SPtr data = m_data.lock();
    if (!data)
        VELM_THROW(IllegalStateException, "The binary profiler time-line has no data object to fill!");
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(m_block.data() + m_position);
    m_position += RECORD_SIZE;
    m_record.handle = littleEndian32(bytes);
    m_record.value = littleEndian32(bytes + 4);
    m_record.time = littleEndian64(bytes + 8);

    CProfilerTimeEvent event;
    areaHandle_t handle = m_record.handle;
    event.setEventType(CProfilerTimeEvent::handle2EventType(handle));
    event.setHandle(handle);
    if (!isCodeArea(CProfilerArea2::handle2AreaType(handle))) {
        const areaHandle_t areaId = CProfilerArea2::handle2AreaId(handle, 0);
        const ProfilerAreasHandleMap &areas = data->getAreasMap(CProfilerArea2::handle2AreaType(areaId));
        ProfilerAreasHandleMap::const_iterator found = areas.find(areaId);
        // The map is searched in place, as copying the area for every record
        // would cost more than the read; the lookup by handle reports a
        // missing area.
        CProfilerArea2 unmapped;
        if (found == areas.end())
            unmapped = data->getArea(areaId);
        const CProfilerArea2 &area = found != areas.end() ? found->second : unmapped;
        if (area.getValueType() == F32_VALUE_TYPE) {
            event.setFloatValue(floatFromBits(m_record.value));
            event.setUnit(area.getValueUnit());
        } else {
            event.setValue(m_record.value);
        }
    }
    event.setTime(m_record.time);
    data->pushTimeEvent(event);
    return true;
}

} // namespace velm
