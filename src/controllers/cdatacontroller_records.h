// Records read out of the plug-in interface's items, shared by the symbol
// catalogue and the stack frames. Items may be null and texts may be null;
// both read as empty.
#pragma once

#include <string>

#include "controllers/cfunction.h"
#include "controllers/cvariable.h"
#include "duvalink.h"

namespace velm {
namespace pluginrecords {

// Appends each non-null item of a list (which may be null) with append.
template <class Item, class Output, class Append>
void readList(solvane::IVector<Item> *list, Output &output, Append append)
{
    if (list == nullptr) {
        return;
    }
    const int count = list->size();
    output.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        if (Item *item = list->at(i)) {
            append(*item);
        }
    }
}

std::string text(const char *value);
CVariable variableOf(solvane::IVariable &variable);
void readVariables(solvane::IVariables *list, VariableVector &variables);
// withCalls false leaves both call lists empty, as stack frames carry them.
CFunction functionOf(solvane::IFunction &function, bool isWithCalls);

}  // namespace pluginrecords
}  // namespace velm
