// A module for the binding's tests only: what no operation of _connect does
// yet, through the same translation of exceptions and conversions: an
// exception with a cause, one outside every family, and the parameter kinds
// that no wrapped operation takes.
%module causetest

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
