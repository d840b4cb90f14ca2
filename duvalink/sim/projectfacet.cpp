#include "projectfacet.h"
#include "librarylock.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "download.h"
#include "files/filenames.h"
#include "files/filereader.h"
#include "files/replacedfile.h"
#include "interrupt.h"
#include "session.h"
#include "target/program.h"
#include "simtext.h"

namespace duvasim {

const char *const ProjectFacet::TARGETS[2] = {"Debug", "Release"};

namespace {

const char OP_OPERATION[] = "DuvalinkProject::Operation";
const char OP_GET_STATUS[] = "DuvalinkProject::GetStatus";
const char OP_OPTION[] = "DuvalinkProject::Option";
const char OP_GET_INFO[] = "DuvalinkProject::GetInfo";

const char MSG_NULL_ARGUMENT[] = "A required argument is null.";
const char MSG_BAD_OPERATION[] = "Unknown project operation flags 0x%X.";
const char MSG_NO_SOURCES[] = "The project has no source files.";
const char MSG_NOT_A_SOURCE[] = "'%s' is not a source file of the project.";
const char MSG_UNKNOWN_TARGET[] = "Unknown build target '%s'.";
const char MSG_UNKNOWN_CUSTOM[] = "Unknown custom operation '%s'.";
const char MSG_BAD_ACTION[] = "Unknown option action flags 0x%X.";
const char MSG_UNKNOWN_SCOPE[] = "'%s' is neither a build target nor a source file of the project.";
const char MSG_UNKNOWN_OPTION[] = "'%s' is no option of '%s'.";
const char MSG_NOT_A_LIST[] = "'%s' is no list: it has no entries to enumerate, add or move.";
const char MSG_NO_ENTRY[] = "'%s' is no entry of '%s'.";
const char MSG_EMPTY_ENTRY[] = "An entry of '%s' can not be empty.";
const char MSG_NO_FOLDER[] = "Paths can not be made relative: the workspace has no folder.";
const char MSG_TOO_LONG[] = "%u bytes do not hold the value of '%s'.";
const char MSG_CAN_NOT_READ[] = "Can not read the project file '%s'.";
const char MSG_REFUSED[] = "Can not read the project file '%s': %s.";
const char MSG_NOT_A_PROJECT[] = "'%s' is not a project file.";
const char MSG_BAD_LINE[] = "Line %u of the project file '%s' is not understood.";
const char MSG_CAN_NOT_WRITE[] = "Can not write the project file '%s'.";
const char MSG_MISSING_SOURCE[] = "Source file not found: '%s'.";
const char MSG_IGNORED_TARGET[] = "Unknown build target '%s' ignored.";
const char MSG_IGNORED_OPTION[] = "Unknown option '%s' of '%s' ignored.";

const char KEY_TARGET[] = "target";
const char KEY_SOURCE[] = "source";
const char KEY_OPTION[] = "option";
const char KEY_ITEM[] = "item";
const char LIST_SEPARATOR = ';';

std::string format(const char *pattern, const std::string &first, const std::string &second = std::string())
{
    std::vector<char> text(std::strlen(pattern) + first.size() + second.size() + 1);
    std::snprintf(text.data(), text.size(), pattern, first.c_str(), second.c_str());
    return text.data();
}

std::string formatNumber(const char *pattern, DWORD number, const std::string &text = std::string())
{
    std::vector<char> buffer(std::strlen(pattern) + text.size() + 16);
    std::snprintf(buffer.data(), buffer.size(), pattern, static_cast<unsigned>(number), text.c_str());
    return buffer.data();
}

// The options of the build manager: a target's, a source file's or both.
struct OptionKind {
    const char *m_pszName;
    bool m_isList;
    bool m_isPath;  // relative values are taken from the workspace's folder
    bool m_isTargetScope;
    bool m_isFileScope;
};

const char OPTION_DEFINES[] = "Defines";
const char OPTION_INCLUDE_PATHS[] = "IncludePaths";

const OptionKind OPTION_KINDS[] = {
    {"OutputFile", false, true, true, false},
    {"Optimization", false, false, true, false},
    {"PostLinkCommand", false, false, true, false},
    {OPTION_DEFINES, true, false, true, true},
    {OPTION_INCLUDE_PATHS, true, true, true, true},
};

const OptionKind *findOption(const std::string &name, bool isTargetScope)
{
    for (const OptionKind &kind : OPTION_KINDS) {
        if (name == kind.m_pszName && (isTargetScope ? kind.m_isTargetScope : kind.m_isFileScope)) {
            return &kind;
        }
    }
    return nullptr;
}

std::string defaultText(const OptionKind &kind, const std::string &target)
{
    const std::string name = kind.m_pszName;
    if (name == "OutputFile") {
        return target + "/app.elf";
    }
    if (name == "Optimization") {
        return target == ProjectFacet::TARGETS[0] ? "0" : "2";
    }
    return std::string();
}

bool isTarget(const std::string &name)
{
    return name == ProjectFacet::TARGETS[0] || name == ProjectFacet::TARGETS[1];
}

std::string withSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string fileNameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool modificationTime(const std::string &path, timespec &time)
{
    struct stat status;
    if (!fileStatus(path, status) || !S_ISREG(status.st_mode)) {
        return false;
    }
    time = status.st_mtim;
    return true;
}

bool isSameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads every download file of the primary list; false with the reason
// when one can not be read.
bool readProject(const Instance &instance, std::vector<target::PartitionInput> &partitions, std::string &message,
                 const volatile std::sig_atomic_t *stopRequest = nullptr)
{
    const std::vector<DownloadFile> &files = instance.m_ide->m_downloadList.m_files;
    partitions.assign(files.size(), target::PartitionInput());
    for (size_t i = 0; i < files.size(); ++i) {
        if (!readPartition(files[i].m_strPath, instance.m_strWorkspace, partitions[i], message, stopRequest)) {
            return false;
        }
    }
    return true;
}

// The files a build reads (download files and the sources they name) with
// their modification times; false when one is missing or the stop request
// came.
bool projectFiles(const Instance &instance, std::map<std::string, timespec> &files,
                  const volatile std::sig_atomic_t *stopRequest = nullptr)
{
    std::vector<target::PartitionInput> partitions;
    std::string message;
    if (!readProject(instance, partitions, message, stopRequest)) {
        return false;
    }
    files.clear();
    for (const target::PartitionInput &partition : partitions) {
        if (!modificationTime(partition.m_strPath, files[partition.m_strPath])) {
            return false;
        }
        for (const target::SourceText &source : partition.m_sources) {
            if (!modificationTime(source.m_strPath, files[source.m_strPath])) {
                return false;
            }
        }
    }
    return true;
}

bool isUpToDate(const Instance &instance, const volatile std::sig_atomic_t *stopRequest = nullptr)
{
    const ProjectState &project = instance.m_ide->m_project;
    if (!project.m_isBuilt || project.m_strBuiltTarget != project.m_strTarget ||
        project.m_builtOptions != project.m_options) {
        return false;
    }
    std::map<std::string, timespec> files;
    if (!projectFiles(instance, files, stopRequest) || files.size() != project.m_builtFiles.size()) {
        return false;
    }
    for (const auto &file : files) {
        const auto built = project.m_builtFiles.find(file.first);
        if (built == project.m_builtFiles.end() || !isSameTime(built->second, file.second)) {
            return false;
        }
    }
    return true;
}

// The source paths of the project; a download file that can not be read
// counts with its own path.
std::vector<std::string> projectSources(const Instance &instance, const volatile std::sig_atomic_t *stopRequest)
{
    std::vector<std::string> sources;
    for (const DownloadFile &file : instance.m_ide->m_downloadList.m_files) {
        target::PartitionInput partition;
        std::string message;
        if (readPartition(file.m_strPath, instance.m_strWorkspace, partition, message, stopRequest)) {
            for (const target::SourceText &source : partition.m_sources) {
                sources.push_back(source.m_strPath);
            }
        } else {
            sources.push_back(partition.m_strPath);
        }
    }
    return sources;
}

// A source of the project read as a build reads it: alone, but in the
// partition of the download file that names it, so that its headers are
// looked for in that partition's include folders and program folder; false
// with the reason when it can not be read.
bool readSourceAlone(const Instance &instance, const std::string &source, target::PartitionInput &partition,
                     std::string &message, const volatile std::sig_atomic_t *stopRequest)
{
    for (const DownloadFile &file : instance.m_ide->m_downloadList.m_files) {
        target::PartitionInput owner;
        std::string unread;
        if (!readPartition(file.m_strPath, instance.m_strWorkspace, owner, unread, stopRequest)) {
            continue;
        }
        for (const target::SourceText &text : owner.m_sources) {
            if (text.m_strPath == source) {
                partition.m_strPath = owner.m_strPath;
                partition.m_includeFolders = owner.m_includeFolders;
                partition.m_sources.assign(1, text);
                return true;
            }
        }
    }
    return readPartition(source, instance.m_strWorkspace, partition, message, stopRequest);
}

// The source that a name stands for: its path (either separator) or, for
// a name without folder, its file name; empty when none.
std::string findSource(const Instance &instance, const std::string &name,
                       const volatile std::sig_atomic_t *stopRequest = nullptr)
{
    const std::string path = withSlashes(name);
    const std::string absolute = downloadPath(path, instance.m_strWorkspace);
    const bool isBareName = path.find('/') == std::string::npos;
    for (const std::string &source : projectSources(instance, stopRequest)) {
        if (source == path || source == absolute || (isBareName && fileNameOf(source) == path)) {
            return source;
        }
    }
    return std::string();
}

void setStatus(ProjectState &project, DWORD state, DWORD errors, DWORD warnings)
{
    project.m_status.m_dwState = state;
    project.m_status.m_dwNumErrors = errors;
    project.m_status.m_dwNumWarnings = warnings;
}

void countDiagnostics(ProjectState &project, const target::CompileResult &compiled)
{
    const DWORD errors = static_cast<DWORD>(compiled.count(target::Diagnostic::sevError));
    const DWORD warnings = static_cast<DWORD>(compiled.count(target::Diagnostic::sevWarning));
    setStatus(project, errors != 0 ? SProjectStatus::stateIdleWError : SProjectStatus::stateIdle, errors, warnings);
}

// ---- options ------------------------------------------------------------

// The workspace's folder, with its trailing '/'; empty when the workspace
// has no absolute path.
std::string workspaceFolder(const Instance &instance)
{
    const std::string workspace = withSlashes(instance.m_strWorkspace);
    return !workspace.empty() && workspace[0] == '/' ? folderOf(workspace) : std::string();
}

std::string relativeTo(const std::string &folder, const std::string &path)
{
    return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> entries;
    std::istringstream items(text);
    std::string entry;
    while (std::getline(items, entry, LIST_SEPARATOR)) {
        if (!entry.empty()) {
            entries.push_back(entry);
        }
    }
    return entries;
}

// Writes text with its terminator, or fills the whole buffer unterminated
// when a faulty answer was planned.
HRESULT answerText(const std::string &text, char *buffer, DWORD size, const std::string &option)
{
    if (buffer == nullptr || size == 0) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    if (Simulator::instance().takeFillNextTextBuffer()) {
        std::memset(buffer, '#', size);
        std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), size));
        return S_OK;
    }
    if (text.size() >= size) {
        return Session::fail(DUVALINK_E_SIZE, formatNumber(MSG_TOO_LONG, size, option));
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return S_OK;
}

