#include "download.h"

#include <unistd.h>

#include <sstream>

#include "target/sourcefile.h"

namespace duvasim {

namespace {

const char MSG_CAN_NOT_READ[] = "Can not read the download file '";
const size_t MAX_DIAGNOSTICS_SHOWN = 20;

std::string withSlashes(const std::string &path)
{
    std::string result(path);
    for (char &c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

bool isAbsolute(const std::string &path)
{
    return !path.empty() && path[0] == '/';
}

std::string folderOf(const std::string &path)
{
    const size_t separator = path.rfind('/');
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string currentFolder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) + "/" : std::string("./");
}

// The message of a file that can not be read: its path, the list and line
// that name it (when a list does), and why when something is there.
std::string cannotRead(const std::string &path, const std::string &list, size_t line, const std::string &problem)
{
    std::string message = MSG_CAN_NOT_READ + path + "'";
    if (!list.empty()) {
        message += " named in '" + list + "' at line " + std::to_string(line);
    }
    return message + (problem.empty() ? std::string() : ": " + problem) + ".";
}

bool isSource(const std::string &path)
{
    return path.size() > 2 && (path.compare(path.size() - 2, 2, ".c") == 0 ||
                               path.compare(path.size() - 2, 2, ".C") == 0);
}

std::string trimmed(const std::string &line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// The sources of a list file, each line's name taken from the list's folder,
// with the number of the line that names each when lineNumbers is given.
std::vector<std::string> listedSources(const std::string &listPath, const std::string &text,
                                       std::vector<size_t> *lineNumbers = nullptr)
{
    std::vector<std::string> sources;
    std::istringstream lines(text);
    std::string line;
    size_t lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const std::string name = trimmed(line);
        if (name.empty()) {
            continue;
        }
        const std::string source = withSlashes(name);
        sources.push_back(isAbsolute(source) ? source : folderOf(listPath) + source);
        if (lineNumbers != nullptr) {
            lineNumbers->push_back(lineNumber);
        }
    }
    return sources;
}

}  // namespace

std::string workspaceFolderOf(const std::string &workspace)
{
    const std::string workspacePath = withSlashes(workspace);
    return isAbsolute(workspacePath) ? folderOf(workspacePath) : currentFolder();
}

std::string downloadPath(const std::string &file, const std::string &workspace)
{
    const std::string path = withSlashes(file);
    return isAbsolute(path) ? path : workspaceFolderOf(workspace) + path;
}

bool readPartition(const std::string &file, const std::string &workspace, target::PartitionInput &partition,
                   std::string &message)
{
    const std::string path = downloadPath(file, workspace);
    partition.m_strPath = path;
    partition.m_sources.clear();
    std::string text;
    std::string problem;
    if (!target::readSourceFile(path, text, problem)) {
        message = cannotRead(path, std::string(), 0, problem);
        return false;
    }
    if (isSource(path)) {
        partition.m_sources.push_back(target::SourceText{path, text});
        return true;
    }
    std::vector<size_t> lineNumbers;
    const std::vector<std::string> sources = listedSources(path, text, &lineNumbers);
    for (size_t i = 0; i < sources.size(); ++i) {
        std::string sourceText;
        if (!target::readSourceFile(sources[i], sourceText, problem)) {
            message = cannotRead(sources[i], path, lineNumbers[i], problem);
            return false;
        }
        partition.m_sources.push_back(target::SourceText{sources[i], sourceText});
    }
    return true;
}

bool sourcesNamedBy(const std::string &path, std::vector<std::string> &sources)
{
    if (isSource(path)) {
        sources.assign(1, path);
        return true;
    }
    std::string text;
    std::string problem;
    if (!target::readSourceFile(path, text, problem)) {
        return false;
    }
    sources = listedSources(path, text);
    return true;
}

std::string diagnosticsText(const std::vector<target::Diagnostic> &diagnostics)
{
    std::string text;
    for (size_t i = 0; i < diagnostics.size() && i < MAX_DIAGNOSTICS_SHOWN; ++i) {
        if (!text.empty()) {
            text += "\n";
        }
        text += diagnostics[i].toString();
    }
    return text;
}

}  // namespace duvasim
