// The workspace file that a name given for a workspace stands for: the one
// rule of the SDK's workspace check and of the simulated IDE, which opens
// and answers that file, so that a script's spelling and the IDE's answer
// meet however the script built the name.
//   - ".xjrf" appended unless the name ends with it in any letter case: a
//     dot elsewhere ("fw-1.0", "board.rev2") belongs to the name, so that a
//     user's own file of that name is never taken as a workspace.
//   - Then relative to the current folder, every link resolved and ".."
//     taken as the kernel takes it: from where the part before it leads,
//     so that "hop/../ws.xjrf" with hop a link names the file beside hop's
//     target. Parts at the end that do not exist yet are joined as written.
//     The extension comes first so that a link named ws.xjrf stands for
//     the file it leads to, as opening it would, whatever that file's name.
//   - A name in Windows form (a drive letter and a separator, or two
//     separators first) names a file of another machine: taken as written.
//
// Header-only, so that the simulated IDE, which links no library of the
// system, applies the same rule. Only the doors call it (src/core/cpath.cpp,
// duvalink/sim/files/), and only with a name that holds no NUL.
#pragma once

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace velm {
namespace platform {

const char WORKSPACE_EXTENSION[] = ".xjrf";

inline bool hasWorkspaceExtension(const std::string &name)
{
    const size_t length = sizeof(WORKSPACE_EXTENSION) - 1;
    if (name.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) != WORKSPACE_EXTENSION[i]) {
            return false;
        }
    }
    return true;
}

inline std::string withWorkspaceExtension(const std::string &name)
{
    return hasWorkspaceExtension(name) ? name : name + WORKSPACE_EXTENSION;
}

inline bool isWindowsFormAbsolute(const std::string &name)
{
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    if (name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1])) {
        return true;
    }
    return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
           isSeparator(name[2]);
}

// The current folder; empty, error set, when the system can not tell it.
// Read through the call without an argument, which the scan for changes of
// the current folder tells apart from one that names a folder.
inline std::filesystem::path currentFolder(std::error_code &error)
{
    error.clear();
    try {
        return std::filesystem::current_path();
    } catch (const std::filesystem::filesystem_error &e) {
        error = e.code();
        return std::filesystem::path();
    }
}

// The name absolute against the current folder, every link resolved and
// ".." taken as the kernel takes it; either separator. Empty, error set,
// when the system can not resolve it (a loop of links, a folder that may
// not be searched, a part too long).
inline std::string canonicalName(const std::string &name, std::error_code &error)
{
    namespace fs = std::filesystem;
    error.clear();
    std::string native(name);
    for (char &c : native) {
        if (c == '\\') {
            c = '/';
        }
    }
    fs::path path(native);
    if (!path.is_absolute()) {
        const fs::path current = currentFolder(error);
        if (error) {
            return std::string();
        }
        path = current / path;
    }
    fs::path result = fs::weakly_canonical(path, error);
    if (error) {
        return std::string();
    }
    // A name whose tail does not exist keeps the separator of a trailing "..".
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return result.generic_string();
}

// The workspace file that name stands for; empty for an empty name (no
// workspace). Empty, error set, when the system can not resolve the name.
inline std::string workspaceFileName(const std::string &name, std::error_code &error)
{
    error.clear();
    if (name.empty()) {
        return name;
    }
    const std::string named = withWorkspaceExtension(name);
    return isWindowsFormAbsolute(named) ? named : canonicalName(named, error);
}

}  // namespace platform
}  // namespace velm
