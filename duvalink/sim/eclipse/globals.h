// GetGlobals and GetConfiguration: the program's symbols by partition, and
// the partitions (download files) of the application.
#pragma once

#include "duvalink.h"

namespace duvasim {
class Instance;
class Session;
namespace eclipse {

HRESULT getGlobals(Session &session, DWORD flags, DWORD partition, solvane::IGlobals **globals);
HRESULT getConfiguration(Session &session, DWORD flags, solvane::IConfiguration **configuration);

// Kinds of symbol that addCatalogueSymbol adds.
enum ECatalogueSymbol : DWORD { csFunction = 1, csType = 2 };

// Adds a symbol that no program of the C subset has to the catalogue of the
// instance's loaded program, until the next download: a function with a
// scope, listed in the first partition, or a type with its descriptor
// (its name may be empty), listed in every partition. False when there is
// nothing loaded or the arguments do not describe a symbol.
bool addCatalogueSymbol(Instance &instance, DWORD kind, const char *scope, const char *name,
                        const solvane::SType2 *type);

}  // namespace eclipse
}  // namespace duvasim
