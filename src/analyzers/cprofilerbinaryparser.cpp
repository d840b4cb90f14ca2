/*
 * Decodes 16-byte time-line records into time events, either one at a time into the data object's
 * buffer or in batches into the caller's array. Both ways first make sure a whole record is in the
 * block, check that the data object still lives, drop the remembered areas if that object's areas
 * changed, and then decode. Remembered areas spare a map search for data and AUX handles seen
 * before. The data object must be set before the first record is parsed.
 */
#include "analyzers/cprofilerbinaryparser.h"

#include <cstring>

#include "analyzers/cprofilerdata2.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char *const F32_VALUE_TYPE = "F32";
const char *const MSG_NO_DATA_OBJECT = "The binary profiler time-line has no data object to fill!";

// Joining the bytes by shifts makes the result independent of the host's byte order and of the
// pointer's alignment: 78 56 34 12 gives 0x12345678. Each byte is widened to unsigned first,
// because a promoted int shifted by 24 could run into its sign bit.
uint32_t littleEndian32(const unsigned char *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

int64_t littleEndian64(const unsigned char *bytes)
{
    const uint64_t low = littleEndian32(bytes);
    // Held in 64 bits before the shift below, since a 32-bit value cannot be shifted by 32.
    const uint64_t high = littleEndian32(bytes + 4);
    return static_cast<int64_t>(low | high << 32);
}

float floatFromBits(uint32_t bits)
{
    float value;
    // Copying the bits reinterprets them without breaking the aliasing rules: 0x3F800000 becomes
    // 1.0f.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const uint32_t EVENT_KIND_MASK = 3u << 24;
// Bits 31 to 29 of a handle: code, data, AUX; a higher class is refused.
const uint32_t CLASS_SHIFT = 29;
const uint32_t CODE_CLASS = 0;
const uint32_t LAST_CLASS = 2;

// Indexed by bits 25 and 24 of a code handle, so the order of the entries matters: 0x03000005
// gives index 3, an enter event of handle 5.
const CProfilerTimeEvent::EEventType CODE_EVENTS[] = {CProfilerTimeEvent::EEvExit, CProfilerTimeEvent::EEvSuspend,
                                                      CProfilerTimeEvent::EEvResume, CProfilerTimeEvent::EEvEnter};
const uint32_t EVENT_KIND_SHIFT = 24;

bool isFloatArea(const CProfilerArea2 &area)
{
    const std::string &type = area.getValueType();
    // The length is tested first, so that memcmp does not read past a shorter text.
    return type.size() == 3 && std::memcmp(type.data(), F32_VALUE_TYPE, 3) == 0;
}

} // namespace

CProfilerBinaryParser::CProfilerBinaryParser()
    : m_dataPointer(nullptr), m_knownAreas(), m_knownAreasVersion(0), m_position(0), m_filled(0)
{
}

bool CProfilerBinaryParser::open(const std::string &fileName)
{
    // Bytes left in the block from an earlier file would otherwise be decoded as the start of the
    // new one.
    close();
    return m_file.open(fileName);
}

void CProfilerBinaryParser::close()
{
    m_file.close();
    m_block.clear();
    m_position = 0;
    m_filled = 0;
}

void CProfilerBinaryParser::setData(const std::shared_ptr<CProfilerData2> &data)
{
    m_data = data;
    m_dataPointer = data.get();
    // Areas remembered from another data object must not answer for this one, even when both
    // objects have the same version count.
    m_knownAreas.fill(SKnownArea());
    m_knownAreasVersion = data ? data->m_areasVersion : 0;
}

const CProfilerBinaryParser::SKnownArea *CProfilerBinaryParser::learnArea(areaHandle_t handle)
{
    const areaHandle_t areaId = CProfilerArea2::handle2AreaId(handle, 0);
    const ProfilerAreasHandleMap &areas = m_dataPointer->getAreasMap(CProfilerArea2::handle2AreaType(areaId));
    ProfilerAreasHandleMap::const_iterator found = areas.find(areaId);
    if (found == areas.end())
        return nullptr;
    // Handles that differ by a multiple of 64 share an entry, and the later one replaces the
    // earlier: 0x20000001 and 0x20000041 both use entry 1. The entry is touched only once the area
    // is found, so a failed lookup leaves its old content usable.
    SKnownArea &known = m_knownAreas[handle % KNOWN_AREAS];
    known.handle = handle;
    known.isFloat = isFloatArea(found->second);
    // The event keeps as much of the unit as it can hold.
    const std::string &unit = found->second.getValueUnit();
    const size_t length =
        unit.size() < CProfilerTimeEvent::MAX_UNIT_LENGTH ? unit.size() : CProfilerTimeEvent::MAX_UNIT_LENGTH;
    // The array is one longer than the longest copy, so clearing it first leaves a terminating
    // zero.
    std::memset(known.unit, 0, sizeof known.unit);
    std::memcpy(known.unit, unit.data(), length);
    return &known;
}

bool CProfilerBinaryParser::fillBlock()
{
    if (m_block.empty())
        m_block.resize(BLOCK_SIZE);
    // A record cut by the end of the block is joined here: with 6 bytes left over, the next 10
    // read complete it. Moving them overwrites records already delivered, so unread cannot reach
    // back past a refill.
    const size_t left = m_filled - m_position;
    std::memmove(m_block.data(), m_block.data() + m_position, left);
    m_position = 0;
    m_filled = left;
    if (m_file.isAtEnd())
        return false;
    m_filled += m_file.read(m_block.data() + left, BLOCK_SIZE - left);
    if (m_file.error() != 0)
        VELM_THROW(IOException, "Can't read binary profiler time-line!");
    return m_filled >= RECORD_SIZE;
}

bool CProfilerBinaryParser::hasRecord()
{
    if (!m_file.isOpen())
        return false;
    // A short last record counts as the end of the file.
    return m_filled - m_position >= RECORD_SIZE || fillBlock();
}

void CProfilerBinaryParser::syncKnownAreas()
{
    if (m_knownAreasVersion != m_dataPointer->m_areasVersion) {
        m_knownAreas.fill(SKnownArea());
        m_knownAreasVersion = m_dataPointer->m_areasVersion;
    }
}

inline bool CProfilerBinaryParser::decode(const unsigned char *bytes, CProfilerTimeEvent &event)
{
    const uint32_t rawHandle = littleEndian32(bytes);
    // The event bits of a data or AUX handle do not make it another area.
    const areaHandle_t handle = rawHandle & ~EVENT_KIND_MASK;
    const SKnownArea *area = nullptr;
    if (rawHandle >> CLASS_SHIFT != CODE_CLASS) {
        // Data and AUX handles are never 0, the mark of a free entry; a
        // handle of an invalid class is never known.
        area = &m_knownAreas[handle % KNOWN_AREAS];
        // This one comparison covers a free entry, an entry taken by another handle and an invalid
        // class.
        if (area->handle != handle) {
            if (rawHandle >> CLASS_SHIFT > LAST_CLASS)
                return false;
            area = learnArea(handle);
            if (area == nullptr)
                return false;
        }
    }
    // Field by field into its place, in the order of the fields so that
    // neighbouring constants are stored together: an event made aside and
    // copied would be read back whole while its fields are still being
    // written.
    event.m_handle = handle;
    if (area == nullptr) {
        // Bytes 4 to 7 of the record are not used for a code event.
        event.m_eventType = CODE_EVENTS[(rawHandle & EVENT_KIND_MASK) >> EVENT_KIND_SHIFT];
        event.m_value = 0;
        std::memset(event.m_unit, 0, sizeof event.m_unit);
        event.m_floatValue = 0.0;
    } else if (area->isFloat) {
        event.m_eventType = CProfilerTimeEvent::EEvWrite;
        event.m_value = 0;
        // Copies the full size of the event's field, so the remembered unit must not be shorter
        // than that field.
        std::memcpy(event.m_unit, area->unit, sizeof event.m_unit);
        event.m_floatValue = floatFromBits(littleEndian32(bytes + 4));
    } else {
        event.m_eventType = CProfilerTimeEvent::EEvWrite;
        event.m_value = littleEndian32(bytes + 4);
        std::memset(event.m_unit, 0, sizeof event.m_unit);
        event.m_floatValue = 0.0;
    }
    event.m_time = littleEndian64(bytes + 8);
    event.m_eventSource = -1;
    return true;
}

void CProfilerBinaryParser::throwRecordFailure(const unsigned char *bytes)
{
    const uint32_t rawHandle = littleEndian32(bytes);
    // The lookups by handle report an invalid class or a missing area.
    const areaHandle_t handle = rawHandle & ~EVENT_KIND_MASK;
    CProfilerArea2::handle2AreaType(rawHandle);
    m_dataPointer->getArea(CProfilerArea2::handle2AreaId(handle, 0));
    // Keeps the promise not to return, should neither lookup above throw.
    VELM_THROW(IllegalStateException, "A profiler time-line record could not be read!");
}

bool CProfilerBinaryParser::parseNext()
{
    if (!hasRecord())
        return false;
    if (m_dataPointer == nullptr || m_data.expired())
        VELM_THROW(IllegalStateException, MSG_NO_DATA_OBJECT);
    syncKnownAreas();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(m_block.data() + m_position);
    // Stepping over the record before decoding it means that a caller who catches the failure goes
    // on with the next one. The pointer taken above stays good, as only a refill moves the bytes.
    m_position += RECORD_SIZE;
    CProfilerTimeEvent event;
    if (!decode(bytes, event))
        throwRecordFailure(bytes);
    m_dataPointer->pushTimeEvent(event);
    return true;
}

size_t CProfilerBinaryParser::parseBlock(CProfilerTimeEvent *events, size_t capacity)
{
    if (capacity == 0 || !hasRecord())
        return 0;
    if (m_dataPointer == nullptr || m_data.expired())
        VELM_THROW(IllegalStateException, MSG_NO_DATA_OBJECT);
    syncKnownAreas();
    // Whole records only: 40 bytes left give 2, and the last 8 wait for the next refill.
    const size_t available = (m_filled - m_position) / RECORD_SIZE;
    const size_t count = available < capacity ? available : capacity;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(m_block.data() + m_position);
    size_t decoded = 0;
    while (decoded < count && decode(bytes + decoded * RECORD_SIZE, events[decoded]))
        ++decoded;
    // The count is at least 1 here, so nothing decoded means the first record failed. If the third
    // record fails instead, 2 are returned and the next call starts at the failing one.
    if (decoded == 0) {
        m_position += RECORD_SIZE;
        throwRecordFailure(bytes);
    }
    m_position += decoded * RECORD_SIZE;
    return decoded;
}

void CProfilerBinaryParser::unread(size_t count)
{
    // The position is unsigned and unchecked: count must not exceed what the last parseBlock
    // returned, and no other parse call may come between.
    m_position -= count * RECORD_SIZE;
}

} // namespace velm
