#include "analyzers/ctracetimeevent.h"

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
    busStatus = m_busStatus;
}

void CTraceTimeEvent::getOnChipData(DWordVector &onChipData) const
{
    onChipData = m_onChipData;
}

void CTraceTimeEvent::getAuxChannels(StrVector &channels) const
{
    channels.clear();
    for (const auto &entry : m_auxData)
        channels.push_back(entry.first);
}

float CTraceTimeEvent::getAuxData(const std::string &channelName) const
{
    const auto found = m_auxData.find(channelName);
    if (found == m_auxData.end())
        throw VELM_EXC(IllegalArgumentException, MSG_NO_AUX_VALUE).addData("channelName", channelName);
    return found->second;
}

void CTraceTimeEvent::setAuxData(const std::string &channelName, float value)
{
    m_auxData[channelName] = value;
    m_presenceFlags |= CTraceBinExportFormat::EAUXItem;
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
    m_auxData.clear();
    m_dasm.clear();
    m_func.clear();
    m_label.clear();
    m_src.clear();
    m_busActivity.clear();
}

std::string CTraceTimeEvent::toString() const
{
    std::ostringstream text;
    text << "CTraceTimeEvent:";
    text << "\n  sampleIdx.subsampleIdx: " << m_sampleIdx << "." << m_subSampleIdx;
    text << "\n  time: " << m_time;
    text << "\n  traceSourceId: " << static_cast<unsigned>(m_traceSourceId);
    text << "\n  address[0]: " << (m_addresses.empty() ? NO_VALUE : CUtil::ul2hex(m_addresses[0]));
    text << "\n  memArea[0]: " << (m_memAreas.empty() ? NO_VALUE : CUtil::u2hex(m_memAreas[0]));
    text << "\n  data[0]: " << (m_data.empty() ? NO_VALUE : CUtil::u2hex(m_data[0]));
    text << "\n  busStatus[0]: " << (m_busStatus.empty() ? NO_VALUE : CUtil::u2hex(m_busStatus[0]));
    text << "\n  dasm: " << textOrNone(m_dasm);
    text << "\n  function: " << textOrNone(m_func);
    text << "\n  label: " << textOrNone(m_label);
    text << "\n  srcLine: " << textOrNone(m_src);
    text << "\n  busActivity: " << textOrNone(m_busActivity);
    if (!m_onChipData.empty()) {
        text << "\n  onChipData:\n    ";
        for (DWORD value : m_onChipData)
            text << CUtil::u2hex(value) << " ";
    }
    if (!m_auxData.empty()) {
        text << "\n  auxData:\n    ";
        for (const auto &entry : m_auxData)
            text << "    " << entry.first << ": " << entry.second;
    }
    return text.str();
}

} // namespace velm
