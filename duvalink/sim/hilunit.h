// The hardware-in-the-loop unit of an IDE instance: its channel table and
// the information objects that DuvalinkHIL::GetInfo hands out. Each channel
// is a word of the target's peripheral region, so the program and scripts
// meet there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "duvalink.h"
#include "target/memory.h"

namespace duvasim {

struct HILChannel {
    std::string m_strName;
    std::string m_strQualifiedName;
    std::string m_strUnit;
    DWORD m_dwType = IHILChannel::mc_cit_DIN;
    DWORD m_dwFlags = IHILChannel::mc_fl_Available;
    // The channel's number among the channels of its type, in table order.
    DWORD m_dwIndex = 0;
    double m_dAMin = 0.0;
    double m_dAMax = 0.0;

    bool isAnalog() const { return m_dwType == IHILChannel::mc_cit_AIN || m_dwType == IHILChannel::mc_cit_AOUT; }
    bool isOutput() const { return m_dwType == IHILChannel::mc_cit_DOUT || m_dwType == IHILChannel::mc_cit_AOUT; }
    bool isAvailable() const { return (m_dwFlags & IHILChannel::mc_fl_Available) != 0; }
};

class HILInfoObject;

class HILUnit {
public:
    // The word of channel k is at FIRST_WORD + 4 k.
    static constexpr uint32_t FIRST_WORD = target::Memory::PERIPHERAL_BASE + 0x300;
    static constexpr DWORD MAX_CHANNELS =
        (target::Memory::PERIPHERAL_BASE + target::Memory::PERIPHERAL_SIZE - FIRST_WORD) / 4;

    // A new instance has the default unit (see the README).
    HILUnit();
    ~HILUnit();
    HILUnit(const HILUnit &) = delete;
    HILUnit &operator=(const HILUnit &) = delete;

    static std::vector<HILChannel> defaultChannels();

    bool isPresent() const { return m_isPresent; }
    // No HIL module from now on.
    void remove();
    // The channels in table order; their indexes are counted here.
    void setChannels(std::vector<HILChannel> channels);
    const std::vector<HILChannel> &channels() const { return m_channels; }

    // The position of the channel whose qualified name is path, else whose
    // name is path; -1 when none.
    int find(const std::string &path) const;
    static uint32_t address(size_t position) { return FIRST_WORD + 4 * static_cast<uint32_t>(position); }

    // An information object with a copy of the channels, owned here until
    // its last Release, so that one never given back is freed with the unit.
    IHILInfo *newInfo();
    size_t liveInfos() const { return m_infos.size(); }
    void dropInfo(const HILInfoObject *info);

private:
    bool m_isPresent = true;
    std::vector<HILChannel> m_channels;
    std::vector<std::unique_ptr<HILInfoObject>> m_infos;
};

}  // namespace duvasim
