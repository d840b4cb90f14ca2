/*
 * Holds one typed value from the program, with a text form, and converts it to strings and C++
 * numbers. Constructors check the type against the argument and store the value in the member that
 * fits its type and width; storeInteger does this for integers. getResult usually renders the text
 * afresh from the stored value through textOf, while the numeric getters pick the member by type
 * and width and throw for types they cannot convert. An object made from an error message carries
 * a flag and a compound type, so getResult returns the message and the numeric getters throw.
 */
#include "controllers/cvaluetype.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

namespace {

// The helpers below check on behalf of the constructors and report as them.
const char METHOD_CONSTRUCTOR[] = "velm::CValueType::CValueType";

// A constructor writes only the member its type calls for, so everything else has to start as zero
// bytes instead of indeterminate ones.
SValue zeroValue()
{
    SValue value;
    std::memset(&value, 0, sizeof(value));
    return value;
}

SType makeType(BYTE code, int bitSize)
{
    SType type;
    type.m_byType = code;
    type.m_byBitSize = static_cast<BYTE>(bitSize & 0xFF);
    return type;
}

template <class T>
std::string streamed(T value)
{
    // Uses the stream's default precision of six significant digits: 3.14159265 becomes "3.14159".
    std::ostringstream out;
    out << value;
    return out.str();
}

// An integer text as strtoul with base 0 reads it where unsigned long has
// 32 bits: a minus sign negates the number within those 32 bits ("-5" is
// 0xFFFFFFFB), and a number whose digits exceed 32 bits gives the largest
// 32-bit one, whatever its sign. A text without digits or with characters
// after the number is refused instead of read as 0.
uint32_t parseUnsigned32(const std::string &text)
{
    const char *start = text.c_str();
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise look like an overflow of this number.
    errno = 0;
    // Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10.
    const unsigned long long parsed = std::strtoull(start, &end, 0);
    if (end == start) {
        throw NumberFormatException("Integer expected, no digits found: '" + text + "'", __FILE__, __LINE__,
                                    METHOD_CONSTRUCTOR);
    }
    if (*end != '\0') {
        throw NumberFormatException("Invalid characters after the number: '" + text + "'", __FILE__, __LINE__,
                                    METHOD_CONSTRUCTOR);
    }
    // strtoull has negated a signed number in 64 bits; the range is that of
    // the digits.
    const size_t signAt = text.find_first_not_of(" \t\n\v\f\r");
    const bool isNegative = signAt != std::string::npos && text[signAt] == '-';
    // Negating again in 64 bits recovers the digits: "-5" was read as 2^64 - 5 and gives 5 here.
    // Without this step every small negative number would look larger than 32 bits.
    const unsigned long long digits = isNegative ? 0ull - parsed : parsed;
    // Both "4294967296" and "-4294967296" end here and give 0xFFFFFFFF. errno covers digits that
    // exceed even 64 bits.
    if (errno == ERANGE || digits > 0xFFFFFFFFull) {
        return 0xFFFFFFFFu;
    }
    const uint32_t value = static_cast<uint32_t>(digits);
    // Unsigned subtraction wraps by definition, so 5 becomes 0xFFFFFFFB, and "-4294967295" becomes
    // 1.
    return isNegative ? 0u - value : value;
}

}  // namespace

CValueType::CValueType(const SType &type, const SValue &value)
    : m_type(type), m_value(value), m_isError(false)
{
    // The type and value are already set, as textOf needs. For types it does not render, such as
    // addresses and compounds, it returns the stored text, which is still empty at this point.
    m_strText = textOf(false, false);
}

// Takes the text as given and checks nothing. getResult shows that text only for types textOf does
// not render; numbers are printed from the value.
CValueType::CValueType(const SType &type, const SValue &value, const std::string &text)
    : m_type(type), m_value(value), m_strText(text), m_isError(false)
{
}

// The text is the full signed number, made before storeInteger cuts the value to the type's width.
// The cast keeps the bits, so -2 in 8 bits is stored as 0xFE.
CValueType::CValueType(const SType &type, int64_t value)
    : m_type(type), m_value(zeroValue()), m_strText(std::to_string(value)), m_isError(false)
{
    storeInteger(static_cast<uint64_t>(value));
}

CValueType::CValueType(const SType &type, uint64_t value)
    : m_type(type), m_value(zeroValue()), m_strText(std::to_string(value)), m_isError(false)
{
    storeInteger(value);
}

