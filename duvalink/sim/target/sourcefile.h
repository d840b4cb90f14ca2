// Reading the files a program is made of: sources, list files and headers,
// through the simulator's reading door (files/filereader.h): only a regular
// file of a size a program can have is read, so that a device, a FIFO or a
// folder that stands where a source should is refused naming it, rather
// than read without end, waited on or taken as empty.
#pragma once

#include <cstdint>
#include <string>

#include "files/filereader.h"

namespace duvasim {
namespace target {

// A source far larger than any program of the target can be is refused
// before it is read.
constexpr uint64_t MAX_SOURCE_BYTES = MAX_TEXT_FILE_BYTES;

// Reads a whole file into text. False when it is not read: problem says why
// ("it is a folder", "it is not a regular file", "it is larger than 16 MiB",
// or what the system said), and is empty when nothing has that name.
bool readSourceFile(const std::string &path, std::string &text, std::string &problem);

}  // namespace target
}  // namespace duvasim
