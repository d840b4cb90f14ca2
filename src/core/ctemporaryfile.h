// A file written beside its target and renamed over it only when it was
// written completely: a failure at any point leaves the target as it was.
#pragma once

#include <string>

namespace velm {

class CTemporaryFile {
public:
    // Creates a new, empty file in the folder of target (a native path),
    // never reusing one that exists. Fails with SystemException
    // openErrorMessage, data item "file" = target.
    CTemporaryFile(const std::string &target, const std::string &openErrorMessage);
    // Removes the file unless it replaced the target.
    ~CTemporaryFile();
    CTemporaryFile(const CTemporaryFile &) = delete;
    CTemporaryFile &operator=(const CTemporaryFile &) = delete;

    const std::string &name() const { return m_name; }
    // Gives the file the permissions of an existing target and renames it
    // over the target. False (errno set) when the rename fails; the file is
    // then still removed by the destructor.
    bool replaceTarget();

private:
    std::string m_target;
    std::string m_name;
    bool m_isKept;
};

} // namespace velm