// ---- project file ---------------------------------------------------------

std::string escaped(const std::string &text)
{
    std::string result;
    for (char c : text) {
        switch (c) {
        case '\\': result += "\\\\"; break;
        case '\t': result += "\\t"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        default: result += c;
        }
    }
    return result;
}

std::string unescaped(const std::string &text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const char c = text[++i];
        result += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return result;
}

std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> result;
    std::istringstream parts(line);
    std::string part;
    while (std::getline(parts, part, '\t')) {
        result.push_back(unescaped(part));
    }
    if (!line.empty() && line.back() == '\t') {
        result.push_back(std::string());
    }
    return result;
}

HRESULT warnWith(const std::vector<std::string> &warnings)
{
    if (warnings.empty()) {
        return S_OK;
    }
    std::string text;
    for (const std::string &warning : warnings) {
        text += (text.empty() ? "" : "\n") + warning;
    }
    Simulator::instance().setLastMessage(DUVALINK_S_MSG_WARN, text);
    return DUVALINK_S_MSG_WARN;
}

// The entries of a list option of a scope.
const std::vector<std::string> &entriesOf(const ProjectState &project, const std::string &scope, const char *option)
{
    static const std::vector<std::string> none;
    const auto stored = project.m_options.find(std::make_pair(scope, std::string(option)));
    return stored != project.m_options.end() ? stored->second : none;
}

}  // namespace

