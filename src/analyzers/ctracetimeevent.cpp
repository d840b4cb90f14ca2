/*
 * Stores the values of one trace sample and hands them out by bus index or by AUX channel name.
 * Each per-bus getter checks the index against its own vector and throws when it is out of range.
 * AUX values live in two sorted stores, split by name length at SHORT_AUX_NAME: an inline vector
 * and a map. Setting and looking up must split alike, or a stored value is not found;
 * forEachAuxValue merges both for the channel list and the text dump. reset() empties everything,
 * so that one object can take record after record.
 */
#include "analyzers/ctracetimeevent.h"

#include <cstring>
#include <sstream>

#include "core/iexception.h"

namespace velm {

namespace {

const char *const MSG_NO_AUX_VALUE = "There is no AUX value for the requested channel!";
const char *const MSG_BUS_INDEX_OUT_OF_RANGE = "Bus index out of range for this trace sample!";
const char *const NO_VALUE = "/";

std::string textOrNone(const std::string &text)
{
    return text.empty() ? NO_VALUE : text;
}

// A sample carries as many values as the export had buses; an index beyond
// them would read past the vector.
bool isBusIndex(size_t numOfValues, int busIdx)
{
    return busIdx >= 0 && static_cast<size_t>(busIdx) < numOfValues;
}

// A template because SAuxValue is private to CTraceTimeEvent: the type is deduced here, not named.
// The view points into the entry and is valid only while that entry stays in place. The length is
// needed because a name of 16 characters has no terminating zero.
template <class SAuxValue>
std::string_view nameOf(const SAuxValue &entry)
{
    return std::string_view(entry.name, entry.length);
}

// A name padded with zeros to 16 bytes, as two big-endian numbers and its
// length: compared as a tuple they sort as std::string sorts the name (a
// zero that pads sorts before any byte; the length settles a name that
// ends in zeros itself).
struct SNameKey {
    uint64_t high;
    uint64_t low;
    size_t length;
    bool operator==(const SNameKey &other) const
    {
        return high == other.high && low == other.low && length == other.length;
    }
    bool operator<(const SNameKey &other) const
    {
        if (high != other.high)
            return high < other.high;
        if (low != other.low)
            return low < other.low;
        // The names "a" and "a" plus a zero byte pad to the same 16 bytes; their lengths 1 and 2
        // keep them apart and in order.
        return length < other.length;
    }
};

// Reads exactly 8 bytes. The first ends in the top bits, so comparing two results compares the
// bytes from left to right: "ab" gives 0x6162000000000000, which is below 0x6200000000000000 for
// "b".
uint64_t bigEndian(const char *bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

SNameKey keyOf(const char *paddedName, size_t length)
{
    return SNameKey{bigEndian(paddedName), bigEndian(paddedName + 8), length};
}

} // namespace

CTraceTimeEvent::CTraceTimeEvent()
    : m_presenceFlags(0), m_sampleIdx(0), m_subSampleIdx(0), m_time(0), m_traceSourceId(0)
{
}

bool CTraceTimeEvent::isTraceItem(CTraceBinExportFormat::EPresenceFlags item) const
{
    return (m_presenceFlags & static_cast<int>(item)) != 0;
}

ADDRESS_64 CTraceTimeEvent::getAddress(int busIdx) const
{
    // The vectors are filled separately, so an index that is valid here may be out of range for
    // the memory areas or the data. With two addresses, 0 and 1 pass; -1 and 2 throw.
    if (!isBusIndex(m_addresses.size(), busIdx))
        throw VELM_EXC(IndexOutOfBoundsException, MSG_BUS_INDEX_OUT_OF_RANGE)
            .addData("busIndex", busIdx)
            .addData("numOfValues", static_cast<int64_t>(m_addresses.size()));
    return m_addresses[static_cast<size_t>(busIdx)];
}

uint16_t CTraceTimeEvent::getMemArea(int busIdx) const
{
    if (!isBusIndex(m_memAreas.size(), busIdx))
        throw VELM_EXC(IndexOutOfBoundsException, MSG_BUS_INDEX_OUT_OF_RANGE)
            .addData("busIndex", busIdx)
            .addData("numOfValues", static_cast<int64_t>(m_memAreas.size()));
    return m_memAreas[static_cast<size_t>(busIdx)];
}

uint32_t CTraceTimeEvent::getData(int busIdx) const
{
    if (!isBusIndex(m_data.size(), busIdx))
        throw VELM_EXC(IndexOutOfBoundsException, MSG_BUS_INDEX_OUT_OF_RANGE)
            .addData("busIndex", busIdx)
            .addData("numOfValues", static_cast<int64_t>(m_data.size()));
    return m_data[static_cast<size_t>(busIdx)];
}

void CTraceTimeEvent::getBusStatus(ByteVector &busStatus) const
{
    busStatus.assign(m_busStatus.begin(), m_busStatus.end());
}

void CTraceTimeEvent::getOnChipData(DWordVector &onChipData) const
{
    onChipData.assign(m_onChipData.begin(), m_onChipData.end());
}

template <class Visit>
void CTraceTimeEvent::forEachAuxValue(Visit visit) const
{
    // Both stores are sorted: merged, they give the one order of all names.
    const SAuxValue *shortValue = m_auxValues.begin();
    auto longValue = m_longAuxValues.begin();
    while (shortValue != m_auxValues.end() || longValue != m_longAuxValues.end()) {
        // The smaller front name goes first, and once one store is used up the other is drained.
        // There are no ties, as the setters keep names of up to 16 characters in one store and
        // longer ones in the other.
        if (shortValue != m_auxValues.end() &&
            (longValue == m_longAuxValues.end() || nameOf(*shortValue) < std::string_view(longValue->first))) {
            visit(nameOf(*shortValue), shortValue->value);
            ++shortValue;
        } else {
            visit(std::string_view(longValue->first), longValue->second);
            ++longValue;
        }
    }
}

void CTraceTimeEvent::getAuxChannels(StrVector &channels) const
{
    channels.clear();
    forEachAuxValue([&channels](std::string_view name, float) { channels.emplace_back(name); });
}

float CTraceTimeEvent::getAuxData(const std::string &channelName) const
{
    // The same split as in setAuxValue: a name of exactly 16 characters is searched in the inline
    // vector. A name missing from its store falls through to the exception.
    if (channelName.size() > SHORT_AUX_NAME) {
        const auto found = m_longAuxValues.find(channelName);
        if (found != m_longAuxValues.end())
            return found->second;
    } else {
        for (const SAuxValue &entry : m_auxValues)
            if (nameOf(entry) == channelName)
                return entry.value;
    }
    throw VELM_EXC(IllegalArgumentException, MSG_NO_AUX_VALUE).addData("channelName", channelName);
}

void CTraceTimeEvent::setAuxData(const std::string &channelName, float value)
{
    setAuxValue(channelName, value);
}

void CTraceTimeEvent::setAuxValue(std::string_view channelName, float value)
{
    if (channelName.size() > SHORT_AUX_NAME) {
        m_presenceFlags |= CTraceBinExportFormat::EAUXItem;
        m_longAuxValues[std::string(channelName)] = value;
        return;
    }
    // The zero fill matters: keyOf reads all 16 bytes, so leftover bytes would make equal names
    // differ. The branch above guarantees that the copy fits.
    char paddedName[SHORT_AUX_NAME] = {};
    std::memcpy(paddedName, channelName.data(), channelName.size());
    setShortAuxValue(paddedName, channelName.size(), value);
}

// The caller must pass zeros in every byte after length, and a length of at most SHORT_AUX_NAME.
// The walk keeps the vector sorted and free of duplicates: with "A" and "C" stored, "B" stops at
// position 1 and is inserted there, while a second "A" only overwrites its value.
void CTraceTimeEvent::setShortAuxValue(const char (&paddedName)[SHORT_AUX_NAME], size_t length, float value)
{
    m_presenceFlags |= CTraceBinExportFormat::EAUXItem;
    const SNameKey key = keyOf(paddedName, length);
    size_t position = 0;
    for (; position < m_auxValues.size(); ++position) {
        SAuxValue &entry = m_auxValues[position];
        const SNameKey other = keyOf(entry.name, entry.length);
        if (key == other) {
            entry.value = value;
            return;
        }
        // The first greater name marks the insertion point; as the entries are sorted, the name
        // cannot follow later.
        if (key < other)
            break;
    }
    SAuxValue entry;
    std::memcpy(entry.name, paddedName, SHORT_AUX_NAME);
    entry.length = static_cast<uint8_t>(length);
    entry.value = value;
    // When no stored name is greater, position equals the size and the entry is appended.
    m_auxValues.insert(position, entry);
}

void CTraceTimeEvent::reset()
{
    m_presenceFlags = 0;
    m_sampleIdx = 0;
    m_subSampleIdx = 0;
    m_time = 0;
    m_traceSourceId = 0;
    m_addresses.clear();
    m_memAreas.clear();
    m_data.clear();
    m_busStatus.clear();
    m_onChipData.clear();
    m_auxValues.clear();
    if (!m_longAuxValues.empty())
        m_longAuxValues.clear();
    // CText::clear empties a string it has already allocated and does not free it, so the next
    // record's text can reuse it.
    m_dasm.clear();
    m_func.clear();
    m_label.clear();
    m_src.clear();
    m_busActivity.clear();
}

// Shows only the first bus's value of each per-bus item, with "/" where there is none; the on-chip
// and AUX blocks are left out when empty.
std::string CTraceTimeEvent::toString() const
{
    std::ostringstream text;
    text << "CTraceTimeEvent:";
    text << "\n  sampleIdx.subsampleIdx: " << m_sampleIdx << "." << m_subSampleIdx;
    text << "\n  time: " << m_time;
    // Without the cast the stream would print the uint8_t as a character.
    text << "\n  traceSourceId: " << static_cast<unsigned>(m_traceSourceId);
    text << "\n  address[0]: " << (m_addresses.empty() ? NO_VALUE : CUtil::ul2hex(m_addresses[0]));
    text << "\n  memArea[0]: " << (m_memAreas.empty() ? NO_VALUE : CUtil::u2hex(m_memAreas[0]));
    text << "\n  data[0]: " << (m_data.empty() ? NO_VALUE : CUtil::u2hex(m_data[0]));
    text << "\n  busStatus[0]: " << (m_busStatus.empty() ? NO_VALUE : CUtil::u2hex(m_busStatus[0]));
    text << "\n  dasm: " << textOrNone(m_dasm.str());
    text << "\n  function: " << textOrNone(m_func.str());
    text << "\n  label: " << textOrNone(m_label.str());
    text << "\n  srcLine: " << textOrNone(m_src.str());
    text << "\n  busActivity: " << textOrNone(m_busActivity.str());
    if (!m_onChipData.empty()) {
        text << "\n  onChipData:\n    ";
        for (DWORD value : m_onChipData)
            text << CUtil::u2hex(value) << " ";
    }
    if (!m_auxValues.empty() || !m_longAuxValues.empty()) {
        text << "\n  auxData:\n    ";
        forEachAuxValue([&text](std::string_view name, float value) { text << "    " << name << ": " << value; });
    }
    return text.str();
}

} // namespace velm
