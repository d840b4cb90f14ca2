// Resolves a C type name written alone ("int", "unsigned char *", "char[16]",
// "struct pair", "enum color *[2]", a typedef name) against a program's
// debug information. Pointer and array types that the program never used
// are built in the given type table, so they stay as long as the table.
#pragma once

#include <cstdint>
#include <string>

#include "program.h"
#include "types.h"

namespace duvasim {
namespace target {

// The type's index in the table; throws CompileError (module 0) whose
// message names what is wrong.
uint32_t resolveTypeName(TypeTable &types, const Program &program, const std::string &text);

}  // namespace target
}  // namespace duvasim