void applyBuildOptions(const ProjectState &project, std::vector<target::PartitionInput> &partitions)
{
    for (target::PartitionInput &partition : partitions) {
        for (target::SourceText &source : partition.m_sources) {
            source.m_defines.clear();
            source.m_includeFolders.clear();
            for (const std::string &scope : {project.m_strTarget, source.m_strPath}) {
                const std::vector<std::string> &defines = entriesOf(project, scope, OPTION_DEFINES);
                source.m_defines.insert(source.m_defines.end(), defines.begin(), defines.end());
                for (const std::string &folder : entriesOf(project, scope, OPTION_INCLUDE_PATHS)) {
                    if (!folder.empty()) {
                        source.m_includeFolders.push_back(folder.back() == '/' ? folder : folder + "/");
                    }
                }
            }
        }
    }
}

HRESULT ProjectFacet::Operation(DWORD flags, const char *param1, const char *param2)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter(OP_OPERATION, Args().hex(flags).str(param1).str(param2), true, result)) {
        return result;
    }
    Instance &instance = *m_session.attachedInstance();
    ProjectState &project = instance.m_ide->m_project;
    if ((flags & ~static_cast<DWORD>(ofOperationMask | ofSuppressPostLinkActions)) != 0) {
        return Session::fail(E_INVALIDARG, formatNumber(MSG_BAD_OPERATION, flags));
    }
    switch (flags & ofOperationMask) {
    case ofBuild:
    case ofLink:
        // The compiler compiles and links in one go, so linking builds.
        return build(instance);
    case ofMake: {
        const InterruptRequest interrupt;
        if (isUpToDate(instance, interrupt.stopRequest())) {
            return S_OK;
        }
        if (interrupt.isStopped()) {
            return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
        }
        return build(instance);
    }
    case ofCompile:
        return compileFile(instance, param2);
    case ofDependencies:
        return S_OK;
    case ofIsUpToDate:
        return isUpToDate(instance) ? S_OK : S_FALSE;
    case ofSetTarget:
        if (param2 == nullptr) {
            return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
        }
        if (!isTarget(param2)) {
            return Session::fail(DUVALINK_E_BAD_ID, format(MSG_UNKNOWN_TARGET, param2));
        }
        project.m_strTarget = param2;
        return S_OK;
    case ofStop:
        // Builds finish inside their call: there is never one to stop.
        return S_OK;
    case ofCustom:
        if (param1 == nullptr) {
            return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
        }
        if (std::string(param1) != CUSTOM_CLEAN) {
            return Session::fail(DUVALINK_E_BAD_ID, format(MSG_UNKNOWN_CUSTOM, param1));
        }
        project.m_isBuilt = false;
        setStatus(project, SProjectStatus::stateIdle, 0, 0);
        return S_OK;
    case ofExport:
        return exportProject(instance, param2);
    case ofImport:
        return importProject(instance, param2);
    default:
        return Session::fail(E_INVALIDARG, formatNumber(MSG_BAD_OPERATION, flags));
    }
}

