// What the binary trace tests share: the bytes of generated binary trace
// exports, and a sample shown in one line with every item it carries.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "analyzers/ctraceformatbase.h"
#include "analyzers/ctracetimeevent.h"
#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {
namespace test {

// Little-endian fields appended one after the other.
class CTraceBytes {
public:
    CTraceBytes &u8(unsigned value) { return number(value, 1); }
    CTraceBytes &u16(unsigned value) { return number(value, 2); }
    CTraceBytes &u32(uint32_t value) { return number(value, 4); }
    CTraceBytes &u64(uint64_t value) { return number(value, 8); }
    CTraceBytes &f32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return u32(bits);
    }
    CTraceBytes &raw(const std::string &bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    // A version-2 header with the counts and flags it carries.
    CTraceBytes &header2(int numOfBuses, unsigned flags, int numMAUs, int numBusStatusBytes, int version = 2)
    {
        u8(static_cast<unsigned>(version)).u8(0).u8(static_cast<unsigned>(numOfBuses)).u16(flags);
        u8(static_cast<unsigned>(numMAUs)).u8(static_cast<unsigned>(numBusStatusBytes));
        return raw(std::string(10, '\x5A'));
    }
    // A sample of the default layout (flags 0x13F, one bus, four status
    // bytes): 38 bytes.
    CTraceBytes &defaultSample(int64_t index, int64_t time, uint32_t address, unsigned area, uint32_t data,
                               uint32_t busStatus)
    {
        u16(0x13F).u64(static_cast<uint64_t>(index)).u16(0).u64(static_cast<uint64_t>(time));
        return u64(address).u16(area).u32(data).u32(busStatus);
    }
    const std::string &str() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    CTraceBytes &number(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            m_bytes += static_cast<char>(value >> (8 * i));
        return *this;
    }

    std::string m_bytes;
};

const int DEFAULT_SAMPLE_SIZE = 38;

// The values of bus 0, 1, ... up to the first index the sample refuses,
// separated by commas; "-" when there is none.
template <class BusValue>
std::string busValues(BusValue value)
{
    std::string values;
    for (int bus = 0;; ++bus) {
        try {
            values += (bus == 0 ? "" : ",") + value(bus);
        } catch (const IndexOutOfBoundsException &) {
            return values.empty() ? "-" : values;
        }
    }
}

// "flags idx.sub t= src= a= m= d= bs= ocd= aux=" with the items the sample
// flags, bus values and bytes in hexadecimal.
inline std::string sampleLine(const CTraceTimeEvent &sample)
{
    typedef CTraceBinExportFormat F;
    std::ostringstream line;
    line << "#";
    const F::EPresenceFlags items[] = {F::EDataItem,        F::EAddressItem, F::EMemAreaItem, F::ETimeStampItem,
                                       F::EBusStatusItem,   F::ESampleIndexItem, F::EOCDItem,  F::EAUXItem,
                                       F::EPresenceFlagsItem, F::ETraceSourceIdItem};
    unsigned flags = 0;
    for (F::EPresenceFlags item : items)
        if (sample.isTraceItem(item))
            flags |= static_cast<unsigned>(item);
    line << CUtil::u2hex(flags);
    if (sample.isTraceItem(F::ESampleIndexItem))
        line << " " << sample.getSampleIndex() << "." << sample.getSubSampleIndex();
    if (sample.isTraceItem(F::ETimeStampItem))
        line << " t=" << sample.getTime();
    if (sample.isTraceItem(F::ETraceSourceIdItem))
        line << " src=" << static_cast<unsigned>(sample.getTraceSourceId());
    ByteVector busStatus;
    sample.getBusStatus(busStatus);
    DWordVector onChipData;
    sample.getOnChipData(onChipData);
    StrVector channels;
    sample.getAuxChannels(channels);
    if (sample.isTraceItem(F::EAddressItem))
        line << " a=" << busValues([&](int bus) { return CUtil::u2hex(sample.getAddress(bus)); });
    if (sample.isTraceItem(F::EMemAreaItem))
        line << " m=" << busValues([&](int bus) { return std::to_string(sample.getMemArea(bus)); });
    if (sample.isTraceItem(F::EDataItem))
        line << " d=" << busValues([&](int bus) { return CUtil::u2hex(sample.getData(bus)); });
    if (sample.isTraceItem(F::EBusStatusItem)) {
        line << " bs=";
        for (BYTE byte : busStatus)
            line << CUtil::u2hex(byte) << ".";
    }
    if (sample.isTraceItem(F::EOCDItem)) {
        line << " ocd=";
        for (DWORD value : onChipData)
            line << CUtil::u2hex(value) << ".";
    }
    for (const std::string &channel : channels)
        line << " " << channel << "=" << sample.getAuxData(channel);
    return line.str();
}

// An exception's data items as "key=value" separated by blanks, each
// occurrence of folder shown as "DIR".
inline std::string dataItems(const IException &e, const std::string &folder = std::string())
{
    std::istringstream lines(e.getData());
    std::string line;
    std::string items;
    while (std::getline(lines, line)) {
        const size_t keyStart = line.find("__");
        const size_t keyEnd = line.find("__: ", keyStart + 2);
        if (keyStart == std::string::npos || keyEnd == std::string::npos)
            continue;
        std::string value = line.substr(keyEnd + 4);
        if (!folder.empty() && value.compare(0, folder.size(), folder) == 0)
            value = "DIR" + value.substr(folder.size());
        items += (items.empty() ? "" : " ") + line.substr(keyStart + 2, keyEnd - keyStart - 2) + "=" + value;
    }
    return items;
}

} // namespace test
} // namespace velm
