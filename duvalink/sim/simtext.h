// Texts shared by the simulator's facets: their messages. The files they
// read and write go through the doors in files/.
#pragma once

#include <string>

namespace duvasim {

// A printf-formatted text; a text of more than 1023 bytes is cut there.
std::string formatText(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace duvasim
