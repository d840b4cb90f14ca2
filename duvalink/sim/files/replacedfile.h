// The one way the simulated IDE writes a file: every saver, export and
// report, replacing a file or appending to one. The name is resolved one
// folder at a time (ResolvedName), and the file is then reached through the
// descriptor of its folder only. Every link on the way and the existing
// name are treated as the kernel's protections of shared folders treat them
// (protected_symlinks, protected_fifos, protected_regular), whatever those
// are set to: in a sticky folder that everyone may write, a link is
// followed, and a file or FIFO is written, only when it belongs to the writer
// or to the folder's owner, as anyone may plant one there under the name
// that another user's save goes to (else EACCES). Other links stay links and
// the file they lead to is written (it need not exist yet). Only a regular
// file is written: a folder, a FIFO or a device is refused (EISDIR, EINVAL)
// without waiting for a reader, as none of the IDE's files is meant for one.
// A name that leads to a regular file that a process holds open
// (/dev/stdout redirected to a log) is written through that open file, where
// its descriptor writes, and never replaced. A file the caller may not write is refused
// (EACCES), a name that holds a NUL too (EINVAL, filenames.h). Every write,
// flush to disk and close is checked, and when any of them fails the target
// is left as it was.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "files/filenames.h"

namespace duvasim {

// Exports, which the IDE writes anew whenever asked, skip the flush to disk
// that saved files get: a test run writes two of them for every test.
enum class FileSync { DURABLE, REGENERABLE };

// A file written beside its target (".<name>.<pid>.<n>.tmp", locked while
// it lives) and renamed over it by replace() only, so that several files can
// be written before any of them is replaced. A new file gets 0644 less the
// umask, written by its owner alone whatever ACL its folder hands on
// (platform/ownfiles.h); a replaced one keeps its mode (set-user-ID and
// set-group-ID only from a target of the writer's own, in its group), given
// through the written file's descriptor, and its new content is never
// readable by more users than the old one while it is written. The files that writers killed
// while they wrote left beside the same target are removed first: regular
// files of the caller's, of processes that no longer run, that no writer
// holds.
class ReplacedFile {
public:
    // Makes the file beside the target; a refusal or failure here makes
    // write() fail with its errno.
    explicit ReplacedFile(std::string_view path);
    // Removes the file written beside the target unless it replaced it.
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile &) = delete;
    ReplacedFile &operator=(const ReplacedFile &) = delete;

    // Writes the whole text and closes the file; false, errno set, when
    // any of it fails.
    bool write(std::string_view text, FileSync sync);
    // Moves the written file over the target; EACCES when another file
    // took its name meanwhile.
    bool replace();

private:
    // True while the written file's name names the file made here.
    bool isNamed() const;

    // The file replaced: the path with its links followed, held by its
    // folder, through which the written file is made and moved in.
    ResolvedName m_target;
    std::string m_strName;
    int m_handle;
    int m_openError;
    // The mode of the target, which the written file takes before it
    // replaces it (without another owner's or group's set-ID bits); a new
    // file keeps the mode the umask gave it.
    unsigned m_targetMode;
    struct stat m_targetStatus;
    struct stat m_writtenStatus;
    bool m_isExisting;
    bool m_isWritten;
    bool m_isKept;
    // The target is a file that a process holds open, written through it.
    bool m_isDirect;
};

// Replaces the file at path by text only once the whole text is written;
// false, errno set and the old file left as it was, when that fails.
bool replaceFile(std::string_view path, std::string_view text, FileSync sync = FileSync::DURABLE);

// Appends text to the file at path, which is made (0644 less the umask) when
// there is none; false, errno set, when that fails, and then the file is cut
// back to what it held before (a file made here is removed).
bool appendFile(std::string_view path, std::string_view text, FileSync sync = FileSync::DURABLE);

// The IDE's message of a file that could not be written (naming it) with
// the system's reason of the failure (error, errno of the failed write):
// "<message>: No space left on device", before a message's closing point.
std::string withWriteError(std::string message, int error = errno);

}  // namespace duvasim
