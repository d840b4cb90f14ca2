// A typed value of the target: the connection library's type descriptor
// and 64-bit value, the value as text and an error flag. Reads and
// evaluations return it, writes take it; scripts build it to describe a
// value they want written. Copied by value.
#pragma once

#include <cstdint>
#include <string>

#include "duvalink.h"

namespace velm {

class CValueType {
public:
    enum EResultFormat : int { EDecimal = 0, EHex = 1, EChar = 2 };

    CValueType(const SType &type, const SValue &value);
    CValueType(const SType &type, const SValue &value, const std::string &text);
    CValueType(const SType &type, int64_t value);
    CValueType(const SType &type, uint64_t value);
    CValueType(const SType &type, float value);
    CValueType(const SType &type, double value);
    CValueType(int bitSize, int64_t value);
    CValueType(int bitSize, uint64_t value);
    explicit CValueType(float value);
    explicit CValueType(double value);
    CValueType(const SType &type, const CAddress &address);
    CValueType(const SType &type, const std::string &value);
    // An error value: the message is its text.
    explicit CValueType(const std::string &errorMessage);

    const SType &getType() const { return m_type; }
    const SValue &getValue() const { return m_value; }
    int getBitSize() const { return m_type.m_byBitSize; }
    bool isError() const { return m_isError; }
    bool isTypeUnsigned() { return m_type.m_byType == SType::tUnsigned; }
    bool isTypeSigned() { return m_type.m_byType == SType::tSigned; }
    bool isTypeFloat() { return m_type.m_byType == SType::tFloat; }
    bool isTypeAddress() { return m_type.m_byType == SType::tAddress; }
    bool isTypeCompound() { return m_type.m_byType == SType::tCompound; }

    std::string getResult() const { return m_strText; }
    std::string getResult(EResultFormat format) const;

    int getInt() const;
    int64_t getLong() const;
    float getFloat() const;
    double getDouble() const;
    CAddress getAddress() const;

private:
    void storeInteger(uint64_t value);
    // The text form of the value (integers and floats; other kinds: the text held).
    std::string textOf(bool isHex, bool isNumericByte) const;

    SType m_type;
    SValue m_value;
    std::string m_strText;
    bool m_isError;
};

}  // namespace velm