CValueType::CValueType(const SType &type, float value)
    : m_type(type), m_value(zeroValue()), m_isError(false)
{
    // A float argument needs a float type, but its bit size is not checked here, unlike in the
    // double form.
    if (type.m_byType != SType::tFloat) {
        throw VELM_EXC(IllegalArgumentException, "'value' parameter is given as float, but type is not float!")
            .addData("type.m_byType", static_cast<int>(type.m_byType));
    }
    // Floating-point values of both widths live in the double member; getFloat narrows it again.
    m_value.m_dValue = value;
    m_strText = streamed(value);
}

CValueType::CValueType(const SType &type, double value)
    : m_type(type), m_value(zeroValue()), m_isError(false)
{
    if (type.m_byType != SType::tFloat) {
        throw VELM_EXC(IllegalArgumentException, "'value' parameter is given as double, but type is not float!")
            .addData("type.m_byType", static_cast<int>(type.m_byType));
    }
    // A double is accepted only with a 64-bit type. Checking the type first means that an integer
    // type gets the other exception, whatever its width.
    if (type.m_byBitSize != 64) {
        VELM_THROW(IOException, "Invalid bit size for doubles (should be 64): " + std::to_string(type.m_byBitSize));
    }
    m_value.m_dValue = value;
    m_strText = streamed(value);
}

// Builds the type from the bit size alone: signed here, unsigned in the next overload. The
// argument's own type therefore decides how the value is printed later.
CValueType::CValueType(int bitSize, int64_t value)
    : m_type(makeType(SType::tSigned, bitSize)), m_value(zeroValue()), m_strText(std::to_string(value)),
      m_isError(false)
{
    storeInteger(static_cast<uint64_t>(value));
}

CValueType::CValueType(int bitSize, uint64_t value)
    : m_type(makeType(SType::tUnsigned, bitSize)), m_value(zeroValue()), m_strText(std::to_string(value)),
      m_isError(false)
{
    storeInteger(value);
}

CValueType::CValueType(float value)
    : m_type(makeType(SType::tFloat, 32)), m_value(zeroValue()), m_strText(streamed(value)), m_isError(false)
{
    m_value.m_dValue = value;
}

CValueType::CValueType(double value)
    : m_type(makeType(SType::tFloat, 64)), m_value(zeroValue()), m_strText(streamed(value)), m_isError(false)
{
    m_value.m_dValue = value;
}

CValueType::CValueType(const SType &type, const CAddress &address)
    : m_type(type), m_value(zeroValue()), m_isError(false)
{
    // The type is checked before the address is stored, because getAddress relies on the type
    // alone to know that the member is valid.
    if (type.m_byType != SType::tAddress) {
        VELM_THROW(IOException, "Invalid type for address: " + std::to_string(type.m_byType));
    }
    m_value.m_aAddress = address;
    std::ostringstream text;
    // std::dec ends the hex output, or the area would print in hex as well. The process is cast so
    // that it prints as a number. Address 0x1000, area 2 and process 1 give "Address: 1000",
    // "Area: 2" and "Process: 1" on separate lines.
    text << "Address: " << std::hex << address.m_aAddress << std::dec << "\nArea: " << address.m_iArea
         << "\nProcess: " << static_cast<int>(address.m_byProcess);
    m_strText = text.str();
}

// The text is kept exactly as passed, yet getResult prints the parsed number: "0x10" with 16 bits
// comes back as "16".
CValueType::CValueType(const SType &type, const std::string &value)
    : m_type(type), m_value(zeroValue()), m_strText(value), m_isError(false)
{
    if (type.m_byType != SType::tUnsigned) {
        VELM_THROW(IllegalArgumentException,
                   "Only unsigned types are supported in strings! (type.m_byType != SType::tUnsigned)");
    }
    const int bits = type.m_byBitSize;
    if (bits <= 16) {
        // Parsed as 32 bits and then cut to 16, so "70000" is stored as 4464.
        m_value.m_wValue = static_cast<uint16_t>(parseUnsigned32(value));
    } else if (bits <= 32) {
        m_value.m_dwValue = parseUnsigned32(value);
    } else if (bits <= 64) {
        // Wider types use a different parser, so the rules of parseUnsigned32 for signs, overflow
        // and stray characters do not carry over to them.
        m_value.m_llValue = CUtil::aOrHex2l(value);
    } else {
        VELM_THROW(IOException, "Invalid bit size for unsigned integral value: " + std::to_string(bits));
    }
}

// The compound type makes getInt, getLong, getFloat, getDouble and getAddress throw, so an error
// cannot be mistaken for a number.
CValueType::CValueType(const std::string &errorMessage)
    : m_type(makeType(SType::tCompound, 0)), m_value(zeroValue()), m_strText(errorMessage), m_isError(true)
{
}

