// Code generation: lays out the globals in the data area, turns the typed
// tree of every function into instructions with their line table, scopes and
// call sites, and builds the initial data image from the initializers.
#pragma once

#include "parser.h"
#include "program.h"

namespace duvasim {
namespace target {

// Fills the code, data and the debug information of functions, globals and
// lines of `program` from the parsed unit. Throws CompileError.
void generate(Unit &unit, Program &program);

// The link error for a function or variable that is used but that no source
// of the download defines.
std::string undefinedReference(const std::string &name);

}  // namespace target
}  // namespace duvasim
