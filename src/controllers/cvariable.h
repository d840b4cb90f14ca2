// A variable of the program as the IDE describes it: names, type, size and,
// for composite values, its scope and address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "duvalink.h"

namespace velm {

// Keeps its own copies of all it is given and has getters but no setters, so a record changes
// after construction only when another is assigned to it; nothing passed in is checked or
// computed.
class CVariable {
public:
    CVariable() = default;
    // Leaves the array dimension and address at 0 and the scope empty, so a caller reading those
    // gets the defaults, not data.
    CVariable(const std::string &name, const std::string &qualifiedName, const std::string &type, uint64_t numBytes,
              solvane::IVariable::EType typeAsEnum)
        : m_strName(name), m_strQualifiedName(qualifiedName), m_strType(type), m_numBytes(numBytes),
          m_typeAsEnum(typeAsEnum)
    {
    }
    // The dimension comes before the byte count and both are uint64_t, so swapped arguments still
    // compile: 10, 40 gives getArrayDimension() 10 and getSize() 40.
    CVariable(const std::string &name, const std::string &qualifiedName, const std::string &type,
              uint64_t arrayDimension, uint64_t numBytes, solvane::IVariable::EType typeAsEnum,
              const std::string &scope, uint64_t address)
        : m_strName(name), m_strQualifiedName(qualifiedName), m_strType(type), m_arrayDimension(arrayDimension),
          m_numBytes(numBytes), m_typeAsEnum(typeAsEnum), m_strScope(scope), m_address(address)
    {
    }

    std::string getName() const { return m_strName; }
    std::string getQualifiedName() const { return m_strQualifiedName; }
    std::string getType() const { return m_strType; }
    uint64_t getArrayDimension() const { return m_arrayDimension; }
    uint64_t getNumBytes() const { return m_numBytes; }
    // Reads the same field as getNumBytes(): bytes, not elements.
    uint64_t getSize() const { return m_numBytes; }
    solvane::IVariable::EType getTypeAsEnum() const { return m_typeAsEnum; }
    std::string getScope() const { return m_strScope; }

private:
    std::string m_strName;
    std::string m_strQualifiedName;
    std::string m_strType;
    // The shorter constructor does not set this field; without the initializer it would be
    // indeterminate there.
    uint64_t m_arrayDimension = 0;
    uint64_t m_numBytes = 0;
    solvane::IVariable::EType m_typeAsEnum = solvane::IVariable::tSimple;
    std::string m_strScope;
    // Kept and copied with the record; scripts do not read it.
    uint64_t m_address = 0;
};

// Holds the records by value, so copying the vector copies their strings too.
typedef std::vector<CVariable> VariableVector;

}  // namespace velm
