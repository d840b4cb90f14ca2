// A type of the program: its name and the library's extended descriptor.
#pragma once

#include <string>
#include <vector>

#include "duvalink.h"

namespace velm {

class CType {
public:
    CType() = default;
    CType(const std::string &name, const solvane::SType2 *type) : m_strName(name)
    {
        if (type != nullptr) {
            m_type = *type;
        }
    }

    std::string getName() const { return m_strName; }
    solvane::SType2 getType() const { return m_type; }

private:
    std::string m_strName;
    solvane::SType2 m_type{};
};

typedef std::vector<CType> TypeVector;

}  // namespace velm
