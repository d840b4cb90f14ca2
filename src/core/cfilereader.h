// The one way the system reads a file by its name, reached through its
// folder as CName resolves it. Only a regular file is read: a pipe without a
// writer would block the open, a device such as /dev/zero would be read for
// ever, and a folder holds no text. Opening never waits, and a long read
// asks the interrupt check (CInterruptCheck) between its chunks, so that
// Ctrl-C ends it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ifilebytes.h"

namespace velm {

class CFileReader : public platform::IFileBytes {
public:
    // A file that a reader holds whole in memory (a C source with tests, a
    // stylesheet copied into a report) may be at most this large.
    static const uint64_t MAX_WHOLE_FILE_SIZE = 256u << 20;
    // A name that holds a NUL would reach the system cut short, naming
    // another file.
    static const char *const MSG_NUL_IN_NAME;

    // A name resolved as the kernel resolves it, one folder at a time, and
    // held as a descriptor of the folder that holds its last part: what
    // is then done with the file is done through that descriptor, never by
    // the name again. Every symbolic link met on the way is followed by
    // hand under the rule that the kernel applies in a sticky folder that
    // everyone may write (the system's temporary folder), whatever
    // protected_symlinks says, and in a sticky folder that others may write
    // through its ACL (platform/otherwriters.h): such a link is followed
    // only when it belongs to the caller or to the folder's owner, as
    // another may have put it there for the caller's call. A name resolved to be written follows
    // only links of the caller's own or root's, in any folder: another
    // user's link, in a folder of that user's or one that others may write,
    // would lead the caller's write wherever that user chose. At most
    // MAX_LINKS links are followed. A folder part that holds no link at all
    // is reached in one lookup of the kernel's, which then follows none.
    //
    // A link of the process file system (/proc) as the last part of a name
    // to be written (/dev/stdout leads to /proc/self/fd/1) names an open
    // file, not a path: its text may name a file that another replaced
    // meanwhile, or none at all. Such a name ends there: isProcessLink().
    // Such a link on the way (/proc/self/fd/N/report.xml, N a folder that
    // the process holds) leads into the very folder that it names: the
    // kernel follows it, not its text.
    class CName {
    public:
        enum ELast {
            // The last part is followed when it is a link.
            E_LAST_FOLLOWED,
            // The last part is taken as it is: a link there is an entry.
            E_LAST_KEPT,
            // Every part is a folder, made when it is missing: the folder
            // named is the one held, its entry ".".
            E_FOLDERS_MADE
        };
        enum EUse {
            // The file is read: links follow the sticky-folder rule.
            E_READ,
            // The file or folder is written or made: links follow the
            // writer's rule as well.
            E_WRITE
        };
        // As many as the kernel follows when it opens a path.
        static const int MAX_LINKS = 40;

        CName();
        ~CName();
        CName(CName &&other) noexcept;
        CName &operator=(CName &&other) noexcept;
        CName(const CName &) = delete;
        CName &operator=(const CName &) = delete;

        // Resolves nativePath: 0, or the errno value why it can not be
        // resolved: a loop of links (ELOOP), a part that is no folder
        // (ENOTDIR), a missing folder (ENOENT), a link that the rule
        // refuses (EACCES, refusedLink() and refusedLinkOwner() name it).
        // The last part need not exist.
        int resolve(const std::string &nativePath, ELast last, EUse use);

        // The folder that holds the entry, opened with O_PATH.
        int folder() const { return m_folder; }
        // The entry's name in folder(); "." when the name is a folder's.
        const std::string &entry() const { return m_entry; }
        // The name with its links followed, for messages.
        std::string text() const { return m_folderText + m_entry; }
        // The link that the rule refused, as it was reached.
        const std::string &refusedLink() const { return m_refusedLink; }
        // Its owner's user id.
        uid_t refusedLinkOwner() const { return m_refusedLinkOwner; }
        // The folder's status when it was reached.
        const struct stat &folderStatus() const { return m_folderStatus; }
        // True when both entries are in one folder.
        bool isInFolderOf(const CName &other) const;
        // The rule for an entry of this status in the folder: true when the
        // caller may follow it as a link or write it as a file or pipe.
        bool mayUse(const struct stat &entry) const;
        // The entry's status, a link not followed: 0 or errno.
        int status(struct stat &info) const;
        // The same as the walk saw it when it ended there (E_LAST_FOLLOWED),
        // without another look; status() otherwise.
        int walkedStatus(struct stat &info) const;
        // Opens the entry, never following a link there (O_NOFOLLOW):
        // a descriptor, or -1 with errno set.
        int open(int flags, mode_t mode = 0) const;
        // True when the entry is a link of the process file system that a
        // name to be written ended in (E_WRITE only).
        bool isProcessLink() const { return m_isProcessLink; }
        // The descriptor of this process that the process link names (the
        // entry N of /proc/self/fd or /proc/thread-self/fd), or -1 when it
        // names none of this process's own.
        int ownDescriptor() const;
        // The status of what the process link leads to, which the kernel
        // follows: 0 or errno. Nothing is opened.
        int linkedStatus(struct stat &info) const;
        // Opens what the process link leads to, through the link, which the
        // kernel follows: a descriptor, or -1 with errno set.
        int openThroughLink(int flags) const;

