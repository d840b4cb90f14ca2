/*
 * Pins down how CValueType stores a number, an address or a text and how it converts them back.
 * The tests build values through its constructors, mostly from table rows, and compare the stored
 * bits, the text and the results of the get methods. A refusal is observed through the description
 * or the method name of the IException it throws. Text and stored bits are separate: a number too
 * wide for its type is cut in storage, yet getResult still returns the number as given.
 */
#include "controllers/cvaluetype.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "core/iexception.h"

namespace velm {
namespace {

// Builds an SType inside an expression, so that table rows can use it. It checks nothing, which
// lets rows ask for widths such as 65 or 72.
SType type(BYTE code, BYTE bits)
{
    SType t = {code, bits};
    return t;
}

// A message thrown by the call, or "<none>".
std::string thrown(const std::function<void()> &call)
{
    // IException alone is caught; an exception of another kind leaves the helper and fails the
    // test.
    try {
        call();
    } catch (const IException &e) {
        return e.getDescription();
    }
    return "<none>";
}

// The qualified method an exception of the call names, or "<none>".
std::string thrownFrom(const std::function<void()> &call)
{
    try {
        call();
    } catch (const IException &e) {
        return e.getMethod();
    }
    return "<none>";
}

TEST(CValueTypeTest, integerStorageKeepsTheLowBitsAndTheTextOfTheNumber)
{
    struct Case {
        const char *name;
        CValueType value;
        const char *text;
        int asInt;
    };
    // 300 in 8 bits is stored as 300 - 256 = 44, and 70000 in 16 bits as 70000 - 65536 = 4464. A
    // width of 12 is not cut to its own bits: 0x1234 comes back whole and not as 0x234. Where a
    // bare bit size is passed, the argument's type, uint64_t or int64_t, decides between unsigned
    // and signed.
    const Case cases[] = {
        {"unsigned 8 from 300", CValueType(type(SType::tUnsigned, 8), static_cast<uint64_t>(300)), "300", 44},
        {"unsigned 16 from 0x1FFFF", CValueType(type(SType::tUnsigned, 16), static_cast<uint64_t>(0x1FFFF)), "131071",
         0xFFFF},
        {"unsigned 32 all ones", CValueType(32, static_cast<uint64_t>(0xFFFFFFFFu)), "4294967295", -1},
        {"signed 8 from -3", CValueType(8, static_cast<int64_t>(-3)), "-3", -3},
        {"signed 16 from 70000", CValueType(16, static_cast<int64_t>(70000)), "70000", 4464},
        {"unsigned 12", CValueType(type(SType::tUnsigned, 12), static_cast<uint64_t>(0x1234)), "4660", 0x1234},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(each.text, each.value.getResult());
        EXPECT_EQ(each.asInt, each.value.getInt());
    }
    // The bits that getInt gives as -1 are positive here, since getLong has room for all 32 of
    // them as an unsigned number.
    EXPECT_EQ(4294967295LL, CValueType(32, static_cast<uint64_t>(0xFFFFFFFFu)).getLong());
}

TEST(CValueTypeTest, constructorFailures)
{
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *message;
    };
    // A plain number after the colon is the refused bit size or type code; 1 is unsigned, 3 float
    // and 4 address. The casts to int64_t and uint64_t matter because they select the integer
    // constructors, just as 1.0f and 1.0 select those for float and double.
    const Case cases[] = {
        {"integer of float type", [] { CValueType(type(SType::tFloat, 32), static_cast<int64_t>(1)); },
         "Invalid type for integral value: 3"},
        {"integer too wide", [] { CValueType(type(SType::tSigned, 65), static_cast<int64_t>(1)); },
         "Invalid bit size for integral value: 65"},
        {"float of integer type", [] { CValueType(type(SType::tSigned, 32), 1.0f); },
         "'value' parameter is given as float, but type is not float!"},
        {"double of integer type", [] { CValueType(type(SType::tSigned, 64), 1.0); },
         "'value' parameter is given as double, but type is not float!"},
        {"double of 32 bits", [] { CValueType(type(SType::tFloat, 32), 1.0); },
         "Invalid bit size for doubles (should be 64): 32"},
        {"address of integer type", [] { CValueType(type(SType::tUnsigned, 32), CAddress{1, 0, 0, 0}); },
         "Invalid type for address: 1"},
        {"signed string", [] { CValueType(type(SType::tSigned, 32), std::string("1")); },
         "Only unsigned types are supported in strings! (type.m_byType != SType::tUnsigned)"},
        {"string too wide", [] { CValueType(type(SType::tUnsigned, 72), std::string("1")); },
         "Invalid bit size for unsigned integral value: 72"},
        {"text without digits", [] { CValueType(type(SType::tUnsigned, 32), std::string("abc")); },
         "Integer expected, no digits found: 'abc'"},
        {"text after the number", [] { CValueType(type(SType::tUnsigned, 16), std::string("12abc")); },
         "Invalid characters after the number: '12abc'"},
        {"integer of address type by bit size", [] { CValueType(type(SType::tAddress, 32), static_cast<uint64_t>(1)); },
         "Invalid type for integral value: 4"},
        {"unsigned too wide", [] { CValueType(70, static_cast<uint64_t>(1)); },
         "Invalid bit size for integral value: 70"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // Each call runs twice, once for the text and once for the method name, so a row has to
        // fail the same way both times.
        EXPECT_EQ(each.message, thrown(each.call));
        EXPECT_EQ("velm::CValueType::CValueType", thrownFrom(each.call));
    }
}

TEST(CValueTypeTest, integerTextsNeedDigitsAndNothingAfterThem)
{
    struct Case {
        const char *text;
        BYTE bits;
        uint64_t stored;  // when accepted
        bool isRefused;
    };
    // The prefix sets the base: 0x1FFFF is hexadecimal and is cut to 0xFFFF in 16 bits, and 017 is
    // octal, so 15. 99999999999 does not fit in 32 bits and becomes the largest value, 0xFFFFFFFF,
    // and not its own low bits.
    const Case cases[] = {
        {"0x1FFFF", 16, 0xFFFF, false},
        {"017", 32, 15, false},
        {"99999999999", 32, 0xFFFFFFFFu, false},
        {"abc", 32, 0, true},
        {"", 16, 0, true},
        {"12abc", 32, 0, true},
        {"0x", 32, 0, false},  // read as the 0 before the x by strtoul: refused as trailing text
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.text);
        if (std::string(each.text) == "0x") {
            EXPECT_THROW(CValueType(type(SType::tUnsigned, 32), std::string(each.text)), NumberFormatException);
            continue;
        }
        if (each.isRefused) {
            EXPECT_THROW(CValueType(type(SType::tUnsigned, each.bits), std::string(each.text)), NumberFormatException);
        } else {
            const CValueType value(type(SType::tUnsigned, each.bits), std::string(each.text));
            EXPECT_EQ(each.stored, static_cast<uint64_t>(value.getLong()));
            // An accepted text comes back as it was given, with its prefix and uncut digits.
            EXPECT_EQ(each.text, value.getResult());
        }
    }
    // This number needs 33 bits, so a 64-bit type must not go through the 32-bit reading.
    EXPECT_EQ(0x123456789LL, CValueType(type(SType::tUnsigned, 64), std::string("0x123456789")).getLong());
}

// A minus sign negates the number within the 32 bits that strtoul works in,
// before the value is cut to the type's width; 64-bit values are read as
// signed 64-bit numbers.
TEST(CValueTypeTest, signedTextsOfUnsignedTypes)
{
    struct Case {
        const char *text;
        BYTE bits;
        uint64_t raw;  // all 64 bits of the stored value
    };
    // -5 becomes 2^32 - 5 = 0xFFFFFFFB; 16 bits leave 0xFFFB, while a 24-bit type keeps all 32
    // bits and an 8-bit type keeps 16. -70000 is 0xFFFEEE90 and leaves 0xEE90. Overflow is judged
    // on the digits, before the sign: 4294967295 still fits, so its negative is 1, but 4294967296
    // does not and gives 0xFFFFFFFF with the sign ignored.
    const Case cases[] = {
        {"-5", 32, 0xFFFFFFFBull},
        {"-5", 24, 0xFFFFFFFBull},
        {"-5", 16, 0xFFFBull},
        {"-5", 8, 0xFFFBull},
        {"-0x10", 32, 0xFFFFFFF0ull},
        {"-0x10", 16, 0xFFF0ull},
        {"-010", 32, 0xFFFFFFF8ull},
        {" \t-1", 32, 0xFFFFFFFFull},
        {"-70000", 16, 0xEE90ull},
        {"-4294967295", 32, 1},
        {"-4294967296", 32, 0xFFFFFFFFull},
        {"-99999999999999999999999", 32, 0xFFFFFFFFull},
        {"-0", 32, 0},
        {"+7", 32, 7},
        {"-5", 64, 0xFFFFFFFFFFFFFFFBull},
        {"-9223372036854775808", 64, 0x8000000000000000ull},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.text) + " in " + std::to_string(each.bits) + " bits");
        const CValueType value(type(SType::tUnsigned, each.bits), std::string(each.text));
        // Reads the raw field because getInt narrows again and would hide that small types are
        // stored wider than their width.
        EXPECT_EQ(each.raw, value.getValue().m_qwValue);
        EXPECT_EQ(each.text, value.getResult());
    }
    EXPECT_EQ(4294967291LL, CValueType(type(SType::tUnsigned, 32), std::string("-5")).getLong());
    // The stored 0xFFFB is reduced to the type's 8 bits on the way out: 0xFB is 251.
    EXPECT_EQ(251, CValueType(type(SType::tUnsigned, 8), std::string("-5")).getInt());
    EXPECT_EQ(0xFFFB, CValueType(type(SType::tUnsigned, 16), std::string("-5")).getInt());
    // The 64-bit reading takes decimal digits only after a sign.
    EXPECT_EQ("Integer expected: -0x10",
              thrown([] { CValueType(type(SType::tUnsigned, 64), std::string("-0x10")); }).substr(0, 23));
}

