#include "download.h"

#include <unistd.h>

#include <sstream>
#include <unordered_set>

#include "files/filenames.h"
#include "interrupt.h"
#include "target/sourcefile.h"

namespace duvasim {

namespace {

const char MSG_CAN_NOT_READ[] = "Can not read the download file '";
const char MSG_NO_INCLUDE_FOLDER[] = "Can not find the include folder '";
const char MSG_NO_FOLDER_NAMED[] = "No folder after -I in '";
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

// Ctrl-C during the call, also when it ended a read.
bool isStopped(const volatile std::sig_atomic_t *stopRequest)
{
    return stopRequest != nullptr && *stopRequest != 0;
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

// A line of a list file that names a folder to look for headers in, not a
// source; a source whose name starts so is written "./-I...".
const char INCLUDE_LINE[] = "-I";

// A non-empty line of a list file: a source or an include folder, its name
// taken from the list's folder.
struct ListLine {
    std::string m_strPath;
    size_t m_line = 0;
    bool m_isIncludeFolder = false;
    bool m_isNamed = true;  // false for "-I" with nothing after it
};

// The lines of a list; a list may hold millions: the stop request (when not
// null) is looked at before each, and when set the lines read so far come.
std::vector<ListLine> listLines(const std::string &listPath, const std::string &text,
                                const volatile std::sig_atomic_t *stopRequest = nullptr)
{
    std::vector<ListLine> result;
    std::istringstream lines(text);
    std::string line;
    size_t number = 0;
    while ((stopRequest == nullptr || *stopRequest == 0) && std::getline(lines, line)) {
        ++number;
        ListLine listed;
        listed.m_line = number;
        std::string name = trimmed(line);
        if (name.empty()) {
            continue;
        }
        if (name.compare(0, sizeof(INCLUDE_LINE) - 1, INCLUDE_LINE) == 0) {
            listed.m_isIncludeFolder = true;
            name = trimmed(name.substr(sizeof(INCLUDE_LINE) - 1));
            listed.m_isNamed = !name.empty();
        }
        const std::string path = withSlashes(name);
        listed.m_strPath = isAbsolute(path) ? path : folderOf(listPath) + path;
        result.push_back(listed);
    }
    return result;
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
                   std::string &message, const volatile std::sig_atomic_t *stopRequest)
{
    const std::string path = downloadPath(file, workspace);
    partition.m_strPath = path;
    partition.m_sources.clear();
    partition.m_includeFolders.clear();
    std::string text;
    std::string problem;
    if (!target::readSourceFile(path, text, problem)) {
        message = isStopped(stopRequest) ? MSG_INTERRUPTED : cannotRead(path, std::string(), 0, problem);
        return false;
    }
    if (isSource(path)) {
        partition.m_sources.push_back(target::SourceText{path, text});
        return true;
    }
    // A folder named again adds no place to look: it is looked at once.
    std::unordered_set<std::string> folders;
    for (const ListLine &line : listLines(path, text, stopRequest)) {
        if (stopRequest != nullptr && *stopRequest != 0) {
            break;
        }
        const std::string place = "' line " + std::to_string(line.m_line) + ".";
        if (line.m_isIncludeFolder && !line.m_isNamed) {
            message = MSG_NO_FOLDER_NAMED + path + place;
            return false;
        }
        if (line.m_isIncludeFolder) {
            if (!folders.insert(line.m_strPath).second) {
                continue;
            }
            if (!isFolder(line.m_strPath)) {
                message = MSG_NO_INCLUDE_FOLDER + line.m_strPath + "' named in '" + path + place;
                return false;
            }
            const std::string folder = line.m_strPath.back() == '/' ? line.m_strPath : line.m_strPath + "/";
            partition.m_includeFolders.push_back(folder);
            continue;
        }
        std::string sourceText;
        if (!target::readSourceFile(line.m_strPath, sourceText, problem)) {
            message = isStopped(stopRequest) ? MSG_INTERRUPTED : cannotRead(line.m_strPath, path, line.m_line, problem);
            return false;
        }
        partition.m_sources.push_back(target::SourceText{line.m_strPath, sourceText});
    }
    if (stopRequest != nullptr && *stopRequest != 0) {
        message = MSG_INTERRUPTED;
        return false;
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
    sources.clear();
    for (const ListLine &line : listLines(path, text)) {
        if (!line.m_isIncludeFolder) {
            sources.push_back(line.m_strPath);
        }
    }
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