    private:
        void reset();
        // Makes descriptor, of status info, the folder held, with its name
        // for messages.
        void enter(int descriptor, const struct stat &info, const std::string &text);
        // The same for a descriptor whose status is still to be taken: 0
        // or errno.
        int enter(int descriptor, const std::string &text);
        // Holds the folder part of nativePath (all of it for
        // E_FOLDERS_MADE) in one lookup that follows no link: true, with
        // the part left to walk in lastPart ("." for a folder's own name).
        // False, no folder held, when a link, a missing folder or a name
        // too long for one lookup asks for the walk by hand.
        bool enterFolderPart(const std::string &nativePath, ELast last, std::string &lastPart);

        int m_folder;
        struct stat m_folderStatus;
        std::string m_folderText;
        std::string m_entry;
        std::string m_refusedLink;
        uid_t m_refusedLinkOwner;
        bool m_isProcessLink;
        // What the walk saw of the entry: 0 or errno, EAGAIN while it did
        // not look.
        struct stat m_entryStatus;
        int m_entryLooked;
    };

    CFileReader();
    // Opens the file at once; isOpen() and error() tell how it went.
    explicit CFileReader(const std::string &fileName);
    ~CFileReader() override;
    CFileReader(const CFileReader &) = delete;
    CFileReader &operator=(const CFileReader &) = delete;

    // Throws IllegalArgumentException MSG_NUL_IN_NAME, with the data items
    // "file" (the NUL shown as \0) and "call", when fileName holds a NUL.
    // Every door refuses such a name this way.
    static void refuseNul(const std::string &fileName, const char *call);
    // A user as a refusal names one: "nobody (uid 65534)", the number
    // alone when the system knows no name.
    static std::string userText(uid_t user);

    // Opens the file that fileName names ('\' taken as '/') for reading,
    // closing one opened before. False, error() set, when it can not be
    // opened: a folder is refused with EISDIR, a pipe, a device or a socket
    // with EINVAL, a link that the sticky-folder rule refuses on the way
    // with EACCES. A name holding a NUL is refused as refuseNul does.
    bool open(const std::string &fileName);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // The errno value of the last failure, 0 while there was none.
    int error() const { return m_error; }
    // The name given to open.
    const std::string &fileName() const { return m_fileName; }
    // The file's size when it was opened.
    uint64_t size() const override { return m_qwSize; }

    // Reads up to room bytes and gives their count: fewer only at the end of
    // the file (isAtEnd()) or after a failure (error() set). Asks the
    // interrupt check before each chunk, which ends the read with
    // InterruptedException.
    size_t read(void *buffer, size_t room);
    // True once a read met the end of the file; a seek clears it.
    bool isAtEnd() const { return m_isAtEnd; }
    // Where the next read starts.
    uint64_t position() const { return m_qwPosition; }
    // False, error() set, when the file can not be positioned there.
    bool seek(uint64_t offset);
    // Reads length bytes from offset on: false unless all were read.
    bool readAt(uint64_t offset, void *buffer, size_t length) override;
    // Reads what is left of the file into content (replacing what content
    // held). False when it could not be read; with EFBIG, nothing read, when
    // more than maxSize bytes are left.
    bool readAll(std::string &content, uint64_t maxSize = MAX_WHOLE_FILE_SIZE);

private:
    bool fail(int error);

    int m_fd;
    int m_error;
    uint64_t m_qwSize;
    uint64_t m_qwPosition;
    bool m_isAtEnd;
    std::string m_fileName;
};

}  // namespace velm
