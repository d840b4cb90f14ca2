#include "download.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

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

bool readText(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return !in.bad();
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

// The sources of a list file, each line's name taken from the list's folder.
std::vector<std::string> listedSources(const std::string &listPath, const std::string &text)
{
    std::vector<std::string> sources;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string name = trimmed(line);
        if (name.empty()) {
            continue;
        }
        const std::string source = withSlashes(name);
        sources.push_back(isAbsolute(source) ? source : folderOf(listPath) + source);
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
    if (!readText(path, text)) {
        message = MSG_CAN_NOT_READ + path + "'.";
        return false;
    }
    if (isSource(path)) {
        partition.m_sources.push_back(target::SourceText{path, text});
        return true;
    }
    for (const std::string &source : listedSources(path, text)) {
        std::string sourceText;
        if (!readText(source, sourceText)) {
            message = MSG_CAN_NOT_READ + source + "' named in '" + path + "'.";
            return false;
        }
        partition.m_sources.push_back(target::SourceText{source, sourceText});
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
    if (!readText(path, text)) {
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
