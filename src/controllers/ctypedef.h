// A typedef of the program: the new name and the type it names.
#pragma once

#include <string>
#include <vector>

namespace velm {

class CTypedef {
public:
    CTypedef() = default;
    CTypedef(const std::string &typedefName, const std::string &typeName)
        : m_strTypedefName(typedefName), m_strTypeName(typeName)
    {
    }

    std::string getTypedefName() const { return m_strTypedefName; }
    std::string getTypeName() const { return m_strTypeName; }

private:
    std::string m_strTypedefName;
    std::string m_strTypeName;
};

typedef std::vector<CTypedef> TypedefVector;

}  // namespace velm
