// A file written beside its target and renamed over it only when it was
// written completely: a failure at any point leaves the target as it was.
// A target that is a device or a pipe is written directly instead, so that
// it stays what it is; a folder is refused before anything is written.
//
// Saves of one file, also in other processes, take turns: each holds an
// advisory lock (flock) of the target while it renames over it, and an
// append holds it from the copy of the earlier content on, so that no
// append loses a document that another one added. A wait for another save's
// lock ends with InterruptedException when the user interrupts it
// (CInterruptCheck).
#pragma once

#include <string>

namespace velm {

class CTemporaryFile {
public:
    // Told on standard error (printf format, the target's name) when a
    // writer waits long for the lock of a file.
    static const char *const MSG_WAITING_FOR_LOCK;

    enum EAppendResult {
        E_APPENDED,
        // The target exists but can not be read.
        E_TARGET_NOT_READ,
        // The file could not be written or renamed.
        E_NOT_WRITTEN
    };

    // Creates a new, empty file in the folder of the file that target (a
    // native path) names, never reusing one that exists; only its owner may
    // read it until it replaces that file. A symbolic link is followed to that
    // file, which need not exist yet, so the link stays and its file is
    // replaced; the name is followed again under the lock, for a link put in
    // place of the file meanwhile. A link in a sticky folder that everyone
    // may write is followed only when it belongs to the caller or to the
    // folder's owner, as the kernel does: else anyone could redirect the
    // save. Fails with SystemException openErrorMessage, data item "file" =
    // target, when that file exists but the caller may not write it, or when
    // no file can be made beside it, or it is a folder (EISDIR); for a link
    // refused so (EACCES) also "link" = that link. When that file is a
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
    // Makes the file, written and closed by the caller, the target: it is
    // flushed to the disk, given the permissions of an existing target (of a
    // new file otherwise) and renamed over it once this process holds the
    // target's lock. A wait for the lock of more than a few seconds is told
    // on standard error (MSG_WAITING_FOR_LOCK). False
    // (errno set) when that fails; the file is then still removed by the
    // destructor. True at once for a target that is written directly.
    bool replaceTarget();
    // Makes the target's content followed by document the target: under
    // the target's lock the file gets the target's content, a line break
    // after a last line that has none (so that the document starts a line of
    // its own) and the document, and replaces the target as replaceTarget
    // does. A missing target becomes the document alone. A target written
    // directly gets the document appended. errno is set unless E_APPENDED.
    EAppendResult appendToTarget(const std::string &document);

private:
    int replace();
    int append(const std::string &document, EAppendResult &result);
    // Makes target (the name followed again) the file that is replaced,
    // moving the content to its folder when that is another: 0 or errno.
    int retarget(const std::string &target);

    // The name that the caller gave.
    std::string m_path;
    // The file that is replaced: the target with its links followed.
    std::string m_target;
    std::string m_name;
    bool m_isKept;
    bool m_isDirect;
};

} // namespace velm
