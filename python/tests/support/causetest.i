// A module for the binding's tests only: no operation of _connect throws an
// exception with a cause yet, so this one does, through the same translation.
%module causetest

%include "exceptions.swg"

%inline %{
void throwWithCause()
{
    velm::IOException cause("inner", "/x/in.cpp", 5, "velm::A::b");
    cause.addData("k", "v");
    velm::IllegalStateException e("outer", cause, "/y/out.cpp", 9, "velm::M::n");
    e.addData("d", "e");
    throw e;
}
%}