TEST(CValueTypeTest, conversionTable)
{
    struct Case {
        const char *name;
        CValueType value;
        const char *getInt;  // result or message
        const char *getLong;
        const char *getFloat;
        const char *getDouble;
    };
    // The SValue constructor takes the bits as they are, so the table can hold values that the
    // number constructors refuse, such as 72 bits or type code 7.
    auto raw = [](BYTE code, BYTE bits, uint64_t bitsValue) {
        SValue v;
        v.m_qwValue = bitsValue;
        return CValueType(type(code, bits), v);
    };
    // The rows also fix the order of the checks: for unsigned 72, getInt complains of more than 32
    // bits before the width itself is judged, while the others report the width. 0xFFFE as signed
    // 16 is sign-extended to -2 in each conversion. A value built from a text alone counts as
    // compound with bit size 0. Messages are compared letter for letter; in that row getInt and
    // getDouble share one wording, getLong and getFloat another.
    const Case cases[] = {
        {"unsigned 64", raw(SType::tUnsigned, 64, 5), "Value has more than 32 bits. Use 'getLong()' instead!", "5", "5",
         "5"},
        {"unsigned 72", raw(SType::tUnsigned, 72, 5), "Value has more than 32 bits. Use 'getLong()' instead!",
         "Bit size not supported: 72", "Bit size not supported: 72", "Bit size not supported: 72"},
        {"signed 64", raw(SType::tSigned, 64, static_cast<uint64_t>(-2)), "Value has 64 bits. Use 'getLong()' instead!",
         "-2", "-2", "-2"},
        {"signed 12", raw(SType::tSigned, 12, 1), "Bit size not supported: 12", "Bit size not supported: 12",
         "Bit size not supported: 12", "Bit size not supported: 12"},
        {"signed 16", raw(SType::tSigned, 16, 0xFFFE), "-2", "-2", "-2", "-2"},
        {"float 32", CValueType(2.5f), "Can not return float value from 'getInt()' method. Use 'getFloat()' instead!",
         "Can not return float value from 'getLong()' method. Use 'getFloat()' instead!", "2.5", "2.5"},
        {"float 64", CValueType(2.5),
         "Can not return float value from 'getInt()' method. Use 'getFloat()' instead!",
         "Can not return float value from 'getLong()' method. Use 'getFloat()' instead!",
         "Only 32 bit floats can be returned by 'getFloat()' method, use 'getDouble()' instead. Bit size = 64", "2.5"},
        {"address", CValueType(type(SType::tAddress, 32), CAddress{0x10, 1, 2, 0}),
         "Can not return address from 'getInt()' method. Use 'getAddress()' instead!",
         "Can not return address from 'getLong()' method. Use 'getAddress()' instead!",
         "Can not return address from 'getFloat()' method. Use 'getAddress()' instead!",
         "Can not return address from 'getDouble()' method. Use 'getAddress()' instead!"},
        {"error", CValueType(std::string("broken")), "Compund data type not supported. Bit size = 0",
         "Compound data type not supported. Bit size = 0", "Compound data type not supported. Bit size = 0",
         "Compund data type not supported. Bit size = 0"},
        {"unknown", raw(7, 8, 1), "Unknown item type: 7", "Unknown item type: 7", "Unknown item type: 7",
         "Unknown item type: 7"},
    };
    // Turns a result or a refusal into one string, so that a single column can expect either.
    auto text = [](const std::function<std::string()> &call) {
        try {
            return call();
        } catch (const IException &e) {
            return e.getDescription();
        }
    };
    // Stream output drops trailing zeros and gives 5 and 2.5, where std::to_string would give
    // 5.000000 and 2.500000.
    auto number = [](double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const CValueType &v = each.value;
        EXPECT_EQ(each.getInt, text([&] { return std::to_string(v.getInt()); }));
        EXPECT_EQ(each.getLong, text([&] { return std::to_string(v.getLong()); }));
        EXPECT_EQ(each.getFloat, text([&] { return number(v.getFloat()); }));
        EXPECT_EQ(each.getDouble, text([&] { return number(v.getDouble()); }));
    }
}

