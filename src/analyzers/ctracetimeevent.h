// One trace sample: a recorded bus cycle or message with the items the
// export carried, flagged in its presence flags.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/ctraceformatbase.h"
#include "core/cutil.h"

namespace velm {

class CTraceBinaryParser;
class CTraceSAXContentHandler;

class CTraceTimeEvent {
public:
    CTraceTimeEvent();

    bool isTraceItem(CTraceBinExportFormat::EPresenceFlags item) const;
    int64_t getSampleIndex() const { return m_sampleIdx; }
    uint16_t getSubSampleIndex() const { return m_subSampleIdx; }
    int64_t getTime() const { return m_time; }
    uint8_t getTraceSourceId() const { return m_traceSourceId; }
    // The value of that bus.
    ADDRESS_64 getAddress(int busIdx) const;
    uint16_t getMemArea(int busIdx) const;
    uint32_t getData(int busIdx) const;
    // Replace the vector's contents with the sample's.
    void getBusStatus(ByteVector &busStatus) const;
    void getOnChipData(DWordVector &onChipData) const;
    std::string getDasm() const { return m_dasm; }
    std::string getFunc() const { return m_func; }
    std::string getLabel() const { return m_label; }
    std::string getSrc() const { return m_src; }
    std::string getBusActivity() const { return m_busActivity; }
    // Clears the vector, then appends the channel names in name order.
    void getAuxChannels(StrVector &channels) const;
    float getAuxData(const std::string &channelName) const;
    // Sets the channel's value and EAUXItem.
    void setAuxData(const std::string &channelName, float value);

    // Back to a new record's state, keeping the vectors' capacity.
    void reset();

    std::string toString() const;

private:
    // The readers fill the fields directly.
    friend class CTraceBinaryParser;
    friend class CTraceSAXContentHandler;

    uint16_t m_presenceFlags;
    int64_t m_sampleIdx;
    uint16_t m_subSampleIdx;
    int64_t m_time;
    uint8_t m_traceSourceId;
    std::vector<ADDRESS_64> m_addresses;
    std::vector<uint16_t> m_memAreas;
    std::vector<uint32_t> m_data;
    ByteVector m_busStatus;
    DWordVector m_onChipData;
    std::map<std::string, float> m_auxData;
    std::string m_dasm;
    std::string m_func;
    std::string m_label;
    std::string m_src;
    std::string m_busActivity;
};

typedef std::shared_ptr<CTraceTimeEvent> CTraceTimeEventSPtr;

} // namespace velm
