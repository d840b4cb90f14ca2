#include "analyzers/cprofilerbinaryparser.h"

#include <cstring>

#include "analyzers/cprofilerdata2.h"
#include "core/iexception.h"

namespace velm {

namespace {

const size_t RECORD_SIZE = 16;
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

CProfilerBinaryParser::CProfilerBinaryParser() : m_record{0, 0, 0}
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
}

void CProfilerBinaryParser::setData(const std::shared_ptr<CProfilerData2> &data)
{
    m_data = data;
}

bool CProfilerBinaryParser::parseNext()
{
    if (!m_stream.is_open())
        return false;
    unsigned char bytes[RECORD_SIZE];
    m_stream.read(reinterpret_cast<char *>(bytes), RECORD_SIZE);
    if (m_stream.eof())
        return false;
    if (!m_stream)
        VELM_THROW(IOException, "Can't read binary profiler time-line!");
    m_record.handle = littleEndian32(bytes);
    m_record.value = littleEndian32(bytes + 4);
    m_record.time = littleEndian64(bytes + 8);

    CProfilerData2SPtr data = m_data.lock();
    if (!data)
        VELM_THROW(IllegalStateException, "The binary profiler time-line has no data object to fill!");

    CProfilerTimeEvent event;
    areaHandle_t handle = m_record.handle;
    event.setEventType(CProfilerTimeEvent::handle2EventType(handle));
    event.setHandle(handle);
    if (!isCodeArea(CProfilerArea2::handle2AreaType(handle))) {
        const CProfilerArea2 area = data->getArea(CProfilerArea2::handle2AreaId(handle, 0));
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
