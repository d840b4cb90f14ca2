// The one way the system writes a file. What is written goes into a file
// beside the target, which replaces the target only when commit() finds
// every write, flush and close done: a failure at any point (a full disk, a
// short write) leaves the target as it was.
//
// The target must be a regular file or missing. Its name is resolved one
// folder at a time (CFileReader::CName), once, when the writer is made, and
// everything is then done through the descriptor of the folder that holds
// it and through the descriptor of the file written: the file goes into
// that folder wherever it was moved meanwhile, and the mode is given to that
// file, never to a name that another user may have filled meanwhile. In a sticky folder that everyone
// may write (the system's temporary folder), or that others may write
// through its ACL, the rules that the kernel applies to the first hold for
// every link on the way and for the target: a
// symbolic link, a pipe or a file that belongs neither to the caller nor to
// the folder's owner is refused, as anyone may have put it there for another
// user's save. Anywhere, a link on the way or at the end is followed only
// when it belongs to the caller or to root (CFileReader::CName::E_WRITE).
// A folder, a pipe, a device or a socket is refused without
// waiting, unless the call is documented to write devices and pipes
// (F_DEVICES): such a target is then written directly, never replaced. So
// is, under F_DEVICES alone, a name that leads to a regular file that a
// process holds open (/dev/stdout, /dev/stderr and /dev/fd/N, when standard
// output goes to a log): it is written through this process's own
// descriptor, where its writes stand, or at the file's end when another
// process holds it, never replaced or cut; a socket of this process's own
// (standard output of a service) is written through its descriptor too.
//
// The file written beside the target is named ".<name>.<pid>.<n>.tmp" and
// locked while it is written. One that a process left when it ended during
// a save (killed) is removed by the next writer of the same target: a
// regular file of the caller's, of a process that no longer runs, that no
// writer holds locked. A folder is listed for such files only when it
// changed (its modification time) since this process last listed or
// changed it, so that a save beside many files does not read them all.
//
// Saves of one file, also in other processes, take turns: each holds an
// advisory lock (flock) of the target while it renames over it, and an
// append holds it from the copy of the earlier content on, so that no
// append loses a document that another one added. A wait for another save's
// lock lets the program's other threads run (the holder may be one of them)
// and ends with InterruptedException when the user interrupts it
// (CInterruptCheck), as does Ctrl-C while a write to a pipe waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <ostream>
#include <string>

#include "core/cfilereader.h"

namespace velm {

class CFileWriter {
public:
    enum EMode {
        // What is written replaces the target.
        E_REPLACE,
        // What is written becomes a file that does not exist yet: an
        // existing one, also one made meanwhile, is refused with EEXIST.
        E_NEW,
        // The target's content followed by what is written replaces it.
        E_APPEND,
        // As E_APPEND, but what is written starts a line of its own (a
        // document added to a file of documents).
        E_APPEND_DOCUMENT
    };

    enum EFlags {
        F_NONE = 0,
        // The call is documented to write devices and pipes: an existing
        // character device or pipe is written directly.
        F_DEVICES = 1,
        // A file that the writer makes is its owner's alone (mode 0600), not
        // given the mode that the process's mask leaves.
        F_PRIVATE = 2,
        // commit() keeps the file open: what is written after it goes
        // straight into the file that replaced the target (a recording that
        // grows while it runs).
        F_WRITES_ON = 4
    };

    // Told on standard error (printf format, the target's name) when a
    // writer waits long for the lock of a file.
    static const char *const MSG_WAITING_FOR_LOCK;

    // Prepares the write of fileName ('\' taken as '/'): a symbolic link is
    // followed to the file it names, which need not exist yet, so that the
    // link stays and its file is replaced. Fails with SystemException
    // openErrorMessage and its errno, data item "file" = fileName, when the
    // target is refused: a folder (EISDIR), a pipe, device or socket
    // (EINVAL; a pipe without a reader or another process's socket,
    // F_DEVICES given, ENXIO), an open file
    // of a process without F_DEVICES (EINVAL) or whose descriptor may only
    // be read (EBADF), a link, pipe
    // or file that another user planted in a sticky shared folder (EACCES;
    // for a link, also one in the folder part of the name, also the data
    // items "link" = that link and "owner" = its owner as
    // CFileReader::userText tells; a link that belongs neither to the
    // caller nor to root is refused so in any folder), a loop of links
    // (ELOOP), an existing file
    // for E_NEW (EEXIST), a file that the caller may not write, or one
    // beside which no file can be made. A name holding a NUL is refused with
    // IllegalArgumentException (CFileReader::refuseNul).
    CFileWriter(const std::string &fileName, const std::string &openErrorMessage, EMode mode = E_REPLACE,
                int flags = F_NONE);
    // Removes the written file unless it replaced the target.
    ~CFileWriter();
    CFileWriter(const CFileWriter &) = delete;
    CFileWriter &operator=(const CFileWriter &) = delete;