HRESULT ProjectFacet::build(Instance &instance)
{
    ProjectState &project = instance.m_ide->m_project;
    project.m_isBuilt = false;
    if (instance.m_ide->m_downloadList.m_files.empty()) {
        setStatus(project, SProjectStatus::stateConfigError, 0, 0);
        return Session::fail(DUVALINK_E_ERROR, MSG_NO_SOURCES);
    }
    const InterruptRequest interrupt;
    std::vector<target::PartitionInput> partitions;
    std::string message;
    const bool isRead = readProject(instance, partitions, message, interrupt.stopRequest());
    applyBuildOptions(project, partitions);
    const target::CompileResult compiled =
        isRead ? target::compile(partitions, target::Layout(), interrupt.stopRequest()) : target::CompileResult();
    if (interrupt.isStopped()) {
        setStatus(project, SProjectStatus::stateIdle, 0, 0);
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    }
    if (!isRead) {
        setStatus(project, SProjectStatus::stateIdleWError, 1, 0);
        return S_OK;
    }
    std::map<std::string, timespec> files;
    const bool isRecorded = compiled.count(target::Diagnostic::sevError) == 0 &&
                            projectFiles(instance, files, interrupt.stopRequest());
    if (interrupt.isStopped()) {
        setStatus(project, SProjectStatus::stateIdle, 0, 0);
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    }
    countDiagnostics(project, compiled);
    if (isRecorded) {
        project.m_builtFiles.swap(files);
        project.m_isBuilt = true;
        project.m_strBuiltTarget = project.m_strTarget;
        project.m_builtOptions = project.m_options;
    }
    return S_OK;
}

