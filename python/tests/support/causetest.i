// A module for the binding's tests only: what no operation of _connect does
// yet, through the same translation of exceptions and conversions: an
// exception with a cause, texts that are not UTF-8, one outside every
// family, and the parameter kinds that no wrapped operation takes.
%module causetest

%{
#include <stdexcept>
%}

%include "exceptions.swg"
%include "conversions.swg"
%include <std_string.i>
%include <stdint.i>

%inline %{
void throwWithCause()
{
    velm::IOException cause("inner", "/x/in.cpp", 5, "velm::A::b");
    cause.addData("k", "v");
    velm::IllegalStateException e("outer", cause, "/y/out.cpp", 9, "velm::M::n");
    e.addData("d", "e");
    throw e;
}

// Bytes that are not UTF-8 in the message, a data item and the cause (the
// first byte of a two-byte letter alone, a Latin-1 letter), beside a data
// item in valid UTF-8.
void throwWithBytesThatAreNotUtf8()
{
    velm::IOException cause("inner \xfc", "/x/in.cpp", 5, "velm::A::b");
    velm::ParserException e("Pr\xc3" "fung", cause, "/y/out.cpp", 9, "velm::M::n");
    e.addData("letter", "'\xc3'");
    e.addData("valid", "Pr\xc3\xbc" "fung");
    throw e;
}

void throwStandardWithBytesThatAreNotUtf8()
{
    throw std::runtime_error("bad \xff byte");
}

void throwOutsideEveryFamily()
{
    throw 42;
}

long echoLong(long value)
{
    return value;
}

unsigned long echoUnsignedLong(unsigned long value)
{
    return value;
}

float echoFloat(float value)
{
    return value;
}

// Enumerators on a declared unsigned 32-bit type, one beyond a signed int,
// beside those of a plain enum.
struct UnsignedFlags {
    enum EFlags : uint32_t { low = 1, top = 0x80000000u };
    enum { plain = 3 };
};

std::string describeText(const char *text)
{
    return text ? std::string("text:") + text : std::string("null");
}
%}
