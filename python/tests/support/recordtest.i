// A module for the binding's tests only: _connect registers no concrete
// record class yet, so this one hands out records of the tests' own small
// class, as the classes of the test model will.
%module recordtest

%include <std_shared_ptr.i>
%import(module="velmora.connect") "testspec.i"

%{
#include "testrecords.h"
%}

%inline %{
velm::CTestBaseSPtr makeRecord()
{
    return std::make_shared<velm::testrec::CRecord>();
}
%}

// Takes a record of either module: an object made by _connect converts here
// through the type records both modules share.
%inline %{
bool isTestRecord(velm::CTestBaseSPtr record)
{
    return std::dynamic_pointer_cast<velm::testrec::CRecord>(record) != nullptr;
}
%}
