// The data-acquisition unit of one simulated core: its configured items,
// the sample buffer and the enables. While both enables are on and the CPU
// runs, the target stops its slices at each item's next sample time and the
// unit takes the samples there.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "duvalink.h"
#include "target/target.h"

namespace duvasim {

class HILUnit;

class DaqUnit final : public target::CycleListener {
public:
    static constexpr WORD MAX_ITEMS = 64;
    static constexpr DWORD BUFFER_SIZE = 65536;
    static constexpr DWORD TICK_NS = 1000;
    static constexpr BYTE MAX_ITEM_SIZE = 8;
    static constexpr BYTE MAX_PERIOD = 4;

    struct Item {
        BYTE m_byKind = DebugService_DAQ::kindMemory;
        BYTE m_byPeriod = 0;
        BYTE m_bySize = 0;
        BYTE m_byArea = 0;
        DWORD m_dwAddress = 0;
        bool m_isReversed = false;
    };

    DaqUnit() = default;
    DaqUnit(const DaqUnit &) = delete;
    DaqUnit &operator=(const DaqUnit &) = delete;

    // The target whose memory and time the unit samples, the HIL unit whose
    // inputs it reads, and the core it reports; the unit becomes the
    // target's cycle listener.
    void attach(target::Target &target, const HILUnit &hil, BYTE core);

    // Items, samples, overflow and loops go; the enables stay.
    void resetConfiguration();
    // The item's index, or false with the reason; the item learns whether
    // its bytes come reversed.
    bool add(Item &item, WORD &index, std::string &reason);
    // Up to max samples, oldest first; they leave the buffer.
    std::vector<DebugService_DAQ::SDAQ_Sample> take(DWORD max);

    DebugService_DAQ::SDAQ_Info info() const;
    DebugService_DAQ::SDAQ_Status status() const;
    BYTE core() const { return m_byCore; }

    void setGlobalEnable(bool isOn) { m_isGlobalEnabled = isOn; }
    void setCoreEnable(bool isOn) { m_isCoreEnabled = isOn; }

    // With a length, the samples of each later read report it, as a faulty
    // IDE might (0: their own); reversed, memory items added later answer
    // byte-order flag 1 and carry their bytes reversed, as on a big-endian target.
    void setQuirks(BYTE sampleLength, bool isReversed)
    {
        m_byFaultyLength = sampleLength;
        m_isReversing = isReversed;
    }
    BYTE faultyLength() const { return m_byFaultyLength; }

    // A sampling period's length in ticks.
    static uint64_t periodTicks(BYTE period);

    uint64_t nextCycle(uint64_t from) override;
    void onCycle(uint64_t cycle) override;

private:
    bool isSampling() const { return m_isGlobalEnabled && m_isCoreEnabled && !m_items.empty(); }
    uint64_t cyclesPerTick() const;
    uint64_t now() const;
    // The bytes of an item as they stand; false when they can not be read.
    bool sampleItem(const Item &item, BYTE *data, BYTE &length) const;
    DWORD dinBits(DWORD mask) const;
    bool ainWord(DWORD channel, uint32_t &word) const;

    target::Target *m_pTarget = nullptr;
    const HILUnit *m_pHIL = nullptr;
    BYTE m_byCore = 0;
    std::vector<Item> m_items;
    std::deque<DebugService_DAQ::SDAQ_Sample> m_samples;
    bool m_isGlobalEnabled = false;
    bool m_isCoreEnabled = false;
    bool m_isOverflow = false;
    DWORD m_dwLoops = 0;
    DWORD m_dwLastLoopTime = 0;
    uint64_t m_llLastLoopTick = 0;
    bool m_hasLooped = false;
    BYTE m_byFaultyLength = 0;
    bool m_isReversing = false;
};

}  // namespace duvasim