    // The stream that writes; it fails (badbit) at the first write that
    // fails, with errno set to that write's error.
    std::ostream &stream();
    // Writes size bytes; false, error() set, when they did not all reach
    // the file. A failed write fails every later one.
    bool write(const char *data, size_t size);
    // The errno value of the first failure, 0 while there was none.
    int error() const { return m_error; }
    // True when the target is a device, a pipe or an open file of a process,
    // written directly.
    bool isDirect() const { return m_isDirect; }
    // Cuts the file written back to its first size bytes; what is written
    // next follows them (a recording that writes its last lines again).
    // False, errno set, when it is not cut: a device or a pipe, and what an
    // append has not committed yet, are refused (EINVAL); a cut that fails
    // fails every later write (error() set).
    bool cutTo(uint64_t size);

    // Makes what was written the target: flushed, on the disk (fsync),
    // given the permissions of an existing target (of a new file otherwise;
    // set-user-ID and set-group-ID only from a target of the caller's own,
    // in its group), unless F_WRITES_ON closed, and renamed over the target
    // once this process holds the target's lock. A written file that
    // another took the name of meanwhile is not moved in (EACCES). A wait for the lock of more than a few
    // seconds is told on standard error (MSG_WAITING_FOR_LOCK). An append
    // copies the target's content in front under that lock. False (errno and
    // error() set) when any step fails; the target is then as it was. Ctrl-C
    // while a write waited is thrown here as InterruptedException.
    bool commit();
    // True when a failed commit() of an append could not read the target.
    bool isTargetUnread() const { return m_isTargetUnread; }
    // Flushes and closes the file: false (errno set) when that fails.
    // Without a commit() before, the written file is removed.
    bool close();

    // Removes a file that the system made itself (a private copy): false,
    // errno set, when it can not be removed. Its folder is reached as a
    // writer reaches a target's (CFileReader::CName). A name holding a NUL
    // is refused as refuseNul does.
    static bool removeFile(const std::string &fileName);
    // Makes folder and every missing folder above it, each through the
    // folder above as CFileReader::CName reaches it: 0 when they all are
    // there (nothing is made for an existing one), else errno: a link that
    // the sticky-folder rule or the writer's rule refuses (EACCES;
    // refusedLink names it, refusedLinkOwner its owner as
    // CFileReader::userText tells), a part that is no folder
    // (ENOTDIR; EEXIST for the last part). A name holding a NUL is refused
    // as refuseNul does.
    static int makeFolders(const std::string &folder, std::string &refusedLink, std::string &refusedLinkOwner);

private:
    class COutput;

    // Checks the target and opens what is written: 0 or errno.
    int open();
    // Makes the file written beside the target, private to the owner and
    // locked while it lives, never reusing one that exists: 0 or errno.
    // Before, removes what earlier writers provably left there.
    int openTemporary();
    // Opens what a link of the process file system leads to, an open file
    // of a process, to be written directly: 0 or errno.
    int openProcessFile();
    // Opens this process's own socket that the process link leads to (of
    // status linked), to be written directly through a copy of its
    // descriptor: 0 or errno, ENXIO for another process's socket.
    int openOwnSocket(const struct stat &linked);
    // Takes fd (a descriptor just opened or copied, or -1 with errno set)
    // as the output if it is the file of status linked, open for writing:
    // 0 or errno, EAGAIN for another file; fd is closed otherwise.
    int adoptLinked(int fd, const struct stat &linked);
    // Opens a device or a pipe to be written directly, through the target's
    // process link when isThroughProcessLink: 0 or errno, EINVAL for
    // anything else.
    int openDirect(bool isThroughProcessLink);
    // What stream() and write() write: false, m_error set, when it fails.
    bool writeOut(const char *data, size_t size);
    // Hands the stream's buffered bytes on: 0 or errno.
    int flushOutput();
    // Fails every later write of the stream.
    void endOutput();
    int closeUnlessWritingOn();
    // Opens the written file again when it was closed: 0 or errno, EACCES
    // when another file took its name.
    int reopen();
    // True while the temporary's name names the file that the writer made.
    bool isTemporaryNamed() const;
    // Removes the temporary, unless another file took its name.
    void removeTemporary();
    int replace();
    int append();
    // Gives the finished temporary its mode (by its descriptor), then moves
    // it in under the target's name: over the target of status target, or
    // as a new file when target is null. 0 once it is there, EEXIST when a
    // file took the free name meanwhile (the caller looks again), EACCES
    // when another file took the temporary's name, else the error.
    int moveIn(const struct stat *target);
    // Makes target (the name resolved again) the file that is replaced,
    // moving the content to its folder when that is another: 0 or errno.
    int retarget(CFileReader::CName &target);

    // The native name that the caller gave.
    std::string m_path;
    // The file that is replaced: the target with its links followed, held
    // by its folder.
    CFileReader::CName m_target;
    EMode m_mode;
    int m_flags;
    int m_fd;
    int m_error;
    // The folder of the file written beside the target.
    int temporaryFolder() const { return m_temporaryFolder >= 0 ? m_temporaryFolder : m_target.folder(); }

    // The file written beside the target: its folder (a descriptor; -1 while
    // it is the target's), its name there and what it is.
    int m_temporaryFolder;
    std::string m_temporary;
    struct stat m_temporaryFile;
    // Appended bytes wait here until the target's lock is held.
    std::string m_document;
    std::unique_ptr<COutput> m_output;
    std::unique_ptr<std::ostream> m_stream;
    std::exception_ptr m_interruption;
    bool m_isKept;
    bool m_isDirect;
    bool m_isCommitted;
    bool m_isTargetUnread;
};

}  // namespace velm
