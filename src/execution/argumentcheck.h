// Scripts may pass None for any object a test-execution class takes; such a
// parameter is refused before anything on the target or in the IDE changes.
#pragma once

#include <string>

#include "core/iexception.h"

namespace velm {

// The refusal's text for the parameter of that name.
inline std::string nullParameterMessage(const char *name)
{
    return std::string("Parameter '") + name + "' may not be null!";
}

// Throws IllegalArgumentException (nullParameterMessage) when the pointer is
// null; the throw site is the caller's.
template <class Pointer>
void requireArgument(const Pointer &pointer, const char *name, const char *file, int line, const char *method)
{
    if (!pointer) {
        throw IllegalArgumentException(nullParameterMessage(name), file, line, method);
    }
}

}  // namespace velm

// Refuses a null parameter, named as the caller names it.
#define VELM_REQUIRE_ARGUMENT(parameter) \
    ::velm::requireArgument((parameter), #parameter, __FILE__, __LINE__, VELM_FUNC)
