/*
 * Samples configured items of a simulated target at fixed multiples of its cycle count and buffers
 * them until they are read. attach makes the unit the target's cycle listener; nextCycle then
 * names the next cycle at which an item is due, and onCycle takes the samples there through
 * sampleItem. Items enter through add and samples leave through take, while status reports the
 * loop and overflow state that onCycle keeps. Times are in ticks of TICK_NS, converted by
 * cyclesPerTick, so nextCycle and onCycle must use the same conversion.
 */
#include "daqunit.h"

#include <algorithm>
#include <cstring>

#include "hilunit.h"

namespace duvasim {

namespace {

// In ticks of 1000 ns these are 1 microsecond, 1, 10 and 100 milliseconds, and 1 second.
const uint64_t PERIOD_TICKS[DaqUnit::MAX_PERIOD + 1] = {1, 1000, 10000, 100000, 1000000};
const uint64_t NANOSECONDS_PER_SECOND = 1000000000;

// The channel of a type whose number among the channels of that type is index; -1 when none.
int channelOf(const HILUnit &hil, DWORD type, DWORD index)
{
    const std::vector<HILChannel> &channels = hil.channels();
    for (size_t i = 0; i < channels.size(); ++i) {
        if (channels[i].m_dwType == type && channels[i].m_dwIndex == index && channels[i].isAvailable()) {
            // The result is the position in the whole channel list, which HILUnit::address takes,
            // not the number within the type.
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

uint64_t DaqUnit::periodTicks(BYTE period)
{
    return PERIOD_TICKS[std::min<BYTE>(period, MAX_PERIOD)];
}

void DaqUnit::attach(target::Target &target, const HILUnit &hil, BYTE core)
{
    // Plain pointers: the unit owns neither object, so both must live as long as it samples them.
    m_pTarget = &target;
    m_pHIL = &hil;
    m_byCore = core;
    target.setCycleListener(this);
}

void DaqUnit::resetConfiguration()
{
    m_items.clear();
    m_samples.clear();
    m_isOverflow = false;
    m_dwLoops = 0;
    m_dwLastLoopTime = 0;
    m_llLastLoopTick = 0;
    // The next loop then counts as the first and reports a loop time of 0.
    m_hasLooped = false;
}

bool DaqUnit::add(Item &item, WORD &index, std::string &reason)
{
    using namespace DebugService_DAQ;
    if (m_items.size() >= MAX_ITEMS) {
        reason = "The data-acquisition unit holds 64 items already.";
        return false;
    }
    // This must precede the trial read below, whose buffers hold MAX_ITEM_SIZE bytes.
    if (item.m_bySize == 0 || item.m_bySize > MAX_ITEM_SIZE) {
        reason = "A data-acquisition item has 1 to 8 bytes.";
        return false;
    }
    if (item.m_byKind > kindAnalogMode || item.m_byPeriod > MAX_PERIOD) {
        reason = "A data-acquisition item's kind is 0 to 3 and its period 0 to 4.";
        return false;
    }
    if (item.m_byKind == kindMemory) {
        // A trial read shows whether the whole range can be read; its bytes are dropped.
        BYTE bytes[MAX_ITEM_SIZE];
        BYTE status[MAX_ITEM_SIZE];
        if (!target::Memory::isArea(item.m_byArea) || m_pTarget == nullptr ||
            !m_pTarget->memory().debugRead(item.m_dwAddress, item.m_bySize, bytes, status)) {
            reason = "No memory to sample at that address.";
            return false;
        }
    } else if (item.m_byKind != kindDigital) {
        // Both analog kinds need an existing input. A digital item's mask is not checked, because
        // dinBits reads a missing input as 0.
        if (m_pHIL == nullptr || channelOf(*m_pHIL, IHILChannel::mc_cit_AIN, item.m_dwAddress) < 0) {
            reason = "No such analog input.";
            return false;
        }
    }
    // Fixed for each item as it is added, so a later setQuirks does not change items already
    // configured.
    item.m_isReversed = m_isReversing && item.m_byKind == kindMemory;
    // The index is the position in m_items and stays valid until resetConfiguration, since items
    // are not removed singly.
    index = static_cast<WORD>(m_items.size());
    m_items.push_back(item);
    return true;
}

std::vector<DebugService_DAQ::SDAQ_Sample> DaqUnit::take(DWORD max)
{
    // Asking for 10 with 4 buffered gives 4; an empty buffer gives an empty vector.
    const size_t count = std::min<size_t>(max, m_samples.size());
    std::vector<DebugService_DAQ::SDAQ_Sample> taken(m_samples.begin(), m_samples.begin() + count);
    m_samples.erase(m_samples.begin(), m_samples.begin() + count);
    return taken;
}

DebugService_DAQ::SDAQ_Info DaqUnit::info() const
{
    DebugService_DAQ::SDAQ_Info answer = {};
    answer.m_wMaxItems = MAX_ITEMS;
    answer.m_wNumItems = static_cast<WORD>(m_items.size());
    answer.m_dwBufSize = BUFFER_SIZE;
    answer.m_dwTick_ns = TICK_NS;
    answer.m_byCoreID = m_byCore;
    answer.m_byMaxItemSize = MAX_ITEM_SIZE;
    return answer;
}

DebugService_DAQ::SDAQ_Status DaqUnit::status() const
{
    DebugService_DAQ::SDAQ_Status answer = {};
    answer.m_qwTime = now();
    answer.m_dwLastLoopTime = m_dwLastLoopTime;
    answer.m_dwNumSamplesAvailable = static_cast<DWORD>(m_samples.size());
    answer.m_dwNumLoops = m_dwLoops;
    // Reading the status does not clear the overflow; resetConfiguration does.
    answer.m_dwOverflow = m_isOverflow ? 1 : 0;
    answer.m_dwGlobalEnable = m_isGlobalEnabled ? 1 : 0;
    answer.m_dwCoreEnable = m_isCoreEnabled ? 1 : 0;
    return answer;
}

uint64_t DaqUnit::cyclesPerTick() const
{
    const uint64_t clock = m_pTarget != nullptr ? m_pTarget->clock() : target::Target::DEFAULT_CLOCK_HZ;
    // A 100 MHz clock gives 100000000 / 1000000 = 100 cycles. The lower bound of 1 keeps clocks
    // under 1 MHz from giving a divisor of 0.
    return std::max<uint64_t>(1, clock / (NANOSECONDS_PER_SECOND / TICK_NS));
}

uint64_t DaqUnit::now() const
{
    return m_pTarget != nullptr ? m_pTarget->cpu().cycles() / cyclesPerTick() : 0;
}

uint64_t DaqUnit::nextCycle(uint64_t from)
{
    if (!isSampling()) {
        return UINT64_MAX;
    }
    const uint64_t perTick = cyclesPerTick();
    // Rounds up to a whole tick, then below to a multiple of the period. With 100 cycles per tick,
    // cycle 250 becomes tick 3, and a period of 1000 ticks makes it due at tick 1000, cycle
    // 100000. A cycle already on a sample time returns itself.
    const uint64_t tick = (from + perTick - 1) / perTick;
    uint64_t due = UINT64_MAX;
    for (const Item &item : m_items) {
        const uint64_t period = periodTicks(item.m_byPeriod);
        due = std::min(due, (tick + period - 1) / period * period);
    }
    // A product that would not fit in 64 bits counts as no due time.
    return due > UINT64_MAX / perTick ? UINT64_MAX : due * perTick;
}

void DaqUnit::onCycle(uint64_t cycle)
{
    const uint64_t perTick = cyclesPerTick();
    if (!isSampling() || cycle % perTick != 0) {
        return;
    }
    const uint64_t tick = cycle / perTick;
    bool isLoop = false;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items[i];
        if (tick % periodTicks(item.m_byPeriod) != 0) {
            continue;
        }
        // Set before the read, so the loop counts even when the item can not be read or the buffer
        // is full.
        isLoop = true;
        DebugService_DAQ::SDAQ_Sample sample = {};
        if (!sampleItem(item, sample.m_abyData, sample.m_byLength)) {
            continue;
        }
        // A full buffer keeps its old samples and drops the new one.
        if (m_samples.size() >= BUFFER_SIZE) {
            m_isOverflow = true;
            continue;
        }
        sample.m_wIndex = static_cast<WORD>(i);
        sample.m_byCore = m_byCore;
        sample.m_qwTime = tick;
        m_samples.push_back(sample);
    }
    if (isLoop) {
        // The first loop has no predecessor, and a tick that is not later would make the unsigned
        // difference wrap; both give 0.
        m_dwLastLoopTime = m_hasLooped && tick > m_llLastLoopTick ? static_cast<DWORD>(tick - m_llLastLoopTick) : 0;
        m_llLastLoopTick = tick;
        m_hasLooped = true;
        ++m_dwLoops;
    }
}

bool DaqUnit::sampleItem(const Item &item, BYTE *data, BYTE &length) const
{
    switch (item.m_byKind) {
    case DebugService_DAQ::kindMemory: {
        BYTE status[MAX_ITEM_SIZE];
        length = item.m_bySize;
        if (!m_pTarget->memory().debugRead(item.m_dwAddress, item.m_bySize, data, status)) {
            return false;
        }
        if (item.m_isReversed) {
            std::reverse(data, data + length);
        }
        return true;
    }
    case DebugService_DAQ::kindDigital: {
        const DWORD bits = dinBits(item.m_dwAddress);
        // The inputs fill 4 bytes at most: an item of 8 bytes yields 4, one of 2 bytes yields 2.
        length = static_cast<BYTE>(std::min<size_t>(item.m_bySize, sizeof(bits)));
        std::memcpy(data, &bits, length);
        return true;
    }
    default: {
        uint32_t word = 0;
        if (!ainWord(item.m_dwAddress, word)) {
            return false;
        }
        // An analog sample has 4 bytes whatever size the item asked for.
        length = sizeof(word);
        std::memcpy(data, &word, sizeof(word));
        return true;
    }
    }
}

DWORD DaqUnit::dinBits(DWORD mask) const
{
    DWORD bits = 0;
    for (DWORD bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1u) == 0) {
            continue;
        }
        // Bit n of the mask selects digital input n and the result keeps that place: mask 0x5 with
        // input 0 on and input 2 off gives 0x1. A missing or unreadable input counts as off.
        const int position = channelOf(*m_pHIL, IHILChannel::mc_cit_DIN, bit);
        uint32_t word = 0;
        if (position >= 0 && m_pTarget->memory().load(HILUnit::address(static_cast<size_t>(position)), 4, word) ==
                                 target::ACCESS_OK &&
            word != 0) {
            bits |= 1u << bit;
        }
    }
    return bits;
}

bool DaqUnit::ainWord(DWORD channel, uint32_t &word) const
{
    const int position = channelOf(*m_pHIL, IHILChannel::mc_cit_AIN, channel);
    // The position is tested first, since -1 must not reach the address calculation.
    return position >= 0 &&
           m_pTarget->memory().load(HILUnit::address(static_cast<size_t>(position)), 4, word) == target::ACCESS_OK;
}

}  // namespace duvasim
