// One channel of the hardware-in-the-loop unit as the IDE describes it:
// name, type, index, availability, unit, qualified name and analog range.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace velm {

class CHILChannel {
public:
    // IHILChannel::mc_fl_Available of the connection library.
    static constexpr DWORD FLAG_AVAILABLE = 0x80000000;

    CHILChannel() = default;
    CHILChannel(const std::string &name, DWORD type, DWORD index, DWORD flags)
        : m_strName(name), m_dwFlags(flags), m_dwType(type), m_dwIndex(index)
    {
    }

    std::string getName() const { return m_strName; }
    bool isAvailable() const { return (m_dwFlags & FLAG_AVAILABLE) != 0; }
    // IHILChannel::mc_cit_DIN 0, mc_cit_DOUT 1, mc_cit_AIN 2, mc_cit_AOUT 3.
    DWORD getType() const { return m_dwType; }
    DWORD getIndex() const { return m_dwIndex; }
    std::string getUnit() const { return m_strUnit; }
    std::string getQualifiedName() const { return m_strQualifiedName; }
    double getAMin() const { return m_dAMin; }
    double getAMax() const { return m_dAMax; }

    void setUnit(const std::string &unit) { m_strUnit = unit; }
    void setQualifiedName(const std::string &qualifiedName) { m_strQualifiedName = qualifiedName; }
    void setAMin(double value) { m_dAMin = value; }
    void setAMax(double value) { m_dAMax = value; }

private:
    std::string m_strName;
    DWORD m_dwFlags = 0;
    DWORD m_dwType = 0;
    DWORD m_dwIndex = 0;
    std::string m_strUnit;
    std::string m_strQualifiedName;
    double m_dAMin = 0.0;
    double m_dAMax = 0.0;
};

typedef std::shared_ptr<CHILChannel> SPHILChannel;
typedef std::vector<SPHILChannel> HILChannelVector;

}  // namespace velm