// Reads m_type, so the constructors must have set it before calling this. It throws from within a
// constructor, so no object comes into being with a type that is not an integer.
void CValueType::storeInteger(uint64_t value)
{
    if (m_type.m_byType != SType::tUnsigned && m_type.m_byType != SType::tSigned) {
        throw IOException("Invalid type for integral value: " + std::to_string(m_type.m_byType), __FILE__, __LINE__,
                          METHOD_CONSTRUCTOR);
    }
    const int bits = m_type.m_byBitSize;
    if (bits <= 8) {
        // Higher bits are dropped without an error: 300 in 8 bits is stored as 44. The wider
        // branches cut in the same way.
        m_value.m_byValue = static_cast<uint8_t>(value);
    } else if (bits <= 16) {
        m_value.m_wValue = static_cast<uint16_t>(value);
    } else if (bits <= 32) {
        m_value.m_dwValue = static_cast<uint32_t>(value);
    } else if (bits <= 64) {
        m_value.m_qwValue = value;
    } else {
        throw IOException("Invalid bit size for integral value: " + std::to_string(bits), __FILE__, __LINE__,
                          METHOD_CONSTRUCTOR);
    }
}

// isNumericByte matters only for 8-bit integers, which otherwise print as characters where they
// can. Hex output has no "0x" prefix.
std::string CValueType::textOf(bool isHex, bool isNumericByte) const
{
    std::ostringstream out;
    if (isHex) {
        out << std::hex;
    }
    const int bits = m_type.m_byBitSize;
    switch (m_type.m_byType) {
    case SType::tUnsigned:
        if (bits == 8) {
            const uint8_t byte = m_value.m_byValue;
            // From 32 to 127 the byte prints as its character, so 65 gives "A". A value such as 10
            // or 200 prints as a number.
            if (!isNumericByte && byte >= 32 && byte <= 127) {
                out << static_cast<char>(byte);
            } else {
                // Streaming the byte itself would write a character, hence the cast.
                out << static_cast<unsigned>(byte);
            }
        } else if (bits == 16) {
            out << m_value.m_wValue;
        } else if (bits == 32) {
            out << m_value.m_dwValue;
        } else {
            out << m_value.m_qwValue;
        }
        break;
    case SType::tSigned:
        if (bits == 8) {
            const int8_t byte = m_value.m_cValue;
            // Negative bytes are below 32 too, so -5 prints as a number and not as a character.
            if (isNumericByte || byte < 32) {
                out << static_cast<int>(byte);
            } else {
                out << static_cast<char>(byte);
            }
        } else if (bits == 16) {
            out << m_value.m_sValue;
        } else if (bits == 32) {
            out << m_value.m_iValue;
        } else {
            out << m_value.m_llValue;
        }
        break;
    case SType::tFloat:
        // Floats have no hex form here; they print in decimal in every format.
        out << std::dec << m_value.m_dValue;
        break;
    default:
        return m_strText;
    }
    return out.str();
}

// An 8-bit value of 65 gives "41" for EHex, "65" for EDecimal and "A" for any other format.
std::string CValueType::getResult(EResultFormat format) const
{
    if (m_isError) {
        return m_strText;
    }
    const bool isNumberFormat = format == EDecimal || format == EHex;
    if (isNumberFormat && m_type.m_byBitSize == 8) {
        // An 8-bit type that is not an integer has no numeric form to switch to, so its stored
        // text is returned.
        if (m_type.m_byType != SType::tUnsigned && m_type.m_byType != SType::tSigned) {
            return m_strText;
        }
        return textOf(format == EHex, true);
    }
    return textOf(format == EHex, false);
}

// Unsigned values are chosen by range and signed ones by exact width, so an unsigned 24-bit value
// is returned while a signed one of that width throws.
int CValueType::getInt() const
{
    const int bits = m_type.m_byBitSize;
    switch (m_type.m_byType) {
    case SType::tUnsigned:
        if (bits <= 8) {
            return m_value.m_byValue;
        }
        if (bits <= 16) {
            return m_value.m_wValue;
        }
        if (bits <= 32) {
            // The upper half of the range turns negative: 0xFFFFFFFF is returned as -1. getLong
            // gives 4294967295 for the same value.
            return static_cast<int>(m_value.m_dwValue);
        }
        VELM_THROW(IOException, "Value has more than 32 bits. Use 'getLong()' instead!");
    case SType::tSigned:
        switch (bits) {
        case 8:
            return m_value.m_cValue;
        case 16:
            return m_value.m_sValue;
        case 32:
            return m_value.m_iValue;
        case 64:
            VELM_THROW(IOException, "Value has 64 bits. Use 'getLong()' instead!");
        default:
            VELM_THROW(IOException, "Bit size not supported: " + std::to_string(bits));
        }
    case SType::tFloat:
        VELM_THROW(IOException, "Can not return float value from 'getInt()' method. Use 'getFloat()' instead!");
    case SType::tAddress:
        VELM_THROW(IOException, "Can not return address from 'getInt()' method. Use 'getAddress()' instead!");
    case SType::tCompound:
        VELM_THROW(IOException, "Compund data type not supported. Bit size = " + std::to_string(bits));
    default:
        VELM_THROW(IOException, "Unknown item type: " + std::to_string(m_type.m_byType));
    }
}