TEST(CValueTypeTest, textFormsAndResultFormats)
{
    // Bits beyond the width are let in on purpose of the row: unsigned 32 is given 0x1FFFFFFFF and
    // must print as 4294967295.
    auto raw = [](BYTE code, BYTE bits, uint64_t bitsValue) {
        SValue v;
        v.m_qwValue = bitsValue;
        return CValueType(type(code, bits), v);
    };
    struct Case {
        const char *name;
        CValueType value;
        const char *text;
        const char *decimal;
        const char *hex;
    };
    // A byte prints as a character if it is printable: 65 is A, while 10 and 200 fall back to
    // decimal. In hex a signed byte is widened to 32 bits, so -3 is fffffffd, yet a signed 16-bit
    // -2 stays at four digits, fffe. The address, error and float rows give the same text whatever
    // format is asked for.
    const Case cases[] = {
        {"unsigned byte 65", raw(SType::tUnsigned, 8, 65), "A", "65", "41"},
        {"unsigned byte 10", raw(SType::tUnsigned, 8, 10), "10", "10", "a"},
        {"unsigned byte 200", raw(SType::tUnsigned, 8, 200), "200", "200", "c8"},
        {"signed byte 65", raw(SType::tSigned, 8, 65), "A", "65", "41"},
        {"signed byte -3", raw(SType::tSigned, 8, 0xFD), "-3", "-3", "fffffffd"},
        {"signed 16 -2", raw(SType::tSigned, 16, 0xFFFE), "-2", "-2", "fffe"},
        {"unsigned 32", raw(SType::tUnsigned, 32, 0x1FFFFFFFFull), "4294967295", "4294967295", "ffffffff"},
        {"signed 64", raw(SType::tSigned, 64, static_cast<uint64_t>(-1)), "-1", "-1", "ffffffffffffffff"},
        {"address", CValueType(type(SType::tAddress, 32), CAddress{0xab, 2, 3, 0}), "Address: ab\nArea: 2\nProcess: 3",
         "Address: ab\nArea: 2\nProcess: 3", "Address: ab\nArea: 2\nProcess: 3"},
        {"error", CValueType(std::string("no such")), "no such", "no such", "no such"},
        {"float", CValueType(1.0f / 3), "0.333333", "0.333333", "0.333333"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(each.text, each.value.getResult());
        EXPECT_EQ(each.decimal, each.value.getResult(CValueType::EDecimal));
        EXPECT_EQ(each.hex, each.value.getResult(CValueType::EHex));
        // Uses the column of the call without an argument, because EChar and the default must
        // agree.
        EXPECT_EQ(each.text, each.value.getResult(CValueType::EChar));
    }
    CValueType error(std::string("no such"));
    // Both hold at once for an error value, so code that asks isTypeCompound first also catches
    // error texts.
    EXPECT_TRUE(error.isError());
    EXPECT_TRUE(error.isTypeCompound());
    // The initialiser gives address, area and process in this order, and the three must come back
    // in their own fields.
    const CAddress address = CValueType(type(SType::tAddress, 32), CAddress{0x10, 1, 2, 0}).getAddress();
    EXPECT_EQ(0x10u, address.m_aAddress);
    EXPECT_EQ(1, address.m_iArea);
    EXPECT_EQ(2, address.m_byProcess);
    EXPECT_EQ("Data value is not address - check the expression! Type stored in CValueType is: 1",
              thrown([&] { raw(SType::tUnsigned, 8, 1).getAddress(); }));
    // A copy has to carry the stored number and its type, not only the text; getFloat fails
    // without them.
    const CValueType copy = CValueType(2.5f);
    CValueType other = copy;
    EXPECT_FLOAT_EQ(2.5f, other.getFloat());
}

}  // namespace
}  // namespace velm
