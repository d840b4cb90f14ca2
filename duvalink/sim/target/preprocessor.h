// The preprocessor of the C subset: reads a source file with the headers it
// includes, compiles only the groups its conditionals select, and expands
// its object-like macros. Every token keeps the file (module) and line it
// stands on, so that code from a header belongs to the header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lexer.h"

namespace duvasim {
namespace target {

// What the preprocessor asks of the compile it serves.
class IncludeHost {
public:
    virtual ~IncludeHost() = default;
    // Reads the file at a path; false when there is none to read, with the
    // reason in problem when something there can not be read as a header.
    virtual bool read(const std::string &path, std::string &text, std::string &problem) = 0;
    // The module of a header: one per path, made at its first inclusion. A
    // built-in header has no folder.
    virtual uint32_t moduleOf(const std::string &folder, const std::string &name, bool isBuiltin) = 0;
    // The folder of the download file, with its trailing separator: quoted
    // headers not beside the including file are looked for there.
    virtual std::string programFolder() const = 0;
    // The include folders, with their trailing separators: looked for in
    // order after the including file's folder, before the program's. A list
    // may name millions: they are asked for one at a time.
    virtual size_t includeFolderCount() const { return 0; }
    virtual const std::string &includeFolder(size_t index) const;
    // The build's defines of the source being read (NAME or NAME=VALUE, as a
    // compiler's -D takes them), defined in order before its first line.
    virtual std::vector<std::string> defines() const { return {}; }
    // Asked between the steps of long work (a header search, an expansion):
    // throws what ends the compile when its stop was requested.
    virtual void checkStop() {}
};

// Includes nest at most this deep (a header that includes itself without an
// include guard ends here).
constexpr size_t MAX_INCLUDE_DEPTH = 200;

// The tokens of a source file (its path and module given), its macro
// definitions in order, and the warnings of its directives. Throws
// CompileError at the directive or token at fault. Without a host no file
// can be included.
LexResult preprocess(const std::string &text, const std::string &path, uint32_t module, IncludeHost *host);

// The text of a standard header the target provides (<stdint.h>, ...), or
// null; and their names for a message ("<stdint.h>, ... and <limits.h>").
const char *builtinHeader(const std::string &name);
std::string builtinHeaderNames();

// A function of the target's library, as C source of the subset.
struct LibraryFunction {
    const char *m_pszName;
    const char *m_pszText;
};

// The library of the target (the functions of <string.h>), in the order of
// its source "string.c", each on lines of its own. A program that uses one
// and defines it nowhere is linked with it.
const std::vector<LibraryFunction> &libraryFunctions();
constexpr const char *LIBRARY_MODULE = "string.c";

// A path as the preprocessor keeps it: '/' for '\\', "." and "folder/.."
// taken out.
std::string normalizedPath(const std::string &path);

}  // namespace target
}  // namespace duvasim
