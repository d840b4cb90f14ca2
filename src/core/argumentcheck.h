// Scripts may pass None for any object a method takes; such a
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

// Throws IllegalArgumentException (nullParameterMessage) from the caller's
// site; its method name is made only here, as the check runs at every hit.
[[noreturn]] inline void throwNullParameter(const char *name, const char *file, int line,
                                            const char *prettyFunction)
{
    throw IllegalArgumentException(nullParameterMessage(name), file, line, qualifiedMethodName(prettyFunction));
}

}  // namespace velm

// Refuses a null parameter, named as the caller names it.
#define VELM_REQUIRE_ARGUMENT(parameter)                                                            \
    do {                                                                                            \
        if (!(parameter)) {                                                                         \
            ::velm::throwNullParameter(#parameter, __FILE__, __LINE__, __PRETTY_FUNCTION__);       \
        }                                                                                           \
    } while (false)
