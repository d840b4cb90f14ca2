/*
 * Formats printf-style text in a fixed stack buffer, where vsnprintf both bounds and terminates
 * it.
 */
#include "simtext.h"

#include <cstdarg>
#include <cstdio>

namespace duvasim {

std::string formatText(const char *pattern, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof(text), pattern, arguments);
    va_end(arguments);
    return text;
}

}  // namespace duvasim
