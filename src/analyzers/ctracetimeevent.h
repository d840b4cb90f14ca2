// One trace sample: a recorded bus cycle or message with the items the
// export carried, flagged in its presence flags.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analyzers/cinlinevector.h"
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
    std::string getDasm() const { return m_dasm.str(); }
    std::string getFunc() const { return m_func.str(); }
    std::string getLabel() const { return m_label.str(); }
    std::string getSrc() const { return m_src.str(); }
    std::string getBusActivity() const { return m_busActivity.str(); }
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

#ifndef SWIG
    // A text only the XML export carries: copying it empty, as every binary
    // sample has it, costs a test of a pointer. (Kept from the wrapper generator,
    // which would warn about its assignments.)
    class CText {
    public:
        CText() = default;
        CText(const CText &other)
        {
            if (other.m_text && !other.m_text->empty())
                m_text = std::make_unique<std::string>(*other.m_text);
        }
        CText &operator=(const CText &other)
        {
            if (this != &other)
                *this = other.str();
            return *this;
        }
        CText &operator=(const std::string &text)
        {
            if (m_text)
                *m_text = text;
            else if (!text.empty())
                m_text = std::make_unique<std::string>(text);
            return *this;
        }
        const std::string &str() const { return m_text ? *m_text : none(); }
        void clear()
        {
            if (m_text)
                m_text->clear();
        }

    private:
        static const std::string &none()
        {
            static const std::string empty;
            return empty;
        }

        // Held apart, so that the sample stays small.
        std::unique_ptr<std::string> m_text;
    };
#endif

    // Names of AUX channels up to this length are kept in place, padded
    // with zeros, so that two compare as two pairs of numbers.
    static const size_t SHORT_AUX_NAME = 16;
    struct SAuxValue {
        char name[SHORT_AUX_NAME];
        uint8_t length;
        float value;
    };

    // Sets the channel's value and EAUXItem.
    void setAuxValue(std::string_view channelName, float value);
    // The same for a short name given padded as SAuxValue holds it.
    void setShortAuxValue(const char (&paddedName)[SHORT_AUX_NAME], size_t length, float value);
    // Calls visit(name, value) for each AUX channel in name order.
    template <class Visit>
    void forEachAuxValue(Visit visit) const;

    uint16_t m_presenceFlags;
    int64_t m_sampleIdx;
    uint16_t m_subSampleIdx;
    int64_t m_time;
    uint8_t m_traceSourceId;
    CInlineVector<ADDRESS_64, 2> m_addresses;
    CInlineVector<uint16_t, 4> m_memAreas;
    CInlineVector<uint32_t, 2> m_data;
    CInlineVector<BYTE, 16> m_busStatus;
    CInlineVector<DWORD, 8> m_onChipData;
    // Short names sorted as a std::string sorts them; longer ones apart.
    CInlineVector<SAuxValue, 4> m_auxValues;
    std::map<std::string, float> m_longAuxValues;
    CText m_dasm;
    CText m_func;
    CText m_label;
    CText m_src;
    CText m_busActivity;
};

typedef std::shared_ptr<CTraceTimeEvent> CTraceTimeEventSPtr;

} // namespace velm
