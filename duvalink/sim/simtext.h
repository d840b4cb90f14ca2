// Texts and files shared by the simulator's facets: their messages and the
// files they save (workspaces, documents, projects).
#pragma once

#include <string>
#include <string_view>

namespace duvasim {

// A printf-formatted text; a text of more than 1023 bytes is cut there.
std::string formatText(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

// Every file the simulated IDE writes goes through here, so that all of them
// treat an existing file alike: a symbolic link stays and the file it leads
// to is replaced (a link in a sticky folder that everyone may write only when
// it belongs to the writer or to the folder's owner, else EACCES); a file
// the caller may not write is refused (EACCES), not renamed over; a new
// file gets 0666 less the umask, a replaced one keeps its mode; a device or
// a pipe is written directly, so that it stays one.
// Exports, which the IDE writes anew whenever asked, skip the flush to disk
// that saved files get: a test run writes two of them for every test.
enum class FileSync { DURABLE, REGENERABLE };

// A file written beside its target and renamed over it by replace() only,
// so that several files can be written before any of them is replaced.
class ReplacedFile {
public:
    // Makes the file beside the target or opens a target that is written
    // directly; a failure here makes write() fail with its errno.
    explicit ReplacedFile(const std::string &path);
    // Removes the file written beside the target unless it replaced it.
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile &) = delete;
    ReplacedFile &operator=(const ReplacedFile &) = delete;

    // Writes the whole text and closes the file; false, errno set, when
    // any of it fails.
    bool write(std::string_view text, FileSync sync);
    // Moves the written file over the target; true at once for a target
    // that was written directly.
    bool replace();

private:
    // The file replaced: the path with its links followed.
    std::string m_strTarget;
    std::string m_strName;
    int m_handle;
    int m_openError;
    bool m_isDirect;
    bool m_isWritten;
    bool m_isKept;
};

// Replaces the file at path by text only once the whole text is written;
// false, errno set and the old file left as it was, when that fails.
bool replaceFile(const std::string &path, std::string_view text, FileSync sync = FileSync::DURABLE);

}  // namespace duvasim
