/*
 * Answers path questions partly by cutting text at separators and points, partly by asking the
 * platform helpers and std::filesystem. Paths for the file system are brought to native form by
 * toFsPath, and fromFsPath turns results back into text. The helper canonical resolves a name for
 * the canonical and relative forms and turns an error code into a filesystem_error. No state is
 * kept here, but results for relative paths depend on the process's current folder, which cd
 * changes.
 */
#include "core/cpath.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/cfilewriter.h"
#include "core/ctextcrossing.h"
#include "core/iexception.h"
#include "platform/platform.h"
#include "platform/workspacename.h"

namespace fs = std::filesystem;

namespace velm {

const char *const CPath::MSG_CREATE_DIR_FAILED = "Can not create directory!";
const char *const CPath::MSG_CREATE_DIRECTORIES = "cannot create directories";

namespace {

// As the file-system library says it.
const char MSG_CANONICAL[] = "cannot make canonical path";

// Takes the text that came through the crossing, so that the system gets
// all of it.
fs::path toFsPath(const char *path)
{
    return fs::path(platform::toNativePath(path));
}

std::string fromFsPath(const fs::path &path)
{
    return path.generic_string();
}

// Resolves "." and ".." also where the path does not exist yet, as for a
// report about to be written, by the rule that workspace names follow too.
fs::path canonical(const char *path)
{
    std::error_code error;
    const std::string result = platform::canonicalName(path, error);
    // The error names the path as the caller gave it, since no resolved form exists at this point.
    if (error) {
        throw fs::filesystem_error(MSG_CANONICAL, toFsPath(path), error);
    }
    return fs::path(result);
}

// The part of path before its last separator, "." when there is none.
std::string folderOf(const std::string &path)
{
    // "/a/b" gives "/a", "/a" gives "/", and "a" gives ".", so the result is never empty and can
    // be resolved as a folder. For a separator in first place that very character is kept.
    size_t separator = platform::lastSeparator(path);
    if (separator == std::string::npos) {
        return ".";
    }
    if (separator == 0) {
        return path.substr(0, 1);
    }
    return path.substr(0, separator);
}

}  // namespace

// "a/b.tar.gz" gives folder "a", file name "b.tar.gz", base name "b.tar" and extension "gz". A
// path that ends with a separator leaves the file name, base name and extension empty.
void CPath::splitPath(const std::string &path, std::string &folder, std::string &fileName,
                      std::string &baseName, std::string &extension)
{
    size_t separator = platform::lastSeparator(path);
    if (separator == std::string::npos) {
        folder.clear();
        fileName = path;
    } else {
        folder = separator == 0 ? std::string("\\") : path.substr(0, separator);
        fileName = path.substr(separator + 1);
    }
    // Searched in the file name alone, so a point in a folder name is not taken for an extension.
    // ".profile" has an empty base name and the extension "profile".
    size_t point = fileName.rfind('.');
    if (point == std::string::npos) {
        baseName = fileName;
        extension.clear();
    } else {
        baseName = fileName.substr(0, point);
        extension = fileName.substr(point + 1);
    }
}

std::string CPath::insertBeforeExtension(const std::string &fileName, const std::string &text)
{
    size_t point = fileName.rfind('.');
    // "log.txt" with "_1" becomes "log_1.txt", while ".log" becomes ".log_1".
    if (point == std::string::npos || point == 0) {
        return fileName + text;
    }
    return fileName.substr(0, point) + text + fileName.substr(point);
}

// Joins without resolving: "." and ".." stay in the result, and nothing has to exist. With the
// current folder "/home", the path "x.txt" and the base "out" give "/home/out/x.txt".
std::string CPath::getAbsolutePath(const std::string &path, const std::string &baseFolder)
{
    if (platform::isAbsolutePath(path)) {
        return platform::toNativePath(VELM_C_PATH(path, "path"));
    }
    fs::path base = toFsPath(VELM_C_PATH(baseFolder, "baseFolder"));
    if (!platform::isAbsolutePath(baseFolder)) {
        base = fs::current_path() / base;
    }
    return fromFsPath(base / toFsPath(VELM_C_PATH(path, "path")));
}

std::string CPath::canonicalFromCurrentDir(const std::string &path)
{
    return fromFsPath(canonical(VELM_C_PATH(path, "path")));
}

std::string CPath::workspaceFileName(const std::string &name)
{
    const char *checked = VELM_C_PATH(name, "name");
    std::error_code error;
    const std::string result = platform::workspaceFileName(checked, error);
    if (error) {
        throw fs::filesystem_error(MSG_CANONICAL, toFsPath(checked), error);
    }
    return result;
}

std::string CPath::getCanonicalPath(const std::string &path)
{
    // The last element is cut off before resolving, so a link in that place is not followed.
    // "/a/b/../c.txt" is cut to "/a/b/..", which resolves to "/a" when b is a real folder.
    const std::string folder = folderOf(VELM_C_PATH(path, "path"));
    return fromFsPath(canonical(VELM_C_PATH(folder, "path")));
}

std::string CPath::getRelativePath(const std::string &path, const std::string &referenceFile)
{
    fs::path target = canonical(VELM_C_PATH(path, "path"));
    // Both sides are made canonical first, because the comparison below is by spelling and would
    // miss a common folder written in two ways.
    fs::path base = canonical(VELM_C_PATH(referenceFile, "referenceFile")).parent_path();

    auto targetIt = target.begin();
    auto baseIt = base.begin();
    // Skips the common start by whole elements, so "/ab" and "/a" share just the root. For
    // "/a/b/c.txt" seen from "/a/d/r.html" the root and "a" are skipped; "d" then adds one ".."
    // and the rest follows, giving "../b/c.txt".
    while (targetIt != target.end() && baseIt != base.end() && *targetIt == *baseIt) {
        ++targetIt;
        ++baseIt;
    }
    fs::path relative;
    for (; baseIt != base.end(); ++baseIt) {
        // Iterating a path that ends with a separator yields an empty last element, which is no
        // folder to climb out of.
        if (!baseIt->empty()) {
            relative /= "..";
        }
    }
    for (; targetIt != target.end(); ++targetIt) {
        if (!targetIt->empty()) {
            relative /= *targetIt;
        }
    }
    return fromFsPath(relative);
}

bool CPath::isRelative(const std::string &path)
{
    return !platform::isAbsolutePath(path);
}

bool CPath::exists(const std::string &path)
{
    // With an error code the question does not throw: a path that can not be examined counts as
    // not existing.
    std::error_code error;
    return fs::exists(toFsPath(VELM_C_PATH(path, "path")), error);
}

std::string CPath::getCurrentDir()
{
    return fromFsPath(fs::current_path());
}

std::string CPath::cd(const std::string &folder)
{
    // Read before the change, so that the caller can pass it to cd again to return. The current
    // folder belongs to the whole process and changes for its other threads too.
    std::string previous = getCurrentDir();
    fs::current_path(toFsPath(VELM_C_PATH(folder, "folder")));
    return previous;
}

CPath::CLinkRefused::CLinkRefused(const std::string &folder, const std::string &link, const std::string &owner,
                                  int error)
    : fs::filesystem_error(MSG_CREATE_DIRECTORIES, fs::path(folder), fs::path(link),
                           std::error_code(error, std::generic_category())),
      m_owner(owner)
{
}

void CPath::createDir(const std::string &folder)
{
    std::string refusedLink;
    std::string refusedLinkOwner;
    // The result is 0 or an errno value; the two texts tell a refused link from an ordinary
    // failure.
    const int error = CFileWriter::makeFolders(VELM_C_PATH(folder, "folder"), refusedLink, refusedLinkOwner);
    if (error == 0) {
        return;
    }
    // Something that is no folder has the name: nothing was made, and the
    // caller would write into a folder that is not there.
    if (error == EEXIST) {
        throw VELM_EXC(IOException, MSG_CREATE_DIR_FAILED).addData("dir", folder);
    }
    const std::error_code code(error, std::generic_category());
    if (refusedLink.empty()) {
        throw fs::filesystem_error(MSG_CREATE_DIRECTORIES, fs::path(folder), code);
    }
    throw CLinkRefused(folder, refusedLink, refusedLinkOwner, error);
}

std::string CPath::toFileURL(const std::string &path)
{
    std::string url = "file://" + path;
    for (char &c : url) {
        if (c == '\\') {
            c = '/';
        }
    }
    return url;
}

}  // namespace velm
