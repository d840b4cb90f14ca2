// A register's name and type as the IDE describes it.
#pragma once

#include <string>

#include "duvalink.h"

namespace velm {

class CRegisterInfo {
public:
    CRegisterInfo(const char *name, const SType &type) : m_strName(name != nullptr ? name : ""), m_type(type) {}
    CRegisterInfo(const CRegisterInfo &other) = default;

    std::string getName() const { return m_strName; }
    SType getType() const { return m_type; }

private:
    std::string m_strName;
    SType m_type;
};

}  // namespace velm
