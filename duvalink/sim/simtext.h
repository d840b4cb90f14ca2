// Texts and files shared by the simulator's facets: their messages and the
// files they save (workspaces, documents, projects).
#pragma once

#include <string>

namespace duvasim {

// A printf-formatted text; a text of more than 1023 bytes is cut there.
std::string formatText(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

// Replaces the file at path by text only once the whole text is written,
// through a temporary file beside it; false, the old file left as it was,
// when that fails. Exports, which the IDE writes anew whenever asked, skip
// the flush to disk that saved files get: a test run writes two of them for
// every test.
enum class FileSync { DURABLE, REGENERABLE };
bool replaceFile(const std::string &path, const std::string &text, FileSync sync = FileSync::DURABLE);

}  // namespace duvasim