int64_t CValueType::getLong() const
{
    const int bits = m_type.m_byBitSize;
    switch (m_type.m_byType) {
    case SType::tUnsigned:
        if (bits < 32) {
            // Below 32 bits getInt can neither throw nor turn the value negative, so its result
            // widens unchanged.
            return getInt();
        }
        if (bits == 32) {
            return m_value.m_dwValue;
        }
        if (bits <= 64) {
            return m_value.m_llValue;
        }
        VELM_THROW(IOException, "Bit size not supported: " + std::to_string(bits));
    case SType::tSigned:
        switch (bits) {
        case 8:
            return m_value.m_cValue;
        case 16:
            // Each signed width has its own signed member, so the conversion to 64 bits extends
            // the sign: 0xFFFF in 16 bits is -1.
            return m_value.m_sValue;
        case 32:
            return m_value.m_iValue;
        case 64:
            return m_value.m_llValue;
        default:
            VELM_THROW(IOException, "Bit size not supported: " + std::to_string(bits));
        }
    case SType::tFloat:
        VELM_THROW(IOException, "Can not return float value from 'getLong()' method. Use 'getFloat()' instead!");
    case SType::tAddress:
        VELM_THROW(IOException, "Can not return address from 'getLong()' method. Use 'getAddress()' instead!");
    case SType::tCompound:
        VELM_THROW(IOException, "Compound data type not supported. Bit size = " + std::to_string(bits));
    default:
        VELM_THROW(IOException, "Unknown item type: " + std::to_string(m_type.m_byType));
    }
}

float CValueType::getFloat() const
{
    const int bits = m_type.m_byBitSize;
    switch (m_type.m_byType) {
    case SType::tUnsigned:
    case SType::tSigned:
        // Integers go through getLong, which also brings its exceptions for unsupported widths. A
        // float holds 24 significant bits, so 16777217 comes back as 16777216.
        return static_cast<float>(getLong());
    case SType::tFloat:
        // Wider floats are refused instead of silently losing precision; getDouble returns them in
        // full.
        if (bits <= 32) {
            return static_cast<float>(m_value.m_dValue);
        }
        VELM_THROW(IOException,
                   "Only 32 bit floats can be returned by 'getFloat()' method, use 'getDouble()' instead. Bit size = " +
                       std::to_string(bits));
    case SType::tAddress:
        VELM_THROW(IOException, "Can not return address from 'getFloat()' method. Use 'getAddress()' instead!");
    case SType::tCompound:
        VELM_THROW(IOException, "Compound data type not supported. Bit size = " + std::to_string(bits));
    default:
        VELM_THROW(IOException, "Unknown item type: " + std::to_string(m_type.m_byType));
    }
}

double CValueType::getDouble() const
{
    const int bits = m_type.m_byBitSize;
    switch (m_type.m_byType) {
    case SType::tUnsigned:
    case SType::tSigned:
        // Exact up to 2^53; above that a 64-bit integer may be rounded.
        return static_cast<double>(getLong());
    case SType::tFloat:
        // Needs no width check, since floats of either width are stored as double.
        return m_value.m_dValue;
    case SType::tAddress:
        VELM_THROW(IOException, "Can not return address from 'getDouble()' method. Use 'getAddress()' instead!");
    case SType::tCompound:
        VELM_THROW(IOException, "Compund data type not supported. Bit size = " + std::to_string(bits));
    default:
        VELM_THROW(IOException, "Unknown item type: " + std::to_string(m_type.m_byType));
    }
}

CAddress CValueType::getAddress() const
{
    if (m_type.m_byType != SType::tAddress) {
        VELM_THROW(IOException, "Data value is not address - check the expression! Type stored in CValueType is: " +
                                    std::to_string(m_type.m_byType));
    }
    return m_value.m_aAddress;
}

}  // namespace velm