HRESULT ProjectFacet::compileFile(Instance &instance, const char *fileName)
{
    if (fileName == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    ProjectState &project = instance.m_ide->m_project;
    // From the first read on: finding the source reads the list files.
    const InterruptRequest interrupt;
    const std::string source = findSource(instance, fileName, interrupt.stopRequest());
    if (interrupt.isStopped()) {
        setStatus(project, SProjectStatus::stateIdle, 0, 0);
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    }
    if (source.empty()) {
        return Session::fail(DUVALINK_E_FILE_NOT_FOUND, format(MSG_NOT_A_SOURCE, fileName));
    }
    std::vector<target::PartitionInput> partitions(1);
    std::string message;
    const bool isRead = readSourceAlone(instance, source, partitions[0], message, interrupt.stopRequest());
    applyBuildOptions(project, partitions);
    const target::CompileResult checked =
        isRead ? target::checkSources(partitions, interrupt.stopRequest()) : target::CompileResult();
    if (interrupt.isStopped()) {
        setStatus(project, SProjectStatus::stateIdle, 0, 0);
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    }
    if (!isRead) {
        setStatus(project, SProjectStatus::stateIdleWError, 1, 0);
        return S_OK;
    }
    countDiagnostics(project, checked);
    return S_OK;
}

HRESULT ProjectFacet::exportProject(Instance &instance, const char *fileName)
{
    if (fileName == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    const ProjectState &project = instance.m_ide->m_project;
    std::string text = std::string(FILE_HEADER) + "\n";
    text += std::string(KEY_TARGET) + "\t" + escaped(project.m_strTarget) + "\n";
    std::vector<std::string> warnings;
    for (const DownloadFile &file : instance.m_ide->m_downloadList.m_files) {
        const std::string path = downloadPath(file.m_strPath, instance.m_strWorkspace);
        timespec time;
        if (!modificationTime(path, time)) {
            warnings.push_back(format(MSG_MISSING_SOURCE, path));
        }
        text += std::string(KEY_SOURCE) + "\t" + escaped(path) + "\n";
    }
    for (const auto &option : project.m_options) {
        const OptionKind *kind = findOption(option.first.second, isTarget(option.first.first));
        const char *key = kind != nullptr && kind->m_isList ? KEY_ITEM : KEY_OPTION;
        for (const std::string &value : option.second) {
            text += std::string(key) + "\t" + escaped(option.first.first) + "\t" + escaped(option.first.second) +
                    "\t" + escaped(value) + "\n";
        }
    }
    const std::string path = downloadPath(fileName, instance.m_strWorkspace);
    if (!replaceFile(path, text)) {
        return Session::fail(DUVALINK_E_ERROR, withWriteError(format(MSG_CAN_NOT_WRITE, path)));
    }
    return warnWith(warnings);
}

HRESULT ProjectFacet::importProject(Instance &instance, const char *fileName)
{
    if (fileName == nullptr) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    const std::string path = downloadPath(fileName, instance.m_strWorkspace);
    // The list files the project names are read too.
    const InterruptRequest interrupt;
    std::string text;
    const ReadResult read = readFile(path, MAX_TEXT_FILE_BYTES, text);
    if (read.m_eFault == ReadFault::INTERRUPTED) {
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    }
    if (!read.ok()) {
        return Session::fail(DUVALINK_E_FILE_NOT_FOUND, read.m_strProblem.empty()
                                                            ? format(MSG_CAN_NOT_READ, path)
                                                            : format(MSG_REFUSED, path, read.m_strProblem));
    }
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    if (lines.empty() || lines[0] != FILE_HEADER) {
        return Session::fail(DUVALINK_E_ERROR, format(MSG_NOT_A_PROJECT, path));
    }
    // Read everything first: a file that is not understood changes nothing.
    std::string target = ProjectState::DEFAULT_TARGET;
    std::vector<std::string> sources;
    std::set<std::string> missing;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> options;
    std::vector<std::string> warnings;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            continue;
        }
        const std::vector<std::string> parts = fields(lines[i]);
        const std::string &key = parts[0];
        if (key == KEY_TARGET && parts.size() == 2) {
            if (isTarget(parts[1])) {
                target = parts[1];
            } else {
                warnings.push_back(format(MSG_IGNORED_TARGET, parts[1]));
            }
        } else if (key == KEY_SOURCE && parts.size() == 2) {
            std::string source = withSlashes(parts[1]);
            if (source.empty() || source[0] != '/') {
                source = folderOf(path) + source;
            }
            timespec time;
            if (modificationTime(source, time)) {
                sources.push_back(source);
                // A list file stays, but each source it names that is not
                // there gets its warning.
                std::vector<std::string> named;
                sourcesNamedBy(source, named);
                for (const std::string &each : named) {
                    if (!modificationTime(each, time)) {
                        warnings.push_back(format(MSG_MISSING_SOURCE, each));
                    }
                }
            } else {
                missing.insert(source);
                warnings.push_back(format(MSG_MISSING_SOURCE, source));
            }
        } else if ((key == KEY_OPTION || key == KEY_ITEM) && parts.size() == 4) {
            if (missing.count(parts[1]) != 0) {
                continue;  // the missing source's warning covers its options
            }
            const OptionKind *kind = findOption(parts[2], isTarget(parts[1]));
            const bool isKnownScope =
                isTarget(parts[1]) || std::find(sources.begin(), sources.end(), parts[1]) != sources.end();
            if (kind == nullptr || !isKnownScope || kind->m_isList != (key == KEY_ITEM)) {
                warnings.push_back(format(MSG_IGNORED_OPTION, parts[2], parts[1]));
                continue;
            }
            std::vector<std::string> &values = options[std::make_pair(parts[1], parts[2])];
            if (!kind->m_isList) {
                values.clear();
            }
            values.push_back(parts[3]);
        } else {
            return Session::fail(DUVALINK_E_ERROR, formatNumber(MSG_BAD_LINE, static_cast<DWORD>(i + 1), path));
        }
    }
    if (interrupt.isStopped()) {
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    }
    DownloadList &list = instance.m_ide->m_downloadList;
    list.clear();
    for (const std::string &source : sources) {
        DownloadFile file;
        file.m_strPath = source;
        list.add(file);
    }
    ProjectState &project = instance.m_ide->m_project;
    project.m_strTarget = target;
    project.m_options.swap(options);
    project.m_isBuilt = false;
    return warnWith(warnings);
}

