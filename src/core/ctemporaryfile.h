// A file written beside its target and renamed over it only when it was
// written completely: a failure at any point leaves the target as it was.
// A target that is neither a regular file nor a folder (a device, a pipe)
// is written directly instead, so that it stays what it is.
#pragma once

#include <iosfwd>
#include <string>

namespace velm {

class CTemporaryFile {
public:
    // Creates a new, empty file in the folder of the file that target (a
    // native path) names, never reusing one that exists. A symbolic link is
    // followed to that file, which need not exist yet, so the link stays and
    // its file is replaced. Fails with SystemException openErrorMessage, data
    // item "file" = target, when that file exists but the caller may not
    // write it, or when no file can be made beside it. When that file is a
    // device or a pipe, no file is made and name() is that file.
    CTemporaryFile(const std::string &target, const std::string &openErrorMessage);
    // Removes the file unless it replaced the target.
    ~CTemporaryFile();
    CTemporaryFile(const CTemporaryFile &) = delete;
    CTemporaryFile &operator=(const CTemporaryFile &) = delete;

    const std::string &name() const { return m_name; }
    // True when the target is a device or a pipe, written directly: name()
    // is then that file itself.
    bool isDirect() const { return m_isDirect; }
    // Copies the earlier content of a file that is rewritten with something
    // appended: everything in holds goes to out, and a line break after a
    // last line that has none, so that what is appended starts a line of
    // its own. An empty in copies nothing. False (errno set) when in can not
    // be read or out refuses the bytes.
    static bool copyForAppend(std::istream &in, std::ostream &out);
    // Gives the file the permissions of an existing target and renames it
    // over the target. False (errno set) when the rename fails; the file is
    // then still removed by the destructor. True at once for a target that
    // is written directly.
    bool replaceTarget();

private:
    // The file that is replaced: the target with its links followed.
    std::string m_target;
    std::string m_name;
    bool m_isKept;
    bool m_isDirect;
};

} // namespace velm
