/*
 * Reads a program's source text by handing the path and the size limit to readFile.
 */
#include "sourcefile.h"

namespace duvasim {
namespace target {

bool readSourceFile(const std::string &path, std::string &text, std::string &problem)
{
    const ReadResult read = readFile(path, MAX_SOURCE_BYTES, text);
    problem = read.m_strProblem;
    return read.ok();
}

}  // namespace target
}  // namespace duvasim