HRESULT ProjectFacet::GetStatus(DWORD flags, SProjectStatus *status)
{
    const LibraryLock lock;
    HRESULT result = S_OK;
    if (!m_session.enter(OP_GET_STATUS, Args().hex(flags).ptr(status), true, result)) {
        return result;
    }
    if (status == nullptr || flags != 0) {
        return Session::fail(E_INVALIDARG, MSG_NULL_ARGUMENT);
    }
    ProjectState &project = m_session.attachedInstance()->m_ide->m_project;
    if (project.m_hasNextStatus) {
        project.m_hasNextStatus = false;
        *status = project.m_nextStatus;
        return S_OK;
    }
    *status = project.m_status;
    return S_OK;
}

HRESULT ProjectFacet::Option(DWORD flags, const char *scope, const char *option, char *buffer, DWORD bufferSize)
{
    const LibraryLock lock;
    const DWORD action = flags & ofaMask;
    const bool isInput = action == ofaSet || action == ofaAdd || action == ofaMov || action == ofaRmv;
    std::string value;
    if (isInput && buffer != nullptr) {
        value.assign(buffer, strnlen(buffer, bufferSize));
    }
    Args args;
    args.hex(flags).str(scope).str(option);
    if (isInput) {
        args.str(buffer != nullptr ? value.c_str() : nullptr);
    } else {
        args.ptr(buffer);
    }
    args.num(bufferSize);
    HRESULT result = S_OK;
    if (!m_session.enter(OP_OPTION, args, true, result)) {
        return result;
    }
    const DWORD index = flags & ofaEnumIndexMask;
    if (action == 0 || action > ofaMov ||
        (flags & ~static_cast<DWORD>(ofaMask | ofaRelativePaths | ofaEnumIndexMask)) != 0 ||
        (index != 0 && action != ofaEnum && action != ofaMov)) {
        return Session::fail(E_INVALIDARG, formatNumber(MSG_BAD_ACTION, flags));
    }
    Instance &instance = *m_session.attachedInstance();
    ProjectState &project = instance.m_ide->m_project;
    if (scope == nullptr) {
        return Session::fail(DUVALINK_E_FILE_NOT_FOUND, MSG_NULL_ARGUMENT);
    }
    const bool isTargetScope = isTarget(scope);
    // Finding a source reads the list files.
    const InterruptRequest interrupt;
    const std::string scopeKey = isTargetScope ? std::string(scope) : findSource(instance, scope);
    if (interrupt.isStopped()) {
        return Session::fail(DUVALINK_E_ERROR, MSG_INTERRUPTED);
    }
    if (scopeKey.empty()) {
        return Session::fail(DUVALINK_E_FILE_NOT_FOUND, format(MSG_UNKNOWN_SCOPE, scope));
    }
    const OptionKind *kind = option != nullptr ? findOption(option, isTargetScope) : nullptr;
    if (kind == nullptr) {
        return Session::fail(DUVALINK_E_BAD_ID, format(MSG_UNKNOWN_OPTION, option != nullptr ? option : "", scope));
    }
    const std::string folder = workspaceFolder(instance);
    if ((flags & ofaRelativePaths) != 0 && folder.empty()) {
        return Session::fail(DUVALINK_E_ERROR, MSG_NO_FOLDER);
    }
    if (!kind->m_isList && (action == ofaEnum || action == ofaAdd || action == ofaMov)) {
        return Session::fail(DUVALINK_E_NOT_AVAILABLE, format(MSG_NOT_A_LIST, option));
    }
    const auto key = std::make_pair(scopeKey, std::string(option));
    const auto stored = project.m_options.find(key);
    std::vector<std::string> values;
    if (stored != project.m_options.end()) {
        values = stored->second;
    } else if (!kind->m_isList) {
        values.push_back(defaultText(*kind, isTargetScope ? scopeKey : project.m_strTarget));
    }
    // Paths are kept absolute and shown relative on request.
    auto stores = [&](const std::string &text) {
        return kind->m_isPath && !text.empty() ? downloadPath(text, instance.m_strWorkspace) : text;
    };
    auto shows = [&](const std::string &text) {
        const std::string absolute = stores(text);
        return (flags & ofaRelativePaths) != 0 ? relativeTo(folder, absolute) : absolute;
    };
    switch (action) {
    case ofaGet: {
        std::string text;
        for (const std::string &each : values) {
            text += (text.empty() ? "" : std::string(1, LIST_SEPARATOR)) + shows(each);
        }
        return answerText(text, buffer, bufferSize, option);
    }
    case ofaEnum:
        if (index >= values.size()) {
            if (buffer != nullptr && bufferSize > 0) {
                buffer[0] = '\0';
            }
            return S_FALSE;
        }
        return answerText(shows(values[index]), buffer, bufferSize, option);
    case ofaSet:
        values = kind->m_isList ? splitList(value) : std::vector<std::string>(1, value);
        for (std::string &each : values) {
            each = stores(each);
        }
        project.m_options[key] = values;
        return S_OK;
    case ofaAdd:
        if (value.empty()) {
            return Session::fail(E_INVALIDARG, format(MSG_EMPTY_ENTRY, option));
        }
        values.push_back(stores(value));
        project.m_options[key] = values;
        return S_OK;
    case ofaMov:
    case ofaRmv: {
        if (!kind->m_isList || (action == ofaRmv && value.empty())) {
            project.m_options.erase(key);
            return S_OK;
        }
        const auto found = std::find(values.begin(), values.end(), stores(value));
        if (found == values.end()) {
            return Session::fail(DUVALINK_E_BAD_ID, format(MSG_NO_ENTRY, value, option));
        }
        const std::string entry = *found;
        values.erase(found);
        if (action == ofaMov) {
            values.insert(values.begin() + std::min<size_t>(index, values.size()), entry);
        }
        project.m_options[key] = values;
        return S_OK;
    }
    default:
        return Session::fail(E_INVALIDARG, formatNumber(MSG_BAD_ACTION, flags));
    }
}

HRESULT ProjectFacet::GetInfo(DWORD size, void *info)
{
    const LibraryLock lock;
    return m_session.notImplemented(OP_GET_INFO, Args().num(size).ptr(info));
}

}  // namespace duvasim
