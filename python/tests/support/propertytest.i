// A module for the binding's tests only: no operation of _connect hands out
// a property tree, so this one hands out the tests' own small tree, whose
// nodes _connect's CPropertyWrapper reads through the shared type table.
%module propertytest

%{
#include <memory>

#include "testproperties.h"
%}

namespace velm {
class IProperty;
}

%inline %{
// The tree lives as long as the process, as the library's trees live as long
// as the library.
velm::IProperty *propertyTree()
{
    static const std::unique_ptr<velm::test::TestProperty> tree = velm::test::makePropertyTree();
    return tree.get();
}
%}
